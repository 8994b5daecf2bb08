// The buffered file layer: opening, reading, seeking, and the view the line
// reader uses, across buffer refills and beyond 2 GiB.
#include "platform/base/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

TEST(Files, OpenFailsForNamesThatAreNotReadableFiles) {
    TempDir dir;
    for (const std::string& path : {std::string(), (dir.path() / "missing.dxf").string(), dir.path().string()}) {
        EXPECT_EQ(_lopen(path.c_str(), OF_READ), HFILE_ERROR) << "'" << path << "'";
    }
    EXPECT_EQ(_lopen(nullptr, OF_READ), HFILE_ERROR);
}

TEST(Files, ReadSeekAndViewAgreeOnPositions) {
    TempDir dir;
    const HFILE f = _lopen(dir.write("a.txt", "0123456789").c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    char buf[16] = {};
    EXPECT_EQ(_lread(f, buf, 4), 4u);
    EXPECT_EQ(std::string(buf, 4), "0123");
    EXPECT_EQ(_llseek(f, 0, 1), 4);
    EXPECT_EQ(_llseek(f, -2, 1), 2);
    bool error = true;
    auto view = _lview(f, 5, &error);
    EXPECT_FALSE(error);
    EXPECT_EQ(std::string(view.data(), view.size()), "23456");
    EXPECT_EQ(_llseek(f, 0, 1), 2) << "a view does not move the position";
    EXPECT_EQ(_lread(f, buf, 16), 8u) << "short read only at the end";
    EXPECT_EQ(_lread(f, buf, 16), 0u);
    EXPECT_EQ(_llseek(f, -1, 0), -1) << "no position before the start";
    EXPECT_EQ(_llseek(f, 0, 1), 10);
    EXPECT_EQ(_llseek(f, 100, 0), 100);
    EXPECT_EQ(_lread(f, buf, 16), 0u) << "past the end reads nothing";
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    EXPECT_EQ(_lread(f, buf, 1), static_cast<UINT>(-1));
}

// Reads every byte of a file larger than the buffer in small windows, each
// followed by a seek back, the way the line reader walks a file.
TEST(Files, ADuplicateReadsTheSameFileWhateverItsPathNamesLater) {
    TempDir dir;
    const std::string path = dir.write("drawing.dxf", std::string(3 << 20, 'a') + "end");
    const HFILE f = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    ASSERT_EQ(_llseek(f, 100, 0), 100);
    // Another program replaces the file by renaming a new one over it.
    const std::string other = dir.write("new.dxf", "short");
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    const HFILE d = _ldup(f);
    ASSERT_NE(d, HFILE_ERROR);
    EXPECT_EQ(_lsize(d), (3 << 20) + 3);
    EXPECT_EQ(_lsize(f), (3 << 20) + 3);
    // Each handle has its own position: the duplicate starts at 0, the original stays at 100.
    ASSERT_EQ(_llseek(d, (3 << 20) - 2, 0), (3 << 20) - 2);
    char tail[6] = {};
    EXPECT_EQ(_lread(d, tail, 5), 5u);
    EXPECT_EQ(std::string(tail, 5), "aaend");
    char head[4] = {};
    EXPECT_EQ(_lread(f, head, 3), 3u);
    EXPECT_EQ(std::string(head, 3), "aaa");
    EXPECT_EQ(_llseek(f, 0, 1), 103);
    EXPECT_EQ(_lclose(d), 0);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_ldup(f), HFILE_ERROR);
    EXPECT_EQ(_lsize(f), -1);
}

