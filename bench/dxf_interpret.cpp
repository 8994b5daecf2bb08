// Interprets a DXF file into two contexts that only count the moves and
// lines they receive, and reports the throughput: the cost of reading,
// classifying, converting and mapping alone.
//   dxf_interpret FILE [REPEATS]
#include "dxf/interpreter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

class CountingSink : public RecordSink {
public:
    void record(WORD, std::span<const WORD>) override { ++count; }
    long long count = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxf_interpret FILE [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const double megabytes = static_cast<double>(std::filesystem::file_size(argv[1])) / 1e6;
    double best = 1e300;
    long long operations = 0;
    for (int i = 0; i < repeats; ++i) {
        CountingSink display, recording;
        DrawingExtents = {0, 0, 0, 0};
        DrawingTargets = {CreateRecordingDC(display), CreateRecordingDC(recording)};
        const auto start = std::chrono::steady_clock::now();
        DrawDxfFile(argv[1]);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        DeleteDC(DrawingTargets.displaySurface);
        DeleteDC(DrawingTargets.recordingSurface);
        best = std::min(best, seconds);
        operations = recording.count;
    }
    std::printf("interpret %.1f MB: best of %d %.3f s, %.0f MB/s, %lld operations per surface\n", megabytes, repeats,
                best, megabytes / best, operations);
    return 0;
}
