// The shell against a stand-in platform: start-up, the commands, the
// display states and what each paint does, in order.
#include "app/resources.h"
#include "app/shell.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/info_dialogs.h"
#include "draw/recording.h"
#include "dxf/state.h"
#include "platform/base/messages.h"
#include "stand_in.h"
#include "support/handlers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// Each test starts from reset globals and recorded calls; tests that loop over cases call SetUp
// again per case, because every case changes those globals.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        standIn() = StandIn{};
        DisplayState = STATE_READ_DXF;
        haveDrawing = 0;
        appInstance = &instance;
        mainWindow = nullptr;
        dxfFileName[0] = metafileInName[0] = metafileOutName[0] = '\0';
        InitMainClass(&instance);  // the stand-in sends DestroyWindow's WM_DESTROY to the class procedure
        // The calls made while registering the class are dropped, so a test sees only what its own
        // messages do.
        standIn().calls.clear();
    }

    // Sends one message to the main window and returns the calls it made.
    Calls send(UINT message, WPARAM wParam = 0) {
        standIn().calls.clear();
        // The window procedure's return value is kept in lastResult for the tests that check it.
        lastResult = VAROZUWNDPROC(standInWindow(), message, wParam, 0);
        return standIn().calls;
    }
    Calls command(WORD id) { return send(WM_COMMAND, id); }
    Calls paint() { return send(WM_PAINT); }

    // The next dialog ends with result, after effect.
    void dialogEnds(int result, std::function<void()> effect = {}) {
        // The effect runs before the dialog ends, so a test can set a name global the way a chosen
        // file would.
        standIn().dialogEnds.push_back({result, std::move(effect)});
    }

    // The instance carries the real resource tables, so dialog and menu names are resolved against
    // them.
    Instance instance{&VarozuResources};
    LRESULT lastResult = 0;
};

// What a paint does when there is nothing to draw.
const Calls kClearOnly = {"BeginPaint main", "EndPaint main"};
// What a paint does when it only shows the picture already recorded.
const Calls kReplay = {"BeginPaint main", "ReplayRecording paint main", "EndPaint main"};

TEST_F(Shell, EachPaintFollowsTheStepsOfItsState) {
    std::strcpy(dxfFileName, "/d/house.dxf");
    std::strcpy(metafileInName, "/d/in.wmf");
    std::strcpy(metafileOutName, "out.wmf");
    // Without a drawing every paint only clears, so the states' own steps show only with
    // haveDrawing set.
    haveDrawing = 1;
    struct Case {
        std::int16_t state;
        Calls calls;
    };
    // In the READ_DXF case the recording wraps the whole paint, and the pen is deleted only after
    // EndRecording.
    const Case cases[] = {
        {STATE_READ_DXF,
         {"BeginRecording", "BeginPaint main", "SetUpLogicalSquare main", "SelectDrawingPen", "DrawDxfFile /d/house.dxf",
          "EndPaint main", "EndRecording", "DeleteDrawingPen"}},
        {STATE_REPLAY, kReplay},
        {STATE_AFTER_CLIPBOARD, kReplay},
        {STATE_SAVE_METAFILE, {"SaveRecording out.wmf"}},  // no BeginPaint: the next paint comes at once
        {STATE_LOAD_METAFILE,
         {"BeginPaint main", "LoadRecording /d/in.wmf", "ReplayRecording paint main", "EndPaint main"}},
    };
    for (const Case& c : cases) {
        DisplayState = c.state;
        EXPECT_EQ(paint(), c.calls) << "state " << c.state;
        // Whatever state a paint starts in, it leaves the display in STATE_REPLAY and returns 0.
        EXPECT_EQ(DisplayState, STATE_REPLAY) << "state " << c.state;
        EXPECT_EQ(lastResult, 0);
    }
}

