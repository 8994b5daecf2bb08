// What a device is handed for LineTo, against the plain working out: both
// ends mapped by LPtoDP at the moment of the call and the pen as selected
// then. A context keeps the last line's mapped end and the pen's device
// form from call to call; mapping changes, pens selected, deleted and made
// again, saved and restored states must all be seen. Also the rounding of
// mapped points against std::floor's.
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One line as the device receives it: both mapped ends and the pen's device style, width and
// colour. Equality covers every field, so whole call lists can be compared.
struct Call {
    POINT from, to;
    UINT style;
    int width;
    COLORREF color;
    bool operator==(const Call& o) const {
        return from.x == o.from.x && from.y == o.from.y && to.x == o.to.x && to.y == o.to.y && style == o.style &&
               width == o.width && color == o.color;
    }
};

// A device that records only line calls and ignores all other drawing. It appends to a vector
// owned by the test, which is read after the context has been deleted.
class LineLog : public Device {
public:
    explicit LineLog(std::vector<Call>& calls) : calls_(calls) {}
    void setClip(const std::vector<RECT>*) override {}
    void line(POINT from, POINT to, const DevicePen& pen) override { calls_.push_back({from, to, pen.style, pen.width, pen.color}); }
    void polyline(std::span<const POINT>, const DevicePen&) override {}
    void polygons(std::span<const POINT>, std::span<const int>, const DevicePen&, const DeviceBrush&, int, COLORREF, int) override {}
    void ellipse(RECT, const DevicePen&, const DeviceBrush&, COLORREF, int) override {}
    void roundRect(RECT, POINT, const DevicePen&, const DeviceBrush&, COLORREF, int) override {}
    void arc(ArcKind, RECT, POINT, POINT, const DevicePen&, const DeviceBrush&, COLORREF, int) override {}
    int text(POINT, std::string_view, const DeviceText&, const RECT*, const RECT*) override { return 0; }

private:
    std::vector<Call>& calls_;
};

// Uses the context's mapping as it stands at the moment of the call, which is what the expected
// calls must reflect.
POINT mapped(HDC dc, POINT p) {
    LPtoDP(dc, &p, 1);
    return p;
}

// Steps of a case get the context and a line function that draws to (x, y)
// with width and colour the pen is expected to have on the device.
constexpr COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);

using Draw = std::function<void(int x, int y, UINT style, int width, COLORREF color)>;

// Each expected call is worked out at the moment of drawing, so a context that drew with a mapping
// or pen it had kept from earlier would fail to match.
TEST(LineMapping, DevicesGetTheEndsAndPenOfThePlainWorkingOut) {
    struct Case {
        const char* what;
        std::function<void(HDC, const Draw&)> steps;
    };
    const Case cases[] = {
        {"chained lines in MM_TEXT", [](HDC, const Draw& line) {
             line(5, 1, PS_SOLID, 1, 0);
             line(5, 7, PS_SOLID, 1, 0);
             line(-3, 7, PS_SOLID, 1, 0);
         }},
        {"the mapping changes between chained lines", [](HDC dc, const Draw& line) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 10, 10);
             SetViewportExt(dc, 20, 20);
             HPEN pen = CreatePen(PS_SOLID, 1, 0);
             SelectObject(dc, pen);
             // A logical width of 1 with viewport 20 over window 10 reaches the device as width 2.
             line(5, 0, PS_SOLID, 2, 0);
             SetViewportOrg(dc, 100, 0);
             line(5, 5, PS_SOLID, 2, 0);
             // The scale is now 30/10 = 3, giving width 3 even though the Y extent is negative.
             SetViewportExt(dc, 30, -30);
             line(0, 5, PS_SOLID, 3, 0);
             OffsetWindowOrg(dc, 3, 3);
             line(1, 1, PS_SOLID, 3, 0);
             // 30 * 1/3 = 10 matches the window's 10, so the scale and the width both return to 1.
             ScaleViewportExt(dc, 1, 3, 1, 3);
             line(2, 9, PS_SOLID, 1, 0);
             SelectObject(dc, GetStockObject(BLACK_PEN));
             DeleteObject(pen);
         }},
        {"pens change between lines", [](HDC dc, const Draw& line) {
             // Width 0 pens reach the device as width 1, in their own style and colour.
             HPEN a = CreatePen(PS_SOLID, 0, red), b = CreatePen(PS_DASH, 0, blue);
             SelectObject(dc, a);
             line(4, 4, PS_SOLID, 1, red);
             SelectObject(dc, b);
             line(8, 4, PS_DASH, 1, blue);
             SelectObject(dc, a);
             line(8, 8, PS_SOLID, 1, red);
             SelectObject(dc, GetStockObject(BLACK_PEN));
             DeleteObject(a);
             DeleteObject(b);
         }},
        {"a pen deleted and others made after it", [](HDC dc, const Draw& line) {
             // Each pen is deleted before the next is made, and the colours alternate, so the
             // device pen must follow the newly selected object.
             for (COLORREF color : {red, blue, red, blue}) {
                 HPEN pen = CreatePen(PS_SOLID, 0, color);
                 SelectObject(dc, pen);
                 line(color == red ? 9 : 2, 3, PS_SOLID, 1, color);
                 SelectObject(dc, GetStockObject(BLACK_PEN));
                 DeleteObject(pen);
             }
         }},
        {"a saved state restored", [](HDC dc, const Draw& line) {
             // The pen is made before the save, while the origin move and the selection happen
             // after it, so the restore must undo both.
             HPEN pen = CreatePen(PS_DOT, 0, red);
             line(2, 2, PS_SOLID, 1, 0);
             SaveDC(dc);
             SetViewportOrg(dc, 50, 50);
             SelectObject(dc, pen);
             line(3, 3, PS_DOT, 1, red);
             // After the restore, the next line must use the old origin and the solid black pen
             // again, while starting from the position the dotted line left.
             RestoreDC(dc, -1);
             line(4, 4, PS_SOLID, 1, 0);
             DeleteObject(pen);
         }},
        {"moves to the last end and elsewhere", [](HDC dc, const Draw& line) {
             line(6, 6, PS_SOLID, 1, 0);
             // Moving to where the last line ended gives the same start as not moving at all;
             // moving elsewhere gives a different one.
             MoveTo(dc, 6, 6);
             line(1, 6, PS_SOLID, 1, 0);
             MoveTo(dc, 9, 9);
             line(1, 6, PS_SOLID, 1, 0);
         }},
        {"a null pen's line moves the position", [](HDC dc, const Draw& line) {
             line(3, 0, PS_SOLID, 1, 0);
             SelectObject(dc, GetStockObject(NULL_PEN));
             // A null pen sends nothing to the device, yet the position still moves to (7, 7),
             // where the next expected line starts.
             LineTo(dc, 7, 7);
             SelectObject(dc, GetStockObject(BLACK_PEN));
             line(0, 7, PS_SOLID, 1, 0);
         }},
    };
    for (const Case& c : cases) {
        std::vector<Call> calls, expected;
        // The context takes ownership of the LineLog, but the vector it fills belongs to the loop
        // body.
        HDC dc = CreateDeviceDC(std::make_unique<LineLog>(calls));
        const Draw line = [&](int x, int y, UINT style, int width, COLORREF color) {
            POINT current{};
            // MoveTo returns the previous position with x in the low word and y in the high word;
            // casting each to short restores negative values.
            const DWORD packed = MoveTo(dc, 0, 0);
            current = {static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))};
            // Puts the position back, because reading it moved it to (0, 0).
            MoveTo(dc, current.x, current.y);
            expected.push_back({mapped(dc, current), mapped(dc, {x, y}), style, width, color});
            LineTo(dc, x, y);
        };
        c.steps(dc, line);
        DeleteDC(dc);
        EXPECT_EQ(calls, expected) << c.what;
    }
}

