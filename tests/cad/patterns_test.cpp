// Line patterns laid along lines: dash positions across vertices, dots,
// and hatch pattern lines clipped to boundaries with islands.
#include "cad/patterns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using cad::Vec3;

struct Piece {
    Vec3 a, b;
};

std::vector<Piece> dash(const std::vector<Vec3>& points, const std::vector<double>& pattern, std::uint64_t most = 1000) {
    std::vector<Piece> out;
    cad::DashPolyline(points, pattern, most, [&](Vec3 a, Vec3 b) { out.push_back({a, b}); });
    return out;
}

TEST(Dashes, PositionsAlongAPolylineCarryOverItsVertices) {
    // Dash 2, gap 1 along an L of 4 + 3: dashes at 0-2, 3-4|4-5 (across the corner), 6-7.
    const auto pieces = dash({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, {2, -1});
    ASSERT_EQ(pieces.size(), 4u);
    const double expected[4][4] = {{0, 0, 2, 0}, {3, 0, 4, 0}, {4, 0, 4, 1}, {4, 2, 4, 3}};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i].a.x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(pieces[i].a.y, expected[i][1], 1e-12) << i;
        EXPECT_NEAR(pieces[i].b.x, expected[i][2], 1e-12) << i;
        EXPECT_NEAR(pieces[i].b.y, expected[i][3], 1e-12) << i;
    }
}

TEST(Dashes, DotsAndDegeneratePatterns) {
    struct Case {
        const char* name;
        std::vector<double> pattern;
        std::size_t pieces;
        std::size_t dots;
    };
    const Case cases[] = {
        {"dash dot", {2, -1, 0, -1}, 5, 2},  // along 10: dashes at 0, 4 and 8, dots at 3 and 7
        {"all zero: continuous", {0, 0}, 1, 0},
        {"gaps only", {-1}, 0, 0},
        {"NaN: continuous", {NAN}, 1, 0},
    };
    for (const Case& c : cases) {
        const auto pieces = dash({{0, 0, 0}, {10, 0, 0}}, c.pattern);
        std::size_t dots = 0;
        for (const Piece& p : pieces) dots += p.a.x == p.b.x;
        EXPECT_EQ(pieces.size(), c.pieces) << c.name;
        EXPECT_EQ(dots, c.dots) << c.name;
    }
}

TEST(Dashes, WorkStopsAtTheLimitGivenWhateverThePatternDraws) {
    // Every element stepped through counts, gaps and dots too: a pattern far
    // finer than its line, or one that draws nothing at all, stops at the limit.
    struct Case {
        const char* name;
        std::vector<double> pattern;
        std::vector<Vec3> points;
        std::size_t pieces;  // handed out within 600 units
    };
    const Case cases[] = {
        // A vertex costs a unit, a dash or dot 2 (its step and its piece), a gap 1.
        {"dash and gap", {1, -1}, {{0, 0, 0}, {1e9, 0, 0}}, 200},
        {"gaps only", {-1e-3}, {{0, 0, 0}, {1e9, 0, 0}}, 0},
        {"dot and gap", {0, -1e-3}, {{0, 0, 0}, {1e9, 0, 0}}, 200},
        {"elements below the line's precision", {-1e-30, 1e-30}, {{1e9, 0, 0}, {2e9, 0, 0}}, 199},
        {"many vertices, continuous", {0, 0}, std::vector<Vec3>(5000, Vec3{1, 1, 0}), 600},
        {"many vertices, each its own dash", {1e9, -1}, std::vector<Vec3>(5000, Vec3{1, 1, 0}), 0},
    };
    for (const Case& c : cases) {
        std::size_t pieces = 0;
        const std::uint64_t work = cad::DashPolyline(c.points, c.pattern, 600, [&](Vec3, Vec3) { ++pieces; });
        EXPECT_EQ(pieces, c.pieces) << c.name;
        EXPECT_EQ(work, 600u) << c.name;
    }
}

TEST(HatchLines, ClippedToTheBoundaryWithAnIsland) {
    // A 10 x 10 square with a 4 x 4 hole in its middle; horizontal lines 1 apart.
    const std::vector<std::vector<Vec3>> loops{
        {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
        {{3, 3, 0}, {7, 3, 0}, {7, 7, 0}, {3, 7, 0}},
    };
    const cad::LineFamily family{0.0, {0, 0.5, 0}, {0, 1, 0}, {}};
    std::vector<Piece> pieces;
    cad::ClipFamily(family, loops, 1000, [&](Vec3 a, Vec3 b) { pieces.push_back({a, b}); });
    // Ten lines at y = 0.5 .. 9.5; the four through the hole are cut in two.
    ASSERT_EQ(pieces.size(), 14u);
    double inked = 0.0;
    for (const Piece& p : pieces) {
        EXPECT_GE(std::min(p.a.x, p.b.x), -1e-9);
        EXPECT_LE(std::max(p.a.x, p.b.x), 10 + 1e-9);
        const bool inHole = p.a.y > 3 && p.a.y < 7 && std::max(p.a.x, p.b.x) > 3 + 1e-9 && std::min(p.a.x, p.b.x) < 7 - 1e-9;
        EXPECT_FALSE(inHole);
        inked += std::abs(p.b.x - p.a.x);
    }
    EXPECT_NEAR(inked, 10 * 10 - 4 * 4, 1e-9);
}

TEST(HatchLines, DashedDiagonalFamilyAndCounts) {
    const std::vector<std::vector<Vec3>> square{{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}};
    // 45 degree lines, offset perpendicular by 1, dashed 1 on 1 off.
    const double r = std::sqrt(0.5);
    const cad::LineFamily family{std::atan2(1.0, 1.0), {0, 0, 0}, {-r, r, 0}, {1, -1}};
    EXPECT_EQ(cad::FamilyLineCount(family, cad::Box{0, 0, 10, 10}), 15u);  // across the diagonal of 14.1
    double inked = 0.0;
    cad::ClipFamily(family, square, 100000, [&](Vec3 a, Vec3 b) { inked += cad::length(b - a); });
    // Half of all the lines' length inside the square (area / spacing), give or take the dash ends.
    EXPECT_NEAR(inked, 100.0 / 2, 6.0);
    // Lines that do not advance draw nothing.
    const cad::LineFamily flat{0.0, {0, 0, 0}, {5, 0, 0}, {}};
    EXPECT_EQ(cad::FamilyLineCount(flat, cad::Box{0, 0, 10, 10}), 0u);
}

}  // namespace
