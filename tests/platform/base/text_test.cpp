// Text operations: byte-wise comparison and stepping back over UTF-8.
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Text, CompareIsByteWiseAndCaseSensitive) {
    EXPECT_EQ(lstrcmp("LINE", "LINE"), 0);
    EXPECT_NE(lstrcmp("LINE", "line"), 0);
    EXPECT_NE(lstrcmp("LINE", "LINE "), 0);
    EXPECT_LT(lstrcmp("A", "\xC3\xA9"), 0) << "bytes compare unsigned";
}

TEST(Text, AnsiPrevStepsOverWholeCharacters) {
    struct Case {
        const char* text;
        int from;      // position to step back from
        int expected;  // position of the previous character
    };
    const Case cases[] = {
        {"abc", 3, 2},
        {"abc", 0, 0},                        // at the start it stays
        {"a\xC3\xA9", 3, 1},                  // two-byte é
        {"\xE2\x82\xAC*", 3, 0},              // three-byte €
        {"x\xF0\x9F\x98\x80", 5, 1},          // four-byte emoji
        {"\x80\x80\x80\x80\x80", 5, 1},       // stray continuation bytes: at most three skipped
        {"\x80\x80", 2, 0},                   // never before the start
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiPrev(c.text, c.text + c.from) - c.text, c.expected) << "from " << c.from;
    }
}

}  // namespace
