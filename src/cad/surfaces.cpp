// The picture's shapes on the surfaces, or kept for them. See surfaces.h.
#include "cad/surfaces.h"

#include "dxf/state.h"
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cad {

namespace {

// Both targets in the order every drawing call visits them, display first, so each GDI call below
// is issued once per surface with the same arguments and the two surfaces stay in step.
std::array<HDC, 2> surfaces() { return {DrawingTargets.displaySurface, DrawingTargets.recordingSurface}; }

// Rgb keeps red in bits 16-23, green in 8-15 and blue in 0-7; each shift with its byte cast picks
// one channel, so 0x123456 becomes RGB(0x12, 0x34, 0x56).
COLORREF toColorref(Rgb c) { return RGB(static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)); }

}  // namespace

// The display's own objects go back first, so none of ours is still selected on the display when
// the caches delete them below. A null previous value means that kind was never selected, and the
// display is left as it was.
DrawingSurfaces::~DrawingSurfaces() {
    if (previousPen_ != nullptr) SelectObject(DrawingTargets.displaySurface, previousPen_);
    if (previousBrush_ != nullptr) SelectObject(DrawingTargets.displaySurface, previousBrush_);
    if (previousFont_ != nullptr) SelectObject(DrawingTargets.displaySurface, previousFont_);
    // Deleting them lets the recording free their slots.
    pens_.clear();
    brushes_.clear();
    fonts_.clear();
}

// The estimate is deliberately generous. For 10 points and no text it is 40 + 16 + 0 + 256 = 312
// bytes. For 20000 points it is 80000 + 16 * 3 + 256 = 80304, since 20000 points need three
// records of at most kMaxPolylinePoints.
bool DrawingSurfaces::fits(std::size_t points, std::size_t bytes) {
    if (full_) return false;
    // At most: the records of the points (a head and count for every
    // record), text, and the creation, selection and deletion of a pen,
    // brush and font with the states text sets.
    const std::uint64_t most = 4 * points + 16 * (points / kMaxPolylinePoints + 1) + bytes + 256;
    // recorded_ + since_ is an upper bound on the recording's size, so GetRecordingSize is called
    // only when that bound, plus this shape, could pass the limit.
    if (recorded_ + since_ + most > kMostRecordingBytes) {
        // Each object made is deleted at the end, a record each.
        const std::uint64_t deletions = 8 * (pens_.size() + brushes_.size() + fonts_.size());
        // The measured size, plus 8 bytes for each cached object's later deletion record, replaces
        // the estimate. since_ restarts at zero because that size already includes everything
        // drawn so far.
        recorded_ = GetRecordingSize(DrawingTargets.recordingSurface) + deletions;
        since_ = 0;
        // full_ is never cleared, so every later call fails at the first line and no shape is
        // recorded after one has been dropped.
        if (recorded_ + most > kMostRecordingBytes) {
            full_ = true;
            return false;
        }
    }
    // The whole estimate is counted even when the shape records less, which keeps recorded_ +
    // since_ an upper bound.
    since_ += most;
    return true;
}

void DrawingSurfaces::lines(std::span<const POINT> points, Rgb colour, int penWidth) {
    if (!fits(points.size(), 0)) return;
    usePen(colour, penWidth);
    // Runs overlap by one point so that the pieces join. With 8000 points per record and 20000
    // points, from takes the values 0, 7999 and 15998, and the counts are 8000, 8000 and 4002. A
    // span of fewer than two points draws nothing.
    for (std::size_t from = 0; from + 1 < points.size(); from += kMaxPolylinePoints - 1) {
        const int count = static_cast<int>(std::min(kMaxPolylinePoints, points.size() - from));
        for (HDC dc : surfaces()) Polyline(dc, points.data() + from, count);
    }
    // shapes counts every call that passed fits, even a lines call that drew nothing.
    ++shapes;
}

void DrawingSurfaces::polygon(std::span<const POINT> points, Rgb colour, int penWidth) {
    if (!fits(points.size(), 0)) return;
    usePen(colour, penWidth);
    useBrush(colour);
    // Unlike lines, the whole span goes to one Polygon call, whatever its length.
    for (HDC dc : surfaces()) Polygon(dc, points.data(), static_cast<int>(points.size()));
    ++shapes;
}

