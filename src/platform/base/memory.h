// Memory blocks handed between the program and the platform: local blocks,
// which the program allocates for its own use, and global blocks, which it
// fills and places on the clipboard (see clipboard/clipboard.h). Both kinds
// are zero-filled byte blocks with a lock count; they never move, so a lock
// only counts. And pages taken from the system for large buffers that one
// thread fills and another frees.
#pragma once

#include "platform/base/types.h"

#include <cstddef>

struct LocalBlock;
using HLOCAL = LocalBlock*;
struct GlobalBlock;
using HGLOBAL = GlobalBlock*;

inline constexpr UINT LMEM_FIXED = 0x0000;     // a block that does not move
inline constexpr UINT LMEM_ZEROINIT = 0x0040;  // filled with zero bytes (every block is)
inline constexpr UINT GMEM_MOVEABLE = 0x0002;  // the block may move while unlocked
inline constexpr UINT GMEM_ZEROINIT = 0x0040;  // filled with zero bytes (every block is)

// A block of bytes, zero-filled; nullptr when bytes is 0.
HLOCAL LocalAlloc(UINT flags, UINT bytes);
// The block's bytes; each lock is matched by a LocalUnlock.
void* LocalLock(HLOCAL block);
// FALSE when the block is no longer locked.
BOOL LocalUnlock(HLOCAL block);
// Frees the block; returns nullptr.
HLOCAL LocalFree(HLOCAL block);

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

// Pages taken from the system, and given back to it as soon as they are
// freed, whichever thread frees them: the heap would keep their room for
// the thread that made them, out of reach of the others. Their bytes are
// not initialised. Throws std::bad_alloc when the system has none.
class SystemPages {
public:
    SystemPages() = default;
    explicit SystemPages(std::size_t bytes);
    ~SystemPages();
    SystemPages(SystemPages&& other) noexcept;
    SystemPages& operator=(SystemPages&& other) noexcept;

    void* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};
