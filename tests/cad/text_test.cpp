// Text values decoded as the drawing's header says they are stored.
#include "cad/drawing.h"
#include "cad/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row gives a version string and a code page name as a drawing header would hold them, then
// the stored bytes and the UTF-8 text expected back; the rows cover the default and named code
// pages, versions whose text is read as UTF-8 whatever the code page, malformed input, and
// backslash escapes both well formed and not.
TEST(TextDecoder, VersionsCodePagesAndEscapes) {
    struct Case {
        const char* name;
        const char* version;
        const char* codePage;
        std::string raw;
        std::string utf8;
    };
    const Case cases[] = {
        {"ASCII", "AC1015", "ANSI_1252", "Plan 1:50", "Plan 1:50"},
        {"Windows-1252 by default", "AC1009", "", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"Windows-1252 named", "AC1015", "ansi_1252", "\xB0", "\xC2\xB0"},
        {"Cyrillic", "AC1015", "ANSI_1251", "\xCF\xEB\xE0\xED", "\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBD"},
        {"Simplified Chinese", "AC1018", "ANSI_936", "\xC4\xE3\xBA\xC3", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"Japanese", "AC1018", "ANSI_932", "\x93\xFA", "\xE6\x97\xA5"},
        {"UTF-8 from 2007 on, code page ignored", "AC1021", "ANSI_1251", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"malformed UTF-8", "AC1032", "", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"Unicode escape", "AC1015", "ANSI_1252", "45\\U+00B0 \\U+2300", "45\xC2\xB0 \xE2\x8C\x80"},
        {"escape in UTF-8 files too", "AC1027", "", "\\U+03A9", "\xCE\xA9"},
        {"not an escape", "AC1015", "", "\\U+12 and \\P", "\\U+12 and \\P"},
        {"double-byte escape", "AC1015", "ANSI_1252", "\\M+193FA", "\xE6\x97\xA5"},
        {"unknown code page falls back", "AC1015", "ANSI_99999", "\xE9", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        // A new decoder for each row, so a version or code page set by an earlier row cannot carry
        // into the next one.
        cad::TextDecoder decoder;
        decoder.setVersion(c.version);
        decoder.setCodePage(c.codePage);
        // The row's name is streamed so a failure points at the case, since the loop keeps going
        // after a failed EXPECT.
        EXPECT_EQ(decoder.decode(c.raw), c.utf8) << c.name;
    }
}

// Reads a drawing whose header holds nothing but the version and the code page, accepting every
// entity, then checks that drawing.text() decodes with the code page the header named.
TEST(TextDecoder, TheHeaderChoosesTheDecoding) {
    // DXF alternates a group code line and a value line: 0 opens SECTION, 2 names it HEADER, each
    // 9 introduces a variable, and the code after it (1 for the version, 3 for the code page)
    // carries the value.
    const std::string dxf =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_1251\n0\nENDSEC\n0\nEOF\n";
    cad::MemorySource source(dxf);
    cad::Drawing drawing;
    cad::ReadDrawing(source, drawing, [](const cad::Entity&) { return true; });
    EXPECT_EQ(drawing.text().decode("\xC0"), "\xD0\x90");
}

}  // namespace

namespace {

TEST(TextAdvance, SansMetricsInCapitalHeights) {
    // An H is about a capital height wide; narrow and wide letters differ as in the font.
    EXPECT_NEAR(cad::TextAdvance("H"), 722.0 / 716.0, 1e-12);
    // Only the order of the widths is checked here, not their values.
    EXPECT_GT(cad::TextAdvance("MW"), 2 * cad::TextAdvance("il"));
    EXPECT_EQ(cad::TextAdvance(""), 0.0);
    // A character outside ASCII counts once, as an average one, whatever its length in bytes.
    EXPECT_NEAR(cad::TextAdvance("\xC3\xA9\xE2\x82\xAC"), 2 * 556.0 / 716.0, 1e-12);
}

}  // namespace
