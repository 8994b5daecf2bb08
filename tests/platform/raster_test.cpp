// The raster device: GDI's line rules (start pixel drawn, end pixel not),
// pen widths scaled from logical units and never below one pixel, the
// fresh-surface defaults, clipping to the paint rectangles, and fills.
#include "platform/raster.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>
#include <utility>
#include <vector>

namespace {

// Checks the raster device that CreateRasterDC puts over a QImage by drawing with GDI-style calls
// and reading the pixels back. Each test starts from a white image made by blank, draws, deletes
// the context, then compares the non-white pixels from inked, or single pixels, with what the GDI
// rules give. An empty list of paint rectangles leaves the whole image drawable.
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;

// Format_RGB32 reads back with full alpha, so an untouched pixel compares equal to kWhite.
QImage blank(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kWhite);
    return image;
}

// The pixels that are not white.
std::set<std::pair<int, int>> inked(const QImage& image) {
    // An ordered set, so comparisons ignore the order in which pixels were drawn.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) out.insert({x, y});
    return out;
}

TEST(Raster, LinesDrawTheirStartButNotTheirEnd) {
    struct Case {
        POINT from, to;
        std::set<std::pair<int, int>> pixels;
    };
    // The shallow case from (0,0) to (4,2) steps down a row halfway, giving
    // (0,0),(1,0),(2,1),(3,1); the line from x=-3 keeps only columns 0 to 2, the end at 3 being
    // left out.
    const Case cases[] = {
        {{1, 1}, {4, 1}, {{1, 1}, {2, 1}, {3, 1}}},             // rightward
        {{4, 1}, {1, 1}, {{4, 1}, {3, 1}, {2, 1}}},             // leftward
        {{2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},             // downward
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},             // diagonal
        {{3, 3}, {0, 0}, {{3, 3}, {2, 2}, {1, 1}}},             // diagonal back
        {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},     // shallow
        {{5, 5}, {5, 5}, {}},                                   // zero length draws nothing
        {{-3, 1}, {3, 1}, {{0, 1}, {1, 1}, {2, 1}}},            // partly outside the image
    };
    for (const Case& c : cases) {
        QImage image = blank(8, 8);
        HDC dc = CreateRasterDC(image, {});
        MoveTo(dc, c.from.x, c.from.y);
        LineTo(dc, c.to.x, c.to.y);
        DeleteDC(dc);
        EXPECT_EQ(inked(image), c.pixels) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    }
}

TEST(Raster, FreshSurfaceDrawsBlackOnePixelInDeviceUnits) {
    QImage image = blank(10, 10);
    HDC dc = CreateRasterDC(image, {});
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    // Covers x 0 to 4, with the end at 5 excluded: five pixels, all in row 0.
    LineTo(dc, 5, 0);  // from the current position (0, 0)
    DeleteDC(dc);
    EXPECT_EQ(image.pixel(0, 0), kBlack);
    EXPECT_EQ(image.pixel(4, 0), kBlack);
    EXPECT_EQ(image.pixel(0, 1), kWhite);
    EXPECT_EQ(inked(image).size(), 5u);
}

TEST(Raster, PenWidthScalesWithTheMappingAndNeverVanishes) {
    struct Case {
        int logicalWidth;
        int rows;  // rows a horizontal line covers at 100 logical units to 40 pixels
    };
    // The mapping scales by 40/100, so width 10 gives 4 rows and 25 gives 10, while 2 gives 0.8
    // and 0 gives nothing, both still drawn one row thick.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {10, 4}, {25, 10}};
    for (const Case& c : cases) {
        QImage image = blank(60, 60);
        HDC dc = CreateRasterDC(image, {});
        SetMapMode(dc, MM_ISOTROPIC);
        SetWindowExt(dc, 100, 100);
        SetViewportExt(dc, 40, 40);
        HPEN pen = CreatePen(PS_SOLID, c.logicalWidth, RGB(0, 0, 0));
        SelectObject(dc, pen);
        // Logical (25,50) to (75,50) maps to pixels (10,20) to (30,20), so column 20 crosses the
        // middle of the line.
        MoveTo(dc, 25, 50);
        LineTo(dc, 75, 50);
        DeleteDC(dc);
        DeleteObject(pen);
        std::set<int> rows;
        for (auto [x, y] : inked(image))
            if (x == 20) rows.insert(y);
        EXPECT_EQ(static_cast<int>(rows.size()), c.rows) << "width " << c.logicalWidth;
    }
}

TEST(Raster, DrawsOnlyInsideThePaintRectangles) {
    QImage image = blank(10, 10);
    // The paint rectangles cover columns 0 to 2 and 6 to 7, so columns 3 to 5, 8 and 9 must stay
    // white.
    HDC dc = CreateRasterDC(image, {{0, 0, 3, 10}, {6, 0, 8, 10}});
    MoveTo(dc, 0, 5);
    LineTo(dc, 10, 5);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(dc, brush);
    Rectangle(dc, 0, 0, 10, 3);
    DeleteDC(dc);
    DeleteObject(brush);
    for (auto [x, y] : inked(image)) EXPECT_TRUE(x < 3 || (x >= 6 && x < 8)) << x << "," << y;
    EXPECT_EQ(image.pixel(2, 5), kBlack);
    EXPECT_EQ(image.pixel(6, 5), kBlack);
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(Raster, ClipRectanglesOfTheContextNarrowThePaintArea) {
    QImage image = blank(10, 10);
    HDC dc = CreateRasterDC(image, {{0, 0, 8, 10}});
    // The paint area [0,8), narrowed to [2,10) and then cut by [4,5), leaves columns 2, 3, 5, 6
    // and 7.
    IntersectClipRect(dc, 2, 0, 10, 10);
    ExcludeClipRect(dc, 4, 0, 5, 10);
    MoveTo(dc, 0, 5);
    LineTo(dc, 10, 5);
    DeleteDC(dc);
    std::set<std::pair<int, int>> expected{{2, 5}, {3, 5}, {5, 5}, {6, 5}, {7, 5}};
    EXPECT_EQ(inked(image), expected);
}

TEST(Raster, PolygonsFillByTheirFillMode) {
    // Two nested squares drawn the same way round: the inner one is a hole
    // for ALTERNATE and filled for WINDING.
    const POINT points[] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}, {5, 5}, {15, 5}, {15, 15}, {5, 15}};
    const int counts[] = {4, 4};
    for (int mode : {ALTERNATE, WINDING}) {
        QImage image = blank(24, 24);
        HDC dc = CreateRasterDC(image, {});
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        SelectObject(dc, brush);
        SelectObject(dc, GetStockObject(NULL_PEN));
        SetPolyFillMode(dc, mode);
        PolyPolygon(dc, points, counts, 2);
        DeleteDC(dc);
        DeleteObject(brush);
        // (2,2) lies in the outer square only; (10,10) lies in both, with winding number 2, so
        // WINDING fills it while ALTERNATE, which counts an even number of edges there, leaves it
        // white.
        EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(10, 10), mode == WINDING ? qRgb(0, 0, 255) : kWhite) << mode;
    }
}

}  // namespace
