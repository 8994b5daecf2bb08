// Raster pictures for tests that draw through the raster device: a white
// picture to start from, and the colours the checks compare against.
#pragma once

#include <QImage>

inline constexpr QRgb kWhite = 0xFFFFFFFF;
inline constexpr QRgb kBlack = 0xFF000000;

// A white w x h picture in the raster device's format.
inline QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}
