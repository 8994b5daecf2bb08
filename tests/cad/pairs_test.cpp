// Group pairs as the complete reading sees them: line ends, blanks around
// codes, lines of any length, and the files it refuses.
#include "cad/pairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

using cad::MemorySource;
using cad::Pair;
using cad::PairReader;
using cad::ReadProblem;

struct Read {
    std::vector<std::pair<int, std::string>> pairs;
    ReadProblem problem;
};

Read readAll(const std::string& bytes) {
    MemorySource source(bytes);
    PairReader reader(source);
    Read r;
    Pair p;
    while (reader.next(p)) r.pairs.emplace_back(p.code, std::string(p.value));
    r.problem = reader.problem();
    return r;
}

using Pairs = std::vector<std::pair<int, std::string>>;

struct PairCase {
    const char* name;
    std::string bytes;
    Pairs expected;
    ReadProblem problem;
};

class PairCases : public testing::TestWithParam<PairCase> {};

TEST_P(PairCases, ReadAsExpected) {
    const PairCase& c = GetParam();
    const Read r = readAll(c.bytes);
    EXPECT_EQ(r.pairs, c.expected);
    EXPECT_EQ(r.problem, c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PairCases,
    testing::Values(
        PairCase{"Lf", "0\nSECTION\n2\nENTITIES\n", {{0, "SECTION"}, {2, "ENTITIES"}}, ReadProblem::None},
        PairCase{"CrLf", "0\r\nSECTION\r\n2\r\nENTITIES\r\n", {{0, "SECTION"}, {2, "ENTITIES"}}, ReadProblem::None},
        PairCase{"MixedEnds", "0\r\nLINE\n10\r\n1.5\n", {{0, "LINE"}, {10, "1.5"}}, ReadProblem::None},
        PairCase{"BlanksAroundCodes", "  0\nLINE\n\t10 \n2\n+20\n3\n", {{0, "LINE"}, {10, "2"}, {20, "3"}},
                 ReadProblem::None},
        // Values keep their blanks: text may begin with spaces.
        PairCase{"ValueKeptWhole", "1\n  two words \n", {{1, "  two words "}}, ReadProblem::None},
        PairCase{"EmptyValue", "1\n\n0\nEOF\n", {{1, ""}, {0, "EOF"}}, ReadProblem::None},
        PairCase{"LastLineUnterminated", "0\nEOF", {{0, "EOF"}}, ReadProblem::None},
        PairCase{"CodeWithoutValue", "0\nEOF\n999\n", {{0, "EOF"}}, ReadProblem::None},
        PairCase{"TrailingBlankLines", "0\nEOF\n\n\n", {{0, "EOF"}}, ReadProblem::None},
        PairCase{"ByteOrderMark", "\xEF\xBB\xBF" "0\nSECTION\n", {{0, "SECTION"}}, ReadProblem::None},
        PairCase{"NotACode", "0\nLINE\nhello\nworld\n", {{0, "LINE"}}, ReadProblem::NotDxf},
        PairCase{"CodeOutOfRange", "99999999999\nx\n", {}, ReadProblem::NotDxf},
        PairCase{"BlankLineThenMore", "0\nLINE\n\n10\n", {{0, "LINE"}}, ReadProblem::NotDxf},
        PairCase{"Binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0", 24), {}, ReadProblem::Binary},
        PairCase{"Empty", "", {}, ReadProblem::None}),
    [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST(PairReader, LinesLongerThanItsBlockAreWhole) {
    const std::string text(3 << 20, 'x');  // three times the block the reader asks for
    const Read r = readAll("1\n" + text + "\r\n0\nEOF\n");
    ASSERT_EQ(r.pairs.size(), 2u);
    EXPECT_EQ(r.pairs[0].second, text);
    EXPECT_EQ(r.pairs[1], (std::pair<int, std::string>{0, "EOF"}));
}

TEST(PairReader, PairsAcrossBlockBoundaries) {
    // Many short pairs: every block boundary falls somewhere inside a pair.
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += "10\r\n" + std::to_string(i) + ".25\r\n";
    const Read r = readAll(bytes);
    ASSERT_EQ(r.pairs.size(), 200000u);
    for (int i = 0; i < 200000; i += 997) EXPECT_EQ(r.pairs[static_cast<std::size_t>(i)].second, std::to_string(i) + ".25");
}

TEST(Numbers, RealValues) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},     {"  -2.25  ", -2.25}, {"+3", 3.0},          {"1E3", 1000.0},
        {"1D3", 1000.0},  {"2.5d-1", 0.25},     {"junk", 7.0},         {"", 7.0},
        {"1e999", INFINITY}, {"-1e999", -INFINITY}, {"1e-999", 0.0}, {"12abc", 12.0},
    };
    for (const Case& c : cases) EXPECT_EQ(cad::ParseReal(c.text, 7.0), c.value) << c.text;
}

TEST(Numbers, IntegerValues) {
    EXPECT_EQ(cad::ParseInteger(" 42 "), 42);
    EXPECT_EQ(cad::ParseInteger("-7"), -7);
    EXPECT_EQ(cad::ParseInteger("3.9"), 3);
    EXPECT_EQ(cad::ParseInteger("x", -1), -1);
    EXPECT_EQ(cad::ParseInteger("99999999999999"), 2147483647);
    EXPECT_EQ(cad::ParseInteger("-99999999999999999999999"), -2147483647 - 1);
}

}  // namespace

