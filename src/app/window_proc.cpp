// The main window procedure and the display states. See shell.h.
#include "app/resources.h"
#include "app/shell.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/info_dialogs.h"
#include "draw/clipboard.h"
#include "draw/recording.h"
#include "dxf/interpreter.h"
#include "platform/base/messages.h"
#include "platform/base/text.h"

#include <cerrno>
#include <cstring>
#include <string>

std::int16_t DisplayState = STATE_READ_DXF;
std::int16_t haveDrawing = 0;
int (*ReadDxfDrawing)(const char* path) = DrawDxfFile;

namespace {

// The procedure instance of the dialog that is running.
DLGPROC dialogInstance = nullptr;

// Runs a dialog modally over the main window; returns how it ended.
int runDialog(const char* templateName, DLGPROC procedure) {
    dialogInstance = MakeProcInstance(procedure, appInstance);
    const int result = DialogBox(appInstance, templateName, mainWindow, dialogInstance);
    FreeProcInstance(dialogInstance);
    dialogInstance = nullptr;
    return result;
}

// Writes currentRecording to metafileOutName. Asks before it replaces a
// file that is not a metafile, and says why a file could not be written;
// with no recording nothing is written and nothing said.
void saveRecording() {
    const std::string name = metafileOutName;
    if (currentRecording != nullptr && IsOtherThanMetafile(metafileOutName)) {
        const std::string question = name + " is not a metafile. Replace it?";
        if (MessageBox(mainWindow, question.c_str(), nullptr, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    errno = 0;
    if (SaveRecording(metafileOutName) || currentRecording == nullptr) return;
    const std::string why = name.empty() ? std::string("The metafile cannot be written: no file name was given.")
                                         : name + " cannot be written: " + std::strerror(errno) + ".";
    MessageBox(mainWindow, why.c_str(), nullptr, MB_OK | MB_ICONHAND);
}

// Marks the whole client area for repainting, erased to white first.
void invalidate() { InvalidateRect(mainWindow, nullptr, TRUE); }

void command(WORD id) {
    switch (id) {
    case CMD_ABOUT:
        runDialog("AboutBox", ABOUT);
        break;
    case CMD_READ_DXF:
        runDialog("FILEDIALOG", FILEDIALOGPROC);
        invalidate();
        haveDrawing = 1;
        DisplayState = STATE_READ_DXF;
        break;
    case CMD_EXIT:
        DestroyWindow(mainWindow);
        break;
    case CMD_REDRAW:
        invalidate();
        DisplayState = STATE_REPLAY;
        break;
    case CMD_DRAW_TO_METAFILE:
        // Write ends the dialog with 1 and Cancel with 0; a dialog that could
        // not run at all (-1) is no Write either.
        if (runDialog("MFNAME", MFNAMEPROC) <= 0) break;
        DisplayState = STATE_SAVE_METAFILE;
        invalidate();
        break;
    case CMD_DRAW_TO_CLIPBOARD:
        PutRecordingOnClipboard(mainWindow);
        DisplayState = STATE_AFTER_CLIPBOARD;
        invalidate();
        break;
    case CMD_READ_METAFILE:
        runDialog("MFDIALOG", MFPROC);
        invalidate();
        haveDrawing = 1;
        DisplayState = STATE_LOAD_METAFILE;
        break;
    default:
        break;
    }
}

void paint() {
    PAINTSTRUCT ps;
    if (haveDrawing == 0) {
        DrawingTargets.displaySurface = BeginPaint(mainWindow, &ps);
        EndPaint(mainWindow, &ps);
        return;
    }
    switch (DisplayState) {
    case STATE_READ_DXF: {
        char name[kPathBufferSize];
        lstrcpy(name, dxfFileName);
        BeginRecording();
        DrawingTargets.displaySurface = BeginPaint(mainWindow, &ps);
        SetUpLogicalSquare(DrawingTargets.displaySurface, mainWindow);
        const HPEN pen = SelectDrawingPen(DrawingTargets.displaySurface);
        ReadDxfDrawing(name);
        EndPaint(mainWindow, &ps);
        EndRecording();
        DeleteDrawingPen(pen);
        break;
    }
    case STATE_SAVE_METAFILE:
        // No BeginPaint: the window stays invalid, and the next paint, a
        // replay, comes at once.
        saveRecording();
        break;
    case STATE_LOAD_METAFILE:
        DrawingTargets.displaySurface = BeginPaint(mainWindow, &ps);
        LoadRecording(metafileInName);
        ReplayRecording(DrawingTargets.displaySurface, mainWindow);
        EndPaint(mainWindow, &ps);
        break;
    default:  // STATE_REPLAY, STATE_AFTER_CLIPBOARD
        DrawingTargets.displaySurface = BeginPaint(mainWindow, &ps);
        ReplayRecording(DrawingTargets.displaySurface, mainWindow);
        EndPaint(mainWindow, &ps);
        break;
    }
    DisplayState = STATE_REPLAY;
}

}  // namespace

LRESULT VAROZUWNDPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    mainWindow = window;
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        DeleteRecording();
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    case WM_COMMAND:
        command(wParam);
        return 0;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}
