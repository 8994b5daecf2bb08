// Drawings whose few bytes ask for a great deal of work, memory or output
// (bench/hostile_dxf.py writes the same kinds at full size): each entity
// takes at most its share of the budget, what it made by then is drawn,
// and the reading goes on to the next entity; lists past what an entity or
// a drawing may keep are dropped and said to be.
#include "cad/curves.h"
#include "cad/drawing.h"
#include "cad/shapes.h"

#include "support/dxf_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using cad::Rgb;
using cad::Vec3;

std::string pair(int code, const std::string& value) { return std::to_string(code) + "\n" + value + "\n"; }
std::string pair(int code, double value) { return pair(code, std::to_string(value)); }

// A line far from everything else, drawn after the hostile entity: the
// reading went on past it when this line is drawn.
const std::string kLastLine = pairs({"0 LINE", "8 0", "10 -5000", "20 -5000", "11 -5001", "21 -5000"});

std::string entities(const std::string& body) { return section("ENTITIES", body + kLastLine) + pairs({"0 EOF"}); }

std::string bulgedBoundary(int n) {
    std::string out = pairs({"0 HATCH", "8 0", "2 SOLID", "70 1", "91 1", "92 2", "72 1", "73 1"}) + pair(93, n);
    for (int i = 0; i < n; ++i) out += pair(10, i % 97) + pair(20, i / 97) + pair(42, 1e6);
    return out + pairs({"97 0", "75 0", "76 1", "98 0"});
}

std::string arcBoundary(int n) {
    std::string out = pairs({"0 HATCH", "8 0", "2 SOLID", "70 1", "91 1", "92 1"}) + pair(93, n);
    for (int i = 0; i < n; ++i) out += pair(72, 2) + pair(10, i) + pair(20, 0) + pair(40, 1e9) + pairs({"50 0", "51 359.9", "73 1"});
    return out + pairs({"97 0", "75 0", "76 1", "98 0"});
}

std::string bulgedPolyline(int n, double width) {
    std::string out = pairs({"0 LWPOLYLINE", "8 0"}) + pair(90, n) + pair(43, width);
    for (int i = 0; i < n; ++i) out += pair(10, i % 97) + pair(20, i / 97) + pair(42, 1e6);
    return out;
}

// A wide polyline whose vertices all lie on one point but two.
std::string stackedPolyline(int n) {
    std::string out = pairs({"0 LWPOLYLINE", "8 0", "43 0.5", "10 0", "20 0"});
    for (int i = 0; i < n; ++i) out += pairs({"10 1", "20 1"});
    return out + pairs({"10 2", "20 0"});
}

// The same, dashed.
std::string dashedBulgedPolyline(int n) {
    const std::string type = pairs({"0 TABLE", "2 LTYPE", "0 LTYPE", "2 DASHED", "70 0", "49 5", "49 -5", "0 ENDTAB"});
    std::string body = bulgedPolyline(n, 0.0);
    body.insert(body.find("90\n"), pairs({"6 DASHED"}));
    return section("TABLES", type) + entities(body);
}

std::string narrowMText(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) text += "word" + std::to_string(i % 100) + " ";
    std::string out = pairs({"0 MTEXT", "8 0", "10 0", "20 0", "40 1", "41 1e-9"});
    for (std::size_t at = 0; at < text.size(); at += 250) out += pair(at + 250 < text.size() ? 3 : 1, text.substr(at, 250));
    return out;
}

std::string gapLineType(int gaps, int lines) {
    std::string type = pairs({"0 TABLE", "2 LTYPE", "0 LTYPE", "2 GAPS", "70 0"});
    for (int i = 0; i < gaps; ++i) type += pairs({"49 -0.02"});
    type += pairs({"49 0.02"});
    std::string body;
    for (int i = 0; i < lines; ++i) body += pairs({"0 LINE", "8 0", "6 GAPS", "10 0", "11 1000"}) + pair(20, i) + pair(21, i);
    return section("TABLES", type + pairs({"0 ENDTAB"})) + entities(body);
}

std::string patternFamilies(int families, int vertices) {
    std::string out = pairs({"0 HATCH", "8 0", "2 MANY", "70 0", "91 1", "92 2", "72 0", "73 1"}) + pair(93, vertices);
    for (int i = 0; i < vertices; ++i) {
        const double t = 2 * M_PI * i / vertices;
        out += pair(10, 100 * std::cos(t)) + pair(20, 100 * std::sin(t));
    }
    out += pairs({"97 0", "75 0", "76 1", "52 0", "41 1", "77 0"}) + pair(78, families);
    for (int i = 0; i < families; ++i) {
        // Lines 10 apart, at every angle.
        const double angle = i % 180, normal = (angle + 90) * M_PI / 180;
        out += pair(53, angle) + pairs({"43 0", "44 0"}) + pair(45, 10 * std::cos(normal)) + pair(46, 10 * std::sin(normal)) +
               pairs({"79 0"});
    }
    return out + pairs({"98 0"});
}

