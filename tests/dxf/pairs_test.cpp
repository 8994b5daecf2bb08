// The line reader's window boundaries and messages, and classification of
// group pairs against the keyword table.
#include "dxf/pairs.h"
#include "dxf/state.h"
#include "platform/base/messages.h"
#include "support/handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every byte of a string literal that holds zero bytes, without its terminator.
template <std::size_t N>
std::string bytesOf(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// Counts message boxes and answers them with a chosen result.
class MessageCounter {
public:
    explicit MessageCounter(int answer = 1)
        : handler_([this, answer](HWND owner, const char* text, const char* caption, UINT style) {
              texts.emplace_back(text);
              owners.push_back(owner);
              captions.push_back(caption);
              styles.push_back(style);
              return answer;
          }) {}
    std::vector<std::string> texts;
    std::vector<HWND> owners;
    std::vector<const char*> captions;
    std::vector<UINT> styles;

private:
    ScopedMessageBoxHandler handler_;
};

struct ReadResult {
    std::vector<std::string> lines;
    std::vector<std::int64_t> positions;  // file position after each line
    int messages = 0;
};

ReadResult readAll(const std::string& content, int answer = 1) {
    TempDir dir;
    MessageCounter counter(answer);
    const HFILE f = _lopen(dir.write("in.dxf", content).c_str(), OF_READ);
    ReadResult r;
    char buffer[kLineBufferSize];
    while (ReadPairLine(buffer, kLineBufferSize, f) == 1) {
        r.lines.emplace_back(buffer);
        r.positions.push_back(_llseek(f, 0, 1));
        if (r.lines.size() > 10000) break;
    }
    _lclose(f);
    r.messages = static_cast<int>(counter.texts.size());
    return r;
}

TEST(ReadPairLine, WindowBoundaries) {
    const std::string s253(253, 'a'), s254(254, 'b'), s300(300, 'c');
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        int messages;
    };
    const Case cases[] = {
        {"empty file", "", {}, 0},
        {"last two lines with CR LF", "0\r\nEOF\r\n", {"0", "EOF"}, 0},
        {"last line without CR LF is not read", "0\r\nEOF", {"0"}, 0},
        {"253 characters are read whole", s253 + "\r\nX\r\n", {s253, "X"}, 0},
        {"254 characters are overlong; the next line begins with LF", s254 + "\r\nX\r\n", {s254 + "\r", "\nX"}, 1},
        {"300 characters come in two pieces", s300 + "\r\n", {s300.substr(0, 255), s300.substr(255)}, 1},
        {"CR without LF and LF without CR are text", "a\rb\nc\r\n", {"a\rb\nc"}, 0},
        {"empty lines", "\r\n\r\n", {"", ""}, 0},
        {"CR at the end of a full window, LF outside it", std::string(254, 'd') + "\r\n", {std::string(254, 'd') + "\r"}, 1},
    };
    for (const Case& c : cases) {
        const ReadResult r = readAll(c.content);
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.messages, c.messages) << c.name;
    }
}