void DrawingSurfaces::area(std::span<const POINT> points, std::span<const int> counts, Rgb colour, int penWidth) {
    // Each polygon count is charged two bytes on top of the point records.
    if (!fits(points.size(), 2 * counts.size())) return;
    usePen(colour, penWidth);
    useBrush(colour);
    for (HDC dc : surfaces()) {
        // The fill mode is set only once, before the first area. Polygons drawn before it use
        // whatever mode the surfaces already had.
        if (!alternateFill_) SetPolyFillMode(dc, ALTERNATE);
        PolyPolygon(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
    }
    alternateFill_ = true;
    ++shapes;
}

void DrawingSurfaces::text(POINT at, std::string_view bytes, const Lettering& lettering, Rgb colour, int penWidth) {
    // One point stands for where the text goes. Its bytes and the family name are the parts of the
    // record that vary in size.
    if (!fits(1, bytes.size() + lettering.family.size())) return;
    usePen(colour, penWidth);
    useFont(lettering);
    // The first text call sets the colour, the alignment and the transparent background on both
    // surfaces. Later calls touch only what changed, so the recording gets no repeated state
    // records.
    if (!haveText_ || colour != textColour_) {
        for (HDC dc : surfaces()) SetTextColor(dc, toColorref(colour));
        textColour_ = colour;
    }
    if (!haveText_ || lettering.align != textAlign_) {
        for (HDC dc : surfaces()) SetTextAlign(dc, lettering.align);
        textAlign_ = lettering.align;
    }
    if (!haveText_)
        for (HDC dc : surfaces()) SetBkMode(dc, TRANSPARENT);
    haveText_ = true;
    for (HDC dc : surfaces()) TextOut(dc, at.x, at.y, bytes.data(), static_cast<int>(bytes.size()));
    ++shapes;
}

void DrawingSurfaces::usePen(Rgb colour, int width) {
    // A nullptr pen_ means no pen has been selected yet, so the first call always gets past this
    // check, even for colour 0 and width 0.
    if (colour == penColour_ && width == selectedWidth_ && pen_ != nullptr) return;
    const bool first = pen_ == nullptr;
    // The selected pen is passed so that the cache never evicts the pen still selected on both
    // surfaces when it makes a new one. A pen made earlier for this colour and width is reused
    // without a new creation record.
    pen_ = pens_.get({colour, width}, pen_, [&] { return CreatePen(PS_SOLID, width, toColorref(colour)); });
    for (HDC dc : surfaces()) {
        HGDIOBJ previous = SelectObject(dc, pen_);
        // first ensures that only the display's original pen is remembered. Later switches return
        // our own pens, which must not be put back by the destructor.
        if (dc == DrawingTargets.displaySurface && first) previousPen_ = previous;
    }
    penColour_ = colour;
    selectedWidth_ = width;
}

void DrawingSurfaces::useBrush(Rgb colour) {
    // Follows the same pattern as usePen, keyed by colour alone.
    if (colour == brushColour_ && brush_ != nullptr) return;
    const bool first = brush_ == nullptr;
    brush_ = brushes_.get(colour, brush_, [&] { return CreateSolidBrush(toColorref(colour)); });
    for (HDC dc : surfaces()) {
        HGDIOBJ previous = SelectObject(dc, brush_);
        if (dc == DrawingTargets.displaySurface && first) previousBrush_ = previous;
    }
    brushColour_ = colour;
}

void DrawingSurfaces::useFont(const Lettering& lettering) {
    // The family is copied into a std::string because the cache keeps keys beyond this call, while
    // Lettering holds only a view. Alignment is left out of the key because text sets it as a
    // surface state.
    auto key = std::make_tuple(std::string(lettering.family), lettering.em, lettering.width, lettering.escapement);
    if (font_ != nullptr && key == fontKey_) return;
    const bool first = font_ == nullptr;
    font_ = fonts_.get(key, font_, [&] {
        LOGFONT f{};
        // A negative height asks for the character height without internal leading, so an em of 12
        // gives an lfHeight of -12.
        f.lfHeight = -lettering.em;
        f.lfWidth = lettering.width;
        f.lfEscapement = lettering.escapement;
        // The orientation matches the escapement, so each glyph turns with the baseline.
        f.lfOrientation = lettering.escapement;
        f.lfWeight = 400;
        // A longer family name is cut so the terminator still fits. With LF_FACESIZE at 32, a
        // 40-character name keeps 31 characters.
        const std::size_t n = std::min(lettering.family.size(), static_cast<std::size_t>(LF_FACESIZE - 1));
        std::copy_n(lettering.family.data(), n, f.lfFaceName);
        f.lfFaceName[n] = '\0';
        return CreateFontIndirect(&f);
    });
    for (HDC dc : surfaces()) {
        HGDIOBJ previous = SelectObject(dc, font_);
        if (dc == DrawingTargets.displaySurface && first) previousFont_ = previous;
    }
    fontKey_ = std::move(key);
}

// A shape in the log: a head word (its kind in bits 0-1; bit 2 set when
// its points take two words each, bit 3 when its colour and pen width
// follow as two words, bit 4 when its font follows; its number of points
// from bit 5 on, or all ones there and the number in the next word), then
// what its kind adds, then its points. An area adds the number of its
// polygons and the points of each; text adds its font where it changes
// (em, width, escapement, alignment, the family's length and characters),
// then its length and bytes, and has one point, where it stands.
namespace {

// Each block is 2^18 words, which is 1 MiB. A single shape that needs more gets a block of its own
// size.
constexpr std::size_t kLogBlockWords = std::size_t{1} << 18;
constexpr std::uint32_t kWide = 1u << 2, kStyled = 1u << 3, kLettered = 1u << 4;
constexpr int kCountShift = 5;
// This value has all 27 count bits set. A shape with at least that many points stores this marker
// in its head and its real count in the next word.
constexpr std::uint32_t kCountInNextWord = ~std::uint32_t{0} >> kCountShift;
constexpr std::size_t kFontWords = 4;  // em, width, escapement, alignment

// A point is packed into one word only if both coordinates survive a round trip through int16. One
// point out of range makes the whole shape use two words per point.
bool fitsHalves(POINT p) { return p.x == static_cast<std::int16_t>(p.x) && p.y == static_cast<std::int16_t>(p.y); }

std::uint32_t word(int value) { return static_cast<std::uint32_t>(value); }
int integer(std::uint32_t word) { return static_cast<int>(word); }
// The words characters take: their number, then themselves.
std::size_t wordsFor(std::string_view text) { return 1 + (text.size() + 3) / 4; }

std::uint32_t* putCharacters(std::uint32_t* at, std::string_view text) {
    *at = static_cast<std::uint32_t>(text.size());
    if (!text.empty()) std::memcpy(at + 1, text.data(), text.size());
    return at + wordsFor(text);
}

const std::uint32_t* takeCharacters(const std::uint32_t* at, std::string_view& text) {
    // The view points into the block, so it stays valid only while that block's pages are held.
    text = std::string_view(reinterpret_cast<const char*>(at + 1), *at);
    return at + wordsFor(text);
}

}  // namespace

std::uint32_t* ShapeLog::put(Kind kind, std::span<const POINT> points, std::size_t extra, Rgb colour, int penWidth,
                             bool lettered) {
    const bool wide = !std::all_of(points.begin(), points.end(), fitsHalves);
    // The first shape always carries its style. After that, the style is written only when the
    // colour or width changes.
    const bool styled = !styled_ || colour != colour_ || penWidth != width_;
    const bool countApart = points.size() >= kCountInNextWord;
    // For example, three narrow points with a new style and no count word take 1 + 0 + 2 + 0 + 3 =
    // 6 words.
    const std::size_t words = 1 + countApart + 2 * styled + extra + points.size() * (wide ? 2 : 1);
    // full_ is never cleared, not even by replay, so every shape after the first dropped one is
    // dropped too.
    if (full_ || (words_ + words) * sizeof(std::uint32_t) > kMostRecordingBytes) {
        full_ = true;
        return nullptr;
    }
    words_ += words;
    // When the last block lacks room, a new one is started, and whatever is left of the old one
    // stays unused.
    if (blocks_.empty() || blocks_.back().room() < words)
        blocks_.push_back({SystemPages(std::max(kLogBlockWords, words) * sizeof(std::uint32_t))});
    Block& block = blocks_.back();
    std::uint32_t* at = block.words() + block.size;
    block.size += words;
    const auto count = countApart ? kCountInNextWord : static_cast<std::uint32_t>(points.size());
    *at++ = kind | (wide ? kWide : 0) | (styled ? kStyled : 0) | (lettered ? kLettered : 0) | count << kCountShift;
    if (countApart) *at++ = static_cast<std::uint32_t>(points.size());
    if (styled) {
        *at++ = colour;
        *at++ = word(penWidth);
        // The style is remembered only once it has been written, so a dropped shape leaves it
        // unchanged.
        colour_ = colour, width_ = penWidth, styled_ = true;
    }
    // The points go after the extra words. The caller fills those words through the pointer
    // returned below.
    std::uint32_t* p = at + extra;
    for (const POINT q : points) {
        if (wide) {
            *p++ = word(q.x);
            *p++ = word(q.y);
        } else {
            *p++ = static_cast<std::uint16_t>(q.x) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(q.y)) << 16;
        }
    }
    return at;
}

