// Metafiles as tests build and inspect them: a metafile's bytes, files built
// word by word (including malformed ones), and the records of bytes walked
// one by one.
#pragma once

#include "platform/gdi/metafile.h"
#include "platform/gdi/wmf.h"

#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

using Bytes = std::vector<BYTE>;
using Words = std::vector<WORD>;

// The bytes of a metafile, as GetMetaFileBitsEx gives them.
inline Bytes bitsOf(HMETAFILE mf) {
    Bytes out(GetMetaFileBitsEx(mf, 0, nullptr));
    GetMetaFileBitsEx(mf, static_cast<UINT>(out.size()), out.data());
    return out;
}

// Words as little-endian bytes.
inline Bytes bytesOf(const Words& words) {
    Bytes out;
    for (WORD w : words) {
        out.push_back(static_cast<BYTE>(w & 0xFF));
        out.push_back(static_cast<BYTE>(w >> 8));
    }
    return out;
}

// One record: 32-bit size in words, function, parameters.
inline Words record(WORD function, const Words& params) {
    const DWORD size = static_cast<DWORD>(3 + params.size());
    Words out{LOWORD(size), HIWORD(size), function};
    out.insert(out.end(), params.begin(), params.end());
    return out;
}

// A metafile file from words: the 9-word header (as given: by default one
// that claims nothing) and records, added one by one.
struct WmfBuilder {
    Words words{1, 9, 0x0300, 0, 0, 0, 0, 0, 0};
    WmfBuilder& record(WORD function, const Words& params) {
        const Words r = ::record(function, params);
        words.insert(words.end(), r.begin(), r.end());
        return *this;
    }
    WmfBuilder& end() { return record(META_EOF, {}); }
    Bytes bytes() const { return bytesOf(words); }
};

// A metafile file of records and the end record, behind a header that claims nothing.
inline Bytes metafile(std::initializer_list<Words> records) {
    WmfBuilder builder;
    for (const Words& r : records) builder.words.insert(builder.words.end(), r.begin(), r.end());
    return builder.end().bytes();
}

// The records of metafile bytes, each as its function then its parameters;
// none when the bytes are not a metafile.
inline std::vector<Words> recordsOf(std::span<const BYTE> bytes) {
    const std::optional<Words> words = DecodeWmfRecords(bytes);
    std::vector<Words> out;
    for (std::size_t at = 0; words && at < words->size();) {
        const std::size_t size = MAKELONG((*words)[at], (*words)[at + 1]);
        out.emplace_back(words->begin() + static_cast<long>(at) + 2, words->begin() + static_cast<long>(at + size));
        at += size;
    }
    return out;
}
