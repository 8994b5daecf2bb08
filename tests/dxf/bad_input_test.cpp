// Inputs no drawing program writes: every one must finish, with the
// messages and line-work the rules give, and without reading outside a buffer
// (the sanitizer build runs these too).
#include "dxf/interpreter.h"
#include "platform/base/messages.h"
#include "support/call_log.h"
#include "support/handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class BadInput : public ::testing::Test {
protected:
    void TearDown() override { DrawingTargets = {nullptr, nullptr}; }
    // One fresh run reading content; the operations recorded.
    std::size_t draw(const std::string& content) {
        log.calls.clear();
        messages = 0;
        DrawingExtents = {0.0, 0.0, 0.0, 0.0};
        DrawingTargets = {log.surface("display"), log.surface("recording")};
        DrawDxfFile(dir.write("bad.dxf", content).c_str());
        return log.on("recording").size();
    }

    TempDir dir;
    CallLog log;
    int messages = 0;
    ScopedMessageBoxHandler counter{[this](HWND, const char*, const char*, UINT) { return ++messages, 1; }};
};

TEST_F(BadInput, LongLinesAndBinaryData) {
    struct Case {
        const char* name;
        std::string content;
        int messages;       // one per full 255-byte window without CR LF
        std::size_t drawn;  // operations recorded: two for each line
    };
    const std::string extents = crlf({"9", "$EXTMIN", "10", "0", "20", "0", "9", "$EXTMAX", "10", "10", "20", "10"});
    // Every byte value but in an order with no CR LF anywhere: 64 KiB of full windows.
    std::string binary;
    for (int i = 0; i < 1 << 16; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    ASSERT_EQ(binary.find("\r\n"), std::string::npos);
    const Case cases[] = {
        {"a line of 8 MB", std::string(8 << 20, 'x') + "\r\n", (8 << 20) / 255, 0},
        {"only NUL bytes", std::string(1 << 20, '\0'), (1 << 20) / 255, 0},
        // "ENTITIES\0junk" reads as ENTITIES: the section is found and its line drawn.
        {"NUL bytes inside lines end their text", extents + crlf({"0", "SECTION", "2", std::string("ENTITIES\0junk", 13),
                                                                  "0", "LINE", "10", "1", "20", "1", "11", "2", "21", "2"}),
         0, 2},
        {"one line with no end at all", std::string(1000, 'y'), 1000 / 255, 0},
        {"binary data", binary, (1 << 16) / 255, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw(c.content), c.drawn) << c.name;
        EXPECT_EQ(messages, c.messages) << c.name;
    }
}

TEST_F(BadInput, NumbersWithThousandsOfDigits) {
    const std::string digits(5000, '9');
    const std::size_t drawn =
        draw(crlf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", digits, "20", "0." + digits, "11", "-" + digits,
                   "21", "1e" + digits}));
    EXPECT_EQ(drawn, 2u) << "the value lines arrive in pieces, and the line is still drawn";
}

TEST_F(BadInput, AMillionVertices) {
    std::string body = crlf({"9", "$EXTMIN", "10", "0", "20", "0", "9", "$EXTMAX", "10", "1000", "20", "1000", "2",
                             "ENTITIES", "0", "POLYLINE", "8", "0", "66", "1"});
    body.reserve(body.size() + 1'000'000 * 28);
    for (int i = 0; i < 1'000'000; ++i) body += crlf({"0", "VERTEX", "10", std::to_string(i % 1000), "20", "5"});
    EXPECT_EQ(draw(body), 1'000'000u);
    EXPECT_EQ(messages, 0);
}

TEST_F(BadInput, SectionsOpenedAndNeverClosed) {
    std::string body;
    for (int i = 0; i < 10000; ++i) body += crlf({"0", "SECTION", "2", i % 2 ? "HEADER" : "ENTITIES"});
    body += crlf({"0", "LINE", "10", "1", "20", "1", "11", "2", "21", "2", "0", "POLYLINE", "0", "VERTEX"});
    EXPECT_EQ(draw(body), 3u);
}

}  // namespace
