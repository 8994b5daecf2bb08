// Decimal digits read eight at a time: the number readers of both DXF
// readings meet short numbers ("-123.4567") far more often than any other
// text, and a word of digits converts in a few multiplications where a loop
// would take a step, and often a mispredicted branch, per digit.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The number of leading decimal digits among the 8 bytes at text (all 8 must
// be readable; bytes after the first non-digit do not matter) and, through
// *value, the number they write.
inline int LeadingDigits(const char* text, std::uint64_t* value) {
    static_assert(std::endian::native == std::endian::little, "bytes are taken in memory order");
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t x = word ^ (kOnes * '0');  // a digit byte becomes 0 to 9
    // Per byte, without carries between bytes: a high nibble, or a low
    // nibble above 9 (which reaches 16 when 6 is added), marks a non-digit.
    const std::uint64_t marks = (((x & (kOnes * 0x0F)) + kOnes * 6) | x) & (kOnes * 0xF0);
    const int n = marks == 0 ? 8 : std::countr_zero(marks) / 8;
    if (n == 0) {
        *value = 0;
        return 0;
    }
    // The n digits into the high bytes, then pairs, fours and eights of
    // digits combined by multiplication.
    std::uint64_t v = x << (8 * (8 - n));
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >>
        32;
    *value = v;
    return n;
}
