// The same job done with Debian's dxflib, for comparison: read a DXF file,
// take $EXTMIN/$EXTMAX, map every LINE end point and POLYLINE vertex into the
// 1000-unit square and append them as move/line records, then report the
// throughput.
//   dxflib_reader FILE [REPEATS]
#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

// Receives dxflib's callbacks and turns the extents and the line-work into five-word records in
// one growing vector; each pass of main gets a fresh one, so records never carry over between
// passes.
class Collector : public DL_CreationAdapter {
public:
    // The extents are used by emit at call time, so a point mapped before $EXTMIN or $EXTMAX has
    // been seen is scaled with the defaults of 0 and 1.
    void setVariableVector(const std::string& key, double x, double y, double, int) override {
        if (key == "$EXTMIN") {
            xmin_ = x;
            ymin_ = y;
        } else if (key == "$EXTMAX") {
            xmax_ = x;
            ymax_ = y;
        }
    }
    // A LINE always gives two records: its start with the code that begins a run, then its end
    // with the code that continues one.
    void addLine(const DL_LineData& d) override {
        emit(0x0214, d.x1, d.y1);
        emit(0x0213, d.x2, d.y2);
    }
    // Each POLYLINE resets first_, so its first vertex begins a new run and the vertices after it
    // continue that run.
    void addPolyline(const DL_PolylineData&) override { first_ = true; }
    void addVertex(const DL_VertexData& d) override {
        emit(first_ ? 0x0214 : 0x0213, d.x, d.y);
        first_ = false;
    }

    std::vector<std::uint16_t> records;

private:
    void emit(std::uint16_t function, double x, double y) {
        // Scales x into 0..1000 and truncates toward zero; with xmin 0 and xmax 200, x = 50 gives
        // 50 / 200 * 1000 = 250, and y = 50 with the same range gives 1000 - 250 = 750, because Y
        // is flipped.
        const auto X = static_cast<std::int16_t>(std::trunc((x - xmin_) / (xmax_ - xmin_) * 1000.0));
        const auto Y = static_cast<std::int16_t>(1000 - std::trunc((y - ymin_) / (ymax_ - ymin_) * 1000.0));
        // Each record is five words with Y before X, which is why main divides the vector's size
        // by 5 to count records.
        records.insert(records.end(), {5, 0, function, static_cast<std::uint16_t>(Y), static_cast<std::uint16_t>(X)});
    }
    double xmin_ = 0, xmax_ = 1, ymin_ = 0, ymax_ = 1;
    bool first_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dxflib_reader FILE [REPEATS]\n");
        return 2;
    }
    // REPEATS defaults to 1 and is never less than 1, so a non-numeric argument, which atoi reads
    // as 0, runs a single pass.
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const double megabytes = static_cast<double>(std::filesystem::file_size(argv[1])) / 1e6;
    double best = 1e300;
    std::size_t records = 0;
    for (int i = 0; i < repeats; ++i) {
        Collector collector;
        DL_Dxf dxf;
        const auto start = std::chrono::steady_clock::now();
        if (!dxf.in(argv[1], &collector)) {
            std::fprintf(stderr, "dxflib_reader: cannot read %s\n", argv[1]);
            return 1;
        }
        // Only the parse is timed; the fastest pass is kept, and the record count comes from the
        // last pass.
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        records = collector.records.size() / 5;
    }
    std::printf("dxflib %.1f MB: best of %d %.3f s, %.0f MB/s, %zu records\n", megabytes, repeats, best,
                megabytes / best, records);
    return 0;
}
