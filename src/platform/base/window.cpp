// Client areas of windows. See window.h.
#include "platform/base/window.h"

BOOL GetClientRect(HWND window, RECT* rect) {
    if (window == nullptr || rect == nullptr) return FALSE;
    *rect = window->clientRect();
    return TRUE;
}
