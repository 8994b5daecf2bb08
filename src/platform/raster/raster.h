// The raster device: device contexts that draw into a QImage, without
// antialiasing, the way GDI draws on a screen. The user layer paints the
// window's client area through it and the converter renders PNG files with
// it; PDF pages are drawn by the same device through a painter. The image
// itself (its size, erasing it, showing it) is the caller's.
#pragma once

#include "platform/gdi/gdi.h"

#include <vector>

class QImage;
class QPainter;

// A context drawing onto image (Format_RGB32 or Format_ARGB32), clipped to
// the union of clip (device pixels; empty = the whole image), in the state of
// a fresh paint surface: MM_TEXT, origins 0, extents 1, a black solid
// one-pixel pen, a white brush, the system font, current position (0, 0).
// Released with DeleteDC; the image must outlive the context and keep its
// size while the context lives. Lines are drawn in batches: the image holds
// all of them once the context is released. Text needs a QGuiApplication;
// without one, text is not drawn.
HDC CreateRasterDC(QImage& image, const std::vector<RECT>& clip);

// A context drawing through painter onto a vector page (a PDF document) of
// width x height device pixels, in the same state as CreateRasterDC's: the
// same picture, with lines as lines of the pen's width and text as text.
// Released with DeleteDC; painter must stay active while the context lives.
HDC CreatePageDC(QPainter& painter, int width, int height);
