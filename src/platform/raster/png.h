// PNG pictures, for code that must not see the raster device's image type:
// a white picture painted through device contexts and encoded as PNG, and
// what a program without a display needs for text on such pictures.
#pragma once

#include "platform/gdi/gdi.h"

#include <functional>
#include <memory>
#include <vector>

class QGuiApplication;
class QImage;

// A white picture of width x height pixels, painted through raster contexts.
class PngPicture {
public:
    PngPicture(int width, int height);
    ~PngPicture();
    PngPicture(const PngPicture&) = delete;
    PngPicture& operator=(const PngPicture&) = delete;

    // A context drawing onto the picture, as CreateRasterDC makes it; the
    // picture must outlive it, and holds all it drew once it is released
    // with DeleteDC.
    HDC CreateDC();
    // The picture as PNG bytes; empty when a side is not positive or
    // encoding fails.
    std::vector<BYTE> Encode() const;

private:
    std::unique_ptr<QImage> image_;
};

// A white width x height picture painted by paint on a fresh raster context,
// as PNG bytes; empty when a side is not positive or encoding fails.
std::vector<BYTE> PaintPng(int width, int height, const std::function<void(HDC)>& paint);

// Text on pictures needs fonts, hence a Qt GUI application: this one runs
// on the offscreen platform (unless QT_QPA_PLATFORM names another) for as
// long as the object lives. Qt's own chatter (missing runtime directories,
// font fallbacks) is dropped; its critical messages go to standard error
// after "program: ".
class OffscreenFonts {
public:
    OffscreenFonts(int& argc, char** argv, const char* program);
    ~OffscreenFonts();
    OffscreenFonts(const OffscreenFonts&) = delete;
    OffscreenFonts& operator=(const OffscreenFonts&) = delete;

private:
    std::unique_ptr<QGuiApplication> app_;
};
