// Fuzz target: any bytes interpreted as a DXF file, the way the viewer reads
// one: the line-work drawn onto a raster context showing the logical square
// and recorded into a memory metafile, with messages answered at once. The
// recording is then closed and written out as bytes.
#include "draw/reading.h"
#include "draw/recording.h"
#include "memory_file.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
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
    FixedWindow window(image.width(), image.height());
    DrawingExtents = {0.0, 0.0, 0.0, 0.0};
    ReadDrawing(file.path(), CreateRasterDC(image, {}), &window);

    if (currentRecording == nullptr) std::abort();  // a memory recording always closes
    std::vector<BYTE> bits(GetMetaFileBitsEx(currentRecording, 0, nullptr));
    if (GetMetaFileBitsEx(currentRecording, static_cast<UINT>(bits.size()), bits.data()) != bits.size()) std::abort();
    DeleteRecording();
    return 0;
}
