// The complete reading onto the drawing's surfaces. See reading.h.
#include "cad/reading.h"

#include "cad/shapes.h"
#include "cad/surfaces.h"
#include "cad/text.h"
#include "dxf/state.h"
#include "platform/base/files.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace cad {

namespace {

constexpr std::size_t kMaxAreaPoints = 30000;  // points in one poly-polygon record
constexpr double kSmallestText = 1.5;          // pixels: lower text is drawn as its baseline
constexpr double kCapitalHeight = 0.72;        // of a sans font's em
constexpr double kAverageWidth = 0.44;         // average character width of a sans font, in ems

// The drawing file through the platform's file layer.
class FileSource : public ByteSource {
public:
    explicit FileSource(HFILE file) : file_(file) {}
    std::size_t read(char* buffer, std::size_t size) override {
        const UINT n = _lread(file_, buffer, static_cast<UINT>(std::min<std::size_t>(size, 1u << 30)));
        return n == static_cast<UINT>(-1) ? kReadError : n;
    }

private:
    HFILE file_;
};

// An open file that closes itself.
class OpenFile {
public:
    explicit OpenFile(HFILE file) : file_(file) {}
    ~OpenFile() {
        if (file_ != HFILE_ERROR) _lclose(file_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool ok() const { return file_ != HFILE_ERROR; }
    HFILE handle() const { return file_; }

private:
    HFILE file_;
};

// The four corners of the box a line of text takes, estimated from its
// number of characters: from its baseline less the descent to its capitals.
std::array<Vec3, 4> textCorners(const TextRun& run) {
    const double width = TextAdvance(run.text) * run.height * run.widthFactor;
    const double start = run.align == 1 ? -width / 2 : run.align == 2 ? -width : 0.0;
    const Vec3 along{std::cos(run.angle), std::sin(run.angle), 0.0}, up{-along.y, along.x, 0.0};
    const Vec3 a = run.origin + along * start, b = a + along * width;
    return {a - up * (0.3 * run.height), b - up * (0.3 * run.height), b + up * run.height, a + up * run.height};
}

// Measures what a pass would draw: the box of every point.
class BoxSink : public ShapeSink {
public:
    void polyline(std::span<const Vec3> points, Rgb) override {
        for (const Vec3& p : points) box.add(p.x, p.y);
    }
    void polygon(std::span<const Vec3> points, Rgb) override {
        for (const Vec3& p : points) box.add(p.x, p.y);
    }
    void dot(Vec3 p, Rgb) override { box.add(p.x, p.y); }
    void text(const TextRun& run) override {
        for (const Vec3& p : textCorners(run)) box.add(p.x, p.y);
    }
    Box box;
};

// The box of what the first pass measures, in model space and in paper space.
struct Boxes {
    BoxSink model, paper;
};

// How drawing coordinates become logical ones: the box's top-left corner
// goes to (margin, margin), Y turns downward, one drawing unit is scale
// logical units.
struct Frame {
    double left = 0.0, top = 0.0;  // the box's top-left corner in drawing units
    double scale = 1.0;            // logical units per drawing unit
    int width = kPictureGrid, height = kPictureGrid;

    static Frame around(const Box& box) {
        Frame f;
        if (box.empty()) return f;
        f.left = box.xmin;
        f.top = box.ymax;
        // Halves keep the widths finite for coordinates near the double range's ends.
        const double half = std::max(box.xmax / 2 - box.xmin / 2, box.ymax / 2 - box.ymin / 2);
        const double inner = kPictureGrid - 2.0 * kPictureMargin;
        f.scale = half > 0.0 ? inner / 2.0 / half : 0.0;
        if (!std::isfinite(f.scale) || f.scale <= 0.0) {
            f.scale = 0.0;  // a drawing of one point, or too small to measure: it goes in the middle
            return f;
        }
        f.width = static_cast<int>(std::lround((box.xmax / 2 - box.xmin / 2) * 2 * f.scale)) + 2 * kPictureMargin;
        f.height = static_cast<int>(std::lround((box.ymax / 2 - box.ymin / 2) * 2 * f.scale)) + 2 * kPictureMargin;
        return f;
    }

    POINT map(Vec3 p) const {
        const auto clamp = [](double v) {
            if (!(v > -32768.0)) return -32768;  // NaN too
            if (v > 32767.0) return 32767;
            return static_cast<int>(v < 0.0 ? v - 0.5 : v + 0.5);  // to the nearest, halves away from 0
        };
        if (scale == 0.0) return {width / 2, height / 2};
        return {clamp(kPictureMargin + (p.x / 2 - left / 2) * 2 * scale),
                clamp(kPictureMargin + (top / 2 - p.y / 2) * 2 * scale)};
    }
};

// Maps the shapes through the frame into logical units and hands them on:
// the points without repeats of the same point, text too small to read as
// its baseline, heavy lines with a pen a few pixels wide.
class PictureSink : public ShapeSink {
public:
    // penWidth: the pen width to begin with; kInheritedWidth when the
    // shapes follow others drawn elsewhere.
    PictureSink(const Frame& frame, double pixelsPerUnit, LogicalShapes& out, int penWidth)
        : frame_(frame),
          pixelsPerUnit_(std::max(pixelsPerUnit, 1e-9)),
          out_(out),
          penWidth_(penWidth) {
        // A dot is about two pixels wide on the screen, and at least one logical unit.
        dotSize_ = std::max(1, static_cast<int>(std::lround(2.0 / pixelsPerUnit_)));
    }

    void polyline(std::span<const Vec3> points, Rgb colour) override {
        mapAll(points);
        if (logical_.size() >= 2) out_.lines(logical_, colour, penWidth_);
    }
    void polygon(std::span<const Vec3> points, Rgb colour) override {
        mapAll(points);
        if (logical_.size() < 2) return;
        if (logical_.size() > kMaxPolylinePoints) logical_.resize(kMaxPolylinePoints);
        out_.polygon(logical_, colour, penWidth_);
    }
    void dot(Vec3 p, Rgb colour) override {
        const POINT at = frame_.map(p);
        const POINT line[2] = {at, {at.x + dotSize_, at.y}};
        out_.lines(line, colour, penWidth_);
    }

    void area(std::span<const std::vector<Vec3>> loops, Rgb colour) override {
        points_.clear();
        counts_.clear();
        for (const auto& loop : loops) {
            mapAll(loop);
            if (logical_.size() < 3) continue;
            if (logical_.size() > kMaxPolylinePoints) logical_.resize(kMaxPolylinePoints);
            points_.insert(points_.end(), logical_.begin(), logical_.end());
            counts_.push_back(static_cast<int>(logical_.size()));
            if (points_.size() > kMaxAreaPoints) break;
        }
        if (!counts_.empty()) out_.area(points_, counts_, colour, penWidth_);
    }

    // Heavy lines get a pen a few pixels wide, about a third of a
    // millimetre to a pixel; lines up to 0.35 mm stay one pixel.
    void lineWeight(int hundredths) override {
        const int pixels = hundredths <= 35 ? 0 : std::max(2, static_cast<int>(std::lround(hundredths / 30.0)));
        penWidth_ = pixels == 0 ? 0 : static_cast<int>(std::lround(pixels / pixelsPerUnit_));
    }

    void text(const TextRun& run) override {
        const double height = run.height * frame_.scale;  // logical units
        const POINT at = frame_.map(run.origin);
        if (!(height * pixelsPerUnit_ >= kSmallestText)) {
            // Too small to read: its baseline shows where it is.
            const auto corners = textCorners(run);
            const Vec3 baseline[2] = {(corners[0] + corners[3]) * 0.5, (corners[1] + corners[2]) * 0.5};
            polyline(baseline, run.colour);
            return;
        }
        const std::string bytes = ToWindows1252(run.text);
        if (bytes.empty() || bytes.size() > 0x7FFF) return;
        out_.text(at, bytes, lettering(run, height), run.colour, penWidth_);
    }

    // The pen width the next shape gets.
    int penWidth() const { return penWidth_; }

private:
    // The points in logical units, without repeats of the same point.
    void mapAll(std::span<const Vec3> points) {
        logical_.clear();
        for (const Vec3& p : points) {
            const POINT q = frame_.map(p);
            if (logical_.empty() || q.x != logical_.back().x || q.y != logical_.back().y) logical_.push_back(q);
        }
    }

    // The font for run at height logical units: the family, its size from
    // the height of capitals, its width from the width factor, turned with
    // the line.
    static Lettering lettering(const TextRun& run, double height) {
        Lettering l;
        l.family = run.font;
        l.em = std::max(1, static_cast<int>(std::lround(height / kCapitalHeight)));
        l.width = std::abs(run.widthFactor - 1.0) < 0.01
                      ? 0
                      : std::max(1, static_cast<int>(std::lround(l.em * kAverageWidth * run.widthFactor)));
        double degrees = std::fmod(run.angle * 180.0 / std::numbers::pi, 360.0);
        if (degrees < 0.0) degrees += 360.0;
        l.escapement = static_cast<int>(std::lround(degrees * 10.0)) % 3600;
        l.align = TA_BASELINE | (run.align == 1 ? TA_CENTER : run.align == 2 ? TA_RIGHT : TA_LEFT);
        return l;
    }

    Frame frame_;
    double pixelsPerUnit_;
    LogicalShapes& out_;
    int penWidth_;
    int dotSize_ = 1;
    std::vector<POINT> logical_;
    std::vector<POINT> points_;  // of an area
    std::vector<int> counts_;
};

// What a part of a pass read on a thread of its own does with its
// entities: measures them, in model space and in paper space.
struct Measuring {
    Measuring(const Drawing& drawing, std::uint64_t budget)
        : model(drawing, boxes.model, 0.0, budget),
          paper(drawing, boxes.paper, 0.0, budget) {}
    bool paint(const Entity& e) {
        (e.paperSpace ? paper : model).paint(e);
        return !model.exhausted() && !paper.exhausted();
    }
    bool tooLarge() const { return model.exhausted() || paper.exhausted() || model.cut() || paper.cut(); }
    Boxes boxes;
    Painter model, paper;
};

// Or draws those of one space: on out, or, without one, into its own log,
// for the surfaces' thread to draw after its own part (the pen width the
// shapes before them leave is then not known yet).
struct Picturing {
    Picturing(const Drawing& drawing, std::uint64_t budget, const Frame& frame, double fit, double tolerance,
              bool paperOnly, LogicalShapes* out = nullptr)
        : shapes(out != nullptr ? *out : log),
          sink(frame, fit, shapes, out != nullptr ? 0 : LogicalShapes::kInheritedWidth),
          painter(drawing, sink, tolerance, budget),
          paperOnly(paperOnly) {}
    bool paint(const Entity& e) {
        if (e.paperSpace == paperOnly) painter.paint(e);
        return !painter.exhausted() && !shapes.full();
    }
    // Whether the picture is not whole: the budget, an entity's share or
    // the recording's size ran out.
    bool tooLarge() const { return painter.exhausted() || painter.cut() || shapes.full(); }
    ShapeLog log;  // the shapes, when drawn on no surfaces
    LogicalShapes& shapes;
    PictureSink sink;
    Painter painter;
    bool paperOnly;
};

// The second part of a pass, read on a thread of its own: from the first
// entity found after a given point of the file to its end, while the
// caller reads up to that entity. The caller takes its work in place of
// reading on when it reaches that very entity, in the same ENTITIES
// section, and the budget allows both parts together; otherwise it
// abandons it and reads on itself.
template <typename Work>
class SecondPart {
public:
    // Starts reading the open file from the first entity after from,
    // through a handle of its own, with a copy of drawing as it stands; the
    // work is made from that copy and args. Throws std::system_error when
    // no thread can be started.
    template <typename... Args>
    SecondPart(HFILE file, std::uint64_t from, const Drawing& drawing, Args&&... args)
        : file_(_ldup(file)),
          from_(from),
          drawing_(drawing),
          work_(drawing_, std::forward<Args>(args)...) {
        if (file_.ok())
            thread_ = std::thread([this] { run(); });
        else
            searched_.store(true);
    }
    ~SecondPart() { abandon(); }
    SecondPart(const SecondPart&) = delete;
    SecondPart& operator=(const SecondPart&) = delete;

    // The offset of the entity the part begins at, as far as a reading
    // that stands at offset needs it: the largest offset there is when
    // the part begins after offset, or there is none. Waits for the part
    // to find its entity once offset reaches the point it looks from.
    std::uint64_t start(std::uint64_t offset) {
        if (offset < from_) return std::numeric_limits<std::uint64_t>::max();
        searched_.wait(false);
        return start_;
    }
    // Stops it, if it still runs, and waits for it.
    void abandon() {
        abandoned_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    // Waits for it to end, calling going now and then meanwhile; when going
    // returns false the part is abandoned. Whether it read the file to its
    // end within its own budget.
    bool finish(const std::function<bool()>& going) {
        {
            std::unique_lock lock(mutex_);
            while (!endedSignal_.wait_for(lock, std::chrono::milliseconds(20), [this] { return ended_; })) {
                lock.unlock();
                const bool on = going();
                lock.lock();
                if (!on) {
                    abandoned_.store(true);
                    break;
                }
            }
        }
        if (thread_.joinable()) thread_.join();
        return whole_ && !abandoned_.load();
    }
    // After finish(): its work, and how its reading ended, with line
    // numbers counted from its first line.
    Work& work() { return work_; }
    const ReadResult& read() const { return read_; }

private:
    // The offset of the first entity after from_, if one is found.
    std::optional<std::uint64_t> find() {
        // Far enough to meet an entity in any real drawing.
        constexpr std::uint64_t kSearched = std::uint64_t{16} << 20;
        const HFILE handle = file_.handle();
        if (_llseek(handle, static_cast<std::int64_t>(from_), 0) < 0) return std::nullopt;
        FileSource ahead(handle);
        const std::optional<std::uint64_t> found = FindEntityStart(ahead, kSearched);
        if (!found || _llseek(handle, static_cast<std::int64_t>(from_ + *found), 0) < 0) return std::nullopt;
        return from_ + *found;
    }

    void run() {
        std::optional<std::uint64_t> found;
        try {
            found = find();
        } catch (...) {
            // No part: the caller reads on itself.
        }
        if (found) start_ = *found;
        searched_.store(true);
        searched_.notify_all();
        if (found) readRest();
        std::lock_guard lock(mutex_);
        ended_ = true;
        endedSignal_.notify_all();
    }

    // Reads and works from the entity found on.
    void readRest() {
        try {
            FileSource source(file_.handle());
            bool stopped = false;
            read_ = ReadDrawingFrom(source, drawing_, [this, &stopped](const Entity& e) {
                stopped = abandoned_.load(std::memory_order_relaxed) || !work_.paint(e);
                return !stopped;
            });
            whole_ = !stopped && !abandoned_.load();
        } catch (...) {
            whole_ = false;  // the caller reads on itself
        }
    }

    OpenFile file_;
    const std::uint64_t from_;
    Drawing drawing_;
    Work work_;
    ReadResult read_;
    bool whole_ = false;
    std::uint64_t start_ = std::numeric_limits<std::uint64_t>::max();  // set before searched_
    std::atomic<bool> searched_{false};
    std::atomic<bool> abandoned_{false};
    std::mutex mutex_;
    std::condition_variable endedSignal_;
    bool ended_ = false;  // the thread has done all it will (under mutex_)
    std::thread thread_;  // last: started once everything it uses exists
};

// A pass shared with a SecondPart where it pays: at the pass's first
// entity, when the file's entities span at least shareAbove bytes, a part
// is started from halfway between that entity and the end of the file; at
// each entity after, at() says whether to read on here or stop, as the
// part stands for the rest.
template <typename Work>
class SharedPass {
public:
    // going: called now and then while this thread waits for the part;
    // false abandons it.
    SharedPass(HFILE file, std::uint64_t shareAbove, std::function<bool()> going)
        : file_(file), shareAbove_(shareAbove), going_(std::move(going)) {}

    // Called before each entity of the ENTITIES section. start(from) makes
    // the part; enough(work) says whether this thread's part and the
    // finished part's work together fit the budget.
    template <typename Start, typename Enough>
    bool at(const EntityStart& here, const Start& start, const Enough& enough) {
        if (!asked_) {
            asked_ = true;
            section_ = here.section;
            const std::int64_t known = _lsize(file_);
            const std::uint64_t size = known > 0 ? static_cast<std::uint64_t>(known) : 0;
            if (size > here.offset && size - here.offset >= shareAbove_) {
                try {
                    part_ = start(here.offset + (size - here.offset) / 2);
                } catch (const std::system_error&) {
                    // No thread: the whole pass is read here.
                }
            }
            return true;
        }
        if (!part_) return true;
        if (here.section == section_) {
            const std::uint64_t begins = part_->start(here.offset);
            if (here.offset < begins) return true;
            if (here.offset == begins && part_->finish(going_) && enough(part_->work())) {
                startLine_ = here.line;
                return false;
            }
        }
        part_.reset();  // passed its start, or it cannot stand for the rest
        return true;
    }

    // The part that read the rest of the pass, once the pass stopped for
    // it; nullptr when this thread read the pass to its end.
    SecondPart<Work>* rest() { return startLine_ != 0 ? part_.get() : nullptr; }
    // The line of the file the rest begins at.
    std::uint64_t startLine() const { return startLine_; }

private:
    HFILE file_;
    std::uint64_t shareAbove_;
    std::function<bool()> going_;
    bool asked_ = false;  // whether a part was thought of yet
    int section_ = 0;     // the ENTITIES section it was started in
    std::uint64_t startLine_ = 0;
    std::unique_ptr<SecondPart<Work>> part_;
};

// Lets the main window answer while a reading runs: every few hundredths
// of a second it yields to the windowing system (which shows what was
// drawn so far), tells how far the reading has come, and looks whether the
// user asked it to stop: Escape, or the window being closed (that message
// stays queued, and closes the window once the reading has stopped).
class Watch {
public:
    explicit Watch(std::uint64_t size) : size_(std::max<std::uint64_t>(size, 1)) {}
    ~Watch() { end(); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // At every entity: cheap, the clock is looked at every 32nd call.
    void operator()() {
        if (++calls_ % 32 == 0) look();
    }
    // Yields when the time has come.
    void look() {
        const Clock::time_point now = Clock::now();
        if (now - last_ < kInterval) return;
        last_ = now;
        shown_ = true;
        ShowProgress(mainWindow, static_cast<int>(
                                     (pass_ * 50.0 + 50.0 * static_cast<double>(std::min(offset_, size_)) / size_)));
        MSG message;
        // A quit counts as a close.
        if (PeekMessage(&message, mainWindow, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) stopped_ = true;
        if (PeekMessage(&message, mainWindow, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && message.message == WM_KEYDOWN &&
            message.wParam == VK_ESCAPE) {
            PeekMessage(&message, mainWindow, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
            stopped_ = true;
        }
    }
    // Where the reading stands: in which pass (0 measures, 1 draws) and at which offset of the file.
    void at(int pass, std::uint64_t offset) {
        pass_ = pass;
        offset_ = offset;
    }
    // Whether the user asked the reading to stop.
    bool stopped() const { return stopped_; }
    // The reading has ended: its progress no longer shows (before any message about it).
    void end() {
        if (shown_) ShowProgress(mainWindow, -1);
        shown_ = false;
    }
    // Yields when the time has come; false once the user asked to stop.
    bool going() {
        look();
        return !stopped_;
    }
    // Has painter yield as it works, and halts it when the user asks to stop.
    void halts(Painter& painter) {
        painter.onProgress([this, &painter] {
            if (!going()) painter.halt();
        });
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kInterval = std::chrono::milliseconds(30);
    const std::uint64_t size_;
    unsigned calls_ = 0;
    Clock::time_point last_ = Clock::now();
    int pass_ = 0;
    std::uint64_t offset_ = 0;
    bool shown_ = false;
    bool stopped_ = false;
};

std::string baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

void tell(const std::string& text) { MessageBox(mainWindow, text.c_str(), nullptr, MB_OK | MB_ICONHAND); }

// The message for a reading that did not end well, or empty.
std::string problemText(const ReadResult& r, const std::string& name) {
    switch (r.outcome) {
    case ReadOutcome::Complete: return {};
    case ReadOutcome::NotDxf: return name + " is not a DXF file.";
    case ReadOutcome::Binary: return name + " is a binary DXF file: binary DXF is not supported.";
    case ReadOutcome::Damaged:
        return name + " is damaged: line " + std::to_string(r.line) +
               " is not a group code. The drawing is shown as far as it could be read.";
    case ReadOutcome::EndsInSection:
        return name + " ends inside a section. The drawing is shown as far as it could be read.";
    case ReadOutcome::ReadError: return name + " could not be read to its end.";
    }
    return {};
}

// Reads the open file from its start: here's work on every entity of its
// ENTITIES sections, or up to where shared's part takes over (start makes
// the part, enough says whether both works together fit the budget),
// watched by watch as its pass.
template <typename Work, typename Start, typename Enough>
ReadResult readPass(HFILE file, Drawing& drawing, Work& here, SharedPass<Work>& shared, Watch& watch, int pass,
                    const Start& start, const Enough& enough) {
    FileSource source(file);
    return ReadDrawing(
        source, drawing,
        [&](const Entity& e) {
            watch();
            return !watch.stopped() && here.paint(e);
        },
        [&](const EntityStart& entity) {
            watch.at(pass, entity.offset);
            return shared.at(entity, start, enough);
        });
}

// The first pass over the open file: the boxes of what model space and
// paper space draw. When the file's entities span at least shareAbove
// bytes, a SecondPart measures their second half meanwhile. Sets *tooLarge
// when the picture will not be whole.
ReadResult measure(HFILE file, std::uint64_t budget, std::uint64_t shareAbove, Watch& watch, Boxes& boxes,
                   bool* tooLarge) {
    Drawing drawing;
    Measuring here(drawing, budget);
    watch.halts(here.model);
    watch.halts(here.paper);
    SharedPass<Measuring> shared(file, shareAbove, [&watch] { return watch.going(); });
    ReadResult read = readPass(
        file, drawing, here, shared, watch, 0,
        [&](std::uint64_t from) { return std::make_unique<SecondPart<Measuring>>(file, from, drawing, budget); },
        [&](const Measuring& rest) {
            return here.model.spent() + rest.model.spent() <= budget &&
                   here.paper.spent() + rest.paper.spent() <= budget;
        });
    *tooLarge = here.tooLarge() || drawing.cut();
    boxes.model.box = here.boxes.model.box;
    boxes.paper.box = here.boxes.paper.box;
    SecondPart<Measuring>* rest = shared.rest();
    if (rest == nullptr) return read;
    *tooLarge = *tooLarge || rest->work().tooLarge();
    boxes.model.box.add(rest->work().boxes.model.box);
    boxes.paper.box.add(rest->work().boxes.paper.box);
    read = rest->read();
    if (read.outcome == ReadOutcome::Damaged) read.line += shared.startLine() - 1;
    return read;
}

// The second pass over the open file: the drawing on the surfaces, with
// curves fine enough for the frame; a part read on another thread is kept
// in a log and drawn after this thread's part. Returns the shapes drawn;
// sets *tooLarge when the picture is not whole.
std::uint64_t picture(HFILE file, std::uint64_t budget, std::uint64_t shareAbove, Watch& watch, const Frame& frame,
                      double fit, bool paperOnly, bool* tooLarge) {
    Drawing drawing;
    DrawingSurfaces surfaces;
    const double tolerance = frame.scale > 0.0 ? 0.5 / frame.scale : 0.0;
    Picturing here(drawing, budget, frame, fit, tolerance, paperOnly, &surfaces);
    watch.halts(here.painter);
    const auto going = [&watch] { return watch.going(); };
    SharedPass<Picturing> shared(file, shareAbove, going);
    readPass(
        file, drawing, here, shared, watch, 1,
        [&](std::uint64_t from) {
            return std::make_unique<SecondPart<Picturing>>(file, from, drawing, budget, frame, fit, tolerance,
                                                           paperOnly);
        },
        [&](const Picturing& rest) { return here.painter.spent() + rest.painter.spent() <= budget; });
    SecondPart<Picturing>* rest = shared.rest();
    if (rest != nullptr && !watch.stopped()) rest->work().log.replay(surfaces, here.sink.penWidth(), going);
    *tooLarge = *tooLarge || here.tooLarge() || drawing.cut() || (rest != nullptr && rest->work().tooLarge());
    return surfaces.shapes;
}

}  // namespace

CompleteReading DrawCompleteDxfFile(const char* path, std::uint64_t budget, std::uint64_t shareAbove) {
    CompleteReading result;
    const std::string name = baseName(path);

    // Both passes, and the second thread of each, read the one file opened
    // here, whatever its path names meanwhile.
    OpenFile file(_lopen(path, OF_READ));
    if (!file.ok()) {
        tell("Cannot open " + name + ".");
        return result;
    }
    result.opened = true;
    Watch watch(static_cast<std::uint64_t>(std::max<std::int64_t>(_lsize(file.handle()), 0)));

    // First pass: the box of what model space and paper space draw.
    Boxes boxes;
    bool tooLarge = false;
    try {
        result.read = measure(file.handle(), budget, shareAbove, watch, boxes, &tooLarge);
    } catch (const std::bad_alloc&) {
        // The limits keep a reading well within memory; should the system
        // have less to give, the drawing is too large all the same.
        tooLarge = true;
    }
    const bool paperOnly = boxes.model.box.empty();
    const Box& box = paperOnly ? boxes.paper.box : boxes.model.box;

    // The frame on both surfaces: centred in the client area on the display,
    // the frame's window on the recording.
    const Frame frame = Frame::around(box);
    const RECT frameRect{0, 0, frame.width, frame.height};
    const double fit = SetUpPictureFrame(DrawingTargets.displaySurface, mainWindow, frameRect);
    SetWindowOrg(DrawingTargets.recordingSurface, 0, 0);
    SetWindowExt(DrawingTargets.recordingSurface, frame.width, frame.height);
    SetRecordingFrame(DrawingTargets.recordingSurface, frameRect);

    // Second pass: the drawing, with curves fine enough for the frame.
    if (!box.empty() && !watch.stopped() && _llseek(file.handle(), 0, 0) == 0) {
        try {
            result.shapes = picture(file.handle(), budget, shareAbove, watch, frame, fit, paperOnly, &tooLarge);
        } catch (const std::bad_alloc&) {
            tooLarge = true;  // what was drawn stays
        }
    }
    watch.end();
    // A reading the user stopped shows what it drew, without a word.
    result.stopped = watch.stopped();
    if (result.stopped) return result;
    result.tooLarge = tooLarge;

    if (const std::string problem = problemText(result.read, name); !problem.empty()) tell(problem);
    if (tooLarge) tell(name + " is too large to show whole: only part of it is drawn.");
    return result;
}

int ReadCompleteDxfFile(const char* path) {
    const CompleteReading reading = DrawCompleteDxfFile(path);
    if (!reading.opened || reading.read.outcome == ReadOutcome::NotDxf || reading.read.outcome == ReadOutcome::Binary)
        return -1;
    return reading.read.outcome == ReadOutcome::Complete ? 1 : 0;
}

double SetUpPictureFrame(HDC surface, HWND window, const RECT& frame) {
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    const int width = std::max(frame.right - frame.left, 1), height = std::max(frame.bottom - frame.top, 1);
    const double fit = std::min(static_cast<double>(client.right) / width, static_cast<double>(client.bottom) / height);
    const int viewWidth = std::max(static_cast<int>(std::lround(width * fit)), 1);
    const int viewHeight = std::max(static_cast<int>(std::lround(height * fit)), 1);
    SetMapMode(surface, MM_ISOTROPIC);
    SetWindowOrg(surface, frame.left, frame.top);
    SetWindowExt(surface, width, height);
    SetViewportExt(surface, viewWidth, viewHeight);
    SetViewportOrg(surface, (client.right - viewWidth) / 2, (client.bottom - viewHeight) / 2);
    return fit;
}

}  // namespace cad
