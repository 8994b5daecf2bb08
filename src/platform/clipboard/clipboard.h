// The clipboard. A program opens the clipboard, empties it (becoming its
// owner), places global memory blocks (base/memory.h) under formats, and
// closes it; placed blocks belong to the clipboard, which frees them, and the
// metafile of a metafile picture, when it is next emptied. Formats reach
// other programs as MIME types: a metafile picture under
// kMetafilePictMimeType, a registered format under its own name.
#pragma once

#include "platform/base/memory.h"
#include "platform/base/types.h"
#include "platform/gdi/metafile.h"

#include <cstdint>

inline constexpr UINT CF_METAFILEPICT = 3;  // a METAFILEPICT block

// A metafile picture, as placed under CF_METAFILEPICT.
struct METAFILEPICT {
    std::int16_t mm;    // the mapping mode to play it in
    std::int16_t xExt;  // suggested width
    std::int16_t yExt;  // suggested height
    HMETAFILE hMF;      // the metafile; the clipboard's once placed
};

// How a metafile picture is offered: mm, xExt and yExt as little-endian
// 16-bit words, then the metafile's bytes as a WMF file holds them.
inline constexpr const char kMetafilePictMimeType[] = "application/x-varozu-metafilepict";

// The number of a format named by a MIME type, the same for every call with
// that name; 0 for an empty name.
UINT RegisterClipboardFormat(const char* mimeType);

// Opens the clipboard for window; FALSE when it is open already.
BOOL OpenClipboard(HWND window);
// Frees what the clipboard holds and makes the opener its owner. FALSE when
// the clipboard is not open.
BOOL EmptyClipboard();
// Places block under format (CF_METAFILEPICT or a registered format, whose
// block holds the bytes to offer). The block then belongs to the clipboard.
// Returns block, or nullptr when the clipboard is not open and emptied by
// this opener, or the format or block is unusable (the block stays the
// caller's).
HGLOBAL SetClipboardData(UINT format, HGLOBAL block);
// Closes the clipboard and hands what was placed to the windowing system.
BOOL CloseClipboard();
