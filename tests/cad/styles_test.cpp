// Text, fills and line styles as the painter hands them to its sink: where
// text stands and how it is aligned, MTEXT's codes and wrapping, attributes,
// hatches, line types, weights and polyline widths.
#include "cad/drawing.h"
#include "cad/shapes.h"
#include "cad/text.h"

#include "support/dxf_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using cad::Rgb;
using cad::Vec3;

struct TextSeen {
    std::string text;
    Vec3 origin;
    double angle, height, widthFactor;
    int align;
    std::string font;
};

class Collect : public cad::ShapeSink {
public:
    void polyline(std::span<const Vec3> p, Rgb) override { lines.emplace_back(p.begin(), p.end()); }
    void polygon(std::span<const Vec3> p, Rgb) override { polygons.emplace_back(p.begin(), p.end()); }
    void dot(Vec3 p, Rgb) override { dots.push_back(p); }
    void area(std::span<const std::vector<Vec3>> loops, Rgb) override { areas.emplace_back(loops.begin(), loops.end()); }
    void text(const cad::TextRun& r) override {
        runs.push_back({std::string(r.text), r.origin, r.angle, r.height, r.widthFactor, r.align, std::string(r.font)});
    }
    void lineWeight(int w) override { weights.push_back(w); }

    std::vector<std::vector<Vec3>> lines, polygons;
    std::vector<Vec3> dots;
    std::vector<std::vector<std::vector<Vec3>>> areas;
    std::vector<TextSeen> runs;
    std::vector<int> weights;
};

Collect paint(const std::string& dxf, double tolerance = 1e-3) {
    cad::MemorySource source(dxf);
    cad::Drawing drawing;
    Collect sink;
    cad::Painter painter(drawing, sink, tolerance);
    cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
        painter.paint(e);
        return true;
    });
    return sink;
}

constexpr double kPi = std::numbers::pi;

