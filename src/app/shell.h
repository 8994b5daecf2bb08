// The application shell: start-up and the main window procedure. A menu
// command never draws: it runs a dialog or hands the picture to the
// clipboard, sets DisplayState and invalidates the window; the paint that
// follows reads, replays, saves or loads, and then returns to replaying.
#pragma once

#include "platform/user/user.h"

#include <cstdint>
#include <optional>

// What the next paint with a drawing does.
enum : std::int16_t {
    STATE_READ_DXF = 0,         // reads dxfFileName, drawing and recording it
    STATE_REPLAY = 1,           // replays currentRecording
    STATE_SAVE_METAFILE = 2,    // writes currentRecording to metafileOutName (asking before it replaces
                                // a file that is not a metafile, saying why it cannot), then replays
    STATE_AFTER_CLIPBOARD = 3,  // replays, as STATE_REPLAY
    STATE_LOAD_METAFILE = 4,    // loads metafileInName as currentRecording and replays it
};

extern std::int16_t DisplayState;  // STATE_READ_DXF at start
extern std::int16_t haveDrawing;   // 0 at start; set by the two Read commands, never cleared
extern HINSTANCE appInstance;      // the running instance, stored at start-up

// Registers the main window class, creates and shows the main window with its
// menu and runs the message loop; returns the quit message's code. A
// previous instance means the class exists already.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand);

// Reads the viewer's command line, `[--complete] [FILE]`, before WinMain
// runs (which reads none): --complete chooses the complete reading; a .dxf
// or .wmf FILE is read at the first paint exactly as if chosen in "Read
// DXF..." or "Read Metafile...", its directory becoming the current one,
// where the dialogs start. --help and --version print to standard output.
// The exit status when the program is not to start (0 after help or
// version, 2 for a usage error, said in one line, 1 for a directory that
// cannot be entered); nullopt otherwise.
std::optional<int> ReadCommandLine(int argc, char** argv);

// Registers the class "varozu" from a zero-filled local block, freed at once.
// Non-zero when registered.
BOOL InitMainClass(HINSTANCE instance);

// How the paint in STATE_READ_DXF reads a drawing onto DrawingTargets:
// DrawDxfFile, the classic reading, unless start-up chose another (the
// complete reading, with --complete). Returns 1.
extern int (*ReadDxfDrawing)(const char* path);

// The procedure of the main window.
LRESULT VAROZUWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
