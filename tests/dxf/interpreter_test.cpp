// The drawing interpreter: extents and their widening, the mapping into the
// logical square, section states, LINE and vertex chains, and the order of
// the operations on the two surfaces.
#include "dxf/interpreter.h"
#include "platform/base/messages.h"
#include "support/call_log.h"
#include "support/handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Short names for the two metafile function numbers a recorded surface call can carry: a move to a
// point, and a line drawn to it.
constexpr WORD MOVE = META_MOVETO;
constexpr WORD LINE = META_LINETO;

// Each test starts a fresh run: extents 0.0, two logged surfaces.
class Interpreter : public ::testing::Test {
protected:
    // Runs before every test and again by hand at the top of each case loop, because
    // DrawingExtents is global and carries over from one file to the next; without the reset a
    // case would be widened from the extents the previous case left.
    void SetUp() override {
        DrawingExtents = {0.0, 0.0, 0.0, 0.0};
        // Both targets are surfaces of the same log, so log.calls holds every operation of both in
        // the order they were made.
        DrawingTargets = {log.surface("display"), log.surface("recording")};
    }
    // Leaves the global targets holding nothing from this fixture's log once the test is over.
    void TearDown() override { DrawingTargets = {nullptr, nullptr}; }

    // Interprets content and returns what reached the recording surface.
    std::vector<SurfaceCall> draw(const std::string& content) {
        // log.calls only grows, so it is cleared here to keep just this file's calls; tests that
        // read log.calls directly see the last draw alone.
        log.calls.clear();
        // Every call rewrites the same drawing.dxf in the temporary directory, so successive draws
        // within one test read only the newest content.
        DrawDxfFile(dir.write("drawing.dxf", content).c_str());
        // Only the recording surface is returned; the display side is checked once, call for call,
        // in EveryOperationGoesToDisplayFirstThenRecording.
        return log.on("recording");
    }

    // Expected calls are built for the recording surface only, matching what draw returns.
    static SurfaceCall rec(WORD f, int x, int y) { return {"recording", f, x, y}; }

    TempDir dir;
    CallLog log;
};

// std::to_string writes six decimals, so 100 becomes "100.000000"; $EXTMIN comes before $EXTMAX
// inside a HEADER section.
std::string header(double x0, double y0, double x1, double y1) {
    auto n = [](double v) { return std::to_string(v); };
    return crlf({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", n(x0), "20", n(y0), "9", "$EXTMAX", "10", n(x1),
                 "20", n(y1), "0", "ENDSEC"});
}

// Wraps the body between SECTION/ENTITIES and ENDSEC, the state in which LINE and vertex entities
// are drawn.
std::string entities(const std::string& body) { return crlf({"0", "SECTION", "2", "ENTITIES"}) + body + crlf({"0", "ENDSEC"}); }

// A LINE on layer 0 with its start under codes 10/20/30 and its end under 11/21/31, z always 0;
// drawn, it gives a move to the start and a line to the end.
std::string line(double x0, double y0, double x1, double y1) {
    auto n = [](double v) { return std::to_string(v); };
    return crlf({"0", "LINE", "8", "0", "10", n(x0), "20", n(y0), "30", "0", "11", n(x1), "21", n(y1), "31", "0"});
}

std::string vertex(double x, double y) {
    return crlf({"0", "VERTEX", "8", "0", "10", std::to_string(x), "20", std::to_string(y), "30", "0"});
}

// Code 66 with 1 announces that vertices follow, and 70 carries the flags; VertexChains expects
// the chain to stay open even with flag 1 set.
std::string polyline() { return crlf({"0", "POLYLINE", "8", "0", "66", "1", "70", "1"}); }
std::string seqend() { return crlf({"0", "SEQEND", "8", "0"}); }

