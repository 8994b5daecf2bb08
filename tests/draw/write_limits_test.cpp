// Writing a metafile where it cannot be written: into a directory without
// write permission, and onto a file system that is full or too small for
// it. Every way of writing one (saving the recording, copying a metafile to
// a file, closing a recording made into a file) fails, says why in errno,
// and leaves an existing file of that name as it was, with nothing beside it.
#include "draw/recording.h"
#include "support/temp_dir.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr char kOldContents[] = "old contents";

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
    return out;
}

// A recording of lines enough to fill bytes bytes of a file.
HMETAFILE recordingOf(std::size_t bytes) {
    HDC dc = CreateMetaFile(nullptr);
    for (std::size_t i = 0; i < bytes / 10 + 1; ++i) LineTo(dc, static_cast<int>(i % 1000), static_cast<int>(i / 1000));
    return CloseMetaFile(dc);
}

struct Writer {
    const char* what;
    std::function<bool(HMETAFILE, const char*)> write;  // true when written
};

const Writer kWriters[] = {
    {"SaveRecording",
     [](HMETAFILE mf, const char* path) {
         currentRecording = CopyMetaFile(mf, nullptr);
         const bool written = SaveRecording(path) != FALSE;
         const int error = errno;
         DeleteRecording();
         errno = error;
         return written;
     }},
    {"CopyMetaFile",
     [](HMETAFILE mf, const char* path) {
         HMETAFILE copy = CopyMetaFile(mf, path);
         const int error = errno;
         DeleteMetaFile(copy);
         errno = error;
         return copy != nullptr;
     }},
    {"CloseMetaFile of a recording into a file",
     [](HMETAFILE mf, const char* path) {
         HDC dc = CreateMetaFile(path);
         PlayMetaFile(dc, mf);
         HMETAFILE closed = CloseMetaFile(dc);
         const int error = errno;
         DeleteMetaFile(closed);
         errno = error;
         return closed != nullptr;
     }},
};

TEST(WriteLimits, DirectoryWithoutWritePermission) {
    // The old file itself may be written by anyone: only replacing it whole
    // through the directory would be refused.
    TempDir dir;
    const fs::path locked = dir.path() / "locked";
    const fs::path target = dir.write("locked/drawing.wmf", kOldContents);
    fs::permissions(target, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    HMETAFILE mf = recordingOf(1000);

    // Root writes anywhere, so the writes run in a child process that has
    // become nobody. Its exit status: 0 all refused with EACCES, 1 + i
    // writer i wrote, 20 + i writer i failed with another errno, 99 the
    // directory could not be made unwritable.
    constexpr int kCannotLock = 99;
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotLock);
        if (access(locked.c_str(), W_OK) == 0) _exit(kCannotLock);
        for (int i = 0; i < static_cast<int>(std::size(kWriters)); ++i) {
            errno = 0;
            if (kWriters[i].write(mf, target.c_str())) _exit(1 + i);
            if (errno != EACCES) _exit(20 + i);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    DeleteMetaFile(mf);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    if (code == kCannotLock)
        GTEST_SKIP() << "cannot make a directory unwritable here (no way to drop root's privileges to nobody)";
    if (code >= 1 && code < 20) ADD_FAILURE() << kWriters[code - 1].what << " wrote into the locked directory";
    if (code >= 20) ADD_FAILURE() << kWriters[code - 20].what << " failed without EACCES";
    EXPECT_EQ(readText(target), kOldContents);
    EXPECT_EQ(namesIn(locked), std::set<std::string>{"drawing.wmf"});
    fs::permissions(locked, fs::perms::owner_all, fs::perm_options::add);  // so that the directory can be removed
}

// A tmpfs of 64 KiB mounted for one test, unmounted at its end.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& at) : path_(at) {
        fs::create_directories(at);
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
        error_ = errno;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    fs::path path_;
    bool mounted_ = false;
    int error_ = 0;
};

// Writes to path until the file system has no room left.
void fillUp(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, 'f');
    for (std::size_t size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
}

TEST(WriteLimits, FullFileSystem) {
    TempDir dir;
    const fs::path small = dir.path() / "small";
    SmallFileSystem fileSystem(small);
    if (!fileSystem.mounted())
        GTEST_SKIP() << "cannot mount a 64 KiB tmpfs here (" << std::strerror(fileSystem.error())
                     << "; needs root with CAP_SYS_ADMIN): writing onto a full file system is not tested";
    const fs::path target = small / "drawing.wmf";
    std::ofstream(target, std::ios::binary) << kOldContents;

    // First a recording larger than the whole file system, which runs out of
    // room half-way; then, with the file system filled to the last byte, a
    // small one.
    struct Case {
        const char* what;
        std::size_t bytes;
        std::set<std::string> names;
    };
    const Case cases[] = {
        {"too large for the file system", 1 << 20, {"drawing.wmf"}},
        {"file system full", 1000, {"drawing.wmf", "filler"}},
    };
    for (const Case& c : cases) {
        if (c.names.contains("filler")) fillUp(small / "filler");
        HMETAFILE mf = recordingOf(c.bytes);
        for (const Writer& writer : kWriters) {
            errno = 0;
            EXPECT_FALSE(writer.write(mf, target.c_str())) << writer.what << ", " << c.what;
            EXPECT_EQ(errno, ENOSPC) << writer.what << ", " << c.what;
            EXPECT_EQ(readText(target), kOldContents) << writer.what << ", " << c.what;
            EXPECT_EQ(namesIn(small), c.names) << writer.what << ", " << c.what;
        }
        DeleteMetaFile(mf);
    }
}

}  // namespace
