// The raster device with lines that reach far outside the image: a mapping
// can put their ends hundreds of millions of pixels away, and drawing them
// must cost what the visible part costs, with the same pixels and the same
// dash positions as drawing the whole line. Also a pen whose pattern is
// shorter than the one before it.
#include "platform/gdi/metafile.h"
#include "platform/raster/raster.h"
#include "support/images.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

// The pixels of image as a picture of '#' (inked) and '.' (white), row by row.
std::string picture(const QImage& image, QRect area) {
    std::string out;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) out += image.pixel(x, y) == kWhite ? '.' : '#';
        out += '\n';
    }
    return out;
}

TEST(RasterLimits, LinesReachingFarOutsideTheImageDrawOnlyWhatIsInside) {
    // The mapping a metafile found by fuzzing used: 32767 pixels to the
    // logical unit, so every line below spans about 2^29 pixels. Stepping
    // through all of them would take minutes.
    QImage image = blank(16, 16);
    HDC dc = CreateRasterDC(image, {});
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 1, 1);
    SetViewportExt(dc, 32767, 32767);
    SelectObject(dc, CreatePen(PS_DOT, 0, RGB(0, 0, 0)));
    for (int i = 0; i < 200; ++i) {
        MoveTo(dc, -4096, -4096);
        LineTo(dc, 4096, 4096);  // through the image's diagonal
        MoveTo(dc, -4096, 100);
        LineTo(dc, 4096, 100);  // far below the image
    }
    DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
    DeleteDC(dc);
    int inked = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (image.pixel(x, y) != kWhite) {
                EXPECT_EQ(x, y);
                ++inked;
            }
    EXPECT_GT(inked, 0);
}

TEST(RasterLimits, ClippedLinesHaveThePixelsAndDashesOfTheWholeLine) {
    // The same polyline drawn whole onto a large image and through a 16-pixel
    // window onto a small one: the window shows the same pixels, dash
    // positions included, whatever was skipped before and after it.
    struct Case {
        const char* what;
        std::vector<POINT> points;
    };
    const Case cases[] = {
        {"shallow, rightward then leftward", {{0, 0}, {2047, 2040}, {0, 3}}},
        {"steep, downward then upward", {{1003, 0}, {1010, 2047}, {1012, 1}}},
        {"horizontal and vertical", {{0, 1008}, {2047, 1008}, {1004, 2047}, {1004, 0}}},
        {"from far away into the window, then out", {{0, 30}, {1008, 1008}, {1013, 2047}}},
        {"past the window, then through it", {{0, 0}, {2047, 900}, {5, 2047}, {1990, 0}}},
    };
    const QRect window(1000, 1000, 16, 16);
    for (UINT style : {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOTDOT}) {
        for (const Case& c : cases) {
            QImage whole = blank(2048, 2048);
            QImage part = blank(16, 16);
            for (QImage* image : {&whole, &part}) {
                HDC dc = CreateRasterDC(*image, {});
                if (image == &part) SetViewportOrg(dc, -window.left(), -window.top());
                SelectObject(dc, CreatePen(style, 0, RGB(0, 0, 0)));
                Polyline(dc, c.points.data(), static_cast<int>(c.points.size()));
                DeleteObject(SelectObject(dc, GetStockObject(BLACK_PEN)));
                DeleteDC(dc);
            }
            EXPECT_EQ(picture(part, part.rect()), picture(whole, window)) << c.what << ", pen style " << style;
            EXPECT_NE(picture(part, part.rect()).find('#'), std::string::npos) << c.what << ", pen style " << style;
        }
    }
}

TEST(RasterLimits, APenStartsItsOwnDashPattern) {
    // A dash-dot-dot line leaves its pattern at its fifth run; a dashed pen
    // drawn next starts at its first dash (18 on, 6 off), not at a run its
    // pattern does not have.
    QImage image = blank(32, 2);
    HDC dc = CreateRasterDC(image, {});
    HPEN dashDotDot = CreatePen(PS_DASHDOTDOT, 0, RGB(0, 0, 0));
    HPEN dash = CreatePen(PS_DASH, 0, RGB(0, 0, 0));
    SelectObject(dc, dashDotDot);
    MoveTo(dc, 0, 0);
    LineTo(dc, 21, 0);
    SelectObject(dc, dash);
    MoveTo(dc, 0, 1);
    LineTo(dc, 30, 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteDC(dc);
    DeleteObject(dashDotDot);
    DeleteObject(dash);
    EXPECT_EQ(picture(image, QRect(0, 1, 30, 1)), "##################......######\n");
}

}  // namespace
