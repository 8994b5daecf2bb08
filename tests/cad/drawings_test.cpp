// Whole drawings written by another program (ezdxf, through
// tests/data/cad/make_fixtures.py), each beside the picture that program's
// own drawing front end makes of it (NAME.expected): every entity lands
// where, and in the colours, the other program draws it; and the reading
// onto the drawing's surfaces frames, centres and colours the picture.
#include "cad/drawing.h"
#include "cad/reading.h"
#include "cad/shapes.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "platform/base/window.h"
#include "support/handlers.h"
#include "support/wmf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using cad::Box;
using cad::Rgb;
using cad::Vec3;

const std::string kFixtures = VAROZU_CAD_FIXTURES;

const char* const kDrawings[] = {"entities_r2018", "blocks_r2000",     "layers_r12",
                                 "colours_r2010",  "paper_only_r2010", "dimension_r2010"};

std::string fixture(const std::string& name) { return kFixtures + "/" + name + ".dxf"; }

// What the other program draws of one entity of the drawn space.
struct EntityPicture {
    std::string type;
    Box box;                 // empty when nothing is drawn
    std::set<Rgb> colours;   // as drawn on white
};

// A NAME.expected file (its format is described in make_fixtures.py).
struct Expected {
    bool paper = false;
    Box box;
    std::vector<EntityPicture> entities;
    std::set<Rgb> colours;  // every colour drawn in, as on white
};

// Four numbers, or "-" for an empty box.
Box readBox(std::istream& in) {
    Box b;
    std::string first;
    double ymin, xmax, ymax;
    if (!(in >> first) || first == "-" || !(in >> ymin >> xmax >> ymax)) return b;
    b.add(std::stod(first), ymin);
    b.add(xmax, ymax);
    return b;
}

Rgb onPaper(const std::string& hex) { return cad::OnPaper(static_cast<Rgb>(std::stoul(hex, nullptr, 16))); }

Expected readExpected(const std::string& name) {
    std::ifstream file(kFixtures + "/" + name + ".expected");
    Expected e;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "space") {
            std::string space;
            in >> space;
            e.paper = space == "paper";
        } else if (what == "bbox") {
            e.box = readBox(in);
        } else if (what == "entity") {
            EntityPicture p;
            in >> p.type;
            p.box = readBox(in);
            if (!p.box.empty()) {
                std::string colours;
                in >> colours;
                std::istringstream list(colours);
                for (std::string hex; std::getline(list, hex, ',');) p.colours.insert(onPaper(hex));
            }
            e.entities.push_back(p);
        } else if (what == "colour") {
            std::string hex;
            in >> hex;
            e.colours.insert(onPaper(hex));
        }
    }
    return e;
}

// Every shape the painter makes, and the box and colours of those since the last start().
class Collect : public cad::ShapeSink {
public:
    struct Shape {
        std::vector<Vec3> points;
        Rgb colour;
    };
    void polyline(std::span<const Vec3> p, Rgb c) override { add(p, c); }
    void polygon(std::span<const Vec3> p, Rgb c) override { add(p, c); }
    void dot(Vec3 p, Rgb c) override { add(std::span<const Vec3>(&p, 1), c); }

    void start() { current = {}; }
    EntityPicture current;
    std::vector<std::vector<Shape>> byEntity;  // the shapes of each entity painted

private:
    void add(std::span<const Vec3> points, Rgb colour) {
        for (const Vec3& p : points) current.box.add(p.x, p.y);
        current.colours.insert(colour);
        byEntity.back().push_back({{points.begin(), points.end()}, colour});
    }
};

// A fixture read whole and painted, entity by entity, for the space its
// expected picture is of.
struct Painted {
    cad::ReadResult read;
    std::vector<EntityPicture> entities;
    std::vector<std::vector<Collect::Shape>> shapes;  // of each entity
    Box box;
};

