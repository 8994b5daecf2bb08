// The file-selection dialogs. See file_dialogs.h.
#include "dialogs/file_dialogs.h"

#include "dialogs/controls.h"
#include "platform/base/messages.h"
#include "platform/base/text.h"
#include "platform/user/user.h"

#include <cstring>

char dxfFileName[kPathBufferSize];
char metafileInName[kPathBufferSize];
char currentDirPrefix[kPathBufferSize];
FileDialogState dxfFileDialog = {"*.dxf", "*.dxf", dxfFileName};
FileDialogState metafileFileDialog = {"*.wmf", "*.wmf", metafileInName};

namespace {

constexpr UINT kListTypes = DDL_DRIVES | DDL_DIRECTORY;

// Working buffers; their contents mean nothing from one message to the next.
char typedName[kPathBufferSize];
char pathScratch[kPathScratchSize];

// The length in bytes of a control's text.
int textLength(HWND dialog, int id) {
    return static_cast<int>(SendDlgItemMessage(dialog, id, WM_GETTEXTLENGTH, 0, 0));
}

void warn(HWND dialog, const char* text) {
    MessageBox(dialog, text, nullptr, MB_ICONHAND);
}

void openDialog(HWND dialog, const FileDialogState& state) {
    // The listing may rewrite the pattern it is given: hand it a copy.
    char pattern[kPathBufferSize];
    lstrcpy(pattern, state.initialPattern);
    DlgDirList(dialog, pattern, IDC_FILE_LIST, IDC_PATH_EDIT, kListTypes);
    SetDlgItemText(dialog, IDC_NAME_EDIT, state.initialPattern);
    SetFocus(GetDlgItem(dialog, IDC_NAME_EDIT));
}

void selectionChanged(HWND dialog, const FileDialogState& state) {
    if (DlgDirSelect(dialog, pathScratch, kPathScratchSize, IDC_FILE_LIST)) lstrcat(pathScratch, state.currentPattern);
    SetDlgItemText(dialog, IDC_NAME_EDIT, pathScratch);
    SendDlgItemMessage(dialog, IDC_NAME_EDIT, EM_SETSEL, 0, static_cast<LPARAM>(MAKELONG(0, 32767)));
}

// Open: a pattern relists, an empty name warns, a plain name ends the dialog
// with the path box's text, "/" and the name in the result buffer.
void open(HWND dialog, FileDialogState& state) {
    if (textLength(dialog, IDC_NAME_EDIT) >= kPathBufferSize) {
        warn(dialog, kNameTooLongMessage);
        return;
    }
    GetDlgItemText(dialog, IDC_NAME_EDIT, typedName, kPathBufferSize);
    if (std::strpbrk(typedName, "*?") != nullptr) {
        SplitPathPattern(typedName, pathScratch, state.currentPattern);
        if (pathScratch[0] != '\0') lstrcpy(currentDirPrefix, pathScratch);
        RefreshFileList(dialog, state.currentPattern);
        return;
    }
    if (typedName[0] == '\0') {
        warn(dialog, kNoFilenameMessage);
        return;
    }
    // Composed apart, so that a name too long to hold leaves the result as it was.
    const int pathLength = textLength(dialog, IDC_PATH_EDIT);
    const int nameLength = textLength(dialog, IDC_NAME_EDIT);
    if (pathLength + 1 + nameLength >= kPathBufferSize) {
        warn(dialog, kNameTooLongMessage);
        return;
    }
    char name[kPathBufferSize];
    GetDlgItemText(dialog, IDC_PATH_EDIT, pathScratch, kPathBufferSize);
    GetDlgItemText(dialog, IDC_NAME_EDIT, name, kPathBufferSize);
    lstrcat(pathScratch, "/");
    lstrcat(pathScratch, name);
    lstrcpy(state.result, pathScratch);
    EndDialog(dialog, 0);
}

BOOL fileDialog(FileDialogState& state, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        openDialog(dialog, state);
        return FALSE;  // the focus is set: the platform leaves it in the name box
    case WM_COMMAND:
        switch (wParam) {
        case IDC_FILE_LIST:
            if (HIWORD(static_cast<DWORD>(lParam)) == LBN_SELCHANGE) selectionChanged(dialog, state);
            if (HIWORD(static_cast<DWORD>(lParam)) == LBN_DBLCLK) open(dialog, state);
            return TRUE;
        case IDC_OPEN:
            open(dialog, state);
            return TRUE;
        case IDC_CANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return TRUE;
        }
    default:
        return FALSE;
    }
}

}  // namespace

BOOL FILEDIALOGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return fileDialog(dxfFileDialog, dialog, message, wParam, lParam);
}

BOOL MFPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    return fileDialog(metafileFileDialog, dialog, message, wParam, lParam);
}

void SplitPathPattern(const char* text, char* directoryPart, char* filePart) {
    const char* end = text + std::strlen(text);
    const char* p = end;
    const char* separator = nullptr;
    while (p > text) {
        p = AnsiPrev(text, p);
        if (*p == ':' || *p == '\\' || *p == '/') {
            separator = p;
            break;
        }
    }
    if (separator == nullptr) {
        directoryPart[0] = '\0';
        lstrcpy(filePart, text);
        return;
    }
    const auto length = static_cast<std::size_t>(separator + 1 - text);
    std::memcpy(directoryPart, text, length);
    directoryPart[length] = '\0';
    lstrcpy(filePart, separator + 1);
}

void RefreshFileList(HWND dialog, const char* currentPattern) {
    lstrcpy(pathScratch, currentDirPrefix);
    lstrcat(pathScratch, currentPattern);
    DlgDirList(dialog, pathScratch, IDC_FILE_LIST, IDC_PATH_EDIT, kListTypes);
    SetDlgItemText(dialog, IDC_NAME_EDIT, currentPattern);
}
