// Costs of the drawing side of a conversion, without the DXF reading:
// issuing a million moves and lines to a recording and a display surface
// (null, raster and SVG), and replaying a one-million-line recording onto
// a 1000 x 1000 raster as the window does at every paint.
//   record_replay [LINES]
#include "draw/recording.h"
#include "platform/raster/raster.h"
#include "platform/gdi/svg.h"
#include "platform/base/window.h"

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Short polyline runs across the logical square, like a floor plan's.
std::vector<POINT> drawingPoints(int lines) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anywhere(0, 1000), step(-25, 25);
    std::vector<POINT> points;
    POINT p{500, 500};
    for (int i = 0; i < lines; ++i) {
        if (i % 20 == 0) p = {anywhere(random), anywhere(random)};
        p = {std::clamp(p.x + step(random), 0, 1000), std::clamp(p.y + step(random), 0, 1000)};
        points.push_back(p);
    }
    return points;
}

// Issues every point to both surfaces as the interpreter does; returns seconds.
double draw(HDC display, const std::vector<POINT>& points) {
    FixedWindow window(1000, 1000);
    BeginRecording();
    SetUpLogicalSquare(display, &window);
    HPEN pen = SelectDrawingPen(display);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < points.size(); ++i) {
        auto op = i % 20 == 0 ? MoveTo : [](HDC dc, int x, int y) -> DWORD { return LineTo(dc, x, y); };
        op(display, points[i].x, points[i].y);
        op(DrawingTargets.recordingSurface, points[i].x, points[i].y);
    }
    DeleteDC(display);  // the raster draws its last batch here
    const double took = seconds(start);
    EndRecording();
    DeleteDrawingPen(pen);
    return took;
}

}  // namespace

int main(int argc, char** argv) {
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000000;
    const std::vector<POINT> points = drawingPoints(lines);
    QImage image(1000, 1000, QImage::Format_RGB32);

    std::printf("%d operations to each surface:\n", lines);
    std::printf("  null display + recording:   %.3f s\n", draw(CreateNullDC(), points));
    image.fill(Qt::white);
    std::printf("  raster display + recording: %.3f s\n", draw(CreateRasterDC(image, {}), points));
    SvgPicture svg(1000, 1000);
    std::printf("  SVG display + recording:    %.3f s\n", draw(CreateSvgDC(svg), points));

    FixedWindow window(1000, 1000);
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        image.fill(Qt::white);
        const auto start = std::chrono::steady_clock::now();
        HDC dc = CreateRasterDC(image, {});
        ReplayRecording(dc, &window);
        DeleteDC(dc);
        best = std::min(best, seconds(start));
    }
    std::printf("replay of the recording onto 1000 x 1000: best of 5 %.1f ms\n", best * 1000);
    DeleteRecording();
}
