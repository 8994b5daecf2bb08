// PDF pictures, for code that must not see Qt's PDF writer: one page of
// width x height points, painted through a device context as the raster
// device paints a picture of that many pixels, lines as vectors and text as
// text. Like PngPicture, a picture with text needs OffscreenFonts.
#pragma once

#include "platform/gdi/gdi.h"

#include <memory>
#include <vector>

// A white page painted through one page context.
class PdfPicture {
public:
    PdfPicture(int width, int height);
    ~PdfPicture();
    PdfPicture(const PdfPicture&) = delete;
    PdfPicture& operator=(const PdfPicture&) = delete;

    // The context drawing onto the page; nullptr when a side is not positive
    // or a context was made before. Release it with DeleteDC before Encode.
    HDC CreateDC();
    // Finishes the page and gives the document as PDF bytes (an empty page
    // when no context was made); empty when a side is not positive or the
    // document cannot be written. Once only.
    std::vector<BYTE> Encode();

private:
    struct Document;
    std::unique_ptr<Document> document_;
};
