// Curves turned into points. See curves.h.
#include "cad/curves.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace cad {

namespace {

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
        degree_ = std::clamp(degree_, 1, std::min<int>(kMaxSplineDegree, static_cast<int>(n) - 1));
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
        double hx[kMaxSplineDegree + 1], hy[kMaxSplineDegree + 1], hz[kMaxSplineDegree + 1], hw[kMaxSplineDegree + 1];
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
    if (!(d > 0.0)) return 1;  // a straight span, or one through points that are not numbers
    if (!(tolerance > 0.0)) return kMaxCurveSteps;
    return clampSteps(std::sqrt(static_cast<double>(p * (p - 1)) / 8.0 * d / tolerance));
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
    // Step by rotating (cos t, sin t) through the step's angle; the ends are exact.
    const double stepCos = std::cos(sweep / n), stepSin = std::sin(sweep / n);
    double c = std::cos(start), s = std::sin(start);
    out.push_back(centre + major * c + minor * s);
    for (int i = 1; i < n; ++i) {
        const double next = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = next;
        out.push_back(centre + major * c + minor * s);
    }
    const double end = start + sweep;
    out.push_back(centre + major * std::cos(end) + minor * std::sin(end));
}

void flattenBulge(Vec3 a, Vec3 b, double bulge, double tolerance, std::vector<Vec3>& out) {
    // Most segments are straight: they need no chord length.
    if (bulge == 0.0 || !std::isfinite(bulge)) {
        out.push_back(b);
        return;
    }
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

void flattenSpline(const SplineDefinition& def, double tolerance, std::vector<Vec3>& out, std::size_t limit) {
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
        if (out.size() > limit) return;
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
                      std::vector<Vec3>& out, std::size_t limit) {
    // Repeated points carry no shape and would make the system singular.
    std::vector<Vec3> q;
    q.reserve(fit.size() + 1);
    for (const Vec3& p : fit)
        if (q.empty() || length(p - q.back()) > 0.0) q.push_back(p);
    if (closed && q.size() > 2 && length(q.front() - q.back()) > 0.0) q.push_back(q.front());
    if (q.size() < 3) {
        out.insert(out.end(), q.begin(), q.end());
        return;
    }
    // The cubic through every point with chord-length parameters u[k] and
    // the parameters themselves as inner knots; two more conditions fix the
    // ends: the given tangents (as long as the whole curve), or no bending
    // there (second derivatives of zero).
    const std::size_t n = q.size();
    std::vector<double> u(n, 0.0);
    double total = 0.0;
    for (std::size_t k = 1; k < n; ++k) total += length(q[k] - q[k - 1]);
    if (!(total > 0.0) || !std::isfinite(total)) {
        out.insert(out.end(), q.begin(), q.end());
        return;
    }
    for (std::size_t k = 1; k < n; ++k) u[k] = u[k - 1] + length(q[k] - q[k - 1]) / total;
    u[n - 1] = 1.0;
    const std::size_t m = n + 2;  // control points
    std::vector<double> knots(m + 4, 0.0);
    for (std::size_t k = 1; k + 1 < n; ++k) knots[k + 3] = u[k];
    for (std::size_t j = m; j < knots.size(); ++j) knots[j] = 1.0;

    // The system, one row per condition, each with at most four non-zero
    // columns starting at first[row].
    std::vector<std::array<double, 4>> a(m, std::array<double, 4>{});
    std::vector<std::size_t> first(m, 0);
    std::vector<Vec3> rhs(m);
    a[0] = {1, 0, 0, 0}, rhs[0] = q[0];
    a[m - 1] = {1, 0, 0, 0}, first[m - 1] = m - 1, rhs[m - 1] = q[n - 1];
    const double k4 = knots[4], k5 = knots[5];
    const double e1 = 1.0 - knots[m - 1], e2 = 1.0 - knots[m - 2];
    if (length(startTangent) > 0.0) {
        // C'(0) = 3 / k4 (P1 - P0).
        a[1] = {-1, 1, 0, 0}, rhs[1] = startTangent * (total / length(startTangent) * k4 / 3.0);
    } else {
        a[1] = {1 / k4, -(1 / k4 + 1 / k5), 1 / k5, 0};
    }
    if (length(endTangent) > 0.0) {
        first[m - 2] = m - 3;
        a[m - 2] = {0, -1, 1, 0}, rhs[m - 2] = endTangent * (total / length(endTangent) * e1 / 3.0);
    } else {
        first[m - 2] = m - 3;
        a[m - 2] = {1 / e2, -(1 / e1 + 1 / e2), 1 / e1, 0};
    }
    std::size_t span = 3;  // parameters only grow: the span moves one way
    for (std::size_t k = 1; k + 1 < n; ++k) {
        while (span + 1 < m && u[k] >= knots[span + 1]) ++span;
        // Cox-de Boor: the four cubic basis functions N[span-3..span] at u[k].
        double basis[4] = {1.0, 0.0, 0.0, 0.0}, left[4], right[4];
        for (std::size_t j = 1; j <= 3; ++j) {
            left[j] = u[k] - knots[span + 1 - j];
            right[j] = knots[span + j] - u[k];
            double saved = 0.0;
            for (std::size_t r = 0; r < j; ++r) {
                const double denom = right[r + 1] + left[j - r];
                const double t = denom != 0.0 ? basis[r] / denom : 0.0;
                basis[r] = saved + right[r + 1] * t;
                saved = left[j - r] * t;
            }
            basis[j] = saved;
        }
        first[k + 1] = span - 3;
        a[k + 1] = {basis[0], basis[1], basis[2], basis[3]};
        rhs[k + 1] = q[k];
    }
    // Elimination down the band, without pivoting; then back substitution.
    const auto get = [&](std::size_t row, std::size_t col) {
        return col >= first[row] && col < first[row] + 4 ? a[row][col - first[row]] : 0.0;
    };
    const auto add = [&](std::size_t row, std::size_t col, double v) {
        if (col >= first[row] && col < first[row] + 4) a[row][col - first[row]] += v;
    };
    for (std::size_t col = 0; col < m; ++col) {
        const double pivot = get(col, col);
        if (!(std::abs(pivot) > 1e-300) || !std::isfinite(pivot)) {
            out.insert(out.end(), q.begin(), q.end());  // not solvable: the fit points as they are
            return;
        }
        for (std::size_t row = col + 1; row < m && row <= col + 3; ++row) {
            const double factor = get(row, col) / pivot;
            if (factor == 0.0) continue;
            for (std::size_t c = col; c < col + 4 && c < m; ++c) add(row, c, -factor * get(col, c));
            rhs[row] = rhs[row] - rhs[col] * factor;
        }
    }
    std::vector<Vec3> control(m);
    for (std::size_t row = m; row-- > 0;) {
        Vec3 v = rhs[row];
        for (std::size_t c = row + 1; c < row + 4 && c < m; ++c) v = v - control[c] * get(row, c);
        control[row] = v * (1.0 / get(row, row));
    }
    flattenSpline({3, knots, control, {}, false}, tolerance, out, limit);
}

}  // namespace cad
