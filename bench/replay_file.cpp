// Replay of a recording read from a WMF file onto a 1000 x 1000 raster, as
// the window does at every paint after the reading: best of five.
//   replay_file FILE.wmf
#include "draw/recording.h"
#include "platform/raster/raster.h"
#include "platform/base/window.h"

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: replay_file FILE.wmf\n");
        return 2;
    }
    LoadRecording(argv[1]);
    if (currentRecording == nullptr) {
        std::fprintf(stderr, "replay_file: %s is not a metafile\n", argv[1]);
        return 1;
    }
    FixedWindow window(1000, 1000);
    QImage image(1000, 1000, QImage::Format_RGB32);
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        image.fill(Qt::white);
        const auto start = std::chrono::steady_clock::now();
        const HDC dc = CreateRasterDC(image, {});
        ReplayRecording(dc, &window);
        DeleteDC(dc);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("replay of %s onto 1000 x 1000: best of 5 %.1f ms\n", argv[1], best * 1000);
    DeleteRecording();
    return 0;
}
