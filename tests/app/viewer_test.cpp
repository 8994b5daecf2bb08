// The whole viewer under Qt's offscreen platform, used through its menus and
// dialogs the way a person would: read a sample, redraw, write a metafile,
// read it back, put the picture on the clipboard, resize, exit. Each step
// waits until the program is idle (nothing queued, no paint due, no reading
// under way) or for the condition it names.
#include "app/resources.h"
#include "app/shell.h"
#include "cad/reading.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/info_dialogs.h"
#include "draw/clipboard.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "dxf/interpreter.h"
#include "dxf/state.h"
#include "platform/clipboard/clipboard.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/gdi/metafile.h"
#include "platform/gdi/wmf.h"
#include "platform/raster/raster.h"
#include "platform/user/widgets.h"
#include "support/temp_dir.h"
#include "support/files.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Steps run one after another from a timer, each once its condition holds.
class Script {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };

    static bool idle() {
        MSG message;
        return DrawingTargets.recordingSurface == nullptr && QApplication::activeModalWidget() == nullptr &&
               !PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE);
    }

    void then(std::function<void()> act) { steps_.push_back({idle, std::move(act)}); }
    void when(std::function<bool()> ready, std::function<void()> act) { steps_.push_back({std::move(ready), std::move(act)}); }

    // Starts stepping; returns at once.
    void start() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (busy_ || next_ >= steps_.size() || !steps_[next_].ready()) return;
            busy_ = true;  // a step may itself run a modal loop
            steps_[next_++].act();
            busy_ = false;
        });
        timer_.start();
    }
    bool finished() const { return next_ == steps_.size(); }

private:
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool busy_ = false;
    QTimer timer_;
};

QMainWindow* frame() { return qobject_cast<QMainWindow*>(WidgetOf(mainWindow)->window()); }

// Chooses a menu item by its text, as a click on it would.
void choose(const char* popup, const char* item) {
    for (QAction* menu : frame()->menuBar()->actions()) {
        if (menu->text() != popup) continue;
        for (QAction* action : menu->menu()->actions()) {
            if (action->text() == item) {
                action->trigger();
                return;
            }
        }
    }
    ADD_FAILURE() << "no menu item " << popup << " / " << item;
}

QWidget* modal() { return QApplication::activeModalWidget(); }

bool dialogUp(const char* caption) { return modal() != nullptr && modal()->windowTitle() == caption; }

// Types text into the dialog's focused edit box, replacing what it holds.
void typeIntoFocus(const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(modal()->focusWidget());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

void pressKey(Qt::Key key) { QTest::keyClick(modal()->focusWidget() ? modal()->focusWidget() : modal(), key); }

// What the window shows now.
QImage windowPicture() { return WidgetOf(mainWindow)->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// The recording replayed onto a white picture of the client area's size, as a paint would.
QImage replayed() {
    RECT client{};
    GetClientRect(mainWindow, &client);
    QImage image(client.right, client.bottom, QImage::Format_RGB32);
    image.fill(Qt::white);
    const HDC dc = CreateRasterDC(image, {});
    ReplayRecording(dc, mainWindow);
    DeleteDC(dc);
    return image;
}

int blackPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == qRgb(0, 0, 0);
    return n;
}

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(VAROZU_SAMPLES, dir.path() / "samples");
        previousDirectory = fs::current_path();
        fs::current_path(dir.path() / "samples");
        startAfresh();
    }
    // The program's state as at its start.
    static void startAfresh() {
        haveDrawing = 0;
        DisplayState = STATE_READ_DXF;
        ReadDxfDrawing = DrawDxfFile;
        dxfFileName[0] = metafileInName[0] = metafileOutName[0] = '\0';
    }
    void TearDown() override { fs::current_path(previousDirectory); }

    // Runs the program until it ends, with the script stepping it.
    int run(Script& script) {
        static int argc = 1;
        static char name[] = "varozu";
        static char* argv[] = {name, nullptr};
        UserPlatform platform(argc, argv);
        script.start();
        Instance instance{&VarozuResources};
        const int code = WinMain(&instance, nullptr, "", SW_SHOWNORMAL);
        EXPECT_TRUE(script.finished()) << "the program ended before the script did";
        return code;
    }

    TempDir dir;
    fs::path previousDirectory;
};

