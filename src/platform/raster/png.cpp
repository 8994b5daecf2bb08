// PNG pictures. See png.h.
#include "platform/raster/png.h"

#include "platform/raster/raster.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <string>

// image_ always holds an image, a null one when a side is not positive, so Encode can test isNull
// and give empty bytes.
PngPicture::PngPicture(int width, int height) : image_(std::make_unique<QImage>()) {
    if (width <= 0 || height <= 0) return;
    *image_ = QImage(width, height, QImage::Format_RGB32);
    image_->fill(Qt::white);
}

PngPicture::~PngPicture() = default;

HDC PngPicture::CreateDC() { return CreateRasterDC(*image_, {}); }

std::vector<BYTE> PngPicture::Encode() const {
    if (image_->isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image_->save(&buffer, "PNG")) return {};
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// The context is deleted before Encode so that the image holds everything paint drew.
std::vector<BYTE> PaintPng(int width, int height, const std::function<void(HDC)>& paint) {
    if (width <= 0 || height <= 0) return {};
    PngPicture picture(width, height);
    const HDC dc = picture.CreateDC();
    paint(dc);
    DeleteDC(dc);
    return picture.Encode();
}

namespace {

// A function-local static, set by OffscreenFonts before the handler that reads it is installed.
std::string& messagePrefix() {
    static std::string prefix;
    return prefix;
}

// Debug, info and warning messages are dropped.
void criticalMessagesOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s: %s\n", messagePrefix().c_str(), qPrintable(message));
}

}  // namespace

OffscreenFonts::OffscreenFonts(int& argc, char** argv, const char* program) {
    // The final 0 keeps a QT_QPA_PLATFORM that is already set; it has to be set before the
    // QGuiApplication below is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    messagePrefix() = program;
    qInstallMessageHandler(criticalMessagesOnly);
    app_ = std::make_unique<QGuiApplication>(argc, argv);
}

// The application goes first, so messages from its teardown still pass through the filter before
// the default handler comes back.
OffscreenFonts::~OffscreenFonts() {
    app_.reset();
    qInstallMessageHandler(nullptr);
}
