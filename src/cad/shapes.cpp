// Entities turned into the picture's shapes. See shapes.h.
#include "cad/shapes.h"

#include "cad/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cad {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDegree = std::numbers::pi / 180.0;
constexpr int kMaxDepth = 64;               // block references inside block references
constexpr double kMeasuringFraction = 1e-3; // curve steps while measuring: this part of the curve's size

const Layer kDefaultLayer{};

Rgb resolveColour(const ColourSpec& spec, const Layer& layer, Rgb byBlock) {
    if (spec.rgb >= 0) return static_cast<Rgb>(spec.rgb);
    if (spec.index == kByBlock) return byBlock;
    if (spec.index >= 1 && spec.index <= 255) return AciColour(spec.index);
    // BYLAYER, and anything else a file may hold.
    if (layer.colour.rgb >= 0) return static_cast<Rgb>(layer.colour.rgb);
    return AciColour(layer.colour.index >= 1 && layer.colour.index <= 255 ? layer.colour.index : kForeground);
}

// The sweep from start to end going counter-clockwise, in (0, full].
double sweepBetween(double start, double end, double full) {
    double sweep = std::fmod(end - start, full);
    if (!(sweep > 0.0)) sweep += full;
    if (!(sweep > 0.0) || sweep > full) sweep = full;
    return sweep;
}

double sizeOf(std::span<const Vec3> points) {
    Box box;
    for (const Vec3& p : points) box.add(p.x, p.y);
    return box.empty() ? 0.0 : std::hypot(box.xmax - box.xmin, box.ymax - box.ymin);
}

}  // namespace

Painter::Painter(const Drawing& drawing, ShapeSink& sink, double tolerance, std::uint64_t budget)
    : drawing_(drawing), sink_(sink), tolerance_(tolerance), budget_(budget) {}

bool Painter::spend(std::uint64_t units) {
    if (exhausted_) return false;
    if (units > budget_) {
        budget_ = 0;
        exhausted_ = true;
        return false;
    }
    budget_ -= units;
    return true;
}

double Painter::toleranceFor(const Transform& toWorld, double size) const {
    if (tolerance_ > 0.0) {
        const double scale = toWorld.planeScale();
        return scale > 0.0 ? tolerance_ / scale : size;
    }
    return size * kMeasuringFraction;
}

void Painter::emit(const Transform& toWorld, Rgb colour, bool filled) {
    const std::size_t n = scratch_.size();
    if (n == 0 || !spend(n)) return;
    world_.clear();
    for (const Vec3& p : scratch_) world_.push_back(toWorld.apply(p));
    if (filled && n >= 3) sink_.polygon(world_, OnPaper(colour));
    else if (n >= 2) sink_.polyline(world_, OnPaper(colour));
    else sink_.dot(world_[0], OnPaper(colour));
}

void Painter::paint(const Entity& entity) {
    Placement top;
    top.byBlock = AciColour(kForeground);
    paint(entity, top, 0);
}

void Painter::paint(const Entity& e, const Placement& at, int depth) {
    if (exhausted_ || e.invisible) return;
    // Entities on layer "0" inside a block take the layer of the reference that places it.
    const bool inherits = at.layer != nullptr && e.layer == "0";
    const std::string_view layerName = inherits ? at.layerName : std::string_view(e.layer);
    const Layer* found = inherits ? at.layer : drawing_.layer(e.layer);
    const Layer& layer = found != nullptr ? *found : kDefaultLayer;
    if (layer.frozen) return;
    const Rgb colour = resolveColour(e.colour, layer, at.byBlock);

    if (e.kind == EntityKind::Insert || e.kind == EntityKind::Dimension) {
        Placement inner{at.toWorld, colour, layerName, &layer};
        paintInsert(e, at, inner, depth);
        return;
    }
    if (layer.off) return;

    const Transform& T = at.toWorld;
    const Transform ocs = ocsToWorld(e.extrusion);
    scratch_.clear();
    switch (e.kind) {
    case EntityKind::Line:
        scratch_.assign({e.points[0], e.points[1]});
        emit(T, colour);
        break;
    case EntityKind::Point:
        scratch_.assign({e.points[0]});
        emit(T, colour);
        break;
    case EntityKind::Circle:
    case EntityKind::Arc: {
        const Transform M = T.after(ocs);
        const double r = std::abs(e.radius);
        const bool whole = e.kind == EntityKind::Circle;
        const double start = whole ? 0.0 : e.start * kDegree;
        const double sweep = whole ? kTwoPi : sweepBetween(e.start, e.end, 360.0) * kDegree;
        flattenArc(e.points[0], r, start, sweep, toleranceFor(M, r), scratch_);
        emit(M, colour);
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
        emit(T, colour);
        break;
    }
    case EntityKind::LwPolyline:
    case EntityKind::Polyline:
        if (e.kind == EntityKind::Polyline && (e.flags & kPolylinePolyface) != 0) paintPolyface(e, T, colour);
        else if (e.kind == EntityKind::Polyline && (e.flags & kPolylineMesh) != 0) paintMesh(e, T, colour);
        else paintPolyline(e, (e.flags & kPolyline3d) != 0 ? T : T.after(ocs), colour);
        break;
    case EntityKind::Spline: {
        const bool closed = (e.flags & 3) != 0;
        if (!e.control.empty()) {
            const SplineDefinition def{e.degree, e.knots, e.control, e.weights, closed};
            flattenSpline(def, toleranceFor(T, sizeOf(e.control)), scratch_);
        } else {
            flattenFitPoints(e.fit, e.startTangent, e.endTangent, closed, toleranceFor(T, sizeOf(e.fit)), scratch_);
        }
        emit(T, colour);
        break;
    }
    case EntityKind::Solid:
    case EntityKind::Trace: {
        const Vec3 fourth = e.hasFourthPoint ? e.points[3] : e.points[2];
        scratch_.assign({e.points[0], e.points[1], fourth, e.points[2]});
        emit(T.after(ocs), colour, true);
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
                if (scratch_.size() >= 2) emit(T, colour);
                scratch_.clear();
                continue;
            }
            if (scratch_.empty()) scratch_.push_back(corner[static_cast<std::size_t>(edge)]);
            scratch_.push_back(corner[static_cast<std::size_t>((edge + 1) % 4)]);
        }
        if (scratch_.size() >= 2) emit(T, colour);
        break;
    }
    case EntityKind::Leader:
        for (const Vertex& v : e.vertices) scratch_.push_back(v.point);
        if (scratch_.size() >= 2) emit(T, colour);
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
            for (const Entity& child : block->entities) paint(child, placed, depth + 1);
    } else {
        const Transform ocs = ocsToWorld(e.extrusion);
        const double angle = e.rotation * kDegree;
        const double c = std::cos(angle), s = std::sin(angle);
        const Vec3 sx{c * e.scale.x, s * e.scale.x, 0.0}, sy{-s * e.scale.y, c * e.scale.y, 0.0};
        const Vec3 sz{0.0, 0.0, e.scale.z};
        const int columns = std::max(e.columns, 1), rows = std::max(e.rows, 1);
        for (int row = 0; row < rows && !exhausted_; ++row) {
            for (int column = 0; column < columns && !exhausted_; ++column) {
                if (!spend(1)) break;
                // The array's offset turns with the reference but is not scaled.
                const double ox = column * e.columnSpacing, oy = row * e.rowSpacing;
                const Vec3 origin = e.points[0] + Vec3{c * ox - s * oy, s * ox + c * oy, 0.0};
                Transform local{sx, sy, sz, {}};
                local.origin = origin - local.applyVector(block->base);
                placed.toWorld = at.toWorld.after(ocs.after(local));
                for (const Entity& child : block->entities) {
                    paint(child, placed, depth + 1);
                    if (exhausted_) break;
                }
            }
        }
    }
    open_.pop_back();
}

