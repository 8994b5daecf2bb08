// One-pixel lines drawn by the raster device against a plain drawing of the
// same lines: textbook Bresenham, one pixel at a time, each checked against
// the image and the clip, dashes counted pixel by pixel. The device queues
// lines, takes a quicker way for solid lines inside a clip of one
// rectangle and skips what lies outside; none of that may change a pixel.
#include "platform/gdi/device.h"
#include "platform/raster/raster.h"
#include "support/images.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

struct Line {
    POINT from, to;
    UINT style;
    COLORREF color;
};

// The plain drawing of lines onto image, within the union of clip (empty:
// the whole image).
void drawPlainly(QImage& image, const std::vector<RECT>& clip, const std::vector<Line>& lines) {
    UINT style = PS_SOLID;
    std::size_t run = 0;  // pixels since the dash pattern began
    for (const Line& l : lines) {
        if (l.style != style) run = 0;
        style = l.style;
        const std::span<const int> pattern = DashPattern(l.style);
        int period = 0;
        for (int r : pattern) period += r;
        const int dx = std::abs(l.to.x - l.from.x), dy = std::abs(l.to.y - l.from.y);
        const int sx = l.to.x >= l.from.x ? 1 : -1, sy = l.to.y >= l.from.y ? 1 : -1;
        const bool alongX = dx >= dy;
        const int major = std::max(dx, dy), minor = std::min(dx, dy);
        int x = l.from.x, y = l.from.y, error = 2 * minor - major;
        for (int i = 0; i < major; ++i, ++run) {
            bool on = true;
            if (period > 0) {
                int at = static_cast<int>(run % static_cast<std::size_t>(period));
                std::size_t k = 0;
                while (at >= pattern[k]) at -= pattern[k++];
                on = k % 2 == 0;
            }
            const bool visible = x >= 0 && y >= 0 && x < image.width() && y < image.height() &&
                                 (clip.empty() || std::any_of(clip.begin(), clip.end(), [&](const RECT& r) {
                                      return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                                  }));
            if (on && visible)
                image.setPixel(x, y, qRgb(GetRValue(l.color), GetGValue(l.color), GetBValue(l.color)));
            if (error > 0) {
                (alongX ? y : x) += alongX ? sy : sx;
                error -= 2 * major;
            }
            error += 2 * minor;
            (alongX ? x : y) += alongX ? sx : sy;
        }
    }
}

void drawByDevice(QImage& image, const std::vector<RECT>& clip, const std::vector<Line>& lines) {
    HDC dc = CreateRasterDC(image, clip);
    for (const Line& l : lines) {
        HPEN pen = CreatePen(l.style, 0, l.color);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveTo(dc, l.from.x, l.from.y);
        LineTo(dc, l.to.x, l.to.y);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    DeleteDC(dc);
}

// Lines from a seed: short and long, in every direction, with ends on the
// image's edges, just outside it and far away, and pens that change colour
// (and, where styles is longer than one, pattern) from one line to the next.
std::vector<Line> someLines(unsigned seed, int size, std::vector<UINT> styles, int count) {
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto coordinate = [&] {
        switch (pick(0, 5)) {
        case 0: return 0;
        case 1: return size - 1;
        case 2: return pick(-3, 2) + (pick(0, 1) == 0 ? 0 : size);  // just outside or on the edge
        case 3: return pick(-100000, 100000);
        default: return pick(0, size - 1);
        }
    };
    const COLORREF colors[] = {RGB(0, 0, 0), RGB(200, 0, 0), RGB(0, 0, 200)};
    std::vector<Line> lines;
    POINT at{pick(0, size - 1), pick(0, size - 1)};
    for (int i = 0; i < count; ++i) {
        POINT to = pick(0, 3) == 0 ? POINT{coordinate(), coordinate()}
                                   : POINT{std::clamp(at.x + pick(-20, 20), 0, size - 1),
                                           std::clamp(at.y + pick(-20, 20), 0, size - 1)};
        if (pick(0, 9) == 0) to = at;  // zero length
        if (pick(0, 7) == 0) at = {coordinate(), coordinate()};
        lines.push_back({at, to, styles[static_cast<std::size_t>(pick(0, static_cast<int>(styles.size()) - 1))],
                         colors[pick(0, 9) == 0 ? pick(1, 2) : 0]});
        at = to;
    }
    return lines;
}

TEST(RasterLines, EveryPixelIsThePlainDrawingsOne) {
    struct Case {
        const char* what;
        int size;  // of the square image
        std::vector<RECT> clip;
        std::vector<UINT> styles;
        int lines;
    };
    const Case cases[] = {
        {"solid, whole image", 64, {}, {PS_SOLID}, 400},
        {"solid, one paint rectangle", 64, {{13, 7, 51, 60}}, {PS_SOLID}, 400},
        {"solid, two paint rectangles", 64, {{0, 0, 30, 64}, {40, 10, 64, 50}}, {PS_SOLID}, 400},
        {"solid and dashed pens in turn", 64, {}, {PS_SOLID, PS_DASH, PS_DOT}, 400},
        {"dash-dot pens, one paint rectangle", 64, {{5, 5, 60, 58}}, {PS_DASHDOT, PS_DASHDOTDOT}, 400},
        // Tall enough that a batch of lines wandering over it is drawn out of order, band by band.
        {"solid, large image", 600, {}, {PS_SOLID}, 1500},
        {"solid, two paint rectangles of a large image", 600, {{0, 0, 250, 600}, {240, 100, 600, 420}}, {PS_SOLID}, 1500},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const std::vector<Line> lines = someLines(seed, c.size, c.styles, c.lines);
            QImage byDevice = blank(c.size, c.size), plain = blank(c.size, c.size);
            drawByDevice(byDevice, c.clip, lines);
            drawPlainly(plain, c.clip, lines);
            int differ = 0;
            for (int y = 0; y < c.size && byDevice != plain; ++y)
                for (int x = 0; x < c.size; ++x) differ += byDevice.pixel(x, y) != plain.pixel(x, y);
            EXPECT_EQ(differ, 0) << c.what << ", seed " << seed;
            EXPECT_NE(plain, blank(c.size, c.size)) << c.what << ", seed " << seed;
        }
    }
}

