// The stand-in platform. See stand_in.h.
#include "stand_in.h"

#include "app/shell.h"
#include "dialogs/file_dialogs.h"
#include "dialogs/info_dialogs.h"
#include "draw/clipboard.h"
#include "draw/recording.h"
#include "dxf/interpreter.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

void log(std::string line) { standIn().calls.push_back(std::move(line)); }

std::string name(HWND window) { return window == standInWindow() ? "main" : window == nullptr ? "none" : "other"; }

// Stand-in objects the calls hand out; only their addresses matter.
FixedWindow mainWindowObject(600, 400);
// BeginPaint hands this out, and ReplayRecording logs "paint" only when it is given this exact
// surface.
DeviceContext* const kPaintSurface = reinterpret_cast<DeviceContext*>(0x5000);
// SelectDrawingPen returns this, and DeleteDrawingPen logs a trailing "?" for any other pen, so
// deleting the wrong pen shows in the log.
GdiObject* const kPen = reinterpret_cast<GdiObject*>(0x6000);
// Keeps a copy of the last record given to RegisterClass. CreateWindow, DestroyWindow and
// DispatchMessage call its window procedure, so RegisterClass must have run before any of them.
WNDCLASS registered{};

}  // namespace

StandIn& standIn() {
    // A function-local static gives one state per test binary, built on first use. Each test's
    // fixture has to reset it.
    static StandIn state;
    return state;
}

HWND standInWindow() { return &mainWindowObject; }

const WNDCLASS& registeredClass() { return registered; }

// ---- the interpreter and the program state it owns ----
DrawingExtentsRecord DrawingExtents{};
DrawingTargetsRecord DrawingTargets{};
HWND mainWindow = nullptr;
// Logs the path and reports 1 without reading any file.
int DrawDxfFile(const char* path) {
    log(std::string("DrawDxfFile ") + path);
    return 1;
}

