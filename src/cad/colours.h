// Colours of the complete reading: the AutoCAD Color Index table, the colour
// an entity is drawn in (its own, its layer's, or its block reference's),
// and the adjustment that keeps every colour visible on the white paper the
// picture is drawn on.
#pragma once

#include <cstdint>

namespace cad {

// A colour as 0x00RRGGBB.
using Rgb = std::uint32_t;

inline constexpr int kByBlock = 0;    // colour index: the colour of the placing block reference
inline constexpr int kByLayer = 256;  // colour index: the colour of the entity's layer
inline constexpr int kForeground = 7; // colour index: white on a dark screen, black on paper

// The colour an entity, layer or block reference asks for: an index and,
// where given, a true colour that takes precedence over it.
struct ColourChoice {
    int index = kByLayer;       // 0 BYBLOCK, 1..255 the table, 256 BYLAYER
    std::int32_t rgb = -1;      // 0x00RRGGBB, or -1 for none
};

// The table's colour for index 1..255 (7 is white); other indices give white.
Rgb AciColour(int index);

// A colour as it is drawn on white: the foreground white becomes black,
// whites and light greys too pale to see become black, other very light
// colours are darkened until they show.
Rgb OnPaper(Rgb colour);

}  // namespace cad
