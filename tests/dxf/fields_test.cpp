// Value conversion and the three field readers: what they take, skip and go
// back for, and where they leave the file position.
#include "dxf/fields.h"
#include "platform/base/messages.h"
#include "support/handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(ParseDxfNumber, DecimalForms) {
    struct Case {
        const char* text;
        double value;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"0", 0.0},
        {"1.5", 1.5},
        {"  \t-2.25", -2.25},
        {"\r\n\v\f7", 7.0},
        {"+3", 3.0},
        {"1.", 1.0},
        {".5", 0.5},
        {"-.5", -0.5},
        {"1.5D2", 150.0},
        {"1.5d-1", 0.15},
        {"2E3", 2000.0},
        {"2e+3", 2000.0},
        {"+1.5D2", 150.0},
        {"12abc", 12.0},
        {"3e", 3.0},           // an exponent letter without digits is not part of the number
        {"3e+", 3.0},
        {"4D", 4.0},
        {"", 0.0},
        {"abc", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"+.e5", 0.0},
        {"inf", 0.0},
        {"-infinity", 0.0},
        {"nan", 0.0},
        {"0x10", 0.0},
        {"1e400", inf},
        {"-1D400", -inf},
        {"1e-400", 0.0},
        {"4.9e-324", 4.9e-324},  // the smallest subnormal survives
        {"0.1", 0.1},
        {"123456789012345678901234567890", 123456789012345678901234567890.0},
        // around the limits of the short exact conversion
        {"-0", -0.0},
        {"-0.000e5", -0.0},
        {"100.500000", 100.5},
        {"0.000001234", 0.000001234},
        {"123456789012345", 123456789012345.0},
        {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: halfway, to even
        {"9007199254740995", 9007199254740996.0},
        {"1e22", 1e22},
        {"1e23", 1e23},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"2.2250738585072011e-308", 2.2250738585072011e-308},
    };
    for (const Case& c : cases) {
        const double got = ParseDxfNumber(c.text);
        EXPECT_EQ(got, c.value) << "'" << c.text << "'";
        EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << "'" << c.text << "'";
    }
}

TEST(ParseDxfNumber, ThousandsOfDigitsAreCorrectlyRounded) {
    // 0.1 followed by 2000 zeros and a 1 is just above 0.1: rounds to 0.1.
    EXPECT_EQ(ParseDxfNumber(("0.1" + std::string(2000, '0') + "1").c_str()), 0.1);
    // 1 followed by 400 zeros overflows.
    EXPECT_TRUE(std::isinf(ParseDxfNumber(("1" + std::string(400, '0')).c_str())));
    // Halfway between 1 and the next double, plus a tiny bit far down: rounds up.
    const std::string halfwayUp = "1.00000000000000011102230246251565404236316680908203125" + std::string(300, '0') + "1";
    EXPECT_EQ(ParseDxfNumber(halfwayUp.c_str()), std::nextafter(1.0, 2.0));
}

// Pairs written as "code\r\nvalue\r\n" from a list of (code, value).
std::string pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::string out;
    for (auto [code, value] : list) out += std::string(code) + "\r\n" + value + "\r\n";
    return out;
}

// An open file over content for one test, and the pair that follows the
// reader's position.
class OpenDxf {
public:
    explicit OpenDxf(const std::string& content) : file_(_lopen(dir_.write("f.dxf", content).c_str(), OF_READ)) {}
    ~OpenDxf() { _lclose(file_); }
    HFILE file() const { return file_; }
    // The code and value of the next pair, or "end".
    std::string nextPair() {
        char code[kLineBufferSize], value[kLineBufferSize];
        if (ReadPairLine(code, kLineBufferSize, file_) == 0) return "end";
        if (ReadPairLine(value, kLineBufferSize, file_) == 0) return "end";
        return std::string(code) + " " + value;
    }

private:
    TempDir dir_;
    HFILE file_;
};

constexpr double kUntouched = -777.0;

TEST(ReadPoint, WorkedSequences) {
    struct Case {
        const char* name;
        std::string content;
        double x, y;       // after the first reader
        std::string next;  // the pair the caller reads next
    };
    const Case cases[] = {
        {"a LINE's start point", pairs({{"8", "0"}, {"10", "1"}, {"20", "2"}, {"30", "0"}, {"11", "3"}, {"21", "4"}}),
         1, 2, "30 0"},
        {"end-point codes", pairs({{"11", "5"}, {"21", "6"}, {"0", "LINE"}}), 5, 6, "0 LINE"},
        {"layer between X and Y", pairs({{"10", "1"}, {"8", "L"}, {"20", "2"}, {"0", "X"}}), 1, 2, "0 X"},
        {"unclassified pairs anywhere", pairs({{"62", "1"}, {"10", "1"}, {"6", "D"}, {"20", "2"}, {"39", "3"}}), 1, 2, "39 3"},
        {"two X pairs in a row", pairs({{"10", "1"}, {"11", "9"}, {"20", "2"}}), 9, kUntouched, "20 2"},
        {"foreign after one take goes back once", pairs({{"10", "1"}, {"70", "0"}, {"20", "2"}}), 1, kUntouched, "70 0"},
        {"foreign before any take leaves everything", pairs({{"70", "1"}, {"10", "1"}, {"20", "2"}}), kUntouched,
         kUntouched, "70 1"},
        {"end of input inside the reader", pairs({{"10", "1"}, {"62", "1"}}), 1, kUntouched, "end"},
        {"code line without value", pairs({{"10", "1"}}) + "20\r\n", 1, kUntouched, "end"},
        {"entity of another type is skipped", pairs({{"10", "1"}, {"0", "CIRCLE"}, {"20", "2"}}), 1, 2, "end"},
        {"value that is no number stores 0", pairs({{"10", "abc"}, {"20", " 2"}}), 0, 2, "end"},
    };
    for (const Case& c : cases) {
        OpenDxf f(c.content);
        double x = kUntouched, y = kUntouched;
        EXPECT_EQ(ReadPoint(f.file(), &x, &y), 1) << c.name;
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(f.nextPair(), c.next) << c.name;
    }
}

