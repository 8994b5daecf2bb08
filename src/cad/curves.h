// Curves turned into points: circular and elliptic arcs, polyline bulge
// arcs, rational B-splines from control points and curves through fit
// points. Every function appends points to out so that no chord leaves the
// true curve by more than tolerance (in the curve's own units), and takes no
// more steps than that needs; the caller sizes the tolerance from the scale
// at which the curve will be drawn. Step counts are bounded, so absurd
// inputs cost bounded time.
#pragma once

#include "cad/geometry.h"

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace cad {

// The most points a single curve (or a single span of a spline) is turned into.
inline constexpr int kMaxCurveSteps = 4096;
// The highest degree a spline is drawn with; higher ones are lowered to it
// (far above what CAD programs write, 11).
inline constexpr int kMaxSplineDegree = 25;

// The number of equal steps that keep a circular arc of radius and sweep
// (radians, either sign) within tolerance: at least 1.
int arcSteps(double radius, double sweep, double tolerance);

// The arc of the circle (centre, radius) in the XY plane from angle start
// through sweep (radians; positive is counter-clockwise), both ends included.
void flattenArc(Vec3 centre, double radius, double start, double sweep, double tolerance, std::vector<Vec3>& out);

// The elliptic arc centre + major * cos t + minor * sin t for t from start
// through sweep, both ends included.
void flattenEllipse(Vec3 centre, Vec3 major, Vec3 minor, double start, double sweep, double tolerance,
                    std::vector<Vec3>& out);

// The polyline segment from a to b with bulge (the tangent of a quarter of
// its included angle; positive turns counter-clockwise, 0 is straight): the
// points after a, up to and including b. Z follows a.
void flattenBulge(Vec3 a, Vec3 b, double bulge, double tolerance, std::vector<Vec3>& out);

// A B-spline as stored in a drawing: degree, knots, control points, weights
// (empty or one per control point), closed or periodic. Knot vectors of
// the wrong length, decreasing knots and degrees the points cannot carry are
// repaired into the nearest usable spline rather than refused.
struct SplineDefinition {
    int degree = 3;
    std::span<const double> knots;
    std::span<const Vec3> control;
    std::span<const double> weights;
    bool closed = false;
};
// Spans are added while out holds no more than limit points, for callers
// that draw no more than that.
void flattenSpline(const SplineDefinition& spline, double tolerance, std::vector<Vec3>& out,
                   std::size_t limit = std::numeric_limits<std::size_t>::max());

// The cubic B-spline through every fit point, as CAD programs make it:
// chord-length parameters, the parameters as knots, and at the ends the
// given tangents, or no bending where none is given (zero vectors). Spans
// are added while out holds no more than limit points.
void flattenFitPoints(std::span<const Vec3> fit, Vec3 startTangent, Vec3 endTangent, bool closed, double tolerance,
                      std::vector<Vec3>& out, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace cad
