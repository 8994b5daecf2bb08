// Buffered read-only files over POSIX. See files.h.
#include "platform/base/files.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;  // 1 MiB per block read
constexpr UINT kMaxView = 64 * 1024;

// Reads up to capacity bytes at offset into out, as many as the file has.
// Returns the count, or -1 on a read error; *end says the file ended first.
std::int64_t readBlock(int fd, char* out, std::size_t capacity, std::int64_t offset, bool* end) {
    std::size_t done = 0;
    *end = false;
    while (done < capacity) {
        const ssize_t got =
            ::pread(fd, out + done, capacity - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) {
            *end = true;
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

// A block of the file held in memory: room for a view's worth of bytes in
// front (the unread end of the previous block is put there, so a view never
// straddles two blocks), the block itself, and kViewSlack bytes after it that
// views may be read beyond. Left uninitialised: whoever fills it writes what
// it reads and zeroes the slack after it.
struct Block {
    static constexpr std::size_t kFront = kMaxView;
    std::unique_ptr<char[]> memory = std::make_unique_for_overwrite<char[]>(kFront + kBufferSize + kViewSlack);
    char* body() { return memory.get() + kFront; }
};

// Reads the block after the current one on a helper thread while the reader
// works through the current one, so the copy out of the page cache costs
// the reader nothing when the file is read front to back, and has the
// file's preparer, if any, work on it there. One request at a time; the
// reader waits for it only when it needs the block.
class ReadAhead {
public:
    ReadAhead(int fd, BlockPreparer* preparer) : fd_(fd), preparer_(preparer), worker_([this] { work(); }) {}

    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    // Starts reading kBufferSize bytes at offset into block, the file's
    // block number slot.
    void start(Block& block, int slot, std::int64_t offset) {
        {
            std::lock_guard lock(mutex_);
            block_ = &block;
            slot_ = slot;
            offset_ = offset;
            prepared_ = nullptr;
            pending_ = true;
        }
        changed_.notify_all();
    }

    // Changes the preparer, once the worker is not using the old one. A
    // result the old one gave is dropped.
    void setPreparer(BlockPreparer* preparer) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        preparer_ = preparer;
        prepared_ = nullptr;
    }

    // Waits for the request to end. Returns its offset, the bytes read
    // (-1 on an error), whether the file ended within them and what the
    // preparer made of them; nullptr as the block when nothing was requested.
    struct Result {
        Block* block = nullptr;
        std::int64_t offset = 0;
        std::int64_t length = 0;
        bool end = false;
        void* prepared = nullptr;
    };
    Result finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        Result result{block_, offset_, length_, end_, prepared_};
        block_ = nullptr;
        return result;
    }

private:
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return quit_ || (pending_ && !busy_); });
            if (quit_) return;
            busy_ = true;
            Block* block = block_;
            const int slot = slot_;
            const std::int64_t offset = offset_;
            BlockPreparer* preparer = preparer_;
            lock.unlock();
            bool end = false;
            const std::int64_t length = readBlock(fd_, block->body(), kBufferSize, offset, &end);
            void* prepared = nullptr;
            if (length >= 0) {
                const auto n = static_cast<std::size_t>(length);
                std::memset(block->body() + n, 0, kViewSlack);  // the slack past a block reads as zeros
                if (preparer != nullptr) prepared = preparer->prepare(slot, block->body(), n, offset, end);
            }
            lock.lock();
            busy_ = false;
            length_ = length;
            end_ = end;
            prepared_ = prepared;
            pending_ = false;
            changed_.notify_all();
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    BlockPreparer* preparer_;
    Block* block_ = nullptr;
    int slot_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t length_ = 0;
    bool end_ = false;
    void* prepared_ = nullptr;
    bool pending_ = false;  // a request is set and its result not yet taken
    bool busy_ = false;     // the worker is reading or preparing
    bool quit_ = false;
    std::thread worker_;  // last: started once everything it uses exists
};

