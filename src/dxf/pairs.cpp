// Group-pair reader and keyword table. See pairs.h.
#include "dxf/pairs.h"

#include "dxf/state.h"
#include "platform/messages.h"
#include "platform/text.h"

#include <array>
#include <cassert>
#include <cstring>

const KeywordRow KeywordTable[kKeywordRows] = {
    {0, "SECTION"},  {2, "HEADER"},   {0, "ENDSEC"}, {2, "TABLES"}, {0, "TABLE"},   {2, "VPORT"},
    {70, "#"},       {0, "ENDTAB"},   {9, "$EXTMIN"}, {9, "$EXTMAX"}, {10, "#"},     {20, "#"},
    {2, "ENTITIES"}, {11, "#"},       {21, "#"},     {0, "LINE"},   {0, "ATTDEF"},  {8, "#"},
    {40, "#"},       {1, "#"},        {2, "#"},      {3, "#"},      {50, "#"},      {51, "#"},
    {0, "ARC"},      {0, "POLYLINE"}, {0, "VERTEX"}, {0, "SEQEND"}, {66, "#"},      {41, "#"},
};

namespace {

// Finds the first CR that is directly followed by LF within bytes[0, n).
// Returns its index, or n when there is none.
std::size_t findCrLf(const char* bytes, std::size_t n) {
    std::size_t from = 0;
    while (from + 1 < n) {
        const void* cr = std::memchr(bytes + from, '\r', n - 1 - from);
        if (cr == nullptr) return n;
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes);
        if (bytes[i + 1] == '\n') return i;
        from = i + 1;
    }
    return n;
}

// For each group code that has rows, the rows in table order: an index built
// once from KeywordTable so that classification looks only at the rows of
// the pair's own code, in the same order as a scan of the whole table.
struct RowIndex {
    static constexpr int kCodes = 128;  // every code of the table is below this
    std::array<std::array<std::int8_t, kKeywordRows>, kCodes> rows{};
    std::array<std::int8_t, kCodes> count{};

    RowIndex() {
        for (int r = 0; r < kKeywordRows; ++r) {
            const int code = KeywordTable[r].code;
            assert(code >= 0 && code < kCodes && "keyword codes index the table directly");
            rows[code][count[code]++] = static_cast<std::int8_t>(r);
        }
    }
};

const RowIndex& rowIndex() {
    static const RowIndex index;
    return index;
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
        std::memcpy(buffer, bytes.data(), i);
        buffer[i] = '\0';
        _llseek(file, static_cast<std::int64_t>(i) + 2, 1);
        return 1;
    }
    if (n < window) {
        // The input has ended: the read consumed what was left, and the
        // unterminated rest is not a line.
        _llseek(file, static_cast<std::int64_t>(n), 1);
        return 0;
    }
    std::memcpy(buffer, bytes.data(), window);
    buffer[window] = '\0';
    _llseek(file, window, 1);
    if (messages == LineMessages::Suppress) return 1;
    return static_cast<std::int16_t>(MessageBox(mainWindow, kOverlongLineMessage, nullptr, MB_OK));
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
    const RowIndex& index = rowIndex();
    for (int k = 0; k < index.count[code]; ++k) {
        const int r = index.rows[code][k];
        const char* text = KeywordTable[r].text;
        if (lstrcmp(text, valueLine) == 0 || lstrcmp(text, "#") == 0) return static_cast<PairKind>(r + 1);
    }
    return KIND_NONE;
}
