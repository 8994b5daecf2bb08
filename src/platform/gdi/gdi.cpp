// Device contexts. See gdi.h.
#include "platform/gdi/gdi.h"

#include "platform/gdi/device.h"
#include "platform/gdi/wmf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>
#include <utility>

// Placeholders fill stock indexes 9 to 12, so GetStockObject gives nullptr for those, and
// SelectObject refuses any placeholder because it has no state slot.
enum class ObjectKind {
    Pen,          // LOGPEN
    Brush,        // LOGBRUSH
    Font,         // LOGFONT
    Placeholder,  // holds a metafile table slot, draws nothing
};

// One struct serves every kind, and only the member matching kind is meaningful. Stock objects
// live in a static array. All others are heap objects that only DeleteObject frees.
struct GdiObject {
    ObjectKind kind;
    bool stock = false;  // stock objects are never deleted
    LOGPEN pen{};
    LOGBRUSH brush{};
    LOGFONT font{};
};

namespace {

// Everything SaveDC saves.
struct DcState {
    // Extents of 1 by 1 with zero origins give the identity mapping that MM_TEXT needs.
    int mapMode = MM_TEXT;
    POINT windowOrg{0, 0};
    POINT windowExt{1, 1};
    POINT viewportOrg{0, 0};
    POINT viewportExt{1, 1};
    POINT current{0, 0};  // logical units
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
    int polyFillMode = ALTERNATE;
    std::optional<std::vector<RECT>> clip;  // device rectangles; none = the whole device
};

// Deep enough for any real picture, small enough that a hostile one cannot
// exhaust memory with saved states.
constexpr std::size_t kMaxSaveDepth = 256;
// Exclusions can split a clip into many rectangles; past this many, further
// exclusions are refused.
constexpr std::size_t kMaxClipRects = 1024;
// Stands for "no limit" when a clip is narrowed for the first time.
constexpr int kFar = 1 << 28;

}  // namespace

// A context with a device draws, and one with a sink records. One with neither is a null context:
// it keeps state and draws nothing. Drawing functions test recording first.
struct DeviceContext {
    DcState state;
    std::vector<DcState> saved;
    std::unique_ptr<Device> device;           // drawing contexts
    RecordSink* sink = nullptr;               // recording contexts
    std::unique_ptr<RecordSink> ownedSink;    // when the context owns it
    // A slot number in SELECTOBJECT and DELETEOBJECT records is an index into this table. Freed
    // slots hold nullptr and are reused by the next new selection.
    std::vector<HGDIOBJ> table;               // recording: the metafile's object slots
    double scaleX = 1.0, scaleY = 1.0;        // cached mapping: device = logical * scale + offset
    double offsetX = 0.0, offsetY = 0.0;
    // Drawing contexts keep what a run of LineTo calls works out again and
    // again, until the mapping or the pen changes: the selected pen as the
    // device draws it, and the device point of the last line's end.
    HPEN devicePenOf = nullptr;  // the pen devicePen is for; nullptr: not worked out
    DevicePen devicePen{};
    bool lineEndKnown = false;
    POINT lineEnd{};        // logical
    POINT lineEndDevice{};  // lineEnd mapped
};