TEST(Text, JustificationPlacesTheBaseline) {
    // Height 2 at (10, 20), alignment point (30, 20): where the run's reference point lands.
    struct Case {
        const char* name;
        std::vector<const char*> fields;
        double x, y;
        int align;
    };
    const Case cases[] = {
        {"left baseline uses the first point", {"72 0", "73 0"}, 10, 20, 0},
        {"centre uses the second point", {"72 1"}, 30, 20, 1},
        {"right", {"72 2"}, 30, 20, 2},
        {"middle centres both ways", {"72 4"}, 30, 19, 1},
        {"top drops the baseline a text height", {"72 0", "73 3"}, 30, 18, 0},
        {"middle of the capitals", {"72 2", "73 2"}, 30, 19, 2},
        {"bottom lifts it over the descent", {"72 1", "73 1"}, 30, 20.6, 1},
        {"aligned runs from the first point", {"72 3"}, 10, 20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = pairs({"0 TEXT", "10 10", "20 20", "11 30", "21 20", "40 2", "1 ABCDE"});
        for (const char* f : c.fields) text += pairs({f});
        const Collect r = paint(section("ENTITIES", text));
        ASSERT_EQ(r.runs.size(), 1u);
        EXPECT_NEAR(r.runs[0].origin.x, c.x, 1e-9);
        EXPECT_NEAR(r.runs[0].origin.y, c.y, 1e-9);
        EXPECT_EQ(r.runs[0].align, c.align);
    }
}

TEST(Text, AlignedAndFitTextSpanTheirTwoPoints) {
    const std::string base = pairs({"0 TEXT", "10 0", "20 0", "11 0", "21 30", "40 2", "1 ABCDE"});
    const Collect aligned = paint(section("ENTITIES", base + pairs({"72 3"})));
    const Collect fit = paint(section("ENTITIES", base + pairs({"72 5"})));
    ASSERT_EQ(aligned.runs.size(), 1u);
    ASSERT_EQ(fit.runs.size(), 1u);
    // Both run up the Y axis and fill 30 units with five characters.
    EXPECT_NEAR(aligned.runs[0].angle, kPi / 2, 1e-12);
    EXPECT_NEAR(cad::TextAdvance("ABCDE") * aligned.runs[0].height * aligned.runs[0].widthFactor, 30, 1e-9);
    EXPECT_NEAR(aligned.runs[0].widthFactor, 1.0, 1e-12);  // aligned keeps the proportions
    EXPECT_NEAR(fit.runs[0].height, 2.0, 1e-12);             // fit keeps the height
    EXPECT_NEAR(cad::TextAdvance("ABCDE") * fit.runs[0].height * fit.runs[0].widthFactor, 30, 1e-9);
}

TEST(Text, RotationStyleAndSpecialCharacters) {
    const std::string tables = section(
        "TABLES", pairs({"0 TABLE", "2 STYLE", "0 STYLE", "2 Title", "3 times.ttf", "40 0", "0 STYLE", "2 Shapes", "3 romans.shx",
                         "40 7", "0 STYLE", "2 Named", "3 whatever.ttf", "1001 ACAD", "1000 Liberation Serif", "0 ENDTAB"}));
    struct Case {
        const char* name;
        std::vector<const char*> fields;
        std::string text, font;
        double height, angle;
    };
    const Case cases[] = {
        {"TrueType file", {"7 Title", "50 30", "1 %%c25 %%p0.1 45%%d 100%%%"}, "\xC3\xB8" "25 \xC2\xB1" "0.1 45\xC2\xB0 100%",
         "Times New Roman", 2, 30},
        {"SHX font and the style's fixed height", {"7 SHAPES", "1 A%%uB%%u"}, "AB", "Arial", 2, 0},
        {"family from extended data", {"7 Named", "1 x"}, "x", "Liberation Serif", 2, 0},
        {"unknown style", {"7 Nothing", "1 x"}, "x", "Arial", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = pairs({"0 TEXT", "10 0", "20 0", "40 2"});
        for (const char* f : c.fields) text += pairs({f});
        const Collect r = paint(tables + section("ENTITIES", text));
        ASSERT_EQ(r.runs.size(), 1u);
        EXPECT_EQ(r.runs[0].text, c.text);
        EXPECT_EQ(r.runs[0].font, c.font);
        EXPECT_NEAR(r.runs[0].height, c.height, 1e-12);
        EXPECT_NEAR(r.runs[0].angle, c.angle * kPi / 180, 1e-12);
    }
}

TEST(MText, CodesAreDroppedParagraphsAndStacksKept) {
    struct Case {
        const char* raw;
        std::vector<std::string> paragraphs;
    };
    const Case cases[] = {
        {"One\\PTwo", {"One", "Two"}},
        {"{\\fArial|b1|i0|c0|p34;Bold} and {\\H2x;big\\H0.5x;}", {"Bold and big"}},
        {"\\C1;red \\c255;true \\Lunder\\l \\Oover\\o", {"red true under over"}},
        {"1\\S1^2; in", {"11/2 in"}},
        {"\\A1;x\\W0.8;y\\Q15;z\\T1.1;w", {"xyzw"}},
        {"a\\~b \\\\ \\{c\\}", {"a\xC2\xA0" "b \\ {c}"}},
        {"%%d 45%%% \\P%%p", {"\xC2\xB0 45% ", "\xC2\xB1"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const cad::MTextParagraph& p : cad::MTextParagraphs(c.raw)) got.push_back(p.text);
        EXPECT_EQ(got, c.paragraphs) << c.raw;
    }
    const auto aligned = cad::MTextParagraphs("\\pxqc;Centred\\PStill\\P\\pxql;Left");
    ASSERT_EQ(aligned.size(), 3u);
    EXPECT_EQ(aligned[0].align, 1);
    EXPECT_EQ(aligned[1].align, 1);
    EXPECT_EQ(aligned[2].align, 0);
}

TEST(MText, WrapsAtTheReferenceWidthAndStacksLines) {
    // Height 1: a width that holds "alpha beta" and no more.
    const double width = cad::TextAdvance("alpha beta") + 0.01;
    std::string text = "0\nMTEXT\n10\n5\n20\n50\n40\n1\n41\n" + std::to_string(width) + "\n71\n1\n1\nalpha beta gamma delta\n";
    const Collect r = paint(section("ENTITIES", text));
    std::vector<std::string> lines;
    for (const TextSeen& run : r.runs) lines.push_back(run.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha beta", "gamma", "delta"}));
    // Top-left attachment: the first baseline one height below the insertion point, then 5/3 heights apart.
    ASSERT_EQ(r.runs.size(), 3u);
    EXPECT_NEAR(r.runs[0].origin.y, 49, 1e-9);
    EXPECT_NEAR(r.runs[1].origin.y, 49 - 5.0 / 3, 1e-9);
    EXPECT_NEAR(r.runs[2].origin.x, 5, 1e-9);
    // Bottom-right attachment: the last baseline on the insertion point, lines ending at its right.
    const Collect br = paint(section("ENTITIES", "0\nMTEXT\n10\n5\n20\n50\n40\n1\n71\n9\n1\none\\Ptwo\n"));
    ASSERT_EQ(br.runs.size(), 2u);
    EXPECT_NEAR(br.runs[1].origin.y, 50, 1e-9);
    EXPECT_EQ(br.runs[1].align, 2);
    // A direction vector turns the text.
    const Collect turned = paint(section("ENTITIES", "0\nMTEXT\n10\n0\n20\n0\n40\n1\n11\n0\n21\n1\n31\n0\n1\nup\n"));
    ASSERT_EQ(turned.runs.size(), 1u);
    EXPECT_NEAR(turned.runs[0].angle, kPi / 2, 1e-12);
}

TEST(Attributes, PlacedWithTheirReferenceOrAsDefinitions) {
    const std::string blocks = section(
        "BLOCKS", pairs({"0 BLOCK", "2 TAG", "0 ATTDEF", "10 0", "20 0", "40 1", "1 default", "2 T", "70 0", "0 LINE", "11 1",
                         "0 ENDBLK"}));
    const std::string entities = section(
        "ENTITIES", pairs({"0 INSERT", "66 1", "2 TAG", "10 100", "20 0", "0 ATTRIB", "10 100", "20 0", "40 1", "1 value", "2 T",
                           "70 0", "0 ATTRIB", "10 100", "20 5", "40 1", "1 hidden", "2 H", "70 1", "0 SEQEND", "0 ATTDEF",
                           "10 7", "20 7", "40 1", "1 loose", "2 L", "70 0"}));
    const Collect r = paint(blocks + entities);
    std::vector<std::string> texts;
    for (const TextSeen& run : r.runs) texts.push_back(run.text);
    // The definition inside the block does not show; the attribute does, where it stands;
    // the invisible one does not; a definition outside blocks shows its default.
    EXPECT_EQ(texts, (std::vector<std::string>{"value", "loose"}));
    ASSERT_EQ(r.runs.size(), 2u);
    EXPECT_NEAR(r.runs[0].origin.x, 100, 1e-9);
    EXPECT_EQ(r.lines.size(), 1u);
}

TEST(Hatches, SolidAndPatternFills) {
    // A 10 x 10 square by edges, with a round island of radius 2 as a bulged polyline.
    const std::string boundary =
        "91\n2\n"
        "92\n1\n93\n4\n72\n1\n10\n0\n20\n0\n11\n10\n21\n0\n72\n1\n10\n10\n20\n0\n11\n10\n21\n10\n"
        "72\n2\n10\n5\n20\n10\n40\n5\n50\n0\n51\n180\n73\n1\n"  // the top edge bulges out as a half circle
        "72\n1\n10\n0\n20\n10\n11\n0\n21\n0\n97\n0\n"
        "92\n2\n72\n1\n73\n1\n93\n2\n10\n3\n20\n5\n42\n1\n10\n7\n20\n5\n42\n1\n97\n0\n";
    const Collect solid = paint(section("ENTITIES", "0\nHATCH\n2\nSOLID\n70\n1\n" + boundary));
    ASSERT_EQ(solid.areas.size(), 1u);
    ASSERT_EQ(solid.areas[0].size(), 2u);
    cad::Box outer;
    for (const Vec3& p : solid.areas[0][0]) outer.add(p.x, p.y);
    EXPECT_NEAR(outer.ymax, 15, 1e-2);  // the half circle on top
    cad::Box island;
    for (const Vec3& p : solid.areas[0][1]) island.add(p.x, p.y);
    EXPECT_NEAR(island.xmin, 3, 1e-9);
    EXPECT_NEAR(island.ymax, 7, 1e-2);

    // The same boundary with lines at 45 degrees, one unit apart: lines, none inside the island.
    const std::string pattern = "75\n1\n76\n1\n52\n0\n41\n1\n77\n0\n78\n1\n53\n45\n43\n0\n44\n0\n45\n-0.7071067811865\n46\n0.7071067811865\n79\n0\n";
    const Collect lines = paint(section("ENTITIES", "0\nHATCH\n2\nANSI31\n70\n0\n" + boundary + pattern), 1e-3);
    EXPECT_TRUE(lines.areas.empty());
    ASSERT_GT(lines.lines.size(), 10u);
    for (const auto& l : lines.lines) {
        const Vec3 mid = (l[0] + l[1]) * 0.5;
        EXPECT_GT(std::hypot(mid.x - 5, mid.y - 5), 2 - 1e-6);
    }
    // Seen from far away (lines closer than the picture shows apart), the hatch is filled instead.
    const Collect far = paint(section("ENTITIES", "0\nHATCH\n2\nANSI31\n70\n0\n" + boundary + pattern), 0.1);
    EXPECT_EQ(far.areas.size(), 1u);
    EXPECT_TRUE(far.lines.empty());
}

TEST(LineStyles, TypesWeightsAndWidths) {
    const std::string tables = section(
        "TABLES", pairs({"0 TABLE", "2 LTYPE", "0 LTYPE", "2 DASHED", "73 2", "40 1.5", "49 1", "49 -0.5", "0 ENDTAB", "0 TABLE",
                         "2 LAYER", "0 LAYER", "2 HEAVY", "62 1", "6 DASHED", "370 100", "0 ENDTAB"}));
    // A 30 unit line in the dashed type: 20 dashes; at $LTSCALE 10 two; seen from far away, one continuous line.
    const std::string line = pairs({"0 LINE", "8 HEAVY", "10 0", "20 0", "11 30", "21 0"});
    EXPECT_EQ(paint(tables + section("ENTITIES", line), 1e-3).lines.size(), 20u);
    const std::string scaled = section("HEADER", pairs({"9 $LTSCALE", "40 10"}));
    EXPECT_EQ(paint(scaled + tables + section("ENTITIES", line), 1e-3).lines.size(), 2u);
    EXPECT_EQ(paint(tables + section("ENTITIES", line), 0.1).lines.size(), 1u);
    // CONTINUOUS overrides the layer's type; the entity's own scale scales the pattern.
    EXPECT_EQ(paint(tables + section("ENTITIES", line + pairs({"6 CONTINUOUS"}))).lines.size(), 1u);
    EXPECT_EQ(paint(tables + section("ENTITIES", line + pairs({"48 5"}))).lines.size(), 4u);
    // Weights: the layer's, the entity's own, thin by default.
    const Collect weights = paint(tables + section("ENTITIES", line + pairs({"6 CONTINUOUS", "0 LINE", "370 50", "11 1",
                                                                              "0 LINE", "11 1"})));
    EXPECT_EQ(weights.weights, (std::vector<int>{100, 50, 0}));
    // A polyline 2 wide is drawn as its band when the width shows, as its centre line when it does not.
    const std::string wide = pairs({"0 LWPOLYLINE", "90 2", "43 2", "10 0", "20 0", "10 10", "20 0"});
    const Collect band = paint(section("ENTITIES", wide), 1e-3);
    ASSERT_EQ(band.polygons.size(), 1u);
    cad::Box b;
    for (const Vec3& p : band.polygons[0]) b.add(p.x, p.y);
    EXPECT_NEAR(b.ymin, -1, 1e-9);
    EXPECT_NEAR(b.ymax, 1, 1e-9);
    EXPECT_EQ(paint(section("ENTITIES", wide), 1.0).lines.size(), 1u);
}

}  // namespace
