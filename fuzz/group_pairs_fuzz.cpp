// Fuzz target: arbitrary text as a code line and a value line (split at the
// first zero byte), classified and converted as the readers do.
#include "dxf/fields.h"

#include <cmath>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string code = input.substr(0, split);
    const std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);
    const PairKind kind = ClassifyPair(code.c_str(), value.c_str());
    if (kind != KIND_NONE && (kind < 1 || kind > kKeywordRows)) std::abort();
    const double number = ParseDxfNumber(value.c_str());
    if (std::isnan(number)) std::abort();  // the conversion never makes a NaN
    return 0;
}
