// Entities turned into the picture's shapes. See shapes.h.
#include "cad/shapes.h"

#include "cad/curves.h"
#include "cad/patterns.h"
#include "cad/text.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cad {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr int kMaxDepth = 64;               // block references inside block references
constexpr double kMeasuringFraction = 1e-3; // curve steps while measuring: this part of the curve's size
// A line pattern shorter than this many curve tolerances (about four
// pixels of a picture fitted into a window) is drawn continuous.
constexpr double kFinestPattern = 240.0;
// Polyline widths narrower than this many curve tolerances (about a pixel) are drawn as thin lines.
constexpr double kThinnestWidth = 60.0;
// Hatch pattern lines closer than this many curve tolerances (about two
// pixels) would merge: the hatch is filled solid instead.
constexpr double kDensestPattern = 120.0;
// The most pattern lines one hatch family may draw before it is filled instead.
constexpr std::uint64_t kMostPatternLines = 20000;
// Text baselines below their reference point, in text heights, for
// bottom, middle and top alignment.
constexpr double kDescent = 0.3;

const Layer kDefaultLayer{};

Rgb resolveColour(const ColourChoice& chosen, const Layer& layer, Rgb byBlock) {
    if (chosen.rgb >= 0) return static_cast<Rgb>(chosen.rgb);
    if (chosen.index == kByBlock) return byBlock;
    if (chosen.index >= 1 && chosen.index <= 255) return AciColour(chosen.index);
    // BYLAYER, and anything else a file may hold.
    if (layer.colour.rgb >= 0) return static_cast<Rgb>(layer.colour.rgb);
    return AciColour(layer.colour.index >= 1 && layer.colour.index <= 255 ? layer.colour.index : kForeground);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'a' && x <= 'z' ? x - 32 : x) == (y >= 'a' && y <= 'z' ? y - 32 : y);
           });
}

// The sweep from start to end going counter-clockwise, in (0, full]. Ends a
// whole turn apart (written with a few digits too many, as some programs
// write 2 pi) make the whole turn, not a sliver.
double sweepBetween(double start, double end, double full) {
    const double difference = end - start;
    if (std::abs(difference) >= full * (1.0 - 1e-9)) return full;
    double sweep = std::fmod(difference, full);
    if (!(sweep > 0.0)) sweep += full;
    if (!(sweep > 0.0) || sweep > full) sweep = full;
    return sweep;
}

// What placing an entity once more costs beyond the points it draws: one
// unit, and one for every item of its lists, which are walked each time.
std::uint64_t placingCost(const Entity& e) {
    return 1 + e.vertices.size() + e.control.size() + e.fit.size() + e.knots.size() + e.weights.size() +
           e.text.size() + e.loops.size() + e.pattern.size();
}

double sizeOf(std::span<const Vec3> points) {
    Box box;
    for (const Vec3& p : points) box.add(p.x, p.y);
    return box.empty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
}

// The size of a polyline's vertices, for measuring curve steps by.
double sizeOfVertices(std::span<const Vertex* const> vertices) {
    Box box;
    for (const Vertex* v : vertices) box.add(v->point.x, v->point.y);
    return box.empty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
}

// The family name of a font file: TrueType files by their usual family,
// every other font (SHX shapes included) as a plain sans face.
std::string_view familyOfFont(std::string_view file) {
    struct Known {
        std::string_view stem;
        std::string_view family;
    };
    static constexpr Known kKnown[] = {
        {"arial", "Arial"},       {"arialn", "Arial Narrow"}, {"times", "Times New Roman"}, {"cour", "Courier New"},
        {"calibri", "Calibri"},   {"verdana", "Verdana"},     {"tahoma", "Tahoma"},         {"georgia", "Georgia"},
        {"consola", "Consolas"},  {"segoeui", "Segoe UI"},    {"dejavusans", "DejaVu Sans"},
    };
    const auto slash = file.find_last_of("/\\");
    if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
    const auto dot = file.rfind('.');
    const std::string_view stem = file.substr(0, dot);
    for (const Known& k : kKnown)
        if (equalsIgnoringCase(stem, k.stem)) return k.family;
    return "Arial";
}

}  // namespace

Painter::Painter(const Drawing& drawing, ShapeSink& sink, double tolerance, std::uint64_t budget,
                 std::uint64_t entityWork)
    : drawing_(drawing),
      sink_(sink),
      tolerance_(tolerance),
      budgetGiven_(budget),
      budget_(budget),
      entityWork_(std::max<std::uint64_t>(entityWork, 1)) {}

bool Painter::spend(std::uint64_t units) {
    if (stopped_) return false;
    if (units > allowance_) {
        runOut();
        return false;
    }
    constexpr int kTickShift = 16;
    const bool tick = (budget_ >> kTickShift) != ((budget_ - units) >> kTickShift);
    budget_ -= units;
    allowance_ -= units;
    if (tick && tick_) tick_();
    return !stopped_;
}

void Painter::halt() {
    halted_ = true;
    stopped_ = true;
    allowance_ = 0;
}