void ShapeLog::lines(std::span<const POINT> points, Rgb colour, int penWidth) {
    put(Lines, points, 0, colour, penWidth);
}

void ShapeLog::polygon(std::span<const POINT> points, Rgb colour, int penWidth) {
    put(Polygon, points, 0, colour, penWidth);
}

void ShapeLog::area(std::span<const POINT> points, std::span<const int> counts, Rgb colour, int penWidth) {
    // The extra words are the number of polygons followed by each polygon's count.
    std::uint32_t* at = put(Area, points, 1 + counts.size(), colour, penWidth);
    if (at == nullptr) return;
    *at++ = static_cast<std::uint32_t>(counts.size());
    for (const int n : counts) *at++ = word(n);
}

void ShapeLog::text(POINT at, std::string_view bytes, const Lettering& lettering, Rgb colour, int penWidth) {
    const bool lettered = !lettered_ || lettering.family != family_ || lettering.em != lettering_.em ||
                          lettering.width != lettering_.width || lettering.escapement != lettering_.escapement ||
                          lettering.align != lettering_.align;
    // The extra words are four font words and the family's words when the font changed, then
    // always the text's own words.
    const std::size_t extra = (lettered ? kFontWords + wordsFor(lettering.family) : 0) + wordsFor(bytes);
    std::uint32_t* w = put(Text, std::span(&at, 1), extra, colour, penWidth, lettered);
    if (w == nullptr) return;
    if (lettered) {
        *w++ = word(lettering.em);
        *w++ = word(lettering.width);
        *w++ = word(lettering.escapement);
        *w++ = lettering.align;
        w = putCharacters(w, lettering.family);
        // family_ takes its own copy, and lettering_.family is then pointed at that copy, because
        // the caller's view may not outlast this call.
        family_ = lettering.family;
        lettering_ = lettering;
        lettering_.family = family_;
        lettered_ = true;
    }
    putCharacters(w, bytes);
}