TEST(ReadPairLine, EveryLineLengthThatFitsTheWindow) {
    // Lines of every length from 0 to 253, each with a CR not followed by
    // LF in its middle, so the search must look past a false start wherever
    // it falls.
    std::string content;
    std::vector<std::string> expected;
    for (std::size_t length = 0; length <= 253; ++length) {
        std::string text(length, 'x');
        if (length > 0) text[length / 2] = '\r';
        content += text + "\r\n";
        expected.push_back(text);
    }
    const ReadResult r = readAll(content);
    ASSERT_EQ(r.lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(r.lines[i], expected[i]) << "length " << i;
    EXPECT_EQ(r.messages, 0);
}

TEST(ReadPairLine, PositionStandsAfterEachCrLf) {
    const ReadResult r = readAll("  0\r\nLINE\r\n" + std::string(253, 'z') + "\r\n");
    EXPECT_EQ(r.positions, (std::vector<std::int64_t>{5, 11, 11 + 255}));
}

TEST(ReadPairLine, LfOnlyFileShowsTheMessageOncePerFullWindow) {
    std::string content;
    while (content.size() < 600) content += "0\nLINE\n";  // 602 bytes, no CR LF anywhere
    const ReadResult r = readAll(content);
    ASSERT_EQ(r.lines.size(), 2u) << "two full windows, then a shorter stretch that ends the input";
    EXPECT_EQ(r.lines[0], content.substr(0, 255));
    EXPECT_EQ(r.lines[1], content.substr(255, 255));
    EXPECT_EQ(r.messages, 2);
}

TEST(ReadPairLine, MessageIsOwnedByTheMainWindowWithoutCaption) {
    TempDir dir;
    MessageCounter counter;
    HWND const window = reinterpret_cast<HWND>(0x1234);
    mainWindow = window;
    const HFILE f = _lopen(dir.write("in.dxf", std::string(400, 'x')).c_str(), OF_READ);
    char buffer[kLineBufferSize];
    EXPECT_EQ(ReadPairLine(buffer, kLineBufferSize, f), 1);
    _lclose(f);
    mainWindow = nullptr;
    ASSERT_EQ(counter.texts.size(), 1u);
    EXPECT_EQ(counter.texts[0], "Didn't hit loop");
    EXPECT_EQ(counter.owners[0], window);
    EXPECT_EQ(counter.captions[0], nullptr);
    EXPECT_EQ(counter.styles[0], MB_OK);
}

TEST(ReadPairLine, MessageThatCannotBeShownEndsTheInput) {
    const ReadResult r = readAll(std::string(300, 'x') + "\r\nA\r\n", /*answer=*/0);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(r.messages, 1);
}

TEST(ReadPairLine, SuppressedMessagesDeliverTheWindowSilently) {
    TempDir dir;
    MessageCounter counter;
    const HFILE f = _lopen(dir.write("in.dxf", std::string(300, 'x') + "\r\n").c_str(), OF_READ);
    char buffer[kLineBufferSize];
    EXPECT_EQ(ReadPairLine(buffer, kLineBufferSize, f, LineMessages::Suppress), 1);
    EXPECT_EQ(std::string(buffer).size(), 255u);
    _lclose(f);
    EXPECT_TRUE(counter.texts.empty());
}

TEST(ReadPairLine, UnopenedFileIsTheEndOfInput) {
    char buffer[kLineBufferSize];
    EXPECT_EQ(ReadPairLine(buffer, kLineBufferSize, HFILE_ERROR), 0);
}

TEST(ClassifyPair, CodeLinesAndValues) {
    struct Case {
        const char* code;
        const char* value;
        PairKind kind;
    };
    const Case cases[] = {
        {"  0", "LINE", KIND_LINE},
        {"\t0", "LINE", KIND_LINE},
        {"0", "LINE ", KIND_NONE},
        {"0", "line", KIND_NONE},
        {"0", " LINE", KIND_NONE},
        {"0", "SECTION", KIND_SECTION},
        {"0", "EOF", KIND_NONE},
        {"2", "HEADER", KIND_HEADER},
        {"2", "TABLES", KIND_TABLES},
        {"2", "VPORT", KIND_VPORT},
        {"2", "ENTITIES", KIND_ENTITIES},
        {"2", "BLOCKS", KIND_CODE2},
        {"2", "", KIND_CODE2},
        {"10", "", KIND_X10},
        {"10", "anything at all", KIND_X10},
        {"10abc", "1", KIND_X10},
        {"+10", "1", KIND_X10},
        {"-10", "1", KIND_NONE},
        {"65546", "1", KIND_X10},          // only the low 16 bits count
        {"4294967306", "1", KIND_X10},     // 2^32 + 10
        {"-65526", "1", KIND_X10},         // -65526 mod 65536 = 10
        {"", "LINE", KIND_LINE},           // no digits: code 0
        {"\n", "LINE", KIND_LINE},         // after an overlong 254-character line
        {"", "X", KIND_NONE},
        {"0 1", "ENDSEC", KIND_ENDSEC},    // characters after the digits are ignored
        {" 1", "ENDSEC", KIND_CODE1},      // code 1 has only a wildcard row
        {"9", "$EXTMIN", KIND_EXTMIN},
        {"9", "$EXTMAX", KIND_EXTMAX},
        {"9", "$ACADVER", KIND_NONE},
        {"8", "0", KIND_LAYER},
        {"70", "1", KIND_CODE70},
        {"66", "1", KIND_CODE66},
        {"41", "1", KIND_CODE41},
        {"999", "comment", KIND_NONE},
        {"0", "ENDSEC", KIND_ENDSEC},
        {"0", "SEQEND", KIND_SEQEND},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyPair(c.code, c.value), c.kind) << "'" << c.code << "' / '" << c.value << "'";
    }
}

