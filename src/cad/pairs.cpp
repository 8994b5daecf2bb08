// The group pairs of a DXF file. See pairs.h.
#include "cad/pairs.h"

#include "platform/base/digits.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cad {

namespace {

constexpr std::size_t kBlock = 1 << 20;           // bytes asked of the source at a time
constexpr std::size_t kShortPair = 32;           // bytes looked at once for a whole pair
constexpr std::size_t kSlack = 64;                // bytes kept readable after those held
static_assert(kSlack >= kValueSlack && kSlack >= kShortPair, "what is read past the bytes held");
constexpr std::size_t kLongestLine = 64u << 20;  // longer lines keep only their first part
constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};
constexpr std::string_view kByteOrderMark{"\xEF\xBB\xBF"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; }

// Bit i set where bytes[i] is LF, for the kShortPair bytes at bytes.
std::uint32_t lineFeeds(const char* bytes) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const auto half = [&](const char* at) {
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), lf)));
    };
    return half(bytes) | half(bytes + 16) << 16;
#else
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < kShortPair; ++i) mask |= static_cast<std::uint32_t>(bytes[i] == '\n') << i;
    return mask;
#endif
}

}  // namespace

std::size_t MemorySource::read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size());
    std::memcpy(buffer, bytes_.data(), n);
    bytes_.remove_prefix(n);
    return n;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool ParseGroupCode(std::string_view text, int& code) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

namespace {

// Exact powers of ten up to the largest a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common short forms, "-123.4567": at most 15 digits and no exponent.
// Both the digits and the power of ten are exact doubles, so one division
// rounds correctly, as a full conversion would. False for anything else.
bool parseShortDecimal(std::string_view text, double& value) {
    const char* p = text.data();
    const char* const e = p + text.size();
    const bool negative = p < e && *p == '-';
    if (negative || (p < e && *p == '+')) ++p;
    const char* const start = p;
    std::uint64_t digits = 0;
    for (; p < e && static_cast<unsigned>(*p - '0') < 10; ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
    std::ptrdiff_t count = p - start, fraction = 0;
    if (p < e && *p == '.') {
        const char* const point = ++p;
        for (; p < e && static_cast<unsigned>(*p - '0') < 10; ++p) digits = digits * 10 + static_cast<unsigned>(*p - '0');
        fraction = p - point;
        count += fraction;
    }
    // Past 15 digits the value may not be exact (and past 19 it wrapped): leave those to the full conversion.
    if (p != e || count == 0 || count > 15) return false;
    value = static_cast<double>(digits) / kExactPowers[fraction];
    if (negative) value = -value;
    return true;
}

// parseShortDecimal for a text followed by at least kValueSlack readable
// bytes, as a pair's value is: up to 7 digits before the point and 7 after
// it are read a word at a time. The same value; false for anything else,
// which then takes the general way.
bool parseShortDecimalWords(std::string_view text, double& value) {
    static_assert(kValueSlack >= 8, "a word is read from the end of a value");
    static constexpr std::uint64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const char* p = text.data();
    const char* const e = p + text.size();
    if (p == e) return false;
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    std::uint64_t integer, fraction = 0;
    const int n = LeadingDigits(p, &integer);  // digits past the end make p overshoot e: refused below
    if (n == 8) return false;
    p += n;
    int m = 0;
    if (p < e && *p == '.') {
        m = LeadingDigits(p + 1, &fraction);
        if (m == 8) return false;
        p += 1 + m;
    }
    if (p != e || n + m == 0) return false;
    value = static_cast<double>(integer * kScales[m] + fraction) / kExactPowers[m];
    if (negative) value = -value;
    return true;
}

}  // namespace

double ParseReal(const Pair& pair, double fallback) {
    double fast;
    if (parseShortDecimalWords(pair.value, fast)) return fast;
    return ParseReal(pair.value, fallback);
}

// Out of line, so that the short way of the Pair form stays a leaf.
[[gnu::noinline]] double ParseReal(std::string_view text, double fallback) {
    double fast;
    if (parseShortDecimal(text, fast)) return fast;
    text = Trimmed(text);
    if (parseShortDecimal(text, fast)) return fast;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data()) return fallback;
    if (end != text.data() + text.size() && (*end == 'D' || *end == 'd')) {
        // An exponent written with D: read it again with E.
        std::string copy(text);
        copy[static_cast<std::size_t>(end - text.data())] = 'E';
        const auto again = std::from_chars(copy.data(), copy.data() + copy.size(), value);
        end = text.data() + (again.ptr - copy.data());
        error = again.ec;
    }
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity or zero, keeping the sign.
        const bool negative = text.front() == '-';
        const std::string_view digits = text.substr(negative ? 1 : 0);
        const auto e = digits.find_first_of("EeDd");
        const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return negative ? -value : value;
    }
    return error == std::errc() ? value : fallback;
}

