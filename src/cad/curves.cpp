// Curves turned into points. See curves.h.
#include "cad/curves.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace cad {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int kMaxDegree = 25;  // far above what CAD programs write (11)

int clampSteps(double steps) {
    if (!(steps >= 1.0)) return 1;
    return steps >= kMaxCurveSteps ? kMaxCurveSteps : static_cast<int>(std::ceil(steps));
}

// The rational B-spline with a usable knot vector and degree, ready to evaluate.
class BSpline {
public:
    BSpline(const SplineDefinition& def) : degree_(def.degree) {
        const std::size_t n = def.control.size();
        points_.assign(def.control.begin(), def.control.end());
        if (def.weights.size() == n) {
            weights_.assign(def.weights.begin(), def.weights.end());
            for (double& w : weights_)
                if (!(w > 0.0) || !std::isfinite(w)) w = 1.0;
        } else {
            weights_.assign(n, 1.0);
        }
        degree_ = std::clamp(degree_, 1, std::min<int>(kMaxDegree, static_cast<int>(n) - 1));
        const std::size_t p = static_cast<std::size_t>(degree_);
        if (def.closed && def.knots.size() == n + 2 * p + 1) {
            // A periodic spline stored with its wrapped knots: wrap the points too.
            for (std::size_t i = 0; i < p; ++i) {
                points_.push_back(points_[i]);
                weights_.push_back(weights_[i]);
            }
        }
        knots_.assign(def.knots.begin(), def.knots.end());
        if (!usableKnots()) makeUniformKnots(def.closed);
    }

    int degree() const { return degree_; }
    std::size_t size() const { return points_.size(); }
    double knot(std::size_t i) const { return knots_[i]; }
    const std::vector<Vec3>& points() const { return points_; }

    // The point at parameter u within the span [knot(span), knot(span + 1)).
    Vec3 at(std::size_t span, double u) const {
        const std::size_t p = static_cast<std::size_t>(degree_);
        double hx[kMaxDegree + 1], hy[kMaxDegree + 1], hz[kMaxDegree + 1], hw[kMaxDegree + 1];
        for (std::size_t j = 0; j <= p; ++j) {
            const Vec3& c = points_[span - p + j];
            const double w = weights_[span - p + j];
            hx[j] = c.x * w;
            hy[j] = c.y * w;
            hz[j] = c.z * w;
            hw[j] = w;
        }
        for (std::size_t r = 1; r <= p; ++r) {
            for (std::size_t j = p; j >= r; --j) {
                const std::size_t i = span - p + j;
                const double denom = knots_[i + p + 1 - r] - knots_[i];
                const double a = denom > 0.0 ? (u - knots_[i]) / denom : 0.0;
                hx[j] = (1.0 - a) * hx[j - 1] + a * hx[j];
                hy[j] = (1.0 - a) * hy[j - 1] + a * hy[j];
                hz[j] = (1.0 - a) * hz[j - 1] + a * hz[j];
                hw[j] = (1.0 - a) * hw[j - 1] + a * hw[j];
            }
        }
        const double w = hw[p] != 0.0 ? hw[p] : 1.0;
        return {hx[p] / w, hy[p] / w, hz[p] / w};
    }

private:
    bool usableKnots() const {
        if (knots_.size() != points_.size() + static_cast<std::size_t>(degree_) + 1) return false;
        for (std::size_t i = 0; i < knots_.size(); ++i) {
            if (!std::isfinite(knots_[i])) return false;
            if (i > 0 && knots_[i] < knots_[i - 1]) return false;
        }
        return knots_[static_cast<std::size_t>(degree_)] < knots_[points_.size()];
    }

