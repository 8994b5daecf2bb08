// Device-context state without a device: the mapping modes and the
// isotropic reduction, the origin and scale forms, saved states, and the
// records a recording context makes of each call.
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/wmf.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Wraps LPtoDP for a single point so each case compares one mapped value against one expected
// pixel.
POINT mapped(HDC dc, int x, int y) {
    POINT p{x, y};
    LPtoDP(dc, &p, 1);
    return p;
}

// Lets EXPECT_TRUE compare mapped points field by field, since POINT has no equality of its own
// here.
bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(Gdi, MappingModesTakeLogicalPointsToPixels) {
    struct Case {
        const char* what;
        std::function<void(HDC)> setUp;
        POINT logical, device;
    };
    const Case cases[] = {
        {"text", [](HDC) {}, {7, -3}, {7, -3}},
        {"isotropic, wide client area", [](HDC dc) {
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExt(dc, 1000, 1000);
             // Isotropic takes the smaller ratio for both axes: 600/1000 against 400/1000 gives
             // 0.4, so (1000, 1000) maps to (400, 400).
             SetViewportExt(dc, 600, 400);
         }, {1000, 1000}, {400, 400}},
        {"isotropic, tall client area", [](HDC dc) {
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExt(dc, 1000, 1000);
             // Here 300/1000 is smaller than 500/1000, so both axes scale by 0.3 and (1000, 500)
             // maps to (300, 150).
             SetViewportExt(dc, 300, 500);
         }, {1000, 500}, {300, 150}},
        {"anisotropic stretches", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 1000, 1000);
             // Each axis keeps its own ratio, 0.6 and 0.4, so (1000, 1000) fills the viewport at
             // (600, 400).
             SetViewportExt(dc, 600, 400);
         }, {1000, 1000}, {600, 400}},
        {"extents are ignored in MM_TEXT", [](HDC dc) {
             SetWindowExt(dc, 10, 10);
             SetViewportExt(dc, 20, 20);
         }, {5, 5}, {5, 5}},
        {"origins", [](HDC dc) {
             SetWindowOrg(dc, 100, 100);
             SetViewportOrg(dc, 10, 20);
             // The window origin becomes (100 - 50, 100) = (50, 100), so that logical point lands
             // on the viewport origin (10, 20).
             OffsetWindowOrg(dc, -50, 0);
         }, {50, 100}, {10, 20}},
        {"scaled extents", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 100, 100);
             SetViewportExt(dc, 100, 100);
             // The window becomes 100*2/1 = 200 wide and 100*1/2 = 50 high, so (200, 50) reaches
             // the 100 by 100 viewport corner.
             ScaleWindowExt(dc, 2, 1, 1, 2);
         }, {200, 50}, {100, 100}},
        {"a zero divisor changes nothing", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 100, 100);
             SetViewportExt(dc, 50, 50);
             // Neither the zero divisor nor the zero width below alters the 100 by 100 window, so
             // the scale stays at one half.
             ScaleWindowExt(dc, 1, 0, 1, 0);
             SetWindowExt(dc, 0, 10);
         }, {100, 100}, {50, 50}},
        {"twips turn Y up", [](HDC dc) { SetMapMode(dc, MM_TWIPS); }, {1440, 1440}, {96, -96}},
        {"low metric", [](HDC dc) { SetMapMode(dc, MM_LOMETRIC); }, {254, -254}, {96, 96}},
        {"choosing isotropic again keeps the extents", [](HDC dc) {
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExt(dc, 1000, 1000);
             SetViewportExt(dc, 400, 400);
             SetMapMode(dc, MM_ISOTROPIC);
         }, {1000, 0}, {400, 0}},
        {"anisotropic keeps the extents isotropic left, so a window alone scales into them", [](HDC dc) {
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExt(dc, 1000, 1000);
             SetViewportExt(dc, 600, 400);
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 200, 200);
         }, {200, 100}, {400, 200}},
        {"anisotropic from MM_TEXT starts at one to one", [](HDC dc) { SetMapMode(dc, MM_ANISOTROPIC); },
         {7, -3}, {7, -3}},
        {"isotropic after anisotropic starts over as low metric", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 10, 10);
             SetViewportExt(dc, 500, 500);
             SetMapMode(dc, MM_ISOTROPIC);
         }, {254, -254}, {96, 96}},
    };
    for (const Case& c : cases) {
        // A fresh context per case starts in MM_TEXT, so no case's setup leaks into the next one.
        HDC dc = CreateNullDC();
        c.setUp(dc);
        const POINT d = mapped(dc, c.logical.x, c.logical.y);
        EXPECT_TRUE(d == c.device) << c.what << ": " << d.x << "," << d.y;
        DeleteDC(dc);
    }
}

