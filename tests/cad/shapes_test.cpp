// Whole small drawings through the reading and the painter: the shapes,
// where they land and in which colour.
#include "cad/drawing.h"
#include "cad/shapes.h"

#include "support/dxf_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using cad::Rgb;
using cad::Vec3;

// One record per sink call: kind tells which callback made it. The points are copied out of the
// span into a vector, so the record outlives the call. A dot holds a single point.
struct Shape {
    char kind;  // 'L' polyline, 'F' filled polygon, 'D' dot
    std::vector<Vec3> points;
    Rgb colour;
};

// A sink that appends every polyline, polygon and dot call to one list in arrival order. Tests can
// then check the count, order, kind, coordinates and colour of everything the painter emitted.
class Collect : public cad::ShapeSink {
public:
    void polyline(std::span<const Vec3> p, Rgb c) override { shapes.push_back({'L', {p.begin(), p.end()}, c}); }
    void polygon(std::span<const Vec3> p, Rgb c) override { shapes.push_back({'F', {p.begin(), p.end()}, c}); }
    void dot(Vec3 p, Rgb c) override { shapes.push_back({'D', {p}, c}); }
    std::vector<Shape> shapes;
};

// Bundles what one paint run leaves behind: the emitted shapes, the reader's result and whether
// the painter spent its budget.
struct Result {
    std::vector<Shape> shapes;
    cad::ReadResult read;
    bool exhausted = false;
};

// Reads a drawing and paints every model-space entity with tolerance.
Result paint(const std::string& dxf, double tolerance = 1e-3, std::uint64_t budget = cad::kDefaultBudget) {
    // The drawing is handed to the painter before ReadDrawing fills it. Every test therefore puts
    // the BLOCKS and TABLES sections ahead of ENTITIES.
    cad::MemorySource source(dxf);
    cad::Drawing drawing;
    Collect sink;
    cad::Painter painter(drawing, sink, tolerance, budget);
    Result r;
    // The callback runs once per entity that ReadDrawing hands over. Its return value is false
    // once the painter reports its budget exhausted.
    r.read = cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
        // Paper-space entities are read but never painted.
        if (!e.paperSpace) painter.paint(e);
        return !painter.exhausted();
    });
    // The shapes are moved out and exhausted is sampled only after reading has returned, so both
    // reflect the whole run.
    r.shapes = std::move(sink.shapes);
    r.exhausted = painter.exhausted();
    return r;
}

// Grows one box over the x and y of every point of every shape and ignores z. Tests can then check
// where a drawing lands without depending on how many segments a curve was split into.
cad::Box boxOf(const std::vector<Shape>& shapes) {
    cad::Box b;
    for (const Shape& s : shapes)
        for (const Vec3& p : s.points) b.add(p.x, p.y);
    return b;
}

// Each side is checked on its own, so a failure names the side that is off. The geometry tests
// pass 1e-3 because curves are approximated to paint's default tolerance of 1e-3.
void expectBox(const cad::Box& b, double xmin, double ymin, double xmax, double ymax, double within = 1e-6) {
    EXPECT_NEAR(b.xmin, xmin, within);
    EXPECT_NEAR(b.ymin, ymin, within);
    EXPECT_NEAR(b.xmax, xmax, within);
    EXPECT_NEAR(b.ymax, ymax, within);
}

// A line on layer 0 from (1, 2, 0) to (3, 4, 0): codes 10/20/30 give the start and 11/21/31 the
// end. Each pair becomes a code line and a value line, the same shape as the text built by hand
// further down.
const std::string kLine = pairs({"0 LINE", "8 0", "10 1", "20 2", "30 0", "11 3", "21 4", "31 0"});
// A block "B" with base point (1, 1) holding one line from (1, 1) to (2, 1).
const std::string kBlockB = section(
    "BLOCKS", pairs({"0 BLOCK", "2 B", "10 1", "20 1", "30 0", "0 LINE", "8 0", "10 1", "20 1", "11 2", "21 1", "0 ENDBLK"}));

