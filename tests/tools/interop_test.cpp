// Interoperability with an independent WMF reader, libwmf: files this
// program writes open in wmf2svg and show the same lines, and metafiles
// exported by other programs (tests/data/wmf) render here with the
// geometry, direction and fills that libwmf's wmf2gd gives them.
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

}  // namespace
