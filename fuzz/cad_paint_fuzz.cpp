// Fuzz target: any bytes read as a drawing by the complete reading from
// memory, through the reader and the painter, with a curve tolerance taken
// from the first byte (0 measures, as the first pass does) and a small
// budget and share, checking what the painter promises its sink: shapes it
// may be given, and no more points than it paid for. No file, no surfaces:
// fast enough to explore inputs of tens of kilobytes (with the dictionary
// cad.dict of group codes and entity names), where the costly entities lie.
#include "cad/drawing.h"
#include "cad/shapes.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

// Units of work per reading and per entity: enough for every entity kind
// and block nesting, small enough that each input stays fast under the sanitizers.
constexpr std::uint64_t kBudget = 200'000;
constexpr std::uint64_t kShare = 20'000;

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
    // 0 measures; otherwise tolerances from 1 down to 2^-15 drawing units
    // (finer ones only make every curve take its most steps, which the
    // share already bounds).
    const unsigned char first = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]);
    const double tolerance = first == 0 ? 0.0 : std::ldexp(1.0, -(first % 16));
    cad::MemorySource source(bytes);
    cad::Drawing drawing;
    CheckingSink sink;
    cad::Painter painter(drawing, sink, tolerance, kBudget, kShare);
    cad::ReadDrawing(source, drawing, [&](const cad::Entity& e) {
        painter.paint(e);
        return !painter.exhausted();
    });
    if (sink.points > kBudget) std::abort();  // every point is paid for
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readFromMemory({reinterpret_cast<const char*>(data), size});
    return 0;
}
