// The complete reading onto the drawing's surfaces: the one message each
// kind of bad file gets, and the picture frame fitted and centred in the
// client area, at the reading and at every replay.
#include "cad/reading.h"
#include "cad/surfaces.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "platform/base/window.h"
#include "support/handlers.h"
#include "support/temp_dir.h"
#include "support/wmf.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

std::string lines(std::initializer_list<const char*> text) {
    std::string out;
    for (const char* line : text) out.append(line).append("\n");
    return out;
}

const std::string kGoodLine = lines({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10", "0", "20", "0", "11", "20",
                                     "21", "10", "0", "ENDSEC", "0", "EOF"});

struct Reading {
    int status = 0;
    std::vector<std::string> messages;
};

Reading readComplete(const std::string& path, int width = 600, int height = 400,
                     DrawingReader read = cad::ReadCompleteDxfFile) {
    Reading r;
    ScopedMessageBoxHandler messages([&](HWND, const char* text, const char*, UINT) {
        r.messages.emplace_back(text);
        return 1;
    });
    FixedWindow window(width, height);
    r.status = ReadDrawing(path.c_str(), CreateNullDC(), &window, read);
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
        {"not DXF", "Dear reader,\nthis is a letter.\n", -1, "is not a DXF file", false},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0\0\0", 26), -1, "binary DXF is not supported", false},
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

TEST(CompleteReading, TheRecordingStaysWithinItsSizeWhateverTheDrawing) {
    // Eight arrays of a million short lines each: each array stops at its
    // share of the work, and the recording at its most bytes, said once.
    std::string body = lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "2", "B", "0", "LINE", "11", "1", "21",
                              "0.5", "0", "ENDBLK", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"});
    for (int k = 0; k < 8; ++k)
        body += "0\nINSERT\n2\nB\n10\n" + std::to_string(k * 3000) + "\n70\n1000\n71\n1000\n44\n2\n45\n2\n";
    body += lines({"0", "ENDSEC", "0", "EOF"});
    TempDir dir;
    const Reading r = readComplete(dir.write("arrays.dxf", body));
    ASSERT_NE(currentRecording, nullptr);
    const UINT size = GetMetaFileBitsEx(currentRecording, 0, nullptr);
    EXPECT_LE(size, cad::kMostRecordingBytes);
    EXPECT_GT(size, cad::kMostRecordingBytes / 2);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("arrays.dxf is too large to show whole"), std::string::npos) << r.messages[0];
    DeleteRecording();
}

TEST(CompleteReading, ManyColoursAndSizesKeepTheObjectTableSmall) {
    // Three thousand lines in colours of their own, and as many texts at
    // angles of their own: every one drawn, with at most about two thousand
    // objects at a time (a thousand of each kind).
    std::string body = lines({"0", "SECTION", "2", "ENTITIES"});
    for (int i = 0; i < 3000; ++i) {
        const std::string y = std::to_string(i);
        body += "0\nLINE\n420\n" + std::to_string(i * 4099) + "\n10\n0\n20\n" + y + "\n11\n50\n21\n" + y + "\n";
        body += "0\nTEXT\n1\nA\n10\n60\n20\n" + y + "\n40\n3\n50\n" + std::to_string(i / 10.0) + "\n";
    }
    body += lines({"0", "ENDSEC", "0", "EOF"});
    TempDir dir;
    const Reading r = readComplete(dir.write("colours.dxf", body), 3000, 3000);
    EXPECT_TRUE(r.messages.empty());
    ASSERT_NE(currentRecording, nullptr);
    const Bytes bits = bitsOf(currentRecording);
    const unsigned objects = bits[10] | bits[11] << 8;  // the header's most objects at a time
    EXPECT_LE(objects, 2100u);  // 6000 when every one is kept
    int texts = 0, pens = 0;
    EnumMetaFileRecords(currentRecording, [&](WORD function, std::span<const WORD>) {
        texts += function == META_TEXTOUT;
        pens += function == META_CREATEPENINDIRECT;
        return TRUE;
    });
    EXPECT_EQ(texts, 3000);
    EXPECT_GT(pens, 2900);  // nearly a pen a colour: pale ones darkened for the paper may meet
    DeleteRecording();
}

TEST(CompleteReading, AFileThatCannotBeOpenedIsSaidOnce) {
    TempDir dir;
    const Reading r = readComplete((dir.path() / "missing.dxf").string());
    EXPECT_EQ(r.status, -1);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_NE(r.messages[0].find("Cannot open missing.dxf"), std::string::npos);
    DeleteRecording();
}

// The complete reading with both passes shared between two threads wherever
// they can be (the second part from about halfway between the first entity
// and the end of the file), or never shared, under testBudget.
std::uint64_t testBudget = cad::kDefaultBudget;
int readWithShare(const char* path, std::uint64_t shareAbove) {
    const cad::CompleteReading r = cad::DrawCompleteDxfFile(path, testBudget, shareAbove);
    return r.opened && r.read.outcome == cad::ReadOutcome::Complete ? 1 : 0;
}
int readShared(const char* path) { return readWithShare(path, 0); }
int readAlone(const char* path) { return readWithShare(path, std::numeric_limits<std::uint64_t>::max()); }

// A reading with the recording it leaves.
struct Picture {
    Reading reading;
    Bytes recording;
};

Picture picture(const std::string& path, DrawingReader read) {
    Picture p{readComplete(path, 600, 400, read), {}};
    p.recording = bitsOf(currentRecording);
    DeleteRecording();
    return p;
}

