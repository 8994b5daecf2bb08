// The Windows metafile (WMF) format: the 18-byte header, the optional
// 22-byte placeable header in front of it, records of 16-bit words (a 32-bit
// size in words, a function number, parameters), and the parameters of every
// record kind the program writes or plays. Each record's layout is here once,
// as a pair: the encoder gives its parameters in file order, the decoder
// reads them back from untrusted words (nullopt when they are too short).
// Drawing with the records is gdi.h's (recording) and metafile.h's (playing).
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::size_t kWmfHeaderBytes = 18;
inline constexpr std::size_t kPlaceableHeaderBytes = 22;
inline constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
inline constexpr WORD kRecordHeadWords = 3;  // 32-bit size and function number
inline constexpr WORD META_EOF = 0x0000;

// Function numbers of the records that recording contexts emit and playback performs.
inline constexpr WORD META_SETBKCOLOR = 0x0201;
inline constexpr WORD META_SETBKMODE = 0x0102;
inline constexpr WORD META_SETMAPMODE = 0x0103;
inline constexpr WORD META_SETPOLYFILLMODE = 0x0106;
inline constexpr WORD META_SETTEXTALIGN = 0x012E;
inline constexpr WORD META_SETTEXTCOLOR = 0x0209;
inline constexpr WORD META_SETWINDOWORG = 0x020B;
inline constexpr WORD META_SETWINDOWEXT = 0x020C;
inline constexpr WORD META_SETVIEWPORTORG = 0x020D;
inline constexpr WORD META_SETVIEWPORTEXT = 0x020E;
inline constexpr WORD META_OFFSETWINDOWORG = 0x020F;
inline constexpr WORD META_SCALEWINDOWEXT = 0x0410;
inline constexpr WORD META_OFFSETVIEWPORTORG = 0x0211;
inline constexpr WORD META_SCALEVIEWPORTEXT = 0x0412;
inline constexpr WORD META_LINETO = 0x0213;
inline constexpr WORD META_MOVETO = 0x0214;
inline constexpr WORD META_EXCLUDECLIPRECT = 0x0415;
inline constexpr WORD META_INTERSECTCLIPRECT = 0x0416;
inline constexpr WORD META_ARC = 0x0817;
inline constexpr WORD META_ELLIPSE = 0x0418;
inline constexpr WORD META_PIE = 0x081A;
inline constexpr WORD META_RECTANGLE = 0x041B;
inline constexpr WORD META_ROUNDRECT = 0x061C;
inline constexpr WORD META_SAVEDC = 0x001E;
inline constexpr WORD META_RESTOREDC = 0x0127;
inline constexpr WORD META_TEXTOUT = 0x0521;
inline constexpr WORD META_POLYGON = 0x0324;
inline constexpr WORD META_POLYLINE = 0x0325;
inline constexpr WORD META_ESCAPE = 0x0626;
inline constexpr WORD META_CHORD = 0x0830;
inline constexpr WORD META_EXTTEXTOUT = 0x0A32;
inline constexpr WORD META_POLYPOLYGON = 0x0538;
inline constexpr WORD META_SELECTOBJECT = 0x012D;
inline constexpr WORD META_DELETEOBJECT = 0x01F0;
inline constexpr WORD META_CREATEPALETTE = 0x00F7;
inline constexpr WORD META_DIBCREATEPATTERNBRUSH = 0x0142;
inline constexpr WORD META_CREATEPATTERNBRUSH = 0x01F9;
inline constexpr WORD META_CREATEPENINDIRECT = 0x02FA;
inline constexpr WORD META_CREATEFONTINDIRECT = 0x02FB;
inline constexpr WORD META_CREATEBRUSHINDIRECT = 0x02FC;
inline constexpr WORD META_CREATEREGION = 0x06FF;

// True for the records that put a new object into the lowest free slot of
// the object table.
bool IsObjectCreation(WORD function);

// The object table's slots: a creation takes the lowest free one. At most
// 65536 slots, as object indices are 16-bit.
class ObjectSlots {
public:
    // The slot taken, or nullopt when the table is full.
    std::optional<WORD> take();
    // Frees slot; false when it was not in use.
    bool release(WORD slot);
    std::size_t inUse() const { return size_ - free_.size(); }

private:
    std::set<WORD> free_;   // free slots below size_
    std::size_t size_ = 0;  // slots ever taken
};

