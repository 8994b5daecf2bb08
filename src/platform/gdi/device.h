// The device interface: what a device context hands a drawing surface, all
// in device pixels, and what every device draws alike. A context maps its
// logical coordinates and resolves its objects, then calls a Device. The
// code page, dash patterns and text placement below are shared by the raster
// device (raster/raster.h) and the SVG device (svg.h), so both draw the same
// picture.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

#include <span>
#include <string_view>
#include <vector>

// A pen resolved for a device: width already scaled, never below one pixel.
struct DevicePen {
    UINT style;      // PS_*
    int width;       // device pixels, at least 1
    COLORREF color;  // pen colour
};

struct DeviceBrush {
    UINT style;      // BS_*
    COLORREF color;  // brush colour
    int hatch;       // HS_* for BS_HATCHED
};

// Text as a device draws it: the font's height in pixels, where the
// reference point lies, and the colours.
struct DeviceText {
    const LOGFONT* font;  // face, weight, slant, decorations
    int height;           // cell height in pixels (negative: character height); 0 default
    int width;            // average character width in pixels; 0 default
    double angle;         // baseline angle in degrees, counter-clockwise on the screen
    UINT align;           // TA_* flags
    COLORREF color;       // text colour
    COLORREF background;  // background colour
    int backgroundMode;   // OPAQUE fills the text's cell with the background
};

// The three shapes that Arc, Pie and Chord draw.
enum class ArcKind {
    Arc,    // the curve only, with the pen
    Pie,    // the curve and two radii, filled
    Chord,  // the curve and its chord, filled
};

// A surface that draws in device pixels. A context maps its logical
// coordinates and resolves its objects, then calls these. Every operation
// honours the clip last given by setClip.
class Device {
public:
    virtual ~Device() = default;
    // Clips to the union of rects; nullptr removes the clip.
    virtual void setClip(const std::vector<RECT>* rects) = 0;
    // A line from `from` up to, not including, `to`.
    virtual void line(POINT from, POINT to, const DevicePen& pen) = 0;
    // Connected lines through every point; like LineTo, the last point is not drawn.
    virtual void polyline(std::span<const POINT> points, const DevicePen& pen) = 0;
    // Closed polygons, counts[i] points each, filled (fillMode ALTERNATE or
    // WINDING over all of them together) then outlined.
    virtual void polygons(std::span<const POINT> points, std::span<const int> counts, const DevicePen& pen,
                          const DeviceBrush& brush, int fillMode, COLORREF background, int backgroundMode) = 0;
    // An ellipse in box (right and bottom exclusive), or a rectangle with
    // corners rounded by ellipses of corner.x by corner.y (0: square corners).
    virtual void ellipse(RECT box, const DevicePen& pen, const DeviceBrush& brush, COLORREF background,
                         int backgroundMode) = 0;
    virtual void roundRect(RECT box, POINT corner, const DevicePen& pen, const DeviceBrush& brush,
                           COLORREF background, int backgroundMode) = 0;
    // A part of the ellipse in box, counter-clockwise on the screen from the
    // radial through start to the radial through end.
    virtual void arc(ArcKind kind, RECT box, POINT start, POINT end, const DevicePen& pen, const DeviceBrush& brush,
                     COLORREF background, int backgroundMode) = 0;
    // Text at the reference point; opaque (nullptr for none) is filled with the
    // background colour first, clip (nullptr for none) limits the text.
    // Returns the advance of the text along its baseline, in pixels.
    virtual int text(POINT reference, std::string_view text, const DeviceText& style, const RECT* opaque,
                      const RECT* clip) = 0;
    // The device's resolution in pixels per inch (for the metric and English mapping modes).
    virtual int dpi() const { return 96; }
};

// ---- What every device draws alike --------------------------------------------

// The Unicode character of a byte of ANSI (Windows-1252) text. Bytes 0x80 to
// 0x9F are the code page's own; every other byte is its Latin-1 character.
inline char16_t AnsiToUnicode(unsigned char byte) {
    static constexpr char16_t high[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : byte;
}

// On and off runs, in pixels, of a styled one-pixel pen; empty for solid
// and null pens.
inline std::span<const int> DashPattern(UINT style) {
    static constexpr int dash[] = {18, 6};
    static constexpr int dot[] = {3, 3};
    static constexpr int dashDot[] = {9, 6, 3, 6};
    static constexpr int dashDotDot[] = {9, 3, 3, 3, 3, 3};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return {};
    }
}

// Where text of the given advance width starts, relative to its reference
// point, for the TA_* flags of align: dx along the baseline, dy from the
// reference point down to the baseline. ascent and descent are the font's.
// With integer metrics the centre is rounded toward zero.
template <typename T>
struct TextShift {
    T dx;
    T dy;
};
template <typename T>
TextShift<T> AlignText(UINT align, T width, T ascent, T descent) {
    TextShift<T> shift{0, 0};
    if ((align & TA_CENTER) == TA_CENTER) {
        shift.dx = -width / 2;
    } else if ((align & TA_RIGHT) != 0) {
        shift.dx = -width;
    }
    if ((align & TA_BASELINE) == TA_BASELINE) {
        shift.dy = 0;
    } else if ((align & TA_BOTTOM) != 0) {
        shift.dy = -descent;
    } else {
        shift.dy = ascent;
    }
    return shift;
}
