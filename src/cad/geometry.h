// Points, affine transforms and object coordinate systems of the complete
// reading. Everything is plain double arithmetic in drawing units; the
// picture is the top view, so callers drop Z only when they emit a point.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace cad {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
inline bool finite(Vec3 a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// An affine transform: p' = x * p.x + y * p.y + z * p.z + origin.
struct Transform {
    Vec3 x{1.0, 0.0, 0.0};       // image of the unit X vector
    Vec3 y{0.0, 1.0, 0.0};       // image of the unit Y vector
    Vec3 z{0.0, 0.0, 1.0};       // image of the unit Z vector
    Vec3 origin{0.0, 0.0, 0.0};  // image of (0, 0, 0)

    Vec3 apply(Vec3 p) const { return x * p.x + y * p.y + z * p.z + origin; }
    Vec3 applyVector(Vec3 v) const { return x * v.x + y * v.y + z * v.z; }

    // This transform after inner: p -> this(inner(p)).
    Transform after(const Transform& inner) const {
        return {applyVector(inner.x), applyVector(inner.y), applyVector(inner.z), apply(inner.origin)};
    }

    static Transform translation(Vec3 t) { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, t}; }

    // The largest factor by which the top view stretches a length, bounded
    // above by the Frobenius norm of its 2 x 2 part; used to size curve
    // steps, where a little too fine is harmless.
    double planeScale() const {
        const double s = std::sqrt(x.x * x.x + x.y * x.y + y.x * y.x + y.y * y.y);
        return std::isfinite(s) ? s : 0.0;
    }
};

// The arbitrary-axis rule: the object coordinate system of an entity whose
// extrusion direction is normal, as a transform from object to world
// coordinates. Returns the identity for (0, 0, 1) and for a normal that
// cannot be normalised.
inline Transform ocsToWorld(Vec3 normal) {
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z > 0.0) return {};  // the usual case, at once
    const double n = length(normal);
    if (!(n > 0.0) || !std::isfinite(n)) return {};
    const Vec3 nz = normal * (1.0 / n);
    if (nz.x == 0.0 && nz.y == 0.0 && nz.z > 0.0) return {};
    constexpr double kLimit = 1.0 / 64.0;
    const Vec3 ax = std::abs(nz.x) < kLimit && std::abs(nz.y) < kLimit ? cross({0, 1, 0}, nz) : cross({0, 0, 1}, nz);
    const Vec3 xAxis = ax * (1.0 / length(ax));
    const Vec3 yAxis = cross(nz, xAxis);
    return {xAxis, yAxis, nz, {}};
}

// A box in the top view that grows with every finite point given to it.
struct Box {
    double xmin = std::numeric_limits<double>::infinity();
    double ymin = std::numeric_limits<double>::infinity();
    double xmax = -std::numeric_limits<double>::infinity();
    double ymax = -std::numeric_limits<double>::infinity();

    bool empty() const { return !(xmin <= xmax); }
    void add(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    }
    void add(const Box& other) {
        if (other.empty()) return;
        add(other.xmin, other.ymin);
        add(other.xmax, other.ymax);
    }
};

}  // namespace cad
