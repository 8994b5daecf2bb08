// Fuzz target: any bytes interpreted as a DXF file, the way the viewer reads
// one: the line-work drawn onto a raster context showing the logical square
// and recorded into a memory metafile, with messages answered at once. The
// recording is then closed and written out as bytes.
#include "draw/recording.h"
#include "dxf/interpreter.h"
#include "memory_file.h"
#include "platform/base/messages.h"
#include "platform/raster/raster.h"

#include <QImage>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return 1; });
        return true;
    }();
    (void)quiet;
    MemoryFile file(data, size);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC display = CreateRasterDC(image, {});
    SetMapMode(display, MM_ISOTROPIC);
    SetWindowExt(display, 1000, 1000);
    SetViewportExt(display, image.width(), image.height());
    HPEN pen = SelectDrawingPen(display);

    DrawingExtents = {0.0, 0.0, 0.0, 0.0};
    DrawingTargets = {display, CreateMetaFile(nullptr)};
    DrawDxfFile(file.path());
    HMETAFILE recording = CloseMetaFile(DrawingTargets.recordingSurface);
    DrawingTargets = {nullptr, nullptr};
    DeleteDC(display);
    DeleteDrawingPen(pen);

    if (recording == nullptr) std::abort();  // a memory recording always closes
    std::vector<BYTE> bits(GetMetaFileBitsEx(recording, 0, nullptr));
    if (GetMetaFileBitsEx(recording, static_cast<UINT>(bits.size()), bits.data()) != bits.size()) std::abort();
    DeleteMetaFile(recording);
    return 0;
}
