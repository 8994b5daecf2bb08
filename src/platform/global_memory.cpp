// Global memory blocks. See clipboard.h.
#include "platform/clipboard.h"

#include <cstddef>
#include <memory>

// The object an HGLOBAL points at; locks counts GlobalLock calls not yet matched by GlobalUnlock.
struct GlobalBlock {
    std::unique_ptr<std::byte[]> bytes;
    DWORD size = 0;
    int locks = 0;
};

HGLOBAL GlobalAlloc(UINT, DWORD bytes) {
    if (bytes == 0) return nullptr;
    auto block = std::make_unique<GlobalBlock>();
    block->bytes = std::make_unique<std::byte[]>(bytes);  // value-initialised: zero-filled
    block->size = bytes;
    return block.release();  // owned by the caller, or the clipboard, until GlobalFree
}

void* GlobalLock(HGLOBAL block) {
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.get();
}

// TRUE while other locks remain, FALSE once the last is released or when the block was not locked:
// after two GlobalLock calls the first unlock gives TRUE, the second FALSE.
BOOL GlobalUnlock(HGLOBAL block) {
    if (block == nullptr || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

DWORD GlobalSize(HGLOBAL block) { return block == nullptr ? 0 : block->size; }

// Deletes the block whatever its lock count, so pointers from GlobalLock must not be used
// afterwards; a null block is accepted.
HGLOBAL GlobalFree(HGLOBAL block) {
    std::unique_ptr<GlobalBlock> owned(block);
    return nullptr;
}
