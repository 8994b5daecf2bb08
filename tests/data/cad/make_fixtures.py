#!/usr/bin/python3
"""Writes the DXF drawings the whole-drawing tests read, and beside each
one a NAME.expected file with what it should look like from above, worked
out by ezdxf's own drawing front end (not by Varozu).

    /usr/bin/python3 tests/data/cad/make_fixtures.py

needs python3-ezdxf 0.18 (Debian 12). The output is the same bytes on every
run: ezdxf's metadata is fixed and the hash seed is pinned, since ezdxf writes
some of its objects in set order.

An .expected file has one fact a line:

    space model|paper                     the space that is drawn
    bbox XMIN YMIN XMAX YMAX              what that space draws
    entity TYPE XMIN YMIN XMAX YMAX RGB[,RGB...]
    entity TYPE -                         nothing drawn
    colour RGB COUNT                      how many entities draw in RGB

with one entity line for each entity of the drawn space, in file order.
Colours are the resolved colours (ACI 7 as FFFFFF), before any change for
printing on white. Text is left out of every box: a fixture whose blocks
hold text keeps it inside the whole drawing's box, and the script checks
that it does.
"""

import io
import math
import os
import sys
from pathlib import Path

if os.environ.get("PYTHONHASHSEED") != "0":
    os.execve(sys.executable, [sys.executable] + sys.argv, {**os.environ, "PYTHONHASHSEED": "0"})

import ezdxf  # noqa: E402
from ezdxf.addons.drawing.backend import Backend  # noqa: E402
from ezdxf.addons.drawing.config import Configuration  # noqa: E402
from ezdxf.addons.drawing.frontend import Frontend  # noqa: E402
from ezdxf.addons.drawing.properties import RenderContext  # noqa: E402
from ezdxf.tools.fonts import FontMeasurements  # noqa: E402

ezdxf.options.write_fixed_meta_data_for_testing = True

HERE = Path(__file__).resolve().parent
FLATTENING = 1e-6  # how far the reference's curve steps stray, in drawing units


class Box:
    def __init__(self):
        self.xmin = self.ymin = math.inf
        self.xmax = self.ymax = -math.inf

    def empty(self):
        return self.xmin > self.xmax

    def add(self, p):
        self.xmin, self.xmax = min(self.xmin, p[0]), max(self.xmax, p[0])
        self.ymin, self.ymax = min(self.ymin, p[1]), max(self.ymax, p[1])

    def add_box(self, other):
        if not other.empty():
            self.add((other.xmin, other.ymin))
            self.add((other.xmax, other.ymax))

    def text(self):
        return "-" if self.empty() else " ".join(f"{v:.6f}" for v in (self.xmin, self.ymin, self.xmax, self.ymax))


class Recorder(Backend):
    """Keeps, for the top-level entity being drawn, the box of its line-work
    and the colours it is drawn in; text goes into a box of its own."""

    def __init__(self):
        super().__init__()
        self.box = Box()
        self.text_box = Box()
        self.colours = set()

    def start(self):
        self.box, self.text_box, self.colours = Box(), Box(), set()

    def _ink(self, points, properties):
        for p in points:
            self.box.add(p)
        self.colours.add(properties.color[1:7].upper())

    def set_background(self, color):
        pass

    def draw_point(self, pos, properties):
        self._ink([pos], properties)

    def draw_line(self, start, end, properties):
        self._ink([start, end], properties)

    def draw_path(self, path, properties):
        if len(path):
            self._ink(path.flattening(distance=FLATTENING), properties)

    def draw_filled_polygon(self, points, properties):
        self._ink(list(points), properties)

    def draw_text(self, text, transform, properties, cap_height):
        # The corners of the text's cell, wide enough for any glyph.
        width = max(len(text), 1) * cap_height
        for x, y in ((0, 0), (width, 0), (width, cap_height * 1.5), (0, cap_height * 1.5), (0, -cap_height * 0.5)):
            self.text_box.add(transform.transform((x, y)))

    def get_font_measurements(self, cap_height, font=None):
        return FontMeasurements(baseline=0, cap_height=cap_height, x_height=cap_height * 0.5, descender_height=cap_height * 0.25)

    def get_text_line_width(self, text, cap_height, font=None):
        return len(text) * cap_height

    def clear(self):
        pass


def write(doc, name, crlf=False):
    stream = io.StringIO()
    doc.write(stream)
    text = stream.getvalue()
    if crlf:
        text = text.replace("\r\n", "\n").replace("\n", "\r\n")
    (HERE / name).write_bytes(text.encode("ascii"))