TEST(ClassifyPair, TableHasItsThirtyRowsInOrder) {
    // A few rows pinned by number; the order is what decides ties such as
    // the code-2 keywords before the code-2 wildcard.
    EXPECT_EQ(KeywordTable[0].code, 0);
    EXPECT_STREQ(KeywordTable[0].text, "SECTION");
    EXPECT_STREQ(KeywordTable[KIND_ENTITIES - 1].text, "ENTITIES");
    EXPECT_EQ(KeywordTable[KIND_CODE41 - 1].code, 41);
    for (int r = 0; r < kKeywordRows; ++r) {
        const KeywordRow& row = KeywordTable[r];
        const char* value = row.text[0] == '#' ? "any" : row.text;
        EXPECT_EQ(ClassifyPair(std::to_string(row.code).c_str(), value), r + 1)
            << "row " << r + 1;
    }
}

// What ClassifyPair answers, found the plain way: every row of the table in
// order, the first whose code is the pair's and whose text is "#" or equal
// to the value.
PairKind classifyByScan(const char* codeLine, const char* valueLine) {
    const int code = ParseGroupCode(codeLine);
    for (int r = 0; r < kKeywordRows; ++r) {
        const KeywordRow& row = KeywordTable[r];
        if (row.code != code) continue;
        if (std::string(row.text) == "#" || std::string(row.text) == valueLine) return static_cast<PairKind>(r + 1);
    }
    return KIND_NONE;
}

TEST(ClassifyPair, AnswersWhatAScanOfTheTableInOrderAnswers) {
    // Every keyword of the table, and near misses of each: cut short,
    // lengthened, first or last byte changed, in lower case; a few values
    // no row has; under every code from -2 to 130 written as a code line.
    std::vector<std::string> values = {"", "#", "X", "0", "1.5", "EOF", "$ACADVER", "BLOCKS", "\xff"};
    for (const KeywordRow& row : KeywordTable) {
        const std::string text = row.text;
        values.push_back(text);
        values.push_back(text.substr(0, text.size() - 1));
        values.push_back(text + "S");
        values.push_back(text + " ");
        values.push_back(" " + text);
        std::string first = text, last = text, lower = text;
        first[0] = static_cast<char>(first[0] + 1);
        last.back() = static_cast<char>(last.back() + 1);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        values.push_back(first);
        values.push_back(last);
        values.push_back(lower);
    }
    int compared = 0;
    for (int code = -2; code <= 130; ++code) {
        const std::string codeLine = std::string(code % 3 == 0 ? 2 : 1, ' ') + std::to_string(code);
        for (const std::string& value : values) {
            EXPECT_EQ(ClassifyPair(codeLine.c_str(), value.c_str()), classifyByScan(codeLine.c_str(), value.c_str()))
                << "'" << codeLine << "' / '" << value << "'";
            ++compared;
        }
    }
    EXPECT_GT(compared, 133 * 200);
}

}  // namespace

namespace {

// Reading pairs at once must deliver what two line reads deliver, with the
// same positions and messages, whatever the lines are like.
// Reads every pair of the file at path with readPair(code, value, &kind,
// file) and records what it delivers: each result with the position after
// it, the lines and the kind, then the number of messages shown.
template <typename ReadPair>
std::vector<std::string> tracePairs(const std::string& path, ReadPair readPair) {
    MessageCounter counter;
    std::vector<std::string> seen;
    const HFILE f = _lopen(path.c_str(), OF_READ);
    char code[kLineBufferSize], value[kLineBufferSize];
    for (;;) {
        PairKind kind = KIND_NONE;
        const int got = readPair(code, value, &kind, f);
        seen.push_back(std::to_string(got) + "@" + std::to_string(_llseek(f, 0, 1)));
        if (!got) break;
        seen.push_back(code);
        seen.push_back(value);
        seen.push_back(std::to_string(kind));
    }
    _lclose(f);
    seen.push_back(std::to_string(counter.texts.size()) + " messages");
    return seen;
}

TEST(ReadGroupPair, DeliversWhatTwoLineReadsDeliver) {
    const std::string s253(253, 'a'), s254(254, 'b'), s300(300, 'c'), s600(600, 'd');
    const std::string contents[] = {
        "",
        "0\r\nEOF\r\n",
        "0\r\nEOF",
        "  0\r\n",
        "  0\r\nLINE\r\n 10\r\n1.5\r\n",
        s253 + "\r\n" + s253 + "\r\n" + s253 + "\r\n",
        "1\r\n" + s254 + "\r\n2\r\n3\r\n",
        s254 + "\r\n" + "1\r\n2\r\n",
        "7\r\n" + s300 + "\r\n8\r\n" + s600 + "\r\n9\r\n",
        std::string("0\n1\n2\n") + s300,
        "a\rb\r\nc\r\r\n\r\n\n\r\n",
        "\r\n\r\n\r\n",
    };
    for (const std::string& content : contents) {
        TempDir dir;
        const std::string path = dir.write("in.dxf", content);
        const auto twoLines = [](char* code, char* value, PairKind*, HFILE f) {
            return ReadPairLine(code, kLineBufferSize, f) && ReadPairLine(value, kLineBufferSize, f);
        };
        const auto run = [&](bool together) {
            return together ? tracePairs(path, [](char* code, char* value, PairKind*, HFILE f) {
                                  return ReadGroupPair(code, value, f);
                              })
                            : tracePairs(path, twoLines);
        };
        EXPECT_EQ(run(true), run(false)) << "content of " << content.size() << " bytes";
    }
}

}  // namespace

