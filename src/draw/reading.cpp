// The reading paint without a window. See reading.h.
#include "draw/reading.h"

#include "draw/recording.h"

#include <utility>

int ReadDrawing(const char* path, HDC surface, HWND window, DrawingReader read) {
    // The reading sees window as mainWindow, and the previous one is put back at the end, so the
    // caller's main window is left as it was.
    const HWND previousWindow = std::exchange(mainWindow, window);
    BeginRecording();
    DrawingTargets.displaySurface = surface;
    SetUpLogicalSquare(surface, window);
    const HPEN pen = SelectDrawingPen(surface);
    // Both surfaces and the pen must already be in place here, since read draws onto both
    // surfaces.
    const int result = read(path);
    DeleteDC(surface);
    DrawingTargets.displaySurface = nullptr;
    EndRecording();
    DeleteDrawingPen(pen);
    mainWindow = previousWindow;
    return result;
}