Painted paint(const std::string& name, bool paper) {
    std::ifstream file(fixture(name), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    cad::MemorySource source(bytes);
    cad::Drawing drawing;
    Collect sink;
    cad::Painter painter(drawing, sink, 1e-4);
    Painted out;
    out.read = cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
        if (e.paperSpace != paper) return true;
        sink.start();
        sink.byEntity.emplace_back();
        painter.paint(e);
        out.entities.push_back(sink.current);
        out.box.add(sink.current.box);
        return true;
    });
    out.shapes = std::move(sink.byEntity);
    return out;
}

// Boxes agree to a thousandth of their size: the other program draws
// curves through Bezier pieces that stray by about that much.
void expectBox(const Box& got, const Box& want) {
    ASSERT_EQ(got.empty(), want.empty());
    if (want.empty()) return;
    const double within = 1e-6 + 1e-3 * std::max(want.xmax - want.xmin, want.ymax - want.ymin);
    EXPECT_NEAR(got.xmin, want.xmin, within);
    EXPECT_NEAR(got.ymin, want.ymin, within);
    EXPECT_NEAR(got.xmax, want.xmax, within);
    EXPECT_NEAR(got.ymax, want.ymax, within);
}

TEST(Fixtures, EveryEntityAsTheOtherProgramDrawsIt) {
    for (const char* name : kDrawings) {
        SCOPED_TRACE(name);
        const Expected want = readExpected(name);
        ASSERT_FALSE(want.entities.empty()) << "no expected picture";
        const Painted got = paint(name, want.paper);
        EXPECT_EQ(got.read.outcome, cad::ReadOutcome::Complete);
        ASSERT_EQ(got.entities.size(), want.entities.size());
        for (std::size_t i = 0; i < want.entities.size(); ++i) {
            SCOPED_TRACE("entity " + std::to_string(i) + " " + want.entities[i].type);
            expectBox(got.entities[i].box, want.entities[i].box);
            EXPECT_EQ(got.entities[i].colours, want.entities[i].colours);
        }
        expectBox(got.box, want.box);
    }
}

bool near(Vec3 a, Vec3 b) { return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9; }

// Whether some shape is the line from a to b.
bool hasLine(const std::vector<Collect::Shape>& shapes, Vec3 a, Vec3 b) {
    return std::any_of(shapes.begin(), shapes.end(), [&](const Collect::Shape& s) {
        return s.points.size() == 2 && near(s.points[0], a) && near(s.points[1], b);
    });
}

TEST(Fixtures, FactsTheBoxesDoNotShow) {
    const Painted blocks = paint("blocks_r2000", false);
    ASSERT_EQ(blocks.shapes.size(), 8u);
    // The L's BYBLOCK leg runs from its base point along the block's X axis:
    // backwards in the mirrored reference, in its colour.
    EXPECT_TRUE(hasLine(blocks.shapes[1], {20, 0, 0}, {17, 0, 0}));
    // The array of 2 rows 5 apart and 3 columns 4 apart, scaled by 2 along X
    // and turned by 90 degrees: six Ls, the steps turned but not scaled, so
    // the last L's BYBLOCK leg starts 2 columns up and 1 row left and
    // reaches the far corner.
    EXPECT_EQ(blocks.shapes[3].size(), 12u);
    EXPECT_TRUE(hasLine(blocks.shapes[3], {35, 8, 0}, {35, 14, 0}));
    Box array;
    for (const Collect::Shape& s : blocks.shapes[3])
        for (const Vec3& p : s.points) array.add(p.x, p.y);
    EXPECT_NEAR(array.xmin, 33, 1e-9);
    EXPECT_NEAR(array.ymax, 14, 1e-9);
    // The block that places itself is drawn once: its circle only.
    EXPECT_EQ(blocks.shapes[5].size(), 1u);
    // Under the extrusion (0, 0, -1), the insertion point's X is mirrored too.
    EXPECT_TRUE(hasLine(blocks.shapes[6], {-10, 20, 0}, {-13, 20, 0}));

    const Painted entities = paint("entities_r2018", false);
    ASSERT_EQ(entities.shapes.size(), 15u);
    // The 3D face with its second edge hidden: edges 3, 4 and 1 in one line,
    // from corner 3 round to corner 2, nothing between corners 2 and 3.
    const auto& face = entities.shapes[11];
    ASSERT_EQ(face.size(), 1u);
    const std::vector<Vec3> corners{{16, 24, 2}, {12, 24, 3}, {12, 20, 0}, {16, 20, 1}};
    ASSERT_EQ(face[0].points.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) EXPECT_TRUE(near(face[0].points[i], corners[i])) << i;
    // The closed lwpolyline ends where it began.
    const auto& closed = entities.shapes[5];
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_TRUE(near(closed[0].points.front(), closed[0].points.back()));
    EXPECT_TRUE(near(closed[0].points.front(), {0, 10, 0}));
}