void Painter::runOut() {
    if (stopped_) return;
    stopped_ = true;
    allowance_ = 0;
    if (shareBinds_) cut_ = true;
    else exhausted_ = true;
}

double Painter::toleranceFor(const Transform& toWorld, double size) const {
    if (tolerance_ > 0.0) {
        const double scale = toWorld.planeScale();
        return scale > 0.0 ? tolerance_ / scale : size;
    }
    return size * kMeasuringFraction;
}

void Painter::emit(const Transform& toWorld, bool filled) {
    if (scratch_.empty()) return;
    // Past the entity's share, what it has is drawn, continuous.
    const bool whole = scratch_.size() <= allowance_;
    if (!whole) scratch_.resize(static_cast<std::size_t>(allowance_));
    if (scratch_.empty() || !spend(scratch_.size())) {
        runOut();
        return;
    }
    draw(toWorld, filled, whole);
    if (!whole) runOut();
}

void Painter::draw(const Transform& toWorld, bool filled, bool patterned) {
    const std::size_t n = scratch_.size();
    world_.clear();
    for (const Vec3& p : scratch_) world_.push_back(toWorld.apply(p));
    const Rgb colour = OnPaper(stroke_.colour);
    if (filled && n >= 3) {
        sink_.polygon(world_, colour);
        return;
    }
    if (n == 1) {
        sink_.dot(world_[0], colour);
        return;
    }
    if (stroke_.weight != weight_) {
        weight_ = stroke_.weight;
        sink_.lineWeight(weight_);
    }
    // A line type is laid along the line once its pattern shows at the picture's scale.
    const LineType* type = stroke_.lineType;
    if (patterned && type != nullptr && tolerance_ > 0.0 && !type->elements.empty()) {
        // Sizing the pattern walks its elements: a unit each.
        if (!spend(type->elements.size())) return;
        const double scale = stroke_.lineTypeScale * drawing_.lineTypeScale * toWorld.planeScale() / std::sqrt(2.0);
        double length = 0.0;
        for (double element : type->elements) length += std::abs(element) * scale;
        if (length >= kFinestPattern * tolerance_ && std::isfinite(length)) {
            std::vector<double> pattern;
            pattern.reserve(type->elements.size());
            for (double element : type->elements) pattern.push_back(element * scale);
            std::vector<Vec3> piece(2);
            const std::vector<Vec3> line = world_;
            walk([&](std::uint64_t most) {
                return DashPolyline(line, pattern, most, [&](Vec3 a, Vec3 b) {
                    if (a.x == b.x && a.y == b.y) {
                        sink_.dot(a, colour);
                        return;
                    }
                    piece[0] = a, piece[1] = b;
                    sink_.polyline(piece, colour);
                });
            });
            return;
        }
    }
    sink_.polyline(world_, colour);
}

void Painter::emitText(TextRun run) {
    if (run.text.empty() || !std::isfinite(run.height) || !(run.height > 0.0) || !finite(run.origin)) return;
    if (!spend(1 + run.text.size())) return;
    run.colour = OnPaper(stroke_.colour);
    sink_.text(run);
}

std::string_view Painter::fontOf(std::string_view style) const {
    const TextStyle* s = drawing_.textStyle(style.empty() ? std::string_view("STANDARD") : style);
    if (s == nullptr) return "Arial";
    if (!s->family.empty()) return s->family;
    return familyOfFont(s->font);
}

void Painter::paint(const Entity& entity) {
    if (exhausted_ || halted_) return;
    // One entity, with whatever it places, takes at most its share of the budget.
    shareBinds_ = budget_ > entityWork_;
    allowance_ = shareBinds_ ? entityWork_ : budget_;
    stopped_ = false;
    Placement top;
    top.byBlock.colour = AciColour(kForeground);
    paint(entity, top, 0);
}

