// Line patterns laid along lines: dashes of a line type along a polyline,
// and the pattern lines of a hatch clipped to its boundary. Both work in
// one plane on plain coordinates and hand out the pieces to draw.
#pragma once

#include "cad/geometry.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace cad {

// The pieces of a dashed line: a dash from a to b, or a dot when a == b.
using PieceSink = std::function<void(Vec3 a, Vec3 b)>;

// Lays the pattern (dash lengths positive, gaps negative, dots 0, in the
// points' units) along the polyline through points, starting at the
// pattern's beginning at the first point and running on across vertices.
// Work is counted in units: a vertex, a pattern element stepped through
// (gaps too) and a piece handed out are one each. Stops after maxWork
// units; returns how many were done (at most maxWork).
std::uint64_t DashPolyline(std::span<const Vec3> points, std::span<const double> pattern, std::uint64_t maxWork,
                           const PieceSink& out);

// One family of parallel pattern lines: through base + k * offset for
// every integer k, along angle (radians), each dashed by dashes (empty for
// continuous lines) measured from its point nearest base + k * offset.
struct LineFamily {
    double angle = 0.0;
    Vec3 base;
    Vec3 offset;
    std::vector<double> dashes;
};

// The number of lines of the family that cross box, or 0 when the lines
// do not advance (offset along the lines only).
std::uint64_t FamilyLineCount(const LineFamily& family, const Box& box);

// Hands out the parts of the family's lines inside the closed loops by the
// odd-even rule, dashed. Work is counted as DashPolyline counts it, and
// each line also costs a unit for every boundary edge it is tested
// against and every crossing it finds. Stops after maxWork units; returns
// how many were done (at most maxWork).
std::uint64_t ClipFamily(const LineFamily& family, std::span<const std::vector<Vec3>> loops, std::uint64_t maxWork,
                         const PieceSink& out);

}  // namespace cad