// One open file: the descriptor, the logical position, and the bytes
// [bufferStart, bufferStart + bufferLength) of the file at data, in one of
// two blocks; the other is being read ahead, or idle.
struct OpenFile {
    int fd = -1;
    std::int64_t position = 0;
    std::int64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    bool bufferReachesEnd = false;  // the buffer holds everything up to the end of the file
    Block blocks[2];
    int current = 0;  // the block data lies in
    char* data = blocks[0].body();
    BlockPreparer* preparer = nullptr;     // works on each block read ahead
    void* prepared = nullptr;              // what it made of the buffer's block
    std::unique_ptr<ReadAhead> readAhead;  // started when a file needs a second block
    bool readAheadFailed = false;          // no thread could be started: every block is read here

    ~OpenFile() {
        readAhead.reset();  // before the descriptor closes and the blocks go
        if (fd >= 0) ::close(fd);
    }

    // Refills the buffer from the current position, reading it here.
    // Returns false on a read error. Out of line, as advance() is: views
    // are taken for every line read, and a new block is seldom needed.
    [[gnu::noinline]] bool refill() {
        if (readAhead) readAhead->finish();  // the other block may be written to: let that end
        data = blocks[current].body();
        prepared = nullptr;
        bufferStart = position;
        bool end = false;
        const std::int64_t got = readBlock(fd, data, kBufferSize, position, &end);
        if (got < 0) {
            bufferLength = 0;
            bufferReachesEnd = false;
            std::memset(data, 0, kViewSlack);
            return false;
        }
        bufferLength = static_cast<std::size_t>(got);
        bufferReachesEnd = end;
        std::memset(data + bufferLength, 0, kViewSlack);
        readOn();
        return true;
    }

    // Starts reading the block after the buffer into the other block.
    void readOn() {
        if (bufferReachesEnd || readAheadFailed) return;
        if (!readAhead) {
            try {
                readAhead = std::make_unique<ReadAhead>(fd, preparer);
            } catch (const std::system_error&) {
                readAheadFailed = true;
                return;
            }
        }
        readAhead->start(blocks[1 - current], 1 - current, bufferStart + static_cast<std::int64_t>(bufferLength));
    }

    // Moves on to the block read ahead (the one that follows the buffer)
    // when the position lies in the buffer's unread end, which goes in front
    // of it. Returns false when that block cannot be used (nothing was read
    // ahead, the position is elsewhere, or the read failed).
    [[gnu::noinline]] bool advance() {
        if (!readAhead) return false;
        const ReadAhead::Result next = readAhead->finish();
        const std::int64_t bufferEnd = bufferStart + static_cast<std::int64_t>(bufferLength);
        if (next.block == nullptr || next.length < 0) return false;
        assert(next.offset == bufferEnd && "a block is read ahead from the end of the buffer, which stays put");
        if (position < bufferStart || bufferEnd - position > static_cast<std::int64_t>(Block::kFront)) return false;
        const std::size_t tail = static_cast<std::size_t>(bufferEnd - position);
        char* body = next.block->body();
        std::memcpy(body - tail, data + (position - bufferStart), tail);
        current = 1 - current;
        data = body - tail;
        bufferStart = position;
        bufferLength = tail + static_cast<std::size_t>(next.length);
        bufferReachesEnd = next.end;
        prepared = next.prepared;  // the slack after it was zeroed where it was read
        readOn();
        return true;
    }

    std::span<const char> view(UINT count, bool* error) {
        // The common case, a whole view inside the buffer, by unsigned
        // comparisons (a position before the buffer wraps to a huge offset).
        const auto offset = static_cast<std::uint64_t>(position - bufferStart);
        if (offset <= bufferLength && bufferLength - offset >= count) {
            *error = false;
            return {data + offset, count};
        }
        return viewElsewhere(count, error);
    }

    // A view that ends past the buffer, or starts outside it.
    [[gnu::noinline]] std::span<const char> viewElsewhere(UINT count, bool* error) {
        *error = false;
        const std::int64_t bufferEnd = bufferStart + static_cast<std::int64_t>(bufferLength);
        const bool inside = position >= bufferStart && position <= bufferEnd;
        if (!inside || (position + count > bufferEnd && !bufferReachesEnd)) {
            if (!(inside && advance()) && !refill()) {
                *error = true;
                return {};
            }
        }
        const std::int64_t available = bufferStart + static_cast<std::int64_t>(bufferLength) - position;
        const std::size_t n = available <= 0 ? 0 : std::min<std::size_t>(count, static_cast<std::size_t>(available));
        return {data + (position - bufferStart), n};
    }
};