TEST_F(Interpreter, ExtentsAreWidenedAndPointsMapped) {
    struct Case {
        double x0, y0, x1, y1;                   // header extents
        DrawingExtentsRecord widened;            // after the $EXTMAX pair
        std::vector<std::pair<double, double>> points;
        std::vector<std::pair<int, int>> logical;
    };
    // As these cases expect, with width w and height h the y edges each move out by w/2 when w >=
    // h, otherwise the x edges move by h/2. First case: w 100 and h 50, so y goes from 0..50 to
    // -50..100, and (0, 0) scales on y to 50/150*1000 = 333.3, which truncates to 333 and flips to
    // 667.
    const Case cases[] = {
        {0, 0, 100, 50, {0, 100, -50, 100}, {{0, 0}, {100, 50}, {50, 25}}, {{0, 667}, {1000, 334}, {500, 500}}},
        {0, 0, 50, 100, {-50, 100, 0, 100}, {{0, 0}, {50, 100}, {25, 50}}, {{333, 1000}, {666, 0}, {500, 500}}},
        {0, 0, 100, 100, {0, 100, -50, 150}, {{0, 0}, {100, 100}}, {{0, 750}, {1000, 250}}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string body;
        // Each point is drawn as a LINE from itself to itself, which yields one move and one line
        // call.
        for (auto [x, y] : c.points) body += line(x, y, x, y);
        const auto calls = draw(header(c.x0, c.y0, c.x1, c.y1) + entities(body));
        EXPECT_EQ(DrawingExtents.xmin, c.widened.xmin);
        EXPECT_EQ(DrawingExtents.xmax, c.widened.xmax);
        EXPECT_EQ(DrawingExtents.ymin, c.widened.ymin);
        EXPECT_EQ(DrawingExtents.ymax, c.widened.ymax);
        ASSERT_EQ(calls.size(), 2 * c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            // Only the even calls, the moves, are compared; the line to the same point lands on
            // the same logical point.
            EXPECT_EQ(calls[2 * i], rec(MOVE, c.logical[i].first, c.logical[i].second)) << "point " << i;
        }
    }
}

TEST_F(Interpreter, MappingTruncatesThenFlipsIn16Bits) {
    struct Case {
        double x, y;
        int X, Y;
    };
    // Set directly without reading a file: 0..100 on both axes makes each unit 10 logical units,
    // so x 6603.6 scales to 66036.
    DrawingExtents = {0, 100, 0, 100};
    const double big = 1e300;
    const Case cases[] = {
        {0, 0, 0, 1000},          // xmin, ymin
        {100, 100, 1000, 0},      // xmax, ymax
        {-0.04, 33.33, 0, 667},   // -0.4 truncates to 0; 333.3 to 333, flipped after
        {-0.25, 0, -2, 1000},     // -2.5 truncates to -2
        {6553.6 + 50, 0, 500, 1000},  // 65536 + 500: the low 16 bits
        {3276.8, 0, -32768, 1000},    // 32768 wraps
        {0, -3276.8, 0, 1000 - 32768 + 65536 - 65536},  // flip of -32768 in 16 bits: 33768 wraps
        {big, big, 0, 1000},      // beyond 64 bits: 0
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, 1000},
    };
    for (const Case& c : cases) {
        std::int16_t X, Y;
        // Called directly with the extents above: X is the truncated scale kept in 16 bits, and Y
        // is 1000 minus the truncated scale, also in 16 bits.
        MapToLogical(c.x, c.y, &X, &Y);
        EXPECT_EQ(X, c.X) << c.x;
        EXPECT_EQ(Y, static_cast<std::int16_t>(c.Y)) << c.y;
    }
}

// The mapping's truncation the plain way: the checks and std::trunc, then
// through 64 bits to the low 16. MapToLogical must give exactly this.
std::int16_t plainTruncation(double scaled) {
    constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
    // NaN, which 0/0 gives when the extents have zero width, and either infinity map to 0.
    if (!std::isfinite(scaled)) return 0;
    const double t = std::trunc(scaled);
    // The range check is on the truncated value: -2^63 itself passes and keeps low bits 0, while
    // 2^63, and the next double below -2^63, give 0.
    if (t < -kInt64Limit || t >= kInt64Limit) return 0;
    // int64 to uint64 keeps the bit pattern, and the uint16 then int16 steps keep only the low 16
    // bits as two's complement: 32768 becomes -32768, -32769 becomes 32767, and 2^53 + 2 becomes
    // 2.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(t))));
}

