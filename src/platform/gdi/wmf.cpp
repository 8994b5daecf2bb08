// The WMF file format. See wmf.h.
#include "platform/gdi/wmf.h"

#include <algorithm>

namespace {

constexpr WORD kDeleteObject = 0x01F0;
// Object indices are 16-bit, so no table needs more slots than this.
constexpr std::size_t kMaxSlots = 0x10000;

void put16(BYTE* out, WORD v) {
    out[0] = static_cast<BYTE>(v & 0xFF);
    out[1] = static_cast<BYTE>(v >> 8);
}

void put32(BYTE* out, DWORD v) {
    put16(out, LOWORD(v));
    put16(out + 2, HIWORD(v));
}

WORD get16(std::span<const BYTE> bytes, std::size_t at) {
    return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8));
}

DWORD get32(std::span<const BYTE> bytes, std::size_t at) { return MAKELONG(get16(bytes, at), get16(bytes, at + 2)); }

}  // namespace

bool IsObjectCreation(WORD function) {
    switch (function) {
    case 0x00F7:  // CREATEPALETTE
    case 0x0142:  // DIBCREATEPATTERNBRUSH
    case 0x01F9:  // CREATEPATTERNBRUSH
    case 0x02FA:  // CREATEPENINDIRECT
    case 0x02FB:  // CREATEFONTINDIRECT
    case 0x02FC:  // CREATEBRUSHINDIRECT
    case 0x06FF:  // CREATEREGION
        return true;
    default:
        return false;
    }
}

std::optional<WORD> ObjectSlots::take() {
    if (!free_.empty()) {
        const WORD slot = *free_.begin();
        free_.erase(free_.begin());
        return slot;
    }
    if (size_ >= kMaxSlots) return std::nullopt;
    return static_cast<WORD>(size_++);
}

bool ObjectSlots::release(WORD slot) {
    if (slot >= size_ || free_.contains(slot)) return false;
    free_.insert(slot);
    return true;
}

void WmfCounts::add(WORD function, std::span<const WORD> params) {
    maxRecord_ = std::max<DWORD>(maxRecord_, static_cast<DWORD>(kRecordHeadWords + params.size()));
    if (IsObjectCreation(function)) {
        slots_.take();
        highestSlots_ = std::max(highestSlots_, slots_.inUse());
    } else if (function == kDeleteObject && !params.empty()) {
        slots_.release(params[0]);
    }
}

std::array<BYTE, kWmfHeaderBytes> EncodeWmfHeader(DWORD totalWords, const WmfCounts& counts) {
    std::array<BYTE, kWmfHeaderBytes> h{};
    put16(&h[0], 1);       // mtType: memory metafile, which every reader accepts
    put16(&h[2], 9);       // mtHeaderSize in words
    put16(&h[4], 0x0300);  // mtVersion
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
    put16(&h[6], static_cast<WORD>(bounds.left));
    put16(&h[8], static_cast<WORD>(bounds.top));
    put16(&h[10], static_cast<WORD>(bounds.right));
    put16(&h[12], static_cast<WORD>(bounds.bottom));
    put16(&h[14], unitsPerInch);
    put32(&h[16], 0);  // reserved
    WORD checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2) checksum ^= get16(h, i);
    put16(&h[20], checksum);
    return h;
}

std::optional<std::vector<WORD>> DecodeWmfRecords(std::span<const BYTE> bytes) {
    if (bytes.size() >= 4 && get32(bytes, 0) == kPlaceableKey) {
        if (bytes.size() < kPlaceableHeaderBytes) return std::nullopt;
        bytes = bytes.subspan(kPlaceableHeaderBytes);
    }
    if (bytes.size() < kWmfHeaderBytes) return std::nullopt;
    const WORD type = get16(bytes, 0);
    const WORD headerWords = get16(bytes, 2);
    if ((type != 1 && type != 2) || headerWords != 9) return std::nullopt;

    std::vector<WORD> records;
    std::size_t at = kWmfHeaderBytes;
    while (bytes.size() - at >= 2 * kRecordHeadWords) {
        const DWORD size = get32(bytes, at);
        const WORD function = get16(bytes, at + 4);
        if (size < kRecordHeadWords || function == META_EOF) break;
        const std::size_t available = (bytes.size() - at) / 2;
        const std::size_t words = std::min<std::size_t>(size, available);
        records.push_back(LOWORD(static_cast<DWORD>(words)));
        records.push_back(HIWORD(static_cast<DWORD>(words)));
        for (std::size_t i = 2; i < words; ++i) records.push_back(get16(bytes, at + 2 * i));
        at += 2 * words;
    }
    return records;
}
