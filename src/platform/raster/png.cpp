// PNG pictures. See png.h.
#include "platform/raster/png.h"

#include "platform/raster/raster.h"

#include <QBuffer>
#include <QImage>

std::vector<BYTE> PaintPng(int width, int height, const std::function<void(HDC)>& paint) {
    if (width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return {};
    image.fill(Qt::white);
    const HDC dc = CreateRasterDC(image, {});
    paint(dc);
    DeleteDC(dc);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return {};
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}