// A point of a record, in logical units.
struct Logical {
    int x, y;
};

// The points every drawing record of a recording draws through.
std::vector<Logical> pointsOf(const std::vector<Words>& records) {
    std::vector<Logical> out;
    for (const Words& r : records) {
        const auto at = [&](std::size_t i) { return static_cast<int>(static_cast<std::int16_t>(r[i])); };
        if (r[0] == META_POLYLINE || r[0] == META_POLYGON) {
            for (std::size_t i = 0; i < r[1]; ++i) out.push_back({at(2 + 2 * i), at(3 + 2 * i)});
        } else if (r[0] == META_MOVETO || r[0] == META_LINETO) {
            out.push_back({at(2), at(1)});
        }
    }
    return out;
}

TEST(Fixtures, TheRecordingFramesCentresAndColoursThePicture) {
    std::vector<std::string> messages;
    ScopedMessageBoxHandler box{[&](HWND, const char* text, const char*, UINT) {
        messages.emplace_back(text);
        return 1;
    }};
    for (const char* name : kDrawings) {
        SCOPED_TRACE(name);
        const Expected want = readExpected(name);
        FixedWindow window(800, 600);
        EXPECT_EQ(ReadDrawing(fixture(name).c_str(), CreateNullDC(), &window, cad::ReadCompleteDxfFile), 1);
        ASSERT_NE(currentRecording, nullptr);
        const std::vector<Words> records = recordsOf(bitsOf(currentRecording));

        // One pen for each colour drawn in, made once and used again.
        std::set<Rgb> pens;
        int made = 0;
        for (const Words& r : records) {
            if (r[0] != META_CREATEPENINDIRECT) continue;
            ++made;
            pens.insert(static_cast<Rgb>((r[4] & 0xFF) << 16 | (r[4] & 0xFF00) | (r[5] & 0xFF)));
        }
        EXPECT_EQ(made, static_cast<int>(want.colours.size()));
        EXPECT_EQ(pens, want.colours);

        // Every point inside the frame.
        const auto ext = std::find_if(records.begin(), records.end(), [](const Words& r) { return r[0] == META_SETWINDOWEXT; });
        ASSERT_NE(ext, records.end());
        const int height = static_cast<std::int16_t>((*ext)[1]), width = static_cast<std::int16_t>((*ext)[2]);
        const std::vector<Logical> points = pointsOf(records);
        ASSERT_FALSE(points.empty());
        int left = width, right = 0, top = height, bottom = 0;
        for (const Logical& p : points) {
            EXPECT_TRUE(p.x >= 0 && p.x <= width && p.y >= 0 && p.y <= height) << p.x << "," << p.y;
            left = std::min(left, p.x), right = std::max(right, p.x);
            top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }

        // The frame has the drawing's proportions: its longer side's ink
        // fixes the other side to within a unit.
        const double w = want.box.xmax - want.box.xmin, h = want.box.ymax - want.box.ymin;
        const int innerWidth = width - 2 * cad::kPictureMargin, innerHeight = height - 2 * cad::kPictureMargin;
        if (w >= h) EXPECT_NEAR(innerHeight, innerWidth * h / w, 1.0);
        else EXPECT_NEAR(innerWidth, innerHeight * w / h, 1.0);

        // The ink leaves the same margin on either side.
        EXPECT_NEAR(left, width - right, 2);
        EXPECT_NEAR(top, height - bottom, 2);
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
    DeleteRecording();
}

}  // namespace
