// Files by handle, the way the DXF reader uses them: open read-only, read,
// seek and close. Every open file is served from a fixed-size buffer that is
// refilled with pread, so the line reader's many small reads and backward
// seeks cost no system call, and memory stays the same however large the
// file. While the reader works through one block of a larger file, the next
// is read on a helper thread; everything the caller sees happens on the
// caller's thread, in order. A reader may also have the
// helper work on each block it brings in (a BlockPreparer), and find the
// result there when it reaches the block. Offsets are 64-bit, so files over
// 2 GiB read correctly.
#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <span>

using HFILE = int;
inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr int OF_READ = 0;  // the only open mode the program uses

// Opens an existing file for reading, positioned at its start.
// Returns HFILE_ERROR when it cannot be opened (an empty path included).
HFILE _lopen(const char* path, int mode);

// A second handle on the file that file has open (the same file, even when
// its path now names another), positioned at its start, with a position and
// buffer of its own, so another thread may read it. HFILE_ERROR when it
// cannot be made.
HFILE _ldup(HFILE file);

// The size of the open file, or -1 for a bad handle.
std::int64_t _lsize(HFILE file);

// Reads up to count bytes at the current position into buffer and moves the
// position past them. Returns the number read: fewer than count only at the
// end of the file; (UINT)-1 on an error or a bad handle.
UINT _lread(HFILE file, void* buffer, UINT count);

// Moves the position: to offset when origin is 0, by offset from the current
// position when origin is 1. Returns the new position, or -1 for a bad handle
// or a position before the start of the file (the position is then unchanged).
std::int64_t _llseek(HFILE file, std::int64_t offset, int origin);

// Closes the file. Returns 0, or HFILE_ERROR for a bad handle.
HFILE _lclose(HFILE file);

// The bytes at the current position, up to count of them (count at most
// 64 KiB), without copying and without moving the position: what _lread would
// deliver next. Fewer than count only at the end of the file or on an error
// (then *error is set). Valid until the next call on this file other than
// _llseek (a seek moves the position, not the bytes). The kViewSlack
// bytes after a non-empty view are readable too (their contents are not part
// of the file), so a scanner may load whole vector words past its end.
std::span<const char> _lview(HFILE file, UINT count, bool* error);
inline constexpr std::size_t kViewSlack = 64;

// How far ahead of its position a reader that goes through a file's bytes
// front to back, a few at a time, asks the processor to bring them into its
// nearest cache (a prefetch, which never faults): the block was copied in by
// another thread, and the reader would otherwise wait for each cache line.
inline constexpr std::size_t kScanPrefetch = 768;

// Work done on the blocks a file's helper thread reads ahead, before the
// reader reaches them: something a reader computes from a block's bytes
// alone, which it can then take instead of computing it itself.
class BlockPreparer {
public:
    virtual ~BlockPreparer() = default;

    // Called on the helper thread for the length bytes at bytes (followed by
    // kViewSlack zero bytes), which hold the file from offset on; end says
    // the file ends with them (a full block that the file ends with may
    // not know it yet: then the next is empty). slot (0 or 1) is which of the file's two
    // blocks they are in: the result handed back for a slot is not used
    // after the next call for that slot. Returns the result, or nullptr.
    virtual void* prepare(int slot, const char* bytes, std::size_t length, std::int64_t offset, bool end) = 0;
};

// Has preparer work on every block read ahead for file from now on; nullptr
// stops that. Waits while the helper is busy with the previous preparer, so
// the previous one may be destroyed once this returns.
void _lprepare(HFILE file, BlockPreparer* preparer);

// The result of the preparer's work on the block that the last view or read
// of file lay in, or nullptr when that block was not prepared (the first
// block, a block read after a seek elsewhere, a small file). The bytes it was
// computed from are those the views show at the same positions.
void* _lprepared(HFILE file);
