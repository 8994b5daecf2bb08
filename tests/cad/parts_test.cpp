// A drawing read in two parts: where an entity most likely begins in the
// middle of a file, and a reading taken up there going on exactly as the
// whole reading does.
#include "cad/drawing.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line per pair, "CODE VALUE" each, ended by end.
std::string pairs(std::initializer_list<const char*> items, const char* end = "\n") {
    std::string out;
    for (const std::string item : items) {
        const std::size_t blank = item.find(' ');
        out.append(item.substr(0, blank)).append(end).append(item.substr(blank + 1)).append(end);
    }
    return out;
}

TEST(FindEntityStart, TheFirstLineZeroBeforeAnEntityThatStandsAlone) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::uint64_t> start;
        std::uint64_t limit = 1 << 20;
    };
    const Case cases[] = {
        {"after a cut line", "ABC\n  0\nLINE\n", 4},
        {"CR LF", "x\r\n  0\r\nCIRCLE\r\n", 3},
        {"the first line may be cut: never taken", "0\nLINE\n0\nTEXT\n", 7},
        {"a polyline's vertices, its end and attributes go on an entity", "x\n0\nVERTEX\n0\nSEQEND\n0\nATTRIB\n0\nARC\n",
         29},
        {"a layer called 0 is followed by a code", "x\n8\n0\n10\n1.5\n0\nPOINT\n", 13},
        {"names of no entity", "x\n0\nMYTHING\n0\nENDSEC\n0\nEOF\n", std::nullopt},
        {"blanks around the names", "x\n 0 \n LWPOLYLINE \r\n", 2},
        {"lines too long to be a name", "x\n0\n" + std::string(40, ' ') + "LINE\n", std::nullopt},
        // The name's line must end within the limit.
        {"beyond the limit", "x\n999\nnote\n0\nLINE\n", std::nullopt, 17},
        {"within the limit", "x\n999\nnote\n0\nLINE\n", 11, 18},
        {"nothing", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cad::MemorySource source(c.bytes);
        EXPECT_EQ(cad::FindEntityStart(source, c.limit), c.start);
    }
}

// What a visit sees of an entity, enough to tell any two apart.
std::string describe(const cad::Entity& e) {
    std::ostringstream out;
    out << static_cast<int>(e.kind) << ' ' << e.layer << ' ' << e.paperSpace << ' ' << e.text << ' ' << e.block << ' '
        << e.vertices.size() << ' ' << e.attributes.size();
    for (const cad::Vec3& p : e.points) out << ' ' << p.x << ',' << p.y;
    return out.str();
}

// A drawing with a header, tables, a block, entities of several kinds
// (polylines with vertices, a reference with attributes, paper space) and a
// section after the entities.
std::string drawing(const char* end, const std::string& tail) {
    std::string entities;
    for (int i = 0; i < 6; ++i) {
        entities += pairs({"0 LINE", "8 WALLS", "10 1", "20 2"}, end) + "11" + end + std::to_string(i) + end;
        entities += pairs({"0 POLYLINE", "8 0", "66 1", "0 VERTEX", "10 5", "20 6", "0 VERTEX", "10 7", "20 8", "0 SEQEND",
                           "0 INSERT", "2 K", "66 1", "0 ATTRIB", "1 tag", "0 SEQEND", "0 TEXT", "1 words", "67 1",
                           "0 LWPOLYLINE", "90 2", "10 0", "20 0", "10 9", "20 9"},
                          end);
    }
    return pairs({"0 SECTION", "2 HEADER", "9 $ACADVER", "1 AC1015", "0 ENDSEC", "0 SECTION", "2 TABLES", "0 TABLE",
                  "2 LAYER", "0 LAYER", "2 WALLS", "62 3", "0 ENDTAB", "0 ENDSEC", "0 SECTION", "2 BLOCKS",
                  "0 BLOCK", "2 K", "0 CIRCLE", "40 1", "0 ENDBLK", "0 ENDSEC", "0 SECTION", "2 ENTITIES"},
                 end) +
           entities + tail;
}

struct Reading {
    std::vector<std::string> entities;
    cad::ReadResult result;
};

TEST(ReadDrawingFrom, GoesOnFromAnyEntityAsTheWholeReading) {
    const char* const ends[] = {"\n", "\r\n"};
    const std::string tails[] = {
        "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nDICTIONARY\n0\nENDSEC\n0\nEOF\n",  // read whole
        "0\nLINE\n10\n1\n???\n5\n",                                            // damaged: a line numbered from the start
        "0\nLINE\n10\n1\n",                                                     // ends inside the section
    };
    for (const char* end : ends) {
        for (const std::string& tail : tails) {
            const std::string bytes = drawing(end, tail);
            SCOPED_TRACE(bytes);
            Reading whole;
            std::vector<cad::EntityStart> starts;
            {
                cad::MemorySource source(bytes);
                cad::Drawing d;
                whole.result = cad::ReadDrawing(
                    source, d,
                    [&](const cad::Entity& e) {
                        whole.entities.push_back(describe(e));
                        return true;
                    },
                    [&](const cad::EntityStart& s) {
                        starts.push_back(s);
                        return true;
                    });
            }
            ASSERT_GE(starts.size(), 30u);
            for (const cad::EntityStart& s : starts) {
                // The first part stops at the entity; the second reads from it.
                Reading parts;
                cad::MemorySource first(bytes);
                cad::Drawing d;
                const auto visit = [&](const cad::Entity& e) {
                    parts.entities.push_back(describe(e));
                    return true;
                };
                const cad::ReadResult stopped =
                    cad::ReadDrawing(first, d, visit, [&](const cad::EntityStart& here) { return here.offset != s.offset; });
                EXPECT_EQ(stopped.outcome, cad::ReadOutcome::Complete);
                EXPECT_EQ(s.section, 4);
                EXPECT_TRUE(bytes.compare(s.offset, 2, "0\n") == 0 || bytes.compare(s.offset, 2, "0\r") == 0);
                cad::MemorySource second(std::string_view(bytes).substr(s.offset));
                // The second part reads into a copy of its own, as on another thread.
                cad::Drawing own(d);
                ASSERT_TRUE(own.block("K") != nullptr && own.block("K") != d.block("K"));
                EXPECT_EQ(own.block("K")->entities.size(), 1u);
                EXPECT_EQ(own.layer("walls")->colour.index, 3);
                parts.result = cad::ReadDrawingFrom(second, own, visit);
                if (parts.result.outcome == cad::ReadOutcome::Damaged) parts.result.line += s.line - 1;
                EXPECT_EQ(parts.entities, whole.entities);
                EXPECT_EQ(parts.result.outcome, whole.result.outcome);
                EXPECT_EQ(parts.result.line, whole.result.line);
            }
        }
    }
}

}  // namespace