def expect(name, paper=False, without=()):
    """Draws the file as ezdxf reads it back and writes NAME.expected.
    without: handles of entities to delete from the reference's copy first."""
    doc = ezdxf.readfile(HERE / name)
    for handle in without:
        entity = doc.entitydb[handle]
        entity.get_layout().delete_entity(entity)
    layout = doc.active_layout() if paper else doc.modelspace()
    recorder = Recorder()
    # Defpoints show, as they do on the screens of CAD programs (plots leave them out).
    config = Configuration.defaults().with_changes(show_defpoints=True)
    frontend = Frontend(RenderContext(doc), recorder, config)
    frontend.ctx.set_current_layout(layout)
    total, text = Box(), Box()
    counts = {}
    lines = []
    for entity in layout:
        recorder.start()
        frontend.draw_entities([entity])
        text.add_box(recorder.text_box)
        total.add_box(recorder.box)
        colours = sorted(recorder.colours)
        for c in colours:
            counts[c] = counts.get(c, 0) + 1
        drawn = recorder.box.text()
        lines.append(f"entity {entity.dxftype()} {drawn}" + (f" {','.join(colours)}" if drawn != "-" else ""))
    # Text must stay inside the line-work for the whole box to hold either way.
    if not text.empty():
        assert total.xmin <= text.xmin and text.xmax <= total.xmax, name
        assert total.ymin <= text.ymin and text.ymax <= total.ymax, name
    out = [f"space {'paper' if paper else 'model'}", f"bbox {total.text()}"] + lines
    out += [f"colour {c} {n}" for c, n in sorted(counts.items())]
    (HERE / name).with_suffix(".expected").write_text("\n".join(out) + "\n")


def entities_r2018():
    """One of each entity of the line-work, at known places."""
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 5), dxfattribs={"color": 1})
    msp.add_point((12, 1))
    msp.add_circle((20, 5), 3, dxfattribs={"color": 3})
    msp.add_arc((30, 5), 4, 30, 250)
    msp.add_ellipse((40, 5), major_axis=(3, 4), ratio=0.4, start_param=0.5, end_param=4.0, dxfattribs={"color": 5})
    msp.add_lwpolyline([(0, 10, 0, 0, 0.5), (6, 10, 0, 0, -1), (6, 14, 0, 0, 0), (0, 14, 0, 0, 0.3)],
                       format="xyseb", close=True)
    msp.add_polyline2d([(10, 10, 1), (14, 10, 0), (14, 14, -0.5), (10, 14, 0)], format="xyb")
    msp.add_polyline3d([(20, 10, 0), (24, 12, 5), (22, 16, -3)])
    msp.add_rational_spline([(30, 10), (32, 16), (35, 8), (38, 15)], weights=[1, 3, 0.5, 1], degree=3)
    msp.add_solid([(0, 20), (4, 20), (0, 24), (4, 25)], dxfattribs={"color": 6})
    msp.add_trace([(6, 20), (10, 21), (6, 23), (10, 24)])
    msp.add_3dface([(12, 20, 0), (16, 20, 1), (16, 24, 2), (12, 24, 3)], dxfattribs={"invisible": 2})
    polyface = msp.add_polyface()
    polyface.append_face([(20, 20, 0), (24, 20, 0), (24, 24, 2)])
    polyface.append_face([(20, 20, 0), (24, 24, 2), (20, 25, 1)])
    mesh = msp.add_polymesh(size=(3, 2))
    for m in range(3):
        for n in range(2):
            mesh.set_mesh_vertex((m, n), (30 + 3 * m, 20 + 4 * n, m * n))
    leader = msp.add_leader([(40, 20), (44, 24), (48, 24)])
    leader.dxf.has_arrowhead = 0
    write(doc, "entities_r2018.dxf")
    expect("entities_r2018.dxf")