namespace {

// Every live context, so DeleteObject can tell whether an object is in use
// and recording contexts can record the deletion.
std::unordered_set<DeviceContext*>& liveContexts() {
    // DeleteDC erases a context from this set, so DeleteDC and RecordingSinkOf reject pointers
    // that are unknown or already deleted.
    static std::unordered_set<DeviceContext*> contexts;
    return contexts;
}

// stock is set so DeleteObject refuses these.
GdiObject makeStock(ObjectKind kind, UINT style, COLORREF color) {
    GdiObject o{kind};
    o.stock = true;
    if (kind == ObjectKind::Pen) o.pen = {style, {0, 0}, color};  // width 0: one pixel at any scale
    if (kind == ObjectKind::Brush) o.brush = {style, color, 0};
    return o;
}

// The array is indexed by the stock constants and built once by the lambda.
std::array<GdiObject, 14>& stockObjects() {
    static std::array<GdiObject, 14> objects = [] {
        std::array<GdiObject, 14> s{};
        s[WHITE_BRUSH] = makeStock(ObjectKind::Brush, BS_SOLID, RGB(255, 255, 255));
        s[LTGRAY_BRUSH] = makeStock(ObjectKind::Brush, BS_SOLID, RGB(192, 192, 192));
        s[GRAY_BRUSH] = makeStock(ObjectKind::Brush, BS_SOLID, RGB(128, 128, 128));
        s[DKGRAY_BRUSH] = makeStock(ObjectKind::Brush, BS_SOLID, RGB(64, 64, 64));
        s[BLACK_BRUSH] = makeStock(ObjectKind::Brush, BS_SOLID, RGB(0, 0, 0));
        s[NULL_BRUSH] = makeStock(ObjectKind::Brush, BS_NULL, 0);
        s[WHITE_PEN] = makeStock(ObjectKind::Pen, PS_SOLID, RGB(255, 255, 255));
        s[BLACK_PEN] = makeStock(ObjectKind::Pen, PS_SOLID, RGB(0, 0, 0));
        s[NULL_PEN] = makeStock(ObjectKind::Pen, PS_NULL, 0);
        for (int unused : {9, 10, 11, 12}) s[unused] = makeStock(ObjectKind::Placeholder, 0, 0);
        s[SYSTEM_FONT] = makeStock(ObjectKind::Font, 0, 0);
        return s;
    }();
    return objects;
}

WORD word(int v) { return static_cast<WORD>(v); }

// Has no check of its own: every caller tests recording(dc) first.
void emit(HDC dc, WORD function, std::span<const WORD> params) { dc->sink->record(function, params); }

DWORD packPoint(POINT p) { return MAKELONG(word(p.x), word(p.y)); }

// Per axis, scale = viewportExt / windowExt, and the offset makes windowOrg land on viewportOrg.
// For MM_LOMETRIC at 96 dpi, scaleX is 96/254 ≈ 0.378 and scaleY ≈ -0.378. A zero window extent
// gives scale 0, which sends every point to the viewport origin. Any change of origin or extent
// must come through here, because it also clears the pen and line caches.
void updateTransform(HDC dc) {
    const DcState& s = dc->state;
    dc->scaleX = s.windowExt.x == 0 ? 0.0 : static_cast<double>(s.viewportExt.x) / s.windowExt.x;
    dc->scaleY = s.windowExt.y == 0 ? 0.0 : static_cast<double>(s.viewportExt.y) / s.windowExt.y;
    dc->offsetX = s.viewportOrg.x - dc->scaleX * s.windowOrg.x;
    dc->offsetY = s.viewportOrg.y - dc->scaleY * s.windowOrg.y;
    dc->devicePenOf = nullptr;  // the pen's width scales with the mapping
    dc->lineEndKnown = false;
}

// floor(v + 0.5), clamped to +-kFar. Within that range the floor is the
// truncation, one less for negative values with a fraction: the same
// integer as std::floor's, without its call.
int roundToInt(double v) {
    // Worked cases: 2.5 gives w = 3.0, so 3. -2.7 gives w = -2.2; t is -2, which is greater than
    // w, so the result is -3. 1e9 lies outside the range and clamps to kFar.
    const double w = v + 0.5;
    if (w > -kFar && w < kFar) {
        const int t = static_cast<int>(w);
        return t - static_cast<int>(static_cast<double>(t) > w);
    }
    return w > 0 ? kFar : -kFar;
}

POINT toDevice(HDC dc, int x, int y) {
    return {roundToInt(x * dc->scaleX + dc->offsetX), roundToInt(y * dc->scaleY + dc->offsetY)};
}

// A logical rectangle in device pixels, normalised so left <= right, top <= bottom.
RECT toDeviceRect(HDC dc, int left, int top, int right, int bottom) {
    const POINT a = toDevice(dc, left, top);
    const POINT b = toDevice(dc, right, bottom);
    // When one axis is flipped, the mapped top lies below the mapped bottom, so min and max
    // restore the order.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// Scales a logical length along X to device pixels.
int deviceLength(HDC dc, int length) { return std::abs(roundToInt(length * dc->scaleX)); }

// In MM_ISOTROPIC the viewport extent is reduced so both axes have the same
// scale (square pixels): the larger scale shrinks to the smaller one, signs kept.
void fixIsotropic(DcState& s) {
    // Example: windowExt (100,100) with viewportExt (400,200) gives xdim 4 and ydim 2, so
    // viewportExt.x becomes 400*2/4 = 200. An extent that rounds to 0 is set to ±1 so it never
    // becomes zero.
    if (s.windowExt.x == 0 || s.windowExt.y == 0) return;
    const double xdim = std::fabs(static_cast<double>(s.viewportExt.x) / s.windowExt.x);
    const double ydim = std::fabs(static_cast<double>(s.viewportExt.y) / s.windowExt.y);
    if (xdim == 0.0 || ydim == 0.0) return;
    if (xdim > ydim) {
        const int sign = s.viewportExt.x >= 0 ? 1 : -1;
        s.viewportExt.x = roundToInt(s.viewportExt.x * ydim / xdim);
        if (s.viewportExt.x == 0) s.viewportExt.x = sign;
    } else {
        const int sign = s.viewportExt.y >= 0 ? 1 : -1;
        s.viewportExt.y = roundToInt(s.viewportExt.y * xdim / ydim);
        if (s.viewportExt.y == 0) s.viewportExt.y = sign;
    }
}

// A null context satisfies neither test, so drawing calls on it succeed without output.
bool drawing(HDC dc) { return dc != nullptr && dc->device != nullptr; }
bool recording(HDC dc) { return dc != nullptr && dc->sink != nullptr; }

// The cache is keyed by pen pointer, and updateTransform and SelectObject clear it. Width 0 maps
// to 1 pixel; width 10 at scale 0.378 gives 3.78, which rounds to 4.
DevicePen devicePen(HDC dc) {
    if (dc->devicePenOf != dc->state.pen) {
        const LOGPEN& p = dc->state.pen->pen;
        dc->devicePen = {p.lopnStyle, std::max(1, deviceLength(dc, p.lopnWidth.x)), p.lopnColor};
        dc->devicePenOf = dc->state.pen;
    }
    return dc->devicePen;
}

DeviceBrush deviceBrush(HDC dc) {
    const LOGBRUSH& b = dc->state.brush->brush;
    return {b.lbStyle, b.lbColor, b.lbHatch};
}

// Only drawing contexts pass the clip to their device. A missing clip is passed as nullptr,
// meaning the whole device.
void applyClip(HDC dc) {
    if (!drawing(dc)) return;
    dc->device->setClip(dc->state.clip ? &*dc->state.clip : nullptr);
}

// New contexts start with the stock black pen, white brush and system font. DeleteObject refuses
// stock objects, so these defaults stay valid.
void addContext(HDC dc) {
    auto& stock = stockObjects();
    dc->state.pen = &stock[BLACK_PEN];
    dc->state.brush = &stock[WHITE_BRUSH];
    dc->state.font = &stock[SYSTEM_FONT];
    updateTransform(dc);
    liveContexts().insert(dc);
}

HDC newContext() {
    auto dc = std::make_unique<DeviceContext>();
    addContext(dc.get());
    return dc.release();  // owned by the caller until DeleteDC
}

// Records for the objects that a recording context selects.
void emitCreate(HDC dc, HGDIOBJ object) {
    // Placeholders record nothing.
    switch (object->kind) {
    case ObjectKind::Pen: {
        emit(dc, META_CREATEPENINDIRECT, wmf::EncodePen(object->pen));
        break;
    }
    case ObjectKind::Brush: {
        emit(dc, META_CREATEBRUSHINDIRECT, wmf::EncodeBrush(object->brush));
        break;
    }
    case ObjectKind::Font: {
        emit(dc, META_CREATEFONTINDIRECT, wmf::EncodeFont(object->font));
        break;
    }
    case ObjectKind::Placeholder:
        break;
    }
}

// Only non-recording contexts count, and both the current and every saved state are checked.
// Recording contexts are not checked here, because they drop the object instead.
bool heldByDrawingContext(HGDIOBJ object) {
    auto holds = [object](const DcState& s) { return s.pen == object || s.brush == object || s.font == object; };
    for (DeviceContext* dc : liveContexts()) {
        if (dc->sink != nullptr) continue;
        if (holds(dc->state) || std::any_of(dc->saved.begin(), dc->saved.end(), holds)) return true;
    }
    return false;
}

// A recording context forgets a deleted object: its slot is recorded free and
// its state no longer names it.
void forgetInRecording(HDC dc, HGDIOBJ object) {
    // The slot's index goes into the DELETEOBJECT record, and the slot becomes nullptr for reuse.
    // Current and saved states that named the object fall back to the stock defaults, so none
    // keeps a pointer to the freed object.
    auto slot = std::find(dc->table.begin(), dc->table.end(), object);
    if (slot != dc->table.end()) {
        emit(dc, META_DELETEOBJECT, wmf::EncodeValue(static_cast<int>(slot - dc->table.begin())));
        *slot = nullptr;
    }
    auto& stock = stockObjects();
    auto clear = [&](DcState& s) {
        if (s.pen == object) s.pen = &stock[BLACK_PEN];
        if (s.brush == object) s.brush = &stock[WHITE_BRUSH];
        if (s.font == object) s.font = &stock[SYSTEM_FONT];
    };
    clear(dc->state);
    for (DcState& s : dc->saved) clear(s);
}

// Yields up to four pieces: the bands above and below cut, then the left and right parts inside
// their vertical overlap. Example: a = (0,0,10,10) and cut = (3,3,6,6) give (0,0,10,3),
// (0,6,10,10), (0,3,3,6) and (6,3,10,6). A cut that misses returns a unchanged.
std::vector<RECT> subtract(const RECT& a, const RECT& cut) {
    if (cut.left >= a.right || cut.right <= a.left || cut.top >= a.bottom || cut.bottom <= a.top) return {a};
    std::vector<RECT> out;
    if (cut.top > a.top) out.push_back({a.left, a.top, a.right, cut.top});
    if (cut.bottom < a.bottom) out.push_back({a.left, cut.bottom, a.right, a.bottom});
    const int top = std::max(a.top, cut.top), bottom = std::min(a.bottom, cut.bottom);
    if (cut.left > a.left) out.push_back({a.left, top, cut.left, bottom});
    if (cut.right < a.right) out.push_back({cut.right, top, a.right, bottom});
    return out;
}

// Region kinds that the clip functions return.
constexpr int ERROR_REGION = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

int regionKind(const std::vector<RECT>& rects) {
    return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A recording keeps the logical coordinates as given. A null context returns TRUE without drawing.
BOOL drawArc(HDC dc, ArcKind kind, WORD function, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    if (dc == nullptr) return FALSE;
    if (recording(dc)) {
        emit(dc, function, wmf::EncodeArc({{l, t, r, b}, {xs, ys}, {xe, ye}}));
        return TRUE;
    }
    if (!drawing(dc)) return TRUE;
    POINT start = toDevice(dc, xs, ys);
    POINT end = toDevice(dc, xe, ye);
    // Arcs run counter-clockwise in logical space; a mapping that flips one
    // axis turns that into clockwise on the device, so the ends swap.
    if ((dc->scaleX < 0) != (dc->scaleY < 0)) std::swap(start, end);
    dc->device->arc(kind, toDeviceRect(dc, l, t, r, b), start, end, devicePen(dc), deviceBrush(dc),
                    dc->state.bkColor, dc->state.bkMode);
    return TRUE;
}

DeviceText deviceText(HDC dc) {
    const DcState& s = dc->state;
    const LOGFONT& f = s.font->font;
    const int height = roundToInt(f.lfHeight * std::fabs(dc->scaleY));
    const int width = deviceLength(dc, f.lfWidth);
    // The escapement turns the baseline counter-clockwise as the device
    // shows it, whichever way the mapping points the axes.
    const double angle = f.lfEscapement / 10.0;
    return {&f, f.lfHeight < 0 ? -std::abs(height) : std::abs(height), width, angle, s.textAlign, s.textColor,
            s.bkColor, s.bkMode};
}

}  // namespace

// The caller keeps ownership of sink, so TakeRecordingSink returns nullptr for a context made this
// way.
HDC CreateRecordingDC(RecordSink& sink) {
    HDC dc = newContext();
    dc->sink = &sink;
    return dc;
}

HDC CreateRecordingDC(std::unique_ptr<RecordSink> sink) {
    HDC dc = newContext();
    dc->sink = sink.get();
    dc->ownedSink = std::move(sink);
    return dc;
}

// A drawing or null context has no sink, so it also gives nullptr here.
RecordSink* RecordingSinkOf(HDC dc) { return dc != nullptr && liveContexts().contains(dc) ? dc->sink : nullptr; }

// The sink is moved out before DeleteDC, so destroying the context does not destroy it. dc is
// deleted, and the caller must not use it afterwards.
std::unique_ptr<RecordSink> TakeRecordingSink(HDC dc) {
    if (dc == nullptr || dc->ownedSink == nullptr) return nullptr;
    std::unique_ptr<RecordSink> sink = std::move(dc->ownedSink);
    DeleteDC(dc);
    return sink;
}

HDC CreateDeviceDC(std::unique_ptr<Device> device) {
    HDC dc = newContext();
    dc->device = std::move(device);
    return dc;
}

// A null context keeps mapping, objects, clip and current position, and draws and records nothing.
HDC CreateNullDC() { return newContext(); }

BOOL DeleteDC(HDC dc) {
    // erase returns 0 for a pointer not in the set, so a second DeleteDC on the same pointer
    // returns FALSE. Objects selected into the context are not freed.
    if (dc == nullptr || liveContexts().erase(dc) == 0) return FALSE;
    std::unique_ptr<DeviceContext> owned(dc);
    return TRUE;
}

int SaveDC(HDC dc) {
    // Returns the new depth, 1 for the first save. Once kMaxSaveDepth states are saved, further
    // saves return 0 and record nothing.
    if (dc == nullptr || dc->saved.size() >= kMaxSaveDepth) return 0;
    if (recording(dc)) emit(dc, META_SAVEDC, {});
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int saved) {
    if (dc == nullptr) return FALSE;
    const int depth = static_cast<int>(dc->saved.size());
    // A negative value counts back from the newest save: with depth 3, -1 targets 3 and -2 targets
    // 2. Restoring pops the target and every state above it, leaving depth target - 1. The
    // argument is recorded as given, and the caches and clip are refreshed because the whole state
    // changed.
    const int target = saved < 0 ? depth + saved + 1 : saved;
    if (saved == 0 || target < 1 || target > depth) return FALSE;
    if (recording(dc)) emit(dc, META_RESTOREDC, wmf::EncodeValue(saved));
    dc->state = dc->saved[static_cast<std::size_t>(target - 1)];
    dc->saved.resize(static_cast<std::size_t>(target - 1));
    updateTransform(dc);
    applyClip(dc);
    return TRUE;
}

// ---- Mapping -------------------------------------------------------------------

int SetMapMode(HDC dc, int mode) {
    // The mode is recorded before the same-mode early return, so a replayed metafile sees every
    // call.
    if (dc == nullptr || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    if (recording(dc)) emit(dc, META_SETMAPMODE, wmf::EncodeValue(mode));
    DcState& s = dc->state;
    const int previous = s.mapMode;
    // Choosing the program-set mode it is already in keeps its extents.
    if (mode == previous && (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC)) return previous;
    // Null and recording contexts use 96 dpi.
    const int dpi = drawing(dc) ? dc->device->dpi() : 96;
    // The window extent is units per inch and the viewport is dpi pixels, with y negated so
    // logical y grows upward. For MM_LOENGLISH at 96 dpi, 100 logical units span 96 pixels.
    auto fixed = [&](int unitsPerInch) {
        s.windowExt = {unitsPerInch, unitsPerInch};
        s.viewportExt = {dpi, -dpi};
    };
    switch (mode) {
    case MM_TEXT:
        s.windowExt = {1, 1};
        s.viewportExt = {1, 1};
        break;
    case MM_LOMETRIC:
    case MM_ISOTROPIC:  // starts out as MM_LOMETRIC
        fixed(254);
        break;
    case MM_HIMETRIC:
        fixed(2540);
        break;
    case MM_LOENGLISH:
        fixed(100);
        break;
    case MM_HIENGLISH:
        fixed(1000);
        break;
    case MM_TWIPS:
        fixed(1440);
        break;
    default:  // MM_ANISOTROPIC keeps the extents it finds
        break;
    }
    // Origins are left as they were; only the extents and the mode change.
    s.mapMode = mode;
    updateTransform(dc);
    return previous;
}

int GetMapMode(HDC dc) { return dc == nullptr ? 0 : dc->state.mapMode; }

namespace {

// The helpers below record function unless it is 0 (the caller recorded already).
DWORD setExtent(HDC dc, WORD function, POINT DcState::*member, int x, int y) {
    if (dc == nullptr) return 0;
    // The request is recorded before the mode and zero checks, so the record holds what the
    // program asked even when it is ignored here.
    if (recording(dc) && function != 0) emit(dc, function, wmf::EncodePoint(x, y));
    DcState& s = dc->state;
    const POINT previous = s.*member;
    // Fixed modes ignore extents but still report the current one.
    if (s.mapMode != MM_ISOTROPIC && s.mapMode != MM_ANISOTROPIC) return packPoint(previous);
    if (x == 0 || y == 0) return 0;  // a zero extent is refused
    s.*member = {x, y};
    // In MM_ISOTROPIC, a change to either extent re-squares the viewport extent.
    if (s.mapMode == MM_ISOTROPIC) fixIsotropic(s);
    updateTransform(dc);
    return packPoint(previous);
}

// Origins apply in every mode. packPoint keeps 16 bits of each coordinate, so an old x of -1 comes
// back as 0xFFFF in the low word.
DWORD setOrigin(HDC dc, WORD function, POINT DcState::*member, int x, int y) {
    if (dc == nullptr) return 0;
    if (recording(dc) && function != 0) emit(dc, function, wmf::EncodePoint(x, y));
    const POINT previous = dc->state.*member;
    dc->state.*member = {x, y};
    updateTransform(dc);
    return packPoint(previous);
}

DWORD scaleExtent(HDC dc, WORD function, POINT DcState::*member, int xNum, int xDenom, int yNum, int yDenom) {
    if (dc == nullptr) return 0;
    // The call is recorded even with a zero denominator, which then changes nothing and returns 0.
    if (recording(dc)) emit(dc, function, wmf::EncodeScale({xNum, xDenom, yNum, yDenom}));
    if (xDenom == 0 || yDenom == 0) return 0;
    const POINT e = dc->state.*member;
    // Computed in 64 bits, truncated toward zero and clamped to ±kFar: an extent of 254 scaled by
    // 1/2 becomes 127.
    const auto scaled = [](int v, int num, int denom) {
        return static_cast<int>(std::clamp<long long>(static_cast<long long>(v) * num / denom, -kFar, kFar));
    };
    // Passing function 0 avoids a second record, and setExtent still applies its mode and zero
    // checks.
    return setExtent(dc, 0, member, scaled(e.x, xNum, xDenom), scaled(e.y, yNum, yDenom));
}

}  // namespace

DWORD SetWindowExt(HDC dc, int x, int y) { return setExtent(dc, META_SETWINDOWEXT, &DcState::windowExt, x, y); }
DWORD SetViewportExt(HDC dc, int x, int y) { return setExtent(dc, META_SETVIEWPORTEXT, &DcState::viewportExt, x, y); }
DWORD SetWindowOrg(HDC dc, int x, int y) { return setOrigin(dc, META_SETWINDOWORG, &DcState::windowOrg, x, y); }
DWORD SetViewportOrg(HDC dc, int x, int y) { return setOrigin(dc, META_SETVIEWPORTORG, &DcState::viewportOrg, x, y); }

// Records its own function, then calls setOrigin with 0 so that no SETWINDOWORG record follows.
// Returns the previous origin.
DWORD OffsetWindowOrg(HDC dc, int dx, int dy) {
    if (dc == nullptr) return 0;
    if (recording(dc)) emit(dc, META_OFFSETWINDOWORG, wmf::EncodePoint(dx, dy));
    const POINT o = dc->state.windowOrg;
    return setOrigin(dc, 0, &DcState::windowOrg, o.x + dx, o.y + dy);
}

DWORD OffsetViewportOrg(HDC dc, int dx, int dy) {
    if (dc == nullptr) return 0;
    if (recording(dc)) emit(dc, META_OFFSETVIEWPORTORG, wmf::EncodePoint(dx, dy));
    const POINT o = dc->state.viewportOrg;
    return setOrigin(dc, 0, &DcState::viewportOrg, o.x + dx, o.y + dy);
}

DWORD ScaleWindowExt(HDC dc, int xNum, int xDenom, int yNum, int yDenom) {
    return scaleExtent(dc, META_SCALEWINDOWEXT, &DcState::windowExt, xNum, xDenom, yNum, yDenom);
}

DWORD ScaleViewportExt(HDC dc, int xNum, int xDenom, int yNum, int yDenom) {
    return scaleExtent(dc, META_SCALEVIEWPORTEXT, &DcState::viewportExt, xNum, xDenom, yNum, yDenom);
}

// Maps in place. A count of 0 succeeds and changes nothing.
BOOL LPtoDP(HDC dc, POINT* points, int count) {
    if (dc == nullptr || points == nullptr || count < 0) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = toDevice(dc, points[i].x, points[i].y);
    return TRUE;
}

// ---- Objects ---------------------------------------------------------------------

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (pen == nullptr) return nullptr;
    auto o = std::make_unique<GdiObject>(GdiObject{ObjectKind::Pen});
    o->pen = *pen;
    // The low four bits are the style; the rest (end caps, joins, geometric
    // pens) only refine how wide pens look.
    o->pen.lopnStyle &= 0x0F;
    // Styles past PS_INSIDEFRAME become PS_SOLID, so the style is always one a device knows.
    if (o->pen.lopnStyle > PS_INSIDEFRAME) o->pen.lopnStyle = PS_SOLID;
    return o.release();  // owned by the caller until DeleteObject
}

HPEN CreatePen(UINT style, int width, COLORREF color) {
    // Only the x part of lopnWidth carries the width.
    const LOGPEN pen{style, {width, 0}, color};
    return CreatePenIndirect(&pen);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (brush == nullptr) return nullptr;
    auto o = std::make_unique<GdiObject>(GdiObject{ObjectKind::Brush});
    o->brush = *brush;
    return o.release();  // owned by the caller until DeleteObject
}

HBRUSH CreateSolidBrush(COLORREF color) {
    const LOGBRUSH brush{BS_SOLID, color, 0};
    return CreateBrushIndirect(&brush);
}

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (font == nullptr) return nullptr;
    auto o = std::make_unique<GdiObject>(GdiObject{ObjectKind::Font});
    o->font = *font;
    // Forces a terminator, so a full face-name buffer is still a C string.
    o->font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return o.release();  // owned by the caller until DeleteObject
}

HGDIOBJ CreatePlaceholderObject() {
    return std::make_unique<GdiObject>(GdiObject{ObjectKind::Placeholder}).release();  // owned until DeleteObject
}

// Out-of-range and placeholder indexes give nullptr. Otherwise the result points into the static
// array and is never freed.
HGDIOBJ GetStockObject(int which) {
    if (which < 0 || which > SYSTEM_FONT || stockObjects()[static_cast<std::size_t>(which)].kind == ObjectKind::Placeholder)
        return nullptr;
    return &stockObjects()[static_cast<std::size_t>(which)];
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (dc == nullptr || object == nullptr) return nullptr;
    HGDIOBJ* slot = object->kind == ObjectKind::Pen     ? &dc->state.pen
                    : object->kind == ObjectKind::Brush ? &dc->state.brush
                    : object->kind == ObjectKind::Font  ? &dc->state.font
                                                        : nullptr;
    // Placeholders fit no state slot and are refused, and nothing is recorded.
    if (slot == nullptr) return nullptr;
    // An object gets a table slot the first time this context selects it: its creation record is
    // emitted, then the lowest free slot is reused, or one is appended. With table [A, nullptr,
    // B], a new font goes to slot 1 and SELECTOBJECT 1 follows. Selecting A again only records
    // SELECTOBJECT 0.
    if (recording(dc)) {
        auto found = std::find(dc->table.begin(), dc->table.end(), object);
        if (found == dc->table.end()) {
            emitCreate(dc, object);
            found = std::find(dc->table.begin(), dc->table.end(), nullptr);
            if (found == dc->table.end()) found = dc->table.insert(dc->table.end(), nullptr);
            *found = object;
        }
        emit(dc, META_SELECTOBJECT, wmf::EncodeValue(static_cast<int>(found - dc->table.begin())));
    }
    // Returns the previous object of the same kind.
    HGDIOBJ previous = *slot;
    *slot = object;
    dc->devicePenOf = nullptr;  // a pen deleted before may come back at the same address
    return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
    if (dc == nullptr) return nullptr;
    switch (kind) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    default: return nullptr;
    }
}

