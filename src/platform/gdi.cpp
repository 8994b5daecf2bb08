// Device contexts. See gdi.h.
#include "platform/gdi.h"

#include <memory>

struct DeviceContext {
    RecordSink* sink = nullptr;  // where a recording context sends its records
    POINT current{0, 0};         // current position, in logical units
};

namespace {

WORD word(int v) { return static_cast<WORD>(v); }

void emit(HDC dc, WORD function, std::initializer_list<WORD> params) {
    dc->sink->record(function, std::span<const WORD>(params.begin(), params.size()));
}

}  // namespace

HDC CreateRecordingDC(RecordSink& sink) {
    auto dc = std::make_unique<DeviceContext>();
    dc->sink = &sink;
    return dc.release();  // owned by the caller until DeleteDC
}

BOOL DeleteDC(HDC dc) {
    if (dc == nullptr) return FALSE;
    std::unique_ptr<DeviceContext> owned(dc);
    return TRUE;
}

DWORD MoveTo(HDC dc, int x, int y) {
    if (dc == nullptr) return 0;
    const POINT previous = dc->current;
    dc->current = {x, y};
    if (dc->sink != nullptr) emit(dc, META_MOVETO, {word(y), word(x)});
    return MAKELONG(word(previous.x), word(previous.y));
}

BOOL LineTo(HDC dc, int x, int y) {
    if (dc == nullptr) return FALSE;
    dc->current = {x, y};
    if (dc->sink != nullptr) emit(dc, META_LINETO, {word(y), word(x)});
    return TRUE;
}
