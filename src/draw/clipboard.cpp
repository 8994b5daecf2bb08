// The recording on the clipboard. See clipboard.h.
#include "draw/clipboard.h"

#include "draw/recording.h"
#include "platform/clipboard/clipboard.h"
#include "platform/raster/png.h"
#include "platform/gdi/svg.h"
#include "platform/base/window.h"

#include <algorithm>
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

// Units per inch that make the 1000-unit square as large as it is on a
// 96 dpi screen whose square side is side pixels.
WORD unitsPerInch(int side) {
    if (side <= 0) return 1440;
    return static_cast<WORD>(std::min(96000 / side, 65535));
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
    const int side = std::min(client.right, client.bottom);
    const std::vector<BYTE> wmf = PlaceableMetaFileBits(currentRecording, RECT{0, 0, 1000, 1000}, unitsPerInch(side));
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
