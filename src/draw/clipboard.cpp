// The recording on the clipboard. See clipboard.h.
#include "draw/clipboard.h"

#include "draw/recording.h"
#include "platform/clipboard/clipboard.h"
#include "platform/raster/png.h"
#include "platform/gdi/svg.h"
#include "platform/base/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Places bytes under the registered format mimeType.
void placeBytes(const char* mimeType, const void* bytes, std::size_t size) {
    if (size == 0) return;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(size));
    void* data = GlobalLock(block);
    if (data == nullptr) return;
    std::memcpy(data, bytes, size);
    GlobalUnlock(block);
    if (SetClipboardData(RegisterClipboardFormat(mimeType), block) == nullptr) GlobalFree(block);
}

// Units per inch that make a picture units wide as large as it is on a
// 96 dpi screen where it is pixels wide.
WORD unitsPerInch(int units, int pixels) {
    if (pixels <= 0) return 1440;
    return static_cast<WORD>(std::clamp(96 * units / pixels, 1, 65535));
}

}  // namespace

void PutRecordingOnClipboard(HWND window) {
    if (currentRecording == nullptr) return;
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(METAFILEPICT));
    auto* picture = static_cast<METAFILEPICT*>(GlobalLock(block));
    if (picture == nullptr) return;
    RECT client{};
    GetClientRect(window, &client);
    picture->mm = MM_ISOTROPIC;
    picture->xExt = static_cast<std::int16_t>(client.right);
    picture->yExt = static_cast<std::int16_t>(client.bottom);
    const HMETAFILE copy = CopyMetaFile(currentRecording, nullptr);
    picture->hMF = copy;
    GlobalUnlock(block);

    if (copy == nullptr || !OpenClipboard(window)) {
        DeleteMetaFile(copy);
        GlobalFree(block);
        return;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_METAFILEPICT, block) == nullptr) {
        DeleteMetaFile(copy);
        GlobalFree(block);
    }

    // The same picture for programs that paste other formats: as the window
    // shows it, at the client area's size.
    // The picture's frame is the 1000-unit square unless it was drawn in a frame of its own.
    RECT frame{0, 0, 1000, 1000};
    GetMetaFileFrame(currentRecording, &frame);
    const int frameWidth = std::max(frame.right - frame.left, 1), frameHeight = std::max(frame.bottom - frame.top, 1);
    const double fit = std::min(static_cast<double>(client.right) / frameWidth,
                                static_cast<double>(client.bottom) / frameHeight);
    const int side = static_cast<int>(std::lround(frameWidth * fit));
    const std::vector<BYTE> wmf = PlaceableMetaFileBits(currentRecording, frame, unitsPerInch(frameWidth, side));
    placeBytes(kOfficeWmfMimeType, wmf.data(), wmf.size());
    if (side > 0) {
        FixedWindow area(client.right, client.bottom);
        SvgPicture svg(client.right, client.bottom);
        const HDC svgSurface = CreateSvgDC(svg);
        ReplayRecording(svgSurface, &area);
        DeleteDC(svgSurface);
        const std::string document = svg.document();
        placeBytes(kSvgMimeType, document.data(), document.size());
        const std::vector<BYTE> png =
            PaintPng(client.right, client.bottom, [&](HDC surface) { ReplayRecording(surface, &area); });
        placeBytes(kPngMimeType, png.data(), png.size());
    }
    CloseClipboard();
}
