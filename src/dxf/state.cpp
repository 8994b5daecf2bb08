// The program-wide state shared with the DXF interpreter. See state.h.
#include "dxf/state.h"

DrawingExtentsRecord DrawingExtents{0.0, 0.0, 0.0, 0.0};
DrawingTargetsRecord DrawingTargets{nullptr, nullptr};
HWND mainWindow = nullptr;