    // Clamped uniform knots (the curve starts and ends on its end points),
    // or uniform ones for a closed curve, whose first points are wrapped
    // round so that it closes smoothly.
    void makeUniformKnots(bool closed) {
        const std::size_t p = static_cast<std::size_t>(degree_);
        if (closed) {
            for (std::size_t i = 0; i < p; ++i) {
                points_.push_back(points_[i]);
                weights_.push_back(weights_[i]);
            }
            knots_.resize(points_.size() + p + 1);
            for (std::size_t i = 0; i < knots_.size(); ++i) knots_[i] = static_cast<double>(i);
            return;
        }
        const std::size_t n = points_.size();
        knots_.assign(n + p + 1, 0.0);
        for (std::size_t i = p + 1; i < n; ++i) knots_[i] = static_cast<double>(i - p);
        for (std::size_t i = n; i < knots_.size(); ++i) knots_[i] = static_cast<double>(n - p);
    }

    int degree_;
    std::vector<Vec3> points_;
    std::vector<double> weights_;
    std::vector<double> knots_;
};

// A bound on how far the span's curve strays from its chords when cut into
// n equal steps is degree (degree - 1) / 8 * D / n^2, where D is the largest
// second difference of its control points.
int splineSpanSteps(const BSpline& s, std::size_t span, double tolerance) {
    const std::size_t p = static_cast<std::size_t>(s.degree());
    if (p < 2) return 1;
    double d = 0.0;
    const auto& pts = s.points();
    for (std::size_t j = span - p; j + 2 <= span; ++j) {
        const Vec3 second = pts[j + 2] - pts[j + 1] * 2.0 + pts[j];
        d = std::max(d, length(second));
    }
    if (!(tolerance > 0.0)) return kMaxCurveSteps;
    return clampSteps(std::sqrt(static_cast<double>(p * (p - 1)) / 8.0 * d / tolerance));
}

// The cubic Hermite point between a and b with tangents ta and tb (already
// scaled to the parameter interval) at t in [0, 1].
Vec3 hermite(Vec3 a, Vec3 b, Vec3 ta, Vec3 tb, double t) {
    const double t2 = t * t, t3 = t2 * t;
    return a * (2 * t3 - 3 * t2 + 1) + ta * (t3 - 2 * t2 + t) + b * (-2 * t3 + 3 * t2) + tb * (t3 - t2);
}

}  // namespace

int arcSteps(double radius, double sweep, double tolerance) {
    const double r = std::abs(radius), s = std::abs(sweep);
    if (!(r > tolerance) || !std::isfinite(r) || !std::isfinite(s)) return std::isfinite(s) ? clampSteps(s / 1.0) : 1;
    const double step = 2.0 * std::acos(1.0 - tolerance / r);
    return clampSteps(s / step);
}

void flattenArc(Vec3 centre, double radius, double start, double sweep, double tolerance, std::vector<Vec3>& out) {
    flattenEllipse(centre, {radius, 0.0, 0.0}, {0.0, radius, 0.0}, start, sweep, tolerance, out);
}

void flattenEllipse(Vec3 centre, Vec3 major, Vec3 minor, double start, double sweep, double tolerance,
                    std::vector<Vec3>& out) {
    if (!std::isfinite(start) || !std::isfinite(sweep)) return;
    const int n = arcSteps(std::max(length(major), length(minor)), sweep, tolerance);
    for (int i = 0; i <= n; ++i) {
        const double t = start + sweep * i / n;
        out.push_back(centre + major * std::cos(t) + minor * std::sin(t));
    }
}

void flattenBulge(Vec3 a, Vec3 b, double bulge, double tolerance, std::vector<Vec3>& out) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double chord = std::hypot(dx, dy);
    if (bulge == 0.0 || !std::isfinite(bulge) || !(chord > 0.0)) {
        out.push_back(b);
        return;
    }
    const double sweep = 4.0 * std::atan(bulge);
    const double radius = chord * (1.0 + bulge * bulge) / (4.0 * std::abs(bulge));
    // The centre lies off the chord's middle, on its left for a positive bulge under a half turn.
    const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);
    const Vec3 centre{(a.x + b.x) / 2.0 - dy * offset, (a.y + b.y) / 2.0 + dx * offset, a.z};
    const double start = std::atan2(a.y - centre.y, a.x - centre.x);
    const int n = arcSteps(radius, sweep, tolerance);
    for (int i = 1; i < n; ++i) {
        const double t = start + sweep * i / n;
        out.push_back({centre.x + radius * std::cos(t), centre.y + radius * std::sin(t), a.z});
    }
    out.push_back(b);
}

