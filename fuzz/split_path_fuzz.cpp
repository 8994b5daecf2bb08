// Fuzz target: any text (up to its first zero byte) split by
// SplitPathPattern into buffers exactly as large as the text, so that a
// write past either one is caught. The two parts must give the text back,
// and the file part must hold no separator.
#include "dialogs/file_dialogs.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    std::vector<char> directoryPart(text.size() + 1, '\x7F');
    std::vector<char> filePart(text.size() + 1, '\x7F');
    SplitPathPattern(text.c_str(), directoryPart.data(), filePart.data());
    const std::string directory = directoryPart.data();
    const std::string name = filePart.data();
    if (directory + name != text) std::abort();
    if (!directory.empty() && std::strchr(":\\/", directory.back()) == nullptr) std::abort();
    if (name.find_first_of(":\\/") != std::string::npos) std::abort();
    return 0;
}
