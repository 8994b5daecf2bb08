// Fuzz target: arbitrary bytes placed twice into a file of two blocks and a
// half, halfway into the second block (where the pairs found ahead on the
// read-ahead thread begin) and just before that block's end, where the file
// ends. Read pair by pair with a PairPreparer, the file must give what it
// gives without one: lines, kinds, numbers, positions and messages.
#include "dxf/pairs.h"
#include "memory_file.h"
#include "platform/base/messages.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// One reading of the file, with or without a preparer, and the messages it showed.
struct Reading {
    Reading(const char* path, bool prepared) : file(_lopen(path, OF_READ)) {
        if (prepared) preparer.emplace(file);
    }
    ~Reading() {
        preparer.reset();
        _lclose(file);
    }

    HFILE file;
    std::optional<PairPreparer> preparer;
    int messages = 0;
    char code[kLineBufferSize];
    char value[kLineBufferSize];
    PairKind kind = KIND_NONE;
    double number = 0.0;
};

int* countedMessages;  // the reading whose message boxes are being counted

int readPair(Reading& r) {
    countedMessages = &r.messages;
    return ReadClassifiedPair(r.code, r.value, &r.kind, r.file, LineMessages::Show, &r.number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Pairs of long values as filler, cheap to read, each with a sure pair start.
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    static const std::string unit = "  0\r\nLINE\r\n  1\r\n" + std::string(240, 'f') + "\r\n";
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text;
    while (text.size() < kMiB + kMiB / 2 + 600) text += unit;
    text += input;
    while (text.size() < 2 * kMiB - 300) text += unit;
    text += input;
    MemoryFile memory(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return ++*countedMessages, 1; });
    Reading prepared(memory.path(), true), plain(memory.path(), false);
    for (;;) {
        const int got = readPair(prepared);
        if (got != readPair(plain) || _llseek(prepared.file, 0, 1) != _llseek(plain.file, 0, 1)) std::abort();
        if (!got) break;
        if (std::strcmp(prepared.code, plain.code) != 0 || std::strcmp(prepared.value, plain.value) != 0 ||
            prepared.kind != plain.kind)
            std::abort();
        if (IsNumberKind(plain.kind) &&
            std::bit_cast<std::uint64_t>(prepared.number) != std::bit_cast<std::uint64_t>(plain.number))
            std::abort();
    }
    if (prepared.messages != plain.messages) std::abort();
    return 0;
}
