// Metafiles: the exact bytes of a small recording, writing and reading files
// (atomic replacement, round trips), the object table that playback keeps,
// and reading malformed files without crashing, hanging or over-allocating.
#include "platform/gdi/metafile.h"
#include "platform/gdi/wmf.h"
#include "support/call_log.h"
#include "support/temp_dir.h"
#include "support/files.h"
#include "support/wmf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>
#include <sys/resource.h>

namespace {

// Used both to compare contents as text and to write raw bytes into a file.
std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

// The calls that playing bytes issues, seen on a logging context.
std::vector<SurfaceCall> played(const Bytes& bytes) {
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    // Bytes that are refused play as an empty call list, which is the same as a file with no
    // drawing.
    if (mf == nullptr) return {};
    CallLog log;
    PlayMetaFile(log.surface("play"), mf);
    DeleteMetaFile(mf);
    return log.calls;
}

// Each expected call carries the surface name "play" and the x, y in call order.
SurfaceCall call(WORD f, int x, int y) { return {"play", f, x, y}; }

TEST(Metafile, SmallRecordingHasExactlyTheseBytes) {
    HDC dc = CreateMetaFile(nullptr);
    MoveTo(dc, 0, 1000);
    LineTo(dc, 1000, -2);
    HMETAFILE mf = CloseMetaFile(dc);
    // Every word is little-endian, and MOVETO and LINETO store y before x.
    const Bytes expected = {
        0x01, 0x00, 0x09, 0x00, 0x00, 0x03,              // mtType 1, header 9 words, version 0x0300
        0x16, 0x00, 0x00, 0x00,                          // mtSize: 9 + 5 + 5 + 3 words
        0x00, 0x00,                                      // no objects
        0x05, 0x00, 0x00, 0x00,                          // largest record: 5 words
        0x00, 0x00,                                      // no parameters
        0x05, 0x00, 0x00, 0x00, 0x14, 0x02, 0xE8, 0x03, 0x00, 0x00,  // MOVETO y 1000, x 0
        0x05, 0x00, 0x00, 0x00, 0x13, 0x02, 0xFE, 0xFF, 0xE8, 0x03,  // LINETO y -2, x 1000
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00,              // end record
    };
    EXPECT_EQ(bitsOf(mf), expected);
    DeleteMetaFile(mf);
}

TEST(Metafile, RecordsAreEnumeratedInOrderUntilTheVisitorStops) {
    HDC dc = CreateMetaFile(nullptr);
    MoveTo(dc, 1, 2);
    LineTo(dc, 3, 4);
    LineTo(dc, 5, 6);
    HMETAFILE mf = CloseMetaFile(dc);
    std::vector<std::vector<WORD>> seen;
    EXPECT_TRUE(EnumMetaFileRecords(mf, [&](WORD function, std::span<const WORD> params) {
        seen.push_back({function});
        seen.back().insert(seen.back().end(), params.begin(), params.end());
        return TRUE;
    }));
    EXPECT_EQ(seen, (std::vector<std::vector<WORD>>{{META_MOVETO, 2, 1}, {META_LINETO, 4, 3}, {META_LINETO, 6, 5}}));
    int calls = 0;
    // The visitor returns true only for MOVETO, so enumeration stops after the first LINETO: two
    // calls.
    EnumMetaFileRecords(mf, [&](WORD function, std::span<const WORD>) { return ++calls, function == META_MOVETO; });
    EXPECT_EQ(calls, 2);
    // A null metafile is refused, and the visitor is never needed.
    EXPECT_FALSE(EnumMetaFileRecords(nullptr, [](WORD, std::span<const WORD>) { return TRUE; }));
    DeleteMetaFile(mf);
}

TEST(Metafile, EmptyRecordingIsTheEmptyPicture) {
    HMETAFILE mf = CloseMetaFile(CreateMetaFile(nullptr));
    // Twelve words in all: the 9-word header and the 3-word end record, which is also the largest
    // record.
    const Bytes expected = {1, 0, 9, 0, 0, 3, 0x0C, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(bitsOf(mf), expected);
    DeleteMetaFile(mf);
}

TEST(Metafile, HeaderCountsObjectsAliveAtOnceAndTheLargestRecord) {
    HDC dc = CreateMetaFile(nullptr);
    HPEN a = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN b = CreatePen(PS_DASH, 1, RGB(0, 255, 0));
    SelectObject(dc, a);
    SelectObject(dc, b);
    DeleteObject(a);
    HBRUSH c = CreateSolidBrush(RGB(0, 0, 255));
    // Slot 0 is free because a was deleted, so at most two objects are ever alive at once.
    SelectObject(dc, c);  // reuses slot 0
    const POINT pts[] = {{0, 0}, {10, 0}, {10, 10}};
    Polygon(dc, pts, 3);  // 3 + 1 + 6 words
    HMETAFILE mf = CloseMetaFile(dc);
    // These deletions come after CloseMetaFile, so they cannot change the header already written.
    DeleteObject(b);
    DeleteObject(c);
    const Bytes bits = bitsOf(mf);
    EXPECT_EQ(bits[10] | bits[11] << 8, 2);   // mtNoObjects
    EXPECT_EQ(bits[12] | bits[13] << 8, 10);  // mtMaxRecord
    DeleteMetaFile(mf);
}

TEST(Metafile, FileRoundTripReplaysTheSameOperations) {
    TempDir dir;
    const std::string path = (dir.path() / "drawing.wmf").string();
    HDC dc = CreateMetaFile(nullptr);
    MoveTo(dc, 10, 20);
    LineTo(dc, 30, 40);
    LineTo(dc, -5, 1000);
    HMETAFILE mf = CloseMetaFile(dc);
    // The returned handle is a separate metafile, so each of the three handles is deleted on its
    // own.
    HMETAFILE copy = CopyMetaFile(mf, path.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(readBytes(path), bitsOf(mf));
    HMETAFILE loaded = GetMetaFile(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(bitsOf(loaded), bitsOf(mf));
    CallLog log;
    PlayMetaFile(log.surface("play"), loaded);
    // Playback reports x before y, although the file stores y first.
    EXPECT_EQ(log.calls, (std::vector<SurfaceCall>{call(META_MOVETO, 10, 20), call(META_LINETO, 30, 40),
                                                   call(META_LINETO, -5, 1000)}));
    for (HMETAFILE h : {mf, copy, loaded}) EXPECT_TRUE(DeleteMetaFile(h));
}

// A recording of many chunks (about 15 MB, more than the writer hands to
// the disk at a time) is written and read back byte for byte.
TEST(Metafile, LargeRecordingRoundTripsThroughAFile) {
    TempDir dir;
    const std::string path = (dir.path() / "large.wmf").string();
    HDC dc = CreateMetaFile(nullptr);
    constexpr int kLines = 1500000;
    // No MoveTo is needed, because only the size and the byte-for-byte match matter.
    for (int i = 0; i < kLines; ++i) LineTo(dc, i % 1000, i / 1000);
    HMETAFILE mf = CloseMetaFile(dc);
    HMETAFILE copy = CopyMetaFile(mf, path.c_str());
    ASSERT_NE(copy, nullptr);
    const std::vector<BYTE> bits = bitsOf(mf);
    // 18 header bytes, 10 bytes per LINETO record and the 6-byte end record: 15,000,024 bytes.
    ASSERT_EQ(bits.size(), 18u + 10u * kLines + 6u);
    // Compared with EXPECT_TRUE, so a failure does not print millions of bytes.
    EXPECT_TRUE(readBytes(path) == bits);
    HMETAFILE loaded = GetMetaFile(path.c_str());
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(bitsOf(loaded) == bits);
    for (HMETAFILE h : {mf, copy, loaded}) EXPECT_TRUE(DeleteMetaFile(h));
}

TEST(Metafile, WritingReplacesAFileWholeOrLeavesItAlone) {
    TempDir dir;
    const std::string path = dir.write("old.wmf", std::string(5000, 'x'));
    HMETAFILE mf = CloseMetaFile(CreateMetaFile(nullptr));
    HMETAFILE copy = CopyMetaFile(mf, path.c_str());
    ASSERT_NE(copy, nullptr);
    // The old file held 5000 bytes, more than the new 24, so exact equality shows no old tail is
    // left.
    EXPECT_EQ(readBytes(path), bitsOf(mf));
    DeleteMetaFile(copy);

    // A write that fails half-way (the file-size limit is reached): the old
    // file stays as it was and no temporary file is left beside it.
    const std::string kept = dir.write("keep/keep.wmf", "old contents");
    HDC dc = CreateMetaFile(nullptr);
    // 100000 LINETO records of 10 bytes each come to about 1,000,000 bytes, far past the
    // 100000-byte limit set below.
    for (int i = 0; i < 100000; ++i) LineTo(dc, i, i);
    HMETAFILE large = CloseMetaFile(dc);
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit limit = saved;
    limit.rlim_cur = 100000;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    auto previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &limit);
    errno = 0;
    HMETAFILE failed = CopyMetaFile(large, kept.c_str());
    // errno is read before setrlimit and signal are called again, since either could overwrite it.
    const int error = errno;
    // The limit and the handler are restored before any assertion, so later tests run unlimited.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(asString(readBytes(kept)), "old contents");
    // Only keep.wmf remains in its directory, so no partial temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "keep"), {}), 1);

    // A directory that does not exist: nothing is written, errno says why.
    EXPECT_EQ(CopyMetaFile(mf, (dir.path() / "missing" / "x.wmf").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    DeleteMetaFile(mf);
    DeleteMetaFile(large);
}

TEST(Metafile, ReadsTypeTwoAndPlaceableFiles) {
    WmfBuilder disk;
    // The first header word is mtType, so this file declares type 2.
    disk.words[0] = 2;
    disk.record(META_MOVETO, {7, 3}).end();
    const RECT bounds{0, 0, 1000, 1000};
    // The placeable header goes in front of an ordinary metafile, and reading skips it to reach
    // the LINETO.
    const auto placeable = EncodePlaceableHeader(bounds, 1440);
    Bytes withPlaceable(placeable.begin(), placeable.end());
    const Bytes plain = WmfBuilder().record(META_LINETO, {9, 4}).end().bytes();
    withPlaceable.insert(withPlaceable.end(), plain.begin(), plain.end());
    EXPECT_EQ(played(disk.bytes()), std::vector<SurfaceCall>{call(META_MOVETO, 3, 7)});
    EXPECT_EQ(played(withPlaceable), std::vector<SurfaceCall>{call(META_LINETO, 4, 9)});
}

TEST(Metafile, PlaceableBitsCarryBoundsUnitsAndChecksum) {
    HMETAFILE mf = CloseMetaFile(CreateMetaFile(nullptr));
    const Bytes bits = PlaceableMetaFileBits(mf, {0, 0, 600, 400}, 1440);
    // The placeable form is the plain bits with 22 bytes in front.
    ASSERT_EQ(bits.size(), 22u + bitsOf(mf).size());
    const Bytes head(bits.begin(), bits.begin() + 16);
    // The key comes first, then the bounds and the units as little-endian words.
    EXPECT_EQ(head, (Bytes{0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0x58, 0x02, 0x90, 0x01, 0xA0, 0x05}));
    WORD checksum = 0;
    // The checksum is the XOR of the first ten words.
    for (int i = 0; i < 20; i += 2) checksum ^= static_cast<WORD>(bits[i] | bits[i + 1] << 8);
    EXPECT_EQ(bits[20] | bits[21] << 8, checksum);
    EXPECT_EQ(Bytes(bits.begin() + 22, bits.end()), bitsOf(mf));
    DeleteMetaFile(mf);
}

TEST(Metafile, PlaybackKeepsTheObjectTableOfTheFile) {
    // A palette takes slot 0 although it is never drawn; the pen then takes
    // slot 1, so SELECTOBJECT 1 must select the pen. After the palette is
    // deleted, a new pen takes slot 0 again.
    CallLog log;
    const Bytes bytes = WmfBuilder()
                            .record(META_CREATEPALETTE, {0x300, 0})
                            .record(META_CREATEPENINDIRECT, {PS_SOLID, 5, 0, 0x00FF, 0})
                            .record(META_SELECTOBJECT, {1})
                            .record(META_DELETEOBJECT, {0})
                            .record(META_CREATEPENINDIRECT, {PS_DASH, 1, 0, 0, 0x00FF})
                            .record(META_SELECTOBJECT, {0})
                            .record(META_SELECTOBJECT, {7})  // no such object: ignored
                            .end()
                            .bytes();
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    // Played onto a recording, the selections come out as records of the pens.
    HDC dc = CreateMetaFile(nullptr);
    PlayMetaFile(dc, mf);
    HMETAFILE again = CloseMetaFile(dc);
    std::vector<std::vector<WORD>> records;
    const auto decoded = DecodeWmfRecords(bitsOf(again));
    // `at` always points at a record's size word, and only the low word is read. Each record is
    // copied from its function word, two words in, to its end.
    for (std::size_t at = 0; at < decoded->size();) {
        const std::size_t size = (*decoded)[at];
        records.emplace_back(decoded->begin() + static_cast<long>(at) + 2, decoded->begin() + static_cast<long>(at + size));
        at += size;
    }
    // The recording keeps its own object table, so the pens get slots 0 and 1 there. The palette
    // and the unknown selection add no records among the first four.
    const std::vector<std::vector<WORD>> expected = {
        {META_CREATEPENINDIRECT, PS_SOLID, 5, 0, 0x00FF, 0}, {META_SELECTOBJECT, 0},
        {META_CREATEPENINDIRECT, PS_DASH, 1, 0, 0, 0x00FF},  {META_SELECTOBJECT, 1},
    };
    // Only the first four records are checked, and the end record follows them.
    ASSERT_GE(records.size(), expected.size());
    EXPECT_EQ(std::vector<std::vector<WORD>>(records.begin(), records.begin() + 4), expected);
    DeleteMetaFile(mf);
    DeleteMetaFile(again);
}

TEST(Metafile, MalformedFilesPlayWhatTheyHoldAndNoMore) {
    const WmfBuilder good = WmfBuilder().record(META_MOVETO, {2, 1}).record(META_LINETO, {4, 3});
    const Bytes goodBytes = good.bytes();
    auto truncated = [&](std::size_t drop) { return Bytes(goodBytes.begin(), goodBytes.end() - static_cast<long>(drop)); };
    // The extra words go after the two good records, with no end record after them.
    auto withRecord = [&](std::initializer_list<WORD> words) {
        WmfBuilder b = good;
        b.words.insert(b.words.end(), words);
        return b.bytes();
    };
    const std::vector<SurfaceCall> both = {call(META_MOVETO, 1, 2), call(META_LINETO, 3, 4)};
    const std::vector<SurfaceCall> first = {call(META_MOVETO, 1, 2)};
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<SurfaceCall> calls;
    };
    // Dropping 6 of the LINETO's 10 bytes leaves only its size, and dropping 2 cuts its last
    // parameter, so in both cases only MOVETO plays. Counts 0x8000 + 0x8000 wrap to 0 in 16 bits.
    const Case cases[] = {
        {"no end record", goodBytes, both},
        {"last record cut short", truncated(2), first},
        {"cut inside the last record's head", truncated(6), first},
        {"odd trailing byte", [&] { Bytes b = goodBytes; b.push_back(0); return b; }(), both},
        {"size 0 stops reading", withRecord({0, 0, META_LINETO, 9, 9}), both},
        {"size 2 stops reading", withRecord({2, 0, META_LINETO, 9, 9}), both},
        {"size past the end", withRecord({0xFFFF, 0xFFFF, META_LINETO, 6, 5}), {both[0], both[1], call(META_LINETO, 5, 6)}},
        {"too few parameters", withRecord({4, 0, META_LINETO, 9}), both},
        {"polyline count beyond the record", withRecord({6, 0, META_POLYLINE, 0xFFFF, 1, 1}), both},
        {"polypolygon counts that wrap", withRecord({8, 0, META_POLYPOLYGON, 2, 0x8000, 0x8000, 1, 1}), both},
        {"text longer than the record", withRecord({6, 0, META_TEXTOUT, 200, 0x4141, 0}), both},
        {"exttextout text beyond the record", withRecord({8, 0, META_EXTTEXTOUT, 0, 0, 99, 0, 0x4141}), both},
        {"restore without save", withRecord({4, 0, META_RESTOREDC, 0xFFFF}), both},
        {"escape is not acted on", withRecord({5, 0, META_ESCAPE, 1, 0}), both},
    };
    for (const Case& c : cases) EXPECT_EQ(played(c.bytes), c.calls) << c.what;
}

TEST(Metafile, NotAMetafileIsRefused) {
    TempDir dir;
    const Bytes header = WmfBuilder().bytes();
    auto variant = [&](std::size_t at, BYTE value) {
        Bytes b = header;
        b[at] = value;
        return b;
    };
    const Bytes cases[] = {
        {},                                                 // empty
        Bytes(header.begin(), header.begin() + 17),         // header cut short
        variant(0, 3),                                      // mtType 3
        variant(2, 8),                                      // header size 8
        {0xD7, 0xCD, 0xC6, 0x9A, 0, 0},                     // placeable header cut short
        Bytes{'0', '\r', '\n', 'S', 'E', 'C', 'T', 'I', 'O', 'N', '\r', '\n', '2', '\r', '\n', 'H', 'E', 'A', 'D'},
    };
    for (const Bytes& bytes : cases) {
        const std::string path = dir.write("bad.wmf", asString(bytes));
        // errno starts as EBADF and must come back as 0, which tells a malformed file apart from
        // the system errors checked below.
        errno = EBADF;
        EXPECT_EQ(GetMetaFile(path.c_str()), nullptr);
        EXPECT_EQ(errno, 0);
        // The same bytes are also refused when handed over from memory.
        EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data()), nullptr);
    }
    EXPECT_EQ(GetMetaFile((dir.path() / "missing.wmf").c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // A directory opened as a file is refused with EISDIR.
    EXPECT_EQ(GetMetaFile(dir.path().c_str()), nullptr);
    EXPECT_EQ(errno, EISDIR);
}

TEST(Metafile, SaveDepthAndObjectsAreBoundedAndUndone) {
    // Many saves with no restores, and more objects than any table holds,
    // leave the context as it was.
    WmfBuilder b;
    for (int i = 0; i < 1000; ++i) b.record(META_SAVEDC, {});
    // 70000 brushes are more than a 16-bit slot number can address.
    for (int i = 0; i < 70000; ++i) b.record(META_CREATEBRUSHINDIRECT, {BS_SOLID, 0, 0, 0});
    b.record(META_SELECTOBJECT, {0xFFFF}).record(META_MOVETO, {2, 1}).end();
    const Bytes bytes = b.bytes();
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    HDC dc = CreateNullDC();
    HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    EXPECT_TRUE(PlayMetaFile(dc, mf));
    // The brush selected before playback is still selected after it.
    EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
    // A first SaveDC returning 1 shows that none of the metafile's 1000 saves were left on the
    // context.
    EXPECT_EQ(SaveDC(dc), 1);  // no states left over from the metafile
    DeleteDC(dc);
    DeleteMetaFile(mf);
}

}  // namespace
