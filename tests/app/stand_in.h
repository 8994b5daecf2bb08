// A stand-in for everything the shell calls (windows, dialogs, drawing,
// recording, the clipboard, the interpreter): each call is written to a
// log as one line, and dialogs end as the test says, so the window
// procedure's transitions and paint sequences can be checked without Qt.
#pragma once

#include "platform/user/user.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

struct StandIn {
    std::vector<std::string> calls;  // one line per call, in order
    // How the next dialogs end: each run takes the front entry, which may
    // also change what the dialog's Open or Write would change.
    struct DialogEnd {
        int result;
        std::function<void()> effect;
    };
    std::deque<DialogEnd> dialogEnds;
    bool otherFile = false;  // metafileOutName names a file that is not a metafile
    int saveError = 0;       // errno of a SaveRecording that fails; 0: it writes
    bool registerFails = false;
    bool createFails = false;
    std::vector<MSG> queue;  // what GetMessage hands out, then WM_QUIT
};

// The stand-in of the current test; reset by each test's fixture.
StandIn& standIn();

// The main window the stand-in's CreateWindow returns.
HWND standInWindow();

// The record the last RegisterClass was given.
const WNDCLASS& registeredClass();
