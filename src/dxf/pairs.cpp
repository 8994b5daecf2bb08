// Group-pair reader and keyword table. See pairs.h.
#include "dxf/pairs.h"

#include "dxf/fields.h"
#include "dxf/state.h"
#include "platform/base/messages.h"
#include "platform/base/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kShortLine = kLineWrittenBytes;  // copied whole: two moves
constexpr int kKeywordWord = 8;  // bytes of a keyword compared at once
static_assert(kLineBufferSize >= kKeywordWord, "a value line is read a word at a time");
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

// Finds the CR LF of the first two lines of a view of n bytes (readable up to
// kViewSlack bytes past n) when both end within its first kShortPair bytes:
// every CR followed by LF among them is found with one set of comparisons.
// *first and *second are the indices of their CRs. Returns false otherwise.
constexpr std::size_t kShortPair = 32;
static_assert(kViewSlack >= kShortPair + 1, "the LF after the last CR is read past the view");
bool findShortPair(const char* bytes, std::size_t n, std::size_t* first, std::size_t* second) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    auto ends = [&](std::size_t o) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + o + 1));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, cr), _mm_cmpeq_epi8(next, lf))));
    };
    std::uint32_t mask = ends(0) | ends(16) << 16;
#else
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < kShortPair; ++k)
        if (bytes[k] == '\r' && bytes[k + 1] == '\n') mask |= std::uint32_t{1} << k;
#endif
    // Only a CR whose LF lies inside the view ends a line.
    if (n == 0) return false;
    if (n <= kShortPair) mask &= (std::uint32_t{1} << (n - 1)) - 1;
    if ((mask & (mask - 1)) == 0) return false;  // fewer than two
    *first = static_cast<std::size_t>(std::countr_zero(mask));
    *second = static_cast<std::size_t>(std::countr_zero(mask & (mask - 1)));
    return true;
}

// For each group code, what a scan of KeywordTable in order would find: the
// keyword rows that come before the code's first wildcard row, then that
// wildcard row, which matches any value. The keyword rows are kept by the
// first byte of their text, in table order, since a value can only equal a
// keyword that begins with its own first byte: a lookup compares the value
// against at most kSameFirstByte texts instead of every keyword of its code.
// Computed from the table at compile time.
struct RowIndex {
    static constexpr int kCodes = 128;        // every code of the table is below this
    static constexpr int kSameFirstByte = 2;  // most keywords of one code that share a first byte
    // Only the few codes with keyword rows get a table of 256 first bytes.
    static constexpr int kKeywordCodes = 4;
    struct Candidates {
        std::array<std::int8_t, kSameFirstByte> rows;  // 0-based rows, -1 past the last
    };
    std::array<std::int8_t, kCodes> group{};  // the code's keyword group, or -1 for none
    std::array<std::array<Candidates, 256>, kKeywordCodes> byFirstByte{};
    std::array<PairKind, kCodes> wildcard{};  // the first wildcard row's kind, or KIND_NONE
    // Each keyword's first kKeywordWord bytes as one word and its length,
    // for comparing a line of known length with one load.
    std::array<std::uint64_t, kKeywordRows> word{};
    std::array<std::uint8_t, kKeywordRows> length{};

    constexpr RowIndex() {
        wildcard.fill(KIND_NONE);
        group.fill(-1);
        for (auto& table : byFirstByte)
            for (Candidates& c : table) c.rows.fill(-1);
        int groups = 0;
        for (int r = 0; r < kKeywordRows; ++r) {
            const int code = KeywordTable[r].code;
            if (code < 0 || code >= kCodes) throw "keyword codes index the table directly";
            if (wildcard[code] != KIND_NONE) continue;  // rows after a wildcard row never win
            const char* text = KeywordTable[r].text;
            if (text[0] == '#' && text[1] == '\0') {
                wildcard[code] = static_cast<PairKind>(r + 1);
                continue;
            }
            if (group[code] < 0) {
                if (groups == kKeywordCodes) throw "more codes with keywords than kKeywordCodes";
                group[code] = static_cast<std::int8_t>(groups++);
            }
            std::array<char, kKeywordWord> head{};
            for (int b = 0; b < kKeywordWord && text[b] != '\0'; ++b) head[b] = text[b];
            if (text[std::min(kKeywordWord, 79)] != '\0') throw "keywords are compared as one word";
            word[r] = std::bit_cast<std::uint64_t>(head);
            while (text[length[r]] != '\0') ++length[r];
            Candidates& c = byFirstByte[group[code]][static_cast<unsigned char>(text[0])];
            int k = 0;
            while (k < kSameFirstByte && c.rows[k] >= 0) ++k;
            if (k == kSameFirstByte) throw "more keywords with one first byte than kSameFirstByte";
            c.rows[k] = static_cast<std::int8_t>(r);
        }
    }
};

