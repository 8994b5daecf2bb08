// What drawing code needs of a window, with or without a display: the size
// of its client area. The user layer's windows derive from Window; headless
// programs and tests draw for a FixedWindow of a chosen size.
#pragma once

#include "platform/base/types.h"

struct Window {
    virtual ~Window() = default;
    // The client area in device pixels; left and top are always 0.
    virtual RECT clientRect() const = 0;
};

// A window that is only a client-area size.
class FixedWindow : public Window {
public:
    FixedWindow(int width, int height) : width_(width), height_(height) {}
    RECT clientRect() const override { return {0, 0, width_, height_}; }

private:
    int width_;
    int height_;
};

// Fills *rect with the window's client area. FALSE for no window.
BOOL GetClientRect(HWND window, RECT* rect);
