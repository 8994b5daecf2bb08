// Field readers and value conversion. See fields.h.
#include "dxf/fields.h"

#include "platform/base/digits.h"
#include "platform/base/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The rare conversions that from_chars reports out of range (overflow,
// underflow) are done by strtod in the C locale, whatever locale the process
// runs in, which gives the infinities, subnormals and zeros of C.
double convertOutOfRange(const char* first, const char* last) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string copy(first, last);
    return strtod_l(copy.c_str(), nullptr, cLocale);
}

// What a reader does with a pair of a given kind.
enum class Action {
    Foreign,  // go back to the start position
    Skip,     // read on
    Take,     // store the value, count it
};

// The loop all three readers share. decide(kind, valueLine, number) says
// what to do with a pair and stores a taken value (number is the value
// line's number for a kind that has one); target is the count that ends
// the read.
template <class Decide>
int runFieldReader(HFILE file, int target, LineMessages messages, Decide decide) {
    const std::int64_t start = _llseek(file, 0, 1);
    char codeLine[kLineBufferSize];
    char valueLine[kLineBufferSize];
    int count = 0;
    for (;;) {
        PairKind kind;
        double number = 0.0;
        if (ReadClassifiedPair(codeLine, valueLine, &kind, file, messages, &number) == 0) return 1;
        switch (decide(kind, valueLine, number)) {
        case Action::Skip:
            break;
        case Action::Take:
            ++count;
            break;
        case Action::Foreign:
            _llseek(file, start, 0);
            // Nothing taken yet: going back would meet this pair again for
            // ever. Leave it, and everything before it, to the caller.
            if (count == 0) return 1;
            break;
        }
        if (count >= target) return 1;
    }
}

// What ReadPoint does with a pair, and ReadArcFields with all but its own
// three kinds: skips unclassified and layer pairs, takes X from codes 10 and
// 11 and Y from codes 20 and 21; every other kind is foreign.
Action pointAction(PairKind kind, double number, double* x, double* y) {
    switch (kind) {
    case KIND_NONE:
    case KIND_LAYER:
        return Action::Skip;
    case KIND_X10:
    case KIND_X11:
        *x = number;
        return Action::Take;
    case KIND_Y20:
    case KIND_Y21:
        *y = number;
        return Action::Take;
    default:
        return Action::Foreign;
    }
}

}  // namespace

static_assert(kLineWrittenBytes >= 17, "a sign, 7 digits, a point and a word of digits are read");

double ParseDxfValueLine(const char* line) {
    // The common forms, an optional sign, up to 7 digits, and a point with
    // up to 7 more, read a word at a time; they end within the line's first
    // 17 bytes, which the pair reader always writes. The value is what
    // ParseDxfNumber's exact short conversion gives for them; anything else
    // goes to ParseDxfNumber.
    const bool negative = line[0] == '-';
    const char* p = line + (negative || line[0] == '+' ? 1 : 0);
    std::uint64_t integer, fraction = 0;
    const int n = LeadingDigits(p, &integer);
    if (n == 8) return ParseDxfNumber(line);
    p += n;
    int m = 0;
    if (*p == '.') {
        m = LeadingDigits(p + 1, &fraction);
        if (m == 8) return ParseDxfNumber(line);
        p += 1 + m;
    }
    if (n + m == 0 || *p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') return ParseDxfNumber(line);
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    static constexpr std::uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const std::uint64_t mantissa = integer * kScales[m] + fraction;
    if (mantissa == 0) return negative ? -0.0 : 0.0;
    double value = static_cast<double>(mantissa);
    value = m == 0 ? value * kPowers[0] : value / kPowers[m];
    return negative ? -value : value;
}

double ParseDxfNumber(const char* text) {
    // One pass over the text checks the form and gathers the digits into an
    // integer (exact while there are at most 19 of them), with the power of
    // ten it stands for.
    const char* p = text;
    while (isSpace(*p)) ++p;
    const char* first = p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    std::uint64_t mantissa = 0;  // wraps beyond 19 digits; then it is not used
    const char* integer = p;
    for (; isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    int digits = static_cast<int>(p - integer);
    int exponent = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        for (; isDigit(*p); ++p) mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        digits += static_cast<int>(p - fraction);
        exponent = -static_cast<int>(p - fraction);
    }
    if (digits == 0) return 0.0;
    const char* mantissaEnd = p;
    const char* last = mantissaEnd;
    bool fortranExponent = false;
    if (*p == 'E' || *p == 'e' || *p == 'D' || *p == 'd') {
        const char* q = p + 1;
        const bool negativeExponent = *q == '-';
        if (*q == '+' || *q == '-') ++q;
        if (isDigit(*q)) {
            int written = 0;
            for (; isDigit(*q); ++q) written = std::min(written * 10 + (*q - '0'), 100000);
            exponent += negativeExponent ? -written : written;
            fortranExponent = *p == 'D' || *p == 'd';
            last = q;
        }
    }

    // Clinger's fast path: a mantissa of at most 2^53 and a power of ten of
    // at most 22 in size are both exact doubles, so one correctly rounded
    // operation gives the correctly rounded value. Nearly every number of a
    // real drawing takes this way.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (digits <= 19) {
        if (mantissa == 0) return negative ? -0.0 : 0.0;
        if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
            double value = static_cast<double>(mantissa);
            value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
            return negative ? -value : value;
        }
    }

    // The rest goes to from_chars, which takes no leading plus sign and no D
    // exponent: it gets a copy in its own form when the text has either.
    std::string copy;
    if (*first == '+' || fortranExponent) {
        const char* from = *first == '+' ? first + 1 : first;
        copy.assign(from, last);
        if (fortranExponent) copy[static_cast<std::size_t>(mantissaEnd - from)] = 'e';
        first = copy.data();
        last = copy.data() + copy.size();
    }
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) return convertOutOfRange(first, last);
    return value;
}

int ReadPoint(HFILE file, double* x, double* y, LineMessages messages) {
    return runFieldReader(file, 2, messages,
                          [&](PairKind kind, const char*, double number) { return pointAction(kind, number, x, y); });
}

int ReadNamedField(HFILE file, PairKind wanted, char* text, LineMessages messages) {
    return runFieldReader(file, 1, messages, [&](PairKind kind, const char* value, double) {
        if (kind == KIND_NONE) return Action::Skip;
        if (kind != wanted) return Action::Foreign;
        lstrcpy(text, value);
        return Action::Take;
    });
}

int ReadArcFields(HFILE file, double* x, double* y, double* radius, double* startAngle, double* endAngle,
                  LineMessages messages) {
    return runFieldReader(file, 5, messages, [&](PairKind kind, const char*, double number) {
        switch (kind) {
        case KIND_CODE40:
            *radius = number;
            return Action::Take;
        case KIND_CODE50:
            *startAngle = number;
            return Action::Take;
        case KIND_CODE51:
            *endAngle = number;
            return Action::Take;
        default:
            return pointAction(kind, number, x, y);
        }
    });
}
