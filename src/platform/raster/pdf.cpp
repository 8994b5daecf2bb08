// PDF pictures. See pdf.h.
#include "platform/raster/pdf.h"

#include "platform/raster/raster.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

struct PdfPicture::Document {
    Document(int width, int height) : width(width), height(height), writer(&buffer) {
        // One point to the pixel: the page's numbers are the picture's.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(),
                                                   QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF()));
        writer.setCreator(QStringLiteral("Varozu"));
    }
    // Opens the page, white, for painting; false when it cannot be, or was before.
    bool begin();

    int width;
    int height;
    QByteArray bytes;
    QBuffer buffer{&bytes};
    QPdfWriter writer;
    QPainter painter;
    bool begun = false;
};

PdfPicture::PdfPicture(int width, int height) {
    if (width > 0 && height > 0) document_ = std::make_unique<Document>(width, height);
}

PdfPicture::~PdfPicture() = default;

bool PdfPicture::Document::begin() {
    if (begun) return false;
    begun = true;
    if (!buffer.open(QIODevice::WriteOnly) || !painter.begin(&writer)) return false;
    painter.fillRect(QRect(0, 0, width, height), Qt::white);
    return true;
}

HDC PdfPicture::CreateDC() {
    if (document_ == nullptr || !document_->begin()) return nullptr;
    return CreatePageDC(document_->painter, document_->width, document_->height);
}

std::vector<BYTE> PdfPicture::Encode() {
    if (document_ == nullptr) return {};
    Document& d = *document_;
    d.begin();  // an empty page when nothing was painted
    if (!d.painter.isActive() || !d.painter.end()) return {};
    return std::vector<BYTE>(d.bytes.begin(), d.bytes.end());
}