// The value MapToLogical scales a coordinate to, as it computes it.
double scaledX(double x) {
    const DrawingExtentsRecord& e = DrawingExtents;
    // A width of zero divides by zero: x equal to xmin gives NaN, and any other x an infinity.
    return (x - e.xmin) / (e.xmax - e.xmin) * 1000.0;
}
double scaledY(double y) {
    const DrawingExtentsRecord& e = DrawingExtents;
    // Unflipped; callers apply the 1000 - value flip themselves.
    return (y - e.ymin) / (e.ymax - e.ymin) * 1000.0;
}

TEST_F(Interpreter, MappingTruncatesEveryScaledValueExactly) {
    struct Case {
        double scaled;
        int X;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double two63 = 9223372036854775808.0, two31 = 2147483648.0, two32 = 4294967296.0;
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {0.75, 0},
        {-0.75, 0},
        {1.0, 1},
        {-1.5, -1},
        {32767.5, 32767},
        {32768.0, -32768},
        {-32769.0, 32767},
        {65536.5, 0},
        {65537.0, 1},
        {two31 - 0.5, -1},          // 2^31 - 1: low 16 bits all ones
        {two31, 0},                 // 2^31: outside 32 signed bits
        {two31 + 1.0, 1},
        {-two31 - 0.5, 0},          // truncates to -2^31
        {-two31 - 1.0, -1},         // -2^31 - 1
        {two32 + 7.0, 7},           // beyond 32 bits
        {-two32 - 7.0, -7},
        {9007199254740994.0, 2},    // 2^53 + 2
        {two63 - 2048.0, -2048},    // just below 2^63
        {two63, 0},                 // 2^63: outside 64 signed bits
        {two63 * 2.0 + 4096.0, 0},
        {-two63 + 2048.0, 2048},    // just above -2^63
        {-two63, 0},                // -2^63 itself: inside, low bits 0
        {-two63 - 2048.0, 0},       // the next double below it: outside
        {1e300, 0},
        {-1e300, 0},
        {inf, 0},
        {-inf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {-std::numeric_limits<double>::quiet_NaN(), 0},
    };
    // The scale factor here is 1000/1000, yet the division and multiplication can still round, so
    // a coordinate equal to c.scaled may not scale back to it exactly.
    DrawingExtents = {0, 1000, 0, 1000};
    for (const Case& c : cases) {
        // A coordinate that scales to exactly c.scaled: c.scaled itself or
        // one of its nearest neighbours.
        double x = c.scaled, up = c.scaled, down = c.scaled;
        // Walks outward one representable double at a time on each side, for at most 256 steps;
        // NaN never compares equal, so its case skips the search and x stays NaN.
        for (int step = 0; step < 256 && !std::isnan(c.scaled) && scaledX(x) != c.scaled; ++step) {
            up = std::nextafter(up, inf);
            down = std::nextafter(down, -inf);
            // The upward neighbour wins when it matches; otherwise x takes the downward one, which
            // is also what remains if neither side ever matches.
            x = scaledX(up) == c.scaled ? up : down;
        }
        if (!std::isnan(c.scaled)) {
            ASSERT_EQ(scaledX(x), c.scaled) << "no coordinate scales to " << c.scaled;
        }
        std::int16_t X, Y;
        // The same value on both axes, so Y must be the flip of X in 16 bits.
        MapToLogical(x, x, &X, &Y);
        EXPECT_EQ(X, c.X) << c.scaled;
        // For c.X of -32768 the flip is 33768, which the cast wraps to -31768.
        EXPECT_EQ(Y, static_cast<std::int16_t>(1000 - c.X)) << c.scaled;
        // Also checks the reference function, so this table and plainTruncation cannot drift
        // apart.
        EXPECT_EQ(X, plainTruncation(scaledX(x))) << c.scaled;
    }
}

TEST_F(Interpreter, MappingAgreesWithThePlainTruncationForRandomDoubles) {
    // Degenerate extents on purpose: zero width on both axes gives NaN or infinities, widths of
    // 1e-300 push ordinary values past 2^63, and a width of 2e300 shrinks them to almost nothing.
    const DrawingExtentsRecord extents[] = {
        {0, 1000, 0, 1000}, {-5, 3, 2, 2.5}, {0, 1e-300, -1e-300, 0}, {-1e300, 1e300, 7, 7.0000001}, {0, 0, 0, 0},
    };
    // A fixed seed makes any failure reproducible; the offending coordinate is printed with the
    // assertion.
    std::mt19937_64 random(20261212);
    auto next = [&](int kind) {
        switch (kind) {
        case 0:  // any bit pattern: NaNs, infinities, subnormals, huge and tiny values
            return std::bit_cast<double>(random());
        case 1:  // near the 16-, 32- and 64-bit boundaries, either sign
        {
            const int bits[] = {15, 16, 31, 32, 52, 53, 63, 64};
            const double edge = std::ldexp(1.0, bits[random() % 8]);
            // An integer offset from -4096 to 4095, scaled by 2^0 down to 2^-11, so values fall on
            // and around each boundary with fractional parts.
            const double offset = std::ldexp(static_cast<double>(static_cast<std::int64_t>(random() % 8192) - 4096), -static_cast<int>(random() % 12));
            return (random() % 2 == 0 ? 1.0 : -1.0) * edge + offset;
        }
        default:  // ordinary drawing coordinates
            // A random 64-bit integer scaled down by 2^0 to 2^-79, giving magnitudes from near
            // 2^63 down to well below 1.
            return std::ldexp(static_cast<double>(static_cast<std::int64_t>(random())), -static_cast<int>(random() % 80));
        }
    };
    for (const DrawingExtentsRecord& e : extents) {
        DrawingExtents = e;
        for (int i = 0; i < 300000; ++i) {
            // x and y never draw the same kind in one iteration; across three iterations each kind
            // appears on each axis.
            const double x = next(i % 3), y = next((i + 1) % 3);
            std::int16_t X, Y;
            MapToLogical(x, y, &X, &Y);
            // ASSERT stops at the first mismatch instead of logging up to 1.5 million failures.
            ASSERT_EQ(X, plainTruncation(scaledX(x))) << x;
            ASSERT_EQ(Y, static_cast<std::int16_t>(1000 - plainTruncation(scaledY(y)))) << y;
        }
    }
}

TEST_F(Interpreter, ExtentsCarryOverBetweenFilesOfARun) {
    // Only $EXTMAX (100, 50): the first reading widens from minima 0.0, the
    // second from the minima the first one left.
    const std::string onlyMax = crlf({"9", "$EXTMAX", "10", "100", "20", "50"});
    draw(onlyMax);
    // First read: width 100 - 0 and height 50 - 0, so the y edges move out by 50, to -50 and 100.
    EXPECT_EQ(DrawingExtents.ymin, -50);
    EXPECT_EQ(DrawingExtents.ymax, 100);
    // Second read: ymin is now -50, so the height is 50 - (-50) = 100, equal to the width; the tie
    // widens y by 50 again, giving -100 and 100.
    draw(onlyMax);
    EXPECT_EQ(DrawingExtents.ymin, -100);
    EXPECT_EQ(DrawingExtents.ymax, 100);

    // Both pairs: the same extents and drawing every time.
    const std::string both = header(0, 0, 100, 50) + entities(line(0, 0, 100, 50));
    // $EXTMIN resets the minima before $EXTMAX widens, so both reads end with the same extents.
    const auto first = draw(both);
    const auto second = draw(both);
    EXPECT_EQ(first, second);

    // A file without extents uses what the last one left.
    const auto third = draw(entities(line(0, 0, 100, 50)));
    EXPECT_EQ(third, first);
}

TEST_F(Interpreter, ExtmaxBeforeExtminWidensWithTheOldMinima) {
    // $EXTMAX first widens from minima 0.0, moving y to -50..100 for a height of 50 against a
    // width of 100; the later $EXTMIN overwrites xmin and ymin only.
    draw(crlf({"9", "$EXTMAX", "10", "100", "20", "50", "9", "$EXTMIN", "10", "10", "20", "20"}));
    EXPECT_EQ(DrawingExtents.xmin, 10);
    EXPECT_EQ(DrawingExtents.ymin, 20) << "the later $EXTMIN replaces the minima without widening";
    EXPECT_EQ(DrawingExtents.xmax, 100);
    EXPECT_EQ(DrawingExtents.ymax, 100);
}

TEST_F(Interpreter, LineShapedExtentsAreCentred) {
    struct Case {
        double x0, y0, x1, y1;
        DrawingExtentsRecord widened;
    };
    // Horizontal: a height of 0 against a width of 100 moves each y edge by 50, so 7 becomes -43
    // and 57; for the point both sizes are 0 and nothing moves.
    const Case cases[] = {
        {5, 0, 5, 100, {-45, 55, 0, 100}},   // vertical: width 0, each edge moves 50
        {0, 7, 100, 7, {0, 100, -43, 57}},   // horizontal
        {3, 4, 3, 4, {3, 3, 4, 4}},          // a point: nothing to widen by
    };
    for (const Case& c : cases) {
        SetUp();
        draw(header(c.x0, c.y0, c.x1, c.y1));
        EXPECT_EQ(DrawingExtents.xmin, c.widened.xmin);
        EXPECT_EQ(DrawingExtents.xmax, c.widened.xmax);
        EXPECT_EQ(DrawingExtents.ymin, c.widened.ymin);
        EXPECT_EQ(DrawingExtents.ymax, c.widened.ymax);
    }
}

TEST_F(Interpreter, EveryOperationGoesToDisplayFirstThenRecording) {
    draw(header(0, 0, 100, 100) +
         entities(line(0, 0, 100, 100) + polyline() + vertex(0, 100) + vertex(50, 50) + vertex(100, 0) + seqend()));
    // The LINE (move, line) plus the three-vertex chain (move, two lines) make five operations,
    // each made on both surfaces.
    ASSERT_EQ(log.calls.size(), 10u);
    for (std::size_t i = 0; i < log.calls.size(); i += 2) {
        // The display call is copied and relabelled, so the recording surface must receive the
        // same function and coordinates immediately after it.
        SurfaceCall display = log.calls[i];
        EXPECT_EQ(display.surface, "display");
        display.surface = "recording";
        EXPECT_EQ(display, log.calls[i + 1]);
    }
}

TEST_F(Interpreter, SectionStates) {
    const std::string ext = header(0, 0, 100, 100);
    const std::string aLine = line(0, 0, 100, 100);
    struct Case {
        const char* name;
        std::string content;
        std::size_t lines;  // LINE entities drawn
    };
    // With the header left open, the first ENDSEC leaves ENTITIES open so the second LINE is
    // drawn, and the second ENDSEC closes it so the third is not.
    const Case cases[] = {
        {"entities section", ext + entities(aLine), 1},
        {"before any ENTITIES pair", ext + aLine, 0},
        {"after the ENDSEC that closed it", ext + entities("") + aLine, 0},
        {"header left open: first ENDSEC closes only the header state",
         crlf({"0", "SECTION", "2", "HEADER", "0", "SECTION", "2", "ENTITIES"}) + aLine + crlf({"0", "ENDSEC"}) +
             aLine + crlf({"0", "ENDSEC"}) + aLine,
         2},
        {"ENTITIES as a layer name opens the state", ext + crlf({"0", "LAYER", "2", "ENTITIES"}) + aLine, 1},
        {"pairs after the EOF marker are interpreted", ext + entities("") + crlf({"0", "EOF", "2", "ENTITIES"}) + aLine, 1},
        {"end of input with sections open", ext + crlf({"0", "SECTION", "2", "ENTITIES"}) + aLine, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        // Each drawn LINE leaves a move and a line on the recording surface.
        EXPECT_EQ(draw(c.content).size(), 2 * c.lines) << c.name;
    }
}

TEST_F(Interpreter, VertexChains) {
    const std::string ext = header(0, 0, 1000, 1000);  // Y widened to -500..1500: y maps to 750 - y / 2
    struct Case {
        const char* name;
        std::string body;
        std::vector<SurfaceCall> calls;
    };
    // Inside a chain the vertex count carries across a LINE, so vertex 400 is joined by a line
    // from the LINE's end at 300 instead of starting with a move; a POLYLINE's own 10 and 20 pairs
    // are not drawn.
    const Case cases[] = {
        {"a chain: move, then lines; open even when closed by its flags",
         polyline() + vertex(0, 0) + vertex(100, 0) + vertex(100, 100) + seqend(),
         {rec(MOVE, 0, 750), rec(LINE, 100, 750), rec(LINE, 100, 700)}},
        {"a single vertex is one move", polyline() + vertex(10, 0) + seqend(), {rec(MOVE, 10, 750)}},
        {"a VERTEX without POLYLINE starts a chain", vertex(0, 0) + vertex(10, 0),
         {rec(MOVE, 0, 750), rec(LINE, 10, 750)}},
        {"a LINE inside a chain: the next vertex joins its end",
         polyline() + vertex(0, 0) + line(200, 0, 300, 0) + vertex(400, 0) + seqend(),
         {rec(MOVE, 0, 750), rec(MOVE, 200, 750), rec(LINE, 300, 750), rec(LINE, 400, 750)}},
        {"SEQEND ends the chain", polyline() + vertex(0, 0) + seqend() + vertex(10, 0),
         {rec(MOVE, 0, 750), rec(MOVE, 10, 750)}},
        {"SEQEND with no chain changes nothing", vertex(0, 0) + crlf({"0", "SEQEND"}) + crlf({"0", "SEQEND"}) +
                                                     vertex(10, 0),
         {rec(MOVE, 0, 750), rec(MOVE, 10, 750)}},
        {"a POLYLINE ends the chain", vertex(0, 0) + polyline() + vertex(10, 0),
         {rec(MOVE, 0, 750), rec(MOVE, 10, 750)}},
        {"POLYLINE without its 66 pair: the vertex pairs are read by the loop",
         crlf({"0", "POLYLINE", "8", "0", "10", "0", "20", "0"}) + vertex(20, 0) + vertex(30, 0),
         {rec(MOVE, 20, 750), rec(LINE, 30, 750)}},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(draw(ext + entities(c.body)), c.calls) << c.name;
    }
}

TEST_F(Interpreter, ChainsOutsideEntitiesChangeNothing) {
    // A block definition's vertices come before ENTITIES: no line, and the
    // count is untouched, so the first vertex in ENTITIES still moves.
    const auto calls = draw(header(0, 0, 1000, 1000) + vertex(0, 0) + vertex(5, 5) +
                            entities(vertex(10, 0) + vertex(20, 0)));
    EXPECT_EQ(calls, (std::vector<SurfaceCall>{rec(MOVE, 10, 750), rec(LINE, 20, 750)}));
}

TEST_F(Interpreter, AttdefAndArcAreReadNotDrawn) {
    // The ATTDEF's point 500, 500 maps to 500 on x and to 750 - 250 = 500 on y.
    const std::string attdef =
        crlf({"0", "ATTDEF", "8", "0", "10", "500", "20", "500", "30", "0", "40", "2.5", "1", "DEFAULT", "3", "Prompt"});
    // The ARC sits before the ENTITIES section, yet its point is still read; 300, 300 maps to 300
    // and 750 - 150 = 600.
    const std::string arc = crlf({"0", "ARC", "8", "0", "10", "300", "20", "300", "30", "0", "40", "5", "50", "0", "51", "90"});
    // The ATTDEF's and ARC's points become entityPoint: a LINE whose start
    // point reader gives up at once draws from there.
    const std::string brokenLine = crlf({"0", "LINE", "70", "0"});
    EXPECT_EQ(draw(header(0, 0, 1000, 1000) + entities(attdef + brokenLine)),
              (std::vector<SurfaceCall>{rec(MOVE, 500, 500), rec(LINE, 500, 500)}));
    EXPECT_EQ(draw(header(0, 0, 1000, 1000) + arc + entities(brokenLine)),
              (std::vector<SurfaceCall>{rec(MOVE, 300, 600), rec(LINE, 300, 600)}));
}

TEST_F(Interpreter, EntityPointStartsAtOriginInEveryCall) {
    // Nonzero extents and no header, so the origin maps straight to 0 on x and to 1000 - 0 = 1000
    // on y.
    DrawingExtents = {0, 100, 0, 100};
    EXPECT_EQ(draw(entities(crlf({"0", "LINE", "70", "0"}))),
              (std::vector<SurfaceCall>{rec(MOVE, 0, 1000), rec(LINE, 0, 1000)}));
}

TEST_F(Interpreter, NothingForFilesThatCannotBeOpened) {
    int messages = 0;
    {
        // Answers every message box with 1 and counts it.
        const ScopedMessageBoxHandler counter([&](HWND, const char*, const char*, UINT) { return ++messages, 1; });
        EXPECT_EQ(DrawDxfFile(""), 1);
        EXPECT_EQ(DrawDxfFile((dir.path() / "missing.dxf").c_str()), 1);
        // A directory does not open as a file either; each failed open returns 1 and touches
        // neither surface.
        EXPECT_EQ(DrawDxfFile(dir.path().c_str()), 1);
    }
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(messages, 0);
}

TEST_F(Interpreter, YieldsOncePerPairOfTheMainLoop) {
    int yields = 0;
    // Each yield must peek without removing, and answering FALSE reports that no message is
    // waiting.
    const ScopedPeekMessageHandler counter([&](MSG*, HWND, UINT, UINT, UINT remove) {
        EXPECT_EQ(remove, PM_NOREMOVE);
        ++yields;
        return FALSE;
    });
    // The loop reads SECTION, ENTITIES, LINE and the 31 pair itself (the
    // readers take 8, 10, 20, 30, 11, 21), and yields once more before the
    // read that meets the end.
    draw(crlf({"0", "SECTION", "2", "ENTITIES"}) + line(0, 0, 1, 1));
    EXPECT_EQ(yields, 5);
}

TEST_F(Interpreter, LongChainsNeverWrapTheVertexCount) {
    // 70000 vertices are more than a 16-bit count can hold; a count that wrapped to zero would
    // show up as a second move.
    std::string body = polyline();
    // x alternates between 0 and 1 so that consecutive vertices differ; these vertices carry no
    // layer pair.
    for (int i = 0; i < 70000; ++i) body += crlf({"0", "VERTEX", "10", i % 2 ? "1" : "0", "20", "0"});
    const auto calls = draw(header(0, 0, 1000, 1000) + entities(body));
    ASSERT_EQ(calls.size(), 70000u);
    EXPECT_EQ(calls.front().function, MOVE);
    std::size_t moves = 0;
    for (const auto& c : calls) moves += c.function == MOVE;
    EXPECT_EQ(moves, 1u);
}

}  // namespace

namespace {

// Drawings without extents of their own, read when the extents have a zero
// width: they are fitted to their own points.
TEST_F(Interpreter, DrawingWithoutExtentsIsFittedToItsPoints) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<SurfaceCall> calls;
    };
    // The box of the drawn points is widened like header extents: 10..110 by 20..70 becomes y
    // -30..120, so (10, 20) scales on y to 333 and flips to 667. A box of zero size scales by 0/0,
    // a NaN that maps to 0, so every call lands on (0, 1000). An infinite x maps to 0, and y 0 to
    // 1000 - 200 = 800.
    const Case cases[] = {
        {"wider than high: whole width, centred in height", entities(line(10, 20, 110, 70)),
         {rec(MOVE, 0, 667), rec(LINE, 1000, 334)}},
        {"higher than wide", entities(polyline() + vertex(0, 0) + vertex(50, 100) + seqend()),
         {rec(MOVE, 333, 1000), rec(LINE, 666, 0)}},
        {"points on a vertical line are centred", entities(line(5, 0, 5, 100)), {rec(MOVE, 500, 1000), rec(LINE, 500, 0)}},
        {"all points the same point", entities(line(5, 5, 5, 5) + line(5, 5, 5, 5)),
         {rec(MOVE, 0, 1000), rec(LINE, 0, 1000), rec(MOVE, 0, 1000), rec(LINE, 0, 1000)}},
        {"header extents of zero width are replaced by the measured box",
         header(0, 0, 0, 0) + entities(line(10, 20, 110, 70)), {rec(MOVE, 0, 667), rec(LINE, 1000, 334)}},
        {"points that are not drawn do not count", entities(line(10, 20, 110, 70)) + line(-1000, -1000, 5000, 5000) +
                                                       crlf({"0", "ATTDEF", "8", "0", "10", "9999", "20", "9999"}),
         {rec(MOVE, 0, 667), rec(LINE, 1000, 334)}},
        {"infinite coordinates do not count", entities(line(10, 20, 110, 70) + crlf({"0", "VERTEX", "10", "1e400", "20", "0"})),
         {rec(MOVE, 0, 667), rec(LINE, 1000, 334), rec(MOVE, 0, 800)}},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(draw(c.content), c.calls) << c.name;
    }
}