int ParseInteger(std::string_view text, int fallback) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end == text.data()) return fallback;
    if (error == std::errc::result_out_of_range) return text.front() == '-' ? std::numeric_limits<int>::min()
                                                                           : std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

PairReader::PairReader(ByteSource& source)
    : source_(source),
      // One more byte than a small input holds, so that its end is found by the first read after it.
      block_(std::clamp<std::size_t>(std::min(source.left(), kBlock - 1) + 1, 256, kBlock)),
      buffer_(block_ + kSlack) {}

bool PairReader::fill() {
    if (atEnd_) return false;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        base_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    if (buffer_.size() - end_ < block_ + kSlack) buffer_.resize(std::max(buffer_.size() * 2, end_ + block_ + kSlack));
    const std::size_t n = source_.read(buffer_.data() + end_, buffer_.size() - end_ - kSlack);
    if (n == ByteSource::kReadError) {
        problem_ = ReadProblem::ReadError;
        atEnd_ = true;
        return false;
    }
    if (n == 0) {
        atEnd_ = true;
        return false;
    }
    end_ += n;
    return true;
}

bool PairReader::nextLine(std::string_view& line) {
    std::size_t searched = pos_;  // the bytes from pos_ to here hold no LF
    bool cut = false;             // bytes of this line past kLongestLine were dropped
    for (;;) {
        const void* lf = std::memchr(buffer_.data() + searched, '\n', end_ - searched);
        const bool found = lf != nullptr;
        if (!found) {
            searched = end_;
            if (end_ - pos_ >= kLongestLine) {
                base_ += end_ - (pos_ + kLongestLine);  // the bytes after those kept come from further on
                end_ = searched = pos_ + kLongestLine;
                cut = true;
            }
            const std::size_t moved = pos_;
            if (fill()) {
                searched -= moved;  // fill moved the unread bytes to the front
                continue;
            }
            if (end_ == pos_) return false;  // nothing left
        }
        // The line ends at the LF, or at the end of the input.
        const std::size_t at = found ? static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data()) : end_;
        std::size_t stop = at;
        if (stop > pos_ && buffer_[stop - 1] == '\r') --stop;
        if (cut) stop = std::min(stop, pos_ + kLongestLine);
        line = std::string_view(buffer_.data() + pos_, stop - pos_);
        pos_ = found ? at + 1 : end_;
        ++linesRead_;
        return true;
    }
}