def blocks_r2000():
    """Blocks placed every way a reference can place them."""
    doc = ezdxf.new("R2000")
    doc.layers.add("BLUE", color=5)
    # L: an L shape from its base point (1, 1) on layer 0, one leg BYBLOCK,
    # the other BYLAYER.
    shape = doc.blocks.new("L", base_point=(1, 1))
    shape.add_line((1, 1), (4, 1), dxfattribs={"color": 0})
    shape.add_line((1, 1), (1, 3))
    # INNER: a line BYBLOCK and a line on layer 0 BYLAYER.
    inner = doc.blocks.new("INNER")
    inner.add_line((0, 0), (2, 0), dxfattribs={"color": 0})
    inner.add_line((0, 1), (2, 1))
    # OUTER: INNER placed BYBLOCK on layer 0, shifted.
    outer = doc.blocks.new("OUTER", base_point=(0, 0))
    outer.add_blockref("INNER", (1, 1), dxfattribs={"color": 0})
    # SELF: a circle, and a reference to itself.
    itself = doc.blocks.new("SELF")
    itself.add_circle((0, 0), 1, dxfattribs={"color": 2})
    self_ref = itself.add_blockref("SELF", (5, 0))
    msp = doc.modelspace()
    msp.add_blockref("L", (10, 0), dxfattribs={"rotation": 30})
    msp.add_blockref("L", (20, 0), dxfattribs={"xscale": -1, "color": 3})
    msp.add_blockref("L", (30, 0), dxfattribs={"xscale": 2, "yscale": 0.5, "color": 4})
    array = msp.add_blockref("L", (40, 0), dxfattribs={"color": 6, "xscale": 2, "rotation": 90})
    array.grid(size=(2, 3), spacing=(5, 4))  # 2 rows 5 apart, 3 columns 4 apart
    msp.add_blockref("OUTER", (0, 20), dxfattribs={"layer": "BLUE", "color": 1})
    msp.add_blockref("SELF", (20, 20))
    msp.add_blockref("L", (10, 20), dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_circle((10, 30), 2, dxfattribs={"extrusion": (0, 0, -1), "color": 1})
    write(doc, "blocks_r2000.dxf")
    # A block that places itself is drawn once, without the reference to itself.
    expect("blocks_r2000.dxf", without=[self_ref.dxf.handle])


def layers_r12():
    """Layer colours, a layer that is off and one that is frozen, and paper
    space that is not drawn beside model space. CR LF lines."""
    doc = ezdxf.new("R12")
    doc.layers.add("RED", color=1)
    doc.layers.add("OFF", color=3).off()
    doc.layers.add("FROZEN", color=4).freeze()
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "RED"})
    msp.add_line((0, 2), (10, 2), dxfattribs={"layer": "RED", "color": 5})
    msp.add_line((0, 4), (10, 4), dxfattribs={"layer": "OFF"})
    msp.add_line((0, 6), (50, 6), dxfattribs={"layer": "FROZEN"})
    msp.add_circle((5, 8), 2, dxfattribs={"layer": "UNKNOWN"})
    doc.active_layout().add_line((0, 0), (400, 100), dxfattribs={"color": 6})
    write(doc, "layers_r12.dxf", crlf=True)
    expect("layers_r12.dxf")


def colours_r2010():
    """True colours, on an entity and on a layer."""
    doc = ezdxf.new("R2010")
    layer = doc.layers.add("TRUE", color=2)
    layer.rgb = (0x12, 0x34, 0x56)
    msp = doc.modelspace()
    line = msp.add_line((0, 0), (10, 0), dxfattribs={"color": 3})
    line.rgb = (0xAB, 0x20, 0x10)
    msp.add_line((0, 2), (10, 4), dxfattribs={"layer": "TRUE"})
    write(doc, "colours_r2010.dxf")
    expect("colours_r2010.dxf")


def paper_only_r2010():
    """Nothing in model space: paper space is the drawing."""
    doc = ezdxf.new("R2010")
    psp = doc.active_layout()
    psp.add_lwpolyline([(10, 10), (290, 10), (290, 200), (10, 200)], close=True, dxfattribs={"color": 1})
    psp.add_circle((150, 100), 50)
    write(doc, "paper_only_r2010.dxf")
    expect("paper_only_r2010.dxf", paper=True)


def dimension_r2010():
    """A linear and a radial dimension in the Standard style, with their
    blocks as ezdxf draws them."""
    doc = ezdxf.new("R2010", setup=True)
    doc.layers.add("DIM", color=3)
    msp = doc.modelspace()
    # Small text on the dimension lines keeps it inside the drawing.
    style = {"dimtad": 0, "dimtxt": 0.2, "dimclre": 1}
    linear = msp.add_linear_dim(base=(5, 6), p1=(0, 0), p2=(10, 0), dimstyle="Standard", override=style,
                                dxfattribs={"layer": "DIM"})
    linear.render()
    msp.add_circle((30, 5), 5)
    radial = msp.add_radius_dim(center=(30, 5), radius=5, angle=45, dimstyle="Standard",
                                override={**style, "dimtix": 1}, dxfattribs={"layer": "DIM"})
    radial.render()
    write(doc, "dimension_r2010.dxf")
    expect("dimension_r2010.dxf")


if __name__ == "__main__":
    entities_r2018()
    blocks_r2000()
    layers_r12()
    colours_r2010()
    paper_only_r2010()
    dimension_r2010()