TEST(Gdi, RestoreDcGoesBackToASavedState) {
    HDC dc = CreateNullDC();
    // SaveDC returns the depth it has just reached, counting from 1.
    EXPECT_EQ(SaveDC(dc), 1);
    SetMapMode(dc, MM_TWIPS);
    EXPECT_EQ(SaveDC(dc), 2);
    SetMapMode(dc, MM_LOMETRIC);
    // A negative level pops only the latest save, the one taken while MM_TWIPS was set.
    EXPECT_TRUE(RestoreDC(dc, -1));
    EXPECT_EQ(GetMapMode(dc), MM_TWIPS);
    // After that pop only depth 1 is left, so level 3 names no saved state and fails.
    EXPECT_FALSE(RestoreDC(dc, 3));
    EXPECT_TRUE(RestoreDC(dc, 1));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    // Restoring level 1 emptied the stack, so there is nothing left for -1 to restore.
    EXPECT_FALSE(RestoreDC(dc, -1));
    DeleteDC(dc);
}

TEST(Gdi, ObjectsInUseAreNotDeleted) {
    HDC dc = CreateNullDC();
    HPEN pen = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    // A fresh context has the stock black pen selected, and SelectObject hands it back.
    HGDIOBJ old = SelectObject(dc, pen);
    EXPECT_EQ(old, GetStockObject(BLACK_PEN));
    // A pen selected into a context is refused, and a stock object is refused even while it is not
    // selected.
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN)));
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(pen));
    DeleteDC(dc);
}

TEST(Gdi, RecordingContextsRecordEveryCallInFileOrder) {
    HDC dc = CreateMetaFile(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExt(dc, 200, 100);
    Rectangle(dc, 1, 2, 3, 4);
    Arc(dc, 1, 2, 3, 4, 5, 6, 7, 8);
    TextOut(dc, 10, 20, "abc", 3);
    const RECT r{1, 2, 3, 4};
    ExtTextOut(dc, 5, 6, ETO_CLIPPED, &r, "ab", 2, nullptr);
    HMETAFILE mf = CloseMetaFile(dc);
    // A first call with size 0 and no buffer only reports how many bytes the second call needs.
    std::vector<BYTE> bits(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(bits.size()), bits.data());
    // Records are listed without the header and without the end record: size as two words, then
    // the function, then arguments mostly last to first. The text is packed two bytes per word and
    // padded to an even length, and ExtTextOut keeps its rectangle in 1, 2, 3, 4 order.
    const std::vector<WORD> expected = {
        4, 0, META_SETMAPMODE, 8,
        5, 0, META_SETWINDOWEXT, 100, 200,
        7, 0, META_RECTANGLE, 4, 3, 2, 1,
        11, 0, META_ARC, 8, 7, 6, 5, 4, 3, 2, 1,
        8, 0, META_TEXTOUT, 3, 0x6261, 0x0063, 20, 10,
        12, 0, META_EXTTEXTOUT, 6, 5, 2, ETO_CLIPPED, 1, 2, 3, 4, 0x6261,
    };
    EXPECT_EQ(*DecodeWmfRecords(bits), expected);
    DeleteMetaFile(mf);
}

}  // namespace
