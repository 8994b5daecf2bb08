// Replaceable message box and yield. See messages.h.
#include "platform/base/messages.h"

#include <cstdio>
#include <utility>

namespace {

MessageBoxHandler& messageBoxHandler() {
    static MessageBoxHandler handler;
    return handler;
}

PeekMessageHandler& peekMessageHandler() {
    static PeekMessageHandler handler;
    return handler;
}

ProgressHandler& progressHandler() {
    static ProgressHandler handler;
    return handler;
}

// The installed yield when it is a plain function, as the viewer's is: the
// classic reading yields before every pair, and calling it directly spares
// the handler's guard and its second indirect call.
using PeekFunction = BOOL (*)(MSG*, HWND, UINT, UINT, UINT);
PeekFunction plainPeek = nullptr;

}  // namespace

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    if (auto& handler = messageBoxHandler()) return handler(owner, text, caption, style);
    std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
    return (style & 0x000F) == MB_YESNO ? IDNO : 1;
}

BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    if (plainPeek != nullptr) return plainPeek(message, window, first, last, remove);
    if (auto& handler = peekMessageHandler()) return handler(message, window, first, last, remove);
    return FALSE;
}

void ShowProgress(HWND window, int percent) {
    if (auto& handler = progressHandler()) handler(window, percent);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return std::exchange(messageBoxHandler(), std::move(handler));
}

PeekMessageHandler SetPeekMessageHandler(PeekMessageHandler handler) {
    const PeekFunction* function = handler.target<PeekFunction>();
    plainPeek = function != nullptr ? *function : nullptr;
    return std::exchange(peekMessageHandler(), std::move(handler));
}

ProgressHandler SetProgressHandler(ProgressHandler handler) { return std::exchange(progressHandler(), std::move(handler)); }
