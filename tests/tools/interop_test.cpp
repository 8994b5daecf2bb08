// Interoperability with an independent WMF reader, libwmf: files this
// program writes open in wmf2svg and show the same lines, and metafiles
// exported by other programs (tests/data/wmf) render here with the
// geometry, direction and fills that libwmf's wmf2gd gives them, also when
// their own mapping records are to scale them into the replay's square.
#include "draw/recording.h"
#include "platform/gdi/metafile.h"
#include "platform/raster/raster.h"
#include "platform/base/window.h"
#include "support/temp_dir.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

namespace {

struct Segment {
    double x1, y1, x2, y2;
};

// The <line> elements of an SVG document.
std::vector<Segment> svgLines(const std::string& svg) {
    static const std::regex line(R"re(<line x1="([-0-9.]+)" y1="([-0-9.]+)" x2="([-0-9.]+)" y2="([-0-9.]+)")re");
    std::vector<Segment> out;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

// Segments scaled so their common bounding box is the unit square.
std::vector<Segment> normalised(const std::vector<Segment>& segments) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Segment& s : segments) {
        x0 = std::min({x0, s.x1, s.x2});
        y0 = std::min({y0, s.y1, s.y2});
        x1 = std::max({x1, s.x1, s.x2});
        y1 = std::max({y1, s.y1, s.y2});
    }
    std::vector<Segment> out;
    for (const Segment& s : segments)
        out.push_back({(s.x1 - x0) / (x1 - x0), (s.y1 - y0) / (y1 - y0), (s.x2 - x0) / (x1 - x0), (s.y2 - y0) / (y1 - y0)});
    return out;
}

int system(const std::string& command) { return std::system(command.c_str()); }

TEST(Interop, WrittenFilesShowTheSameLinesInLibwmf) {
    TempDir dir;
    // A star of lines in every direction and a chain, in logical-square coordinates.
    const std::vector<Segment> drawn = {
        {500, 500, 1000, 500}, {500, 500, 500, 0},   {500, 500, 0, 1000}, {500, 500, 100, 200},
        {0, 0, 250, 100},      {250, 100, 300, 900}, {300, 900, 1000, 1000},
    };
    BeginRecording();
    for (const Segment& s : drawn) {
        MoveTo(DrawingTargets.recordingSurface, static_cast<int>(s.x1), static_cast<int>(s.y1));
        LineTo(DrawingTargets.recordingSurface, static_cast<int>(s.x2), static_cast<int>(s.y2));
    }
    EndRecording();
    const std::string wmf = (dir.path() / "star.wmf").string();
    ASSERT_TRUE(SaveRecording(wmf.c_str()));
    DeleteRecording();

    const std::string svg = (dir.path() / "star.svg").string();
    ASSERT_EQ(system("wmf2svg -o '" + svg + "' '" + wmf + "' 2>/dev/null"), 0) << "wmf2svg (libwmf-bin) must be installed";
    const std::vector<Segment> seen = normalised(svgLines(readText(svg)));
    const std::vector<Segment> expected = normalised(drawn);
    ASSERT_EQ(seen.size(), expected.size()) << readText(svg);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i].x1, expected[i].x1, 0.01) << i;
        EXPECT_NEAR(seen[i].y1, expected[i].y1, 0.01) << i;
        EXPECT_NEAR(seen[i].x2, expected[i].x2, 0.01) << i;
        EXPECT_NEAR(seen[i].y2, expected[i].y2, 0.01) << i;
    }
}

// Colour classes for comparing renderings: antialiased edges, font
// differences and the two renderers' rounding fall into "other" or into
// the tolerance radius.
enum Ink : int {
    White,  // background
    Other,  // anything not clearly one of the pure colours
    Black,  // (0, 0, 0)
    Red,    // (255, 0, 0)
    Green,  // (0, 255, 0)
    Blue,   // (0, 0, 255)
    Yellow, // (255, 255, 0)
    Magenta // (255, 0, 255)
};

Ink inkOf(QRgb c) {
    auto level = [](int v) { return v > 200 ? 1 : v < 60 ? 0 : -1; };
    const int r = level(qRed(c)), g = level(qGreen(c)), b = level(qBlue(c));
    if (qAlpha(c) < 128) return White;
    if (r < 0 || g < 0 || b < 0) return Other;
    static constexpr Ink table[2][2][2] = {{{Black, Blue}, {Green, Other}}, {{Red, Magenta}, {Yellow, White}}};
    return table[r][g][b];
}

// The share of pixels of a pure colour in `from` that have no pixel of that
// colour within `radius` in `in`. Black is skipped when skipBlack is set.
double unmatched(const QImage& from, const QImage& in, int radius, bool skipBlack) {
    long long total = 0, missed = 0;
    for (int y = 0; y < from.height(); ++y) {
        for (int x = 0; x < from.width(); ++x) {
            const Ink ink = inkOf(from.pixel(x, y));
            if (ink == White || ink == Other || (skipBlack && ink == Black)) continue;
            ++total;
            bool found = false;
            for (int v = std::max(0, y - radius); v <= std::min(in.height() - 1, y + radius) && !found; ++v)
                for (int u = std::max(0, x - radius); u <= std::min(in.width() - 1, x + radius) && !found; ++u)
                    found = inkOf(in.pixel(u, v)) == ink;
            missed += !found;
        }
    }
    return total == 0 ? 1.0 : static_cast<double>(missed) / static_cast<double>(total);
}