void ShapeLog::replay(LogicalShapes& shapes, int inherited, const std::function<bool()>& going) {
    std::vector<POINT> points;
    std::size_t replayed = 0;
    bool on = true;
    std::vector<int> counts;
    Rgb colour = 0;
    int width = 0;
    Lettering lettering;
    std::string family;
    for (Block& block : blocks_) {
        const std::uint32_t* at = block.words();
        const std::uint32_t* const end = at + block.size;
        while (on && at < end) {
            // going is asked every 4096 shapes. Once it returns false, the inner loop stops, but
            // the outer loop still frees every remaining block, so the rest is dropped.
            if (++replayed % 4096 == 0 && going) on = going();
            const std::uint32_t head = *at++;
            std::size_t count = head >> kCountShift;
            // This mirrors put, where the marker value means the real count is in the next word.
            if (count == kCountInNextWord) count = *at++;
            if ((head & kStyled) != 0) {
                colour = at[0];
                width = integer(at[1]);
                at += 2;
            }
            // Each shape is replayed with the style last written before it, because style words
            // appear only where the style changed.
            const int penWidth = width == kInheritedWidth ? inherited : width;
            const auto kind = static_cast<Kind>(head & 3);
            std::string_view bytes;
            if (kind == Area) {
                counts.resize(*at++);
                for (int& n : counts) n = integer(*at++);
            } else if (kind == Text) {
                if ((head & kLettered) != 0) {
                    lettering.em = integer(at[0]);
                    lettering.width = integer(at[1]);
                    lettering.escapement = integer(at[2]);
                    lettering.align = at[3];
                    std::string_view name;
                    at = takeCharacters(at + kFontWords, name);
                    family.assign(name);  // text after it may lie in a later block
                    lettering.family = family;
                }
                at = takeCharacters(at, bytes);
            }
            points.resize(count);
            if ((head & kWide) != 0) {
                for (POINT& p : points) p = {integer(at[0]), integer(at[1])}, at += 2;
            } else {
                for (POINT& p : points) {
                    // Casting each half to int16 restores the sign, so 0x0002FFFF gives x = -1 and
                    // y = 2.
                    p = {static_cast<std::int16_t>(*at & 0xFFFF), static_cast<std::int16_t>(*at >> 16)};
                    ++at;
                }
            }
            switch (kind) {
            case Lines: shapes.lines(points, colour, penWidth); break;
            case Polygon: shapes.polygon(points, colour, penWidth); break;
            // All polygons of an area arrive as one span of points, split up by counts.
            case Area: shapes.area(points, counts, colour, penWidth); break;
            case Text: shapes.text(points[0], bytes, lettering, colour, penWidth); break;
            }
        }
        block.pages = SystemPages();  // its room goes back as soon as it is drawn
    }
    // After the log is emptied, the next shape written carries its style and font again, since the
    // first write always does.
    blocks_.clear();
    words_ = 0;
    styled_ = lettered_ = false;
}

}  // namespace cad
