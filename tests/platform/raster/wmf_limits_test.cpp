// Metafiles at the limits of the format: headers whose fields claim what the
// records do not hold, records after the end record, object indices outside
// the table, more saved states than a context keeps, and counts and sizes
// past 16 bits. Each loads as far as it is sound and plays without reading
// outside a buffer (the sanitizer build runs these too).
#include "platform/gdi/metafile.h"
#include "platform/raster/raster.h"
#include "platform/gdi/wmf.h"
#include "support/temp_dir.h"
#include "support/images.h"
#include "support/wmf.h"

#include <gtest/gtest.h>

#include <QImage>

#include <string>
#include <vector>

namespace {

// The records of a metafile, each as its function and parameters.
std::vector<Words> recordsOf(HMETAFILE mf) { return ::recordsOf(bitsOf(mf)); }

TEST(WmfLimits, HeaderClaimsAreNotTrustedAndRecordsAfterTheEndAreNot) {
    // What the file really holds: a move and a line.
    HDC dc = CreateMetaFile(nullptr);
    MoveTo(dc, 1, 2);
    LineTo(dc, 3, 4);
    HMETAFILE honest = CloseMetaFile(dc);
    const Bytes expected = bitsOf(honest);
    DeleteMetaFile(honest);

    const Bytes plain = metafile({record(META_MOVETO, {2, 1}), record(META_LINETO, {4, 3})});
    auto header = [&](std::size_t word, WORD value) {
        Bytes b = plain;
        b[2 * word] = static_cast<BYTE>(value & 0xFF);
        b[2 * word + 1] = static_cast<BYTE>(value >> 8);
        return b;
    };
    auto both = [&](std::size_t word, WORD value, std::size_t word2, WORD value2) {
        Bytes b = header(word, value);
        b[2 * word2] = static_cast<BYTE>(value2 & 0xFF);
        b[2 * word2 + 1] = static_cast<BYTE>(value2 >> 8);
        return b;
    };
    Bytes placeable = bytesOf({0xCDD7, 0x9AC6, 0, 0x8000, 0x8000, 0x7FFF, 0x7FFF, 0, 0, 0, 0x1234});
    placeable.insert(placeable.end(), plain.begin(), plain.end());
    Bytes trailing = plain;
    const Bytes more = bytesOf(record(META_LINETO, {9, 9}));
    for (int i = 0; i < 3; ++i) trailing.insert(trailing.end(), more.begin(), more.end());

    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"file size 0xFFFFFFFF words", both(3, 0xFFFF, 4, 0xFFFF)},
        {"file size smaller than the header", both(3, 1, 4, 0)},
        {"65535 objects", header(5, 0xFFFF)},
        {"largest record 0xFFFFFFFF words", both(6, 0xFFFF, 7, 0xFFFF)},
        {"largest record shorter than any record", both(6, 1, 7, 0)},
        {"65535 parameters", header(8, 0xFFFF)},
        {"unknown version", header(2, 0xFFFF)},
        {"placeable header with extreme bounds, no units and a wrong checksum", placeable},
        {"records after the end record", trailing},
    };
    TempDir dir;
    for (const Case& c : cases) {
        HMETAFILE fromMemory = SetMetaFileBitsEx(static_cast<UINT>(c.bytes.size()), c.bytes.data());
        HMETAFILE fromFile = GetMetaFile(dir.write("claims.wmf", std::string(c.bytes.begin(), c.bytes.end())).c_str());
        ASSERT_NE(fromMemory, nullptr) << c.what;
        ASSERT_NE(fromFile, nullptr) << c.what;
        EXPECT_EQ(bitsOf(fromMemory), expected) << c.what;
        EXPECT_EQ(bitsOf(fromFile), expected) << c.what;
        DeleteMetaFile(fromMemory);
        DeleteMetaFile(fromFile);
    }
}

// Plays bytes onto a white image, 16 pixels square, and gives the colour of
// pixel (2, y) for each y of rows.
std::vector<QRgb> playedColours(const Bytes& bytes, std::initializer_list<int> rows) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(0xFFFFFFFF);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    HDC dc = CreateRasterDC(image, {});
    PlayMetaFile(dc, mf);
    DeleteDC(dc);
    DeleteMetaFile(mf);
    std::vector<QRgb> out;
    for (int y : rows) out.push_back(image.pixel(2, y));
    return out;
}

// A one-pixel solid pen of colour 0x00BBGGRR.
Words pen(DWORD colour) { return record(META_CREATEPENINDIRECT, {PS_SOLID, 1, 0, LOWORD(colour), HIWORD(colour)}); }
Words select(WORD index) { return record(META_SELECTOBJECT, {index}); }
Words remove(WORD index) { return record(META_DELETEOBJECT, {index}); }
Words lineOnRow(WORD y) { return record(META_POLYLINE, {2, 0, y, 8, y}); }

constexpr QRgb kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kYellow = 0xFFFFFF00;

TEST(WmfLimits, ObjectIndicesOutsideTheTableChangeNothing) {
    const Bytes bytes = metafile({
        pen(RGB(255, 0, 0)),                     // slot 0
        remove(0xFFFF), remove(0x8000), remove(1),  // no such objects
        pen(RGB(0, 255, 0)),                     // slot 1: nothing above was freed
        select(1), lineOnRow(1),
        select(0xFFFF), select(0x8000), select(2),  // no such objects: the pen stays
        lineOnRow(2),
        remove(0), remove(0),                    // the second delete finds nothing
        pen(RGB(0, 0, 255)),                     // slot 0 again
        pen(RGB(255, 255, 0)),                   // slot 2: slot 0 was freed once only
        select(0), lineOnRow(3),
        select(2), lineOnRow(4),
        select(1), lineOnRow(5),
    });
    EXPECT_EQ(playedColours(bytes, {1, 2, 3, 4, 5}), (std::vector<QRgb>{kGreen, kGreen, kBlue, kYellow, kGreen}));
    // The header written for it counts three objects at most at one time.
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    const Bytes bits = bitsOf(mf);
    EXPECT_EQ(bits[10] | bits[11] << 8, 3);
    DeleteMetaFile(mf);
}