TEST(Interop, ForeignMetafilesRenderAsLibwmfRendersThem) {
    TempDir dir;
    for (const char* name : {"shapes", "text"}) {
        const std::string wmf = std::string(VAROZU_WMF_FIXTURES) + "/" + name + ".wmf";
        const std::string png = (dir.path() / (std::string(name) + ".png")).string();
        ASSERT_EQ(system("wmf2gd -t png -o '" + png + "' '" + wmf + "' >/dev/null 2>&1"), 0)
            << "wmf2gd (libwmf-bin) must be installed";
        const QImage theirs(QString::fromStdString(png));
        ASSERT_FALSE(theirs.isNull()) << name;

        // The page mapped onto an image of the same size, as wmf2gd maps it.
        QImage ours(theirs.size(), QImage::Format_RGB32);
        ours.fill(Qt::white);
        HMETAFILE metafile = GetMetaFile(wmf.c_str());
        ASSERT_NE(metafile, nullptr) << name;
        HDC dc = CreateRasterDC(ours, {});
        SetMapMode(dc, MM_ANISOTROPIC);
        SetViewportExt(dc, ours.width(), ours.height());
        PlayMetaFile(dc, metafile);
        DeleteDC(dc);
        DeleteMetaFile(metafile);

        // Every coloured mark of theirs is in ours nearby, and the other way
        // round; libwmf leaves out the black page frame, so black is only
        // checked from theirs to ours.
        EXPECT_LT(unmatched(theirs, ours, 3, false), 0.03) << name;
        EXPECT_LT(unmatched(ours, theirs, 3, true), 0.03) << name;
    }
}

// The smallest rectangle of pixels that are not White (right and bottom inclusive).
RECT inkBox(const QImage& image) {
    RECT r{image.width(), image.height(), -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (inkOf(image.pixel(x, y)) != White)
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
    return r;
}

TEST(Interop, AMetafileThatSetsOnlyItsWindowReplaysAsLibwmfDrawsIt) {
    // An icon as Inkscape writes one: a placeable header, MM_ANISOTROPIC and
    // a 200-unit window, no viewport extent, a blue ring with a square hole.
    TempDir dir;
    const std::string wmf = (dir.path() / "icon.wmf").string();
    HDC rec = CreateMetaFile(wmf.c_str());
    SetRecordingFrame(rec, {0, 0, 200, 200});
    SetMapMode(rec, MM_ANISOTROPIC);
    SetWindowOrg(rec, 0, 0);
    SetWindowExt(rec, 200, 200);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    SelectObject(rec, brush);
    const POINT ring[] = {{20, 20}, {180, 20}, {180, 180}, {20, 180}, {60, 60}, {140, 60}, {140, 140}, {60, 140}};
    const int counts[] = {4, 4};
    PolyPolygon(rec, ring, counts, 2);
    HMETAFILE written = CloseMetaFile(rec);
    ASSERT_NE(written, nullptr);
    DeleteMetaFile(written);
    DeleteObject(brush);

    const std::string png = (dir.path() / "icon.png").string();
    ASSERT_EQ(system("wmf2gd -t png --maxwidth=300 --maxheight=300 --maxpect -o '" + png + "' '" + wmf +
                     "' >/dev/null 2>&1"),
              0)
        << "wmf2gd (libwmf-bin) must be installed";
    const QImage theirs(QString::fromStdString(png));
    ASSERT_FALSE(theirs.isNull());

    // Ours through the viewer's replay, on a client area wider than tall:
    // the window fills the logical square, 20 to 180 units of it inked.
    LoadRecording(wmf.c_str());
    ASSERT_NE(currentRecording, nullptr);
    QImage ours(500, 300, QImage::Format_RGB32);
    ours.fill(Qt::white);
    FixedWindow window(ours.width(), ours.height());
    HDC dc = CreateRasterDC(ours, {});
    ReplayRecording(dc, &window);
    DeleteDC(dc);
    DeleteRecording();
    const RECT box = inkBox(ours);
    EXPECT_NEAR(box.left, 30, 1);
    EXPECT_NEAR(box.top, 30, 1);
    EXPECT_NEAR(box.right, 270, 1);
    EXPECT_NEAR(box.bottom, 270, 1);

    // libwmf fits the inked part to its picture; within their ink boxes the
    // two show the same ring and hole, sampled between the edges.
    const RECT other = inkBox(theirs);
    ASSERT_GT(other.right, other.left);
    int differ = 0, samples = 0;
    for (int j = 0; j < 20; ++j) {
        for (int i = 0; i < 20; ++i, ++samples) {
            auto at = [&](const QImage& image, const RECT& r) {
                return inkOf(image.pixel(r.left + (r.right - r.left) * (2 * i + 1) / 40,
                                         r.top + (r.bottom - r.top) * (2 * j + 1) / 40));
            };
            differ += at(ours, box) != at(theirs, other);
        }
    }
    EXPECT_LE(differ, samples / 50) << differ << " of " << samples << " samples differ";
}

}  // namespace