bool PairReader::nextShort(Pair& pair) {
    // Both line ends among the next kShortPair bytes (the bytes held and
    // the slack after them are readable), found by one comparison.
    const char* const p = buffer_.data() + pos_;
    const std::size_t held = end_ - pos_;
    std::uint32_t ends = lineFeeds(p);
    if (held < kShortPair) ends &= (std::uint32_t{1} << held) - 1;
    if ((ends & (ends - 1)) == 0) return false;  // fewer than two
    const auto first = static_cast<std::size_t>(std::countr_zero(ends));
    const auto second = static_cast<std::size_t>(std::countr_zero(ends & (ends - 1)));
    // The code line: blanks, then 1 to 8 digits, then at most a CR.
    const std::size_t codeEnd = first > 0 && p[first - 1] == '\r' ? first - 1 : first;
    std::uint64_t head;
    std::memcpy(&head, p, sizeof head);
    const int blanks = std::countr_zero(head ^ 0x2020202020202020u) / 8;  // 8 when all are
    std::uint64_t code;
    const int digits = LeadingDigits(p + blanks, &code);
    if (digits == 0 || static_cast<std::size_t>(blanks + digits) != codeEnd) return false;
    const std::size_t valueEnd = second > first + 1 && p[second - 1] == '\r' ? second - 1 : second;
    pair.code = static_cast<int>(code);
    pair.value = std::string_view(p + first + 1, valueEnd - (first + 1));
    linesRead_ += 2;
    line_ = linesRead_ - 1;
    pos_ += second + 1;
    return true;
}

bool PairReader::nextFast(Pair& pair) {
    // Both lines must end inside the bytes held, and the code be plain digits.
    const char* p = buffer_.data() + pos_;
    const char* const e = buffer_.data() + end_;
    while (p < e && *p == ' ') ++p;
    const bool negative = p < e && *p == '-';
    p += negative;
    int code = 0, digits = 0;
    for (; p < e && static_cast<unsigned>(*p - '0') < 10 && digits < 9; ++p, ++digits) code = code * 10 + (*p - '0');
    if (digits == 0) return false;
    while (p < e && (*p == ' ' || *p == '\r')) ++p;
    if (p == e || *p != '\n') return false;
    const char* const value = p + 1;
    // Values are mostly short: look at a few bytes before asking memchr.
    const char* lf = value;
    const char* const near = e - value > 32 ? value + 32 : e;
    while (lf < near && *lf != '\n') ++lf;
    if (lf == near) lf = static_cast<const char*>(std::memchr(near, '\n', static_cast<std::size_t>(e - near)));
    if (lf == nullptr) return false;
    const char* stop = lf > value && lf[-1] == '\r' ? lf - 1 : lf;
    pair.code = negative ? -code : code;
    pair.value = std::string_view(value, static_cast<std::size_t>(stop - value));
    linesRead_ += 2;
    line_ = linesRead_ - 1;
    pos_ = static_cast<std::size_t>(lf + 1 - buffer_.data());
    return true;
}

bool PairReader::next(Pair& pair) {
    offset_ = base_ + pos_;
    if (started_ && problem_ == ReadProblem::None && nextShort(pair)) return true;
    return nextOtherwise(pair);
}

[[gnu::noinline]] bool PairReader::nextOtherwise(Pair& pair) {
    if (problem_ != ReadProblem::None) return false;
    if (!started_) {
        started_ = true;
        while (end_ - pos_ < kBinarySentinel.size() && fill()) {
        }
        const std::string_view head(buffer_.data() + pos_, end_ - pos_);
        if (head.starts_with(kBinarySentinel)) {
            problem_ = ReadProblem::Binary;
            return false;
        }
        if (head.starts_with(kByteOrderMark)) pos_ += kByteOrderMark.size();
        offset_ = base_ + pos_;
    }
    if (nextShort(pair) || nextFast(pair)) return true;
    std::string_view codeLine;
    if (!nextLine(codeLine)) return false;
    line_ = linesRead_;
    if (!ParseGroupCode(codeLine, pair.code)) {
        // Blank lines after the last pair are common and harmless.
        bool blank = Trimmed(codeLine).empty();
        for (std::string_view rest; blank && nextLine(rest);) blank = Trimmed(rest).empty();
        if (!blank) problem_ = ReadProblem::NotDxf;
        return false;
    }
    return nextLine(pair.value);
}

}  // namespace cad
