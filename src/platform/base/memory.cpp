// Local and global memory blocks. See memory.h. The two kinds are one
// implementation under two handle types.
#include "platform/base/memory.h"

#include <cstddef>
#include <memory>

struct MemoryBlock {
    std::unique_ptr<std::byte[]> bytes;
    DWORD size = 0;
    int locks = 0;
};
struct LocalBlock : MemoryBlock {};
struct GlobalBlock : MemoryBlock {};

namespace {

template <typename Block>
Block* allocate(DWORD bytes) {
    if (bytes == 0) return nullptr;
    auto block = std::make_unique<Block>();
    block->bytes = std::make_unique<std::byte[]>(bytes);  // value-initialised: zero-filled
    block->size = bytes;
    return block.release();  // owned by the caller (or the clipboard) until freed
}

void* lock(MemoryBlock* block) {
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.get();
}

BOOL unlock(MemoryBlock* block) {
    if (block == nullptr || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

template <typename Block>
Block* release(Block* block) {
    std::unique_ptr<Block> owned(block);
    return nullptr;
}

}  // namespace

HLOCAL LocalAlloc(UINT, UINT bytes) { return allocate<LocalBlock>(bytes); }
void* LocalLock(HLOCAL block) { return lock(block); }
BOOL LocalUnlock(HLOCAL block) { return unlock(block); }
HLOCAL LocalFree(HLOCAL block) { return release(block); }

HGLOBAL GlobalAlloc(UINT, DWORD bytes) { return allocate<GlobalBlock>(bytes); }
void* GlobalLock(HGLOBAL block) { return lock(block); }
BOOL GlobalUnlock(HGLOBAL block) { return unlock(block); }
DWORD GlobalSize(HGLOBAL block) { return block == nullptr ? 0 : block->size; }
HGLOBAL GlobalFree(HGLOBAL block) { return release(block); }