TEST_F(Viewer, APersonsSession) {
    Script script;
    QImage drawn;
    script.then([] { frame()->resize(600, 400 + frame()->menuBar()->sizeHint().height()); });
    script.then([] {
        RECT client{};
        GetClientRect(mainWindow, &client);
        EXPECT_EQ(client.right, 600);
        EXPECT_EQ(client.bottom, 400);
        EXPECT_EQ(blackPixels(windowPicture(), QRect(0, 0, 600, 400)), 0) << "white before the first reading";
        choose("&File", "Read &DXF...");
    });
    script.when([] { return dialogUp("Select DXF File"); }, [] {
        typeIntoFocus("floor-plan.dxf");
        pressKey(Qt::Key_Return);
    });
    script.then([&] {
        drawn = windowPicture();
        EXPECT_GT(blackPixels(drawn, QRect(0, 0, 400, 400)), 2000) << "the floor plan's walls";
        EXPECT_EQ(blackPixels(drawn, QRect(401, 0, 199, 400)), 0) << "nothing right of the square";
        EXPECT_EQ(drawn, replayed()) << "the recording holds what the window shows";
        choose("&Draw", "&ReDraw");
    });
    script.then([&] {
        EXPECT_EQ(windowPicture(), drawn);
        choose("&Draw", "Draw to &Metafile");
    });
    script.when([] { return dialogUp("Output to Metafile"); }, [] {
        typeIntoFocus("out.wmf");
        pressKey(Qt::Key_Tab);  // to Write: the dialog has no default button
        pressKey(Qt::Key_Space);
    });
    script.then([&] {
        EXPECT_EQ(windowPicture(), drawn) << "erased and replayed after writing";
        const std::string command = std::string(VAROZU_CONVERT) + " floor-plan.dxf converted.wmf";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string written = readText("out.wmf");
        EXPECT_FALSE(written.empty());
        EXPECT_TRUE(written == readText("converted.wmf")) << "the same bytes as varozu-convert writes";
        choose("&File", "Read Metafile...");
    });
    script.when([] { return dialogUp("Select MetaFile"); }, [] {
        typeIntoFocus("out.wmf");
        pressKey(Qt::Key_Return);
    });
    script.then([&] {
        EXPECT_EQ(windowPicture(), drawn) << "the metafile read back shows the same picture";
        choose("&Draw", "Draw to &Clipboard");
    });
    script.then([&] {
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(data, nullptr);
        const QByteArray picture = data->data(kMetafilePictMimeType);
        ASSERT_GT(picture.size(), 6);
        auto word = [&](int i) { return static_cast<std::uint8_t>(picture[2 * i]) | static_cast<std::uint8_t>(picture[2 * i + 1]) << 8; };
        EXPECT_EQ(word(0), 7) << "MM_ISOTROPIC";
        EXPECT_EQ(word(1), 600) << "client width in pixels";
        EXPECT_EQ(word(2), 400) << "client height in pixels";
        EXPECT_TRUE(picture.mid(6).toStdString() == readText("out.wmf")) << "a copy of the recording";
        const QByteArray office = data->data(kOfficeWmfMimeType);
        ASSERT_GT(office.size(), 22);
        EXPECT_EQ(office.left(4), QByteArray("\xD7\xCD\xC6\x9A", 4)) << "a placeable header";
        EXPECT_EQ(static_cast<std::uint8_t>(office[14]) | static_cast<std::uint8_t>(office[15]) << 8, 240)
            << "1000 units on a 400-pixel square at 96 dpi";
        EXPECT_TRUE(data->data(kSvgMimeType).startsWith("<?xml") || data->data(kSvgMimeType).startsWith("<svg"));
        QImage png;
        EXPECT_TRUE(png.loadFromData(data->data(kPngMimeType), "PNG"));
        EXPECT_EQ(png.size(), QSize(600, 400));
        EXPECT_EQ(windowPicture(), drawn) << "replayed after the clipboard";
        frame()->resize(800, 600 + frame()->menuBar()->sizeHint().height());
    });
    script.then([&] {
        // Only the uncovered parts are painted, at the new scale; the rest
        // keeps the old picture until ReDraw.
        const QImage now = windowPicture();
        ASSERT_EQ(now.size(), QSize(800, 600));
        EXPECT_EQ(now.copy(0, 0, 600, 400), drawn);
        EXPECT_GT(blackPixels(now, QRect(0, 400, 600, 200)), 0) << "the new strip below holds the larger square's lines";
        choose("&Draw", "&ReDraw");
    });
    script.then([&] {
        EXPECT_EQ(windowPicture(), replayed());
        EXPECT_NE(windowPicture().copy(0, 0, 600, 400), drawn) << "redrawn at the new scale";
        choose("&File", "E&xit");
    });
    EXPECT_EQ(run(script), 0);
}

