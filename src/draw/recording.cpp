// The drawing's surfaces and its recording. See recording.h.
#include "draw/recording.h"

#include "cad/reading.h"

#include "platform/base/window.h"

#include <filesystem>
#include <system_error>

HMETAFILE currentRecording = nullptr;

namespace {

// Makes metafile the current recording, releasing the one it replaces.
void replaceCurrentRecording(HMETAFILE metafile) {
    if (currentRecording != nullptr) DeleteMetaFile(currentRecording);
    currentRecording = metafile;
}

}  // namespace

void SetUpLogicalSquare(HDC surface, HWND window) {
    SetMapMode(surface, MM_ISOTROPIC);
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    SetWindowExt(surface, 1000, 1000);
    SetViewportExt(surface, client.right, client.bottom);
}

HPEN SelectDrawingPen(HDC surface) {
    const LOGPEN drawingPen{PS_SOLID, {1, 1}, RGB(0, 0, 0)};
    HPEN pen = CreatePenIndirect(&drawingPen);
    SelectObject(surface, pen);
    return pen;
}

void DeleteDrawingPen(HPEN pen) { DeleteObject(pen); }

void BeginRecording() { DrawingTargets.recordingSurface = CreateMetaFile(nullptr); }

void EndRecording() {
    replaceCurrentRecording(CloseMetaFile(DrawingTargets.recordingSurface));
    DrawingTargets.recordingSurface = nullptr;  // the context is gone with the close
}

void ReplayRecording(HDC surface, HWND window) {
    // A picture drawn in a frame of its own is fitted and centred by it.
    RECT frame;
    if (GetMetaFileFrame(currentRecording, &frame)) cad::SetUpPictureFrame(surface, window, frame);
    else SetUpLogicalSquare(surface, window);
    PlayMetaFile(surface, currentRecording);
}

BOOL SaveRecording(const char* fileName) {
    if (currentRecording == nullptr) return FALSE;
    HMETAFILE copy = CopyMetaFile(currentRecording, fileName);
    if (copy == nullptr) return FALSE;
    DeleteMetaFile(copy);
    return TRUE;
}

BOOL IsOtherThanMetafile(const char* fileName) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(fileName, error)) return FALSE;
    // A file that cannot be read cannot be told to be a metafile either.
    const HMETAFILE existing = GetMetaFile(fileName);
    if (existing == nullptr) return TRUE;
    DeleteMetaFile(existing);
    return FALSE;
}

void LoadRecording(const char* fileName) { replaceCurrentRecording(GetMetaFile(fileName)); }

void DeleteRecording() { replaceCurrentRecording(nullptr); }
