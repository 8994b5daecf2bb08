// The Windows metafile (WMF) file format, as bytes: the 18-byte header, the
// optional 22-byte placeable header in front of it, and records of 16-bit
// words (a 32-bit size in words, a function number, parameters). It decodes
// untrusted bytes into bounded records and encodes headers; it knows nothing
// of drawing, which metafile.h does with these records.
#pragma once

#include "platform/base/types.h"

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <vector>

inline constexpr std::size_t kWmfHeaderBytes = 18;
inline constexpr std::size_t kPlaceableHeaderBytes = 22;
inline constexpr DWORD kPlaceableKey = 0x9AC6CDD7;
inline constexpr WORD kRecordHeadWords = 3;  // 32-bit size and function number
inline constexpr WORD META_EOF = 0x0000;

// True for the records that put a new object into the lowest free slot of
// the object table.
bool IsObjectCreation(WORD function);

// The object table's slots: a creation takes the lowest free one. At most
// 65536 slots, as object indices are 16-bit.
class ObjectSlots {
public:
    // The slot taken, or nullopt when the table is full.
    std::optional<WORD> take();
    // Frees slot; false when it was not in use.
    bool release(WORD slot);
    std::size_t inUse() const { return size_ - free_.size(); }

private:
    std::set<WORD> free_;   // free slots below size_
    std::size_t size_ = 0;  // slots ever taken
};

// The header fields that depend on the records: how many object slots the
// records use at most, and the largest record in words (the end record
// included). Fed every record in order.
class WmfCounts {
public:
    void add(WORD function, std::span<const WORD> params);
    WORD objects() const { return static_cast<WORD>(std::min<std::size_t>(highestSlots_, 0xFFFF)); }
    DWORD maxRecord() const { return maxRecord_; }

private:
    ObjectSlots slots_;
    std::size_t highestSlots_ = 0;  // most slots in use at one time
    DWORD maxRecord_ = kRecordHeadWords;
};

// The 18-byte header of a file of totalWords words (header, records and end
// record), with the counts of its records.
std::array<BYTE, kWmfHeaderBytes> EncodeWmfHeader(DWORD totalWords, const WmfCounts& counts);

// The 22-byte placeable header: bounding box in units, unitsPerInch units to the inch.
std::array<BYTE, kPlaceableHeaderBytes> EncodePlaceableHeader(const RECT& bounds, WORD unitsPerInch);

// The three words of the end record.
inline constexpr std::array<BYTE, 6> kWmfEndRecord = {3, 0, 0, 0, 0, 0};

// The records of a metafile file, each as its words (size, function,
// parameters) with the size rewritten to the words actually present.
// Accepts mtType 1 and 2 with a 9-word header, with or without a placeable
// header in front. Reading stops at the end record, at a record size below 3,
// and at the end of the data (a record running past it keeps what is there).
// nullopt when bytes do not begin like a metafile.
std::optional<std::vector<WORD>> DecodeWmfRecords(std::span<const BYTE> bytes);