void Painter::paint(const Entity& e, const Placement& at, int depth) {
    if (stopped_ || e.invisible) return;
    if (e.cut) cut_ = true;  // its reading kept only part of it
    // Entities on layer "0" inside a block take the layer of the reference that places it.
    const bool inherits = at.layer != nullptr && e.layer == "0";
    const std::string_view layerName = inherits ? at.layerName : std::string_view(e.layer);
    const Layer* found = inherits ? at.layer : drawing_.layer(e.layer);
    const Layer& layer = found != nullptr ? *found : kDefaultLayer;
    if (layer.frozen) return;

    Stroke stroke;
    stroke.colour = resolveColour(e.colour, layer, at.byBlock.colour);
    const std::string_view typeName = e.lineType.empty() ? std::string_view("BYLAYER") : std::string_view(e.lineType);
    const bool byBlockType = equalsIgnoringCase(typeName, "BYBLOCK");
    if (byBlockType) stroke.lineType = at.byBlock.lineType;
    else if (equalsIgnoringCase(typeName, "BYLAYER")) stroke.lineType = drawing_.lineType(layer.lineType);
    else stroke.lineType = drawing_.lineType(typeName);
    stroke.lineTypeScale = std::isfinite(e.lineTypeScale) && e.lineTypeScale > 0.0 ? e.lineTypeScale : 1.0;
    if (byBlockType) stroke.lineTypeScale *= at.byBlock.lineTypeScale;
    const int weight = e.lineWeight == kLineWeightByLayer ? layer.lineWeight : e.lineWeight;
    stroke.weight = weight == kLineWeightByBlock ? at.byBlock.weight : std::max(weight, 0);

    if (e.kind == EntityKind::Insert || e.kind == EntityKind::Dimension) {
        Placement inner{at.toWorld, stroke, layerName, &layer};
        paintInsert(e, at, inner, depth);
        return;
    }
    if (layer.off) return;
    // Attribute definitions show their default value outside blocks only;
    // invisible attributes do not show.
    if (e.kind == EntityKind::AttDef && depth > 0) return;
    if ((e.kind == EntityKind::Attrib || e.kind == EntityKind::AttDef) && (e.flags & 1) != 0) return;
    stroke_ = stroke;

    const Transform& T = at.toWorld;
    const Transform ocs = ocsToWorld(e.extrusion);
    scratch_.clear();
    switch (e.kind) {
    case EntityKind::Line:
        scratch_.assign({e.points[0], e.points[1]});
        emit(T);
        break;
    case EntityKind::Point:
        scratch_.assign({e.points[0]});
        emit(T);
        break;
    case EntityKind::Circle:
    case EntityKind::Arc: {
        const Transform M = T.after(ocs);
        const double r = std::abs(e.radius);
        const bool whole = e.kind == EntityKind::Circle;
        const double start = whole ? 0.0 : e.start * kDegree;
        const double sweep = whole ? kTwoPi : sweepBetween(e.start, e.end, 360.0) * kDegree;
        flattenArc(e.points[0], r, start, sweep, toleranceFor(M, r), scratch_);
        emit(M);
        break;
    }
    case EntityKind::Ellipse: {
        const Vec3 major = e.points[1];
        const double ratio = std::abs(e.radius) > 0.0 ? std::abs(e.radius) : 1.0;
        const double n = length(e.extrusion);
        const Vec3 normal = n > 0.0 ? e.extrusion * (1.0 / n) : Vec3{0, 0, 1};
        const Vec3 minor = cross(normal, major) * ratio;
        const double start = e.start;
        const double sweep = e.hasEnd ? sweepBetween(e.start, e.end, kTwoPi) : kTwoPi;
        flattenEllipse(e.points[0], major, minor, start, sweep, toleranceFor(T, length(major)), scratch_);
        emit(T);
        break;
    }
    case EntityKind::LwPolyline:
    case EntityKind::Polyline:
        if (e.kind == EntityKind::Polyline && (e.flags & kPolylinePolyface) != 0) paintPolyface(e, T);
        else if (e.kind == EntityKind::Polyline && (e.flags & kPolylineMesh) != 0) paintMesh(e, T);
        else paintPolyline(e, (e.flags & kPolyline3d) != 0 ? T : T.after(ocs));
        break;
    case EntityKind::Spline: {
        const bool closed = (e.flags & 3) != 0;
        if (!e.control.empty()) {
            // A point of a spline of high degree costs more than a unit to work out.
            const auto degree = static_cast<std::uint64_t>(std::clamp(e.degree, 1, kMaxSplineDegree));
            const std::uint64_t perPoint = 1 + degree * degree / 16;
            const std::uint64_t affordable = room() / perPoint;
            const SplineDefinition def{e.degree, e.knots, e.control, e.weights, closed};
            flattenSpline(def, toleranceFor(T, sizeOf(e.control)), scratch_, static_cast<std::size_t>(affordable));
            spend(std::min<std::uint64_t>(scratch_.size(), affordable) * (perPoint - 1));
        } else {
            flattenFitPoints(e.fit, e.startTangent, e.endTangent, closed, toleranceFor(T, sizeOf(e.fit)), scratch_,
                             room());
        }
        emit(T);
        break;
    }
    case EntityKind::Solid:
    case EntityKind::Trace: {
        const Vec3 fourth = e.hasFourthPoint ? e.points[3] : e.points[2];
        scratch_.assign({e.points[0], e.points[1], fourth, e.points[2]});
        emit(T.after(ocs), true);
        break;
    }
    case EntityKind::Face3d: {
        // Edge i runs from corner i to corner i + 1; flag bit i hides it.
        const std::array<Vec3, 4> corner{e.points[0], e.points[1], e.points[2],
                                         e.hasFourthPoint ? e.points[3] : e.points[2]};
        int first = 0;
        while (first < 4 && (e.flags & (1 << first)) == 0) ++first;  // start after a hidden edge, if any
        if (first == 4) first = 0;
        else first = (first + 1) % 4;
        for (int k = 0; k < 4; ++k) {
            const int edge = (first + k) % 4;
            if ((e.flags & (1 << edge)) != 0) {
                if (scratch_.size() >= 2) emit(T);
                scratch_.clear();
                continue;
            }
            if (scratch_.empty()) scratch_.push_back(corner[static_cast<std::size_t>(edge)]);
            scratch_.push_back(corner[static_cast<std::size_t>((edge + 1) % 4)]);
        }
        if (scratch_.size() >= 2) emit(T);
        break;
    }
    case EntityKind::Leader:
        for (const Vertex& v : e.vertices) scratch_.push_back(v.point);
        if (scratch_.size() >= 2) emit(T);
        break;
    case EntityKind::Text:
    case EntityKind::Attrib:
    case EntityKind::AttDef:
        paintText(e, T.after(ocs));
        break;
    case EntityKind::MText:
        // The direction vector, where given, is in world coordinates.
        paintMText(e, e.hasDirection ? T : T.after(ocs));
        break;
    case EntityKind::Hatch:
        paintHatch(e, T.after(ocs));
        break;
    case EntityKind::Insert:
    case EntityKind::Dimension:
    case EntityKind::Other:
        break;
    }
}