namespace {

// One call per pair must deliver what ReadGroupPair and ClassifyPair
// deliver: lines, kinds, positions and messages.
TEST(ReadClassifiedPair, DeliversWhatReadingAndClassifyingDeliver) {
    const std::string s253(253, 'a'), s254(254, 'b'), s300(300, 'c');
    std::vector<std::string> contents = {
        "",
        "0\r\nEOF\r\n",
        "0\r\nEOF",
        "  0\r\n",
        "  0\r\nLINE\r\n 10\r\n1.5\r\n",
        "  0\r\nLINE",
        s253 + "\r\n" + s253 + "\r\n" + s253 + "\r\n",
        "1\r\n" + s254 + "\r\n2\r\n3\r\n",
        "7\r\n" + s300 + "\r\n8\r\n9\r\n",
        std::string("0\n1\n2\n") + s300,
        "a\rb\r\nc\r\r\n\r\n\n\r\n",
        "\r\n\r\n\r\n",
        bytesOf("0\r\nLINE\0x\r\n0\r\nLINE\0\r\n0\r\n\0LINE\r\n0\0\r\nSEQEND\r\n"),
        bytesOf("0\r\nPOLYLIN\0\r\n2\r\nENTITIES\0\r\n9\r\n$EXTMAX\0\0\r\n"),
    };
    // Code lines of three bytes, the usual right-aligned forms among them,
    // and near misses of them: each before a keyword and a value.
    for (const std::string& code :
         {std::string("  0"), std::string(" 10"), std::string(" 70"), std::string(" 99"), std::string("100"),
          std::string("  8"), std::string(" 1a"), std::string(" a1"), std::string("  -"), std::string(" -1"),
          std::string(" +2"), std::string(" 0 "), std::string("\t10"), std::string(" \t2"), std::string("0  "),
          std::string("  :"), std::string(" /0"), std::string(" 2/"), bytesOf(" \0" "5"), bytesOf("\0 0"),
          bytesOf(" 1\0"), std::string("   "), std::string("\x80 1"), std::string(" \xB0" "0")}) {
        contents.push_back(code + "\r\nSECTION\r\n" + code + "\r\nLINE\r\n" + code + "\r\n12.5\r\n" + code + "\r\n");
    }
    // Every keyword and near misses of it, under its own code and code 0,
    // with code lines and values padded so that pairs end on each side of
    // the short-pair scan's 32 bytes; then the same once more, long enough
    // to cross the file layer's buffer.
    std::string keywords;
    for (int pad = 0; pad < 30; ++pad) {
        for (const KeywordRow& row : KeywordTable) {
            const std::string text = row.text;
            const std::string code = std::string(pad % 4, ' ') + std::to_string(row.code);
            for (const std::string& value : {text, text + "X", text.substr(0, text.size() - 1), text + std::string(pad, ' ')}) {
                keywords += code + "\r\n" + value + "\r\n";
                keywords += "  0\r\n" + std::string(pad, '.') + value + "\r\n";
            }
        }
    }
    contents.push_back(keywords);
    std::string large;
    while (large.size() < (std::size_t{1} << 20) + 4096) large += keywords;
    contents.push_back(large);

    for (const std::string& content : contents) {
        TempDir dir;
        const std::string path = dir.write("in.dxf", content);
        const auto run = [&](bool together) {
            return together ? tracePairs(path, [](char* code, char* value, PairKind* kind, HFILE f) {
                                  return ReadClassifiedPair(code, value, kind, f);
                              })
                            : tracePairs(path, [](char* code, char* value, PairKind* kind, HFILE f) {
                                  const int got = ReadGroupPair(code, value, f);
                                  if (got) *kind = ClassifyPair(code, value);
                                  return got;
                              });
        };
        const auto together = run(true);
        EXPECT_EQ(together, run(false)) << "content of " << content.size() << " bytes";
        EXPECT_GT(together.size(), content.size() / 1000) << "content of " << content.size() << " bytes";
    }
}

}  // namespace

