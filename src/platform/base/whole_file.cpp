// Whole files over POSIX. See whole_file.h.
#include "platform/base/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t kWriteBackStep = off_t{4} << 20;  // bytes written between starts of the writing back

}  // namespace

bool WriteWholeFile(const char* path, const WholeFileFiller& fill) {
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    off_t written = 0;
    off_t flushed = 0;  // where the writing back to the disk was last started
    ok = ok && fill([fd, &written, &flushed](std::span<const BYTE> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
            written += n;
        }
#if defined(__linux__)
        // A large file goes to the disk while the rest is written, so that
        // the sync below waits for its end only. A hint: failure changes
        // nothing.
        if (written - flushed >= kWriteBackStep) {
            sync_file_range(fd, flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
#endif
        return true;
    });
    ok = ok && fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temporary.c_str(), path) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
    }
    return ok;
}

bool ReadWholeFile(const char* path, std::vector<BYTE>& out) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0;
    if (ok && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        ok = false;
    }
    BYTE buffer[1 << 16];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        out.insert(out.end(), buffer, buffer + n);
    }
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool WriteWholeFile(const char* path, std::span<const BYTE> bytes) {
    return WriteWholeFile(path, [bytes](const WholeFileSink& out) { return out(bytes); });
}