std::string highSpline(int points, int degree) {
    std::string out = pairs({"0 SPLINE", "8 0", "70 8"}) + pair(71, degree) + pair(73, points);
    for (int i = 0; i < points; ++i) out += pair(10, (i * 7919) % 1000) + pair(20, (i * 104729) % 1000);
    return out;
}

// levels blocks, each placing the one below copies times.
std::string nestedBlocks(int levels, int copies) {
    std::string blocks = pairs({"0 BLOCK", "2 B0", "10 0", "20 0", "0 LINE", "8 0", "10 0", "20 0", "11 1", "21 1", "0 ENDBLK"});
    for (int level = 1; level <= levels; ++level) {
        blocks += pairs({"0 BLOCK"}) + pair(2, "B" + std::to_string(level)) + pairs({"10 0", "20 0"});
        for (int i = 0; i < copies; ++i)
            blocks += pairs({"0 INSERT", "8 0"}) + pair(2, "B" + std::to_string(level - 1)) + pair(10, i * std::pow(2, level)) + pairs({"20 0"});
        blocks += pairs({"0 ENDBLK"});
    }
    return section("BLOCKS", blocks) + entities(pairs({"0 INSERT", "8 0", "10 0", "20 0"}) + pair(2, "B" + std::to_string(levels)));
}

std::string hugeArray(int n) {
    const std::string block = pairs({"0 BLOCK", "2 B", "10 0", "20 0", "0 LINE", "8 0", "11 1", "21 1", "0 ENDBLK"});
    return section("BLOCKS", block) +
           entities(pairs({"0 INSERT", "8 0", "2 B", "10 0", "20 0", "44 2", "45 2"}) + pair(70, n) + pair(71, n));
}

class Measure : public cad::ShapeSink {
public:
    void polyline(std::span<const Vec3> p, Rgb) override { add(p); }
    void polygon(std::span<const Vec3> p, Rgb) override { add(p); }
    void dot(Vec3 p, Rgb) override { add(std::span(&p, 1)); }
    void area(std::span<const std::vector<Vec3>> loops, Rgb) override {
        for (const auto& loop : loops) add(loop);
    }
    void text(const cad::TextRun&) override { ++texts; }
    void add(std::span<const Vec3> p) {
        points += p.size();
        ++shapes;
        last = p.empty() ? Vec3{} : p.front();
    }
    std::uint64_t points = 0, shapes = 0, texts = 0;
    Vec3 last;
};

TEST(BoundedWork, EachEntityTakesAtMostItsShareAndTheReadingGoesOn) {
    constexpr std::uint64_t kShare = 20000;
    struct Case {
        const char* name;
        std::string dxf;
        bool cut;  // the entity needs more than its share
    };
    const Case cases[] = {
        {"hatch boundary of huge bulges", entities(bulgedBoundary(3000)), true},
        {"hatch boundary of huge arcs", entities(arcBoundary(2000)), true},
        {"wide polyline of huge bulges", entities(bulgedPolyline(3000, 0.5)), true},
        {"thin polyline of huge bulges", entities(bulgedPolyline(3000, 0.0)), true},
        {"dashed polyline of huge bulges", dashedBulgedPolyline(3000), true},
        {"wide polyline stacked on one point", entities(stackedPolyline(100000)), true},
        {"mtext a word to a line", entities(narrowMText(20000)), true},
        {"line type of a thousand gaps and a dash", gapLineType(1000, 20), true},
        {"hatch of many pattern families", entities(patternFamilies(2000, 500)), true},
        {"spline of high degree and many points", entities(highSpline(20000, 25)), true},
        {"blocks nested six deep", nestedBlocks(6, 10), true},
        {"array of ten billion placements", hugeArray(100000), true},
        // A spline without points draws nothing, and is not cut for it.
        {"a drawing that fits", entities(pairs({"0 CIRCLE", "8 0", "10 0", "20 0", "40 10", "0 SPLINE", "8 0"})), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::MemorySource source(c.dxf);
        cad::Drawing drawing;
        Measure sink;
        // A picture's tolerance for a drawing about a thousand units across.
        cad::Painter painter(drawing, sink, 0.05, cad::kDefaultBudget, kShare);
        std::uint64_t entities = 0, mostSpent = 0;
        const cad::ReadResult read = cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
            const std::uint64_t before = painter.spent();
            painter.paint(e);
            mostSpent = std::max(mostSpent, painter.spent() - before);
            ++entities;
            return !painter.exhausted();
        });
        EXPECT_EQ(read.outcome, cad::ReadOutcome::Complete);
        EXPECT_EQ(painter.cut(), c.cut);
        EXPECT_FALSE(painter.exhausted());
        EXPECT_LE(mostSpent, kShare);
        EXPECT_LE(sink.points, painter.spent() + entities);
        EXPECT_GT(sink.points + sink.texts, 2u);  // something of the costly entity was drawn
        EXPECT_EQ(sink.last.x, -5000.0);          // and then the line after it
    }
}