TEST_F(Shell, SavingAsksBeforeReplacingAnotherFileAndSaysWhyItFailed) {
    struct Case {
        const char* name;
        const char* file;
        // When false, the last case shows that nothing is checked or reported, even with a failing
        // write.
        bool recording;  // a picture to write
        bool otherFile;  // the file exists and is no metafile
        int saveError;   // errno of a failing write
        int answer;      // to the question, if asked
        Calls calls;
    };
    // Expected message-box lines are this prefix followed by the text shown.
    const std::string cannot = "MessageBox main error-caption stop ";
    const std::string ask = "MessageBox main error-caption question yes-no ";
    const Case cases[] = {
        {"written", "out.wmf", true, false, 0, 0, {"IsOtherThanMetafile out.wmf", "SaveRecording out.wmf"}},
        {"no such directory", "no/dir/out.wmf", true, false, ENOENT, 0,
         {"IsOtherThanMetafile no/dir/out.wmf", "SaveRecording no/dir/out.wmf",
          cannot + "no/dir/out.wmf cannot be written: No such file or directory."}},
        {"a directory", "/tmp", true, false, EISDIR, 0,
         {"IsOtherThanMetafile /tmp", "SaveRecording /tmp", cannot + "/tmp cannot be written: Is a directory."}},
        {"an empty name", "", true, false, ENOENT, 0,
         {"IsOtherThanMetafile ", "SaveRecording ",
          cannot + "The metafile cannot be written: no file name was given."}},
        {"another file, replaced", "victim.dxf", true, true, 0, IDYES,
         {"IsOtherThanMetafile victim.dxf", ask + "victim.dxf is not a metafile. Replace it?",
          "SaveRecording victim.dxf"}},
        {"another file, kept", "victim.dxf", true, true, 0, IDNO,
         {"IsOtherThanMetafile victim.dxf", ask + "victim.dxf is not a metafile. Replace it?"}},
        {"no recording: nothing asked or said", "victim.dxf", false, true, ENOENT, 0, {"SaveRecording victim.dxf"}},
    };
    for (const Case& c : cases) {
        SetUp();
        // The message box is recorded into the same call list, so its place before or after
        // SaveRecording is checked too.
        const ScopedMessageBoxHandler box([&](HWND owner, const char* text, const char* caption, UINT style) {
            std::string line = std::string("MessageBox ") + (owner == standInWindow() ? "main" : "?") +
                               (caption == nullptr ? " error-caption" : " ?caption") +
                               ((style & 0xF0) == MB_ICONHAND ? " stop" : (style & 0xF0) == MB_ICONQUESTION ? " question" : "") +
                               ((style & 0x0F) == MB_YESNO ? " yes-no" : "") + " " + text;
            standIn().calls.push_back(line);
            // Only a yes-no question gets the case's answer; any other box is answered with IDOK.
            return (style & 0x0F) == MB_YESNO ? c.answer : IDOK;
        });
        haveDrawing = 1;
        DisplayState = STATE_SAVE_METAFILE;
        std::strcpy(metafileOutName, c.file);
        standIn().otherFile = c.otherFile;
        standIn().saveError = c.saveError;
        // Only whether a recording handle is present matters to these cases.
        currentRecording = c.recording ? reinterpret_cast<HMETAFILE>(0x8000) : nullptr;
        EXPECT_EQ(paint(), c.calls) << c.name;
        EXPECT_EQ(DisplayState, STATE_REPLAY) << c.name;
        // A failed or declined save still leaves the earlier picture to be replayed.
        EXPECT_EQ(paint(), kReplay) << c.name << ": the picture is replayed as before";
        // Cleared here because SetUp does not reset currentRecording, so it would otherwise reach
        // the next case and the other tests.
        currentRecording = nullptr;
    }
}

TEST_F(Shell, WithoutADrawingEveryPaintOnlyClears) {
    for (std::int16_t state : {STATE_READ_DXF, STATE_REPLAY, STATE_SAVE_METAFILE, STATE_AFTER_CLIPBOARD,
                               STATE_LOAD_METAFILE}) {
        DisplayState = state;
        EXPECT_EQ(paint(), kClearOnly);
        // The state is kept as it was, so the first paint after a Read still does that state's
        // work.
        EXPECT_EQ(DisplayState, state) << "the state waits for the first Read command";
    }
}

