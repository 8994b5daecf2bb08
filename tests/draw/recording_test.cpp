// The drawing's surfaces and recording: the logical square on client areas
// of both shapes, a drawing paint as the window runs it, replays under a new
// size and with the surface's own pen, and saving, loading and releasing.
#include "draw/reading.h"
#include "draw/recording.h"
#include "dxf/interpreter.h"
#include "platform/raster/raster.h"
#include "platform/base/window.h"
#include "platform/gdi/wmf.h"
#include "support/temp_dir.h"
#include "support/images.h"
#include "support/files.h"
#include "support/wmf.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>

namespace {

// The smallest rectangle holding every inked pixel (right and bottom inclusive).
RECT inkBounds(const QImage& image) {
    RECT r{image.width(), image.height(), -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite) r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
    return r;
}

// How many pixels of row y are inked.
int inkedAcross(const QImage& image, int y) {
    int n = 0;
    for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) != kWhite;
    return n;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override { DrawingExtents = {0.0, 0.0, 0.0, 0.0}; }
    void TearDown() override { DeleteRecording(); }

    // Records the border of the logical square, as the interpreter would issue it.
    void recordSquare() {
        BeginRecording();
        HDC rec = DrawingTargets.recordingSurface;
        MoveTo(rec, 0, 0);
        for (POINT p : {POINT{1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}}) LineTo(rec, p.x, p.y);
        EndRecording();
    }

    // A replay paint on a client area of w x h.
    QImage replay(int w, int h) {
        FixedWindow window(w, h);
        QImage image = blank(w, h);
        HDC dc = CreateRasterDC(image, {});
        ReplayRecording(dc, &window);
        DeleteDC(dc);
        return image;
    }

    // The reading paint, in the window's order, for the DXF text content.
    QImage readingPaint(int w, int h, const std::string& content) {
        const std::string path = dir.write("drawing.dxf", content);
        FixedWindow window(w, h);
        QImage image = blank(w, h);
        ReadDrawing(path.c_str(), CreateRasterDC(image, {}), &window);
        return image;
    }

    TempDir dir;
};

// A drawing of 100 x 100 units: a bottom edge and a vertical through the middle.
std::string dxfDrawing() {
    return crlf({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "0", "20", "0", "9", "$EXTMAX", "10", "100",
                 "20", "100", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "POLYLINE", "8", "0", "66", "1",
                 "0", "VERTEX", "8", "0", "10", "0", "20", "0", "0", "VERTEX", "8", "0", "10", "50", "20", "0",
                 "0", "VERTEX", "8", "0", "10", "50", "20", "100", "0", "SEQEND", "0", "ENDSEC"});
}

TEST_F(Recording, TheLogicalSquareIsTheLargestSquareInTheClientArea) {
    struct Case {
        int w, h, side;
    };
    recordSquare();
    for (const Case c : {Case{600, 400, 400}, Case{300, 500, 300}, Case{1000, 1000, 1000}}) {
        const QImage image = replay(c.w, c.h);
        const RECT ink = inkBounds(image);
        // Logical 1000 is pixel `side`, which the closing lines reach only
        // with their excluded end points: the border spans 0..side-1, plus
        // the last column or row where the lines run along logical 1000.
        EXPECT_EQ(ink.left, 0) << c.w << "x" << c.h;
        EXPECT_EQ(ink.top, 0);
        EXPECT_EQ(ink.right, std::min(c.side, c.w - 1));
        EXPECT_EQ(ink.bottom, std::min(c.side, c.h - 1));
        if (c.side < c.w) {
            EXPECT_EQ(image.pixel(c.side, 1), 0xFF000000u);
        }
    }
}

TEST_F(Recording, ReplayFollowsTheClientAreaOfTheMoment) {
    recordSquare();
    EXPECT_EQ(inkBounds(replay(200, 300)).right, 200 - 1);
    EXPECT_EQ(inkBounds(replay(800, 450)).right, 450);
}

TEST_F(Recording, ReplayUsesTheSurfacesOwnPenNotTheDrawingPen) {
    // At 3000 pixels to 1000 units the drawing pen is 3 pixels wide; the
    // replay draws with the fresh surface's one-pixel pen. Row 1500 crosses
    // the vertical line only.
    const QImage drawn = readingPaint(3000, 3000, dxfDrawing());
    EXPECT_EQ(inkedAcross(drawn, 1500), 3);
    EXPECT_EQ(inkedAcross(replay(3000, 3000), 1500), 1);
}

TEST_F(Recording, SavedFileHoldsOnlyMovesAndLinesInTheSquare) {
    readingPaint(600, 400, dxfDrawing());
    const std::string path = (dir.path() / "out.wmf").string();
    ASSERT_TRUE(SaveRecording(path.c_str()));
    const std::vector<BYTE> bytes = readBytes(path);
    ASSERT_TRUE(DecodeWmfRecords(bytes).has_value());
    const std::vector<Words> records = recordsOf(bytes);
    for (const Words& r : records) {
        EXPECT_TRUE(r[0] == META_MOVETO || r[0] == META_LINETO) << std::hex << r[0];
        for (std::size_t i = 1; i < r.size(); ++i) {
            const int v = static_cast<std::int16_t>(r[i]);
            EXPECT_TRUE(v >= 0 && v <= 1000) << v;
        }
    }
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 0);  // no objects
}

