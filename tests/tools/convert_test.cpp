// varozu-convert as scripts use it: the bytes and pictures it writes for DXF
// and WMF inputs, what it says on standard error, and its exit statuses.
#include "cad/reading.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "dxf/state.h"
#include "platform/base/window.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/wmf.h"
#include "support/handlers.h"
#include "support/temp_dir.h"
#include "support/files.h"
#include "support/wmf.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

// What one run of the converter left behind. The status is the exit status, or -1 when the process
// did not exit normally (for example, when a signal ended it), so such a run matches no expected
// status.
struct Outcome {
    int status;
    std::string err;
};

// Each test gets its own fresh TempDir. Inputs, outputs and the captured standard error all live
// there and go away with the fixture, so tests cannot see each other's files.
class Convert : public ::testing::Test {
protected:
    // Runs the converter with args, its standard output into the file out.
    Outcome run(const std::string& args, const std::string& out = "/dev/null") { return runAt(VAROZU_CONVERT, args, out); }
    // The same with the converter at program.
    Outcome runAt(const std::string& program, const std::string& args, const std::string& out = "/dev/null") {
        // Standard error always goes to the same file in the test directory. Each run overwrites
        // it, so the returned text is that run's alone.
        const std::string err = (dir.path() / "stderr.txt").string();
        // The arguments reach the shell exactly as written. One args string can therefore hold
        // several words and options, and the order in which the test wrote them is the order the
        // program sees.
        const std::string command = program + " " + args + " 2>" + err + " >" + out;
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(err)};
    }
    // Only joins the name onto the directory. The file need not exist, which lets tests name
    // outputs and missing inputs alike.
    std::string at(const std::string& name) const { return (dir.path() / name).string(); }

    TempDir dir;
};

// A 100 x 100 drawing with one line from its bottom-left to its right edge.
std::string oneLine(const std::string& extra = "") {
    // Header extents run from 0,0 to 100,100, and the LINE runs from (0,0) to (100,50). The extra
    // text is spliced in before the ENTITIES section's ENDSEC, so extra groups land inside that
    // section. No EOF group follows.
    return crlf({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "0", "20", "0", "9", "$EXTMAX", "10", "100",
                 "20", "100", "0", "ENDSEC", "0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "10", "0", "20",
                 "0", "11", "100", "21", "50"}) +
           extra + crlf({"0", "ENDSEC"});
}

// The records of a WMF file as (function, parameters...) rows.
std::vector<std::vector<int>> records(const std::string& bytes) {
    // Each row holds the record's function and then its parameters. Words are read as signed
    // 16-bit values, so a negative coordinate shows as negative.
    std::vector<std::vector<int>> out;
    for (const Words& words : recordsOf(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()))) {
        std::vector<int> row;
        for (WORD w : words) row.push_back(static_cast<std::int16_t>(w));
        out.push_back(row);
    }
    return out;
}

