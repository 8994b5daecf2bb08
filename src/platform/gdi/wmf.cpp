// The WMF file format. See wmf.h.
#include "platform/gdi/wmf.h"

#include <algorithm>
#include <cstring>

namespace {

// Object indices are 16-bit, so no table needs more slots than this.
constexpr std::size_t kMaxSlots = 0x10000;

void put16(BYTE* out, WORD v) {
    // Little-endian: 0x1234 is stored as 0x34, 0x12.
    out[0] = static_cast<BYTE>(v & 0xFF);
    out[1] = static_cast<BYTE>(v >> 8);
}

void put32(BYTE* out, DWORD v) {
    put16(out, LOWORD(v));
    put16(out + 2, HIWORD(v));
}

WORD get16(std::span<const BYTE> bytes, std::size_t at) {
    // The caller must ensure at + 1 is within bytes.
    return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

// The low word comes first, matching put32.
DWORD get32(std::span<const BYTE> bytes, std::size_t at) { return MAKELONG(get16(bytes, at), get16(bytes, at + 2)); }

}  // namespace

// Each record listed here takes a slot in the player's object table, which WmfCounts simulates.
bool IsObjectCreation(WORD function) {
    switch (function) {
    case META_CREATEPALETTE:
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEPATTERNBRUSH:
    case META_CREATEPENINDIRECT:
    case META_CREATEFONTINDIRECT:
    case META_CREATEBRUSHINDIRECT:
    case META_CREATEREGION:
        return true;
    default:
        return false;
    }
}

std::optional<WORD> ObjectSlots::take() {
    // A freed slot is reused before the table grows. Once 0x10000 slots are in use and none is
    // free, take fails.
    if (!free_.empty()) {
        const WORD slot = *free_.begin();
        free_.erase(free_.begin());
        return slot;
    }
    if (size_ >= kMaxSlots) return std::nullopt;
    return static_cast<WORD>(size_++);
}

bool ObjectSlots::release(WORD slot) {
    // Rejects slots never handed out or already free, so a repeated delete does not lower the
    // count twice.
    if (slot >= size_ || free_.contains(slot)) return false;
    free_.insert(slot);
    return true;
}

void WmfCounts::add(WORD function, std::span<const WORD> params) {
    // The size of the largest record, counted in words with its head, goes into the header.
    maxRecord_ = std::max<DWORD>(maxRecord_, static_cast<DWORD>(kRecordHeadWords + params.size()));
    if (IsObjectCreation(function)) {
        // The largest number of slots in use at once becomes the header's object count; a creation
        // that finds the table full does not raise it.
        slots_.take();
        highestSlots_ = std::max(highestSlots_, slots_.inUse());
    } else if (function == META_DELETEOBJECT && !params.empty()) {
        slots_.release(params[0]);
    }
}

std::array<BYTE, kWmfHeaderBytes> EncodeWmfHeader(DWORD totalWords, const WmfCounts& counts) {
    std::array<BYTE, kWmfHeaderBytes> h{};
    put16(&h[0], 1);       // mtType: memory metafile, which every reader accepts
    put16(&h[2], 9);       // mtHeaderSize in words
    put16(&h[4], 0x0300);  // mtVersion
    // totalWords is the whole file's size in words, header included.
    put32(&h[6], totalWords);
    put16(&h[10], counts.objects());
    put32(&h[12], counts.maxRecord());
    put16(&h[16], 0);  // mtNoParameters
    return h;
}

std::array<BYTE, kPlaceableHeaderBytes> EncodePlaceableHeader(const RECT& bounds, WORD unitsPerInch) {
    std::array<BYTE, kPlaceableHeaderBytes> h{};
    put32(&h[0], kPlaceableKey);
    put16(&h[4], 0);  // handle
    // Negative bounds wrap to their 16-bit two's-complement form.
    put16(&h[6], static_cast<WORD>(bounds.left));
    put16(&h[8], static_cast<WORD>(bounds.top));
    put16(&h[10], static_cast<WORD>(bounds.right));
    put16(&h[12], static_cast<WORD>(bounds.bottom));
    put16(&h[14], unitsPerInch);
    put32(&h[16], 0);  // reserved
    WORD checksum = 0;
    // The checksum is the XOR of the ten words before it.
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= get16(h, i);
    put16(&h[20], checksum);
    return h;
}

std::optional<std::vector<WORD>> DecodeWmfRecords(std::span<const BYTE> bytes) {
    // A placeable header is skipped whole; its bounds and checksum are not read.
    if (bytes.size() >= 4 && get32(bytes, 0) == kPlaceableKey) {
        if (bytes.size() < kPlaceableHeaderBytes) return std::nullopt;
        bytes = bytes.subspan(kPlaceableHeaderBytes);
    }
    if (bytes.size() < kWmfHeaderBytes) return std::nullopt;
    const WORD type = get16(bytes, 0);
    const WORD headerWords = get16(bytes, 2);
    // Type 1 or 2 is accepted, and the header must be nine words long.
    if ((type != 1 && type != 2) || headerWords != 9) return std::nullopt;

    std::vector<WORD> records;
    std::size_t at = kWmfHeaderBytes;
    // Parsing stops when fewer than a record head's bytes remain, at a size below a head, or at
    // the end record, which is not copied. The 18-byte header is not part of the output.
    while (bytes.size() - at >= 2 * kRecordHeadWords) {
        const DWORD size = get32(bytes, at);
        const WORD function = get16(bytes, at + 4);
        if (size < kRecordHeadWords || function == META_EOF) break;
        const std::size_t available = (bytes.size() - at) / 2;
        // A record running past the end is cut to the words present, and its stored size is
        // rewritten to match: 10 bytes left for a record claiming 8 words gives 5. An odd trailing
        // byte is ignored.
        const std::size_t words = std::min<std::size_t>(size, available);
        records.push_back(LOWORD(static_cast<DWORD>(words)));
        records.push_back(HIWORD(static_cast<DWORD>(words)));
        // Words from index 2 on, that is the function and then the parameters, are copied as they
        // are, so each output record keeps the file's layout.
        for (std::size_t i = 2; i < words; ++i) records.push_back(get16(bytes, at + 2 * i));
        at += 2 * words;
    }
    return records;
}

namespace wmf {

namespace {

// Bytes packed two to a word, low byte first, the last padded with zero.
void appendBytes(std::vector<WORD>& out, const char* bytes, std::size_t length) {
    // For example, the bytes 0x41 0x42 0x43 become 0x4241 and then 0x0043.
    for (std::size_t i = 0; i < length; i += 2) {
        const BYTE lo = static_cast<BYTE>(bytes[i]);
        const BYTE hi = i + 1 < length ? static_cast<BYTE>(bytes[i + 1]) : 0;
        out.push_back(static_cast<WORD>(lo | (hi << 8)));
    }
}

// length bytes packed as appendBytes packs them, from word from on.
std::string bytesAt(std::span<const WORD> p, std::size_t from, std::size_t length) {
    // p must hold from + (length + 1) / 2 words; the decoders check this before calling.
    std::string out(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        const WORD w = p[from + i / 2];
        out[i] = static_cast<char>(i % 2 == 0 ? (w & 0xFF) : (w >> 8));
    }
    return out;
}

void appendPoints(std::vector<WORD>& out, std::span<const POINT> points) {
    for (const POINT& point : points) {
        out.push_back(word(point.x));
        out.push_back(word(point.y));
    }
}

std::vector<POINT> pointsAt(std::span<const WORD> p, std::size_t from, std::size_t count) {
    std::vector<POINT> out(count);
    // Each point takes two words, x first.
    for (std::size_t i = 0; i < count; ++i) out[i] = {signedAt(p, from + 2 * i), signedAt(p, from + 2 * i + 1)};
    return out;
}

WORD bytePair(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }

}  // namespace

std::vector<WORD> EncodePoints(std::span<const POINT> points) {
    std::vector<WORD> out;
    // The parameters are the point count followed by x, y pairs.
    out.reserve(1 + 2 * points.size());  // one allocation for the record's parameters
    out.push_back(word(static_cast<int>(points.size())));
    appendPoints(out, points);
    return out;
}

std::optional<std::vector<POINT>> DecodePoints(std::span<const WORD> p) {
    if (p.size() < 1) return std::nullopt;
    const std::size_t count = p[0];
    // The count is read unsigned, and the record must hold all 2 × count words.
    if (p.size() < 1 + 2 * count) return std::nullopt;
    return pointsAt(p, 1, count);
}

std::vector<WORD> EncodePolyPolygon(std::span<const POINT> points, std::span<const int> counts) {
    // The polygon count, then one count per polygon, then every point in order.
    std::vector<WORD> out{word(static_cast<int>(counts.size()))};
    for (int count : counts) out.push_back(word(count));
    appendPoints(out, points);
    return out;
}

std::optional<PolyPolygonShape> DecodePolyPolygon(std::span<const WORD> p) {
    if (p.size() < 1) return std::nullopt;
    const std::size_t polygons = p[0];
    // Zero polygons are rejected, and the points are checked against the sum of all counts.
    if (polygons == 0 || p.size() < 1 + polygons) return std::nullopt;
    std::size_t total = 0;
    std::vector<int> counts(polygons);
    for (std::size_t i = 0; i < polygons; ++i) {
        counts[i] = p[1 + i];
        total += p[1 + i];
    }
    if (p.size() < 1 + polygons + 2 * total) return std::nullopt;
    return PolyPolygonShape{pointsAt(p, 1 + polygons, total), std::move(counts)};
}

std::vector<WORD> EncodeTextOut(POINT at, std::string_view text) {
    std::vector<WORD> out{word(static_cast<int>(text.size()))};
    appendBytes(out, text.data(), text.size());
    // The position follows the text, y before x.
    out.push_back(word(at.y));
    out.push_back(word(at.x));
    return out;
}

std::optional<Text> DecodeTextOut(std::span<const WORD> p) {
    if (p.size() < 1) return std::nullopt;
    const std::size_t length = p[0];
    // For example, length 5 packs into 3 words, so y is at 4, x at 5, and the record needs 6
    // words.
    const std::size_t words = (length + 1) / 2;
    if (signedAt(p, 0) < 0 || p.size() < 1 + words + 2) return std::nullopt;
    return Text{{signedAt(p, 1 + words + 1), signedAt(p, 1 + words)}, bytesAt(p, 1, length), 0, std::nullopt};
}

std::vector<WORD> EncodeExtTextOut(POINT at, UINT options, const RECT* rect, std::string_view text, const int* dx) {
    std::vector<WORD> out{word(at.y), word(at.x), word(static_cast<int>(text.size())), word(static_cast<int>(options))};
    // The rectangle is written only when one is given and the options ask for opaquing or
    // clipping.
    if (rect != nullptr && (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0) {
        for (int v : {rect->left, rect->top, rect->right, rect->bottom}) out.push_back(word(v));
    }
    appendBytes(out, text.data(), text.size());
    if (dx != nullptr) {
        // dx must hold one value per text byte.
        for (std::size_t i = 0; i < text.size(); ++i) out.push_back(word(dx[i]));
    }
    return out;
}

std::optional<Text> DecodeExtTextOut(std::span<const WORD> p) {
    if (p.size() < 4) return std::nullopt;
    const std::size_t length = p[2];
    Text out{{signedAt(p, 1), signedAt(p, 0)}, {}, p[3], std::nullopt};
    std::size_t at = 4;
    // A rectangle is read whenever the options name opaquing or clipping, taking words 4 to 7.
    if ((out.options & (ETO_OPAQUE | ETO_CLIPPED)) != 0) {
        if (p.size() < 8) return std::nullopt;
        out.rect = RECT{signedAt(p, 4), signedAt(p, 5), signedAt(p, 6), signedAt(p, 7)};
        at = 8;
    }
    if (signedAt(p, 2) < 0 || p.size() < at + (length + 1) / 2) return std::nullopt;
    // Any spacing values after the text are not decoded.
    out.text = bytesAt(p, at, length);
    return out;
}

std::vector<WORD> EncodeFont(const LOGFONT& f) {
    std::vector<WORD> out = {word(f.lfHeight), word(f.lfWidth), word(f.lfEscapement), word(f.lfOrientation),
                             word(f.lfWeight), bytePair(f.lfItalic, f.lfUnderline),
                             bytePair(f.lfStrikeOut, f.lfCharSet), bytePair(f.lfOutPrecision, f.lfClipPrecision),
                             bytePair(f.lfQuality, f.lfPitchAndFamily)};
    // The name (at most LF_FACESIZE - 1 bytes) and a zero byte.
    char face[LF_FACESIZE] = {};
    // The face is cut to LF_FACESIZE - 1 bytes so the zero byte always fits: a five-byte name
    // packs six bytes into 3 words, giving 12 words in all.
    const std::size_t length = strnlen(f.lfFaceName, LF_FACESIZE - 1);
    std::memcpy(face, f.lfFaceName, length);
    appendBytes(out, face, length + 1);
    return out;
}

std::optional<LOGFONT> DecodeFont(std::span<const WORD> p) {
    if (p.size() < 9) return std::nullopt;
    LOGFONT font{};
    font.lfHeight = signedAt(p, 0);
    font.lfWidth = signedAt(p, 1);
    font.lfEscapement = signedAt(p, 2);
    font.lfOrientation = signedAt(p, 3);
    font.lfWeight = signedAt(p, 4);
    font.lfItalic = static_cast<BYTE>(p[5] & 0xFF);
    font.lfUnderline = static_cast<BYTE>(p[5] >> 8);
    font.lfStrikeOut = static_cast<BYTE>(p[6] & 0xFF);
    font.lfCharSet = static_cast<BYTE>(p[6] >> 8);
    font.lfOutPrecision = static_cast<BYTE>(p[7] & 0xFF);
    font.lfClipPrecision = static_cast<BYTE>(p[7] >> 8);
    font.lfQuality = static_cast<BYTE>(p[8] & 0xFF);
    font.lfPitchAndFamily = static_cast<BYTE>(p[8] >> 8);
    // The face is limited by the words present and by LF_FACESIZE - 1 bytes.
    const std::size_t faceBytes = std::min<std::size_t>(2 * (p.size() - 9), LF_FACESIZE - 1);
    const std::string face = bytesAt(p, 9, faceBytes);
    // Copying stops at the first zero byte; since font starts zeroed and at most LF_FACESIZE - 1
    // bytes are copied, lfFaceName stays terminated.
    std::memcpy(font.lfFaceName, face.c_str(), strnlen(face.c_str(), faceBytes));
    return font;
}

}  // namespace wmf
