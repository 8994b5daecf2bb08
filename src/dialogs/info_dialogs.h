// The metafile-name dialog (MFNAMEPROC), which asks for the file that "Draw
// to Metafile" writes and keeps the answer in metafileOutName, and the About
// box (ABOUT). Running them, and writing the file, is the main window's
// business.
#pragma once

#include "dialogs/file_dialogs.h"

// The name last confirmed with Write: empty at start, never cleared.
extern char metafileOutName[kPathBufferSize];

// Dialog procedure of the template MFNAME: ends with 1 after Write, 0 after Cancel.
BOOL MFNAMEPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog procedure of the template ABOUTBOX: ends with 1 on OK, Enter, Escape or Close.
BOOL ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
