// Local memory blocks. See user.h.
#include "platform/user.h"

#include <cstddef>
#include <memory>

// The HLOCAL handle is this block's address; the lock count only changes the answer of
// LocalUnlock.
struct LocalBlock {
    std::unique_ptr<std::byte[]> bytes;
    int locks = 0;
};

HLOCAL LocalAlloc(UINT, UINT bytes) {
    // A request for zero bytes makes no block.
    if (bytes == 0) return nullptr;
    auto block = std::make_unique<LocalBlock>();
    block->bytes = std::make_unique<std::byte[]>(bytes);  // value-initialised: zero-filled
    return block.release();                               // owned by the caller until LocalFree
}

void* LocalLock(HLOCAL block) {
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.get();
}

BOOL LocalUnlock(HLOCAL block) {
    if (block == nullptr || block->locks == 0) return FALSE;
    --block->locks;
    // TRUE while locks remain. Unlocking an unlocked block gives FALSE and leaves the count at 0.
    return block->locks > 0 ? TRUE : FALSE;
}

HLOCAL LocalFree(HLOCAL block) {
    // Deletes the block whatever its lock count; a null handle does nothing. Always returns
    // nullptr.
    std::unique_ptr<LocalBlock> owned(block);
    return nullptr;
}