// Entities spread so that each half of them has a box of its own: lines,
// polylines with their vertices, references to block K, text; in paper
// space from the entity numbered paperFrom on.
std::string spread(int count, int paperFrom) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const std::string x = std::to_string(i * 3 % 101), y = std::to_string(i * 7 % 53 - 20);
        const std::string space = i >= paperFrom ? "67\n1\n" : "";
        switch (i % 4) {
        case 0: out += "0\nLINE\n" + space + "10\n" + x + "\n20\n" + y + "\n11\n" + y + "\n21\n" + x + "\n"; break;
        case 1:
            out += "0\nPOLYLINE\n" + space + "66\n1\n0\nVERTEX\n10\n" + x + "\n20\n" + x + "\n0\nVERTEX\n10\n" + y +
                   "\n20\n1\n0\nSEQEND\n";
            break;
        case 2: out += "0\nINSERT\n" + space + "2\nK\n10\n" + x + "\n20\n" + y + "\n41\n2\n"; break;
        default: out += "0\nTEXT\n" + space + "1\nword " + x + "\n10\n" + y + "\n20\n" + x + "\n40\n2.5\n"; break;
        }
    }
    return out;
}

// Heavy lines, each followed by a point, a solid and a line of text, which
// take the pen the line left, wherever a pass is cut among them.
std::string weighted(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        const std::string x = std::to_string(i * 5 % 97), y = std::to_string(i * 3 % 31);
        switch (i % 4) {
        case 0:
            out += "0\nLINE\n370\n" + std::to_string(50 + i % 3 * 50) + "\n10\n" + x + "\n20\n" + y + "\n11\n" + y +
                   "\n21\n" + x + "\n";
            break;
        case 1: out += "0\nPOINT\n10\n" + x + "\n20\n" + y + "\n"; break;
        case 2:
            out +=
                "0\nSOLID\n10\n" + x + "\n20\n" + y + "\n11\n" + y + "\n21\n" + y + "\n12\n" + x + "\n22\n" + x + "\n";
            break;
        default: out += "0\nTEXT\n1\nw\n10\n" + x + "\n20\n" + y + "\n40\n" + std::to_string(1 + i % 5) + "\n"; break;
        }
    }
    return out;
}

TEST(CompleteReading, ASharedPassDrawsTheSamePicture) {
    const std::string head = lines({"0",  "SECTION", "2", "BLOCKS", "0", "BLOCK",  "2", "K",       "0", "CIRCLE",
                                    "40", "1.5",     "0", "ENDBLK", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"});
    const std::string end = lines({"0", "ENDSEC", "0", "EOF"});
    struct Case {
        const char* name;
        std::string bytes;
        std::uint64_t budget = cad::kDefaultBudget;
    };
    std::string lines400;
    for (int i = 0; i < 400; ++i)
        lines400 += "0\nLINE\n10\n" + std::to_string(i) + "\n11\n" + std::to_string(i % 9) + "\n";
    std::string crlf;
    for (const char c : head + spread(400, 400) + end) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const Case cases[] = {
        {"model space", head + spread(400, 400) + end},
        {"CR LF", crlf},
        {"paper space in the second half only", head + spread(400, 300) + end},
        {"paper space only", head + spread(400, 0) + end},
        {"damaged near the end", head + spread(400, 400) + "0\nLINE\n???\n" + end},
        {"ends inside the section", head + spread(400, 400)},
        // Each half fits the budget (two points a line), both together do not.
        {"too large only whole", head + lines400 + end, 600},
        // A second ENTITIES section after a BLOCKS section: the block its
        // references name exists only there.
        {"sections after the entities",
         head + spread(200, 200) +
             lines({"0",  "ENDSEC", "0", "SECTION", "2", "BLOCKS", "0", "BLOCK",   "2", "K",       "0", "LINE",
                    "11", "40",     "0", "ENDBLK",  "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES"}) +
             spread(200, 200) + end},
    };
    const auto same = [](const std::string& bytes, std::uint64_t budget) {
        TempDir dir;
        const std::string path = dir.write("drawing.dxf", bytes);
        testBudget = budget;
        const Picture alone = picture(path, readAlone), shared = picture(path, readShared);
        testBudget = cad::kDefaultBudget;
        EXPECT_EQ(shared.reading.status, alone.reading.status);
        EXPECT_EQ(shared.reading.messages, alone.reading.messages);
        EXPECT_GT(alone.recording.size(), 2000u);
        EXPECT_TRUE(shared.recording == alone.recording);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        same(c.bytes, c.budget);
    }
    // Heavy lines and what follows them, cut in eight places.
    for (int count = 300; count < 308; ++count) {
        SCOPED_TRACE(count);
        same(head + weighted(count) + end, cad::kDefaultBudget);
    }
}

TEST(PictureFrame, FittedAndCentredInTheClientArea) {
    struct Case {
        int clientWidth, clientHeight;
        RECT frame;
        POINT topLeft, bottomRight;  // where the frame's corners land, in pixels
    };
    const Case cases[] = {
        {600, 400, {0, 0, 3000, 1000}, {0, 100}, {600, 300}},    // wide frame in a wide window: bands above and below
        {600, 400, {0, 0, 1000, 1000}, {100, 0}, {500, 400}},    // square frame: bands left and right
        {300, 900, {0, 0, 30000, 15000}, {0, 375}, {300, 525}},  // tall window
        {800, 800, {0, 0, 20000, 30000}, {133, 0}, {667, 800}},  // tall frame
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
