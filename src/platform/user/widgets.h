// The Qt side of the user layer, for code that must reach the widgets behind
// window handles: the platform's own files and tests that press keys and
// click with QTest. The program's own code never includes this header.
#pragma once

#include "platform/base/types.h"

class QWidget;

// The widget behind a window, dialog or control: a window's client area, a
// dialog's frame, a control itself. nullptr for no window or one that is gone.
QWidget* WidgetOf(HWND window);
