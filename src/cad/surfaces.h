// The complete reading's picture in logical units, as the surfaces draw it:
// drawn on the drawing's two surfaces (display first, then recording) with
// one pen, brush and font per kind, made at first use and kept to the end;
// or kept in a compact log to be drawn there later, in the same order, by
// the thread that owns the surfaces.
#pragma once

#include "cad/colours.h"
#include "platform/base/memory.h"
#include "platform/gdi/gdi.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace cad {

// The longest run of points one polyline or polygon record takes.
inline constexpr std::size_t kMaxPolylinePoints = 8000;
// The most bytes the picture's recording takes, whatever the drawing (and
// the most a log keeps): shapes past it are dropped, and the picture is full.
inline constexpr std::uint64_t kMostRecordingBytes = std::uint64_t{48} << 20;

// A font as the surfaces make it.
struct Lettering {
    std::string_view family;
    int em = 1;          // the height of the em, logical units
    int width = 0;       // the average character width, logical units; 0: the font's own
    int escapement = 0;  // of the baseline, tenths of a degree counter-clockwise
    UINT align = 0;      // the text alignment for the reference point
};

// Where the picture's shapes go. penWidth is in logical units (0: one
// pixel); kInheritedWidth stands for the width the shapes drawn before
// these left, which the log cannot know when it is made.
class LogicalShapes {
public:
    static constexpr int kInheritedWidth = -1;
    virtual ~LogicalShapes() = default;
    // Connected lines through at least two points.
    virtual void lines(std::span<const POINT> points, Rgb colour, int penWidth) = 0;
    // A polygon, filled and outlined.
    virtual void polygon(std::span<const POINT> points, Rgb colour, int penWidth) = 0;
    // Polygons of counts points each, filled together by the odd-even rule.
    virtual void area(std::span<const POINT> points, std::span<const int> counts, Rgb colour, int penWidth) = 0;
    // Text in Windows-1252 with its reference point at.
    virtual void text(POINT at, std::string_view bytes, const Lettering& lettering, Rgb colour, int penWidth) = 0;
    // Whether a shape was dropped because the picture would have grown
    // past kMostRecordingBytes; every shape after it is dropped too.
    bool full() const { return full_; }

protected:
    bool full_ = false;
};

// The pens, brushes or fonts made for a picture, by what they draw with.
// At most kMostObjects are kept: making one more deletes the one used
// longest ago (never the one selected), which frees its place in the
// recording's object table, so that table stays small, and quick to look
// up, however many colours and sizes a drawing uses.
template <typename Key>
class ObjectCache {
public:
    static constexpr std::size_t kMostObjects = 1024;

    ObjectCache() = default;
    ~ObjectCache() { clear(); }
    ObjectCache(const ObjectCache&) = delete;
    ObjectCache& operator=(const ObjectCache&) = delete;

    // The object for key, made by make() when none is kept.
    template <typename Make>
    HGDIOBJ get(const Key& key, HGDIOBJ selected, Make&& make) {
        auto [it, added] = objects_.try_emplace(key);
        it->second.used = ++uses_;
        if (!added) return it->second.object;
        if (objects_.size() > kMostObjects) {
            auto oldest = objects_.end();
            for (auto o = objects_.begin(); o != objects_.end(); ++o)
                if (o != it && o->second.object != selected && (oldest == objects_.end() || o->second.used < oldest->second.used))
                    oldest = o;
            DeleteObject(oldest->second.object);
            objects_.erase(oldest);
        }
        it->second.object = make();
        return it->second.object;
    }
    std::size_t size() const { return objects_.size(); }
    // Deletes every object kept.
    void clear() {
        for (auto& [key, kept] : objects_) DeleteObject(kept.object);
        objects_.clear();
    }

private:
    struct Kept {
        HGDIOBJ object = nullptr;
        std::uint64_t used = 0;  // when it was last asked for
    };
    std::map<Key, Kept> objects_;
    std::uint64_t uses_ = 0;
};

// Draws on DrawingTargets' two surfaces. The display gets its own pen,
// brush and font back at the end.
class DrawingSurfaces : public LogicalShapes {
public:
    DrawingSurfaces() = default;
    ~DrawingSurfaces() override;
    DrawingSurfaces(const DrawingSurfaces&) = delete;
    DrawingSurfaces& operator=(const DrawingSurfaces&) = delete;

