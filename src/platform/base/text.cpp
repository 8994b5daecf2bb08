// Zero-terminated text operations. See text.h.
#include "platform/base/text.h"

#include <cstring>

int lstrcmp(const char* a, const char* b) {
    return std::strcmp(a, b);  // strcmp compares as unsigned char, byte for byte
}

char* lstrcpy(char* dst, const char* src) {
    return std::strcpy(dst, src);
}

char* lstrcat(char* dst, const char* src) {
    return std::strcat(dst, src);
}

const char* AnsiPrev(const char* start, const char* current) {
    if (current <= start) return start;
    const char* p = current - 1;
    // Continuation bytes are 10xxxxxx; step back over at most three of them
    // to the lead byte, but never across the start.
    int steps = 0;
    while (p > start && steps < 3 && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) {
        --p;
        ++steps;
    }
    return p;
}