// A plain DXF-to-WMF run must succeed quietly. Parameters come as y then x, so the expected rows
// mean "move to (0,750)" and "line to (1000,500)".
TEST_F(Convert, DxfToWmfWritesTheRecording) {
    dir.write("a.dxf", oneLine());
    const Outcome r = run(at("a.dxf") + " " + at("a.wmf"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string bytes = readText(at("a.wmf"));
    EXPECT_EQ(records(bytes), (std::vector<std::vector<int>>{{META_MOVETO, 750, 0}, {META_LINETO, 500, 1000}}));
    // The file must end in a three-word record, with size 3 as a little-endian 32-bit count, whose
    // function word is zero: the metafile end record.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\x03\0\0\0\0\0", 6));
    // The extension is matched whatever its case, and the size does not change the recording.
    dir.write("B.DXF", oneLine());
    // An upper-case extension is still accepted. The --size option must leave a metafile's bytes
    // exactly as they were without it.
    EXPECT_EQ(run(at("B.DXF") + " " + at("b.wmf") + " --size 30x20").status, 0);
    EXPECT_EQ(readText(at("b.wmf")), bytes);
}

// The PNG keeps the requested 600x400. At 0.4 pixels a unit, the 1000-unit square fits the
// 400-pixel height, so every column from 400 to 599 stays white.
TEST_F(Convert, PngAndSvgShowTheClientAreaAfterTheReadingPaint) {
    dir.write("a.dxf", oneLine());
    ASSERT_EQ(run(at("a.dxf") + " " + at("a.png") + " --size 600x400").status, 0);
    const QImage image(QString::fromStdString(at("a.png")));
    ASSERT_EQ(image.size(), QSize(600, 400));
    // Logical (0, 750) is pixel (0, 300); logical (1000, 500) is (400, 200), not drawn.
    EXPECT_EQ(image.pixel(0, 300), qRgb(0, 0, 0));
    // The line reaches pixel 399 but never 400, because the final point of the line is left
    // undrawn.
    EXPECT_EQ(image.pixel(399, 200), qRgb(0, 0, 0));
    for (int x = 400; x < 600; ++x)
        for (int y = 0; y < 400; ++y) ASSERT_EQ(image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;

    ASSERT_EQ(run(at("a.dxf") + " " + at("a.svg") + " --size 600x400").status, 0);
    const std::string svg = readText(at("a.svg"));
    EXPECT_NE(svg.find("width=\"600\" height=\"400\""), std::string::npos);
    // The SVG path uses the same pixel coordinates plus a half, placing the stroke on pixel
    // centres. The test checks the exact text of the path.
    EXPECT_NE(svg.find("d=\"M0.5 300.5L400.5 200.5\""), std::string::npos) << svg;
}

// A metafile converted to a metafile must come out byte for byte the same as its input.
TEST_F(Convert, WmfInputIsLoadedAndReplayed) {
    dir.write("a.dxf", oneLine());
    ASSERT_EQ(run(at("a.dxf") + " " + at("a.wmf")).status, 0);
    ASSERT_EQ(run(at("a.wmf") + " " + at("b.wmf")).status, 0);
    EXPECT_EQ(readText(at("b.wmf")), readText(at("a.wmf")));
    ASSERT_EQ(run(at("a.wmf") + " " + at("a.png") + " --size 300x500").status, 0);
    const QImage image(QString::fromStdString(at("a.png")));
    // At 300x500 the 300-pixel width is the smaller side, so the scale is 0.3. Logical y 750
    // therefore becomes pixel row 225.
    EXPECT_EQ(image.pixel(0, 225), qRgb(0, 0, 0));  // logical (0, 750) at 0.3 pixels a unit
}

// Two 999 comment groups each carry a 600-character value. Two reported pieces per value gives 4
// messages in all. The size check then proves nothing else was printed.
TEST_F(Convert, OverlongLinesAreReportedOncePerMessage) {
    // Each value line of 600 characters comes in three pieces, two of them
    // reported ("Didn't hit loop" for every piece but the last).
    const std::string longValue(600, 'x');
    dir.write("a.dxf", oneLine(crlf({"999", longValue, "999", longValue})));
    const Outcome r = run(at("a.dxf") + " " + at("a.wmf"));
    EXPECT_EQ(r.status, 0);
    std::size_t count = 0;
    // Each search resumes one character past the last hit, so every message is counted exactly
    // once.
    for (auto p = r.err.find("Didn't hit loop"); p != std::string::npos; p = r.err.find("Didn't hit loop", p + 1)) ++count;
    EXPECT_EQ(count, 4u) << r.err;
    EXPECT_EQ(r.err.size(), count * std::string("Didn't hit loop\n").size()) << r.err;
}

// Status 2 marks a mistake in the command line, and status 1 marks a failure with a named file.
// The expected message only has to appear somewhere in standard error.
TEST_F(Convert, ErrorsNameTheFileAndTheReason) {
    dir.write("a.dxf", oneLine());
    dir.write("text.wmf", "not a metafile at all");
    struct Case {
        std::string args;
        int status;
        std::string message;  // part of standard error
    };
    // "a.txt" does not exist, yet it is rejected as a usage error with status 2. That shows the
    // extension is checked before any file is opened. Likewise the path ending in "/" fails the
    // extension check. For PNG and SVG outputs in a missing directory, only the "path: " prefix is
    // fixed.
    const Case cases[] = {
        {"", 2, "usage: varozu-convert"},
        {at("a.dxf"), 2, "usage: varozu-convert"},
        {at("a.dxf") + " " + at("a.bmp"), 2, "output must end in .wmf, .png, .svg or .pdf"},
        {at("a.dxf") + " -", 2, "output - needs --format"},
        {at("a.dxf") + " " + at("a.png") + " --format gif", 2, "bad format 'gif'"},
        {at("a.dxf") + " " + at("a.png") + " -V", 2, "unknown option -V"},
        {"-o " + at("out"), 2, "-o needs at least one input"},
        {"-o " + at("out") + " " + at("a.dxf"), 2, "-o needs --format"},
        {at("a.txt") + " " + at("a.wmf"), 2, "input must end in .dxf or .wmf"},
        {at("a.dxf") + " " + at("a.png") + " --size 10y", 2, "bad size"},
        {at("a.dxf") + " " + at("a.png") + " --size 0", 2, "bad size"},
        {at("a.dxf") + " " + at("a.png") + " --size 0x10", 2, "bad size"},
        {at("a.dxf") + " " + at("a.png") + " --colour red", 2, "unknown option"},
        {at("missing.dxf") + " " + at("a.wmf"), 1, at("missing.dxf") + ": No such file or directory"},
        {dir.path().string() + "/ " + at("a.wmf"), 2, "input must end"},
        {at("text.wmf") + " " + at("a.png"), 1, at("text.wmf") + ": not a Windows metafile"},
        {at("a.dxf") + " " + at("no/such/dir.wmf"), 1, at("no/such/dir.wmf") + ": No such file or directory"},
        {at("a.dxf") + " " + at("no/such/dir.png"), 1, at("no/such/dir.png") + ": "},
        {at("a.dxf") + " " + at("no/such/dir.svg"), 1, at("no/such/dir.svg") + ": "},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
        // Usage errors print two lines, such as the reason and a usage line. File failures print
        // exactly one.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.status == 2 ? 2 : 1) << r.err;
    }
    const std::string directory = at("folder.dxf");
    std::filesystem::create_directory(directory);
    // A directory given a .dxf name passes the extension check. It must then fail with the
    // system's own reason, on the exact one line shown.
    EXPECT_EQ(run(directory + " " + at("a.wmf")).err, "varozu-convert: " + directory + ": Is a directory\n");
}

// If standard error is a file rather than a terminal, even a long reading must print nothing at
// all.
TEST_F(Convert, NoProgressLineWhenStandardErrorIsAFile) {
    // Over 20 MB of entities the converter passes over.
    std::string big = crlf({"0", "SECTION", "2", "ENTITIES"});
    // Entities like this one are passed over, so they make the file large without drawing
    // anything.
    const std::string point = crlf({"0", "POINT", "8", "0", "10", "1.0", "20", "2.0"});
    while (big.size() < (21u << 20)) big += point;
    // One LINE at the end gives the reading something to draw. Without it the "nothing was drawn"
    // warning would appear and the err check would fail.
    big += crlf({"0", "LINE", "8", "0", "10", "0", "20", "0", "11", "1", "21", "1"});
    dir.write("big.dxf", big + crlf({"0", "ENDSEC"}));
    const Outcome r = run(at("big.dxf") + " " + at("big.wmf"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// First makes the reference metafile that the b.wmf comparison at the end uses.
TEST_F(Convert, FormatSizeAndStandardOutput) {
    dir.write("a.dxf", oneLine());
    ASSERT_EQ(run(at("a.dxf") + " " + at("a.wmf")).status, 0);
    // The format says what a name without an extension, or a different one, does not.
    ASSERT_EQ(run("--format png --size 300 " + at("a.dxf") + " " + at("thumbnail")).status, 0);
    const QImage square(QString::fromStdString(at("thumbnail")), "PNG");
    EXPECT_EQ(square.size(), QSize(300, 300));
    // The "--format=svg" spelling also works. It beats the ".tmp" extension of the output name.
    ASSERT_EQ(run("--format=svg " + at("a.dxf") + " " + at("a.wmf.tmp")).status, 0);
    EXPECT_NE(readText(at("a.wmf.tmp")).find("<svg"), std::string::npos);
    // "-" writes exactly the bytes a file would get.
    struct Case {
        const char* format;
        const char* file;
    };
    for (const Case c : {Case{"wmf", "b.wmf"}, Case{"svg", "b.svg"}, Case{"png", "b.png"}}) {
        ASSERT_EQ(run(std::string("--format ") + c.format + " " + at("a.dxf") + " " + at(c.file)).status, 0);
        // Here standard output goes to the file "stdout", whose bytes must equal what the named
        // output got.
        const Outcome r = run(std::string("--format ") + c.format + " " + at("a.dxf") + " -", at("stdout"));
        EXPECT_EQ(r.status, 0) << c.format << r.err;
        EXPECT_EQ(readText(at("stdout")), readText(at(c.file))) << c.format;
    }
    EXPECT_EQ(readText(at("b.wmf")), readText(at("a.wmf")));
}

// One -o run converts every input it can. Each failure adds one line, in input order, and the
// status is 1 if any input failed.
TEST_F(Convert, SeveralInputsIntoADirectory) {
    dir.write("a.dxf", oneLine());
    dir.write("c.DXF", oneLine());
    dir.write("text.wmf", "not a metafile at all");
    dir.write("notes.txt", "");
    std::filesystem::create_directory(at("out"));
    const Outcome r = run("--format png -o " + at("out") + " " + at("a.dxf") + " " + at("missing.dxf") + " " +
                          at("text.wmf") + " " + at("notes.txt") + " " + at("c.DXF"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "varozu-convert: " + at("missing.dxf") + ": No such file or directory\n" + "varozu-convert: " +
                         at("text.wmf") + ": not a Windows metafile\n" + "varozu-convert: " + at("notes.txt") +
                         ": not a .dxf or .wmf file\n");
    // Outputs are named after each input's stem with the format's extension, so c.DXF becomes
    // c.png. With no --size, the pictures are 1000x1000.
    EXPECT_EQ(QImage(QString::fromStdString(at("out/a.png"))).size(), QSize(1000, 1000));
    EXPECT_EQ(QImage(QString::fromStdString(at("out/c.png"))).size(), QSize(1000, 1000));
    // Inputs that failed leave no output file behind.
    EXPECT_FALSE(std::filesystem::exists(at("out/missing.png")));
    EXPECT_FALSE(std::filesystem::exists(at("out/text.png")));
    // All well: status 0, nothing said.
    EXPECT_EQ(run("--format wmf -o " + at("out") + " " + at("a.dxf") + " " + at("c.DXF")).err, "");
    // The two inputs have the same content, so their metafiles are identical.
    EXPECT_EQ(readText(at("out/a.wmf")), readText(at("out/c.wmf")));
    // A directory that is not there fails every input.
    const Outcome none = run("--format svg -o " + at("nowhere") + " " + at("a.dxf") + " " + at("c.DXF"));
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 2) << none.err;
}

// An ENTITIES section with nothing in it still converts, with status 0. Both readings print one
// warning line. A drawing that did draw prints nothing.
TEST_F(Convert, ADrawingFromWhichNothingWasDrawnIsWarnedOf) {
    dir.write("points.dxf", crlf({"0", "SECTION", "2", "ENTITIES", "0", "ENDSEC", "0", "EOF"}));
    dir.write("a.dxf", oneLine());
    for (const char* reading : {"", "--complete "}) {
        // The reading prefix is either empty or "--complete " with its trailing space, so it joins
        // directly onto the input path.
        const Outcome r = run(reading + at("points.dxf") + " " + at("p.wmf"));
        EXPECT_EQ(r.status, 0) << reading;
        EXPECT_EQ(r.err, "varozu-convert: warning: nothing was drawn from " + at("points.dxf") + "\n") << reading;
        EXPECT_EQ(run(reading + at("a.dxf") + " " + at("a.wmf")).err, "") << reading;
    }
}

// The PDF page is the picture: pdftoppm at one pixel a point, without
// smoothing, gives the PNG of that size, text aside; and text stays text.
TEST_F(Convert, PdfIsThePictureAsVectors) {
    // scripts/setup installs poppler-utils: without them the check cannot be made, which is a failure.
    ASSERT_EQ(std::system("command -v pdftoppm >/dev/null && command -v pdftotext >/dev/null"), 0)
        << "pdftoppm and pdftotext (poppler-utils, installed by scripts/setup) are needed";
    dir.write("a.dxf", oneLine());
    // A framed picture twice as wide as high, with a circle, a dashed line and text.
    dir.write("wide.dxf", crlf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "10", "0", "20", "0", "11",
                              "200", "21", "100", "0", "CIRCLE", "8", "0", "10", "150", "20", "50", "40", "30", "0",
                              "LINE", "8", "0", "6", "DASHED", "10", "0", "20", "100", "11", "200", "21", "0", "0",
                              "TEXT", "8", "0", "10", "10", "20", "60", "40", "12", "1", "HELLO", "0", "ENDSEC", "0",
                              "EOF"}));
    struct Case {
        std::string args;
        QSize page;
    };
    // The classic reading of a.dxf gives a 300x300 page even though 400x300 was asked for. The
    // wide drawing's page follows its framed proportions.
    const Case cases[] = {
        {at("a.dxf"), QSize(300, 300)},                     // the classic reading's square
        {"--complete " + at("wide.dxf"), QSize(400, 208)},  // the frame's proportions: the drawing and its margin
    };
    for (const Case& c : cases) {
        // The PDF is made at 400x300. The PNG is made at the page size expected from it, so the
        // two pictures can be laid over each other pixel for pixel.
        ASSERT_EQ(run("--size 400x300 " + c.args + " " + at("p.pdf")).status, 0) << c.args;
        ASSERT_EQ(run("--size " + std::to_string(c.page.width()) + "x" + std::to_string(c.page.height()) + " " + c.args +
                      " " + at("p.png")).status,
                  0);
        // At 72 dpi one PDF point becomes one pixel. Turning off anti-aliasing keeps strokes as
        // hard black pixels, and -singlefile names the output r.png with no page number.
        ASSERT_EQ(std::system(("pdftoppm -r 72 -aa no -aaVector no -png -singlefile " + at("p.pdf") + " " + at("r"))
                                  .c_str()),
                  0);
        const QImage pdf = QImage(QString::fromStdString(at("r.png"))).convertToFormat(QImage::Format_RGB32);
        const QImage png = QImage(QString::fromStdString(at("p.png"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(pdf.size(), c.page) << c.args;
        ASSERT_EQ(png.size(), c.page) << c.args;
        // Every inked pixel of one has an inked pixel of the other within a pixel.
        const auto inkNear = [](const QImage& image, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (image.valid(x + dx, y + dy) && image.pixel(x + dx, y + dy) != qRgb(255, 255, 255)) return true;
            return false;
        };
        int ink = 0, stray = 0;
        for (int y = 0; y < c.page.height(); ++y)
            for (int x = 0; x < c.page.width(); ++x) {
                if (png.pixel(x, y) != qRgb(255, 255, 255) && ++ink && !inkNear(pdf, x, y)) ++stray;
                if (pdf.pixel(x, y) != qRgb(255, 255, 255) && !inkNear(png, x, y)) ++stray;
            }
        EXPECT_GT(ink, 100) << c.args;
        // Up to 2% of the ink may differ: with 1000 inked pixels, up to 20 strays are allowed.
        EXPECT_LE(stray, ink / 50) << c.args << ": text may differ by its smoothing, nothing else";
    }
    // The loop ended with the wide drawing, so p.pdf holds the HELLO text. It must be extractable
    // as text, not only as drawn shapes.
    ASSERT_EQ(std::system(("pdftotext " + at("p.pdf") + " " + at("p.txt")).c_str()), 0);
    EXPECT_NE(readText(at("p.txt")).find("HELLO"), std::string::npos);
}

// The thumbnailer's own Exec line, its fields filled in as a file manager
// fills them: the output has no .png and the size is one number.
TEST_F(Convert, TheThumbnailersCommandLine) {
    // Reads the desktop entry that the build points the test at.
    const std::string entry = readText(VAROZU_THUMBNAILER);
    const auto at_ = entry.find("\nExec=");
    ASSERT_NE(at_, std::string::npos) << entry;
    // The offset 6 skips over "\nExec=", and the value runs up to the next newline. Because the
    // search includes the newline, an Exec line must not be the file's first line.
    std::string exec = entry.substr(at_ + 6, entry.find('\n', at_ + 6) - at_ - 6);
    ASSERT_EQ(exec.rfind("varozu-convert ", 0), 0u) << exec;
    // Only the program name is swapped for the binary under test; the rest of the line is kept.
    exec.replace(0, std::string("varozu-convert").size(), VAROZU_CONVERT);
    dir.write("wide.dxf", crlf({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "62", "1", "10", "0", "20", "0",
                                "11", "200", "21", "100", "0", "ENDSEC", "0", "EOF"}));
    dir.write("a.dxf", oneLine());
    ASSERT_EQ(run(at("a.dxf") + " " + at("a.wmf")).status, 0);
    for (const char* input : {"wide.dxf", "a.wmf"}) {
        std::string command = exec;
        // The output name has no .png, and %s is a single number. The Exec line itself therefore
        // has to supply the format, and the size must work as a square.
        const std::pair<std::string, std::string> fields[] = {
            {"%i", at(input)}, {"%o", at("thumbnail-XXXX")}, {"%s", "128"}};
        for (const auto& [field, value] : fields) {
            const auto p = command.find(field);
            ASSERT_NE(p, std::string::npos) << field;
            // Only the first occurrence of each field is replaced, with its value in single
            // quotes, the way a file manager would pass it.
            command.replace(p, 2, "'" + value + "'");
        }
        ASSERT_EQ(std::system((command + " 2>" + at("err")).c_str()), 0) << command << readText(at("err"));
        const QImage image(QString::fromStdString(at("thumbnail-XXXX")), "PNG");
        // Both a wide DXF and a metafile input must give a 128x128 thumbnail.
        EXPECT_EQ(image.size(), QSize(128, 128)) << input;
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != qRgb(255, 255, 255);
        EXPECT_GT(ink, 50) << input;
    }
}

// Installed, the converter starts the program that draws PNG and PDF
// pictures from where that is installed; a converter copied alone still
// writes metafiles, and says why it cannot draw a picture.
TEST_F(Convert, InstalledConverterFindsItsPictureProgram) {
    dir.write("a.dxf", oneLine());
    const std::string prefix = at("prefix");
    // Installs the built project under a prefix inside the test directory, so the installed layout
    // is separate from the build directory.
    const std::string install = std::string(VAROZU_CMAKE) + " --install " + VAROZU_BUILD_DIR + " --prefix " + prefix;
    ASSERT_EQ(std::system((install + " >" + at("install.txt")).c_str()), 0) << readText(at("install.txt"));
    const std::string installed = prefix + "/bin/varozu-convert";
    const Outcome png = runAt(installed, at("a.dxf") + " " + at("a.png"));
    EXPECT_EQ(png.status, 0) << png.err;
    // With no --size, the installed converter's PNG is 1000x1000.
    EXPECT_EQ(QImage(QString::fromStdString(at("a.png"))).size(), QSize(1000, 1000));
    EXPECT_EQ(runAt(installed, at("a.dxf") + " " + at("a.pdf")).status, 0);
    EXPECT_EQ(readText(at("a.pdf")).rfind("%PDF", 0), 0u);

    std::filesystem::create_directory(at("alone"));
    // A copy with nothing installed beside it, so the picture program cannot be found.
    std::filesystem::copy_file(installed, at("alone/varozu-convert"));
    const std::string alone = at("alone/varozu-convert");
    for (const char* picture : {"b.png", "b.pdf"}) {
        const Outcome r = runAt(alone, at("a.dxf") + " " + at(picture));
        EXPECT_EQ(r.status, 1) << picture;
        // The whole of standard error must be this one line, and no partial picture may be left
        // behind.
        EXPECT_EQ(r.err, "varozu-convert: PNG and PDF pictures need varozu-convert-pictures, which cannot be started: "
                         "No such file or directory\n");
        EXPECT_FALSE(std::filesystem::exists(at(picture)));
    }
    ASSERT_EQ(runAt(alone, at("a.dxf") + " " + at("b.wmf")).status, 0);
    ASSERT_EQ(run(at("a.dxf") + " " + at("a.wmf")).status, 0);
    // The copy alone still writes metafiles identical to the build's own.
    EXPECT_EQ(readText(at("b.wmf")), readText(at("a.wmf")));
}

TEST_F(Convert, HelpAndVersion) {
    // Both options must exit with status 0.
    EXPECT_EQ(run("--help").status, 0);
    EXPECT_EQ(run("--version").status, 0);
    // run sends standard output to /dev/null, so the help text is captured with a separate
    // redirection.
    const std::string out = (dir.path() / "help.txt").string();
    ASSERT_EQ(std::system((std::string(VAROZU_CONVERT) + " --help >" + out).c_str()), 0);
    EXPECT_NE(readText(out).find("--complete"), std::string::npos);
}

// A drawing for the complete reading: one circle of radius 10 round the origin.
std::string circle(bool whole = true) {
    // With whole false, the ENDSEC and EOF groups are left off, so the file ends inside the
    // ENTITIES section.
    const std::string start = crlf({"0", "SECTION", "2", "ENTITIES", "0", "CIRCLE", "8", "0", "10", "0", "20", "0", "40", "10"});
    return whole ? start + crlf({"0", "ENDSEC", "0", "EOF"}) : start;
}

bool hasRecord(const std::vector<std::vector<int>>& rows, WORD function) {
    // Compares each row's first element, which is the function, and skips empty rows.
    return std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return !r.empty() && r[0] == function; });
}

// Runs every case in each output format. An "earlier output" is written first, so the test can
// tell whether a run touched the output at all.
TEST_F(Convert, CompleteReadingOutcomes) {
    struct Case {
        const char* name;
        std::string dxf;
        int status;
        std::string message;  // part of the one line on standard error; empty for none
        bool written;         // an output is written: what was drawn, however the reading ended
        bool drawn;           // the output holds the circle
    };
    const Case cases[] = {
        {"good", circle(), 0, "", true, true},
        // No drawing at all: no output, and one that was there stays as it was.
        {"not DXF", "Dear reader,\nthis is a letter.\n", 1, "c.dxf is not a DXF file", false, false},
        {"empty", "", 1, "c.dxf is not a DXF file", false, false},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + std::string(40, '\x01'), 1, "binary", false, false},
        {"ends inside a section", circle(false), 1, "c.dxf ends inside a section", true, true},
    };
    for (const char* format : {"wmf", "svg", "png"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " to " + format);
            dir.write("c.dxf", c.dxf);
            const std::string out = at(std::string("c.") + format);
            dir.write(std::string("c.") + format, "an earlier output");
            const Outcome r = run("--complete " + at("c.dxf") + " " + out);
            EXPECT_EQ(r.status, c.status);
            if (c.message.empty()) {
                EXPECT_EQ(r.err, "");
            } else {
                EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
                EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            }
            const std::string bytes = readText(out);
            if (!c.written) {
                // A reading that produced no drawing must leave the earlier output exactly as it
                // was.
                EXPECT_EQ(bytes, "an earlier output");
                continue;
            }
            EXPECT_NE(bytes, "an earlier output");
            if (std::string(format) == "wmf") {
                // Only the metafile's records are checked: the drawn circle shows up as a polyline
                // record.
                EXPECT_EQ(hasRecord(records(bytes), META_POLYLINE), c.drawn);
            }
        }
    }
    // A missing input, either reading: no output either.
    for (const char* reading : {"", "--complete "}) {
        // The input is missing in both readings, so m.wmf must not be created.
        const Outcome r = run(std::string(reading) + at("missing.dxf") + " " + at("m.wmf"));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(std::filesystem::exists(at("m.wmf"))) << reading;
    }
}

// --complete may stand before, between or after the two file names. Each position gives the same
// bytes, and those bytes differ from the classic reading's.
TEST_F(Convert, CompleteMayStandAnywhereAmongTheFiles) {
    dir.write("c.dxf", circle());
    const std::string in = at("c.dxf"), out = at("c.wmf");
    ASSERT_EQ(run(in + " " + out).status, 0);
    const std::string classic = readText(out);
    std::string first;
    for (const std::string& args : {"--complete " + in + " " + out, in + " --complete " + out, in + " " + out + " --complete"}) {
        SCOPED_TRACE(args);
        // Removing the output first means a file left from an earlier run cannot pass the check.
        std::filesystem::remove(out);
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string bytes = readText(out);
        // The first run's bytes become the reference for the other two runs.
        if (first.empty()) first = bytes;
        EXPECT_EQ(bytes, first);
        EXPECT_NE(bytes, classic);
    }
}

TEST_F(Convert, CompleteRecordingCarriesItsFrameAndReadsBack) {
    // A drawing twice as wide as it is high: the frame keeps its proportions.
    dir.write("r.dxf", crlf({"0", "SECTION", "2", "ENTITIES", "0", "LWPOLYLINE", "70", "1", "10", "0", "20", "0", "10",
                             "200", "20", "0", "10", "200", "20", "100", "10", "0", "20", "100", "0", "ENDSEC", "0", "EOF"}));
    ASSERT_EQ(run("--complete " + at("r.dxf") + " " + at("r.wmf")).status, 0);
    const std::string bytes = readText(at("r.wmf"));
    ASSERT_GE(bytes.size(), kPlaceableHeaderBytes);
    // A complete recording starts with the placeable-metafile key. The next words give the frame
    // in signed 16-bit units: left, top, right and bottom at offsets 6 to 12.
    EXPECT_EQ(bytes.substr(0, 4), "\xD7\xCD\xC6\x9A");
    const auto word = [&](std::size_t at) {
        return static_cast<WORD>(static_cast<BYTE>(bytes[at]) | static_cast<BYTE>(bytes[at + 1]) << 8);
    };
    const auto signedWord = [&](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(word(at))); };
    const int left = signedWord(6), top = signedWord(8), right = signedWord(10), bottom = signedWord(12);
    WORD checksum = 0;
    // The header checksum is the XOR of its first ten words, and it is stored in the word at
    // offset 20.
    for (std::size_t at = 0; at < 20; at += 2) checksum ^= word(at);
    EXPECT_EQ(word(20), checksum);

    // The last window extent set on the recording is the frame's (params: y, x).
    std::vector<int> extent;
    // Only the last window extent record counts. Its parameters are height then width, so
    // extent[2] is the width.
    for (const auto& row : records(bytes))
        if (row[0] == META_SETWINDOWEXT) extent = row;
    ASSERT_EQ(extent.size(), 3u);
    EXPECT_EQ(right - left, extent[2]);
    EXPECT_EQ(bottom - top, extent[1]);
    // Inside its margins the frame is the drawing's shape.
    const int margins = 2 * cad::kPictureMargin;
    // The window extent less the margins on both sides must be 2:1, the same as the 200 by 100
    // outline, within 0.01.
    EXPECT_NEAR(static_cast<double>(extent[2] - margins) / (extent[1] - margins), 2.0, 0.01);

    // The recording must read back through metafile input, quietly and with status 0, and give a
    // real picture.
    const Outcome back = run(at("r.wmf") + " " + at("back.png"));
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.err, "");
    const QImage image(QString::fromStdString(at("back.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_NE(image.pixel(image.width() / 2, image.height() / 2), qRgb(255, 255, 255)) << "nothing drawn";
}

TEST_F(Convert, CompleteCircleIsRoundAndCentred) {
    dir.write("c.dxf", circle());
    ASSERT_EQ(run("--complete " + at("c.dxf") + " " + at("c.png") + " --size 1200x600").status, 0);
    const QImage image(QString::fromStdString(at("c.png")));
    ASSERT_EQ(image.size(), QSize(1200, 600));
    // Starts with an empty bounding box and widens it to every pixel that is not white.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "no ink";
    // The circle's width and height match within 2 pixels, and it is centred in the 1200x600
    // picture within 2 pixels.
    EXPECT_NEAR(right - left, bottom - top, 2);
    EXPECT_GT(bottom - top, 400);  // fitted to the height, not drawn small
    EXPECT_NEAR((left + right) / 2.0, 600.0, 2.0);
    EXPECT_NEAR((top + bottom) / 2.0, 300.0, 2.0);
}

TEST_F(Convert, WithoutCompleteTheSamplesGiveTheClassicRecording) {
    // The classic reading run here, as one fresh run of the program would.
    const ScopedMessageBoxHandler quiet([](HWND, const char*, const char*, UINT) { return 1; });
    // Each sample must give byte-identical metafiles two ways: from the converter, and from the
    // classic reading run here in the test.
    for (const auto& sample : std::filesystem::directory_iterator(VAROZU_SAMPLES)) {
        SCOPED_TRACE(sample.path().string());
        ASSERT_EQ(run(sample.path().string() + " " + at("s.wmf")).status, 0);
        // Resets the drawing extents before each reading, so one sample's values do not carry into
        // the next and each reading starts as a fresh run.
        DrawingExtents = {0.0, 0.0, 0.0, 0.0};
        FixedWindow window(1000, 1000);
        // Reads into a 1000x1000 window with a null drawing context. The recording it leaves in
        // currentRecording is then taken as bytes and deleted.
        ReadDrawing(sample.path().c_str(), CreateNullDC(), &window);
        ASSERT_NE(currentRecording, nullptr);
        const Bytes classic = bitsOf(currentRecording);
        DeleteRecording();
        EXPECT_EQ(readText(at("s.wmf")), std::string(classic.begin(), classic.end()));
    }
}

}  // namespace