void Painter::paintInsert(const Entity& e, const Placement& at, const Placement& inner, int depth) {
    const Block* block = drawing_.block(e.block);
    if (block == nullptr || depth >= kMaxDepth) return;
    // A block that places itself, directly or through others, is drawn once.
    if (std::find(open_.begin(), open_.end(), block) != open_.end()) return;
    open_.push_back(block);
    Placement placed = inner;
    if (e.kind == EntityKind::Dimension) {
        // A dimension's block is drawn where it stands.
        if (spend(1))
            for (const Entity& child : block->entities) {
                if (stopped_) break;
                if (!spend(placingCost(child))) break;
                paint(child, placed, depth + 1);
            }
    } else {
        const Transform ocs = ocsToWorld(e.extrusion);
        const double angle = e.rotation * kDegree;
        const double c = std::cos(angle), s = std::sin(angle);
        const Vec3 sx{c * e.scale.x, s * e.scale.x, 0.0}, sy{-s * e.scale.y, c * e.scale.y, 0.0};
        const Vec3 sz{0.0, 0.0, e.scale.z};
        const int columns = std::max(e.columns, 1), rows = std::max(e.rows, 1);
        for (int row = 0; row < rows && !stopped_; ++row) {
            for (int column = 0; column < columns && !stopped_; ++column) {
                if (!spend(1)) break;
                // The array's offset turns with the reference but is not scaled.
                const double ox = column * e.columnSpacing, oy = row * e.rowSpacing;
                const Vec3 origin = e.points[0] + Vec3{c * ox - s * oy, s * ox + c * oy, 0.0};
                Transform local{sx, sy, sz, {}};
                local.origin = origin - local.applyVector(block->base);
                placed.toWorld = at.toWorld.after(ocs.after(local));
                for (const Entity& child : block->entities) {
                    if (!spend(placingCost(child))) break;
                    paint(child, placed, depth + 1);
                    if (stopped_) break;
                }
                // The reference's attributes stand where the reference's own coordinates put them.
                if (column == 0 && row == 0)
                    for (const Entity& attribute : e.attributes) paint(attribute, at, depth);
            }
        }
    }
    open_.pop_back();
}

void Painter::paintPolyline(const Entity& e, const Transform& toWorld) {
    const bool lw = e.kind == EntityKind::LwPolyline;
    const bool is3d = !lw && (e.flags & kPolyline3d) != 0;
    // 2D vertices lie in the plane of the elevation.
    const double z = lw ? e.elevation : e.points[0].z;
    std::vector<const Vertex*>& used = usedVertices_;
    used.clear();
    for (const Vertex& v : e.vertices)
        if ((v.flags & kVertexSplineFrame) == 0) used.push_back(&v);
    if (used.empty()) return;
    const bool closed = (e.flags & kPolylineClosed) != 0 && used.size() > 1;
    if (!is3d) {
        // A width that shows at the picture's scale is drawn as the filled band it is.
        double widest = std::max(e.startWidth, e.endWidth);
        for (const Vertex* v : used) widest = std::max({widest, v->startWidth, v->endWidth});
        if (widest > 0.0 && (tolerance_ <= 0.0 || widest * toWorld.planeScale() / std::sqrt(2.0) >= kThinnestWidth * tolerance_)) {
            paintWidePolyline(e, toWorld, used, closed, z);
            return;
        }
    }
    const auto at = [&](const Vertex& v) { return is3d ? v.point : Vec3{v.point.x, v.point.y, z}; };
    const double tolerance = toleranceFor(toWorld, tolerance_ <= 0.0 ? sizeOfVertices(used) : 0.0);
    scratch_.push_back(at(*used[0]));
    const std::size_t segments = closed ? used.size() : used.size() - 1;
    // Past the budget nothing is drawn: stop making points there.
    for (std::size_t i = 0; i < segments && scratch_.size() <= room(); ++i) {
        const Vertex& a = *used[i];
        const Vertex& b = *used[(i + 1) % used.size()];
        if (is3d) scratch_.push_back(at(b));
        else flattenBulge(at(a), at(b), a.bulge, tolerance, scratch_);
    }
    emit(toWorld);
}