TEST(WmfLimits, SavedStatesBeyondTheDepthAContextKeeps) {
    Words saves;
    for (int i = 0; i < 300; ++i) {
        const Words r = record(META_SAVEDC, {});
        saves.insert(saves.end(), r.begin(), r.end());
    }
    const Words shifted = record(META_SETVIEWPORTORG, {8, 0});  // device y moves 8 down
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<QRgb> rows;  // pixels (2, 1) and (2, 9)
    };
    const Case cases[] = {
        // Saves past the depth a context keeps are refused and not counted:
        // restoring the metafile's first save still finds the state before
        // all of them.
        {"300 saves, restore the first", metafile({saves, shifted, record(META_RESTOREDC, {1}), lineOnRow(1)}),
         {kRed, kWhite}},
        {"restore -32768", metafile({saves, shifted, record(META_RESTOREDC, {0x8000}), lineOnRow(1)}), {kWhite, kRed}},
        {"restore 32767", metafile({saves, shifted, record(META_RESTOREDC, {0x7FFF}), lineOnRow(1)}), {kWhite, kRed}},
        // A restore that would reach past the metafile's own saves, into the
        // caller's, is refused.
        {"restore beyond the metafile's saves",
         metafile({record(META_SAVEDC, {}), shifted, record(META_RESTOREDC, {WORD(-2)}), lineOnRow(1)}),
         {kWhite, kRed}},
    };
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    for (const Case& c : cases) {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(kWhite);
        HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(c.bytes.size()), c.bytes.data());
        HDC dc = CreateRasterDC(image, {});
        ASSERT_EQ(SaveDC(dc), 1);  // the caller's own saved state, with the black pen
        SelectObject(dc, red);
        EXPECT_TRUE(PlayMetaFile(dc, mf)) << c.what;
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), red) << c.what;
        EXPECT_TRUE(RestoreDC(dc, -1)) << c.what;
        EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN)) << c.what;
        EXPECT_EQ(SaveDC(dc), 1) << c.what;  // nothing of the metafile's is left
        DeleteDC(dc);
        DeleteMetaFile(mf);
        EXPECT_EQ((std::vector<QRgb>{image.pixel(2, 1), image.pixel(2, 9)}), c.rows) << c.what;
    }
    DeleteObject(red);
}

TEST(WmfLimits, CountsAndSizesPastSixteenBits) {
    // A polyline of 40000 points (a count with the top bit set) and a
    // polypolygon whose counts add up to 80000, every point present: both
    // play whole, and played onto a recording give the same records back.
    Words polyline{40000};
    for (int i = 0; i < 40000; ++i) {
        polyline.push_back(static_cast<WORD>(i % 1000));
        polyline.push_back(static_cast<WORD>(i / 1000));
    }
    Words polypolygon{2, 40000, 40000};
    polypolygon.insert(polypolygon.end(), polyline.begin() + 1, polyline.end());
    polypolygon.insert(polypolygon.end(), polyline.begin() + 1, polyline.end());
    const Bytes bytes = metafile({record(META_POLYLINE, polyline), record(META_POLYPOLYGON, polypolygon)});
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    HDC dc = CreateMetaFile(nullptr);
    PlayMetaFile(dc, mf);
    HMETAFILE replayed = CloseMetaFile(dc);
    std::vector<Words> expected = {{META_POLYLINE}, {META_POLYPOLYGON}};
    expected[0].insert(expected[0].end(), polyline.begin(), polyline.end());
    expected[1].insert(expected[1].end(), polypolygon.begin(), polypolygon.end());
    EXPECT_EQ(recordsOf(replayed), expected);

    // The header's 32-bit fields hold sizes past 16 bits whole.
    const Bytes bits = bitsOf(replayed);
    auto dword = [&](std::size_t at) { return MAKELONG(bits[at] | bits[at + 1] << 8, bits[at + 2] | bits[at + 3] << 8); };
    EXPECT_EQ(dword(6), bits.size() / 2);                 // mtSize in words
    EXPECT_EQ(dword(12), static_cast<DWORD>(3 + polypolygon.size()));  // mtMaxRecord: the polypolygon
    DeleteMetaFile(mf);
    DeleteMetaFile(replayed);

    // More than 65535 records: all of them load and play.
    HDC many = CreateMetaFile(nullptr);
    for (int i = 0; i < 70000; ++i) LineTo(many, i % 1000, i / 1000);
    HMETAFILE recording = CloseMetaFile(many);
    const Bytes recorded = bitsOf(recording);
    HMETAFILE loaded = SetMetaFileBitsEx(static_cast<UINT>(recorded.size()), recorded.data());
    ASSERT_NE(loaded, nullptr);
    const std::vector<Words> records = recordsOf(loaded);
    ASSERT_EQ(records.size(), 70000u);
    EXPECT_EQ(records.back(), (Words{META_LINETO, 69, 999}));
    DeleteMetaFile(recording);
    DeleteMetaFile(loaded);
}

}  // namespace
