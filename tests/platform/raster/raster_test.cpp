// The raster device: GDI's line rules (start pixel drawn, end pixel not),
// pen widths scaled from logical units and never below one pixel, the
// fresh-surface defaults, clipping to the paint rectangles, and fills.
#include "platform/gdi/metafile.h"
#include "platform/raster/raster.h"
#include "support/images.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

// Text needs Qt's fonts, and they need an application object.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QGuiApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[12] = "raster_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);  // gtest owns it

// The pixels that are not white.
std::set<std::pair<int, int>> inked(const QImage& image) {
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
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {10, 4}, {25, 10}};
    for (const Case& c : cases) {
        QImage image = blank(60, 60);
        HDC dc = CreateRasterDC(image, {});
        SetMapMode(dc, MM_ISOTROPIC);
        SetWindowExt(dc, 100, 100);
        SetViewportExt(dc, 40, 40);
        HPEN pen = CreatePen(PS_SOLID, c.logicalWidth, RGB(0, 0, 0));
        SelectObject(dc, pen);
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
        EXPECT_EQ(image.pixel(2, 2), qRgb(0, 0, 255));
        EXPECT_EQ(image.pixel(10, 10), mode == WINDING ? qRgb(0, 0, 255) : kWhite) << mode;
    }
}

// The bounding box of the pixels of one colour.
RECT boundsOf(const QImage& image, QRgb color) {
    RECT r{image.width(), image.height(), -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
    return r;
}

TEST(Raster, PlaysAMetafileWithPensBrushesPolygonsAndText) {
    // Recorded here, played onto the raster: a wide red pen around a hatched
    // blue triangle, then green text centred on its baseline at (100, 150).
    HDC rec = CreateMetaFile(nullptr);
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
    const LOGBRUSH hatch{BS_HATCHED, RGB(0, 0, 255), HS_CROSS};
    HBRUSH brush = CreateBrushIndirect(&hatch);
    SelectObject(rec, pen);
    SelectObject(rec, brush);
    SetBkMode(rec, TRANSPARENT);
    const POINT triangle[] = {{20, 20}, {180, 20}, {100, 100}};
    Polygon(rec, triangle, 3);
    LOGFONT face{};
    face.lfHeight = -30;
    HFONT font = CreateFontIndirect(&face);
    SelectObject(rec, font);
    SetTextColor(rec, RGB(0, 255, 0));
    SetTextAlign(rec, TA_CENTER | TA_BASELINE);
    TextOut(rec, 100, 150, "HHHH", 4);
    HMETAFILE mf = CloseMetaFile(rec);
    for (HGDIOBJ o : {pen, brush, font}) DeleteObject(o);

    QImage image = blank(200, 200);
    HDC dc = CreateRasterDC(image, {});
    PlayMetaFile(dc, mf);
    // The metafile's objects are gone and the surface has its own back.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    DeleteDC(dc);
    DeleteMetaFile(mf);

    const RECT red = boundsOf(image, qRgb(255, 0, 0));
    EXPECT_NEAR(red.left, 20, 3);
    EXPECT_NEAR(red.right, 180, 3);
    EXPECT_NEAR(red.bottom, 100, 4);
    int blue = 0, white = 0;
    for (int x = 80; x < 120; ++x) {
        blue += image.pixel(x, 50) == qRgb(0, 0, 255);
        white += image.pixel(x, 50) == kWhite;
    }
    EXPECT_GT(blue, 0);
    EXPECT_GT(white, blue);  // transparent hatch: the background shows between lines

    const RECT text = boundsOf(image, qRgb(0, 255, 0));
    ASSERT_GE(text.right, 0) << "no text drawn";
    EXPECT_NEAR((text.left + text.right) / 2.0, 100, 3);  // centred
    EXPECT_LE(text.bottom, 151);                            // standing on the baseline
    EXPECT_GT(text.bottom, 140);
    EXPECT_NEAR(text.bottom - text.top, 22, 6);             // capitals of a 30-pixel font
}

}  // namespace