TEST_F(Viewer, APaintDuringAReadingIsPutOffUntilTheReadingEnds) {
    // A drawing with an overlong line: the reading paint shows a message box.
    std::ofstream("long.dxf", std::ios::binary)
        << crlf({"0", "SECTION", "2", "ENTITIES", "999", std::string(300, 'c'), "x", "0", "LINE", "10", "0", "20", "0",
                 "11", "100", "21", "100", "0", "ENDSEC"});
    Script script;
    int boxes = 0;
    script.then([] { choose("&File", "Read &DXF..."); });
    script.when([] { return dialogUp("Select DXF File"); }, [] {
        typeIntoFocus("long.dxf");
        pressKey(Qt::Key_Return);
    });
    script.when([] { return qobject_cast<QMessageBox*>(modal()) != nullptr; }, [&] {
        ++boxes;
        EXPECT_EQ(qobject_cast<QMessageBox*>(modal())->text(), "Didn't hit loop");
        InvalidateRect(mainWindow, nullptr, TRUE);  // as when the box is dragged across the window
        QTest::qWait(50);                           // paints would come now if they were not put off
        pressKey(Qt::Key_Return);
    });
    script.then([&] {
        EXPECT_EQ(boxes, 1) << "no second reading started";
        EXPECT_EQ(windowPicture(), replayed());
        EXPECT_EQ(DisplayState, STATE_REPLAY);
        choose("&File", "E&xit");
    });
    EXPECT_EQ(run(script), 0);
}

// Rows of small circles, the top row first in the file, several on each
// place of a 300 x 200 grid.
void writeRowsOfCircles(const char* path, int perPlace) {
    std::ofstream out(path, std::ios::binary);
    out << "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 60000 * perPlace; ++i)
        out << "0\nCIRCLE\n8\n0\n10\n" << i / perPlace % 300 << "\n20\n" << -(i / perPlace / 300) << "\n40\n0.45\n";
    out << "0\nENDSEC\n0\nEOF\n";
}

// Such rows that the complete reading takes a few seconds over in this
// build, whatever its optimisation and sanitizers: sized by the time a
// reading of one circle to each place takes here. Returns how many circles
// it wrote.
int writeLongReading(const char* path) {
    writeRowsOfCircles(path, 1);
    const auto start = std::chrono::steady_clock::now();
    {
        FixedWindow window(600, 400);
        ReadDrawing(path, CreateNullDC(), &window, cad::ReadCompleteDxfFile);
        DeleteRecording();
    }
    const double once = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int perPlace = std::clamp(static_cast<int>(std::ceil(3.0 / std::max(once, 1e-3))), 1, 40);
    writeRowsOfCircles(path, perPlace);
    return 60000 * perPlace;
}

