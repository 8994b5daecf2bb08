// The complete reading onto the drawing's surfaces: the one message each
// kind of bad file gets, and the picture frame fitted and centred in the
// client area, at the reading and at every replay.
#include "cad/reading.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "platform/base/window.h"
#include "support/handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string lines(std::initializer_list<const char*> text) {
    std::string out;
    for (const char* line : text) out.append(line).append("\n");
    return out;
}

const std::string kGoodLine = lines({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "0", "20", "0", "11", "20", "21",
                                     "10", "0", "ENDSEC", "0", "EOF"});

struct Reading {
    int status = 0;
    std::vector<std::string> messages;
};

Reading readComplete(const std::string& path, int width = 600, int height = 400) {
    Reading r;
    ScopedMessageBoxHandler messages([&](HWND, const char* text, const char*, UINT) {
        r.messages.emplace_back(text);
        return 1;
    });
    FixedWindow window(width, height);
    r.status = ReadDrawing(path.c_str(), CreateNullDC(), &window, cad::ReadCompleteDxfFile);
    return r;
}

TEST(CompleteReading, OneMessageForEachKindOfBadFile) {
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        const char* says;  // empty: no message
        bool drawn;
    };
    const Case cases[] = {
        {"good", kGoodLine, 1, "", true},
        {"not DXF", "Dear reader,\nthis is a letter.\n", 0, "is not a DXF file", false},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0\0\0", 26), 0, "binary DXF is not supported", false},
        {"ends inside a section", kGoodLine.substr(0, kGoodLine.find("0\nENDSEC")), 0, "ends inside a section", true},
        {"damaged", kGoodLine.substr(0, kGoodLine.find("0\nENDSEC")) + "???\n", 0, "line 15 is not a group code", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Reading r = readComplete(dir.write("drawing.dxf", c.bytes));
        EXPECT_EQ(r.status, c.status);
        if (std::string(c.says).empty()) {
            EXPECT_TRUE(r.messages.empty());
        } else {
            ASSERT_EQ(r.messages.size(), 1u);
            EXPECT_NE(r.messages[0].find("drawing.dxf"), std::string::npos) << r.messages[0];
            EXPECT_NE(r.messages[0].find(c.says), std::string::npos) << r.messages[0];
        }
        RECT frame{};
        EXPECT_EQ(currentRecording != nullptr && GetMetaFileFrame(currentRecording, &frame) != 0, true);
        EXPECT_EQ(currentRecording != nullptr && GetMetaFileBitsEx(currentRecording, 0, nullptr) > 60, c.drawn);
        DeleteRecording();
    }
}

TEST(CompleteReading, AFileThatCannotBeOpenedIsSaidOnce) {
    TempDir dir;
    const Reading r = readComplete((dir.path() / "missing.dxf").string());
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("Cannot open missing.dxf"), std::string::npos);
    DeleteRecording();
}

TEST(PictureFrame, FittedAndCentredInTheClientArea) {
    struct Case {
        int clientWidth, clientHeight;
        RECT frame;
        POINT topLeft, bottomRight;  // where the frame's corners land, in pixels
    };
    const Case cases[] = {
        {600, 400, {0, 0, 3000, 1000}, {0, 100}, {600, 300}},     // wide frame in a wide window: bands above and below
        {600, 400, {0, 0, 1000, 1000}, {100, 0}, {500, 400}},     // square frame: bands left and right
        {300, 900, {0, 0, 30000, 15000}, {0, 375}, {300, 525}},   // tall window
        {800, 800, {0, 0, 20000, 30000}, {133, 0}, {667, 800}},   // tall frame
    };
    for (const Case& c : cases) {
        FixedWindow window(c.clientWidth, c.clientHeight);
        const HDC dc = CreateNullDC();
        cad::SetUpPictureFrame(dc, &window, c.frame);
        POINT corners[2] = {{c.frame.left, c.frame.top}, {c.frame.right, c.frame.bottom}};
        LPtoDP(dc, corners, 2);
        EXPECT_NEAR(corners[0].x, c.topLeft.x, 1);
        EXPECT_NEAR(corners[0].y, c.topLeft.y, 1);
        EXPECT_NEAR(corners[1].x, c.bottomRight.x, 1);
        EXPECT_NEAR(corners[1].y, c.bottomRight.y, 1);
        DeleteDC(dc);
    }
}

TEST(PictureFrame, ReplayFitsTheFrameToTheWindowOfTheMoment) {
    TempDir dir;
    readComplete(dir.write("wide.dxf", kGoodLine), 1000, 1000);
    RECT frame{};
    ASSERT_TRUE(GetMetaFileFrame(currentRecording, &frame));
    // A 20 x 10 drawing: the frame keeps its proportions (margins included).
    EXPECT_EQ(frame.right, cad::kPictureGrid);
    EXPECT_NEAR(frame.bottom, (cad::kPictureGrid - 2 * cad::kPictureMargin) / 2 + 2 * cad::kPictureMargin, 1);
    for (auto [w, h] : {std::pair{300, 600}, std::pair{900, 300}}) {
        FixedWindow window(w, h);
        const HDC dc = CreateNullDC();
        ReplayRecording(dc, &window);
        POINT corners[2] = {{0, 0}, {frame.right, frame.bottom}};
        LPtoDP(dc, corners, 2);
        const int left = corners[0].x, right = w - corners[1].x, top = corners[0].y, bottom = h - corners[1].y;
        EXPECT_NEAR(left, right, 1);
        EXPECT_NEAR(top, bottom, 1);
        EXPECT_TRUE(left <= 1 || top <= 1);  // as large as fits
        DeleteDC(dc);
    }
    DeleteRecording();
}

}  // namespace
