// The user-interface services that code without a window of its own
// calls: the modal message box, the PeekMessage yield and the progress of
// a long task. Each goes through a replaceable handler, so the viewer shows
// real boxes, runs its event loop and shows progress in its window, the
// headless converter writes messages to standard error, and tests count the
// calls. Without an installed handler: the message goes to standard error
// and counts as answered with OK (a question with No); the yield and the
// progress do nothing.
#pragma once

#include "platform/base/types.h"

#include <functional>

inline constexpr UINT MB_OK = 0x0000;        // one button, OK
inline constexpr UINT MB_YESNO = 0x0004;     // two buttons, Yes and No
inline constexpr UINT MB_ICONHAND = 0x0010;  // the stop icon
inline constexpr UINT MB_ICONQUESTION = 0x0020;  // the question-mark icon
inline constexpr int IDYES = 6;  // the answer Yes
inline constexpr int IDNO = 7;   // the answer No
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Messages a task may look for while it yields, to stop when the user asks.
inline constexpr UINT WM_CLOSE = 0x0010;    // the user asked to close the window
inline constexpr UINT WM_KEYDOWN = 0x0100;  // a key was pressed: wParam is its virtual-key code
inline constexpr WPARAM VK_ESCAPE = 0x1B;   // the Escape key

// Shows a modal message box owned by owner. caption nullptr shows the
// platform's default caption ("Error"). MB_OK and MB_YESNO choose the
// buttons. Returns 1 (IDOK) when dismissed with OK, IDYES or IDNO for the
// answer to a question, 0 when the box cannot be shown.
int MessageBox(HWND owner, const char* text, const char* caption, UINT style);

// Looks for a message for window (any window when none) in the range
// first..last (0, 0: any). With PM_NOREMOVE nothing is taken off a queue.
// Returns TRUE when a message was found and copied into *message.
BOOL PeekMessage(MSG* message, HWND window, UINT first, UINT last, UINT remove);

// Tells how far a long task that draws into window has come: percent from
// 0 to 100, or a negative percent when it has ended. The viewer shows a
// task that lasts more than half a second in the window itself.
void ShowProgress(HWND window, int percent);

using MessageBoxHandler = std::function<int(HWND owner, const char* text, const char* caption, UINT style)>;
using PeekMessageHandler = std::function<BOOL(MSG* message, HWND window, UINT first, UINT last, UINT remove)>;
using ProgressHandler = std::function<void(HWND window, int percent)>;

// Installs a handler; an empty one restores the default. Returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
PeekMessageHandler SetPeekMessageHandler(PeekMessageHandler handler);
ProgressHandler SetProgressHandler(ProgressHandler handler);