// The header fields that depend on the records: how many object slots the
// records use at most, and the largest record in words (the end record
// included). Fed every record in order.
class WmfCounts {
public:
    void add(WORD function, std::span<const WORD> params);
    WORD objects() const { return static_cast<WORD>(std::min<std::size_t>(highestSlots_, 0xFFFF)); }
    DWORD maxRecord() const { return maxRecord_; }

private:
    ObjectSlots slots_;
    std::size_t highestSlots_ = 0;  // most slots in use at one time
    DWORD maxRecord_ = kRecordHeadWords;
};

// The 18-byte header of a file of totalWords words (header, records and end
// record), with the counts of its records.
std::array<BYTE, kWmfHeaderBytes> EncodeWmfHeader(DWORD totalWords, const WmfCounts& counts);

// The 22-byte placeable header: bounding box in units, unitsPerInch units to the inch.
std::array<BYTE, kPlaceableHeaderBytes> EncodePlaceableHeader(const RECT& bounds, WORD unitsPerInch);

// The three words of the end record.
inline constexpr std::array<BYTE, 6> kWmfEndRecord = {3, 0, 0, 0, 0, 0};

// The records of a metafile file, each as its words (size, function,
// parameters) with the size rewritten to the words actually present.
// Accepts mtType 1 and 2 with a 9-word header, with or without a placeable
// header in front. Reading stops at the end record, at a record size below 3,
// and at the end of the data (a record running past it keeps what is there).
// nullopt when bytes do not begin like a metafile.
std::optional<std::vector<WORD>> DecodeWmfRecords(std::span<const BYTE> bytes);

// ---- Record parameters ---------------------------------------------------------
// Coordinates are stored as 16-bit words and read back signed; the pairs
// below are the only code that knows where each parameter sits.

