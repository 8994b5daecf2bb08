// The SVG device: device contexts that draw into an SVG document of a given
// pixel size, as vectors, with the same geometry as the raster device (a
// one-pixel line covers the pixels the raster would). The converter writes
// SVG files with it; the clipboard offers it as image/svg+xml. No Qt here:
// text is placed with estimated metrics and the viewer's fonts decide the rest.
#pragma once

#include "platform/gdi/gdi.h"

#include <string>

// An SVG document being drawn: a white page of width x height pixels.
class SvgPicture {
public:
    SvgPicture(int width, int height) : width_(width), height_(height) {}
    // The whole document; complete once every context drawing on it is released.
    std::string document() const;
    // The elements drawn so far, appended to by the device.
    std::string& body() { return body_; }
    // A fresh id for a definition (clip path, pattern).
    std::string nextId() { return "d" + std::to_string(++ids_); }

private:
    int width_;
    int height_;
    int ids_ = 0;
    std::string body_;
};

// A context drawing onto picture, in the state of a fresh paint surface
// (see CreateRasterDC). The picture must outlive it; released with DeleteDC.
HDC CreateSvgDC(SvgPicture& picture);
