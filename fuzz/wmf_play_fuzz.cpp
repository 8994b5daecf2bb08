// Fuzz target: any bytes as a WMF file, loaded from a file with GetMetaFile
// and from memory with SetMetaFileBitsEx (both must agree), then played onto
// a raster context and an SVG context. A loaded metafile's bytes must load
// again to the same bytes.
#include "memory_file.h"
#include "platform/gdi/metafile.h"
#include "platform/raster/raster.h"
#include "platform/gdi/svg.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::vector<BYTE> bitsOf(HMETAFILE metafile) {
    std::vector<BYTE> out(GetMetaFileBitsEx(metafile, 0, nullptr));
    if (GetMetaFileBitsEx(metafile, static_cast<UINT>(out.size()), out.data()) != out.size()) std::abort();
    return out;
}

}  // namespace

// Text is drawn only with a QGuiApplication: one, without a display, for the
// whole run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QGuiApplication> application = std::make_unique<QGuiApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryFile file(data, size);
    HMETAFILE fromFile = GetMetaFile(file.path());
    HMETAFILE fromMemory = SetMetaFileBitsEx(static_cast<UINT>(size), data);
    if ((fromFile == nullptr) != (fromMemory == nullptr)) std::abort();
    if (fromFile == nullptr) return 0;
    const std::vector<BYTE> bits = bitsOf(fromFile);
    if (bitsOf(fromMemory) != bits) std::abort();
    DeleteMetaFile(fromMemory);

    HMETAFILE again = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    if (again == nullptr || bitsOf(again) != bits) std::abort();
    DeleteMetaFile(again);

    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC raster = CreateRasterDC(image, {});
    PlayMetaFile(raster, fromFile);
    DeleteDC(raster);

    SvgPicture picture(64, 48);
    HDC svg = CreateSvgDC(picture);
    PlayMetaFile(svg, fromFile);
    DeleteDC(svg);
    (void)picture.document();

    DeleteMetaFile(fromFile);
    return 0;
}