TEST(BoundedWork, EveryLineOfALongLineTypePaysForItsElements) {
    // Sizing a pattern of a thousand elements for each of a thousand lines
    // is a million units: more than this budget, though the lines are short.
    std::string type = pairs({"0 TABLE", "2 LTYPE", "0 LTYPE", "2 LONG"});
    for (int i = 0; i < 1000; ++i) type += i % 2 ? pairs({"49 -0.5"}) : pairs({"49 0.5"});
    std::string body;
    for (int i = 0; i < 1000; ++i) body += pairs({"0 LINE", "8 0", "6 LONG", "10 0", "11 1"}) + pair(20, i) + pair(21, i);
    const std::string dxf = section("TABLES", type + pairs({"0 ENDTAB"})) + entities(body);
    cad::MemorySource source(dxf);
    cad::Drawing drawing;
    Measure sink;
    cad::Painter painter(drawing, sink, 0.05, 200'000);
    cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
        painter.paint(e);
        return !painter.exhausted();
    });
    ASSERT_NE(drawing.lineType("LONG"), nullptr);
    EXPECT_EQ(drawing.lineType("LONG")->elements.size(), 1000u);
    EXPECT_TRUE(painter.exhausted());
    EXPECT_LT(sink.shapes, 1000u);
}

TEST(BoundedWork, AnEntityKeepsNoMoreThanItsBytes) {
    // A polyline with more vertices than an entity may keep: the first ones are kept and the entity is cut.
    const std::size_t most = cad::kMostEntityBytes / sizeof(cad::Vertex);
    std::string body = pairs({"0 LWPOLYLINE", "8 0"});
    body.reserve(12 * most);
    for (std::size_t i = 0; i < most + 100; ++i) body += pairs({"10 1", "20 2"});
    const std::string dxf = entities(body);
    cad::MemorySource source(dxf);
    cad::Drawing drawing;
    std::vector<std::size_t> vertices;
    std::vector<bool> cut;
    cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
        vertices.push_back(e.vertices.size());
        cut.push_back(e.cut);
        return true;
    });
    EXPECT_EQ(vertices, (std::vector<std::size_t>{most, 0}));
    EXPECT_EQ(cut, (std::vector<bool>{true, false}));
}

TEST(BoundedWork, ADrawingKeepsNoMoreBlocksThanItsBytes) {
    // Short entities in a block cost a file a few bytes and the drawing hundreds each.
    const std::size_t many = cad::kMostDrawingBytes / sizeof(cad::Entity) + 1000;
    std::string block = pairs({"0 BLOCK", "2 B"});
    block.reserve(7 * many + 100);
    for (std::size_t i = 0; i < many; ++i) block += "0\nLINE\n";
    const std::string dxf =
        section("BLOCKS", block + pairs({"0 ENDBLK", "0 BLOCK", "2 C", "0 ENDBLK"})) + entities(pairs({"0 INSERT", "2 B"}));
    cad::MemorySource source(dxf);
    cad::Drawing drawing;
    std::size_t entitiesRead = 0;
    const cad::ReadResult read = cad::ReadDrawing(source, drawing, [&](const cad::Entity&) {
        ++entitiesRead;
        return true;
    });
    EXPECT_EQ(read.outcome, cad::ReadOutcome::Complete);
    EXPECT_TRUE(drawing.cut());
    ASSERT_NE(drawing.block("B"), nullptr);
    EXPECT_LT(drawing.block("B")->entities.size(), many);
    EXPECT_EQ(drawing.block("C"), nullptr);  // past the limit nothing more is kept
    EXPECT_EQ(entitiesRead, 2u);             // the ENTITIES section is still read whole
}

}  // namespace