// Steps that read name through "Read DXF..." with the complete reading.
void readInTheCompleteViewer(Script& script, const char* name) {
    script.then([] {
        ReadDxfDrawing = cad::ReadCompleteDxfFile;
        choose("&File", "Read &DXF...");
    });
    script.when([] { return dialogUp("Select DXF File"); }, [name] {
        typeIntoFocus(name);
        pressKey(Qt::Key_Return);
    });
}

QProgressBar* progressBar() { return WidgetOf(mainWindow)->findChild<QProgressBar*>(); }

// A long reading in the complete viewer shows what it has drawn and how far
// it has come while it reads, and Escape stops it, keeping what was drawn.
TEST_F(Viewer, ALongReadingShowsItsProgressAndStopsAtEscape) {
    const int circles = writeLongReading("rows.dxf");
    Script script;
    readInTheCompleteViewer(script, "rows.dxf");
    // Well into the drawing pass (the second half of the progress).
    const auto drawingHalfDone = [] {
        return progressBar() != nullptr && progressBar()->isVisible() && progressBar()->value() >= 60;
    };
    script.when([&] { return drawingHalfDone() || Script::idle(); }, [] {
        ASSERT_NE(DrawingTargets.recordingSurface, nullptr) << "the reading ended before its progress showed";
        const QImage shown = windowPicture();
        EXPECT_GT(blackPixels(shown, shown.rect()), 100) << "the circles drawn so far show";
        QTest::keyClick(frame(), Qt::Key_Escape);
    });
    script.when([] { return Script::idle() || modal() != nullptr; }, [] {
        if (modal() == nullptr) return;
        ADD_FAILURE() << "a reading the user stopped says nothing";
        pressKey(Qt::Key_Return);
    });
    script.then([&, circles] {
        EXPECT_TRUE(progressBar() != nullptr && !progressBar()->isVisible());
        const QImage shown = windowPicture();
        EXPECT_EQ(shown, replayed()) << "what was drawn is kept";
        int drawn = 0;  // circles, each one polyline
        EnumMetaFileRecords(currentRecording, [&](WORD function, std::span<const WORD>) {
            drawn += function == META_POLYLINE;
            return TRUE;
        });
        EXPECT_GT(drawn, 1000) << "the first rows";
        EXPECT_LT(drawn, circles) << "not the last ones";
        choose("&File", "E&xit");
    });
    EXPECT_EQ(run(script), 0);
}

// Closing the window stops a long reading, and the program ends.
TEST_F(Viewer, ClosingTheWindowStopsALongReading) {
    writeRowsOfCircles("rows.dxf", 1);
    Script script;
    readInTheCompleteViewer(script, "rows.dxf");
    script.when([] { return DrawingTargets.recordingSurface != nullptr; }, [] { frame()->close(); });
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(haveDrawing, 1);
}

