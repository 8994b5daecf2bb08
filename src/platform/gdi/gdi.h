// Device contexts and the drawing operations on them. A context keeps the
// GDI state (mapping mode, window and viewport origins and extents, current
// position, selected objects, text and fill settings, clip rectangles) and
// either draws, through a Device that works in device pixels (device.h), or
// records: a recording context turns every operation into a metafile record
// (function number and 16-bit parameters in file order, as wmf.h encodes
// them) and hands it to its sink. The devices live in svg.h and
// raster/raster.h; metafiles in metafile.h.
#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

struct DeviceContext;
using HDC = DeviceContext*;

class Device;  // a surface in device pixels (device.h)

struct GdiObject;  // a pen, brush, font or placeholder
using HGDIOBJ = GdiObject*;
using HPEN = GdiObject*;
using HBRUSH = GdiObject*;
using HFONT = GdiObject*;

using COLORREF = DWORD;  // 0x00BBGGRR
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Mapping modes.
inline constexpr int MM_TEXT = 1;         // one logical unit is one pixel, Y down
inline constexpr int MM_LOMETRIC = 2;     // 0.1 mm, Y up
inline constexpr int MM_HIMETRIC = 3;     // 0.01 mm, Y up
inline constexpr int MM_LOENGLISH = 4;    // 0.01 inch, Y up
inline constexpr int MM_HIENGLISH = 5;    // 0.001 inch, Y up
inline constexpr int MM_TWIPS = 6;        // 1/1440 inch, Y up
inline constexpr int MM_ISOTROPIC = 7;    // extents chosen by the program, equal scales
inline constexpr int MM_ANISOTROPIC = 8;  // extents chosen by the program, free scales

// Pen styles.
inline constexpr UINT PS_SOLID = 0;       // continuous
inline constexpr UINT PS_DASH = 1;        // long dashes
inline constexpr UINT PS_DOT = 2;         // dots
inline constexpr UINT PS_DASHDOT = 3;     // dash, dot
inline constexpr UINT PS_DASHDOTDOT = 4;  // dash, dot, dot
inline constexpr UINT PS_NULL = 5;        // draws nothing
inline constexpr UINT PS_INSIDEFRAME = 6; // solid, kept inside the frame of a shape

// Brush styles.
inline constexpr UINT BS_SOLID = 0;    // one colour
inline constexpr UINT BS_NULL = 1;     // no fill
inline constexpr UINT BS_HATCHED = 2;  // lines of the brush colour over the background
inline constexpr UINT BS_PATTERN = 3;  // a bitmap pattern (filled with the brush colour here)

// Hatch styles.
inline constexpr int HS_HORIZONTAL = 0;  // -----
inline constexpr int HS_VERTICAL = 1;    // |||||
inline constexpr int HS_FDIAGONAL = 2;   // \\\\\ (top-left to bottom-right)
inline constexpr int HS_BDIAGONAL = 3;   // ///// (bottom-left to top-right)
inline constexpr int HS_CROSS = 4;       // +++++
inline constexpr int HS_DIAGCROSS = 5;   // xxxxx

// Background modes.
inline constexpr int TRANSPARENT = 1;  // text and hatches leave the background alone
inline constexpr int OPAQUE = 2;       // text and hatches fill their background first

// Polygon fill modes.
inline constexpr int ALTERNATE = 1;  // even-odd
inline constexpr int WINDING = 2;    // non-zero winding

// Text alignment flags (horizontal: one of LEFT/RIGHT/CENTER; vertical: TOP/BOTTOM/BASELINE).
inline constexpr UINT TA_NOUPDATECP = 0;  // the reference point is the given point
inline constexpr UINT TA_UPDATECP = 1;    // the reference point is the current position, moved on
inline constexpr UINT TA_LEFT = 0;        // reference point at the left edge
inline constexpr UINT TA_RIGHT = 2;       // reference point at the right edge
inline constexpr UINT TA_CENTER = 6;      // reference point at the centre
inline constexpr UINT TA_TOP = 0;         // reference point at the top
inline constexpr UINT TA_BOTTOM = 8;      // reference point at the bottom
inline constexpr UINT TA_BASELINE = 24;   // reference point on the baseline

// ExtTextOut options.
inline constexpr UINT ETO_OPAQUE = 2;   // fill the rectangle with the background colour
inline constexpr UINT ETO_CLIPPED = 4;  // clip the text to the rectangle

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;        // solid white
inline constexpr int LTGRAY_BRUSH = 1;       // solid light grey
inline constexpr int GRAY_BRUSH = 2;         // solid grey
inline constexpr int DKGRAY_BRUSH = 3;       // solid dark grey
inline constexpr int BLACK_BRUSH = 4;        // solid black
inline constexpr int NULL_BRUSH = 5;         // no fill
inline constexpr int WHITE_PEN = 6;          // solid white, one pixel
inline constexpr int BLACK_PEN = 7;          // solid black, one pixel
inline constexpr int NULL_PEN = 8;           // draws nothing
inline constexpr int SYSTEM_FONT = 13;       // the default font

struct LOGPEN {
    UINT lopnStyle;      // PS_*
    POINT lopnWidth;     // x is the width in logical units; y is unused
    COLORREF lopnColor;  // pen colour
};

