// The Windows-style base types, handles and records that the program's own
// code is written in. Sizes follow the 16-bit platform where they are part of
// behaviour (WORD, WPARAM, POINT coordinates); handles are opaque pointers to
// the platform layer's own objects.
#pragma once

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using LONG = std::int32_t;
using WPARAM = WORD;   // the word parameter of a message
using LPARAM = LONG;   // the long parameter of a message
using LRESULT = LONG;  // what a window procedure returns

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

inline constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }

struct Window;          // a window or dialog (base/window.h)
using HWND = Window*;

struct Instance;        // the running program
using HINSTANCE = Instance*;

struct POINT {
    int x;  // rightward
    int y;  // downward in device space
};

struct RECT {
    int left;
    int top;
    int right;   // exclusive
    int bottom;  // exclusive
};

// A queued message, as GetMessage and PeekMessage fill it.
struct MSG {
    HWND hwnd;      // the window it is for, or none for a thread message
    UINT message;   // WM_* number
    WPARAM wParam;  // word parameter
    LPARAM lParam;  // long parameter
};