// Refused, returning FALSE with the object still alive, when it is stock or selected in a drawing
// or null context, current or saved. Otherwise every recording context records the deletion and
// drops the object before it is freed.
BOOL DeleteObject(HGDIOBJ object) {
    if (object == nullptr || object->stock) return FALSE;
    if (heldByDrawingContext(object)) return FALSE;
    for (DeviceContext* dc : liveContexts())
        if (dc->sink != nullptr) forgetInRecording(dc, object);
    std::unique_ptr<GdiObject> owned(object);
    return TRUE;
}

// ---- Attributes ------------------------------------------------------------------

COLORREF SetTextColor(HDC dc, COLORREF color) {
    if (dc == nullptr) return 0;
    if (recording(dc)) emit(dc, META_SETTEXTCOLOR, wmf::EncodeColor(color));
    return std::exchange(dc->state.textColor, color);
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    if (dc == nullptr) return 0;
    if (recording(dc)) emit(dc, META_SETBKCOLOR, wmf::EncodeColor(color));
    return std::exchange(dc->state.bkColor, color);
}

int SetBkMode(HDC dc, int mode) {
    // An invalid mode returns 0 and is neither recorded nor applied.
    if (dc == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    if (recording(dc)) emit(dc, META_SETBKMODE, wmf::EncodeValue(mode));
    return std::exchange(dc->state.bkMode, mode);
}

UINT SetTextAlign(HDC dc, UINT align) {
    if (dc == nullptr) return 0;
    // Any flags are accepted. TA_UPDATECP is the one ExtTextOut here reads itself, and the rest go
    // to the device.
    if (recording(dc)) emit(dc, META_SETTEXTALIGN, wmf::EncodeValue(static_cast<int>(align)));
    return std::exchange(dc->state.textAlign, align);
}

int SetPolyFillMode(HDC dc, int mode) {
    if (dc == nullptr || (mode != ALTERNATE && mode != WINDING)) return 0;
    if (recording(dc)) emit(dc, META_SETPOLYFILLMODE, wmf::EncodeValue(mode));
    return std::exchange(dc->state.polyFillMode, mode);
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (dc == nullptr) return ERROR_REGION;
    if (recording(dc)) emit(dc, META_INTERSECTCLIPRECT, wmf::EncodeRect({left, top, right, bottom}));
    const RECT r = toDeviceRect(dc, left, top, right, bottom);
    std::vector<RECT> out;
    // No clip counts as one rectangle reaching ±kFar, so the first intersection gives just r. A
    // result with no rectangles clips everything away (NULLREGION), which differs from having no
    // clip.
    for (const RECT& c : dc->state.clip.value_or(std::vector<RECT>{{-kFar, -kFar, kFar, kFar}})) {
        const RECT i{std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right),
                     std::min(c.bottom, r.bottom)};
        if (i.left < i.right && i.top < i.bottom) out.push_back(i);
    }
    dc->state.clip = std::move(out);
    applyClip(dc);
    return regionKind(*dc->state.clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
    if (dc == nullptr) return ERROR_REGION;
    if (recording(dc)) emit(dc, META_EXCLUDECLIPRECT, wmf::EncodeRect({left, top, right, bottom}));
    const RECT r = toDeviceRect(dc, left, top, right, bottom);
    std::vector<RECT> out;
    // Excluding from no clip splits the ±kFar rectangle into as many as four pieces, giving
    // COMPLEXREGION.
    for (const RECT& c : dc->state.clip.value_or(std::vector<RECT>{{-kFar, -kFar, kFar, kFar}})) {
        for (const RECT& piece : subtract(c, r)) out.push_back(piece);
    }
    // When the result would pass kMaxClipRects, the clip stays as it was and ERROR_REGION is
    // returned, though the call has already been recorded.
    if (out.size() > kMaxClipRects) return ERROR_REGION;
    dc->state.clip = std::move(out);
    applyClip(dc);
    return regionKind(*dc->state.clip);
}

// ---- Drawing -----------------------------------------------------------------------

DWORD MoveTo(HDC dc, int x, int y) {
    if (dc == nullptr) return 0;
    const POINT previous = dc->state.current;
    dc->state.current = {x, y};
    // Moving draws nothing, so drawing contexts have no device work here.
    if (recording(dc)) emit(dc, META_MOVETO, wmf::EncodePoint(x, y));
    return packPoint(previous);
}

// The current position moves in every kind of context, and a null pen skips only the device work.
// When the line starts where the last one ended, the cached device point is reused. After
// MoveTo(0,0), LineTo(10,0), LineTo(10,10), the second line starts from the mapped point of
// (10,0).
BOOL LineTo(HDC dc, int x, int y) {
    if (dc == nullptr) return FALSE;
    if (recording(dc)) {
        emit(dc, META_LINETO, wmf::EncodePoint(x, y));
    } else if (drawing(dc) && dc->state.pen->pen.lopnStyle != PS_NULL) {
        const POINT from = dc->state.current;
        const bool chained = dc->lineEndKnown && dc->lineEnd.x == from.x && dc->lineEnd.y == from.y;
        const POINT start = chained ? dc->lineEndDevice : toDevice(dc, from.x, from.y);
        const POINT end = toDevice(dc, x, y);
        dc->device->line(start, end, devicePen(dc));
        dc->lineEnd = {x, y};
        dc->lineEndDevice = end;
        dc->lineEndKnown = true;
    }
    dc->state.current = {x, y};
    return TRUE;
}

namespace {

// Callers check count, so it is never negative here.
std::vector<POINT> devicePoints(HDC dc, const POINT* points, int count) {
    std::vector<POINT> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = toDevice(dc, points[i].x, points[i].y);
    return out;
}

}  // namespace

BOOL Polyline(HDC dc, const POINT* points, int count) {
    if (dc == nullptr || points == nullptr || count < 2) return FALSE;
    if (recording(dc)) {
        emit(dc, META_POLYLINE, wmf::EncodePoints({points, static_cast<std::size_t>(count)}));
    } else if (drawing(dc) && dc->state.pen->pen.lopnStyle != PS_NULL) {
        dc->device->polyline(devicePoints(dc, points, count), devicePen(dc));
    }
    return TRUE;
}

// Every polygon needs at least 2 points, and points must hold the sum of counts. The fill happens
// even with a null pen, because the device is given both pen and brush.
BOOL PolyPolygon(HDC dc, const POINT* points, const int* counts, int polygons) {
    if (dc == nullptr || points == nullptr || counts == nullptr || polygons < 1) return FALSE;
    int total = 0;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2) return FALSE;
        total += counts[i];
    }
    if (recording(dc)) {
        emit(dc, META_POLYPOLYGON,
             wmf::EncodePolyPolygon({points, static_cast<std::size_t>(total)}, {counts, static_cast<std::size_t>(polygons)}));
    } else if (drawing(dc)) {
        dc->device->polygons(devicePoints(dc, points, total), std::span<const int>(counts, static_cast<std::size_t>(polygons)),
                             devicePen(dc), deviceBrush(dc), dc->state.polyFillMode, dc->state.bkColor,
                             dc->state.bkMode);
    }
    return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
    if (dc == nullptr || points == nullptr || count < 2) return FALSE;
    if (recording(dc)) {
        emit(dc, META_POLYGON, wmf::EncodePoints({points, static_cast<std::size_t>(count)}));
        return TRUE;
    }
    if (!drawing(dc)) return TRUE;
    // Drawn as a single polygon through the same device call as PolyPolygon.
    const int counts[1] = {count};
    dc->device->polygons(devicePoints(dc, points, count), counts, devicePen(dc), deviceBrush(dc),
                         dc->state.polyFillMode, dc->state.bkColor, dc->state.bkMode);
    return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
    if (dc == nullptr) return FALSE;
    if (recording(dc)) {
        emit(dc, META_RECTANGLE, wmf::EncodeRect({left, top, right, bottom}));
        return TRUE;
    }
    if (!drawing(dc)) return TRUE;
    // A corner of {0,0} gives square corners.
    dc->device->roundRect(toDeviceRect(dc, left, top, right, bottom), {0, 0}, devicePen(dc), deviceBrush(dc),
                          dc->state.bkColor, dc->state.bkMode);
    return TRUE;
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
    if (dc == nullptr) return FALSE;
    if (recording(dc)) {
        emit(dc, META_ROUNDRECT, wmf::EncodeRoundRect({{left, top, right, bottom}, {width, height}}));
        return TRUE;
    }
    if (!drawing(dc)) return TRUE;
    // The corner width scales along x and the height along y, both as magnitudes.
    const POINT corner{deviceLength(dc, width), std::abs(roundToInt(height * dc->scaleY))};
    dc->device->roundRect(toDeviceRect(dc, left, top, right, bottom), corner, devicePen(dc), deviceBrush(dc),
                          dc->state.bkColor, dc->state.bkMode);
    return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
    if (dc == nullptr) return FALSE;
    if (recording(dc)) {
        emit(dc, META_ELLIPSE, wmf::EncodeRect({left, top, right, bottom}));
        return TRUE;
    }
    if (!drawing(dc)) return TRUE;
    dc->device->ellipse(toDeviceRect(dc, left, top, right, bottom), devicePen(dc), deviceBrush(dc), dc->state.bkColor,
                        dc->state.bkMode);
    return TRUE;
}

BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return drawArc(dc, ArcKind::Arc, META_ARC, l, t, r, b, xs, ys, xe, ye);
}

BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return drawArc(dc, ArcKind::Pie, META_PIE, l, t, r, b, xs, ys, xe, ye);
}

BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return drawArc(dc, ArcKind::Chord, META_CHORD, l, t, r, b, xs, ys, xe, ye);
}

BOOL TextOut(HDC dc, int x, int y, const char* text, int length) {
    if (dc == nullptr || text == nullptr || length < 0) return FALSE;
    // Recording keeps the TEXTOUT form. Drawing and null contexts go through ExtTextOut with no
    // options, rectangle or spacing.
    if (recording(dc)) {
        emit(dc, META_TEXTOUT, wmf::EncodeTextOut({x, y}, {text, static_cast<std::size_t>(length)}));
        return TRUE;
    }
    return ExtTextOut(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

BOOL ExtTextOut(HDC dc, int x, int y, UINT options, const RECT* rect, const char* text, UINT length, const int* dx) {
    if (dc == nullptr || (text == nullptr && length > 0)) return FALSE;
    // ETO_OPAQUE and ETO_CLIPPED need a rectangle, so they are dropped, for recording as well,
    // when none is given.
    if (rect == nullptr) options &= ~(ETO_OPAQUE | ETO_CLIPPED);
    if (recording(dc)) {
        emit(dc, META_EXTTEXTOUT, wmf::EncodeExtTextOut({x, y}, options, rect, {text, length}, dx));
        return TRUE;
    }
    DcState& s = dc->state;
    // With TA_UPDATECP, the text starts at the current position and x and y are ignored.
    const bool updateCurrent = (s.textAlign & TA_UPDATECP) != 0;
    const POINT reference = updateCurrent ? s.current : POINT{x, y};
    if (!drawing(dc)) return TRUE;
    RECT box{};
    if (rect != nullptr) box = toDeviceRect(dc, rect->left, rect->top, rect->right, rect->bottom);
    const bool opaque = (options & ETO_OPAQUE) != 0;
    const bool clipped = (options & ETO_CLIPPED) != 0;
    const int advance = dc->device->text(toDevice(dc, reference.x, reference.y), std::string_view(text, length),
                                         deviceText(dc), opaque ? &box : nullptr, clipped ? &box : nullptr);
    // Only x advances, converted back to logical units: 40 pixels at scaleX 0.5 add 80. A zero
    // scale leaves the position as it is.
    if (updateCurrent && dc->scaleX != 0.0) s.current.x += roundToInt(advance / dc->scaleX);
    return TRUE;
}
