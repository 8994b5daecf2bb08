// The complete reading of a DXF file onto the drawing's two surfaces: every
// common entity of model space (or of paper space when model space is
// empty), in its colours, fitted with its proportions into a picture frame
// of up to kPictureGrid logical units and centred in the main window's client
// area. The file is read twice: once to measure what it draws, once to draw.
// Problems are reported once, in a message box owned by mainWindow, after
// whatever could be drawn was drawn.
#pragma once

#include "cad/drawing.h"
#include "cad/shapes.h"
#include "platform/gdi/gdi.h"

#include <cstdint>

namespace cad {

// Each pass is shared by two threads when a file's first entity lies at
// least this many bytes before its end: the second thread reads the second
// half of what follows, from the first entity it finds there, and measures
// it, or draws it into a log that the first thread draws after its own half.
inline constexpr std::uint64_t kSharedPasses = std::uint64_t{8} << 20;

// The larger side of the picture frame, in logical units.
inline constexpr int kPictureGrid = 30000;
// The margin around the drawing inside the frame, in logical units.
inline constexpr int kPictureMargin = 600;

// What became of a complete reading.
struct CompleteReading {
    bool opened = false;            // the file could be opened
    ReadResult read;                // how the reading of the file ended
    bool tooLarge = false;          // the budget ran out: the picture is not whole
    bool stopped = false;           // the user stopped the reading: the picture is what was drawn by then
    std::uint64_t shapes = 0;       // shapes drawn
};

// Reads the DXF file at path and draws it on DrawingTargets (display first,
// then recording), under a mapping it sets up on the display surface from
// mainWindow's client area; the recording gets the frame's window origin and
// extent and remembers the frame. The message box tells of a file that
// cannot be opened or read, is not DXF or is damaged, and of a drawing too
// large to show whole: one that needs more than budget segments and
// placements in either pass. shareAbove: see kSharedPasses; the picture
// is the same whether the passes are shared or not.
CompleteReading DrawCompleteDxfFile(const char* path, std::uint64_t budget = kDefaultBudget,
                                    std::uint64_t shareAbove = kSharedPasses);

// DrawCompleteDxfFile as a drawing reader: 1 when the file was read whole
// (a drawing too large to show whole included); 0 when it was read in
// part (cut short, damaged, not readable to its end), what was drawn
// standing; -1 when it holds no drawing at all: it could not be opened, or
// is not DXF (binary DXF included).
int ReadCompleteDxfFile(const char* path);

// Maps the logical rectangle frame onto surface as large as it fits in
// window's client area with its proportions kept, centred. Returns the
// device pixels per logical unit.
double SetUpPictureFrame(HDC surface, HWND window, const RECT& frame);

}  // namespace cad