// ---- the dialogs ----
char dxfFileName[kPathBufferSize];
char metafileInName[kPathBufferSize];
char metafileOutName[kPathBufferSize];
BOOL FILEDIALOGPROC(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL MFPROC(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL MFNAMEPROC(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL ABOUT(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// ---- drawing and recording ----
HMETAFILE currentRecording = nullptr;
void SetUpLogicalSquare(HDC, HWND window) { log("SetUpLogicalSquare " + name(window)); }
HPEN SelectDrawingPen(HDC) {
    log("SelectDrawingPen");
    return kPen;
}
void DeleteDrawingPen(HPEN pen) { log(pen == kPen ? "DeleteDrawingPen" : "DeleteDrawingPen ?"); }
void BeginRecording() { log("BeginRecording"); }
void EndRecording() { log("EndRecording"); }
void ReplayRecording(HDC surface, HWND window) {
    log(std::string("ReplayRecording ") + (surface == kPaintSurface ? "paint " : "? ") + name(window));
}
BOOL SaveRecording(const char* file) {
    log(std::string("SaveRecording ") + file);
    // Sets errno before returning, so the caller's failure message can read it. With saveError 0,
    // errno is left at 0 and the result is TRUE.
    errno = standIn().saveError;
    return standIn().saveError == 0 ? TRUE : FALSE;
}
BOOL IsOtherThanMetafile(const char* file) {
    log(std::string("IsOtherThanMetafile ") + file);
    return standIn().otherFile ? TRUE : FALSE;
}
void LoadRecording(const char* file) { log(std::string("LoadRecording ") + file); }
void DeleteRecording() { log("DeleteRecording"); }
void PutRecordingOnClipboard(HWND window) { log("PutRecordingOnClipboard " + name(window)); }

// ---- windows and dialogs ----
HLOCAL LocalAlloc(UINT flags, UINT bytes) {
    log("LocalAlloc " + std::to_string(flags) + " " + std::to_string(bytes));
    // Comes from new[] and is zero-filled; the flags are only logged. LocalFree releases it with
    // delete[].
    auto* block = reinterpret_cast<HLOCAL>(new char[bytes]);
    std::memset(block, 0, bytes);
    return block;
}
// The block never moves, so locking returns the same pointer and unlocking only logs.
void* LocalLock(HLOCAL block) {
    log("LocalLock");
    return block;
}
BOOL LocalUnlock(HLOCAL) {
    log("LocalUnlock");
    return FALSE;
}
HLOCAL LocalFree(HLOCAL block) {
    log("LocalFree");
    delete[] reinterpret_cast<char*>(block);
    return nullptr;
}
BOOL RegisterClass(const WNDCLASS* windowClass) {
    log("RegisterClass");
    // Copies the record even when registerFails is set, so a test can still inspect what the code
    // tried to register.
    registered = *windowClass;
    return standIn().registerFails ? FALSE : TRUE;
}
HMENU LoadMenu(HINSTANCE, const char* menuName) {
    log(std::string("LoadMenu ") + menuName);
    return reinterpret_cast<HMENU>(0x7000);
}
HICON LoadIcon(HINSTANCE instance, const char* iconName) {
    // Only the stock application icon asked for with a null instance gets a handle. Any other
    // arguments give null, so a wrong call shows up.
    return instance == nullptr && std::strcmp(iconName, IDI_APPLICATION) == 0 ? reinterpret_cast<HICON>(0x7100) : nullptr;
}
HCURSOR LoadCursor(HINSTANCE instance, const char* cursorName) {
    return instance == nullptr && std::strcmp(cursorName, IDC_ARROW) == 0 ? reinterpret_cast<HCURSOR>(0x7200) : nullptr;
}
HWND CreateWindow(const char* className, const char* caption, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE, void*) {
    // "default" is logged only when all four of x, y, width and height are CW_USEDEFAULT. "menu"
    // is logged only for the handle LoadMenu returns.
    const bool defaults = x == CW_USEDEFAULT && y == CW_USEDEFAULT && width == CW_USEDEFAULT && height == CW_USEDEFAULT;
    log(std::string("CreateWindow ") + className + " \"" + caption + "\"" +
        (style == WS_OVERLAPPEDWINDOW ? " overlapped" : " ?") + (defaults ? " default" : " placed") +
        (parent == nullptr ? "" : " child") + (menu == reinterpret_cast<HMENU>(0x7000) ? " menu" : " no-menu"));
    if (standIn().createFails) return nullptr;
    // Sends WM_CREATE through the registered procedure before returning, as real creation does. A
    // failing creation sends nothing.
    registered.lpfnWndProc(&mainWindowObject, WM_CREATE, 0, 0);
    return &mainWindowObject;
}
BOOL ShowWindow(HWND window, int command) {
    log("ShowWindow " + name(window) + " " + std::to_string(command));
    return FALSE;
}
void UpdateWindow(HWND window) { log("UpdateWindow " + name(window)); }
BOOL DestroyWindow(HWND window) {
    log("DestroyWindow " + name(window));
    // Passes WM_DESTROY to the registered procedure, so the code it runs there is exercised.
    registered.lpfnWndProc(window, WM_DESTROY, 0, 0);
    return TRUE;
}
LRESULT DefWindowProc(HWND, UINT message, WPARAM, LPARAM) {
    log("DefWindowProc " + std::to_string(message));
    // Returns a fixed value, so a test can see that a message fell through to default handling.
    return 42;
}
void InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    log("InvalidateRect " + name(window) + (rect == nullptr ? " all" : " part") + (erase ? " erase" : ""));
}
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    log("BeginPaint " + name(window));
    *paint = PAINTSTRUCT{kPaintSurface, FALSE, RECT{0, 0, 600, 400}};
    return kPaintSurface;
}
void EndPaint(HWND window, const PAINTSTRUCT*) { log("EndPaint " + name(window)); }
BOOL GetMessage(MSG* message, HWND, UINT, UINT) {
    auto& queue = standIn().queue;
    // PostQuitMessage only logs, so the message loop ends only when the test's queue runs out.
    // GetMessage then stores WM_QUIT with wParam 7 and returns FALSE.
    if (queue.empty()) {
        *message = MSG{nullptr, WM_QUIT, 7, 0};
        return FALSE;
    }
    *message = queue.front();
    // Messages come out first in, first out.
    queue.erase(queue.begin());
    return TRUE;
}
BOOL TranslateMessage(const MSG*) { return FALSE; }
// Calls the registered procedure directly, so a queued message reaches it even if its hwnd is not
// the main window.
LRESULT DispatchMessage(const MSG* message) { return registered.lpfnWndProc(message->hwnd, message->message, message->wParam, message->lParam); }
void PostQuitMessage(int code) { log("PostQuitMessage " + std::to_string(code)); }
DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE) {
    log("MakeProcInstance");
    return procedure;
}
void FreeProcInstance(DLGPROC) { log("FreeProcInstance"); }
int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC) {
    // Adds "?instance" when the instance is not appInstance. Each run takes one DialogEnd from the
    // front and runs its effect before returning its result, so the effect can fill in file names
    // as the dialog would. With none queued, the result is 0.
    log(std::string("DialogBox ") + templateName + " " + name(owner) + (instance == appInstance ? "" : " ?instance"));
    auto& ends = standIn().dialogEnds;
    if (ends.empty()) return 0;
    const StandIn::DialogEnd end = ends.front();
    ends.pop_front();
    if (end.effect) end.effect();
    return end.result;
}
