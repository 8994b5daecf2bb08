// Curves turned into points: every step within the tolerance of the true
// curve, not needlessly fine, and the right way round.
#include "cad/curves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

using cad::Vec3;
constexpr double kPi = std::numbers::pi;

// The largest distance from the middle of a chord to the circle (centre, r).
double worstSagitta(const std::vector<Vec3>& points, Vec3 centre, double r) {
    double worst = 0.0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Vec3 mid = (points[i - 1] + points[i]) * 0.5;
        worst = std::max(worst, r - cad::length(mid - centre));
    }
    return worst;
}

TEST(Arcs, StepsStayWithinTheToleranceAndNoFiner) {
    struct Case {
        double radius, sweep, tolerance;
    };
    const Case cases[] = {{1000.0, 2 * kPi, 0.5}, {10.0, kPi / 2, 0.01}, {15000.0, 2 * kPi, 0.5}, {3.0, kPi, 1e-6}};
    for (const Case& c : cases) {
        std::vector<Vec3> out;
        cad::flattenArc({1, 2, 0}, c.radius, 0.3, c.sweep, c.tolerance, out);
        ASSERT_GE(out.size(), 2u);
        const double worst = worstSagitta(out, {1, 2, 0}, c.radius);
        EXPECT_LE(worst, c.tolerance * 1.0001) << c.radius;
        // Half as many steps would break the tolerance (unless capped).
        if (out.size() - 1 < static_cast<std::size_t>(cad::kMaxCurveSteps)) {
            EXPECT_GT(worst, c.tolerance / 4.5) << c.radius;
        }
    }
}

TEST(Arcs, StepCountsAreBoundedForAbsurdInputs) {
    EXPECT_EQ(cad::arcSteps(1e300, 2 * kPi, 1e-300), cad::kMaxCurveSteps);
    EXPECT_EQ(cad::arcSteps(NAN, 1.0, 0.1), 1);
    EXPECT_EQ(cad::arcSteps(1.0, INFINITY, 0.1), 1);
    EXPECT_EQ(cad::arcSteps(0.001, 2 * kPi, 0.5), 7);  // smaller than the tolerance: a coarse polygon
}

TEST(Bulges, DirectionAndCentre) {
    // A half circle from (0,0) to (2,0): bulge 1 turns counter-clockwise, passing below.
    struct Case {
        double bulge;
        double lowestOrHighestY;  // the y of the point farthest from the chord
    };
    for (const Case& c : {Case{1.0, -1.0}, Case{-1.0, 1.0}, Case{0.5, -0.5}, Case{-0.25, 0.25}}) {
        std::vector<Vec3> out;
        cad::flattenBulge({0, 0, 3}, {2, 0, 3}, c.bulge, 1e-4, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back().x, 2.0);
        EXPECT_EQ(out.back().y, 0.0);
        double extreme = 0.0;
        for (const Vec3& p : out) {
            if (std::abs(p.y) > std::abs(extreme)) extreme = p.y;
            EXPECT_EQ(p.z, 3.0);
        }
        // The sagitta of a bulge b over a chord of 2 is b.
        EXPECT_NEAR(extreme, c.lowestOrHighestY, 1e-3) << c.bulge;
    }
}

TEST(Bulges, StraightAndDegenerateSegmentsGiveTheEndOnly) {
    for (double bulge : {0.0, double(NAN), double(INFINITY)}) {
        std::vector<Vec3> out;
        cad::flattenBulge({0, 0, 0}, {5, 5, 0}, bulge, 0.1, out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].x, 5.0);
    }
}