TEST(ReadPoint, SecondReaderOfALineTakesTheEndPoint) {
    OpenDxf f(pairs({{"8", "0"}, {"10", "1"}, {"20", "2"}, {"30", "0"}, {"11", "3"}, {"21", "4"}, {"31", "0"}, {"0", "LINE"}}));
    double x = 0, y = 0;
    ReadPoint(f.file(), &x, &y);
    ReadPoint(f.file(), &x, &y);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    EXPECT_EQ(f.nextPair(), "31 0");
}

TEST(ReadArcFields, WorkedSequences) {
    {
        OpenDxf f(pairs({{"8", "0"}, {"10", "1"}, {"20", "2"}, {"30", "0"}, {"40", "3"}, {"50", "4"}, {"51", "5"}, {"0", "X"}}));
        double v[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        ReadArcFields(f.file(), &v[0], &v[1], &v[2], &v[3], &v[4]);
        EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{1, 2, 3, 4, 5}));
        EXPECT_EQ(f.nextPair(), "0 X");
    }
    {
        // Four taken, then a foreign LINE: back to the start, the X pair
        // again completes the count; the end angle is not written.
        OpenDxf f(pairs({{"10", "1"}, {"20", "2"}, {"40", "3"}, {"50", "4"}, {"0", "LINE"}}));
        double v[5] = {kUntouched, kUntouched, kUntouched, kUntouched, kUntouched};
        ReadArcFields(f.file(), &v[0], &v[1], &v[2], &v[3], &v[4]);
        EXPECT_EQ(std::vector<double>(v, v + 5), (std::vector<double>{1, 2, 3, 4, kUntouched}));
        EXPECT_EQ(f.nextPair(), "20 2");
    }
}

TEST(ReadNamedField, TakesTheWantedKindOnly) {
    struct Case {
        const char* name;
        std::string content;
        PairKind wanted;
        std::string text;
        std::string next;
    };
    const std::string longValue(255, 'v');
    const Case cases[] = {
        {"layer asked for", pairs({{"8", "WALLS"}, {"66", "1"}}), KIND_LAYER, "WALLS", "66 1"},
        {"layer is foreign when 66 is asked for", pairs({{"8", "WALLS"}, {"66", "1"}}), KIND_CODE66, "untouched",
         "8 WALLS"},
        {"unclassified pairs skipped", pairs({{"62", "7"}, {"66", "1"}, {"10", "0"}}), KIND_CODE66, "1", "10 0"},
        {"missing 66: first coordinate is foreign", pairs({{"10", "0"}, {"20", "0"}}), KIND_CODE66, "untouched",
         "10 0"},
        {"255-byte value whole, after the overlong-line message", pairs({{"1", longValue.c_str()}}), KIND_CODE1,
         longValue, "end"},
        {"end of input", pairs({{"62", "7"}}), KIND_CODE40, "untouched", "end"},
    };
    const ScopedMessageBoxHandler answer([](HWND, const char*, const char*, UINT) { return 1; });
    for (const Case& c : cases) {
        OpenDxf f(c.content);
        char text[kLineBufferSize] = "untouched";
        EXPECT_EQ(ReadNamedField(f.file(), c.wanted, text), 1) << c.name;
        EXPECT_EQ(std::string(text), c.text) << c.name;
        EXPECT_EQ(f.nextPair(), c.next) << c.name;
    }
}

}  // namespace

namespace {

// The value-line conversion must give ParseDxfNumber's result bit for bit,
// whatever follows the text's zero byte in the line buffer.
TEST(ParseDxfValueLine, GivesWhatParseDxfNumberGives) {
    std::vector<std::string> texts = {"", "0", "-0", "+0", "-", "+", ".", "-.", "0.", ".0", "1.5", "-2.25", "+3",
                                      " 1.5", "\t2", "1.5D2", "1.5d-1", "2E3", "2e+3", "3e", "4D", "12abc", "1.2.3",
                                      "--1", "+-1", "1e400", "abc", "nan", "inf", "0x10", "458.330695", "-123.4567",
                                      "5000.000000", "0.0", "1234567.1234567", "12345678", "1234567.12345678",
                                      "99999999.9", "9999999.9999999", "0000000.0000001", "1/2", "1:2", "1 2", "7\x80"};
    // Every count of integer and fraction digits around the word of 8, with
    // and without a sign and a point, from two digit patterns.
    for (const char* sign : {"", "-", "+"}) {
        for (int n = 0; n <= 9; ++n) {
            for (int m = -1; m <= 9; ++m) {
                for (const std::string digits : {"123456789", "907060504"}) {
                    std::string text = sign + digits.substr(0, n);
                    if (m >= 0) text += "." + digits.substr(9 - m);
                    texts.push_back(text);
                }
            }
        }
    }
    for (const std::string& text : texts) {
        for (const char after : {'\0', '5', '.', 'E', 'X'}) {
            char line[kLineBufferSize];
            std::memset(line, after, sizeof line);
            std::memcpy(line, text.c_str(), text.size() + 1);
            const double plain = ParseDxfNumber(text.c_str());
            const double fast = ParseDxfValueLine(line);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain))
                << "'" << text << "' followed by '" << after << "'";
        }
    }
}

}  // namespace