// Each case pairs an input with the reader's expected outcome and the number of shapes painted
// before reading stopped.
TEST(Reading, SectionsAndOutcomes) {
    struct Case {
        const char* name;
        std::string dxf;
        cad::ReadOutcome outcome;
        std::size_t shapes;
    };
    // A missing EOF marker still reads as Complete. A line with no section around it is NotDxf and
    // paints nothing. In the damaged case the line read before the junk is still painted. The
    // binary header is built with an explicit length of 22: 18 letters, CR LF and two more bytes,
    // so the embedded NUL stays in the string.
    const Case cases[] = {
        {"entities only", section("ENTITIES", kLine) + pairs({"0 EOF"}), cad::ReadOutcome::Complete, 1},
        {"no EOF marker", section("ENTITIES", kLine), cad::ReadOutcome::Complete, 1},
        {"unknown sections skipped", section("OBJECTS", kLine) + section("ENTITIES", kLine), cad::ReadOutcome::Complete, 1},
        {"ends inside a section", pairs({"0 SECTION", "2 ENTITIES"}) + kLine, cad::ReadOutcome::EndsInSection, 1},
        {"not DXF", "hello world\nthis is text\n", cad::ReadOutcome::NotDxf, 0},
        {"pairs but no section", kLine, cad::ReadOutcome::NotDxf, 0},
        {"damaged after a good start", section("ENTITIES", kLine) + "junk\nmore\n", cad::ReadOutcome::Damaged, 1},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), cad::ReadOutcome::Binary, 0},
    };
    for (const Case& c : cases) {
        const Result r = paint(c.dxf);
        EXPECT_EQ(r.read.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.shapes.size(), c.shapes) << c.name;
    }
}

