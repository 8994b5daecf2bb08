// The two file-selection dialogs, for DXF files (FILEDIALOGPROC) and for
// metafiles (MFPROC): one logic for both. The user browses directories in
// the list, narrows it with a pattern typed into the name box, and confirms
// a plain name with Open, which leaves the path box's text, "/" and the name
// in the dialog's result buffer. Running them is the main window's business.
#pragma once

#include "platform/base/types.h"

// Room for a path of up to 4095 bytes and its zero byte: the file names,
// the shared directory prefix, the patterns and the texts the dialogs read.
inline constexpr int kPathBufferSize = 4096;

// Room for a directory prefix and a pattern together, or a list entry, a
// separator and a pattern.
inline constexpr int kPathScratchSize = 2 * kPathBufferSize;

// Shown when Open finds the name box empty.
inline constexpr const char kNoFilenameMessage[] = "No filename specified.";
// Shown when a name, or the name composed from the path and the name, is
// longer than a path buffer holds; the dialog stays open.
inline constexpr const char kNameTooLongMessage[] = "The file name is too long.";

// The result buffers: empty at start, replaced by Open with a plain name.
extern char dxfFileName[kPathBufferSize];
extern char metafileInName[kPathBufferSize];

// The directory part of the last pattern typed with one, shared by both
// dialogs; empty at start.
extern char currentDirPrefix[kPathBufferSize];

// What one file dialog keeps from one opening to the next.
struct FileDialogState {
    const char* initialPattern;            // listed and shown at every opening
    char currentPattern[kPathBufferSize];  // the file part of the last pattern typed
    char* result;                          // dxfFileName or metafileInName
};
extern FileDialogState dxfFileDialog;       // "*.dxf", into dxfFileName
extern FileDialogState metafileFileDialog;  // "*.wmf", into metafileInName

// Dialog procedures of the templates FILEDIALOG and MFDIALOG.
BOOL FILEDIALOGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
BOOL MFPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Splits text after its last ":", "\" or "/": directoryPart gets everything
// up to and including that separator (empty when there is none), filePart the
// rest. Both buffers hold at least as many bytes as text.
void SplitPathPattern(const char* text, char* directoryPart, char* filePart);

// Lists currentDirPrefix followed by currentPattern into the dialog's list
// and puts currentPattern alone into the name box.
void RefreshFileList(HWND dialog, const char* currentPattern);