struct LOGBRUSH {
    UINT lbStyle;      // BS_*
    COLORREF lbColor;  // brush colour
    int lbHatch;       // HS_* for BS_HATCHED
};

inline constexpr int LF_FACESIZE = 32;
struct LOGFONT {
    int lfHeight;       // cell height (negative: character height) in logical units; 0 default
    int lfWidth;        // average width; 0 lets the height decide
    int lfEscapement;   // angle of the baseline in tenths of a degree, counter-clockwise
    int lfOrientation;  // angle of each character (taken as the escapement)
    int lfWeight;       // 0 default, 400 normal, 700 bold
    BYTE lfItalic;      // non-zero: italic
    BYTE lfUnderline;   // non-zero: underlined
    BYTE lfStrikeOut;   // non-zero: struck out
    BYTE lfCharSet;     // character set (0 ANSI)
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];  // zero-terminated family name
};

// Takes the records of a recording context, in the order they are issued.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // params are the record's 16-bit parameters in file order.
    virtual void record(WORD function, std::span<const WORD> params) = 0;
};

// ---- Contexts ------------------------------------------------------------------

// A context that records into sink, which must outlive it. Released with DeleteDC.
HDC CreateRecordingDC(RecordSink& sink);
// A recording context that owns its sink; TakeRecordingSink gets it back.
HDC CreateRecordingDC(std::unique_ptr<RecordSink> sink);
// Releases a recording context made with an owned sink and returns the sink
// (nullptr for any other context, which is then left alone).
std::unique_ptr<RecordSink> TakeRecordingSink(HDC dc);
// The sink of a recording context, still owned by it; nullptr for any other context.
RecordSink* RecordingSinkOf(HDC dc);
// A context that draws onto device, in the state of a fresh paint surface.
HDC CreateDeviceDC(std::unique_ptr<Device> device);
// A context that keeps the state but draws nothing (for runs that need only
// the recording).
HDC CreateNullDC();
BOOL DeleteDC(HDC dc);

// Whole-state save and restore. SaveDC returns the new depth (0 on failure);
// RestoreDC(dc, n) goes back to the state saved at depth n, or |n| levels
// back when n is negative.
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

// ---- Mapping ------------------------------------------------------------------
// The Set* functions return the previous value (mode, or point as MAKELONG(x, y)).

int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
// Extents take effect in MM_ISOTROPIC and MM_ANISOTROPIC only. In
// MM_ISOTROPIC, setting either extent reduces the larger of the two viewport
// scales to the smaller one.
DWORD SetWindowExt(HDC dc, int x, int y);
DWORD SetViewportExt(HDC dc, int x, int y);
DWORD SetWindowOrg(HDC dc, int x, int y);
DWORD SetViewportOrg(HDC dc, int x, int y);
DWORD OffsetWindowOrg(HDC dc, int dx, int dy);
DWORD OffsetViewportOrg(HDC dc, int dx, int dy);
// Multiplies each extent by num / denom; a zero divisor changes nothing.
DWORD ScaleWindowExt(HDC dc, int xNum, int xDenom, int yNum, int yDenom);
DWORD ScaleViewportExt(HDC dc, int xNum, int xDenom, int yNum, int yDenom);
// Converts count logical points to device points in place.
BOOL LPtoDP(HDC dc, POINT* points, int count);

// ---- Objects ------------------------------------------------------------------

HPEN CreatePenIndirect(const LOGPEN* pen);
HPEN CreatePen(UINT style, int width, COLORREF color);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HBRUSH CreateSolidBrush(COLORREF color);
HFONT CreateFontIndirect(const LOGFONT* font);
// An object that only takes a place in a metafile's object table (kinds
// that are read but never drawn, such as palettes and regions).
HGDIOBJ CreatePlaceholderObject();
// One of the stock objects; never deleted.
HGDIOBJ GetStockObject(int which);
// Selects a pen, brush or font; returns the one of that kind it replaces
// (nullptr for none, or for an object that cannot be selected).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Object kinds for GetCurrentObject.
inline constexpr UINT OBJ_PEN = 1;    // the selected pen
inline constexpr UINT OBJ_BRUSH = 2;  // the selected brush
inline constexpr UINT OBJ_FONT = 6;   // the selected font
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
// Deletes an object that no context holds. Stock objects stay.
BOOL DeleteObject(HGDIOBJ object);

// ---- Attributes ---------------------------------------------------------------

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
UINT SetTextAlign(HDC dc, UINT align);
int SetPolyFillMode(HDC dc, int mode);
// Narrow the clip to a logical rectangle, or cut a rectangle out of it.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);

// ---- Drawing ------------------------------------------------------------------

// Makes (x, y) the current position; draws nothing. Returns the previous
// position as MAKELONG(x, y).
DWORD MoveTo(HDC dc, int x, int y);

// Draws with the current pen from the current position up to, not
// including, (x, y), which becomes the current position.
BOOL LineTo(HDC dc, int x, int y);

BOOL Polyline(HDC dc, const POINT* points, int count);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygons);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Arc(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Pie(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL Chord(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
BOOL TextOut(HDC dc, int x, int y, const char* text, int length);
// rect may be nullptr; dx (per-character advances) is accepted and not used.
BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length,
                const int* dx);