void flattenSpline(const SplineDefinition& def, double tolerance, std::vector<Vec3>& out) {
    if (def.control.empty()) return;
    if (def.control.size() == 1) {
        out.push_back(def.control[0]);
        return;
    }
    const BSpline spline(def);
    const std::size_t p = static_cast<std::size_t>(spline.degree());
    bool first = true;
    for (std::size_t span = p; span < spline.size(); ++span) {
        const double u0 = spline.knot(span), u1 = spline.knot(span + 1);
        if (!(u1 > u0)) continue;
        const int n = splineSpanSteps(spline, span, tolerance);
        for (int i = first ? 0 : 1; i <= n; ++i) {
            // The span's own end is the next span's start: take it from this span's side.
            const double u = i == n ? u1 : u0 + (u1 - u0) * i / n;
            out.push_back(spline.at(span, i == n ? u1 : u));
        }
        first = false;
    }
}

void flattenFitPoints(std::span<const Vec3> fit, Vec3 startTangent, Vec3 endTangent, bool closed, double tolerance,
                      std::vector<Vec3>& out) {
    if (fit.empty()) return;
    const std::size_t n = fit.size();
    out.push_back(fit[0]);
    if (n == 1) return;
    const std::size_t segments = closed ? n : n - 1;
    const auto point = [&](std::ptrdiff_t i) -> Vec3 {
        if (closed) return fit[static_cast<std::size_t>((i % static_cast<std::ptrdiff_t>(n) + n) % n)];
        return fit[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(n) - 1))];
    };
    // Centripetal parameter steps between neighbours; a repeated point gets a tiny step.
    const auto step = [](Vec3 a, Vec3 b) { return std::max(std::sqrt(length(b - a)), 1e-12); };
    // The tangent at point i, scaled for the interval from i to i + 1 of width dt.
    const auto tangent = [&](std::ptrdiff_t i, double dtOut) -> Vec3 {
        const bool isStart = !closed && i == 0, isEnd = !closed && i == static_cast<std::ptrdiff_t>(n) - 1;
        const Vec3 given = isStart ? startTangent : isEnd ? endTangent : Vec3{};
        if (length(given) > 0.0) {
            const double chord = isStart ? length(point(1) - point(0)) : length(point(i) - point(i - 1));
            return given * (chord / length(given));
        }
        if (isStart) return (point(1) - point(0)) * 1.0;
        if (isEnd) return (point(i) - point(i - 1)) * 1.0;
        const Vec3 prev = point(i - 1), cur = point(i), next = point(i + 1);
        const double t0 = step(prev, cur), t1 = step(cur, next);
        // Derivative of the centripetal Catmull-Rom curve at cur, per unit of the next interval.
        const Vec3 d = (cur - prev) * (1.0 / t0) - (next - prev) * (1.0 / (t0 + t1)) + (next - cur) * (1.0 / t1);
        return d * (dtOut);
    };
    for (std::size_t s = 0; s < segments; ++s) {
        const auto i = static_cast<std::ptrdiff_t>(s);
        const Vec3 a = point(i), b = point(i + 1);
        const double dt = step(a, b);
        const Vec3 ta = tangent(i, dt);
        const Vec3 tb = tangent(i + 1, dt);
        // Steps as for a cubic whose second differences are those of its Bézier form.
        const Vec3 c1 = a + ta * (1.0 / 3.0), c2 = b - tb * (1.0 / 3.0);
        const double d = std::max(length(c2 - c1 * 2.0 + a), length(b - c2 * 2.0 + c1));
        const int steps = tolerance > 0.0 ? clampSteps(std::sqrt(6.0 / 8.0 * d / tolerance)) : kMaxCurveSteps;
        for (int k = 1; k < steps; ++k) out.push_back(hermite(a, b, ta, tb, static_cast<double>(k) / steps));
        out.push_back(b);
    }
}

}  // namespace cad
