// The drawing interpreter: turns one DXF file into line-work. It reads the
// file pair by pair, keeps the header and entities section state, takes and
// widens DrawingExtents at "$EXTMIN"/"$EXTMAX", and draws LINE entities and
// the vertex chains of POLYLINE entities into the 1000-unit logical square
// (Y downward), each move and line on displaySurface first, then on
// recordingSurface. ATTDEF and ARC fields are read and not drawn. Extents
// with a zero width at the first point drawn (a drawing without header
// extents, read first in a run) are taken from the drawing's own points.
#pragma once

#include "dxf/state.h"

#include <cstdint>

// Interprets the file at path onto DrawingTargets. A file that cannot be
// opened draws nothing. When the first point is about to be drawn while
// either width of DrawingExtents is zero, the file is first measured in a
// silent second pass: the box of every point it draws (both coordinates
// finite) becomes the extents, widened as at "$EXTMAX". Returns 1.
int DrawDxfFile(const char* path);

// Maps a drawing point into the logical square with the current extents.
// Truncates toward zero, keeps the low 16 bits, then flips Y in signed
// 16-bit arithmetic. A scaled value that is not finite, or beyond the range
// of a 64-bit integer, gives 0.
void MapToLogical(double x, double y, std::int16_t* X, std::int16_t* Y);

// The widening done after every "$EXTMAX" point: the smaller extent grows by
// half of the larger one at each edge. Where the amount as written is not a
// finite number (the smaller width is 0) but half of the larger width is,
// half of the larger width is used, so a line-shaped drawing is centred.
void WidenExtents(DrawingExtentsRecord& extents);
