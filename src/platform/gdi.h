// Device contexts and the drawing operations on them. A context either
// draws, or records: a recording context turns every operation into a
// metafile record (function number and 16-bit parameters in file order) and
// hands it to its sink, which is how memory metafiles are made and how tests
// watch what a drawing issues.
#pragma once

#include "platform/types.h"

#include <span>

struct DeviceContext;
using HDC = DeviceContext*;

// Metafile function numbers of the records that recording contexts emit.
inline constexpr WORD META_LINETO = 0x0213;
inline constexpr WORD META_MOVETO = 0x0214;

// Takes the records of a recording context, in the order they are issued.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    // params are the record's 16-bit parameters in file order.
    virtual void record(WORD function, std::span<const WORD> params) = 0;
};

// A context that records into sink, which must outlive it. Released with DeleteDC.
HDC CreateRecordingDC(RecordSink& sink);
BOOL DeleteDC(HDC dc);

// Makes (x, y) the current position; draws nothing. Returns the previous
// position as MAKELONG(x, y).
DWORD MoveTo(HDC dc, int x, int y);

// Draws with the current pen from the current position up to, not
// including, (x, y), which becomes the current position.
BOOL LineTo(HDC dc, int x, int y);
