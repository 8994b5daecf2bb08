// Buffered read-only files over POSIX. See files.h.
#include "platform/base/files.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = std::size_t{1} << 20;  // 1 MiB per open file
constexpr UINT kMaxView = 64 * 1024;

// One open file: the descriptor, the logical position, and a buffer holding
// the bytes [bufferStart, bufferStart + bufferLength) of the file.
struct OpenFile {
    int fd = -1;
    std::int64_t position = 0;
    std::int64_t bufferStart = 0;
    std::size_t bufferLength = 0;
    bool bufferReachesEnd = false;  // the buffer holds everything up to the end of the file
    // The buffer and, past it, kViewSlack bytes that views may be read beyond.
    // Left uninitialised: refill() writes what it reads and zeroes the slack after it.
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kBufferSize + kViewSlack);

    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }

    // Refills the buffer from the current position. Returns false on a read error.
    bool refill() {
        bufferStart = position;
        bufferLength = 0;
        bufferReachesEnd = false;
        while (bufferLength < kBufferSize) {
            ssize_t got = ::pread(fd, buffer.get() + bufferLength, kBufferSize - bufferLength,
                                  static_cast<off_t>(bufferStart + static_cast<std::int64_t>(bufferLength)));
            if (got < 0) {
                if (errno == EINTR) continue;
                bufferLength = 0;
                std::memset(buffer.get(), 0, kViewSlack);
                return false;
            }
            if (got == 0) {
                bufferReachesEnd = true;
                break;
            }
            bufferLength += static_cast<std::size_t>(got);
        }
        std::memset(buffer.get() + bufferLength, 0, kViewSlack);
        return true;
    }

    std::span<const char> view(UINT count, bool* error) {
        *error = false;
        const std::int64_t bufferEnd = bufferStart + static_cast<std::int64_t>(bufferLength);
        const bool inside = position >= bufferStart && position <= bufferEnd;
        if (!inside || (position + count > bufferEnd && !bufferReachesEnd)) {
            if (!refill()) {
                *error = true;
                return {};
            }
        }
        const std::int64_t available = bufferStart + static_cast<std::int64_t>(bufferLength) - position;
        const std::size_t n = available <= 0 ? 0 : std::min<std::size_t>(count, static_cast<std::size_t>(available));
        return {buffer.get() + (position - bufferStart), n};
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

HFILE _lclose(HFILE file) {
    OpenFile* f = lookup(file);
    if (f == nullptr) return HFILE_ERROR;
    openFiles[file].reset();
    return 0;
}