TEST_F(Shell, CommandsAndTheirTransitions) {
    struct Case {
        const char* name;
        WORD id;
        int dialogResult;
        Calls calls;
        std::int16_t state;  // afterwards; -1: unchanged
        std::int16_t have;   // afterwards
    };
    const std::int16_t same = -1;
    const Calls none;
    // Read DXF and Read Metafile set their state and haveDrawing whatever the dialog returns,
    // while Draw to Metafile repaints only when the dialog returns 1.
    const Case cases[] = {
        {"About", CMD_ABOUT, 1, {"MakeProcInstance", "DialogBox AboutBox main", "FreeProcInstance"}, same, 0},
        {"Read DXF", CMD_READ_DXF, 0,
         {"MakeProcInstance", "DialogBox FILEDIALOG main", "FreeProcInstance", "InvalidateRect main all erase"},
         STATE_READ_DXF, 1},
        {"Read Metafile", CMD_READ_METAFILE, 0,
         {"MakeProcInstance", "DialogBox MFDIALOG main", "FreeProcInstance", "InvalidateRect main all erase"},
         STATE_LOAD_METAFILE, 1},
        {"ReDraw", CMD_REDRAW, 0, {"InvalidateRect main all erase"}, STATE_REPLAY, 0},
        {"Draw to Metafile, Write", CMD_DRAW_TO_METAFILE, 1,
         {"MakeProcInstance", "DialogBox MFNAME main", "FreeProcInstance", "InvalidateRect main all erase"},
         STATE_SAVE_METAFILE, 0},
        {"Draw to Metafile, Cancel: no repaint", CMD_DRAW_TO_METAFILE, 0,
         {"MakeProcInstance", "DialogBox MFNAME main", "FreeProcInstance"}, same, 0},
        {"Draw to Metafile, dialog could not run", CMD_DRAW_TO_METAFILE, -1,
         {"MakeProcInstance", "DialogBox MFNAME main", "FreeProcInstance"}, same, 0},
        {"Draw to Clipboard", CMD_DRAW_TO_CLIPBOARD, 0,
         {"PutRecordingOnClipboard main", "InvalidateRect main all erase"}, STATE_AFTER_CLIPBOARD, 0},
        {"104 belongs to no item", 104, 0, none, same, 0},
        {"105 belongs to no item", 105, 0, none, same, 0},
        {"an unknown number", 999, 0, none, same, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        // 77 is no state, so a command that leaves DisplayState alone keeps this value.
        DisplayState = 77;  // a marker: shows whether the command set a state
        // A result is queued for every case, including commands that open no dialog; the next
        // case's SetUp discards any result left unused.
        dialogEnds(c.dialogResult);
        EXPECT_EQ(command(c.id), c.calls) << c.name;
        EXPECT_EQ(DisplayState, c.state == same ? 77 : c.state) << c.name;
        EXPECT_EQ(haveDrawing, c.have) << c.name;
        EXPECT_EQ(lastResult, 0) << c.name;
    }
}

TEST_F(Shell, CancelledReadStillReadsTheNameItHad) {
    // First Read chooses a file; the second is cancelled and reads it again.
    dialogEnds(0, [] { std::strcpy(dxfFileName, "/d/a.dxf"); });
    // The paint after the first Read takes the chosen name, so the cancelled second Read can only
    // draw that same name again.
    command(CMD_READ_DXF);
    paint();
    dialogEnds(0);
    command(CMD_READ_DXF);
    const Calls calls = paint();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawDxfFile /d/a.dxf"), calls.end());

    // A Read Metafile cancelled before any metafile was chosen loads the empty name.
    dialogEnds(0);
    command(CMD_READ_METAFILE);
    // Index 1 is the step right after BeginPaint; the empty name is passed on as it stands.
    EXPECT_EQ(paint()[1], "LoadRecording ");
}

TEST_F(Shell, ThePaintReadsACopyOfTheNameTakenBeforeReading) {
    dialogEnds(0, [] { std::strcpy(dxfFileName, "/d/first.dxf"); });
    command(CMD_READ_DXF);
    // Index 4 follows BeginRecording, BeginPaint, SetUpLogicalSquare and SelectDrawingPen, so this
    // is the drawing step itself.
    EXPECT_EQ(paint()[4], "DrawDxfFile /d/first.dxf");
}

TEST_F(Shell, ExitAndDestroyReleaseTheRecordingAndQuitWithZero) {
    // Exit only destroys the window; the release and the quit come from the WM_DESTROY that
    // follows inside the same command.
    EXPECT_EQ(command(CMD_EXIT), (Calls{"DestroyWindow main", "DeleteRecording", "PostQuitMessage 0"}));
    EXPECT_EQ(send(WM_DESTROY), (Calls{"DeleteRecording", "PostQuitMessage 0"}));
}

TEST_F(Shell, OtherMessagesGoToTheDefaultProcedure) {
    // 16 is WM_CLOSE's number, and the default procedure's result is passed back as the window
    // procedure's own.
    EXPECT_EQ(send(WM_CLOSE), (Calls{"DefWindowProc 16"}));
    EXPECT_EQ(lastResult, 42);
    // WM_CREATE is answered with 0 without calling the default procedure.
    EXPECT_EQ(send(WM_CREATE), Calls{});
    EXPECT_EQ(lastResult, 0);
}

TEST_F(Shell, EveryMessageStoresTheMainWindowFirst) {
    mainWindow = nullptr;
    send(WM_CLOSE);
    // Even a message the shell passes to the default procedure sets mainWindow from the window it
    // was sent to.
    EXPECT_EQ(mainWindow, standInWindow());
}

TEST_F(Shell, StartUpRegistersTheClassCreatesTheWindowAndRunsTheLoop) {
    standIn().queue = {MSG{standInWindow(), WM_COMMAND, CMD_REDRAW, 0}};
    // The command line is not read during start-up; no call for it appears in the expected list.
    const int code = WinMain(&instance, nullptr, "ignored.dxf", SW_SHOWNORMAL);
    EXPECT_EQ(code, 7) << "the quit message's code";
    // The class description is held in a local block that is locked for RegisterClass and freed
    // right after.
    const Calls expected = {
        "LocalAlloc 64 " + std::to_string(sizeof(WNDCLASS)),
        "LocalLock",
        "RegisterClass",
        "LocalUnlock",
        "LocalFree",
        "LoadMenu varozuMenu",
        "CreateWindow varozu \"Dadoza Duruzi\" overlapped default menu",
        "ShowWindow main 1",
        "UpdateWindow main",
        "InvalidateRect main all erase",
    };
    EXPECT_EQ(standIn().calls, expected);
    EXPECT_EQ(appInstance, &instance);
}

TEST_F(Shell, TheWindowClass) {
    ASSERT_EQ(InitMainClass(&instance), TRUE);
    const WNDCLASS& c = registeredClass();
    EXPECT_EQ(c.style, 0u) << "no repaint of the whole window on a size change";
    EXPECT_EQ(c.lpfnWndProc, &VAROZUWNDPROC);
    EXPECT_EQ(c.cbClsExtra, 0);
    EXPECT_EQ(c.cbWndExtra, 0);
    EXPECT_EQ(c.hInstance, &instance);
    EXPECT_EQ(c.hIcon, LoadIcon(nullptr, IDI_APPLICATION));
    EXPECT_EQ(c.hCursor, LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(c.hbrBackground, GetStockObject(WHITE_BRUSH));
    EXPECT_STREQ(c.lpszMenuName, "varozuMenu");
    EXPECT_STREQ(c.lpszClassName, "varozu");
}

TEST_F(Shell, FailuresAtStartUpEndWithZero) {
    standIn().registerFails = true;
    // When registration fails, WinMain still unlocks and frees the block before returning 0.
    EXPECT_EQ(WinMain(&instance, nullptr, "", SW_SHOWNORMAL), 0);
    EXPECT_EQ(standIn().calls.back(), "LocalFree");

    SetUp();
    standIn().createFails = true;
    EXPECT_EQ(WinMain(&instance, nullptr, "", SW_SHOWNORMAL), 0);
    // When the window cannot be created, WinMain returns 0 before showing or updating it.
    EXPECT_EQ(standIn().calls.back(), "CreateWindow varozu \"Dadoza Duruzi\" overlapped default menu");

    SetUp();
    standIn().registerFails = true;
    const HINSTANCE previous = &instance;
    // With a previous instance, registration is not attempted, so its failure flag has no effect
    // and start-up begins at LoadMenu.
    EXPECT_EQ(WinMain(&instance, previous, "", SW_SHOWNORMAL), 7) << "a later instance uses the class it finds";
    EXPECT_EQ(standIn().calls.front(), "LoadMenu varozuMenu");
}

}  // namespace