void Painter::paintPolyline(const Entity& e, const Transform& toWorld, Rgb colour) {
    const bool lw = e.kind == EntityKind::LwPolyline;
    const bool is3d = !lw && (e.flags & kPolyline3d) != 0;
    // 2D vertices lie in the plane of the elevation.
    const double z = lw ? e.elevation : e.points[0].z;
    std::vector<const Vertex*> used;
    used.reserve(e.vertices.size());
    for (const Vertex& v : e.vertices)
        if ((v.flags & kVertexSplineFrame) == 0) used.push_back(&v);
    if (used.empty()) return;
    const bool closed = (e.flags & kPolylineClosed) != 0 && used.size() > 1;
    const auto at = [&](const Vertex& v) { return is3d ? v.point : Vec3{v.point.x, v.point.y, z}; };
    double size = 0.0;
    if (tolerance_ <= 0.0) {
        for (const Vertex* v : used) scratch_.push_back(v->point);
        size = sizeOf(scratch_);
        scratch_.clear();
    }
    const double tolerance = toleranceFor(toWorld, size);
    scratch_.push_back(at(*used[0]));
    const std::size_t segments = closed ? used.size() : used.size() - 1;
    for (std::size_t i = 0; i < segments; ++i) {
        const Vertex& a = *used[i];
        const Vertex& b = *used[(i + 1) % used.size()];
        if (is3d) scratch_.push_back(at(b));
        else flattenBulge(at(a), at(b), a.bulge, tolerance, scratch_);
    }
    emit(toWorld, colour);
}

void Painter::paintMesh(const Entity& e, const Transform& toWorld, Rgb colour) {
    const int m = std::max(e.meshM, 1);
    const int n = std::max(e.meshN, 1);
    const std::size_t count = e.vertices.size();
    const auto vertex = [&](int i, int j) { return e.vertices[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j)].point; };
    const int rows = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(m), count / static_cast<std::size_t>(n)));
    const bool closedM = (e.flags & kPolylineClosed) != 0, closedN = (e.flags & kPolylineClosedN) != 0;
    for (int i = 0; i < rows && !exhausted_; ++i) {
        scratch_.clear();
        for (int j = 0; j < n; ++j) scratch_.push_back(vertex(i, j));
        if (closedN && n > 1) scratch_.push_back(vertex(i, 0));
        if (scratch_.size() >= 2) emit(toWorld, colour);
    }
    for (int j = 0; j < n && !exhausted_; ++j) {
        scratch_.clear();
        for (int i = 0; i < rows; ++i) scratch_.push_back(vertex(i, j));
        if (closedM && rows > 1) scratch_.push_back(vertex(0, j));
        if (scratch_.size() >= 2) emit(toWorld, colour);
    }
}

void Painter::paintPolyface(const Entity& e, const Transform& toWorld, Rgb colour) {
    std::vector<Vec3> locations;
    for (const Vertex& v : e.vertices)
        if ((v.flags & kVertexPolyfaceMesh) != 0) locations.push_back(v.point);
    for (const Vertex& v : e.vertices) {
        if (exhausted_) return;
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
                if (scratch_.size() >= 2) emit(toWorld, colour);
                scratch_.clear();
                continue;
            }
            if (scratch_.empty()) scratch_.push_back(locations[a]);
            scratch_.push_back(locations[b]);
        }
        if (scratch_.size() >= 2) emit(toWorld, colour);
    }
}

}  // namespace cad