TEST(Splines, ThroughKnownPoints) {
    // A quadratic clamped spline is a Bezier curve: its middle is (P0 + 2 P1 + P2) / 4.
    const std::vector<Vec3> control{{0, 0, 0}, {1, 2, 0}, {2, 0, 0}};
    const std::vector<double> knots{0, 0, 0, 1, 1, 1};
    std::vector<Vec3> out;
    cad::flattenSpline({2, knots, control, {}, false}, 1e-4, out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front().x, 0.0);
    EXPECT_NEAR(out.back().x, 2.0, 1e-12);
    double top = 0.0;
    for (const Vec3& p : out) top = std::max(top, p.y);
    EXPECT_NEAR(top, 1.0, 1e-4);

    // A rational quadratic with weights 1, sqrt(2)/2, 1 is a quarter circle.
    const std::vector<Vec3> quarter{{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::vector<double> weights{1, std::sqrt(0.5), 1};
    out.clear();
    cad::flattenSpline({2, knots, quarter, weights, false}, 1e-3, out);
    for (const Vec3& p : out) EXPECT_NEAR(std::hypot(p.x, p.y), 1.0, 1e-12);
    EXPECT_LE(worstSagitta(out, {0, 0, 0}, 1.0), 1e-3);
}

TEST(Splines, RepairedWhenStoredBadly) {
    const std::vector<Vec3> control{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}};
    struct Case {
        const char* name;
        int degree;
        std::vector<double> knots;
    };
    const Case cases[] = {
        {"no knots", 3, {}},
        {"too few knots", 3, {0, 0, 1}},
        {"decreasing knots", 3, {0, 0, 0, 0, 1, 0.5, 1, 1}},
        {"NaN knot", 3, {0, 0, 0, 0, NAN, 1, 1, 1}},
        {"absurd degree", 1000000, {}},
        {"degree zero", 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<Vec3> out;
        cad::flattenSpline({c.degree, c.knots, control, {}, false}, 0.01, out);
        ASSERT_GE(out.size(), 2u) << c.name;
        // Repaired knots are clamped: the curve starts and ends on its end points.
        EXPECT_NEAR(out.front().x, 0.0, 1e-9) << c.name;
        EXPECT_NEAR(out.back().x, 3.0, 1e-9) << c.name;
        EXPECT_LE(out.size(), 4u * cad::kMaxCurveSteps) << c.name;
    }
}

TEST(Splines, ClosedPeriodicCurveCloses) {
    // Four points round the origin, closed with uniform knots: a smooth loop.
    const std::vector<Vec3> control{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    std::vector<Vec3> out;
    cad::flattenSpline({3, {}, control, {}, true}, 1e-3, out);
    ASSERT_GE(out.size(), 8u);
    EXPECT_NEAR(out.front().x, out.back().x, 1e-9);
    EXPECT_NEAR(out.front().y, out.back().y, 1e-9);
}

// The distance from p to the polyline through points.
double distanceTo(const std::vector<Vec3>& points, Vec3 p) {
    double best = INFINITY;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const Vec3 a = points[i - 1], ab = points[i] - a;
        const double t = std::clamp(cad::dot(p - a, ab) / std::max(cad::dot(ab, ab), 1e-300), 0.0, 1.0);
        best = std::min(best, cad::length(a + ab * t - p));
    }
    return best;
}

TEST(FitPoints, CurvePassesThroughEveryFitPointAsCadProgramsDrawIt) {
    const std::vector<Vec3> fit{{40, 10, 0}, {42, 14, 0}, {44, 11, 0}, {46, 13, 0}};
    std::vector<Vec3> out;
    cad::flattenFitPoints(fit, {}, {}, false, 1e-4, out);
    for (const Vec3& f : fit) EXPECT_LE(distanceTo(out, f), 1e-4);
    // Between the fit points the curve bends (its top lies above the highest
    // fit point), and at its ends it does not: the first and last steps turn
    // far less than the steps in the middle.
    double top = 0.0;
    for (const Vec3& p : out) top = std::max(top, p.y);
    EXPECT_GT(top, 14.01);
    const auto turn = [&](std::size_t i) {
        const Vec3 a = out[i + 1] - out[i], b = out[i + 2] - out[i + 1];
        return std::abs(std::atan2(a.x * b.y - a.y * b.x, cad::dot(a, b)));
    };
    EXPECT_LT(turn(0), turn(out.size() / 3) / 4);
    EXPECT_LT(turn(out.size() - 3), turn(out.size() / 3) / 4);
    // Given end tangents are followed.
    out.clear();
    cad::flattenFitPoints(fit, {0, 1, 0}, {1, 0, 0}, false, 1e-4, out);
    EXPECT_NEAR(out[1].x - out[0].x, 0.0, 1e-3);
    EXPECT_GT(out[1].y - out[0].y, 0.0);
    // A million fit points take linear time, not quadratic.
    std::vector<Vec3> many;
    for (int i = 0; i < 1000000; ++i) many.push_back({static_cast<double>(i), static_cast<double>(i % 3), 0});
    out.clear();
    cad::flattenFitPoints(many, {}, {}, false, 0.5, out);
    EXPECT_GE(out.size(), many.size());
}

TEST(Splines, CurvesOfOnePointTakeOneStepPerSpanWhateverTheTolerance) {
    // Tolerance 0 is what a curve of size 0 gets while measuring: a curve
    // that is a single point must not be cut into the most steps per span.
    const std::vector<Vec3> same(5, Vec3{2, 3, 0});
    for (const double tolerance : {0.0, 1e-3}) {
        SCOPED_TRACE(testing::Message() << "tolerance " << tolerance);
        std::vector<Vec3> spline, fit;
        cad::flattenSpline({3, {}, same, {}, false}, tolerance, spline);
        cad::flattenFitPoints(same, {}, {}, false, tolerance, fit);
        EXPECT_EQ(spline.size(), 3u);  // two spans of the clamped cubic, one step each
        EXPECT_EQ(fit.size(), 1u);     // the one point the fit points all are
    }
}

TEST(Splines, StopPastTheLimit) {
    // A tiny curve with far control points of tiny weight: every span needs
    // the most steps; a caller that draws at most 100 points gets no more
    // than the span that passes them.
    std::vector<Vec3> control;
    std::vector<double> weights;
    for (int i = 0; i < 50; ++i) {
        control.push_back(i % 2 == 0 ? Vec3{i * 1e-3, 0, 0} : Vec3{1e300, 0, 0});
        weights.push_back(i % 2 == 0 ? 1.0 : 1e-300);
    }
    std::vector<Vec3> all, limited;
    cad::flattenSpline({3, {}, control, weights, false}, 1e-3, all);
    cad::flattenSpline({3, {}, control, weights, false}, 1e-3, limited, 100);
    EXPECT_GT(all.size(), 40u * cad::kMaxCurveSteps);
    EXPECT_GT(limited.size(), 100u);
    EXPECT_LE(limited.size(), 101u + cad::kMaxCurveSteps);

    const std::vector<Vec3> fit{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 1, 0}};
    std::vector<Vec3> fitAll, fitLimited;
    cad::flattenFitPoints(fit, {}, {}, false, 1e-9, fitAll);
    cad::flattenFitPoints(fit, {}, {}, false, 1e-9, fitLimited, 10);
    EXPECT_GT(fitAll.size(), 5u * 100);
    EXPECT_GT(fitLimited.size(), 10u);
    EXPECT_LT(fitLimited.size(), fitAll.size() / 2);
}

TEST(Ellipses, PartialEllipseEndsWhereItsParametersSay) {
    std::vector<Vec3> out;
    cad::flattenEllipse({0, 0, 0}, {4, 0, 0}, {0, 2, 0}, 0.0, kPi / 2, 0.001, out);
    EXPECT_NEAR(out.front().x, 4.0, 1e-12);
    EXPECT_NEAR(out.back().y, 2.0, 1e-12);
    EXPECT_NEAR(out.back().x, 0.0, 1e-12);
}

}  // namespace