namespace wmf {

inline WORD word(int v) { return static_cast<WORD>(v); }
// Parameter i as a signed 16-bit value.
inline int signedAt(std::span<const WORD> p, std::size_t i) { return static_cast<std::int16_t>(p[i]); }

// One parameter: SETMAPMODE, SETBKMODE, SETPOLYFILLMODE, SETTEXTALIGN,
// RESTOREDC, SELECTOBJECT, DELETEOBJECT. Modes and saved states read signed,
// alignment flags and object indices unsigned.
inline std::array<WORD, 1> EncodeValue(int value) { return {word(value)}; }
inline std::optional<int> DecodeSigned(std::span<const WORD> p) {
    if (p.size() < 1) return std::nullopt;
    return signedAt(p, 0);
}
inline std::optional<WORD> DecodeUnsigned(std::span<const WORD> p) {
    if (p.size() < 1) return std::nullopt;
    return p[0];
}

// A colour, low word first: SETBKCOLOR, SETTEXTCOLOR.
inline std::array<WORD, 2> EncodeColor(COLORREF c) { return {LOWORD(c), HIWORD(c)}; }
inline COLORREF colorAt(std::span<const WORD> p, std::size_t i) { return MAKELONG(p[i], p[i + 1]) & 0x00FFFFFF; }
inline std::optional<COLORREF> DecodeColor(std::span<const WORD> p) {
    if (p.size() < 2) return std::nullopt;
    return colorAt(p, 0);
}

// A point, y first: SETWINDOWORG, SETWINDOWEXT, SETVIEWPORTORG, SETVIEWPORTEXT,
// OFFSETWINDOWORG, OFFSETVIEWPORTORG, MOVETO, LINETO.
inline std::array<WORD, 2> EncodePoint(int x, int y) { return {word(y), word(x)}; }
inline std::optional<POINT> DecodePoint(std::span<const WORD> p) {
    if (p.size() < 2) return std::nullopt;
    return POINT{signedAt(p, 1), signedAt(p, 0)};
}

// The factors of SCALEWINDOWEXT and SCALEVIEWPORTEXT, stored y denominator first.
struct Scale {
    int xNum, xDenom, yNum, yDenom;
};
inline std::array<WORD, 4> EncodeScale(const Scale& s) {
    return {word(s.yDenom), word(s.yNum), word(s.xDenom), word(s.xNum)};
}
inline std::optional<Scale> DecodeScale(std::span<const WORD> p) {
    if (p.size() < 4) return std::nullopt;
    return Scale{signedAt(p, 3), signedAt(p, 2), signedAt(p, 1), signedAt(p, 0)};
}

// A rectangle, bottom first: INTERSECTCLIPRECT, EXCLUDECLIPRECT, RECTANGLE, ELLIPSE.
inline std::array<WORD, 4> EncodeRect(const RECT& r) {
    return {word(r.bottom), word(r.right), word(r.top), word(r.left)};
}
inline std::optional<RECT> DecodeRect(std::span<const WORD> p) {
    if (p.size() < 4) return std::nullopt;
    return RECT{signedAt(p, 3), signedAt(p, 2), signedAt(p, 1), signedAt(p, 0)};
}

// ROUNDRECT: the corner ellipse's height and width, then the rectangle.
struct RoundRectShape {
    RECT box;
    POINT corner;  // width, height
};
inline std::array<WORD, 6> EncodeRoundRect(const RoundRectShape& r) {
    return {word(r.corner.y), word(r.corner.x), word(r.box.bottom), word(r.box.right), word(r.box.top), word(r.box.left)};
}
inline std::optional<RoundRectShape> DecodeRoundRect(std::span<const WORD> p) {
    if (p.size() < 6) return std::nullopt;
    return RoundRectShape{{signedAt(p, 5), signedAt(p, 4), signedAt(p, 3), signedAt(p, 2)}, {signedAt(p, 1), signedAt(p, 0)}};
}

// ARC, PIE and CHORD: end point, start point, then the bounding rectangle.
struct ArcShape {
    RECT box;
    POINT start;
    POINT end;
};
inline std::array<WORD, 8> EncodeArc(const ArcShape& a) {
    return {word(a.end.y),      word(a.end.x),     word(a.start.y), word(a.start.x),
            word(a.box.bottom), word(a.box.right), word(a.box.top), word(a.box.left)};
}
inline std::optional<ArcShape> DecodeArc(std::span<const WORD> p) {
    if (p.size() < 8) return std::nullopt;
    return ArcShape{{signedAt(p, 7), signedAt(p, 6), signedAt(p, 5), signedAt(p, 4)},
                    {signedAt(p, 3), signedAt(p, 2)},
                    {signedAt(p, 1), signedAt(p, 0)}};
}

// POLYLINE and POLYGON: the count, then x and y of every point.
std::vector<WORD> EncodePoints(std::span<const POINT> points);
std::optional<std::vector<POINT>> DecodePoints(std::span<const WORD> p);

// POLYPOLYGON: the number of polygons, the point count of each, then the points.
struct PolyPolygonShape {
    std::vector<POINT> points;
    std::vector<int> counts;
};
std::vector<WORD> EncodePolyPolygon(std::span<const POINT> points, std::span<const int> counts);
std::optional<PolyPolygonShape> DecodePolyPolygon(std::span<const WORD> p);

// Text at a point. TEXTOUT: the length, the bytes two to a word (low byte
// first, padded with zero), y, x. EXTTEXTOUT: y, x, the length, the options,
// the rectangle (left, top, right, bottom) when the options use one, the
// bytes, and the advances when given (playback does not read them).
struct Text {
    POINT at;
    std::string text;
    UINT options = 0;         // ETO_* (EXTTEXTOUT)
    std::optional<RECT> rect;  // EXTTEXTOUT with ETO_OPAQUE or ETO_CLIPPED
};
std::vector<WORD> EncodeTextOut(POINT at, std::string_view text);
std::optional<Text> DecodeTextOut(std::span<const WORD> p);
std::vector<WORD> EncodeExtTextOut(POINT at, UINT options, const RECT* rect, std::string_view text, const int* dx);
std::optional<Text> DecodeExtTextOut(std::span<const WORD> p);

// CREATEPENINDIRECT: style, width x and y, colour.
inline std::array<WORD, 5> EncodePen(const LOGPEN& pen) {
    return {word(static_cast<int>(pen.lopnStyle)), word(pen.lopnWidth.x), word(pen.lopnWidth.y), LOWORD(pen.lopnColor),
            HIWORD(pen.lopnColor)};
}
inline std::optional<LOGPEN> DecodePen(std::span<const WORD> p) {
    if (p.size() < 5) return std::nullopt;
    return LOGPEN{p[0], {signedAt(p, 1), signedAt(p, 2)}, colorAt(p, 3)};
}

// CREATEBRUSHINDIRECT: style, colour, hatch.
inline std::array<WORD, 4> EncodeBrush(const LOGBRUSH& brush) {
    return {word(static_cast<int>(brush.lbStyle)), LOWORD(brush.lbColor), HIWORD(brush.lbColor), word(brush.lbHatch)};
}
inline std::optional<LOGBRUSH> DecodeBrush(std::span<const WORD> p) {
    if (p.size() < 4) return std::nullopt;
    return LOGBRUSH{p[0], colorAt(p, 1), signedAt(p, 3)};
}

// CREATEFONTINDIRECT: five size and angle words, four words of byte pairs
// (italic and underline, strike-out and character set, the precisions,
// quality and pitch), then the face name with its zero byte.
std::vector<WORD> EncodeFont(const LOGFONT& font);
std::optional<LOGFONT> DecodeFont(std::span<const WORD> p);

}  // namespace wmf