TEST(Reading, CrLfAndLfGiveTheSamePicture) {
    std::string crlf;
    // Rewrites every LF as CR LF and leaves every other character alone.
    for (char c : section("ENTITIES", kLine)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Result a = paint(section("ENTITIES", kLine)), b = paint(crlf);
    ASSERT_EQ(a.shapes.size(), 1u);
    ASSERT_EQ(b.shapes.size(), 1u);
    // The end x must parse as exactly 3.0, so a trailing CR never reaches the number parser.
    EXPECT_EQ(b.shapes[0].points[1].x, 3.0);
    EXPECT_EQ(a.shapes[0].points[1].y, b.shapes[0].points[1].y);
}

TEST(Geometry, EntitiesLandWhereTheyShould) {
    struct Case {
        const char* name;
        std::string entity;
        double xmin, ymin, xmax, ymax;
    };
    // Worked boxes: the circle at (5, 5) with radius 2 spans 3..7, and its (0, 0, -1) extrusion
    // flips that to -7..-3. The arc from 270 to 90 degrees reaches x = 1 at 0 degrees, although
    // both its ends have x = 0. The ellipse with major axis (0, 3) and ratio 0.5 has a minor
    // half-axis of 1.5. A bulge of 1 makes a half circle of radius 1 between (0, 0) and (2, 0),
    // dipping to y = -1.
    const Case cases[] = {
        {"circle", pairs({"0 CIRCLE", "10 5", "20 5", "40 2"}), 3, 3, 7, 7},
        // Seen from above, an extrusion of (0, 0, -1) mirrors X.
        {"circle mirrored by its extrusion", pairs({"0 CIRCLE", "10 5", "20 5", "40 2", "230 -1"}), -7, 3, -3, 7},
        {"arc from 0 to 90 degrees", pairs({"0 ARC", "10 0", "20 0", "40 1", "50 0", "51 90"}), 0, 0, 1, 1},
        {"arc through 0 degrees", pairs({"0 ARC", "10 0", "20 0", "40 1", "50 270", "51 90"}), 0, -1, 1, 1},
        {"whole ellipse, major axis on Y", pairs({"0 ELLIPSE", "10 0", "20 0", "11 0", "21 3", "40 0.5"}), -1.5, -3, 1.5, 3},
        {"ellipse whose end parameter is a little past a whole turn",
         pairs({"0 ELLIPSE", "10 0", "20 0", "11 2", "21 0", "40 0.5", "41 0", "42 6.28318530718"}), -2, -1, 2, 1},
        {"arc from 0 to 360 degrees", pairs({"0 ARC", "10 0", "20 0", "40 1", "50 0", "51 360"}), -1, -1, 1, 1},
        {"half ellipse", pairs({"0 ELLIPSE", "10 0", "20 0", "11 2", "21 0", "40 0.5", "41 0", "42 3.14159265358979"}),
         -2, 0, 2, 1},
        {"lwpolyline with a bulge", pairs({"0 LWPOLYLINE", "90 2", "70 0", "10 0", "20 0", "42 1", "10 2", "20 0"}), 0, -1, 2, 0},
        {"lwpolyline in a mirrored plane", pairs({"0 LWPOLYLINE", "90 2", "10 1", "20 0", "10 2", "20 1", "230 -1"}), -2, 0, -1, 1},
        {"3D polyline", pairs({"0 POLYLINE", "70 8", "0 VERTEX", "10 1", "20 1", "30 5", "70 32", "0 VERTEX", "10 4",
                               "20 2", "30 9", "70 32", "0 SEQEND"}), 1, 1, 4, 2},
        {"solid", pairs({"0 SOLID", "10 0", "20 0", "11 2", "21 0", "12 0", "22 3"}), 0, 0, 2, 3},
        {"point", pairs({"0 POINT", "10 7", "20 8"}), 7, 8, 7, 8},
        {"leader", pairs({"0 LEADER", "10 0", "20 0", "10 5", "20 5", "10 6", "20 5"}), 0, 0, 6, 5},
        {"spline from control points", pairs({"0 SPLINE", "71 1", "10 0", "20 0", "10 4", "20 2"}), 0, 0, 4, 2},
        {"spline from fit points", pairs({"0 SPLINE", "71 3", "11 0", "21 0", "11 2", "21 0"}), 0, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = paint(section("ENTITIES", c.entity));
        // Guards the box check: with no shapes the box would not describe any entity.
        ASSERT_FALSE(r.shapes.empty());
        expectBox(boxOf(r.shapes), c.xmin, c.ymin, c.xmax, c.ymax, 1e-3);
    }
}

TEST(Geometry, SolidCornersGoOneTwoFourThree) {
    // The corners are given in file order (0,0), (1,0), (0,1), (1,1).
    const Result r = paint(section("ENTITIES", pairs({"0 SOLID", "10 0", "20 0", "11 1", "21 0", "12 0", "22 1", "13 1", "23 1"})));
    ASSERT_EQ(r.shapes.size(), 1u);
    // A solid must come out as one filled polygon, not as outline lines.
    ASSERT_EQ(r.shapes[0].kind, 'F');
    const std::vector<Vec3>& p = r.shapes[0].points;
    ASSERT_EQ(p.size(), 4u);
    // (0,0) (1,0) (1,1) (0,1): a square, not a bow tie.
    EXPECT_EQ(p[2].x, 1.0);
    EXPECT_EQ(p[2].y, 1.0);
    EXPECT_EQ(p[3].x, 0.0);
    EXPECT_EQ(p[3].y, 1.0);
}

TEST(Geometry, FaceEdgesAndMeshes) {
    // A 3D face with its second edge hidden draws edges 3, 4 and 1 as one line.
    const Result face = paint(section("ENTITIES", pairs({"0 3DFACE", "10 0", "20 0", "11 1", "21 0", "12 1", "22 1",
                                                         "13 0", "23 1", "70 2"})));
    ASSERT_EQ(face.shapes.size(), 1u);
    EXPECT_EQ(face.shapes[0].points.size(), 4u);
    // A polyface mesh: one triangle with one invisible edge.
    const Result polyface = paint(section(
        "ENTITIES", pairs({"0 POLYLINE", "70 64", "71 3", "72 1", "0 VERTEX", "10 0", "20 0", "70 192", "0 VERTEX",
                           "10 4", "20 0", "70 192", "0 VERTEX", "10 0", "20 4", "70 192", "0 VERTEX", "70 128", "71 1",
                           "72 2", "73 -3", "0 SEQEND"})));
    ASSERT_EQ(polyface.shapes.size(), 1u);
    EXPECT_EQ(polyface.shapes[0].points.size(), 3u);  // 1-2, 2-3; 3-1 hidden
    // A 2 x 3 polygon mesh: two lines along N and three along M.
    std::string mesh = pairs({"0 POLYLINE", "70 16", "71 2", "72 3"});
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            mesh += "0\nVERTEX\n10\n" + std::to_string(j) + "\n20\n" + std::to_string(i) + "\n70\n64\n";
    const Result m = paint(section("ENTITIES", mesh + pairs({"0 SEQEND"})));
    // Two polylines along one direction plus three along the other make five, all inside 0..2 by
    // 0..1.
    EXPECT_EQ(m.shapes.size(), 5u);
    expectBox(boxOf(m.shapes), 0, 0, 2, 1);
}

TEST(Blocks, InsertTransforms) {
    struct Case {
        const char* name;
        std::vector<const char*> insert;  // the INSERT's pairs after "2 B"
        Vec3 from, to;                    // where the block's line lands
    };
    // Block B's line runs from its base point (1, 1) one unit in +x, so its start always lands on
    // the insertion point. Worked: scale 3 moves the end to 10 + 3 = 13. A 90 degree rotation
    // turns the unit step to +y, giving (10, 21). An x scale of -1 gives 9. The -1 extrusion
    // negates x at both ends, giving -10 and -11.
    const Case cases[] = {
        {"base point to insertion point", {"10 10", "20 20"}, {10, 20, 0}, {11, 20, 0}},
        {"scaled", {"10 10", "20 20", "41 3", "42 3"}, {10, 20, 0}, {13, 20, 0}},
        {"rotated 90 degrees", {"10 10", "20 20", "50 90"}, {10, 20, 0}, {10, 21, 0}},
        {"mirrored by a negative X scale", {"10 10", "20 20", "41 -1"}, {10, 20, 0}, {9, 20, 0}},
        {"mirrored by its extrusion", {"10 10", "20 20", "230 -1"}, {-10, 20, 0}, {-11, 20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string insert = pairs({"0 INSERT", "2 B"});
        // Each field string becomes its own group-code pair after the block name.
        for (const char* line : c.insert) insert += pairs({line});
        const Result r = paint(kBlockB + section("ENTITIES", insert));
        ASSERT_EQ(r.shapes.size(), 1u);
        const auto& p = r.shapes[0].points;
        EXPECT_NEAR(p[0].x, c.from.x, 1e-9);
        EXPECT_NEAR(p[0].y, c.from.y, 1e-9);
        EXPECT_NEAR(p[1].x, c.to.x, 1e-9);
        EXPECT_NEAR(p[1].y, c.to.y, 1e-9);
    }
}

TEST(Blocks, NestedArraysAndSelfReference) {
    // C places B twice (the second scaled by 2 at (0, 10)); the drawing places C
    // as a 2 x 3 array rotated by 90 degrees; B also places itself and C.
    const std::string blocks = section(
        "BLOCKS",
        pairs({"0 BLOCK", "2 B", "10 1", "20 1", "0 LINE", "10 1", "20 1", "11 2", "21 1", "0 INSERT", "2 b", "0 INSERT",
               "2 C", "0 ENDBLK", "0 BLOCK", "2 C", "10 0", "20 0", "0 INSERT", "2 B", "10 0", "20 0", "0 INSERT", "2 B",
               "10 0", "20 10", "41 2", "42 2", "0 ENDBLK"}));
    // C is placed at (100, 0), rotated 90 degrees, as 3 columns (70) spaced 50 (44) and 2 rows
    // (71) spaced 20 (45).
    const Result r = paint(blocks + section("ENTITIES", pairs({"0 INSERT", "2 C", "10 100", "20 0", "50 90", "70 3", "71 2",
                                                              "44 50", "45 20"})));
    EXPECT_EQ(r.read.outcome, cad::ReadOutcome::Complete);
    ASSERT_EQ(r.shapes.size(), 12u);  // 6 placements of C, each with 2 lines
    // Columns run along the rotated X axis (up), rows along the rotated Y axis (left).
    const cad::Box b = boxOf(r.shapes);
    // Worked: inside C, B's lines span x 0..2 and y 0..10. The 90 degree turn maps (x, y) to (-y,
    // x), giving x -10..0 and y 0..2, which the insertion point shifts to x 90..100. Three columns
    // add 0, 50 and 100 to y, giving 0..102. Two rows add 0 and -20 to x, giving 70..100.
    expectBox(b, 100 - 20 - 10, 0, 100, 100 + 2, 1e-9);
}

TEST(Blocks, MissingBlocksAndDepthDoNotHang) {
    // A chain of 200 blocks, each placing the next twice: far past any budget.
    std::string blocks;
    // Block Ni places N(i+1) twice, so a full expansion would need 2^200 placements. The last
    // block names N200, which is never defined.
    for (int i = 0; i < 200; ++i) {
        const std::string next = std::to_string(i + 1);
        blocks += "0\nBLOCK\n2\nN" + std::to_string(i) + "\n0\nLINE\n11\n1\n0\nINSERT\n2\nN" + next + "\n0\nINSERT\n2\nN" +
                  next + "\n0\nENDBLK\n";
    }
    // The second INSERT names a block that does not exist. The budget is lowered to 100000.
    const Result r = paint(section("BLOCKS", blocks) + section("ENTITIES", pairs({"0 INSERT", "2 N0", "0 INSERT", "2 nothere"})),
                           1e-3, 100000);
    // The run must stop on the budget rather than expand the chain.
    EXPECT_TRUE(r.exhausted);
    EXPECT_LE(r.shapes.size(), 100000u);
}

TEST(Colours, ResolvedFromEntityLayerAndBlock) {
    // Worked: 1193046 is 0x123456, the true colour of layer TRUE. OFF and FAROFF carry negative
    // indices, and FROZEN sets bit 1 in code 70.
    const std::string tables = section(
        "TABLES", pairs({"0 TABLE", "2 LAYER", "0 LAYER", "2 RED", "62 1", "70 0", "0 LAYER", "2 OFF", "62 -3", "0 LAYER",
                         "2 FROZEN", "62 4", "70 1", "0 LAYER", "2 TRUE", "62 5", "420 1193046", "0 LAYER", "2 0", "62 7",
                         "0 LAYER", "2 FAROFF", "62 -99999999999", "0 ENDTAB"}));
    // Block K: one line BYBLOCK on its own layer, one BYLAYER on layer 0 (takes the insert's layer).
    const std::string blocks =
        section("BLOCKS", pairs({"0 BLOCK", "2 K", "0 LINE", "8 RED", "62 0", "11 1", "0 LINE", "8 0", "11 1", "0 ENDBLK"}));
    struct Case {
        const char* name;
        std::string entities;
        std::vector<Rgb> colours;
    };
    // The BYLAYER case cuts kLine after "0\nLINE\n" (7 characters) and resumes after "8\n0\n" (4
    // more, so 11). This swaps layer 0 for RED and keeps the geometry.
    const Case cases[] = {
        {"BYLAYER", kLine.substr(0, 7) + "8\nRED\n" + kLine.substr(11), {0xFF0000}},
        {"own index", pairs({"0 LINE", "8 RED", "62 3", "11 1"}), {0x00FF00}},
        {"true colour wins over the index", pairs({"0 LINE", "8 RED", "62 3", "420 255", "11 1"}), {0x0000FF}},
        {"layer's true colour", pairs({"0 LINE", "8 TRUE", "11 1"}), {0x123456}},
        {"foreground white prints black", pairs({"0 LINE", "62 7", "11 1"}), {0x000000}},
        {"off and frozen layers", pairs({"0 LINE", "8 OFF", "11 1", "0 LINE", "8 FROZEN", "11 1"}), {}},
        {"off by the most negative index", pairs({"0 LINE", "8 FAROFF", "11 1"}), {}},
        {"unknown layer", pairs({"0 LINE", "8 NEW", "11 1"}), {0x000000}},
        {"BYBLOCK and layer 0 through an insert", pairs({"0 INSERT", "2 K", "8 TRUE", "62 6"}), {0xFF00FF, 0x123456}},
        {"insert on an off layer hides only layer 0", pairs({"0 INSERT", "2 K", "8 OFF", "62 6"}), {0xFF00FF}},
        {"insert on a frozen layer hides everything", pairs({"0 INSERT", "2 K", "8 FROZEN"}), {}},
        {"invisible", pairs({"0 LINE", "60 1", "11 1"}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = paint(tables + blocks + section("ENTITIES", c.entities));
        std::vector<Rgb> got;
        // The whole colour list is compared, so a hidden shape shows up as a missing entry, not as
        // a wrong colour.
        for (const Shape& s : r.shapes) got.push_back(s.colour);
        EXPECT_EQ(got, c.colours);
    }
}

TEST(Colours, PaleColoursShowOnWhite) {
    // White and near-white map to black. Pure red and mid grey come through unchanged. Yellow is
    // darkened but keeps red equal to green and blue at zero.
    EXPECT_EQ(cad::OnPaper(0xFFFFFF), 0x000000u);
    EXPECT_EQ(cad::OnPaper(0xEEEEEE), 0x000000u);
    EXPECT_EQ(cad::OnPaper(0xFF0000), 0xFF0000u);
    EXPECT_EQ(cad::OnPaper(0x808080), 0x808080u);
    const Rgb yellow = cad::OnPaper(0xFFFF00);
    EXPECT_NE(yellow, 0xFFFF00u);
    EXPECT_EQ(yellow & 0xFF, 0u);  // still a yellow, only darker
    EXPECT_EQ(yellow >> 16, (yellow >> 8) & 0xFF);
    EXPECT_EQ(cad::AciColour(1), 0xFF0000u);
    EXPECT_EQ(cad::AciColour(250), 0x333333u);
}

TEST(HostileInput, BoundedWork) {
    struct Case {
        const char* name;
        std::string dxf;
    };
    std::string many = pairs({"0 LWPOLYLINE"});
    // 300000 vertices in a single LWPOLYLINE, with x cycling through 0..6.
    for (int i = 0; i < 300000; ++i) many += "10\n" + std::to_string(i % 7) + "\n20\n1\n";
    // Blocks whose entities draw nothing yet take work at every placement,
    // placed by a huge array.
    std::string invisible = pairs({"0 BLOCK", "2 B"}), frames = pairs({"0 BLOCK", "2 B", "0 POLYLINE"});
    // Block B holds 1000 lines, each hidden by 60 1, so every placement costs work and draws
    // nothing.
    for (int i = 0; i < 1000; ++i) invisible += pairs({"0 LINE", "60 1", "11 1"});
    // The other block B is one polyline of 1000 vertices, each flagged 70 16.
    for (int i = 0; i < 1000; ++i) frames += pairs({"0 VERTEX", "70 16"});
    invisible += pairs({"0 ENDBLK"});
    frames += pairs({"0 SEQEND", "0 ENDBLK"});
    // A 30000 x 30000 array is 900 million placements of B.
    const std::string hugeArray = section("ENTITIES", pairs({"0 INSERT", "2 B", "70 30000", "71 30000"}));
    // Cases cover non-finite coordinates, radii and angles, a 2e9 x 2e9 array, a spline with an
    // enormous degree and a NaN knot, and a mesh that claims 2e9 columns but has no vertices.
    const Case cases[] = {
        {"NaN and infinity", section("ENTITIES", pairs({"0 LINE", "10 nan", "20 inf", "11 1e999", "0 CIRCLE", "40 1e999",
                                                        "0 ARC", "40 1", "50 nan", "0 ELLIPSE", "11 1", "40 nan"}))},
        {"huge array", kBlockB + section("ENTITIES", pairs({"0 INSERT", "2 B", "70 2000000000", "71 2000000000"}))},
        {"absurd spline", section("ENTITIES", pairs({"0 SPLINE", "71 99999999", "72 3", "40 nan", "10 0", "20 0", "10 1",
                                                     "20 1", "10 2", "20 0"}))},
        {"many vertices", section("ENTITIES", many)},
        {"mesh of two billion columns without vertices",
         section("ENTITIES", pairs({"0 POLYLINE", "70 16", "71 1", "72 2000000000", "0 SEQEND"}))},
        {"huge array of invisible entities", section("BLOCKS", invisible) + hugeArray},
        {"huge array of a polyline of frame vertices", section("BLOCKS", frames) + hugeArray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs with a budget of 1000000.
        const Result r = paint(c.dxf, 1e-3, 1000000);
        std::size_t points = 0;
        for (const Shape& s : r.shapes) points += s.points.size();
        // Only the total number of emitted points is bounded; which shapes survive is not checked.
        EXPECT_LE(points, 1000000u);
    }
}

}  // namespace
