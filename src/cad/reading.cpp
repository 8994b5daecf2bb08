// The complete reading onto the drawing's surfaces. See reading.h.
#include "cad/reading.h"

#include "cad/shapes.h"
#include "cad/text.h"
#include "dxf/state.h"
#include "platform/base/files.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace cad {

namespace {

constexpr int kYieldEvery = 512;           // entities between two yields to the windowing system
constexpr std::size_t kMaxPolylinePoints = 8000;  // points in one polyline record
constexpr std::size_t kMaxAreaPoints = 30000;     // points in one poly-polygon record
constexpr double kSmallestText = 1.5;            // pixels: lower text is drawn as its baseline
constexpr double kCapitalHeight = 0.72;          // of a sans font's em
constexpr double kAverageWidth = 0.44;           // average character width of a sans font, in ems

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
    explicit OpenFile(const char* path) : file_(_lopen(path, OF_READ)) {}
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

// The second part of a first pass, measured on a thread of its own: from
// the first entity found after a given point of the file to its end, while
// the caller measures up to that entity. The caller takes its boxes in
// place of reading on when it reaches that very entity, in the same
// ENTITIES section, and the budget allows both parts together; otherwise
// it abandons it and reads on itself.
class SecondPart {
public:
    // Starts measuring path from the first entity after from, with a copy
    // of drawing as it stands. Throws std::system_error when no thread can
    // be started.
    SecondPart(const char* path, std::uint64_t from, const Drawing& drawing, std::uint64_t budget)
        : file_(path),
          drawing_(drawing),
          model_(drawing_, boxes_.model, 0.0, budget),
          paper_(drawing_, boxes_.paper, 0.0, budget) {
        if (file_.ok()) thread_ = std::thread([this, from] { measure(from); });
    }
    ~SecondPart() { abandon(); }
    SecondPart(const SecondPart&) = delete;
    SecondPart& operator=(const SecondPart&) = delete;