TEST(Files, WindowsWithBackwardSeeksCrossBufferRefills) {
    TempDir dir;
    std::string content;
    for (int i = 0; content.size() < 3u * 1024 * 1024; ++i) content += std::to_string(i) + "\r\n";
    const HFILE f = _lopen(dir.write("big.txt", content).c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    std::string seen;
    char window[255];
    for (;;) {
        const UINT n = _lread(f, window, sizeof window);
        if (n < sizeof window) {
            seen.append(window, n);
            break;
        }
        const UINT keep = 7;
        seen.append(window, keep);
        _llseek(f, static_cast<std::int64_t>(keep) - static_cast<std::int64_t>(n), 1);
    }
    ASSERT_EQ(seen.size(), content.size());
    EXPECT_TRUE(seen == content);
    _lclose(f);
}

TEST(Files, LargeReadsMixedWithSmallReadsViewsAndSeeks) {
    // Reads of several MiB go past the buffer; small reads, views and seeks
    // around them must see the same bytes at the same positions.
    std::string content(5 << 20, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + (i * 7919) % 26);
    TempDir dir;
    const HFILE f = _lopen(dir.write("big.bin", content).c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    std::string got(3 << 20, '\0');
    char small[10];
    ASSERT_EQ(_lread(f, small, 10), 10u);                       // buffered
    ASSERT_EQ(_lread(f, got.data(), 2u << 20), 2u << 20);        // partly from the buffer, the rest directly
    EXPECT_EQ(got.substr(0, 2u << 20), content.substr(10, 2u << 20));
    bool error = false;
    const auto view = _lview(f, 100, &error);                     // the buffer is refilled where the read ended
    ASSERT_EQ(view.size(), 100u);
    EXPECT_EQ(std::string(view.data(), 100), content.substr(10 + (2u << 20), 100));
    ASSERT_EQ(_llseek(f, 3, 0), 3);                              // back into what was read directly
    ASSERT_EQ(_lread(f, got.data(), 3u << 20), 3u << 20);
    EXPECT_EQ(got, content.substr(3, 3u << 20));
    ASSERT_EQ(_llseek(f, (4 << 20) + 5, 0), (4 << 20) + 5);
    EXPECT_EQ(_lread(f, got.data(), 3u << 20), (1u << 20) - 5);  // short at the end of the file
    EXPECT_EQ(got.substr(0, (1u << 20) - 5), content.substr((4 << 20) + 5));
    EXPECT_EQ(_lread(f, got.data(), 3u << 20), 0u);
    _lclose(f);
}

// Walks files around the block size with a seeded mix of views (up to the
// largest, so that many straddle two blocks), reads and seeks of every
// reach, and compares each with the bytes of the file: the block read ahead
// must be the one that follows, the unread end of a block must come in
// front of it, and a seek elsewhere must not deliver what was read ahead.
TEST(Files, RandomWalksAgreeWithTheFileAcrossBlocks) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    TempDir dir;
    for (const std::size_t size : {kMiB - 1, kMiB, kMiB + 1, 3 * kMiB + 17, 2 * kMiB + 64 * 1024}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 2654435761u) >> 13);
        const HFILE f = _lopen(dir.write("walk.bin", content).c_str(), OF_READ);
        ASSERT_NE(f, HFILE_ERROR);
        std::uint64_t seed = size;
        auto next = [&seed](std::uint64_t bound) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            return (seed >> 33) % bound;
        };
        std::int64_t position = 0;
        std::string got(70000, '\0');
        for (int step = 0; step < 4000; ++step) {
            SCOPED_TRACE("size " + std::to_string(size) + ", step " + std::to_string(step) + ", position " +
                         std::to_string(position));
            const std::size_t rest = size - std::min<std::size_t>(size, static_cast<std::size_t>(position));
            const std::uint64_t kind = next(16);  // mostly forward, as a reading goes
            switch (kind < 8 ? 0 : kind < 12 ? 1 : kind < 15 ? 2 : 3) {
            case 0: {  // a view, then the line reader's move past part of it
                const UINT count = static_cast<UINT>(next(2) ? 64 * 1024 : 1 + next(600));
                bool error = true;
                const auto view = _lview(f, count, &error);
                ASSERT_FALSE(error);
                ASSERT_EQ(view.size(), std::min<std::size_t>(count, rest));
                ASSERT_TRUE(std::string(view.data(), view.size()) ==
                            content.substr(static_cast<std::size_t>(position), view.size()));
                position = _llseek(f, static_cast<std::int64_t>(next(view.size() + 1)), 1);
                break;
            }
            case 1: {  // a read
                const UINT count = static_cast<UINT>(1 + next(got.size()));
                const UINT n = _lread(f, got.data(), count);
                ASSERT_EQ(n, std::min<std::size_t>(count, rest));
                ASSERT_TRUE(got.compare(0, n, content, static_cast<std::size_t>(position), n) == 0);
                position += n;
                break;
            }
            case 2:  // a short step back, as the field readers make
                position = std::max<std::int64_t>(0, position - static_cast<std::int64_t>(next(2000)));
                ASSERT_EQ(_llseek(f, position, 0), position);
                break;
            default:  // anywhere in the file, or rarely just past it
                position = static_cast<std::int64_t>(next(size + 2));
                ASSERT_EQ(_llseek(f, position, 0), position);
                break;
            }
        }
        EXPECT_EQ(_lclose(f), 0);
    }
}