    void lines(std::span<const POINT> points, Rgb colour, int penWidth) override;
    void polygon(std::span<const POINT> points, Rgb colour, int penWidth) override;
    void area(std::span<const POINT> points, std::span<const int> counts, Rgb colour, int penWidth) override;
    void text(POINT at, std::string_view bytes, const Lettering& lettering, Rgb colour, int penWidth) override;

    std::uint64_t shapes = 0;  // shapes drawn

private:
    using FontKey = std::tuple<std::string, int, int, int>;  // family, em, width, escapement

    // Whether a shape of points and bytes of text still fits the
    // recording; false, and full, when it does not. The recording's size
    // is asked for only when what was drawn since it was last asked for
    // might have brought it near the limit.
    bool fits(std::size_t points, std::size_t bytes);

    void usePen(Rgb colour, int width);
    void useBrush(Rgb colour);
    void useFont(const Lettering& lettering);

    ObjectCache<std::pair<Rgb, int>> pens_;  // by colour and width
    ObjectCache<Rgb> brushes_;
    ObjectCache<FontKey> fonts_;
    Rgb penColour_ = 0, brushColour_ = 0, textColour_ = 0;
    int selectedWidth_ = 0;
    UINT textAlign_ = 0;
    FontKey fontKey_;
    bool haveText_ = false, alternateFill_ = false;
    HGDIOBJ previousFont_ = nullptr;   // the display's font before the first of ours
    HGDIOBJ previousPen_ = nullptr;    // the display's pen before the first of ours
    HGDIOBJ previousBrush_ = nullptr;  // the display's brush before the first of ours
    HGDIOBJ pen_ = nullptr, brush_ = nullptr, font_ = nullptr;  // ours, selected; nullptr before the first
    std::uint64_t recorded_ = 0;       // the recording's size when last asked for
    std::uint64_t since_ = 0;          // at most what was recorded since
};

// Keeps the shapes in blocks of 32-bit words, points as two 16-bit halves
// where they fit (as nearly all do: the frame keeps them in that range), a
// colour, pen width or font only where it changes, so that they take at
// most about the room their records will take in the recording. A block's
// room goes back to the system as soon as it is drawn, whichever thread
// kept it, for the recording to grow into.
class ShapeLog : public LogicalShapes {
public:
    void lines(std::span<const POINT> points, Rgb colour, int penWidth) override;
    void polygon(std::span<const POINT> points, Rgb colour, int penWidth) override;
    void area(std::span<const POINT> points, std::span<const int> counts, Rgb colour, int penWidth) override;
    void text(POINT at, std::string_view bytes, const Lettering& lettering, Rgb colour, int penWidth) override;

    // Sends every shape kept to shapes, in order, kInheritedWidth turned
    // into inherited, and empties the log block by block as it goes;
    // going, when given, is asked every few thousand shapes whether to go
    // on (the rest is dropped when it says no).
    void replay(LogicalShapes& shapes, int inherited, const std::function<bool()>& going = {});

private:
    enum Kind : std::uint32_t { Lines, Polygon, Area, Text };
    // Keeps the head of a shape of kind, with its style and points, and
    // room for extra words between them, which it returns for the caller;
    // nullptr, and full, when the log would grow past kMostRecordingBytes.
    std::uint32_t* put(Kind kind, std::span<const POINT> points, std::size_t extra, Rgb colour, int penWidth,
                       bool lettered = false);

    struct Block {
        SystemPages pages;
        std::size_t size = 0;  // words kept
        std::uint32_t* words() const { return static_cast<std::uint32_t*>(pages.data()); }
        std::size_t room() const { return pages.size() / sizeof(std::uint32_t) - size; }
    };
    std::vector<Block> blocks_;
    std::uint64_t words_ = 0;  // kept in all blocks
    bool styled_ = false;  // whether a shape was kept yet: the style below is the last one's
    Rgb colour_ = 0;
    int width_ = 0;
    bool lettered_ = false;  // whether text was kept yet: the font below is the last one's
    std::string family_;
    Lettering lettering_;  // its family is family_
};

}  // namespace cad
