// Text on the raster device: the direction an escapement turns the baseline
// in every mapping, the average character width of the font, and the face
// used when the named one is not installed. (The Qt application these need
// is set up in raster_test.cpp.)
#include "platform/gdi/gdi.h"
#include "platform/raster/raster.h"
#include "support/images.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>

namespace {

constexpr int kSide = 600;
constexpr POINT kReference{kSide / 2, kSide / 2};  // device pixel of logical (0, 0)

// Draws text in font with its baseline's left end at logical `at` (by
// default the reference point), after setUp has chosen the mapping; returns
// the picture.
QImage drawText(const std::function<void(HDC)>& setUp, const LOGFONT& face, const char* text, POINT at = {0, 0}) {
    QImage image = blank(kSide, kSide);
    HDC dc = CreateRasterDC(image, {});
    setUp(dc);
    SetViewportOrg(dc, kReference.x, kReference.y);
    HFONT font = CreateFontIndirect(&face);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    TextOut(dc, at.x, at.y, text, static_cast<int>(std::strlen(text)));
    DeleteDC(dc);
    DeleteObject(font);
    return image;
}

LOGFONT fontOf(const char* face, int height, int width = 0, int escapement = 0) {
    LOGFONT f{};
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = escapement;
    std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return f;
}

// Where the ink lies as seen from the reference point: the direction of its
// centre in degrees, counter-clockwise on the screen from the right, and how
// far its farthest pixel is.
struct InkRun {
    double angle = 0.0;
    double reach = 0.0;
    long long pixels = 0;
};

InkRun runOf(const QImage& image) {
    InkRun run;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == kWhite) continue;
            const double dx = x - kReference.x, dy = kReference.y - y;
            sx += dx;
            sy += dy;
            run.reach = std::max(run.reach, std::hypot(dx, dy));
            ++run.pixels;
        }
    }
    if (run.pixels > 0) run.angle = std::atan2(sy, sx) * 180.0 / std::numbers::pi;
    return run;
}

// The width of the inked columns (0 when nothing is drawn).
int inkWidth(const QImage& image) {
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < left ? 0 : right - left + 1;
}

TEST(RasterText, EscapementTurnsTheBaselineCounterClockwiseOnTheDeviceInEveryMapping) {
    struct Mapping {
        const char* what;
        std::function<void(HDC)> setUp;
        int height;  // logical units for a font about 20 pixels high
    };
    const Mapping mappings[] = {
        {"MM_TEXT", [](HDC) {}, -20},
        {"anisotropic, Y up by the viewport extent", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 400, 400);
             SetViewportExt(dc, 400, -400);
         }, -20},
        {"anisotropic, Y up by the window extent", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, 400, -400);
             SetViewportExt(dc, 400, 400);
         }, -20},
        {"anisotropic, X leftward", [](HDC dc) {
             SetMapMode(dc, MM_ANISOTROPIC);
             SetWindowExt(dc, -400, 400);
             SetViewportExt(dc, 400, 400);
         }, -20},
        {"isotropic logical square", [](HDC dc) {
             SetMapMode(dc, MM_ISOTROPIC);
             SetWindowExt(dc, 1000, 1000);
             SetViewportExt(dc, 400, 400);
         }, -50},
        {"MM_LOMETRIC", [](HDC dc) { SetMapMode(dc, MM_LOMETRIC); }, -53},
    };
    // Tenths of a degree; the ink's centre lies a little to the ascent's
    // side of the baseline, well inside the tolerance.
    for (const int escapement : {0, 300, 450, 900, 1800, 2700, -450}) {
        for (const Mapping& m : mappings) {
            const InkRun run = runOf(drawText(m.setUp, fontOf("DejaVu Sans", m.height, 0, escapement), "Thirty degrees up"));
            ASSERT_GT(run.pixels, 0) << m.what << " at " << escapement;
            const double off = std::remainder(run.angle - escapement / 10.0, 360.0);
            EXPECT_LT(std::fabs(off), 8.0) << m.what << " at " << escapement << ": the text runs at " << run.angle;
            EXPECT_GT(run.reach, 120.0) << m.what << " at " << escapement;
        }
    }
}

TEST(RasterText, AverageCharacterWidthStretchesTheGlyphs) {
    const char* text = "Average width";
    const int natural = QFontMetrics([] {
                            QFont f(QStringLiteral("DejaVu Sans"));
                            f.setPixelSize(20);
                            return f;
                        }()).averageCharWidth();
    ASSERT_GT(natural, 0);
    const auto mmText = [](HDC) {};
    const POINT left{20 - kReference.x, 0};  // room for three times the natural width
    const int plain = inkWidth(drawText(mmText, fontOf("DejaVu Sans", -20), text, left));
    ASSERT_GT(plain, 0);
    for (const int width : {natural / 2, natural, 2 * natural, 3 * natural}) {
        const int ink = inkWidth(drawText(mmText, fontOf("DejaVu Sans", -20, width), text, left));
        const double expected = static_cast<double>(width) / natural;
        EXPECT_NEAR(static_cast<double>(ink) / plain, expected, 0.1 * expected) << "width " << width;
    }
    // The width is in logical units: twice the natural width at half a
    // pixel a unit draws as the natural width asked for in pixels.
    const int direct = inkWidth(drawText(mmText, fontOf("DejaVu Sans", -20, natural), text, left));
    const int mapped = inkWidth(drawText(
        [](HDC dc) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExt(dc, 2, 2);
            SetViewportExt(dc, 1, 1);
        },
        fontOf("DejaVu Sans", -40, 2 * natural), text, {2 * left.x, 0}));
    EXPECT_NEAR(mapped, direct, 0.05 * direct);
}

TEST(RasterText, AFaceThatIsNotInstalledFallsBackToTheSansFont) {
    const auto mmText = [](HDC) {};
    const QImage sans = drawText(mmText, fontOf("", -20), "Fallback face");
    ASSERT_GT(inkWidth(sans), 0);
    EXPECT_EQ(drawText(mmText, fontOf("No Such Face Anywhere", -20), "Fallback face"), sans);
    EXPECT_NE(drawText(mmText, fontOf("DejaVu Serif", -20), "Fallback face"), sans);
}

}  // namespace