TEST_F(Recording, SavingLoadingAndReleasing) {
    const std::string path = (dir.path() / "square.wmf").string();
    // Nothing to save: no file appears.
    EXPECT_FALSE(SaveRecording(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));

    recordSquare();
    dir.write("square.wmf", "an older file");
    ASSERT_TRUE(SaveRecording(path.c_str()));  // replaces it
    LoadRecording(path.c_str());
    ASSERT_NE(currentRecording, nullptr);
    EXPECT_EQ(inkBounds(replay(600, 400)).right, 400);
    DeleteRecording();
    EXPECT_EQ(currentRecording, nullptr);
    EXPECT_TRUE(std::filesystem::exists(path));
    DeleteRecording();  // with none: nothing happens

    // A load that fails leaves no recording; the replay then draws nothing.
    recordSquare();
    LoadRecording((dir.path() / "missing.wmf").c_str());
    EXPECT_EQ(currentRecording, nullptr);
    EXPECT_EQ(inkBounds(replay(100, 100)).right, -1);
}

TEST_F(Recording, OnlyAnExistingFileThatIsNoMetafileIsAnotherFile) {
    recordSquare();
    ASSERT_TRUE(SaveRecording((dir.path() / "saved.wmf").c_str()));
    dir.write("victim.dxf", "0\r\nSECTION\r\n");
    dir.write("empty.wmf", "");
    std::filesystem::create_directory(dir.path() / "folder");
    struct Case {
        const char* name;
        BOOL other;
    };
    const Case cases[] = {
        {"victim.dxf", TRUE}, {"empty.wmf", TRUE}, {"saved.wmf", FALSE}, {"missing.wmf", FALSE}, {"folder", FALSE},
    };
    for (const Case& c : cases) EXPECT_EQ(IsOtherThanMetafile((dir.path() / c.name).c_str()), c.other) << c.name;
    EXPECT_EQ(IsOtherThanMetafile(""), FALSE);
}

// A metafile that sets its own mapping, as Inkscape writes icons: a
// placeable header, MM_ANISOTROPIC and a window of 200 x 200 units but no
// viewport extent, a brush and a poly-polygon (a square ring from 20 to 180
// with a hole from 60 to 140). Its mapping records act on the replay's own
// set-up, so the window fills the viewport the logical square gave, as
// libwmf draws it, whichever order the records come in.
TEST_F(Recording, AMetafilesOwnMappingScalesIntoTheLogicalSquare) {
    const Words mapMode = record(META_SETMAPMODE, {MM_ANISOTROPIC});
    const Words origin = record(META_SETWINDOWORG, {0, 0});
    const Words extent = record(META_SETWINDOWEXT, {200, 200});
    struct Order {
        const char* what;
        std::vector<Words> mapping;
    };
    const Order orders[] = {
        {"mode first", {mapMode, origin, extent}},
        {"extent first, as Inkscape writes it", {extent, origin, mapMode}},
    };
    struct Client {
        int w, h, side;
    };
    for (const Order& order : orders) {
        WmfBuilder wmf;
        for (const Words& r : order.mapping) wmf.record(r[2], Words(r.begin() + 3, r.end()));
        wmf.record(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0x00FF, 0x0000, 0})  // red
            .record(META_SELECTOBJECT, {0})
            .record(META_POLYPOLYGON, {2, 4, 4, 20, 20, 180, 20, 180, 180, 20, 180, 60, 60, 140, 60, 140, 140, 60, 140})
            .end();
        const auto placeable = EncodePlaceableHeader({0, 0, 200, 200}, 1440);
        std::string bytes(placeable.begin(), placeable.end());
        for (BYTE b : wmf.bytes()) bytes += static_cast<char>(b);
        LoadRecording(dir.write("icon.wmf", bytes).c_str());
        ASSERT_NE(currentRecording, nullptr) << order.what;
        for (const Client c : {Client{400, 400, 400}, Client{600, 400, 400}, Client{300, 500, 300}}) {
            const QImage image = replay(c.w, c.h);
            const RECT ink = inkBounds(image);
            EXPECT_NEAR(ink.left, c.side / 10, 1) << order.what << ", " << c.w << "x" << c.h;
            EXPECT_NEAR(ink.top, c.side / 10, 1) << order.what << ", " << c.w << "x" << c.h;
            EXPECT_NEAR(ink.right, c.side * 9 / 10, 1) << order.what << ", " << c.w << "x" << c.h;
            EXPECT_NEAR(ink.bottom, c.side * 9 / 10, 1) << order.what << ", " << c.w << "x" << c.h;
            EXPECT_EQ(image.pixel(c.side / 5, c.side / 2), qRgb(255, 0, 0)) << order.what;  // the ring
            EXPECT_EQ(image.pixel(c.side / 2, c.side / 2), kWhite) << order.what;          // the hole
        }
    }
}

TEST_F(Recording, ARecordingThatCouldNotBeBegunEndsAsNone) {
    recordSquare();
    DrawingTargets.recordingSurface = nullptr;  // as after a failed BeginRecording
    MoveTo(DrawingTargets.recordingSurface, 1, 1);
    EndRecording();
    EXPECT_EQ(currentRecording, nullptr);
}

}  // namespace
