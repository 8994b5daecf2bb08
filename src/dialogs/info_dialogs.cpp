// The metafile-name dialog and the About box. See info_dialogs.h.
#include "dialogs/info_dialogs.h"

#include "dialogs/controls.h"
#include "platform/base/messages.h"
#include "platform/user/user.h"

char metafileOutName[kPathBufferSize];

BOOL MFNAMEPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemText(dialog, IDC_MFNAME_EDIT, metafileOutName);
        return TRUE;  // the platform puts the focus on the first tab stop, the name box
    case WM_COMMAND:
        if (wParam == IDC_WRITE) {
            // A name longer than the buffer is refused rather than cut into another name.
            if (SendDlgItemMessage(dialog, IDC_MFNAME_EDIT, WM_GETTEXTLENGTH, 0, 0) >= kPathBufferSize) {
                MessageBox(dialog, kNameTooLongMessage, nullptr, MB_ICONHAND);
                return TRUE;
            }
            GetDlgItemText(dialog, IDC_MFNAME_EDIT, metafileOutName, kPathBufferSize);
            EndDialog(dialog, 1);
        } else if (wParam == IDC_MFNAME_CANCEL) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL ABOUT(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;  // the focus goes to the first tab stop, OK
    case WM_COMMAND:
        if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dialog, 1);
        return TRUE;
    default:
        return FALSE;
    }
}