// A batch of thousands of long lines of one colour, which the device shares
// between two threads, band by band: the same pixels as the plain drawing,
// whether the lines lie in the image or run out of it, within the whole
// image or two paint rectangles.
TEST(RasterLines, ALargeBatchSharedBetweenThreadsHasThePlainDrawingsPixels) {
    constexpr int kSize = 500;
    const std::vector<RECT> clips[] = {{}, {{0, 0, 260, 500}, {200, 40, 500, 380}}};
    for (const std::vector<RECT>& clip : clips) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> anywhere(-20, kSize + 20), step(-60, 60);
            std::vector<Line> lines;
            for (int i = 0; i < 8000; ++i) {
                const POINT from{anywhere(random), anywhere(random)};
                lines.push_back({from, {from.x + step(random), from.y + step(random)}, PS_SOLID, RGB(0, 0, 0)});
            }
            QImage byDevice = blank(kSize, kSize), plain = blank(kSize, kSize);
            drawByDevice(byDevice, clip, lines);
            drawPlainly(plain, clip, lines);
            EXPECT_TRUE(byDevice == plain) << "seed " << seed << ", " << clip.size() << " paint rectangles";
        }
    }
}

// Solid lines with both ends inside the image, which the device draws its
// quickest way, in every direction and slope up to 40 pixels from one
// point, and long ones across a large image, each alone on a fresh image.
TEST(RasterLines, SolidLinesInsideTheImageHaveThePlainDrawingsPixels) {
    auto compare = [](int size, const Line& line) {
        QImage byDevice = blank(size, size), plain = blank(size, size);
        drawByDevice(byDevice, {}, {line});
        drawPlainly(plain, {}, {line});
        return byDevice == plain;
    };
    constexpr int kReach = 40, kSize = 2 * kReach + 1;
    int differ = 0;
    for (int dx = -kReach; dx <= kReach; ++dx)
        for (int dy = -kReach; dy <= kReach; ++dy)
            differ += !compare(kSize, {{kReach, kReach}, {kReach + dx, kReach + dy}, PS_SOLID, RGB(0, 0, 0)});
    EXPECT_EQ(differ, 0);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> anywhere(0, 1199);
    for (int i = 0; i < 20; ++i) {
        const Line line{{anywhere(random), anywhere(random)}, {anywhere(random), anywhere(random)}, PS_SOLID, RGB(0, 0, 0)};
        EXPECT_TRUE(compare(1200, line)) << line.from.x << "," << line.from.y << " to " << line.to.x << "," << line.to.y;
    }
}

}  // namespace
