// Local and global memory blocks. See memory.h. The two kinds are one
// implementation under two handle types.
#include "platform/base/memory.h"

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// The common body of both handle types: an owned byte array, its size and a lock count; the bytes
// never move, so locking only counts.
struct MemoryBlock {
    std::unique_ptr<std::byte[]> bytes;
    DWORD size = 0;
    int locks = 0;
};
struct LocalBlock : MemoryBlock {};
struct GlobalBlock : MemoryBlock {};

namespace {

// A request for zero bytes yields no block at all, which GlobalSize then reports as 0.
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

// Returns TRUE while locks remain: after two LocalLock calls the first unlock gives TRUE (one
// left) and the second FALSE; a further unlock, or nullptr, also gives FALSE.
BOOL unlock(MemoryBlock* block) {
    if (block == nullptr || block->locks == 0) return FALSE;
    --block->locks;
    return block->locks > 0 ? TRUE : FALSE;
}

// Wrapping the block in a unique_ptr deletes it at scope end, and does nothing for nullptr; the
// nullptr returned lets callers clear their handle with the result.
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

// Zero bytes maps nothing and leaves data_ null, so the destructor skips munmap.
SystemPages::SystemPages(std::size_t bytes) : size_(bytes) {
    if (bytes == 0) return;
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    data_ = pages;
}

SystemPages::~SystemPages() {
    if (data_ != nullptr) munmap(data_, size_);
}

// The source is left empty so that only one object ever unmaps these pages.
SystemPages::SystemPages(SystemPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

// Without the self-check a self-move would unmap its own pages and then keep the dead pointer.
SystemPages& SystemPages::operator=(SystemPages&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) munmap(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}
