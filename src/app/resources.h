// The program's resources: the menu bar with its command numbers, the four
// dialog templates and the name table through which the code asks for them
// ("varozuMenu", "AboutBox": names match without regard to case). Plain
// constant data; the user layer builds menus and dialogs from it.
#pragma once

#include "platform/user/user.h"

// Command numbers of the menu items.
inline constexpr WORD CMD_ABOUT = 100;              // File, "A&bout"
inline constexpr WORD CMD_READ_DXF = 101;           // File, "Read &DXF..."
inline constexpr WORD CMD_EXIT = 102;               // File, "E&xit"
inline constexpr WORD CMD_REDRAW = 103;             // Draw, "&ReDraw"
inline constexpr WORD CMD_DRAW_TO_METAFILE = 106;   // Draw, "Draw to &Metafile"
inline constexpr WORD CMD_DRAW_TO_CLIPBOARD = 107;  // Draw, "Draw to &Clipboard"
inline constexpr WORD CMD_READ_METAFILE = 108;      // File, "Read Metafile..."

// The menu, the dialog templates and the name table, as one instance's resources.
extern const ResourceTable VarozuResources;
