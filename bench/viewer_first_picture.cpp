// Time to the first picture in the viewer: from the moment "Read DXF..."
// has chosen a file to the end of the reading paint, in the real main window
// under Qt's offscreen platform (or whatever QT_QPA_PLATFORM says).
//   viewer_first_picture FILE [WIDTHxHEIGHT]
#include "app/resources.h"
#include "app/shell.h"
#include "dialogs/file_dialogs.h"
#include "dxf/state.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: viewer_first_picture FILE [WIDTHxHEIGHT]\n");
        return 2;
    }
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int width = 1000, height = 800;
    if (argc > 2) std::sscanf(argv[2], "%dx%d", &width, &height);
    UserPlatform platform(argc, argv);
    Instance instance{&VarozuResources};
    appInstance = &instance;
    if (!InitMainClass(&instance)) return 1;
    const HWND window = CreateWindow("varozu", "Dadoza Duruzi", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                                     LoadMenu(&instance, "varozuMenu"), &instance, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);

    // What "Read DXF..." leaves after its dialog, then the paint it brings.
    std::snprintf(dxfFileName, sizeof dxfFileName, "%s", argv[1]);
    const auto start = std::chrono::steady_clock::now();
    InvalidateRect(window, nullptr, TRUE);
    haveDrawing = 1;
    DisplayState = STATE_READ_DXF;
    MSG message;
    while (DisplayState == STATE_READ_DXF && GetMessage(&message, nullptr, 0, 0)) DispatchMessage(&message);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double megabytes = static_cast<double>(std::filesystem::file_size(argv[1])) / 1e6;
    std::printf("first picture of %.1f MB in %dx%d: %.3f s (%.0f MB/s)\n", megabytes, width, height, seconds,
                megabytes / seconds);
    DestroyWindow(window);
    return 0;
}
