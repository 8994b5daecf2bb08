// Program-wide state that the DXF interpreter shares with the rest of the
// program: the drawing extents (one set for the whole run, never reset), the
// two surfaces every move and line goes to, and the main window, which owns
// the line reader's message box and is the window of the interpreter's yield.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/base/types.h"

// Drawing extents in drawing units. All 0.0 at start.
struct DrawingExtentsRecord {
    double xmin;  // left edge
    double xmax;  // right edge
    double ymin;  // bottom edge
    double ymax;  // top edge
};
extern DrawingExtentsRecord DrawingExtents;

// The surfaces of a drawing: every operation goes to displaySurface first,
// then to recordingSurface, with the same logical coordinates.
struct DrawingTargetsRecord {
    HDC displaySurface;    // the main window's paint under way
    HDC recordingSurface;  // the recording being made
};
extern DrawingTargetsRecord DrawingTargets;

// The main window, stored by its window procedure at every message.
extern HWND mainWindow;
