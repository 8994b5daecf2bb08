// The windowing services the program calls: window classes and top-level
// windows with their retained client-area picture and invalid region, the
// message queue, menus and modal dialogs built from the program's resource
// tables, and directory listings. Declared without Qt; realised over Qt 6
// Widgets in this folder. Drawing is gdi/gdi.h's; message boxes are declared
// in base/messages.h, local memory in base/memory.h, the resource templates
// in base/resources.h; the resource tables themselves are the program's.
#pragma once

#include "platform/base/memory.h"     // LocalAlloc and its kin
#include "platform/base/messages.h"   // message boxes, the yield, WM_CLOSE and the keys a task looks for
#include "platform/base/resources.h"  // the templates menus and dialogs are built from
#include "platform/base/types.h"
#include "platform/base/window.h"  // GetClientRect
#include "platform/gdi/gdi.h"

#include <memory>
#include <span>

// ---- Messages ------------------------------------------------------------------

inline constexpr UINT WM_NULL = 0x0000;           // nothing; wakes a waiting loop
inline constexpr UINT WM_CREATE = 0x0001;         // a window is being created
inline constexpr UINT WM_DESTROY = 0x0002;        // a window is being destroyed
inline constexpr UINT WM_SIZE = 0x0005;           // the client area changed size: lParam MAKELONG(width, height)
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;  // the length of a control's text in bytes
inline constexpr UINT WM_PAINT = 0x000F;          // part of the client area is invalid
inline constexpr UINT WM_QUIT = 0x0012;           // ends the message loop: wParam is the exit code
inline constexpr UINT WM_INITDIALOG = 0x0110;     // a dialog is about to be shown
inline constexpr UINT WM_COMMAND = 0x0111;        // wParam: id; HIWORD(lParam): notification code
inline constexpr UINT WM_USER = 0x0400;           // first message number of a control class's own
inline constexpr UINT EM_SETSEL = WM_USER + 1;    // edit box: select bytes LOWORD(lParam) to HIWORD(lParam)

// Notification codes in HIWORD(lParam) of WM_COMMAND.
inline constexpr WORD BN_CLICKED = 0;     // a push button was pressed
inline constexpr WORD LBN_SELCHANGE = 1;  // the user changed a list box's selection
inline constexpr WORD LBN_DBLCLK = 2;     // the user double-clicked a list box entry

// Command ids the dialog manager sends.
inline constexpr int IDOK = 1;      // Enter in a dialog without a default push button
inline constexpr int IDCANCEL = 2;  // Escape, or Close on the dialog's title bar

// ---- Styles ----------------------------------------------------------------------

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;   // a top-level window with a caption
inline constexpr DWORD WS_POPUP = 0x80000000;        // a top-level window without a frame of its own
inline constexpr DWORD WS_CHILD = 0x40000000;        // a control inside its parent
inline constexpr DWORD WS_VISIBLE = 0x10000000;      // shown with its parent
inline constexpr DWORD WS_CAPTION = 0x00C00000;      // a title bar
inline constexpr DWORD WS_BORDER = 0x00800000;       // a thin frame
inline constexpr DWORD WS_VSCROLL = 0x00200000;      // a vertical scroll bar
inline constexpr DWORD WS_SYSMENU = 0x00080000;      // a system menu with Close
inline constexpr DWORD WS_THICKFRAME = 0x00040000;   // a sizing border
inline constexpr DWORD WS_GROUP = 0x00020000;        // starts a group of controls
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;  // a minimise box (top-level windows)
inline constexpr DWORD WS_TABSTOP = 0x00010000;      // Tab stops at this control
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;  // a maximise box (top-level windows)
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD DS_MODALFRAME = 0x0080;   // dialog: a fixed frame
inline constexpr DWORD LBS_NOTIFY = 0x0001;      // list box: tells its dialog of selections and double-clicks
inline constexpr DWORD LBS_SORT = 0x0002;        // list box: entries in sorted order
inline constexpr DWORD ES_LEFT = 0x0000;         // edit box: one line, left-aligned
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;  // edit box: scrolls to take more text than it shows
inline constexpr DWORD SS_LEFT = 0x0000;         // static text: left-aligned
inline constexpr DWORD SS_CENTER = 0x0001;       // static text: centred
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;   // button: push button
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;  // button: the push button that answers Enter

// DlgDirList file types.
inline constexpr UINT DDL_READWRITE = 0x0000;  // ordinary files
inline constexpr UINT DDL_DIRECTORY = 0x0010;  // subdirectories too, as [name]
inline constexpr UINT DDL_DRIVES = 0x4000;     // drives too (there are none on this platform)

// ---- Windows ----------------------------------------------------------------------

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct Icon;
using HICON = Icon*;
struct Cursor;
using HCURSOR = Cursor*;
struct Menu;
using HMENU = Menu*;

// Names of the platform's own icon and cursor, for LoadIcon and LoadCursor without an instance.
inline constexpr const char IDI_APPLICATION[] = "#32512";  // the standard application icon
inline constexpr const char IDC_ARROW[] = "#32512";        // the standard arrow

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);  // the platform chooses

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;            // hidden
inline constexpr int SW_SHOWNORMAL = 1;      // shown at its normal size
inline constexpr int SW_SHOWMINIMIZED = 2;   // shown minimised
inline constexpr int SW_SHOWMAXIMIZED = 3;   // shown maximised
inline constexpr int SW_SHOW = 5;            // shown as it is