// The open files, by handle. A fixed table: the program has at most a few
// files open at once, and a lookup on every line read must cost nothing.
constexpr int kMaxOpenFiles = 64;
std::unique_ptr<OpenFile> openFiles[kMaxOpenFiles];

OpenFile* lookup(HFILE file) {
    if (file < 0 || file >= kMaxOpenFiles) return nullptr;
    return openFiles[file].get();
}

// A handle for the open descriptor fd, which it takes over.
HFILE handleFor(int fd) {
    for (int i = 0; i < kMaxOpenFiles; ++i) {
        if (!openFiles[i]) {
            openFiles[i] = std::make_unique<OpenFile>();
            openFiles[i]->fd = fd;
            return i;
        }
    }
    ::close(fd);
    return HFILE_ERROR;
}

}  // namespace

HFILE _lopen(const char* path, int mode) {
    if (mode != OF_READ || path == nullptr || *path == '\0') return HFILE_ERROR;
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return HFILE_ERROR;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return HFILE_ERROR;
    }
    return handleFor(fd);
}

HFILE _ldup(HFILE file) {
    const OpenFile* f = lookup(file);
    if (f == nullptr) return HFILE_ERROR;
    // Reads go through pread at each handle's own position: the shared file offset is never used.
    const int fd = ::fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
    return fd < 0 ? HFILE_ERROR : handleFor(fd);
}

std::int64_t _lsize(HFILE file) {
    const OpenFile* f = lookup(file);
    struct stat st{};
    if (f == nullptr || ::fstat(f->fd, &st) != 0) return -1;
    return st.st_size;
}

std::span<const char> _lview(HFILE file, UINT count, bool* error) {
    assert(count <= kMaxView && "a view is a small window onto the buffer");
    OpenFile* f = lookup(file);
    if (f == nullptr) {
        *error = true;
        return {};
    }
    return f->view(std::min(count, kMaxView), error);
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    OpenFile* f = lookup(file);
    if (f == nullptr) return static_cast<UINT>(-1);
    auto* out = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const std::int64_t bufferEnd = f->bufferStart + static_cast<std::int64_t>(f->bufferLength);
        const bool buffered = f->position >= f->bufferStart && f->position < bufferEnd;
        if (!buffered && count - done >= kBufferSize) {
            // A large read past what the buffer holds goes straight into the caller's memory.
            const ssize_t got = ::pread(f->fd, out + done, count - done, static_cast<off_t>(f->position));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return done > 0 ? done : static_cast<UINT>(-1);
            if (got == 0) break;
            done += static_cast<UINT>(got);
            f->position += got;
            continue;
        }
        bool error = false;
        auto bytes = f->view(std::min(count - done, kMaxView), &error);
        if (error) return done > 0 ? done : static_cast<UINT>(-1);
        if (bytes.empty()) break;
        std::memcpy(out + done, bytes.data(), bytes.size());
        done += static_cast<UINT>(bytes.size());
        f->position += static_cast<std::int64_t>(bytes.size());
    }
    return done;
}

std::int64_t _llseek(HFILE file, std::int64_t offset, int origin) {
    OpenFile* f = lookup(file);
    if (f == nullptr) return -1;
    std::int64_t target;
    if (origin == 0) {
        target = offset;
    } else if (origin == 1) {
        if (__builtin_add_overflow(f->position, offset, &target)) return -1;
    } else {
        return -1;
    }
    if (target < 0) return -1;
    f->position = target;
    return target;
}

void _lprepare(HFILE file, BlockPreparer* preparer) {
    OpenFile* f = lookup(file);
    if (f == nullptr) return;
    if (f->readAhead) f->readAhead->setPreparer(preparer);
    f->preparer = preparer;
    f->prepared = nullptr;
}

void* _lprepared(HFILE file) {
    const OpenFile* f = lookup(file);
    return f == nullptr ? nullptr : f->prepared;
}

HFILE _lclose(HFILE file) {
    OpenFile* f = lookup(file);
    if (f == nullptr) return HFILE_ERROR;
    openFiles[file].reset();
    return 0;
}
