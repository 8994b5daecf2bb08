// Fuzz target: any bytes interpreted as a DXF file, onto two recording
// contexts, with messages answered at once.
#include "dxf/interpreter.h"
#include "memory_file.h"
#include "platform/messages.h"

namespace {

class CountingSink : public RecordSink {
public:
    void record(WORD, std::span<const WORD>) override { ++count; }
    long long count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return 1; });
        return true;
    }();
    (void)quiet;
    MemoryFile file(data, size);
    CountingSink display, recording;
    DrawingExtents = {0.0, 0.0, 0.0, 0.0};
    DrawingTargets = {CreateRecordingDC(display), CreateRecordingDC(recording)};
    DrawDxfFile(file.path());
    DeleteDC(DrawingTargets.displaySurface);
    DeleteDC(DrawingTargets.recordingSurface);
    return 0;
}
