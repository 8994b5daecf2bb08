// Fuzz target: arbitrary text as a code line and a value line (split at the
// first zero byte), classified and converted as the readers do. The
// classification is checked against a plain scan of the keyword table in
// order, and the value-line conversion against the general one. The same
// bytes as a file, read pair by pair with one call per pair,
// must give what ReadGroupPair and ClassifyPair give. The first 48 bytes as
// six doubles (extents, then a point) are mapped into the logical square,
// checked against the truncation done the plain way.
#include "dxf/fields.h"
#include "dxf/interpreter.h"
#include "memory_file.h"
#include "platform/base/messages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The first row whose code is the pair's and whose text is "#" or the value.
PairKind classifyByScan(const char* codeLine, const char* valueLine) {
    const int code = ParseGroupCode(codeLine);
    for (int r = 0; r < kKeywordRows; ++r) {
        const KeywordRow& row = KeywordTable[r];
        if (row.code != code) continue;
        if (std::strcmp(row.text, "#") == 0 || std::strcmp(row.text, valueLine) == 0) return static_cast<PairKind>(r + 1);
    }
    return KIND_NONE;
}

// Every pair of the file with its kind and the position after it, and the
// number of messages shown, read one way or the other.
std::vector<std::string> readPairs(const char* path, bool together) {
    static int messages;
    messages = 0;
    SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return ++messages, 1; });
    std::vector<std::string> seen;
    const HFILE f = _lopen(path, OF_READ);
    char code[kLineBufferSize], value[kLineBufferSize];
    for (;;) {
        PairKind kind = KIND_NONE;
        int got;
        if (together) {
            got = ReadClassifiedPair(code, value, &kind, f);
        } else {
            got = ReadGroupPair(code, value, f);
            if (got) kind = ClassifyPair(code, value);
        }
        seen.push_back(std::to_string(got) + "@" + std::to_string(_llseek(f, 0, 1)));
        if (!got) break;
        seen.insert(seen.end(), {code, value, std::to_string(kind)});
    }
    _lclose(f);
    seen.push_back(std::to_string(messages));
    return seen;
}

// The mapping's truncation the plain way: the checks and std::trunc, then
// through 64 bits to the low 16.
std::int16_t plainTruncation(double scaled) {
    constexpr double kInt64Limit = 9223372036854775808.0;  // 2^63
    if (!std::isfinite(scaled)) return 0;
    const double t = std::trunc(scaled);
    if (t < -kInt64Limit || t >= kInt64Limit) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(t))));
}

void checkMapping(const std::string& input) {
    double v[6] = {};
    std::memcpy(v, input.data(), std::min(input.size(), sizeof v));
    const DrawingExtentsRecord e = {v[0], v[1], v[2], v[3]};
    DrawingExtents = e;
    std::int16_t X, Y;
    MapToLogical(v[4], v[5], &X, &Y);
    if (X != plainTruncation((v[4] - e.xmin) / (e.xmax - e.xmin) * 1000.0)) std::abort();
    if (Y != static_cast<std::int16_t>(1000 - plainTruncation((v[5] - e.ymin) / (e.ymax - e.ymin) * 1000.0))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string code = input.substr(0, split);
    const std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);
    const PairKind kind = ClassifyPair(code.c_str(), value.c_str());
    if (kind != classifyByScan(code.c_str(), value.c_str())) std::abort();
    const double number = ParseDxfNumber(value.c_str());
    if (std::isnan(number)) std::abort();  // the conversion never makes a NaN
    // The value-line conversion, with the bytes after the text's zero byte
    // taken from the input, must agree bit for bit.
    char line[kLineBufferSize];
    for (std::size_t k = 0; k < sizeof line; ++k) line[k] = k < input.size() ? input[input.size() - 1 - k] : '7';
    const std::size_t length = std::min(value.size(), sizeof line - 1);
    std::memcpy(line, value.data(), length);
    line[length] = '\0';
    if (std::bit_cast<std::uint64_t>(ParseDxfValueLine(line)) != std::bit_cast<std::uint64_t>(ParseDxfNumber(line)))
        std::abort();
    MemoryFile file(data, size);
    if (readPairs(file.path(), true) != readPairs(file.path(), false)) std::abort();
    checkMapping(input);
    return 0;
}