constexpr RowIndex kRowIndex;

// Masks for the first n bytes of a word, n = 0 to kKeywordWord, in memory order.
constexpr std::array<std::uint64_t, kKeywordWord + 1> kLeadingBytes = [] {
    std::array<std::uint64_t, kKeywordWord + 1> masks{};
    for (int n = 0; n <= kKeywordWord; ++n) {
        std::array<unsigned char, kKeywordWord> bytes{};
        for (int b = 0; b < n; ++b) bytes[b] = 0xFF;
        masks[n] = std::bit_cast<std::uint64_t>(bytes);
    }
    return masks;
}();

// ParseGroupCode for a code line of codeLength bytes ended by a zero byte:
// the usual right-aligned forms "  d" and " dd" read directly, every other
// line parsed.
int groupCodeOf(const char* codeLine, std::size_t codeLength) {
    if (codeLength == 3 && codeLine[0] == ' ') {
        const unsigned tens = static_cast<unsigned char>(codeLine[1]) - unsigned{'0'};
        const unsigned units = static_cast<unsigned char>(codeLine[2]) - unsigned{'0'};
        if (units < 10) {
            if (codeLine[1] == ' ') return static_cast<int>(units);
            if (tens < 10) return static_cast<int>(tens * 10 + units);
        }
    }
    return ParseGroupCode(codeLine);
}

// ClassifyPair for a code line of codeLength bytes and a value line of
// kLineBufferSize bytes whose text, up to its first zero byte, is at most
// length bytes: one keyword is found by a masked comparison of one word
// instead of byte by byte.
PairKind classifyLine(const char* codeLine, std::size_t codeLength, const char* valueLine, std::size_t length) {
    const int code = groupCodeOf(codeLine, codeLength);
    if (code < 0 || code >= RowIndex::kCodes) return KIND_NONE;
    const RowIndex& index = kRowIndex;
    const int group = index.group[code];
    if (group >= 0) {
        std::uint64_t value;
        std::memcpy(&value, valueLine, sizeof value);  // the buffer is longer than a word
        const auto& candidates = index.byFirstByte[group][static_cast<unsigned char>(valueLine[0])].rows;
        for (const int r : candidates) {
            if (r < 0) break;
            const std::size_t k = index.length[r];
            // Equal texts: the keyword's bytes, then the end of the line or
            // a zero byte written in it.
            if (k <= length && ((value ^ index.word[r]) & kLeadingBytes[k]) == 0 &&
                (k == length || valueLine[k] == '\0'))
                return static_cast<PairKind>(r + 1);
        }
    }
    return index.wildcard[code];
}