TEST(LineMapping, MappedPointsRoundAsStdFloorDoes) {
    // device = floor(logical * scale + offset + 0.5), within +-2^28.
    struct Case {
        POINT windowOrg, windowExt, viewportOrg, viewportExt;
    };
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 0}, {1, 1}},             // halves, both signs
        {{0, 0}, {4, 4}, {0, 0}, {-1, -3}},           // quarters, flipped
        {{7, -3}, {3, 7}, {-11, 5}, {5, -9}},         // thirds and sevenths
        {{0, 0}, {1, 1}, {0, 0}, {32767, -32767}},    // far away: clamped
        {{-32768, 32767}, {1, 1}, {32767, -32768}, {8191, 8191}},
    };
    for (const Case& c : cases) {
        HDC dc = CreateNullDC();
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExt(dc, c.windowExt.x, c.windowExt.y);
        SetViewportExt(dc, c.viewportExt.x, c.viewportExt.y);
        SetWindowOrg(dc, c.windowOrg.x, c.windowOrg.y);
        SetViewportOrg(dc, c.viewportOrg.x, c.viewportOrg.y);
        // Device = scale * logical + offset, where scale is viewport extent over window extent and
        // offset is viewportOrg - scale * windowOrg.
        const double scaleX = static_cast<double>(c.viewportExt.x) / c.windowExt.x;
        const double scaleY = static_cast<double>(c.viewportExt.y) / c.windowExt.y;
        const double offsetX = c.viewportOrg.x - scaleX * c.windowOrg.x;
        const double offsetY = c.viewportOrg.y - scaleY * c.windowOrg.y;
        // Halves round toward positive infinity: at scale 0.5, x = -1 gives floor(-0.5 + 0.5) = 0
        // and x = 1 gives floor(1.0) = 1. The case with scale 32767 exceeds 268435456 and is
        // clamped.
        auto plain = [](double v) {
            return static_cast<int>(std::clamp(std::floor(v + 0.5), -268435456.0, 268435456.0));
        };
        // The extremes and the small values near zero are tested, with y = -x so each axis sees
        // both signs.
        for (int x : {-32768, -32767, -9, -5, -3, -2, -1, 0, 1, 2, 3, 5, 9, 32766, 32767}) {
            const POINT p = mapped(dc, {x, -x});
            EXPECT_EQ(p.x, plain(x * scaleX + offsetX)) << x;
            EXPECT_EQ(p.y, plain(-x * scaleY + offsetY)) << x;
        }
        DeleteDC(dc);
    }
}

}  // namespace