TEST_F(Interpreter, FittedExtentsCarryOverAndStaleExtentsAreKept) {
    // The measured box stays in DrawingExtents after the file, already widened.
    draw(entities(line(10, 20, 110, 70)));
    EXPECT_EQ(DrawingExtents.xmin, 10);
    EXPECT_EQ(DrawingExtents.xmax, 110);
    EXPECT_EQ(DrawingExtents.ymin, -30);
    EXPECT_EQ(DrawingExtents.ymax, 120);
    // Read after it, another drawing without extents is mapped with the
    // extents left behind, even where its points fall outside them.
    EXPECT_EQ(draw(entities(line(110, 70, 210, 70))), (std::vector<SurfaceCall>{rec(MOVE, 1000, 334), rec(LINE, 2000, 334)}));
}

TEST_F(Interpreter, MeasuringShowsNoMessageAndDoesNotYield) {
    int messages = 0, yields = 0;
    const ScopedMessageBoxHandler messageCounter([&](HWND, const char*, const char*, UINT) { return ++messages, 1; });
    // Both handlers count over the whole draw, through the measuring pass and the drawing pass
    // alike.
    const ScopedPeekMessageHandler yieldCounter([&](MSG*, HWND, UINT, UINT, UINT) { return ++yields, FALSE; });
    // The overlong value comes in two pieces; the second is the code line
    // of a pair whose value is "x".
    const auto calls = draw(entities(crlf({"999", std::string(300, 'c'), "x"}) + line(0, 0, 100, 100)));
    EXPECT_EQ(messages, 1) << "once per window, as without measuring";
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(yields, 8) << "SECTION, ENTITIES, 999, the overlong rest with x, LINE, 31, ENDSEC, end";
}

}  // namespace