// Copies a line of length bytes from a file view into a line buffer of
// kLineBufferSize bytes and ends it with a zero byte. A short line is copied
// as a fixed 32 bytes, which compiles to two moves: the view is readable
// that far and the buffer is that large.
void copyLine(char* buffer, const char* bytes, std::size_t length) {
    if (length <= kShortLine) {
        std::memcpy(buffer, bytes, kShortLine);
    } else {
        // A line never fills its buffer (the window is one byte shorter); the bound says so.
        length = std::min<std::size_t>(length, kLineBufferSize - 1);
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

// The CRs that end a pair's two lines in a view of n bytes when each line
// ends with CR LF inside its own window, as the line reader reads them:
// *first the code line's, *second the value line's, both counted from
// bytes. false otherwise (an overlong line, the end of the input).
bool findPairEnds(const char* bytes, std::size_t n, std::size_t* first, std::size_t* second) {
    constexpr std::size_t window = kLineBufferSize - 1;
    const std::size_t n1 = std::min(n, window);
    const std::size_t i = findCrLf(bytes, n1);
    if (i == n1) return false;
    const std::size_t n2 = std::min(n - (i + 2), window);
    const std::size_t j = findCrLf(bytes + i + 2, n2);
    if (j == n2) return false;
    *first = i;
    *second = i + 2 + j;
    return true;
}

// Copies the two lines of a pair into the line buffers: the code line of
// codeLength bytes at bytes, the value line after its CR LF.
void copyPair(const char* bytes, std::size_t codeLength, std::size_t valueLength, char* codeLine, char* valueLine) {
    copyLine(codeLine, bytes, codeLength);
    copyLine(valueLine, bytes + codeLength + 2, valueLength);
}

// Copies a pair whose lines end at first and second (see findShortPair)
// into the line buffers, and classifies it.
PairKind copyShortPair(const char* bytes, std::size_t first, std::size_t second, char* codeLine, char* valueLine) {
    const std::size_t length = second - (first + 2);
    copyPair(bytes, first, length, codeLine, valueLine);
    return classifyLine(codeLine, first, valueLine, length);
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
    // else takes the line reader's own way, line by line, from the same
    // position.
    bool error = false;
    const auto bytes = _lview(file, 2 * (kLineBufferSize - 1), &error);
    std::size_t first, second;
    if (!error && findPairEnds(bytes.data(), bytes.size(), &first, &second)) {
        copyPair(bytes.data(), first, second - (first + 2), codeLine, valueLine);
        _llseek(file, static_cast<std::int64_t>(second + 2), 1);
        return 1;
    }
    if (ReadPairLine(codeLine, kLineBufferSize, file, messages) == 0) return 0;
    return ReadPairLine(valueLine, kLineBufferSize, file, messages) == 0 ? 0 : 1;
}

bool IsNumberKind(PairKind kind) {
    switch (kind) {
    case KIND_X10:
    case KIND_Y20:
    case KIND_X11:
    case KIND_Y21:
    case KIND_CODE40:
    case KIND_CODE50:
    case KIND_CODE51:
        return true;
    default:
        return false;
    }
}

namespace {

// A short pair found ahead: where it starts in its block, its two lines'
// lengths, its kind and, for a kind that has one, its number.
struct PreparedPair {
    std::uint32_t offset;
    std::uint8_t codeLength;
    std::uint8_t valueLength;
    PairKind kind;
    double number;
};
static_assert(kShortPair < 256, "a short pair's line lengths fit a byte");

}  // namespace

// Aligned to its own cache lines: the reader moves the cursor of one block
// while the helper fills the other.
struct alignas(64) PairPreparer::Block {
    // Enough for the pairs of most of a block of ordinary DXF (about 15
    // bytes a pair); the pairs past it are left to the reader.
    static constexpr std::uint32_t kCapacity = 1u << 16;

    const char* body = nullptr;      // the block's first byte
    std::uint32_t count = 0;         // pairs found
    std::uint32_t next = 0;          // where the reader's next pair is looked for first
    std::uint64_t* taken = nullptr;  // the preparer's count of pairs the reader took
    std::unique_ptr<PreparedPair[]> pairs;  // made for the first block: a small file never needs them

    // The pair found at byte at of the block, if any. The reader usually
    // asks for the pair after the last one it took, or for a position
    // before that one and after the one before it; anything else is looked
    // up.
    const PreparedPair* find(const char* at) {
        if (at < body) return nullptr;  // the end of the block before, put in front of this one
        const auto offset = static_cast<std::uint64_t>(at - body);
        std::uint32_t k = next;
        const bool inStep = (k < count && pairs[k].offset == offset) ||
                            ((k == count || offset < pairs[k].offset) && (k == 0 || pairs[k - 1].offset < offset));
        if (!inStep) {
            const auto found = std::partition_point(pairs.get(), pairs.get() + count,
                                                    [&](const PreparedPair& p) { return p.offset < offset; });
            k = static_cast<std::uint32_t>(found - pairs.get());
        }
        next = k;
        if (k == count || pairs[k].offset != offset) return nullptr;
        next = k + 1;
        ++*taken;
        return &pairs[k];
    }
};

namespace {

// Where in bytes[from, limit) a pair surely starts: a line of blanks and
// "0" after a CR LF, followed by a line that begins with a letter (an
// entity's or a section's name, which a group code line never is). limit
// when there is none.
std::size_t findZeroPair(const char* bytes, std::size_t from, std::size_t limit) {
    for (std::size_t p = from; p < limit;) {
        const void* lf = std::memchr(bytes + p, '\n', limit - p);
        if (lf == nullptr) return limit;
        const std::size_t line = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
        p = line;
        if (line < 2 || bytes[line - 2] != '\r') continue;
        std::size_t q = line;
        while (q < limit && bytes[q] == ' ') ++q;
        if (q + 4 < limit && bytes[q] == '0' && bytes[q + 1] == '\r' && bytes[q + 2] == '\n' &&
            static_cast<unsigned char>((bytes[q + 3] | 0x20) - 'a') < 26)
            return line;
    }
    return limit;
}

}  // namespace

PairPreparer::PairPreparer(HFILE file) : file_(file) {
    for (auto& block : blocks_) {
        block = std::make_unique<Block>();
        block->taken = &taken_;
    }
    _lprepare(file_, this);
}

PairPreparer::~PairPreparer() { _lprepare(file_, nullptr); }

void* PairPreparer::prepare(int slot, const char* bytes, std::size_t length, std::int64_t, bool end) {
    Block& out = *blocks_[slot];
    out.body = bytes;
    out.next = 0;
    // Without memory for them, no pairs are found: the reader reads them all.
    if (!out.pairs) out.pairs.reset(new (std::nothrow) PreparedPair[Block::kCapacity]);
    if (!out.pairs) return nullptr;
    PreparedPair* const pairs = out.pairs.get();
    std::uint32_t count = 0;
    // The reader reads a pair from this block when a whole view fits in it
    // (or the file ends in it); a view always covers the same bytes.
    constexpr std::size_t window = 2 * (kLineBufferSize - 1);
    const std::size_t limit = end ? length : length >= window ? length - window + 1 : 0;
    char codeLine[kLineBufferSize];
    char valueLine[kLineBufferSize];
    // The second half: the reader reads the first half itself meanwhile, and
    // the two take about as long (the helper also copies the next block in).
    for (std::size_t p = findZeroPair(bytes, length / 2, limit);
         p < limit && count < Block::kCapacity;) {
        const std::size_t n = std::min(window, length - p);
        __builtin_prefetch(bytes + p + kScanPrefetch);
        std::size_t first, second;
        if (findShortPair(bytes + p, n, &first, &second)) {
            const PairKind kind = copyShortPair(bytes + p, first, second, codeLine, valueLine);
            pairs[count++] = {static_cast<std::uint32_t>(p), static_cast<std::uint8_t>(first),
                              static_cast<std::uint8_t>(second - (first + 2)), kind,
                              IsNumberKind(kind) ? ParseDxfValueLine(valueLine) : 0.0};
            p += second + 2;
            continue;
        }
        // A longer pair is stepped over as the reader reads it, when both of
        // its lines end inside their windows; after anything else the search
        // goes on from the next pair it is sure of.
        p = findPairEnds(bytes + p, n, &first, &second) ? p + second + 2 : findZeroPair(bytes, p + 1, limit);
    }
    out.count = count;
    return &out;
}

namespace {

// A pair that is not short: read and classified as the two calls would.
[[gnu::noinline]] int readLongPair(char* codeLine, char* valueLine, PairKind* kind, HFILE file,
                                   LineMessages messages, double* number) {
    if (ReadGroupPair(codeLine, valueLine, file, messages) == 0) return 0;
    *kind = ClassifyPair(codeLine, valueLine);
    if (number != nullptr && IsNumberKind(*kind)) *number = ParseDxfValueLine(valueLine);
    return 1;
}

}  // namespace

// Flattened, so the file layer's view and seek are inlined into it, and
// itself inlined into the loops that read pairs (the interpreter's and the
// field readers') when the program is optimised as a whole at link time:
// no call, and no saving of registers, for every pair. In other builds it
// is an ordinary call, which GCC warns of for a function it must inline;
// the warning is expected there.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::flatten, gnu::always_inline]] int ReadClassifiedPair(char* codeLine, char* valueLine, PairKind* kind, HFILE file,
                                                            LineMessages messages, double* number) {
    // A pair the preparer found is only copied; a short pair, the common
    // case, is found, copied and classified from one look at the file;
    // anything else is read and classified as the two calls would.
    bool error = false;
    const auto bytes = _lview(file, 2 * (kLineBufferSize - 1), &error);
    if (!error) {
        __builtin_prefetch(bytes.data() + kScanPrefetch);
        if (auto* prepared = static_cast<PairPreparer::Block*>(_lprepared(file))) {
            if (const PreparedPair* pair = prepared->find(bytes.data())) {
                _llseek(file, std::int64_t{pair->codeLength} + pair->valueLength + 4, 1);
                copyPair(bytes.data(), pair->codeLength, pair->valueLength, codeLine, valueLine);
                *kind = pair->kind;
                if (number != nullptr && IsNumberKind(pair->kind)) *number = pair->number;
                return 1;
            }
        }
        std::size_t first, second;
        if (findShortPair(bytes.data(), bytes.size(), &first, &second)) {
            // The move first: the view stays valid, and the file is looked up
            // once for both.
            _llseek(file, static_cast<std::int64_t>(second + 2), 1);
            *kind = copyShortPair(bytes.data(), first, second, codeLine, valueLine);
            if (number != nullptr && IsNumberKind(*kind)) *number = ParseDxfValueLine(valueLine);
            return 1;
        }
    }
    return readLongPair(codeLine, valueLine, kind, file, messages, number);
}
#pragma GCC diagnostic pop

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
    const int group = index.group[code];
    if (group >= 0) {
        const auto& candidates = index.byFirstByte[group][static_cast<unsigned char>(valueLine[0])].rows;
        for (const int r : candidates) {
            if (r < 0) break;
            if (sameText(KeywordTable[r].text, valueLine)) return static_cast<PairKind>(r + 1);
        }
    }
    return index.wildcard[code];
}
