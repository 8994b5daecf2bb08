// Start-up: the window class, the main window and the message loop. See shell.h.
#include "app/shell.h"

HINSTANCE appInstance = nullptr;

namespace {

// The menu loaded at start-up, used to create the main window.
HMENU mainMenu = nullptr;

}  // namespace

BOOL InitMainClass(HINSTANCE instance) {
    const HLOCAL block = LocalAlloc(LMEM_ZEROINIT, sizeof(WNDCLASS));
    auto* windowClass = static_cast<WNDCLASS*>(LocalLock(block));
    if (windowClass == nullptr) return FALSE;
    // The block is zero-filled, so the extra-byte counts and the style are 0.
    windowClass->lpfnWndProc = VAROZUWNDPROC;
    windowClass->hInstance = instance;
    windowClass->hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    windowClass->hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass->hbrBackground = GetStockObject(WHITE_BRUSH);
    windowClass->lpszMenuName = "varozuMenu";
    windowClass->lpszClassName = "varozu";
    const BOOL registered = RegisterClass(windowClass);
    LocalUnlock(block);
    LocalFree(block);
    return registered;
}

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const char* /*commandLine*/, int showCommand) {
    if (previousInstance == nullptr && !InitMainClass(instance)) return 0;
    appInstance = instance;
    mainMenu = LoadMenu(instance, "varozuMenu");
    const HWND window = CreateWindow("varozu", "Dadoza Duruzi", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                     CW_USEDEFAULT, CW_USEDEFAULT, nullptr, mainMenu, instance, nullptr);
    if (window == nullptr) return 0;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    MSG message;
    while (GetMessage(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessage(&message);
    }
    return message.wParam;
}