// The command line, read before the program starts: what ends it at once,
// and a file read at once as if chosen in its dialog.
TEST_F(Viewer, AFileOnTheCommandLineIsReadAtOnce) {
    struct Refused {
        std::vector<std::string> args;
        int status;
    };
    const Refused refused[] = {
        {{"--help"}, 0}, {{"--version"}, 0}, {{"-V"}, 2}, {{"--colour"}, 2}, {{"a.dxf", "b.dxf"}, 2}, {{"notes.txt"}, 2},
    };
    for (const Refused& r : refused) {
        std::vector<char*> argv{const_cast<char*>("varozu")};
        for (const std::string& a : r.args) argv.push_back(const_cast<char*>(a.c_str()));
        EXPECT_EQ(ReadCommandLine(static_cast<int>(argv.size()), argv.data()), r.status) << r.args.front();
        EXPECT_EQ(haveDrawing, 0) << r.args.front();
    }
    const std::string samples = fs::current_path().string();
    ASSERT_EQ(std::system((std::string(VAROZU_CONVERT) + " floor-plan.dxf " + dir.path().string() + "/plan.wmf").c_str()), 0);
    struct Case {
        const char* file;  // from the test's directory
        std::string directory;
        const char* name;  // where the dialog would have put it
    };
    const Case cases[] = {{"samples/floor-plan.dxf", samples, dxfFileName}, {"plan.wmf", dir.path().string(), metafileInName}};
    for (const Case& c : cases) {
        startAfresh();
        fs::current_path(dir.path());
        char* argv[] = {const_cast<char*>("varozu"), const_cast<char*>(c.file), nullptr};
        ASSERT_EQ(ReadCommandLine(2, argv), std::nullopt) << c.file;
        EXPECT_EQ(fs::current_path().string(), c.directory) << "the dialogs start in the file's directory";
        EXPECT_EQ(std::string(c.name), c.directory + "/" + fs::path(c.file).filename().string());
        Script script;
        script.then([&] {
            EXPECT_GT(blackPixels(windowPicture(), QRect(0, 0, 200, 200)), 200) << c.file << ": the floor plan's walls";
            EXPECT_EQ(windowPicture(), replayed()) << c.file;
            choose("&File", "Read &DXF...");
        });
        script.when([] { return dialogUp("Select DXF File"); }, [&] {
            EXPECT_EQ(qobject_cast<QLineEdit*>(modal()->findChildren<QLineEdit*>().front())->text().toStdString(),
                      c.directory);
            QTest::mouseClick(modal()->findChildren<QPushButton*>().back(), Qt::LeftButton);  // Cancel
        });
        script.then([] { choose("&File", "E&xit"); });
        EXPECT_EQ(run(script), 0);
    }
}

// Draw to Metafile asks before it replaces a file that is not a metafile,
// and says why a file could not be written; the picture stays.
TEST_F(Viewer, SavingOntoAnotherFileOrNowhere) {
    std::ofstream("victim.dxf") << "0\nSECTION\n";
    Script script;
    QImage drawn;
    std::string question, failure;
    script.then([] { choose("&File", "Read &DXF..."); });
    script.when([] { return dialogUp("Select DXF File"); }, [] {
        typeIntoFocus("floor-plan.dxf");
        pressKey(Qt::Key_Return);
    });
    script.then([&] {
        drawn = windowPicture();
        choose("&Draw", "Draw to &Metafile");
    });
    script.when([] { return dialogUp("Output to Metafile"); }, [] {
        typeIntoFocus("victim.dxf");
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Space);
    });
    script.when([] { return qobject_cast<QMessageBox*>(modal()) != nullptr; }, [&] {
        auto* box = qobject_cast<QMessageBox*>(modal());
        question = box->text().toStdString();
        box->button(QMessageBox::No)->click();
    });
    script.then([&] {
        EXPECT_EQ(readText("victim.dxf"), "0\nSECTION\n") << "kept";
        EXPECT_EQ(windowPicture(), drawn);
        choose("&Draw", "Draw to &Metafile");
    });
    script.when([] { return dialogUp("Output to Metafile"); }, [] {
        typeIntoFocus("nowhere/out.wmf");
        pressKey(Qt::Key_Tab);
        pressKey(Qt::Key_Space);
    });
    script.when([] { return qobject_cast<QMessageBox*>(modal()) != nullptr; }, [&] {
        auto* box = qobject_cast<QMessageBox*>(modal());
        failure = box->text().toStdString();
        EXPECT_EQ(box->parentWidget(), frame()) << "owned by the main window";
        box->button(QMessageBox::Ok)->click();
    });
    script.then([&] {
        EXPECT_EQ(windowPicture(), drawn) << "the picture stays";
        EXPECT_EQ(DisplayState, STATE_REPLAY);
        choose("&File", "E&xit");
    });
    EXPECT_EQ(run(script), 0);
    EXPECT_EQ(question, "victim.dxf is not a metafile. Replace it?");
    EXPECT_EQ(failure, "nowhere/out.wmf cannot be written: No such file or directory.");
}

}  // namespace