void Painter::paintWidePolyline(const Entity& e, const Transform& toWorld, std::span<const Vertex* const> used,
                                bool closed, double z) {
    const double tolerance = toleranceFor(toWorld, tolerance_ <= 0.0 ? sizeOfVertices(used) : 0.0);
    // The centre line, every point with its half width, segment by segment.
    struct Station {
        Vec3 point;
        double half;
        bool corner;  // a vertex where two segments meet at an angle
    };
    std::vector<Station> line;
    const std::size_t segments = closed ? used.size() : used.size() - 1;
    std::vector<Vec3> arc;
    // Each station becomes a point of either side: past the share, what the stations so far make is drawn.
    for (std::size_t i = 0; i < segments && 2 * (line.size() + kMaxCurveSteps + 1) <= room(); ++i) {
        const Vertex& a = *used[i];
        const Vertex& b = *used[(i + 1) % used.size()];
        const double w0 = a.startWidth >= 0.0 ? a.startWidth : e.startWidth;
        const double w1 = a.endWidth >= 0.0 ? a.endWidth : e.endWidth;
        const Vec3 pa{a.point.x, a.point.y, z}, pb{b.point.x, b.point.y, z};
        arc.assign({pa});
        flattenBulge(pa, pb, a.bulge, tolerance, arc);
        const std::size_t n = arc.size();
        for (std::size_t k = 0; k < n; ++k) {
            const double t = n > 1 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.0;
            line.push_back({arc[k], (w0 + (w1 - w0) * t) / 2.0, k == 0 || k == n - 1});
        }
    }
    // Each side of the band: the centre line pushed out by the half width,
    // meeting at corners where the pushed-out segments cross (a mitre, cut
    // back where it would reach far beyond the band).
    std::vector<Vec3> left, right;
    const std::size_t n = line.size();
    const auto direction = [&](std::size_t from, std::size_t to) -> Vec3 {
        const Vec3 d = line[to].point - line[from].point;
        const double len = std::hypot(d.x, d.y);
        return len > 0.0 ? Vec3{d.x / len, d.y / len, 0.0} : Vec3{};
    };
    const auto same = [&](std::size_t a, std::size_t b) { return length(line[a].point - line[b].point) == 0.0; };
    // The run of stations at k's point, first to last, found once for the
    // whole run: a corner finds its neighbours in one step however many
    // stations a file stacks there.
    std::size_t runStart = 0, runEnd = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k == 0 || k > runEnd) {
            runStart = runEnd = k;
            while (runEnd + 1 < n && same(runEnd + 1, k)) ++runEnd;
        }
        // Where a segment ends and the next begins, the same point comes twice: join them once.
        if (k + 1 < n && same(k + 1, k) && line[k + 1].half == line[k].half) continue;
        std::size_t before = runStart > 0 ? runStart - 1 : 0;
        std::size_t after = runEnd + 1 < n ? runEnd + 1 : runEnd;
        if (closed && k == 0) before = n >= 2 ? n - 2 : 0;
        if (closed && k + 1 == n) after = 1 < n ? 1 : 0;
        const Vec3 din = before < k || (closed && k == 0) ? direction(before, closed && k == 0 ? 0 : k) : Vec3{};
        const Vec3 dout = after > k || (closed && k + 1 == n) ? direction(closed && k + 1 == n ? n - 1 : k, after) : Vec3{};
        Vec3 d = din + dout;
        double dl = std::hypot(d.x, d.y);
        if (!(dl > 1e-12)) d = length(dout) > 0.0 ? dout : din, dl = std::hypot(d.x, d.y);
        if (!(dl > 0.0)) continue;
        const Vec3 normal{-d.y / dl, d.x / dl, 0.0};
        // The mitre: the normal lengthened by 1 / cos of half the turn, at most fourfold.
        const Vec3 segmentNormal = length(dout) > 0.0 ? Vec3{-dout.y, dout.x, 0.0} : Vec3{-din.y, din.x, 0.0};
        const double c = std::max(dot(normal, segmentNormal), 0.25);
        const double half = line[k].half / c;
        left.push_back(line[k].point + normal * half);
        right.push_back(line[k].point - normal * half);
    }
    if (left.size() < 2) return;
    scratch_.clear();
    if (closed) {
        // A closed band is a ring: its two sides filled together.
        std::vector<std::vector<Vec3>> ring{left, right};
        if (!spend(left.size() + right.size())) return;
        for (auto& side : ring)
            for (Vec3& p : side) p = toWorld.apply(p);
        sink_.area(ring, OnPaper(stroke_.colour));
        return;
    }
    scratch_ = std::move(left);
    scratch_.insert(scratch_.end(), right.rbegin(), right.rend());
    emit(toWorld, true);
}

