// The raster device. See raster.h.
//
// One-pixel lines are drawn here pixel by pixel with Bresenham's stepping,
// which gives GDI's rule exactly (start pixel drawn, end pixel not) and is
// far cheaper than a QPainter call per line. They are queued and drawn in
// batches: a drawing of a million lines arrives interleaved with file
// reading, and drawing them together keeps the image in the cache. A batch
// of solid lines, all of one colour, may be drawn in any order: band by
// band of the image where the queue's order wanders over it, and, when its
// lines are many and long, half of it on a second thread. Every other shape
// goes through an aliased QPainter after the queue is drawn.
//
// The same device draws onto a vector page (a PDF document) through one
// painter that lives as long as the context: there every line is a painted
// line of the pen's width and dashes, and text stays text.
#include "platform/raster/raster.h"

#include "platform/gdi/device.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>

namespace {

constexpr std::size_t kBatchSize = 1 << 14;
// A batch of solid lines is shared with a second thread when it has at
// least this many lines, of about this many pixels in all: then half of it
// takes clearly longer than waking the thread (a tenth of a millisecond).
constexpr std::size_t kShareFrom = 4096;
constexpr std::int64_t kSharePixels = 1 << 17;
// A batch of solid lines is drawn band by band of this many bytes of the
// image: a band's pixels stay in the nearest caches while its lines are drawn.
constexpr int kBandBytes = 64 << 10;

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QRgb rgb(COLORREF c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

bool inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

RECT intersect(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

bool empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

Qt::BrushStyle hatchStyle(int hatch) {
    switch (hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::FDiagPattern;
    case HS_BDIAGONAL: return Qt::BDiagPattern;
    case HS_CROSS: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

// ANSI text: bytes 0x80-0x9F are the Windows code page's, the rest Latin-1.
QString ansiText(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char c : text) out.append(QChar(AnsiToUnicode(static_cast<unsigned char>(c))));
    return out;
}

// A pixel written by either of the two threads that may draw a batch: both
// write the batch's one colour, so which comes last does not matter, but
// the stores must not be a data race.
void put(QRgb* pixel, QRgb color) { std::atomic_ref<QRgb>(*pixel).store(color, std::memory_order_relaxed); }

// A second thread that draws half of a large batch of lines. The owner
// offers the half, draws its own, then finishes: it draws the offered half
// itself if the helper has not taken it yet, or waits for the helper to end
// it. So a helper that is slow to wake costs nothing but its share of the
// gain, and between batches it sleeps, leaving the core to others (the
// file's read-ahead during a reading paint).
class LineHelper {
public:
    using Job = std::function<void()>;

    LineHelper() : worker_([this] { work(); }) {}
    ~LineHelper() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        offered_.notify_one();
        worker_.join();
    }
    LineHelper(const LineHelper&) = delete;
    LineHelper& operator=(const LineHelper&) = delete;

    // Offers job, which must stay valid until finish() returns.
    void offer(const Job& job) {
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            state_.store(kOffered, std::memory_order_release);
        }
        offered_.notify_one();
    }

    // Returns once the offered job has been done, here or by the helper.
    // Waiting for the helper spins only a moment (its half mostly ends
    // about when the owner's does), then sleeps until the helper wakes it,
    // so a helper that the system holds back costs no core.
    void finish() {
        if (take()) {
            (*job_)();
        } else {
            for (int i = 0; i < kSpins && state_.load(std::memory_order_acquire) != kDone; ++i) pause();
            for (int seen; (seen = state_.load(std::memory_order_acquire)) != kDone;)
                state_.wait(seen, std::memory_order_acquire);
        }
        state_.store(kIdle, std::memory_order_relaxed);
    }

private:
    static constexpr int kIdle = 0, kOffered = 1, kTaken = 2, kDone = 3;
    static constexpr int kSpins = 1 << 12;  // a fraction of a millisecond at most

    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // Takes the offered job, unless the other thread has.
    bool take() {
        int offered = kOffered;
        return state_.compare_exchange_strong(offered, kTaken, std::memory_order_acquire);
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            offered_.wait(lock, [this] { return quit_ || state_.load(std::memory_order_relaxed) == kOffered; });
            if (quit_) return;
            if (!take()) continue;  // the owner took it back
            const Job* job = job_;
            lock.unlock();
            (*job)();
            state_.store(kDone, std::memory_order_release);
            state_.notify_one();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable offered_;
    const Job* job_ = nullptr;  // set under the mutex
    std::atomic<int> state_{kIdle};
    bool quit_ = false;
    std::thread worker_;  // last: started once everything it uses exists
};

class RasterDevice : public Device {
public:
    RasterDevice(QImage& image, const std::vector<RECT>& clip) : image_(&image) { clipTo(image.size(), clip); }
    // Draws through painter, active on a page of size device pixels.
    RasterDevice(QPainter& painter, QSize size) : painter_(&painter) { clipTo(size, {}); }
    ~RasterDevice() override { flush(); }

    void clipTo(QSize size, const std::vector<RECT>& clip) {
        const RECT bounds{0, 0, size.width(), size.height()};
        if (clip.empty()) {
            base_.push_back(bounds);
        } else {
            for (const RECT& r : clip) {
                const RECT i = intersect(r, bounds);
                if (!empty(i)) base_.push_back(i);
            }
        }
        clip_ = base_;
    }

    void setClip(const std::vector<RECT>* rects) override {
        flush();
        if (rects == nullptr) {
            clip_ = base_;
            return;
        }
        clip_.clear();
        for (const RECT& b : base_) {
            for (const RECT& r : *rects) {
                const RECT i = intersect(b, r);
                if (!empty(i)) clip_.push_back(i);
            }
        }
    }

    void line(POINT from, POINT to, const DevicePen& pen) override {
        if (pen.width > 1 || image_ == nullptr) {
            paintLine(from, to, pen);
            return;
        }
        if (pen.color != queuedPen_.color || pen.style != queuedPen_.style) queuePen(pen);
        queue_[queued_++] = {from, to};
        if (queued_ == kBatchSize) flush();
    }

    void polyline(std::span<const POINT> points, const DevicePen& pen) override {
        if (image_ == nullptr) {
            // On a page, polylines of one pen are drawn together: a page's
            // engine (PDF) pays for every call's painter state.
            if (!pagePolylines_.empty() &&
                (pen.color != pagePen_.color || pen.style != pagePen_.style || pen.width != pagePen_.width))
                flush();
            pagePen_ = pen;
            QPolygon& polygon = pagePolylines_.emplace_back(static_cast<int>(points.size()));
            for (std::size_t i = 0; i < points.size(); ++i) polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
            if (pagePolylines_.size() == kBatchSize) flush();
            return;
        }
        if (pen.width > 1) {
            flush();
            QPolygon polygon;
            for (POINT p : points) polygon << QPoint(p.x, p.y);
            paint([&](QPainter& p) {
                p.setPen(qpen(pen));
                p.drawPolyline(polygon);
            });
            return;
        }
        for (std::size_t i = 1; i < points.size(); ++i) line(points[i - 1], points[i], pen);
    }

    void polygons(std::span<const POINT> points, std::span<const int> counts, const DevicePen& pen,
                  const DeviceBrush& brush, int fillMode, COLORREF background, int backgroundMode) override {
        flush();
        QPainterPath path;
        path.setFillRule(fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
        std::size_t at = 0;
        for (int count : counts) {
            QPolygonF polygon;
            for (int i = 0; i < count; ++i, ++at) polygon << QPointF(points[at].x, points[at].y);
            path.addPolygon(polygon);
            path.closeSubpath();
        }
        fill(path, brush, background, backgroundMode);
        if (pen.style == PS_NULL) return;
        at = 0;
        for (int count : counts) {
            std::vector<POINT> ring(points.begin() + static_cast<std::ptrdiff_t>(at),
                                    points.begin() + static_cast<std::ptrdiff_t>(at) + count);
            ring.push_back(ring.front());
            polyline(ring, pen);
            at += static_cast<std::size_t>(count);
        }
    }

    void ellipse(RECT box, const DevicePen& pen, const DeviceBrush& brush, COLORREF background,
                 int backgroundMode) override {
        flush();
        QPainterPath path;
        path.addEllipse(shapeRect(box));
        shape(path, pen, brush, background, backgroundMode);
    }

    void roundRect(RECT box, POINT corner, const DevicePen& pen, const DeviceBrush& brush, COLORREF background,
                   int backgroundMode) override {
        flush();
        QPainterPath path;
        if (corner.x == 0 || corner.y == 0) {
            path.addRect(shapeRect(box));
        } else {
            path.addRoundedRect(shapeRect(box), corner.x / 2.0, corner.y / 2.0);
        }
        shape(path, pen, brush, background, backgroundMode);
    }

    void arc(ArcKind kind, RECT box, POINT start, POINT end, const DevicePen& pen, const DeviceBrush& brush,
             COLORREF background, int backgroundMode) override {
        flush();
        const QRectF r = shapeRect(box);
        const double a = r.width() / 2.0, b = r.height() / 2.0;
        if (a <= 0.0 || b <= 0.0) return;
        const QPointF c = r.center();
        // Qt's angles are the ellipse's parameter, counter-clockwise on the screen.
        auto angle = [&](POINT p) {
            return std::atan2((c.y() - p.y) / b, (p.x - c.x()) / a) * 180.0 / std::numbers::pi;
        };
        const double from = angle(start);
        double span = angle(end) - from;
        while (span <= 0.0) span += 360.0;
        QPainterPath path;
        if (kind == ArcKind::Pie) {
            path.moveTo(c);
        } else {
            path.arcMoveTo(r, from);
        }
        path.arcTo(r, from, span);
        if (kind != ArcKind::Arc) path.closeSubpath();
        if (kind == ArcKind::Arc) {
            paint([&](QPainter& p) {
                p.setPen(qpen(pen));
                p.setBrush(Qt::NoBrush);
                p.drawPath(path);
            });
            return;
        }
        shape(path, pen, brush, background, backgroundMode);
    }

    int text(POINT reference, std::string_view text, const DeviceText& style, const RECT* opaque,
             const RECT* clip) override {
        flush();
        if (qGuiApp == nullptr) return 0;
        const QString string = ansiText(text);
        const QFont font = qfont(style);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(string);
        const TextShift<int> shift = AlignText(style.align, width, metrics.ascent(), metrics.descent());
        const int dx = shift.dx, dy = shift.dy;
        paint([&](QPainter& p) {
            if (opaque != nullptr) p.fillRect(QRect(opaque->left, opaque->top, opaque->right - opaque->left,
                                                    opaque->bottom - opaque->top),
                                              qcolor(style.background));
            if (clip != nullptr)
                p.setClipRect(QRect(clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top),
                              Qt::IntersectClip);
            p.translate(reference.x, reference.y);
            p.rotate(-style.angle);
            if (style.backgroundMode == OPAQUE && opaque == nullptr)
                p.fillRect(QRect(dx, dy - metrics.ascent(), width, metrics.height()), qcolor(style.background));
            p.setFont(font);
            p.setPen(qcolor(style.color));
            p.drawText(QPoint(dx, dy), string);
        });
        return width;
    }

private:
    struct Segment {
        POINT from;
        POINT to;
    };

    // Kept out of line(), whose every call would otherwise pay for their registers.
    [[gnu::noinline]] void paintLine(POINT from, POINT to, const DevicePen& pen) {
        flush();
        paint([&](QPainter& p) {
            p.setPen(qpen(pen));
            p.drawLine(from.x, from.y, to.x, to.y);
        });
    }

    [[gnu::noinline]] void queuePen(const DevicePen& pen) {
        flush();
        if (pen.style != queuedPen_.style) dashIndex_ = dashRun_ = 0;  // a new pattern starts at its beginning
        queuedPen_ = pen;
    }

    template <typename F>
    void paint(F&& draw) {
        if (clip_.empty()) return;
        QRegion region;
        for (const RECT& r : clip_) region += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        if (painter_ != nullptr) {
            painter_->save();
            painter_->setClipRegion(region);
            // Pixel (x, y) is the unit square from (x, y): its centre is where a pixel's line runs.
            painter_->translate(0.5, 0.5);
            draw(*painter_);
            painter_->restore();
            return;
        }
        QPainter p(image_);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setClipRegion(region);
        draw(p);
    }

    // The font of style: its face, or a sans-serif one when the face is not
    // named or not installed; an average character width, when given,
    // stretches or narrows the glyphs from the face's own.
    static QFont qfont(const DeviceText& style) {
        const LOGFONT& f = *style.font;
        QFont font(f.lfFaceName[0] == '\0' ? QStringLiteral("Sans Serif") : QString::fromLatin1(f.lfFaceName));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(std::max(1, style.height == 0 ? 16 : std::abs(style.height)));
        if (f.lfWeight > 0) font.setWeight(static_cast<QFont::Weight>(std::clamp(f.lfWeight, 100, 900)));
        font.setItalic(f.lfItalic != 0);
        font.setUnderline(f.lfUnderline != 0);
        font.setStrikeOut(f.lfStrikeOut != 0);
        if (style.width != 0) {
            const int natural = QFontMetrics(font).averageCharWidth();
            if (natural > 0)
                font.setStretch(static_cast<int>(std::clamp(std::lround(100.0 * std::abs(style.width) / natural), 1L, 4000L)));
        }
        return font;
    }

    QPen qpen(const DevicePen& pen) const {
        if (pen.style == PS_NULL) return QPen(Qt::NoPen);
        QPen q(qcolor(pen.color));
        q.setWidth(pen.width);
        q.setCapStyle(Qt::RoundCap);
        q.setJoinStyle(Qt::RoundJoin);
        if (image_ == nullptr && pen.width == 1) {
            // A one-pixel pen on a page is a hairline, one pixel wide however
            // the page is shown, with the raster's runs as dashes.
            q.setWidth(0);
            q.setCosmetic(true);
            if (const std::span<const int> pattern = DashPattern(pen.style); !pattern.empty()) {
                q.setStyle(Qt::CustomDashLine);
                QList<qreal> runs;
                for (int run : pattern) runs << run;
                q.setDashPattern(runs);
            }
            return q;
        }
        switch (pen.style) {
        case PS_DASH: q.setStyle(Qt::DashLine); break;
        case PS_DOT: q.setStyle(Qt::DotLine); break;
        case PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
        case PS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
        default: break;
        }
        return q;
    }

    // The area a shape in box covers: right and bottom are exclusive, so the
    // outline of an aliased one-pixel pen runs on the last pixels inside.
    static QRectF shapeRect(RECT box) {
        return QRectF(box.left, box.top, std::max(0, box.right - box.left - 1), std::max(0, box.bottom - box.top - 1));
    }

    void fill(const QPainterPath& path, const DeviceBrush& brush, COLORREF background, int backgroundMode) {
        if (brush.style == BS_NULL) return;
        paint([&](QPainter& p) {
            if (brush.style == BS_HATCHED) {
                if (backgroundMode == OPAQUE) p.fillPath(path, qcolor(background));
                p.fillPath(path, QBrush(qcolor(brush.color), hatchStyle(brush.hatch)));
            } else {
                p.fillPath(path, qcolor(brush.color));
            }
        });
    }

    // Fills a closed shape, then outlines it with the pen.
    void shape(const QPainterPath& path, const DevicePen& pen, const DeviceBrush& brush, COLORREF background,
               int backgroundMode) {
        fill(path, brush, background, backgroundMode);
        if (pen.style == PS_NULL) return;
        paint([&](QPainter& p) {
            p.setPen(qpen(pen));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        });
    }

    void flush() {
        if (!pagePolylines_.empty()) {
            paint([&](QPainter& p) {
                p.setPen(qpen(pagePen_));
                for (const QPolygon& polygon : pagePolylines_) p.drawPolyline(polygon);
            });
            pagePolylines_.clear();
        }
        if (queued_ == 0) return;  // always so on a page
        const QRgb color = rgb(queuedPen_.color);
        const std::span<const int> pattern = DashPattern(queuedPen_.style);
        const std::span<const Segment> queued(queue_.get(), queued_);
        auto* bits = reinterpret_cast<QRgb*>(image_->bits());
        const auto stride = static_cast<std::ptrdiff_t>(image_->bytesPerLine() / 4);
        if (pattern.empty()) {
            const std::span<const Segment> lines = byBand(queued);
            if (!worthSharing(lines) || !helper()) {
                drawSolid(lines, bits, stride, color);
            } else {
                // Solid lines of one colour may be drawn in any order, by
                // two threads at once; sorted by band, the halves mostly
                // lie in different parts of the image.
                const std::size_t half = lines.size() / 2;
                const LineHelper::Job job = [&] { drawSolid(lines.first(half), bits, stride, color); };
                helper_->offer(job);
                drawSolid(lines.subspan(half), bits, stride, color);
                helper_->finish();
            }
        } else {
            for (const Segment& s : queued) draw(s, bits, stride, color, pattern);
        }
        queued_ = 0;
    }

    // Solid lines, in the order given. Most batches lie within a clip of one
    // rectangle: for each of their lines, both ends inside it is all there
    // is to check. Out of line, as byBand() is: inlined into flush(), the
    // pixel loop ran short of registers and kept a value on the stack.
    [[gnu::noinline]] void drawSolid(std::span<const Segment> lines, QRgb* bits, std::ptrdiff_t stride, QRgb color) {
        if (clip_.size() != 1) {
            for (const Segment& s : lines) draw(s, bits, stride, color, {});
            return;
        }
        const RECT r = clip_.front();
        for (const Segment& s : lines) {
            if (inside(r, s.from.x, s.from.y) && inside(r, s.to.x, s.to.y)) {
                solidLine(s, bits, stride, color);
            } else {
                draw(s, bits, stride, color, {});
            }
        }
    }

    // Whether lines are worth sharing with the helper, their pixels judged
    // on every 32nd line (one far off the image counts as a long one).
    static bool worthSharing(std::span<const Segment> lines) {
        if (lines.size() < kShareFrom) return false;
        std::int64_t pixels = 0;
        for (std::size_t i = 0; i < lines.size(); i += 32) {
            const Segment& s = lines[i];
            pixels += std::min<std::int64_t>(std::max(std::abs(std::int64_t{s.to.x} - s.from.x),
                                                      std::abs(std::int64_t{s.to.y} - s.from.y)), 4096);
        }
        return 32 * pixels >= kSharePixels;
    }

    // The line helper, started the first time a batch is large enough to
    // share; none when no thread can be started (the batch is drawn here).
    bool helper() {
        if (!helper_ && !helperFailed_) {
            try {
                helper_ = std::make_unique<LineHelper>();
            } catch (const std::system_error&) {
                helperFailed_ = true;
            }
        }
        return helper_ != nullptr;
    }

    // The queued segments in the order to draw them. A batch of one colour
    // may be drawn in any order and the picture is the same. Where the
    // queue's order wanders over an image larger than the caches, each line
    // may find its pixels out of them; sorted by the band of rows their
    // starts lie in (in the queue's order within a band), the pixels of a
    // band's lines stay in the cache while they are drawn. Where most lines
    // start in the band of the line before (judged on every 32nd), the
    // queue's order is kept: sorting would cost more than it saves.
    [[gnu::noinline]] std::span<const Segment> byBand(std::span<const Segment> queued) {
        const qsizetype rowBytes = image_->bytesPerLine();
        if (rowBytes <= 0 || image_->height() * rowBytes <= kBandBytes) return queued;
        int shift = 0;  // a band is 1 << shift rows
        while ((rowBytes << (shift + 1)) <= kBandBytes) ++shift;
        const int bands = ((image_->height() - 1) >> shift) + 1;
        auto band = [&](const Segment& s) { return static_cast<std::size_t>(std::clamp(s.from.y >> shift, 0, bands - 1)); };
        std::size_t samples = 0, moves = 0;
        for (std::size_t i = 32; i < queued.size(); i += 32, ++samples) moves += band(queued[i]) != band(queued[i - 1]);
        if (2 * moves < samples || samples == 0) return queued;
        bandStarts_.assign(static_cast<std::size_t>(bands) + 1, 0);
        for (const Segment& s : queued) ++bandStarts_[band(s) + 1];
        for (std::size_t b = 1; b < bandStarts_.size(); ++b) bandStarts_[b] += bandStarts_[b - 1];
        for (const Segment& s : queued) sorted_[bandStarts_[band(s)]++] = s;
        return {sorted_.get(), queued.size()};
    }

    // A solid line that lies inside the clip, as step() draws it from its
    // first pixel to its last: the pixel's address moves along the major
    // axis at every step and along the minor one when the error says so.
    // The error is kept negated, so that its sign bit is the mask of the
    // minor step: one shift instead of a comparison and a negation on the
    // path from one pixel to the next, which is what bounds the loop.
    static void solidLine(const Segment& s, QRgb* bits, std::ptrdiff_t stride, QRgb color) {
        const int dx = std::abs(s.to.x - s.from.x), dy = std::abs(s.to.y - s.from.y);
        const std::ptrdiff_t stepX = s.to.x >= s.from.x ? 1 : -1, stepY = s.to.y >= s.from.y ? stride : -stride;
        const bool alongX = dx >= dy;
        const int major = alongX ? dx : dy, minor = alongX ? dy : dx;
        const std::ptrdiff_t majorStep = alongX ? stepX : stepY, minorStep = alongX ? stepY : stepX;
        QRgb* pixel = bits + s.from.y * stride + s.from.x;
        int negatedError = major - 2 * minor;
        for (int i = 0; i < major; ++i) {
            put(pixel, color);
            const int move = negatedError >> 31;  // all ones when the minor axis steps
            pixel += majorStep + (minorStep & move);
            negatedError += ((2 * major) & move) - 2 * minor;
        }
    }

    // Bresenham from the start pixel, up to but not including the end pixel.
    // Only the steps whose major coordinate lies within the clip's bounds are
    // taken: a mapping can put a segment's ends millions of pixels away.
    void draw(const Segment& s, QRgb* bits, std::ptrdiff_t stride, QRgb color, std::span<const int> pattern) {
        const int dx = std::abs(s.to.x - s.from.x), dy = std::abs(s.to.y - s.from.y);
        if (std::max(dx, dy) == 0 || clip_.empty()) return;
        const RECT bounds{std::min(s.from.x, s.to.x), std::min(s.from.y, s.to.y), std::max(s.from.x, s.to.x) + 1,
                          std::max(s.from.y, s.to.y) + 1};
        const bool whole = std::any_of(clip_.begin(), clip_.end(), [&](const RECT& r) {
            return bounds.left >= r.left && bounds.top >= r.top && bounds.right <= r.right && bounds.bottom <= r.bottom;
        });
        if (whole && pattern.empty()) {
            solidLine(s, bits, stride, color);
            return;
        }
        RECT reach = clip_.front();
        for (const RECT& r : clip_) reach = {std::min(reach.left, r.left), std::min(reach.top, r.top),
                                             std::max(reach.right, r.right), std::max(reach.bottom, r.bottom)};
        const bool alongX = dx >= dy;
        const int from = alongX ? s.from.x : s.from.y;
        const bool forward = alongX ? s.to.x >= s.from.x : s.to.y >= s.from.y;
        const int low = alongX ? reach.left : reach.top, high = alongX ? reach.right : reach.bottom;
        const int steps = std::max(dx, dy);
        // Step i is at from + i forward, from - i backward; keep low <= it < high.
        const int first = std::clamp(forward ? low - from : from - high + 1, 0, steps);
        const int last = std::clamp(forward ? high - from : from - low + 1, first, steps);
        advanceDash(pattern, first);
        step(s, first, last, [&](int x, int y) {
            bool drawn = true;
            if (!pattern.empty()) {
                drawn = (dashIndex_ % 2) == 0;
                if (++dashRun_ >= pattern[dashIndex_]) {
                    dashRun_ = 0;
                    dashIndex_ = (dashIndex_ + 1) % pattern.size();
                }
            }
            if (drawn && (whole || std::any_of(clip_.begin(), clip_.end(), [&](const RECT& r) { return inside(r, x, y); })))
                put(&bits[y * stride + x], color);
        });
        advanceDash(pattern, steps - last);
    }

    // Moves the position in the dash pattern on by pixels, as drawing them would.
    void advanceDash(std::span<const int> pattern, int pixels) {
        if (pattern.empty() || pixels == 0) return;
        int period = 0, offset = dashRun_;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            period += pattern[i];
            if (i < dashIndex_) offset += pattern[i];
        }
        offset = static_cast<int>((offset + static_cast<long long>(pixels)) % period);
        for (dashIndex_ = 0; offset >= pattern[dashIndex_]; ++dashIndex_) offset -= pattern[dashIndex_];
        dashRun_ = offset;
    }

    // Calls plot for pixels first to last - 1 of the segment, in order: pixel
    // i is i steps along the major axis from the start, whose own pixel is 0;
    // the end pixel, max(dx, dy), is never plotted. The minor coordinate and
    // the error at the first pixel come from Bresenham's invariant: after i
    // steps the minor axis has moved ceil((2 * minor * i - major) / (2 * major))
    // times. The minor axis steps by masks rather than branches: on short
    // lines in all directions the branch is unpredictable and would cost more
    // than the pixel.
    template <typename Plot>
    static void step(const Segment& s, int first, int last, Plot&& plot) {
        const int dx = std::abs(s.to.x - s.from.x), dy = std::abs(s.to.y - s.from.y);
        const int sx = s.to.x >= s.from.x ? 1 : -1, sy = s.to.y >= s.from.y ? 1 : -1;
        const int major = std::max(dx, dy), minor = std::min(dx, dy);
        const long long moved = first == 0 ? 0 : (2LL * minor * first - major + 2LL * major - 1) / (2LL * major);
        int error = static_cast<int>(2LL * minor - major + 2LL * minor * first - 2LL * major * moved);
        if (dx >= dy) {
            int x = s.from.x + sx * first, y = s.from.y + sy * static_cast<int>(moved);
            for (int i = first; i < last; ++i) {
                plot(x, y);
                const int move = -static_cast<int>(error > 0);  // all ones when the minor axis steps
                y += sy & move;
                error += 2 * dy - ((2 * dx) & move);
                x += sx;
            }
        } else {
            int x = s.from.x + sx * static_cast<int>(moved), y = s.from.y + sy * first;
            for (int i = first; i < last; ++i) {
                plot(x, y);
                const int move = -static_cast<int>(error > 0);
                x += sx & move;
                error += 2 * dx - ((2 * dy) & move);
                y += sy;
            }
        }
    }

    QImage* image_ = nullptr;      // the picture, drawn pixel by pixel and by painters of its own
    QPainter* painter_ = nullptr;  // or the painter of a page
    std::vector<QPolygon> pagePolylines_;  // on a page: polylines of pagePen_ not yet drawn
    DevicePen pagePen_{};
    std::vector<RECT> base_;  // the context's clip, within the image
    std::vector<RECT> clip_;  // base_ narrowed by the DC's clip
    std::unique_ptr<Segment[]> queue_ = std::make_unique_for_overwrite<Segment[]>(kBatchSize);
    std::size_t queued_ = 0;  // lines in queue_, all of queuedPen_
    std::unique_ptr<Segment[]> sorted_ = std::make_unique_for_overwrite<Segment[]>(kBatchSize);  // byBand's
    std::vector<std::size_t> bandStarts_;
    DevicePen queuedPen_{PS_SOLID, 1, 0};
    std::size_t dashIndex_ = 0;  // position in the dash pattern, kept from line to line
    int dashRun_ = 0;
    bool helperFailed_ = false;
    std::unique_ptr<LineHelper> helper_;  // last: its thread ends before what it draws with goes
};

}  // namespace

HDC CreateRasterDC(QImage& image, const std::vector<RECT>& clip) {
    return CreateDeviceDC(std::make_unique<RasterDevice>(image, clip));
}

HDC CreatePageDC(QPainter& painter, int width, int height) {
    return CreateDeviceDC(std::make_unique<RasterDevice>(painter, QSize(width, height)));
}