// A window class. The style bits that repaint on a size change are not
// supported: a larger window repaints only what it uncovers.
struct WNDCLASS {
    UINT style;                // class styles: none supported, 0
    WNDPROC lpfnWndProc;       // the procedure of every window of the class
    int cbClsExtra;            // extra class bytes: none supported, 0
    int cbWndExtra;            // extra window bytes: none supported, 0
    HINSTANCE hInstance;       // whose resources the class menu comes from
    HICON hIcon;               // the window icon; nullptr or the application icon
    HCURSOR hCursor;           // the cursor over the client area; nullptr or the arrow
    HBRUSH hbrBackground;      // what BeginPaint erases with; nullptr: no erasing
    const char* lpszMenuName;  // the class menu, or nullptr
    const char* lpszClassName;  // matched without regard to case
};

// What BeginPaint hands the window procedure.
struct PAINTSTRUCT {
    HDC hdc;        // draws into the client area, clipped to what was invalid
    BOOL fErase;    // TRUE when the background still needs erasing (no class brush)
    RECT rcPaint;   // the box around what was invalid
};

// Registers a class. FALSE when a class of that name exists or the record lacks a procedure or name.
BOOL RegisterClass(const WNDCLASS* windowClass);

// A top-level window of a registered class, with its menu (the class menu
// when menu is nullptr), sent WM_CREATE before this returns. Positions and
// sizes of CW_USEDEFAULT are the platform's choice; parent must be nullptr
// (the program makes top-level windows only). nullptr when the class is
// unknown, parent is given, or WM_CREATE returns -1.
HWND CreateWindow(const char* className, const char* caption, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* createParameter);

// Shows or hides the window (SW_*). Returns whether it was visible before.
BOOL ShowWindow(HWND window, int command);
// Sends WM_PAINT at once when part of the client area is invalid.
void UpdateWindow(HWND window);
// Sends WM_DESTROY, then removes the window and its queued messages.
BOOL DestroyWindow(HWND window);
// WM_CLOSE destroys the window; WM_PAINT validates it (erasing); others give 0.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Adds rect (the whole client area when nullptr) to the invalid region;
// with erase, the next BeginPaint erases it to the class background.
void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Takes the invalid region (it is then valid), erases it when asked, and
// returns a context drawing into the client-area picture clipped to it.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
// Ends that drawing and shows the picture.
void EndPaint(HWND window, const PAINTSTRUCT* paint);

// The menu named name in instance's resources, or nullptr. Menus live until the platform stops.
HMENU LoadMenu(HINSTANCE instance, const char* name);
// The platform's own icon or cursor (instance nullptr); nullptr for any other.
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);

// ---- The message queue ------------------------------------------------------------

using DLGPROC = BOOL (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Adds a message to the queue. A message for no window is taken by the loop
// and dispatched to nobody. FALSE for a window that does not exist.
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the next message for window (any window when none) with a number in
// first..last (0, 0: any): posted messages in order, then WM_PAINT for a
// visible window whose client area is invalid, unless that window is inside
// its own WM_PAINT; otherwise waits for the user. Returns 0 for WM_QUIT.
BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last);

// Key presses reach the controls directly and are never queued, so there is
// nothing to translate: always FALSE.
BOOL TranslateMessage(const MSG* message);

// Hands a message to its window's procedure, or its dialog's; returns what
// it returns. A message for no window, or a destroyed one, gives 0.
LRESULT DispatchMessage(const MSG* message);

// Queues WM_QUIT with exitCode.
void PostQuitMessage(int exitCode);

// ---- Dialogs ----------------------------------------------------------------------

// Procedure instances are the procedures themselves on this platform.
DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE instance);
void FreeProcInstance(DLGPROC procedure);

// Builds the dialog named templateName from instance's resources, owned by
// owner (which is disabled while the dialog runs), sends WM_INITDIALOG and,
// unless the procedure then returns FALSE, puts the focus on the first tab
// stop. Runs a modal loop that dispatches every queued message until the
// procedure calls EndDialog, and returns its result. -1 when there is no
// such template, or when WM_QUIT ended the loop (it is queued again).
int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure);

// Ends the dialog after the current message; DialogBox returns result.
BOOL EndDialog(HWND dialog, int result);

HWND GetDlgItem(HWND dialog, int id);

// Copies the control's text into buffer: at most size - 1 bytes, never half
// a character, and a zero byte. Returns the number of bytes copied.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);

// EM_SETSEL on an edit box; WM_GETTEXTLENGTH on any control. Others give 0.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

// Gives window the keyboard focus; returns the control that had it, or nullptr.
HWND SetFocus(HWND window);

// Lists a directory into the list box listId. pathPattern is a file pattern
// ("*" and "?", any case) with an optional directory part ending in "/" or
// "\"; that directory becomes the current one. The list gets the matching
// ordinary files (dot-files left out), then with DDL_DIRECTORY every
// subdirectory as "[name]" and "[..]" where there is a parent, each group
// sorted; the control pathId (when not 0) gets the current directory;
// pathPattern is rewritten to the file part. A directory that cannot be read
// gives 0 and changes nothing. An empty file part lists every file.
int DlgDirList(HWND dialog, char* pathPattern, int listId, int pathId, UINT types);

// Copies the selected entry of list box listId into buffer (size bytes) so
// that a pattern can follow it: a file as its name, a directory as its name
// and "/". TRUE for a directory. No selection, or a buffer too small, gives
// an empty text and FALSE.
BOOL DlgDirSelect(HWND dialog, char* buffer, int size, int listId);

// ---- Starting the services ------------------------------------------------------------

// The windowing services for as long as the object lives: a Qt application
// (unless one exists already), real message boxes and the yield installed as
// the handlers of base/messages.h. On destruction every window still open is
// destroyed without messages and the queue is emptied. One at a time. Tests
// run it under QT_QPA_PLATFORM=offscreen.
class UserPlatform {
public:
    UserPlatform(int& argc, char** argv);
    ~UserPlatform();
    UserPlatform(const UserPlatform&) = delete;
    UserPlatform& operator=(const UserPlatform&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