namespace {

// Seeded DXF-like text of about size bytes: mostly short pairs with
// entity names and numbers of every form, among them longer values, lines
// too long for a window, lines ended by LF alone or by nothing, and zero
// bytes, so that the pairs found ahead meet everything the reader does.
std::string mixedPairs(std::size_t size, std::uint64_t seed) {
    auto next = [&seed](std::uint64_t bound) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        return (seed >> 33) % bound;
    };
    static const char* const kCodes[] = {"  0", " 10", " 20", "  8", " 40", " 50", "10", "0", " 66", "999", "  1"};
    static const char* const kValues[] = {"LINE", "VERTEX", "SECTION", "ENDSEC", "0", "123.456", "-0.5", "1e5",
                                          "12345678.1", ".25", "7.", "-", "1.0D2", "  3.5", "SEQEND", "POLYLINE"};
    std::string text;
    while (text.size() < size) {
        const std::uint64_t what = next(100);
        if (what < 15) {
            text += "  0\r\nLINE\r\n";
        } else if (what < 90) {
            text += std::string(kCodes[next(std::size(kCodes))]) + "\r\n" + kValues[next(std::size(kValues))] + "\r\n";
        } else if (what < 94) {
            text += " 1\r\n" + std::string(20 + next(230), 'a' + static_cast<char>(next(26))) + "\r\n";
        } else if (what < 95) {
            text += std::string(300, 'x') + "\r\n";  // longer than a window
        } else if (what < 97) {
            text += " 10\n2.5\n";
        } else if (what < 98) {
            text += bytesOf("  0\r\nLI\0NE\r\n");
        } else {
            text += "\r\n\r\n";  // an empty pair
        }
    }
    return text;
}

// Reads every pair of the file at path, and after some of them goes back
// to where one of the last few began, as the field readers do; each pair
// with its number when its kind has one, and where the reading went.
std::vector<std::string> traceWithReturns(const std::string& path, bool prepared, std::uint64_t* taken) {
    MessageCounter counter;
    std::vector<std::string> seen;
    const HFILE f = _lopen(path.c_str(), OF_READ);
    std::optional<PairPreparer> preparer;
    if (prepared) preparer.emplace(f);
    std::uint64_t seed = 99;
    std::vector<std::int64_t> starts;
    char code[kLineBufferSize], value[kLineBufferSize];
    for (;;) {
        starts.push_back(_llseek(f, 0, 1));
        PairKind kind = KIND_NONE;
        double number = 0.0;
        const int got = ReadClassifiedPair(code, value, &kind, f, LineMessages::Show, &number);
        seen.push_back(std::to_string(got) + "@" + std::to_string(_llseek(f, 0, 1)));
        if (!got) break;
        seen.push_back(std::string(code) + "|" + value + "|" + std::to_string(kind));
        if (IsNumberKind(kind)) seen.push_back(std::to_string(std::bit_cast<std::uint64_t>(number)));
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        if ((seed >> 60) == 0 && starts.size() > 4) {
            const std::int64_t back = starts[starts.size() - 1 - (seed >> 33) % 4];
            _llseek(f, back, 0);
            starts.resize(starts.size() - 4);  // each return once
        }
    }
    if (preparer) *taken = preparer->taken();
    preparer.reset();
    _lclose(f);
    seen.push_back(std::to_string(counter.texts.size()) + " messages");
    return seen;
}

// The pairs found ahead on the read-ahead thread are exactly what reading
// them gives: lines, kinds, numbers, positions and messages, over several
// blocks, returns to earlier pairs, a file that ends with a block and one
// that ends inside a line.
TEST(PairPreparer, PairsFoundAheadAreThePairsTheReaderReads) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (const std::uint64_t seed : {1u, 2u}) {
        std::string content = mixedPairs(3 * kMiB + 5000, seed);
        for (const std::size_t size : {3 * kMiB + 4321, 3 * kMiB, 2 * kMiB + kMiB / 2}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", size " + std::to_string(size));
            TempDir dir;
            const std::string path = dir.write("in.dxf", content.substr(0, size));
            std::uint64_t taken = 0;
            const auto plain = traceWithReturns(path, false, &taken);
            const auto prepared = traceWithReturns(path, true, &taken);
            EXPECT_TRUE(plain == prepared);
            // Half of every block after the first is looked at ahead; the
            // lines without CR LF, which turn code lines into values and
            // back, leave the helper's pairs out of step with the reader's
            // in places.
            const auto pairs = std::count_if(plain.begin(), plain.end(), [](const std::string& s) { return s.starts_with("1@"); });
            EXPECT_GT(taken, static_cast<std::uint64_t>(pairs / 8));
        }
    }
}

}  // namespace