namespace {

// Hands out its bytes a few at a time, so no pair ever lies whole in the
// reader's block and every pair takes the careful path.
class TrickleSource : public cad::ByteSource {
public:
    explicit TrickleSource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, bytes_.size(), std::size_t{3}});
        std::copy_n(bytes_.data(), n, buffer);
        bytes_.remove_prefix(n);
        return n;
    }

private:
    std::string_view bytes_;
};

// The line that begins at offset in bytes, without its line end.
std::string lineAt(const std::string& bytes, std::size_t offset) {
    std::string line = bytes.substr(offset, bytes.find('\n', offset) - offset);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Reads bytes whole and a few at a time: every pair, line number, offset,
// number value and the outcome must agree, and each offset must be where
// the pair's code line and value line stand.
void expectQuickAsCareful(const std::string& bytes) {
    cad::MemorySource whole(bytes);
    TrickleSource trickle(bytes);
    cad::PairReader quick(whole), careful(trickle);
    cad::Pair a, b;
    for (;;) {
        const bool more = quick.next(a);
        ASSERT_EQ(more, careful.next(b));
        if (!more) break;
        ASSERT_EQ(a.code, b.code);
        ASSERT_EQ(a.value, b.value);
        ASSERT_EQ(quick.line(), careful.line());
        ASSERT_EQ(quick.offset(), careful.offset());
        const std::string codeLine = lineAt(bytes, quick.offset());
        int code = 0;
        ASSERT_TRUE(cad::ParseGroupCode(codeLine, code) && code == a.code) << "'" << codeLine << "'";
        ASSERT_EQ(lineAt(bytes, bytes.find('\n', quick.offset()) + 1), b.value);
        // The Pair form reads past the value's end, the text form never does.
        const double number = cad::ParseReal(a, -7.0);
        ASSERT_TRUE(std::bit_cast<std::uint64_t>(number) ==
                    std::bit_cast<std::uint64_t>(cad::ParseReal(std::string(b.value), -7.0)))
            << "'" << b.value << "'";
    }
    EXPECT_EQ(quick.problem(), careful.problem());
}

TEST(PairReader, TheQuickPathReadsWhatTheCarefulPathReads) {
    expectQuickAsCareful("  0\r\nSECTION\n2\n ENTITIES \n-5\n\n10\r\n1.5\r\n +20\n2\n\t30\n3\n 999 \nnote\r\n0\nEOF");
}

// Pairs in every form the quick ways take or turn down: codes with and
// without blanks, of up to nine digits, signed, with a trailing blank or CR;
// values of every length around the 32 bytes looked at once, numbers of up
// to nine digits on either side of the point, with signs, blanks and
// exponents; LF and CR LF; a last line with or without its end.
TEST(PairReader, RandomPairsReadAlikeOnEveryPath) {
    std::uint64_t state = 2026;
    const auto random = [&](std::uint64_t bound) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return (state >> 33) % bound;
    };
    const auto digits = [&](std::uint64_t most) {
        std::string d;
        for (std::uint64_t n = random(most + 1); n > 0; --n) d += static_cast<char>('0' + random(10));
        return d;
    };
    for (int file = 0; file < 200; ++file) {
        std::string bytes;
        for (int pair = 0; pair < 60; ++pair) {
            const char* end = random(3) == 0 ? "\n" : "\r\n";
            const char* codeForms[] = {"", " ", "  ", "        ", "\t", "-", "+"};
            std::string code = codeForms[random(7)] + digits(random(4) == 0 ? 9 : 3);
            if (random(10) == 0) code += random(2) ? " " : "\r";
            std::string value;
            switch (random(4)) {
            case 0:  // a text of any length around the look
                value = std::string(random(40), static_cast<char>('A' + random(26)));
                break;
            default:  // a number
                if (random(12) == 0) value += ' ';
                value += random(3) == 0 ? "-" : random(8) == 0 ? "+" : "";
                value += digits(random(4) == 0 ? 9 : 7);
                if (random(4) != 0) value.append(".").append(digits(random(4) == 0 ? 9 : 7));
                if (random(12) == 0) value += random(2) ? "E3" : " ";
                break;
            }
            bytes.append(code).append(end).append(value).append(end);
        }
        if (random(2)) bytes.resize(bytes.size() - 1 - random(3));  // an unfinished last line
        SCOPED_TRACE(bytes);
        expectQuickAsCareful(bytes);
    }
}

TEST(Numbers, ShortDecimalsConvertExactlyAsTheFullConversion) {
    // Random short decimals of every length and position of the point, and the edges of the short path.
    std::uint64_t state = 12345;
    const auto random = [&] { return state = state * 6364136223846793005u + 1442695040888963407u; };
    std::vector<std::string> texts = {"0", "-0", "0.1", "123456789012345", "1234567890123456", "0.000000000000001",
                                      "999999999999999.", ".5", "-.25", "7."};
    for (int i = 0; i < 200000; ++i) {
        const int digits = static_cast<int>(random() % 15) + 1;
        std::string t = random() % 2 ? "-" : "";
        const int point = static_cast<int>(random() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point) t += '.';
            t += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double expected = 0.0;
        std::from_chars(t.data(), t.data() + t.size(), expected);
        EXPECT_EQ(cad::ParseReal(t), expected) << t;
    }
}

}  // namespace
