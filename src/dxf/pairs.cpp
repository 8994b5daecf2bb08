// Group-pair reader and keyword table. See pairs.h.
#include "dxf/pairs.h"

#include "dxf/state.h"
#include "platform/base/messages.h"
#include "platform/base/text.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kShortLine = 32;
static_assert(kViewSlack >= kShortLine, "short lines are copied past their end");

// Finds the first CR that is directly followed by LF within bytes[0, n),
// where bytes is a file view (readable up to kViewSlack bytes past n).
// Returns its index, or n when there is none. Sixteen positions are tested
// at a time: most DXF lines are a few bytes long, and the line reader runs
// for every one of them.
std::size_t findCrLf(const char* bytes, std::size_t n) {
#if defined(__SSE2__)
    static_assert(kViewSlack >= 17, "two overlapping 16-byte loads past the view");
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (std::size_t o = 0; o + 1 < n; o += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o + 1));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf))));
        if (mask != 0) {
            const std::size_t i = o + static_cast<std::size_t>(__builtin_ctz(mask));
            return i + 1 < n ? i : n;
        }
    }
    return n;
#else
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') return i;
    }
    return n;
#endif
}

// For each group code, what a scan of KeywordTable in order would find: the
// keyword rows that come before the code's first wildcard row (tried in
// order), then that wildcard row, which matches any value. Computed from the
// table at compile time.
struct RowIndex {
    static constexpr int kCodes = 128;  // every code of the table is below this
    std::array<std::array<std::int8_t, kKeywordRows>, kCodes> keywords{};  // 0-based rows
    std::array<std::int8_t, kCodes> keywordCount{};
    std::array<PairKind, kCodes> wildcard{};  // the first wildcard row's kind, or KIND_NONE

    constexpr RowIndex() {
        wildcard.fill(KIND_NONE);
        for (int r = 0; r < kKeywordRows; ++r) {
            const int code = KeywordTable[r].code;
            if (code < 0 || code >= kCodes) throw "keyword codes index the table directly";
            if (wildcard[code] != KIND_NONE) continue;  // rows after a wildcard row never win
            if (KeywordTable[r].text[0] == '#' && KeywordTable[r].text[1] == '\0') {
                wildcard[code] = static_cast<PairKind>(r + 1);
            } else {
                keywords[code][keywordCount[code]++] = static_cast<std::int8_t>(r);
            }
        }
    }
};

constexpr RowIndex kRowIndex;

// Copies a line of length bytes from a file view into a line buffer of
// kLineBufferSize bytes and ends it with a zero byte. A short line is copied
// as a fixed 32 bytes, which compiles to two moves: the view is readable
// that far and the buffer is that large.
void copyLine(char* buffer, const char* bytes, std::size_t length) {
    if (length <= kShortLine) {
        std::memcpy(buffer, bytes, kShortLine);
    } else {
        std::memcpy(buffer, bytes, length);
    }
    buffer[length] = '\0';
}

// A full window without CR LF: delivered whole, after the message. Kept out
// of the line reader's hot path.
[[gnu::noinline]] std::int16_t deliverOverlong(char* buffer, const char* bytes, UINT window, HFILE file,
                                               LineMessages messages) {
    std::memcpy(buffer, bytes, window);
    buffer[window] = '\0';
    _llseek(file, window, 1);
    if (messages == LineMessages::Suppress) return 1;
    return static_cast<std::int16_t>(MessageBox(mainWindow, kOverlongLineMessage, nullptr, MB_OK));
}

// Whether two texts are equal: lstrcmp(a, b) == 0, without the call, for the
// short keywords classification compares against.
bool sameText(const char* a, const char* b) {
    while (*a == *b) {
        if (*a == '\0') return true;
        ++a;
        ++b;
    }
    return false;
}

}  // namespace

std::int16_t ReadPairLine(char* buffer, int size, HFILE file, LineMessages messages) {
    assert(size >= 2 && "a line buffer holds at least one byte and the zero");
    const UINT window = static_cast<UINT>(size - 1);
    bool error = false;
    const auto bytes = _lview(file, window, &error);
    const std::size_t n = error ? 0 : bytes.size();

    const std::size_t i = findCrLf(bytes.data(), n);
    if (i < n) {
        if (static_cast<std::size_t>(size) == kLineBufferSize) {
            copyLine(buffer, bytes.data(), i);
        } else {
            std::memcpy(buffer, bytes.data(), i);
            buffer[i] = '\0';
        }
        _llseek(file, static_cast<std::int64_t>(i) + 2, 1);
        return 1;
    }
    if (n < window) {
        // The input has ended: the read consumed what was left, and the
        // unterminated rest is not a line.
        _llseek(file, static_cast<std::int64_t>(n), 1);
        return 0;
    }
    return deliverOverlong(buffer, bytes.data(), window, file, messages);
}

int ReadGroupPair(char* codeLine, char* valueLine, HFILE file, LineMessages messages) {
    // Both lines at once when each ends with CR LF inside its own window:
    // one look at the file and one move instead of two of each. Anything
    // else (an overlong line, the end of the input) takes the line reader's
    // own way, line by line, from the same position.
    constexpr std::size_t window = kLineBufferSize - 1;
    bool error = false;
    const auto bytes = _lview(file, 2 * window, &error);
    if (!error) {
        const std::size_t n = bytes.size();
        const std::size_t n1 = std::min(n, window);
        const std::size_t i = findCrLf(bytes.data(), n1);
        if (i < n1) {
            const char* rest = bytes.data() + i + 2;
            const std::size_t n2 = std::min(n - (i + 2), window);
            const std::size_t j = findCrLf(rest, n2);
            if (j < n2) {
                copyLine(codeLine, bytes.data(), i);
                copyLine(valueLine, rest, j);
                _llseek(file, static_cast<std::int64_t>(i + 2 + j + 2), 1);
                return 1;
            }
        }
    }
    if (ReadPairLine(codeLine, kLineBufferSize, file, messages) == 0) return 0;
    return ReadPairLine(valueLine, kLineBufferSize, file, messages) == 0 ? 0 : 1;
}

std::int16_t ParseGroupCode(const char* codeLine) {
    const char* p = codeLine;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Unsigned arithmetic wraps modulo 2^32, a multiple of 65536, so the low
    // 16 bits come out right for any number of digits.
    std::uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
        ++p;
    }
    if (negative) value = 0u - value;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

PairKind ClassifyPair(const char* codeLine, const char* valueLine) {
    const int code = ParseGroupCode(codeLine);
    if (code < 0 || code >= RowIndex::kCodes) return KIND_NONE;
    const RowIndex& index = kRowIndex;
    for (int k = 0; k < index.keywordCount[code]; ++k) {
        const int r = index.keywords[code][k];
        const char* text = KeywordTable[r].text;
        if (sameText(text, valueLine)) return static_cast<PairKind>(r + 1);
    }
    return index.wildcard[code];
}