void Painter::paintText(const Entity& e, const Transform& toWorld) {
    const std::string text = PlainText(drawing_.text().decode(e.text));
    const TextStyle* style = drawing_.textStyle(e.style.empty() ? std::string_view("STANDARD") : std::string_view(e.style));
    double height = e.height > 0.0 ? e.height : style != nullptr && style->height > 0.0 ? style->height : 1.0;
    double widthFactor = e.widthFactor > 0.0 ? e.widthFactor : 1.0;
    // Aligned and fitted text runs from the first point to the second.
    const bool between = (e.horizontal == 3 || e.horizontal == 5) && e.hasDirection;
    const bool second = e.hasDirection && (e.horizontal != 0 || e.vertical != 0);
    Vec3 origin = second && !between ? e.points[1] : e.points[0];
    double angle = e.rotation * kDegree;
    int align = e.horizontal == 1 || e.horizontal == 4 ? 1 : e.horizontal == 2 ? 2 : 0;
    if (between) {
        const Vec3 d = e.points[1] - e.points[0];
        const double span = std::hypot(d.x, d.y);
        angle = std::atan2(d.y, d.x);
        const double natural = TextAdvance(text) * height * widthFactor;
        if (span > 0.0 && natural > 0.0) {
            if (e.horizontal == 3) height *= span / natural;
            else widthFactor *= span / natural;
        }
        align = 0;
    }
    // The baseline below the reference point for bottom, middle and top alignment.
    const int vertical = e.horizontal == 4 ? 2 : e.vertical;
    const double drop = vertical == 1 ? -kDescent : vertical == 2 ? 0.5 : vertical == 3 ? 1.0 : 0.0;
    const Vec3 up{-std::sin(angle), std::cos(angle), 0.0};
    origin = origin - up * (drop * height);
    // Into world coordinates: the baseline's direction and the height as the transform turns and stretches them.
    const Vec3 along = toWorld.applyVector({std::cos(angle), std::sin(angle), 0.0});
    const Vec3 upWorld = toWorld.applyVector(up);
    TextRun run;
    run.text = text;
    run.origin = toWorld.apply(origin);
    run.angle = std::atan2(along.y, along.x);
    run.height = height * std::hypot(upWorld.x, upWorld.y);
    run.widthFactor = widthFactor * std::hypot(along.x, along.y) / std::max(std::hypot(upWorld.x, upWorld.y), 1e-300);
    run.align = align;
    run.font = fontOf(e.style);
    emitText(run);
}

void Painter::paintMText(const Entity& e, const Transform& toWorld) {
    const std::vector<MTextParagraph> paragraphs = MTextParagraphs(drawing_.text().decode(e.text));
    const double height = e.height > 0.0 ? e.height : 1.0;
    const double angle = e.hasDirection ? std::atan2(e.points[1].y, e.points[1].x) : e.rotation * kDegree;
    const bool wraps = e.referenceWidth > 0.0 && std::isfinite(e.referenceWidth);
    // Lines: paragraphs, wrapped at the reference width where one is given.
    struct Line {
        std::string_view text;
        int align;
    };
    std::vector<Line> lines;
    // The width lines wrap at, in text heights.
    const double widest = wraps ? e.referenceWidth / height : INFINITY;
    // Attachment: 1..3 top, 4..6 middle, 7..9 bottom; left, centre, right in each row.
    const int attachment = e.attachment >= 1 && e.attachment <= 9 ? e.attachment : 1;
    const int column = (attachment - 1) % 3, row = (attachment - 1) / 3;
    // Each line costs at least a unit to draw: past the share, the rest is not laid out.
    const std::uint64_t mostLines = room();
    for (const MTextParagraph& paragraph : paragraphs) {
        if (lines.size() >= mostLines) break;
        const int align = paragraph.align >= 0 ? paragraph.align : column;
        std::string_view rest = paragraph.text;
        if (!wraps) {
            lines.push_back({rest, align});
            continue;
        }
        // Break at the last space that keeps the line within the width, or
        // where the width ends (but after one character at least). Each
        // character is measured at most twice, in the line it does not fit
        // and in its own, so a paragraph takes time in proportion to its length.
        do {
            std::size_t bytes = 0, lastSpace = std::string_view::npos;
            double advance = 0.0;
            bool full = false;
            while (bytes < rest.size()) {
                if (rest[bytes] == ' ') lastSpace = bytes;  // a space may end the line, whatever its own width
                std::size_t next = bytes + 1;
                while (next < rest.size() && (static_cast<unsigned char>(rest[next]) >> 6) == 2) ++next;
                advance += TextAdvance(rest.substr(bytes, next - bytes));
                if (advance > widest && bytes > 0) {
                    full = true;
                    break;
                }
                bytes = next;
            }
            if (!full) {
                lines.push_back({rest, align});
                break;
            }
            const bool atSpace = lastSpace != std::string_view::npos && lastSpace > 0;
            const std::size_t cut = atSpace ? lastSpace : bytes;
            lines.push_back({rest.substr(0, cut), align});
            rest.remove_prefix(std::min(rest.size(), cut + (atSpace ? 1 : 0)));
        } while (!rest.empty() && lines.size() < mostLines);
    }
    if (lines.empty()) return;
    const bool whole = lines.size() < mostLines;
    const double spacing =
        5.0 / 3.0 * height * (e.lineSpacing > 0.0 && std::isfinite(e.lineSpacing) ? e.lineSpacing : 1.0);
    const double block = height + spacing * static_cast<double>(lines.size() - 1);
    // The first baseline below the insertion point: the top row hangs the
    // first line's capitals from it, the bottom row stands the last line on it.
    const double firstDrop = row == 0 ? height : row == 1 ? height - block / 2.0 : height - block;
    const Vec3 along{std::cos(angle), std::sin(angle), 0.0}, up{-std::sin(angle), std::cos(angle), 0.0};
    const Vec3 alongWorld = toWorld.applyVector(along), upWorld = toWorld.applyVector(up);
    const double upScale = std::hypot(upWorld.x, upWorld.y);
    // With a reference width, lines align within the box it makes.
    const double boxLeft = wraps ? -e.referenceWidth * column / 2.0 : 0.0;
    for (std::size_t i = 0; i < lines.size() && !stopped_; ++i) {
        const double x = wraps ? boxLeft + e.referenceWidth * lines[i].align / 2.0 : 0.0;
        const Vec3 origin = e.points[0] + along * x - up * (firstDrop + spacing * static_cast<double>(i));
        TextRun run;
        run.text = lines[i].text;
        run.origin = toWorld.apply(origin);
        run.angle = std::atan2(alongWorld.y, alongWorld.x);
        run.height = height * upScale;
        run.widthFactor = std::hypot(alongWorld.x, alongWorld.y) / std::max(upScale, 1e-300);
        run.align = wraps ? lines[i].align : column;
        run.font = fontOf(e.style);
        emitText(run);
    }
    if (!whole) runOut();
}