// Keeps, for each block read ahead, where it lies in the file and a copy of
// its bytes, and hands back that record as its result.
class RecordingPreparer final : public BlockPreparer {
public:
    struct Record {
        std::int64_t offset = 0;
        std::string bytes;
        bool end = false;
        bool zeroSlack = false;  // the slack after the bytes read as zeros
    };

    void* prepare(int slot, const char* bytes, std::size_t length, std::int64_t offset, bool end) override {
        Record& r = records[slot];
        r = {offset, std::string(bytes, length), end, std::all_of(bytes + length, bytes + length + kViewSlack, [](char c) { return c == 0; })};
        ++calls;
        return &r;
    }

    Record records[2];
    int calls = 0;  // read on the reader's thread only while the helper is idle
};

// A preparer sees every block read ahead, and what it made of a block is
// handed back exactly while the views lie in that block: its bytes are the
// file's at its offset, and the view's position lies inside it. Blocks read
// after a seek elsewhere, and the first, are not prepared; once the preparer
// is taken away nothing is handed back.
TEST(Files, PreparedBlocksAreHandedBackWithTheirViews) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    TempDir dir;
    for (const std::size_t size : {3 * kMiB + 777, 2 * kMiB}) {
        SCOPED_TRACE("size " + std::to_string(size));
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 2654435761u) >> 11);
        const HFILE f = _lopen(dir.write("prepared.bin", content).c_str(), OF_READ);
        ASSERT_NE(f, HFILE_ERROR);
        RecordingPreparer preparer;
        _lprepare(f, &preparer);
        std::int64_t position = 0;
        std::int64_t checkedOffset = -1;
        int preparedViews = 0;
        for (int step = 0; position < static_cast<std::int64_t>(size); ++step) {
            bool error = true;
            const auto view = _lview(f, 510, &error);
            ASSERT_FALSE(error);
            ASSERT_TRUE(std::string(view.data(), view.size()) == content.substr(static_cast<std::size_t>(position), view.size()));
            if (const auto* r = static_cast<const RecordingPreparer::Record*>(_lprepared(f))) {
                ++preparedViews;
                ASSERT_LE(r->offset, position + 510);  // the view may start in the end of the block before
                ASSERT_GE(r->offset + static_cast<std::int64_t>(r->bytes.size()), position);
                if (r->offset != checkedOffset) {  // each block's record once
                    checkedOffset = r->offset;
                    ASSERT_TRUE(r->bytes == content.substr(static_cast<std::size_t>(r->offset), r->bytes.size()));
                    // A short block is the file's last; a full one may be too.
                    if (r->end || r->bytes.size() < kMiB) {
                        EXPECT_EQ(r->offset + r->bytes.size(), size);
                    }
                    if (r->bytes.size() < kMiB) {
                        EXPECT_TRUE(r->end);
                    }
                    EXPECT_TRUE(r->zeroSlack);
                }
            }
            position = _llseek(f, step % 50 == 49 ? -300 : 400, 1);  // now and then a step back within the view
        }
        EXPECT_GT(preparedViews, static_cast<int>(size / kMiB - 1) * 1000);
        // A seek before the buffer reads it anew, unprepared.
        _llseek(f, 10, 0);
        bool error = true;
        _lview(f, 510, &error);
        EXPECT_EQ(_lprepared(f), nullptr);
        _lprepare(f, nullptr);
        EXPECT_EQ(_lprepared(f), nullptr);
        EXPECT_EQ(_lclose(f), 0);
        EXPECT_GE(preparer.calls, static_cast<int>(size / kMiB) - 1);
    }
}

TEST(Files, OffsetsBeyondTwoGibibytes) {
    TempDir dir;
    const std::string path = dir.write("sparse.bin", "");
    const std::int64_t far = (std::int64_t{5} << 30) + 12345;  // 5 GiB and more
    {
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "far away", 8, far), 8);
        ::close(fd);
    }
    const HFILE f = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_llseek(f, far - 2, 0), far - 2);
    char buf[10];
    ASSERT_EQ(_lread(f, buf, 10), 10u);
    EXPECT_EQ(std::string(buf + 2, 8), "far away");
    EXPECT_EQ(_llseek(f, -8, 1), far);
    _lclose(f);
}

}  // namespace
