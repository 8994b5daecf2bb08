// The clipboard, and the global memory blocks handed to it. A program opens
// the clipboard, empties it (becoming its owner), places blocks under
// formats, and closes it; placed blocks belong to the clipboard, which frees
// them, and the metafile of a metafile picture, when it is next emptied.
// Formats reach other programs as MIME types: a metafile picture under
// kMetafilePictMimeType, a registered format under its own name.
#pragma once

#include "platform/metafile.h"
#include "platform/types.h"

#include <cstdint>

struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

inline constexpr UINT GMEM_MOVEABLE = 0x0002;  // the block may move while unlocked
inline constexpr UINT GMEM_ZEROINIT = 0x0040;  // filled with zero bytes (every block is)

// A block of bytes, zero-filled; nullptr when bytes is 0.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// The block's bytes; each lock is matched by a GlobalUnlock.
void* GlobalLock(HGLOBAL block);
// FALSE when the block is no longer locked.
BOOL GlobalUnlock(HGLOBAL block);
// The block's size in bytes; 0 for none.
DWORD GlobalSize(HGLOBAL block);
// Frees a block the caller still owns; returns nullptr.
HGLOBAL GlobalFree(HGLOBAL block);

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
