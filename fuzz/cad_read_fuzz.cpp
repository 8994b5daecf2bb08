// Fuzz target: any bytes read as a drawing by the complete reading, twice.
// First from memory through the reader and the painter, with a curve
// tolerance taken from the first byte (0 measures, as the first pass does)
// and a small budget, checking what the painter promises its sink. Then as a
// file, with the same budget, through the reading paint onto a small raster
// context and a memory recording, with messages answered at once, once with
// both passes shared between two threads and once not: both recordings must
// be the same, and the recording, which carries the picture's frame,
// must read back from its own bytes and replay.
#include "cad/drawing.h"
#include "cad/reading.h"
#include "cad/shapes.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "memory_file.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/gdi/metafile.h"
#include "platform/raster/raster.h"

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Segments and placements per reading: enough for every entity kind and
// block nesting, small enough that each input stays fast under the sanitizers.
constexpr std::uint64_t kBudget = 500'000;

// Counts what the painter sends and stops the run at a shape its sink is
// promised never to get.
class CheckingSink : public cad::ShapeSink {
public:
    void polyline(std::span<const cad::Vec3> points, cad::Rgb colour) override {
        if (points.size() < 2) std::abort();
        take(points, colour);
    }
    void polygon(std::span<const cad::Vec3> points, cad::Rgb colour) override {
        if (points.size() < 3) std::abort();
        take(points, colour);
    }
    void dot(cad::Vec3 point, cad::Rgb colour) override { take({&point, 1}, colour); }
    void area(std::span<const std::vector<cad::Vec3>> loops, cad::Rgb colour) override {
        if (loops.empty()) std::abort();
        for (const auto& loop : loops) {
            if (loop.size() < 3) std::abort();
            take(loop, colour);
        }
    }
    void text(const cad::TextRun& run) override {
        // Text is only handed on with a real place and size.
        if (run.text.empty() || !(run.height > 0.0) || !std::isfinite(run.height) || !cad::finite(run.origin)) std::abort();
        take({&run.origin, 1}, run.colour);
    }

    std::uint64_t points = 0;

private:
    void take(std::span<const cad::Vec3> shape, cad::Rgb colour) {
        if (colour > 0xFFFFFF) std::abort();
        points += shape.size();
        for (const cad::Vec3& p : shape) box_.add(p.x, p.y);
    }
    cad::Box box_;
};

void readFromMemory(std::string_view bytes) {
    // 0 measures; otherwise tolerances from 1 down to 2^-31 drawing units.
    const unsigned char first = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    const double tolerance = first == 0 ? 0.0 : std::ldexp(1.0, -(first % 32));
    cad::MemorySource source(bytes);
    cad::Drawing drawing;
    CheckingSink sink;
    cad::Painter painter(drawing, sink, tolerance, kBudget);
    cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
        painter.paint(e);
        return !painter.exhausted();
    });
    if (sink.points > kBudget) std::abort();  // every point is paid for
}

// The complete reading as the viewer's drawing reader, with the small
// budget; its passes never shared, or shared between two threads wherever
// the file allows.
int readWithShare(const char* path, std::uint64_t shareAbove) {
    const cad::CompleteReading reading = cad::DrawCompleteDxfFile(path, kBudget, shareAbove);
    return reading.opened && reading.read.outcome == cad::ReadOutcome::Complete ? 1 : 0;
}
int readAlone(const char* path) { return readWithShare(path, std::numeric_limits<std::uint64_t>::max()); }
int readShared(const char* path) { return readWithShare(path, 0); }

std::vector<BYTE> recordingBytes() {
    std::vector<BYTE> bits(GetMetaFileBitsEx(currentRecording, 0, nullptr));
    if (GetMetaFileBitsEx(currentRecording, static_cast<UINT>(bits.size()), bits.data()) != bits.size()) std::abort();
    return bits;
}

void readAsFile(const std::uint8_t* data, std::size_t size) {
    MemoryFile file(data, size);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    FixedWindow window(image.width(), image.height());
    const int shared = ReadDrawing(file.path(), CreateRasterDC(image, {}), &window, readShared);
    if (currentRecording == nullptr) std::abort();  // a memory recording always closes
    const std::vector<BYTE> sharedBits = recordingBytes();
    DeleteRecording();
    const int alone = ReadDrawing(file.path(), CreateRasterDC(image, {}), &window, readAlone);

    if (currentRecording == nullptr) std::abort();
    const std::vector<BYTE> bits = recordingBytes();
    if (alone != shared || bits != sharedBits) std::abort();  // sharing the passes changes nothing
    const HMETAFILE back = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    if (back == nullptr) std::abort();  // what we record, we read
    DeleteMetaFile(back);
    RECT frame{};
    if (!GetMetaFileFrame(currentRecording, &frame)) std::abort();  // the complete reading always sets one
    HDC replay = CreateRasterDC(image, {});
    ReplayRecording(replay, &window);
    DeleteDC(replay);
    DeleteRecording();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return 1; });
        return true;
    }();
    (void)quiet;
    readFromMemory({reinterpret_cast<const char*>(data), size});
    readAsFile(data, size);
    return 0;
}