    // The offset of the entity the part begins at; the largest offset
    // there is while it is being looked for, or when there is none.
    std::uint64_t start() const { return start_.load(); }
    // Stops it, if it still runs, and waits for it.
    void abandon() {
        abandoned_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    // Waits for it to end. Whether it measured the file to its end with
    // first's painters' spending added to its own within budget.
    bool finish(const Painter& firstModel, const Painter& firstPaper, std::uint64_t budget) {
        if (thread_.joinable()) thread_.join();
        return whole_ && firstModel.spent() + model_.spent() <= budget && firstPaper.spent() + paper_.spent() <= budget;
    }
    // After finish(): its boxes, and how its reading ended, with line numbers
    // counted from its first line.
    const Boxes& boxes() const { return boxes_; }
    const ReadResult& read() const { return read_; }

private:
    void measure(std::uint64_t from) {
        // Far enough to meet an entity in any real drawing.
        constexpr std::uint64_t kSearched = std::uint64_t{16} << 20;
        try {
            const HFILE handle = file_.handle();
            if (_llseek(handle, static_cast<std::int64_t>(from), 0) < 0) return;
            FileSource ahead(handle);
            const std::optional<std::uint64_t> found = FindEntityStart(ahead, kSearched);
            if (!found) return;
            const std::uint64_t at = from + *found;
            if (_llseek(handle, static_cast<std::int64_t>(at), 0) < 0) return;
            start_.store(at);
            FileSource source(handle);
            read_ = ReadDrawingFrom(source, drawing_, [this](const Entity& e) {
                if (abandoned_.load(std::memory_order_relaxed)) return false;
                (e.paperSpace ? paper_ : model_).paint(e);
                return !model_.exhausted() && !paper_.exhausted();
            });
            whole_ = !abandoned_.load() && !model_.exhausted() && !paper_.exhausted();
        } catch (...) {
            whole_ = false;  // the caller reads on itself
        }
    }

    OpenFile file_;
    Drawing drawing_;
    Boxes boxes_;
    Painter model_, paper_;
    ReadResult read_;
    bool whole_ = false;
    std::atomic<std::uint64_t> start_{std::numeric_limits<std::uint64_t>::max()};
    std::atomic<bool> abandoned_{false};
    std::thread thread_;  // last: started once everything it uses exists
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

// Draws shapes on both surfaces through the frame, with one pen and one
// brush per colour, made at its first use and kept to the end.
class SurfaceSink : public ShapeSink {
public:
    explicit SurfaceSink(const Frame& frame, double pixelsPerUnit)
        : frame_(frame), pixelsPerUnit_(std::max(pixelsPerUnit, 1e-9)) {
        // A dot is about two pixels wide on the screen, and at least one logical unit.
        dotSize_ = std::max(1, static_cast<int>(std::lround(2.0 / pixelsPerUnit_)));
    }
    // The display gets back its own pen and brush; deleting the rest lets
    // the recording free their slots.
    ~SurfaceSink() override {
        if (previousPen_ != nullptr) SelectObject(DrawingTargets.displaySurface, previousPen_);
        if (previousBrush_ != nullptr) SelectObject(DrawingTargets.displaySurface, previousBrush_);
        if (previousFont_ != nullptr) SelectObject(DrawingTargets.displaySurface, previousFont_);
        for (auto& [key, pen] : pens_) DeleteObject(pen);
        for (auto& [colour, brush] : brushes_) DeleteObject(brush);
        for (auto& [key, font] : fonts_) DeleteObject(font);
    }
    SurfaceSink(const SurfaceSink&) = delete;
    SurfaceSink& operator=(const SurfaceSink&) = delete;

    void polyline(std::span<const Vec3> points, Rgb colour) override {
        mapAll(points);
        if (logical_.size() < 2) return;
        usePen(colour);
        for (std::size_t from = 0; from + 1 < logical_.size(); from += kMaxPolylinePoints - 1) {
            const int count = static_cast<int>(std::min(kMaxPolylinePoints, logical_.size() - from));
            for (HDC dc : surfaces()) Polyline(dc, logical_.data() + from, count);
        }
        ++shapes;
    }
    void polygon(std::span<const Vec3> points, Rgb colour) override {
        mapAll(points);
        if (logical_.size() < 2) return;
        if (logical_.size() > kMaxPolylinePoints) logical_.resize(kMaxPolylinePoints);
        usePen(colour);
        useBrush(colour);
        for (HDC dc : surfaces()) Polygon(dc, logical_.data(), static_cast<int>(logical_.size()));
        ++shapes;
    }
    void dot(Vec3 p, Rgb colour) override {
        const POINT at = frame_.map(p);
        const POINT line[2] = {at, {at.x + dotSize_, at.y}};
        usePen(colour);
        for (HDC dc : surfaces()) Polyline(dc, line, 2);
        ++shapes;
    }

    void area(std::span<const std::vector<Vec3>> loops, Rgb colour) override {
        std::vector<POINT> points;
        std::vector<int> counts;
        for (const auto& loop : loops) {
            mapAll(loop);
            if (logical_.size() < 3) continue;
            if (logical_.size() > kMaxPolylinePoints) logical_.resize(kMaxPolylinePoints);
            points.insert(points.end(), logical_.begin(), logical_.end());
            counts.push_back(static_cast<int>(logical_.size()));
            if (points.size() > kMaxAreaPoints) break;
        }
        if (counts.empty()) return;
        usePen(colour);
        useBrush(colour);
        for (HDC dc : surfaces()) {
            if (!alternateFill_) SetPolyFillMode(dc, ALTERNATE);
            PolyPolygon(dc, points.data(), counts.data(), static_cast<int>(counts.size()));
        }
        alternateFill_ = true;
        ++shapes;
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
        usePen(run.colour);
        useFont(run, height);
        if (!haveText_ || run.colour != textColour_) {
            for (HDC dc : surfaces()) SetTextColor(dc, toColorref(run.colour));
            textColour_ = run.colour;
        }
        const UINT align = TA_BASELINE | (run.align == 1 ? TA_CENTER : run.align == 2 ? TA_RIGHT : TA_LEFT);
        if (!haveText_ || align != textAlign_) {
            for (HDC dc : surfaces()) SetTextAlign(dc, align);
            textAlign_ = align;
        }
        if (!haveText_)
            for (HDC dc : surfaces()) SetBkMode(dc, TRANSPARENT);
        haveText_ = true;
        for (HDC dc : surfaces()) TextOut(dc, at.x, at.y, bytes.data(), static_cast<int>(bytes.size()));
        ++shapes;
    }

    std::uint64_t shapes = 0;

private:
    static std::array<HDC, 2> surfaces() { return {DrawingTargets.displaySurface, DrawingTargets.recordingSurface}; }

    // The points in logical units, without repeats of the same point.
    void mapAll(std::span<const Vec3> points) {
        logical_.clear();
        for (const Vec3& p : points) {
            const POINT q = frame_.map(p);
            if (logical_.empty() || q.x != logical_.back().x || q.y != logical_.back().y) logical_.push_back(q);
        }
    }

    void usePen(Rgb colour) {
        if (colour == penColour_ && penWidth_ == selectedWidth_ && havePen_) return;
        HPEN& pen = pens_[{colour, penWidth_}];
        if (pen == nullptr) pen = CreatePen(PS_SOLID, penWidth_, toColorref(colour));
        for (HDC dc : surfaces()) {
            HGDIOBJ previous = SelectObject(dc, pen);
            if (dc == DrawingTargets.displaySurface && !havePen_) previousPen_ = previous;
        }
        penColour_ = colour;
        selectedWidth_ = penWidth_;
        havePen_ = true;
    }

    // A font for run at height logical units: the family, its size from the
    // height of capitals, its width from the width factor, turned with the line.
    void useFont(const TextRun& run, double height) {
        const int em = std::max(1, static_cast<int>(std::lround(height / kCapitalHeight)));
        const int width = std::abs(run.widthFactor - 1.0) < 0.01
                              ? 0
                              : std::max(1, static_cast<int>(std::lround(em * kAverageWidth * run.widthFactor)));
        double degrees = std::fmod(run.angle * 180.0 / std::numbers::pi, 360.0);
        if (degrees < 0.0) degrees += 360.0;
        const int escapement = static_cast<int>(std::lround(degrees * 10.0)) % 3600;
        const auto key = std::make_tuple(std::string(run.font), em, width, escapement);
        if (haveFont_ && key == fontKey_) return;
        HFONT& font = fonts_[key];
        if (font == nullptr) {
            LOGFONT f{};
            f.lfHeight = -em;
            f.lfWidth = width;
            f.lfEscapement = escapement;
            f.lfOrientation = escapement;
            f.lfWeight = 400;
            const std::size_t n = std::min(run.font.size(), static_cast<std::size_t>(LF_FACESIZE - 1));
            std::copy_n(run.font.data(), n, f.lfFaceName);
            f.lfFaceName[n] = '\0';
            font = CreateFontIndirect(&f);
        }
        for (HDC dc : surfaces()) {
            HGDIOBJ previous = SelectObject(dc, font);
            if (dc == DrawingTargets.displaySurface && !haveFont_) previousFont_ = previous;
        }
        fontKey_ = key;
        haveFont_ = true;
    }

    void useBrush(Rgb colour) {
        if (colour == brushColour_ && haveBrush_) return;
        HBRUSH& brush = brushes_[colour];
        if (brush == nullptr) brush = CreateSolidBrush(toColorref(colour));
        for (HDC dc : surfaces()) {
            HGDIOBJ previous = SelectObject(dc, brush);
            if (dc == DrawingTargets.displaySurface && !haveBrush_) previousBrush_ = previous;
        }
        brushColour_ = colour;
        haveBrush_ = true;
    }

    static COLORREF toColorref(Rgb c) {
        return RGB(static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c));
    }

    using FontKey = std::tuple<std::string, int, int, int>;  // family, em, width, escapement

    Frame frame_;
    double pixelsPerUnit_;
    int dotSize_ = 1;
    std::vector<POINT> logical_;
    std::map<std::pair<Rgb, int>, HPEN> pens_;  // by colour and width
    std::unordered_map<Rgb, HBRUSH> brushes_;
    std::map<FontKey, HFONT> fonts_;
    Rgb penColour_ = 0, brushColour_ = 0, textColour_ = 0;
    int penWidth_ = 0, selectedWidth_ = 0;
    UINT textAlign_ = 0;
    FontKey fontKey_;
    bool havePen_ = false, haveBrush_ = false, haveFont_ = false, haveText_ = false, alternateFill_ = false;
    HGDIOBJ previousFont_ = nullptr;  // the display's font before the first of ours
    HGDIOBJ previousPen_ = nullptr;    // the display's pen before the first of ours
    HGDIOBJ previousBrush_ = nullptr;  // the display's brush before the first of ours
};

// Yields to the windowing system now and then, as the classic reading does at every pair.
class Yield {
public:
    void operator()() {
        if (++count_ % kYieldEvery != 0) return;
        MSG message;
        PeekMessage(&message, mainWindow, 0, 0, PM_NOREMOVE);
    }

private:
    unsigned count_ = 0;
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

// The first pass over the open file at path: the boxes of what model space
// and paper space draw. When the file's entities span at least shareAbove
// bytes, a SecondPart measures their second half meanwhile. Sets *tooLarge
// when the budget ran out.
ReadResult measure(const char* path, HFILE file, std::uint64_t budget, std::uint64_t shareAbove, Yield& yield,
                   Boxes& boxes, bool* tooLarge) {
    FileSource source(file);
    Drawing drawing;
    Painter model(drawing, boxes.model, 0.0, budget), paper(drawing, boxes.paper, 0.0, budget);
    std::unique_ptr<SecondPart> second;
    bool asked = false;           // whether a second part was thought of yet
    int section = 0;              // the ENTITIES section it was started in
    std::uint64_t startLine = 0;  // the line the second part begins at, once taken
    const auto at = [&](const EntityStart& here) {
        if (!asked) {
            asked = true;
            section = here.section;
            std::error_code error;
            const std::uint64_t size = std::filesystem::file_size(path, error);
            if (!error && size > here.offset && size - here.offset >= shareAbove) {
                try {
                    second = std::make_unique<SecondPart>(path, here.offset + (size - here.offset) / 2, drawing, budget);
                } catch (const std::system_error&) {
                    // No thread: the whole pass is read here.
                }
            }
            return true;
        }
        if (!second) return true;
        if (here.section == section) {
            const std::uint64_t start = second->start();
            if (here.offset < start) return true;
            if (here.offset == start && second->finish(model, paper, budget)) {
                startLine = here.line;
                return false;
            }
        }
        second.reset();  // passed its start, or it cannot stand for the rest
        return true;
    };
    ReadResult read = ReadDrawing(
        source, drawing,
        [&](const Entity& e) {
            yield();
            (e.paperSpace ? paper : model).paint(e);
            return !model.exhausted() && !paper.exhausted();
        },
        at);
    *tooLarge = model.exhausted() || paper.exhausted();
    if (startLine == 0) return read;
    // The second part measured the rest.
    boxes.model.box.add(second->boxes().model.box);
    boxes.paper.box.add(second->boxes().paper.box);
    read = second->read();
    if (read.outcome == ReadOutcome::Damaged) read.line += startLine - 1;
    return read;
}

}  // namespace

CompleteReading DrawCompleteDxfFile(const char* path, std::uint64_t budget, std::uint64_t shareAbove) {
    CompleteReading result;
    const std::string name = baseName(path);
    Yield yield;

    // First pass: the box of what model space and paper space draw.
    Boxes boxes;
    bool tooLarge = false;
    {
        OpenFile file(path);
        if (!file.ok()) {
            tell("Cannot open " + name + ".");
            return result;
        }
        result.opened = true;
        result.read = measure(path, file.handle(), budget, shareAbove, yield, boxes, &tooLarge);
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
    if (!box.empty()) {
        OpenFile file(path);
        if (file.ok()) {
            FileSource source(file.handle());
            Drawing drawing;
            SurfaceSink surfaces(frame, fit);
            const double tolerance = frame.scale > 0.0 ? 0.5 / frame.scale : 0.0;
            Painter painter(drawing, surfaces, tolerance, budget);
            ReadDrawing(source, drawing, [&](const Entity& e) {
                yield();
                if (e.paperSpace == paperOnly) painter.paint(e);
                return !painter.exhausted();
            });
            tooLarge = tooLarge || painter.exhausted();
            result.shapes = surfaces.shapes;
        }
    }
    result.tooLarge = tooLarge;

    if (const std::string problem = problemText(result.read, name); !problem.empty()) tell(problem);
    if (tooLarge) tell(name + " is too large to show whole: only part of it is drawn.");
    return result;
}

int ReadCompleteDxfFile(const char* path) {
    const CompleteReading reading = DrawCompleteDxfFile(path);
    return reading.opened && reading.read.outcome == ReadOutcome::Complete ? 1 : 0;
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
