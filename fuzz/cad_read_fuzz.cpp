// Fuzz target: any bytes read as a drawing file by the complete reading,
// with a small budget, through the reading paint onto a small raster context
// and a memory recording, with messages answered at once, once with both
// passes shared between two threads and once not: both recordings must be
// the same, and the recording, which carries the picture's frame, must read
// back from its own bytes and replay. (The painter alone, from memory, is
// cad_paint_fuzz's.)
#include "cad/reading.h"
#include "draw/reading.h"
#include "draw/recording.h"
#include "memory_file.h"
#include "platform/base/messages.h"
#include "platform/base/window.h"
#include "platform/gdi/metafile.h"
#include "platform/raster/raster.h"

#include <QImage>

#include <cstdlib>
#include <limits>
#include <vector>

namespace {

// Segments and placements per reading: enough for every entity kind and
// block nesting, small enough that each input stays fast under the sanitizers.
constexpr std::uint64_t kBudget = 500'000;

// The complete reading as the viewer's drawing reader, with the small
// budget; its passes never shared, or shared between two threads wherever
// the file allows.
int readWithShare(const char* path, std::uint64_t shareAbove) {
    const cad::CompleteReading reading = cad::DrawCompleteDxfFile(path, kBudget, shareAbove);
    return reading.opened && reading.read.outcome == cad::ReadOutcome::Complete ? 1 : 0;
}
int readAlone(const char* path) { return readWithShare(path, std::numeric_limits<std::uint64_t>::max()); }
int readShared(const char* path) { return readWithShare(path, 0); }

std::vector<BYTE> recordingBytes() {
    std::vector<BYTE> bits(GetMetaFileBitsEx(currentRecording, 0, nullptr));
    if (GetMetaFileBitsEx(currentRecording, static_cast<UINT>(bits.size()), bits.data()) != bits.size()) std::abort();
    return bits;
}

void readAsFile(const std::uint8_t* data, std::size_t size) {
    MemoryFile file(data, size);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::white);
    FixedWindow window(image.width(), image.height());
    const int shared = ReadDrawing(file.path(), CreateRasterDC(image, {}), &window, readShared);
    if (currentRecording == nullptr) std::abort();  // a memory recording always closes
    const std::vector<BYTE> sharedBits = recordingBytes();
    DeleteRecording();
    const int alone = ReadDrawing(file.path(), CreateRasterDC(image, {}), &window, readAlone);

    if (currentRecording == nullptr) std::abort();
    const std::vector<BYTE> bits = recordingBytes();
    if (alone != shared || bits != sharedBits) std::abort();  // sharing the passes changes nothing
    const HMETAFILE back = SetMetaFileBitsEx(static_cast<UINT>(bits.size()), bits.data());
    if (back == nullptr) std::abort();  // what we record, we read
    DeleteMetaFile(back);
    RECT frame{};
    if (!GetMetaFileFrame(currentRecording, &frame)) std::abort();  // the complete reading always sets one
    HDC replay = CreateRasterDC(image, {});
    ReplayRecording(replay, &window);
    DeleteDC(replay);
    DeleteRecording();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return 1; });
        return true;
    }();
    (void)quiet;
    readAsFile(data, size);
    return 0;
}