void Painter::paintHatch(const Entity& e, const Transform& toWorld) {
    // The boundary loops in the hatch's plane, curves flattened.
    double size = 0.0;
    if (tolerance_ <= 0.0) {
        Box box;
        for (const HatchLoop& loop : e.loops) {
            for (const Vertex& v : loop.vertices) box.add(v.point.x, v.point.y);
            for (const HatchEdge& edge : loop.edges) box.add(edge.a.x, edge.a.y);
        }
        size = box.empty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
    }
    const double tolerance = toleranceFor(toWorld, size);
    const double z = e.points[0].z;
    std::vector<std::vector<Vec3>> loops;
    // The points made so far, and whether the next curve may still be
    // flattened within the hatch's share: past it, the loops end where
    // they are (a curve or a spline span adds at most kMaxCurveSteps + 1).
    std::uint64_t made = 0;
    bool whole = true;
    const auto roomFor = [&](const std::vector<Vec3>& points) {
        whole = whole && made + points.size() + kMaxCurveSteps + 1 <= room();
        return whole;
    };
    for (const HatchLoop& loop : e.loops) {
        if (!whole) break;
        std::vector<Vec3>& points = loops.emplace_back();
        if (loop.polyline) {
            const std::size_t n = loop.vertices.size();
            if (n == 0) continue;
            points.push_back({loop.vertices[0].point.x, loop.vertices[0].point.y, z});
            for (std::size_t i = 0; i < n && roomFor(points); ++i) {
                const Vertex& a = loop.vertices[i];
                const Vertex& b = loop.vertices[(i + 1) % n];
                flattenBulge({a.point.x, a.point.y, z}, {b.point.x, b.point.y, z}, a.bulge, tolerance, points);
            }
            made += points.size();
            continue;
        }
        for (const HatchEdge& edge : loop.edges) {
            if (!roomFor(points)) break;
            switch (edge.type) {
            case 1:
                points.push_back({edge.a.x, edge.a.y, z});
                points.push_back({edge.b.x, edge.b.y, z});
                break;
            case 2:
            case 3: {
                // Clockwise arcs store their angles mirrored (360 - angle).
                const double a0 = (edge.counterClockwise ? edge.start : -edge.start) * kDegree;
                const double a1 = (edge.counterClockwise ? edge.end : -edge.end) * kDegree;
                const double sweep = edge.counterClockwise ? sweepBetween(a0, a1, kTwoPi) : -sweepBetween(a1, a0, kTwoPi);
                const Vec3 centre{edge.a.x, edge.a.y, z};
                if (edge.type == 2) {
                    flattenArc(centre, std::abs(edge.radius), a0, sweep, tolerance, points);
                } else {
                    const Vec3 major{edge.b.x, edge.b.y, 0.0};
                    const Vec3 minor = Vec3{-major.y, major.x, 0.0} * edge.radius;
                    flattenEllipse(centre, major, minor, a0, sweep, tolerance, points);
                }
                break;
            }
            case 4:
                if (!edge.control.empty()) {
                    const SplineDefinition def{edge.degree, edge.knots, edge.control, edge.weights, false};
                    flattenSpline(def, tolerance, points, static_cast<std::size_t>(room() - made));
                } else {
                    flattenFitPoints(edge.fit, {}, {}, false, tolerance, points, static_cast<std::size_t>(room() - made));
                }
                break;
            default:
                break;
            }
        }
        for (Vec3& p : points) p.z = z;
        made += points.size();
    }
    std::erase_if(loops, [](const std::vector<Vec3>& loop) { return loop.size() < 3; });
    std::uint64_t points = 0;
    for (const auto& loop : loops) points += loop.size();
    if (loops.empty() || !spend(points)) {
        if (!whole) runOut();
        return;
    }
    if (!whole) runOut();  // the boundary is cut short: no pattern lines are laid in it

    // Pattern lines where they show apart; otherwise (and for solid and gradient fills) the area filled.
    bool fill = e.solidFill || e.pattern.empty() || tolerance_ <= 0.0;
    std::vector<LineFamily> families;
    if (!fill) {
        Box box;
        for (const auto& loop : loops)
            for (const Vec3& p : loop) box.add(p.x, p.y);
        const double scale = toWorld.planeScale() / std::sqrt(2.0);
        for (const PatternLine& line : e.pattern) {
            LineFamily f{line.angle * kDegree, {line.base.x, line.base.y, z}, {line.offset.x, line.offset.y, 0.0}, line.dashes};
            const Vec3 normal{-std::sin(f.angle), std::cos(f.angle), 0.0};
            const double spacing = std::abs(dot(f.offset, normal)) * scale;
            const std::uint64_t count = FamilyLineCount(f, box);
            if (count == 0) continue;
            if (spacing < kDensestPattern * tolerance_ || count > kMostPatternLines) {
                fill = true;
                break;
            }
            families.push_back(std::move(f));
        }
    }
    world_.clear();
    std::vector<std::vector<Vec3>> worldLoops;
    worldLoops.reserve(loops.size());
    for (const auto& loop : loops) {
        auto& out = worldLoops.emplace_back();
        out.reserve(loop.size());
        for (const Vec3& p : loop) out.push_back(toWorld.apply(p));
    }
    const Rgb colour = OnPaper(stroke_.colour);
    if (fill) {
        sink_.area(worldLoops, colour);
        return;
    }
    if (weight_ != 0) {
        weight_ = 0;
        sink_.lineWeight(0);
    }
    std::vector<Vec3> piece(2);
    for (const LineFamily& f : families) {
        if (stopped_) return;
        walk([&](std::uint64_t most) {
            return ClipFamily(f, loops, most, [&](Vec3 a, Vec3 b) {
                piece[0] = toWorld.apply(a), piece[1] = toWorld.apply(b);
                if (a.x == b.x && a.y == b.y) sink_.dot(piece[0], colour);
                else sink_.polyline(piece, colour);
            });
        });
    }
}

