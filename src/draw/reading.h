// The reading paint without a window: a drawing read from its file onto a
// display surface and into a fresh recording, in the order the main window's
// paint does it. The converter, tests, fuzz targets and benchmarks read
// drawings through it; the window procedure keeps its own sequence around
// BeginPaint and EndPaint.
#pragma once

#include "dxf/interpreter.h"
#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

// A reading of a drawing file: draws the drawing at path onto both of
// DrawingTargets' surfaces. DrawDxfFile is one; returns what it returns.
using DrawingReader = int (*)(const char* path);

// Begins a recording, makes surface the display surface set up with the
// logical square for window's client area and the drawing pen, lets read
// draw the file at path (with window as mainWindow), then releases surface
// with DeleteDC, ends the recording into currentRecording and deletes the
// pen. surface may be CreateNullDC() when only the recording is wanted.
// Returns what read returns.
int ReadDrawing(const char* path, HDC surface, HWND window, DrawingReader read = DrawDxfFile);