void Painter::paintMesh(const Entity& e, const Transform& toWorld) {
    const int m = std::max(e.meshM, 1);
    const int n = std::max(e.meshN, 1);
    const std::size_t count = e.vertices.size();
    const auto vertex = [&](int i, int j) { return e.vertices[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)].point; };
    const int rows = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m), count / static_cast<std::size_t>(n)));
    if (rows == 0) return;  // fewer vertices than one row: nothing to draw, however large n claims to be
    const bool closedM = (e.flags & kPolylineClosed) != 0, closedN = (e.flags & kPolylineClosedN) != 0;
    for (int i = 0; i < rows && !stopped_; ++i) {
        scratch_.clear();
        for (int j = 0; j < n; ++j) scratch_.push_back(vertex(i, j));
        if (closedN && n > 1) scratch_.push_back(vertex(i, 0));
        if (scratch_.size() >= 2) emit(toWorld);
    }
    for (int j = 0; j < n && !stopped_; ++j) {
        scratch_.clear();
        for (int i = 0; i < rows; ++i) scratch_.push_back(vertex(i, j));
        if (closedM && rows > 1) scratch_.push_back(vertex(0, j));
        if (scratch_.size() >= 2) emit(toWorld);
    }
}

void Painter::paintPolyface(const Entity& e, const Transform& toWorld) {
    std::vector<Vec3> locations;
    for (const Vertex& v : e.vertices)
        if ((v.flags & kVertexPolyfaceMesh) != 0) locations.push_back(v.point);
    for (const Vertex& v : e.vertices) {
        if (stopped_) return;
        if ((v.flags & kVertexFaceRecord) == 0 || (v.flags & kVertexPolyfaceMesh) != 0) continue;
        int corners = 0;
        while (corners < 4 && v.face[static_cast<std::size_t>(corners)] != 0) ++corners;
        if (corners < 2) continue;
        // Edge k runs from corner k to the next; a negative index hides the edge it starts.
        scratch_.clear();
        for (int k = 0; k < corners; ++k) {
            const int from = v.face[static_cast<std::size_t>(k)], to = v.face[static_cast<std::size_t>((k + 1) % corners)];
            const auto a = static_cast<std::size_t>(std::abs(from)) - 1, b = static_cast<std::size_t>(std::abs(to)) - 1;
            if (from < 0 || a >= locations.size() || b >= locations.size()) {
                if (scratch_.size() >= 2) emit(toWorld);
                scratch_.clear();
                continue;
            }
            if (scratch_.empty()) scratch_.push_back(locations[a]);
            scratch_.push_back(locations[b]);
        }
        if (scratch_.size() >= 2) emit(toWorld);
    }
}

}  // namespace cad
