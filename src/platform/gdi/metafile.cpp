// Metafiles. See metafile.h.
//
// A metafile's records are kept as the words of the file, in chunks of whole
// records, so a recording of millions of lines grows without ever being
// copied, and writing it out streams the chunks.
#include "platform/gdi/metafile.h"

#include "platform/gdi/wmf.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kChunkWords = 1 << 16;

struct MetafileData {
    std::vector<std::vector<WORD>> chunks;  // whole records: size (2 words), function, parameters
    WmfCounts counts;
    std::uint64_t recordWords = 0;

    std::uint64_t fileWords() const { return 9 + recordWords + kRecordHeadWords; }
    std::uint64_t fileBytes() const { return 2 * fileWords(); }

    void append(WORD function, std::span<const WORD> params) {
        const std::size_t words = kRecordHeadWords + params.size();
        if (chunks.empty() || chunks.back().capacity() - chunks.back().size() < words) {
            chunks.emplace_back().reserve(std::max(kChunkWords, words));
        }
        std::vector<WORD>& chunk = chunks.back();
        chunk.push_back(LOWORD(static_cast<DWORD>(words)));
        chunk.push_back(HIWORD(static_cast<DWORD>(words)));
        chunk.push_back(function);
        chunk.insert(chunk.end(), params.begin(), params.end());
        counts.add(function, params);
        recordWords += words;
    }

    // Calls visit(function, params) for every record in order.
    template <typename F>
    void forEachRecord(F&& visit) const {
        for (const std::vector<WORD>& chunk : chunks) {
            std::size_t at = 0;
            while (at + kRecordHeadWords <= chunk.size()) {
                const std::size_t words = MAKELONG(chunk[at], chunk[at + 1]);
                visit(chunk[at + 2], std::span<const WORD>(chunk.data() + at + kRecordHeadWords, words - kRecordHeadWords));
                at += words;
            }
        }
    }

    // Calls out(bytes) with the whole file, piece by piece.
    template <typename F>
    bool write(F&& out) const {
        const auto header = EncodeWmfHeader(static_cast<DWORD>(fileWords()), counts);
        if (!out(std::span<const BYTE>(header))) return false;
        std::vector<BYTE> bytes;
        for (const std::vector<WORD>& chunk : chunks) {
            if constexpr (std::endian::native == std::endian::little) {
                // The words in memory are already the file's bytes.
                if (!out(std::span<const BYTE>(reinterpret_cast<const BYTE*>(chunk.data()), 2 * chunk.size())))
                    return false;
                continue;
            }
            bytes.resize(2 * chunk.size());
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                bytes[2 * i] = static_cast<BYTE>(chunk[i] & 0xFF);
                bytes[2 * i + 1] = static_cast<BYTE>(chunk[i] >> 8);
            }
            if (!out(std::span<const BYTE>(bytes))) return false;
        }
        return out(std::span<const BYTE>(kWmfEndRecord));
    }
};

std::shared_ptr<const MetafileData> decode(std::span<const BYTE> bytes) {
    std::optional<std::vector<WORD>> records = DecodeWmfRecords(bytes);
    if (!records) return nullptr;
    auto data = std::make_shared<MetafileData>();
    data->recordWords = records->size();
    data->chunks.push_back(std::move(*records));
    data->forEachRecord([&](WORD function, std::span<const WORD> params) { data->counts.add(function, params); });
    return data;
}

class Recorder : public RecordSink {
public:
    explicit Recorder(std::string file) : file_(std::move(file)) {}
    void record(WORD function, std::span<const WORD> params) override { data_->append(function, params); }

    const std::string& file() const { return file_; }
    std::shared_ptr<MetafileData> data() { return data_; }

private:
    std::string file_;  // empty: a memory recording
    std::shared_ptr<MetafileData> data_ = std::make_shared<MetafileData>();
};

// Writes data to path through a temporary file beside it, renamed over it
// only once complete. errno tells why on failure.
bool writeFile(const MetafileData& data, const char* path) {
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    ok = ok && data.write([fd](std::span<const BYTE> bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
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

bool readFile(const char* path, std::vector<BYTE>& out) {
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

// Plays records onto a context, keeping the metafile's object table and
// how many states it saved, and undoes both at the end.
class Player {
public:
    explicit Player(HDC dc)
        : dc_(dc),
          pen_(GetCurrentObject(dc, OBJ_PEN)),
          brush_(GetCurrentObject(dc, OBJ_BRUSH)),
          font_(GetCurrentObject(dc, OBJ_FONT)) {}

    ~Player() {
        if (saves_ > 0) RestoreDC(dc_, -saves_);
        for (auto [kind, object] : {std::pair{OBJ_PEN, pen_}, {OBJ_BRUSH, brush_}, {OBJ_FONT, font_}})
            if (GetCurrentObject(dc_, kind) != object) SelectObject(dc_, object);
        for (HGDIOBJ object : table_)
            if (object != nullptr) DeleteObject(object);
        for (HGDIOBJ object : retired_) DeleteObject(object);
    }

    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void perform(WORD function, std::span<const WORD> p);

private:
    // Parameter i as a signed 16-bit value.
    static int s(std::span<const WORD> p, std::size_t i) { return static_cast<std::int16_t>(p[i]); }
    static COLORREF color(std::span<const WORD> p, std::size_t i) { return MAKELONG(p[i], p[i + 1]) & 0x00FFFFFF; }

    void create(HGDIOBJ object) {
        const std::optional<WORD> slot = slots_.take();
        if (!slot) {
            DeleteObject(object);
            return;
        }
        if (*slot >= table_.size()) table_.resize(*slot + 1u, nullptr);
        table_[*slot] = object;
    }

    HGDIOBJ at(WORD index) const { return index < table_.size() ? table_[index] : nullptr; }

    std::vector<POINT> points(std::span<const WORD> p, std::size_t from, std::size_t count) const {
        std::vector<POINT> out(count);
        for (std::size_t i = 0; i < count; ++i) out[i] = {s(p, from + 2 * i), s(p, from + 2 * i + 1)};
        return out;
    }

    static std::string text(std::span<const WORD> p, std::size_t from, std::size_t length) {
        std::string out(length, '\0');
        for (std::size_t i = 0; i < length; ++i) {
            const WORD w = p[from + i / 2];
            out[i] = static_cast<char>(i % 2 == 0 ? (w & 0xFF) : (w >> 8));
        }
        return out;
    }

    HDC dc_;
    HGDIOBJ pen_, brush_, font_;  // what dc held before
    int saves_ = 0;               // states the metafile saved and has not restored
    ObjectSlots slots_;
    std::vector<HGDIOBJ> table_;
    std::vector<HGDIOBJ> retired_;  // deleted by the metafile while still selected
};

void Player::perform(WORD function, std::span<const WORD> p) {
    const std::size_t n = p.size();
    switch (function) {
    case META_SETBKCOLOR: if (n >= 2) SetBkColor(dc_, color(p, 0)); break;
    case META_SETTEXTCOLOR: if (n >= 2) SetTextColor(dc_, color(p, 0)); break;
    case META_SETBKMODE: if (n >= 1) SetBkMode(dc_, s(p, 0)); break;
    case META_SETMAPMODE: if (n >= 1) SetMapMode(dc_, s(p, 0)); break;
    case META_SETPOLYFILLMODE: if (n >= 1) SetPolyFillMode(dc_, s(p, 0)); break;
    case META_SETTEXTALIGN: if (n >= 1) SetTextAlign(dc_, p[0]); break;
    case META_SETWINDOWORG: if (n >= 2) SetWindowOrg(dc_, s(p, 1), s(p, 0)); break;
    case META_SETWINDOWEXT: if (n >= 2) SetWindowExt(dc_, s(p, 1), s(p, 0)); break;
    case META_SETVIEWPORTORG: if (n >= 2) SetViewportOrg(dc_, s(p, 1), s(p, 0)); break;
    case META_SETVIEWPORTEXT: if (n >= 2) SetViewportExt(dc_, s(p, 1), s(p, 0)); break;
    case META_OFFSETWINDOWORG: if (n >= 2) OffsetWindowOrg(dc_, s(p, 1), s(p, 0)); break;
    case META_OFFSETVIEWPORTORG: if (n >= 2) OffsetViewportOrg(dc_, s(p, 1), s(p, 0)); break;
    case META_SCALEWINDOWEXT: if (n >= 4) ScaleWindowExt(dc_, s(p, 3), s(p, 2), s(p, 1), s(p, 0)); break;
    case META_SCALEVIEWPORTEXT: if (n >= 4) ScaleViewportExt(dc_, s(p, 3), s(p, 2), s(p, 1), s(p, 0)); break;
    case META_MOVETO: if (n >= 2) MoveTo(dc_, s(p, 1), s(p, 0)); break;
    case META_LINETO: if (n >= 2) LineTo(dc_, s(p, 1), s(p, 0)); break;
    case META_INTERSECTCLIPRECT: if (n >= 4) IntersectClipRect(dc_, s(p, 3), s(p, 2), s(p, 1), s(p, 0)); break;
    case META_EXCLUDECLIPRECT: if (n >= 4) ExcludeClipRect(dc_, s(p, 3), s(p, 2), s(p, 1), s(p, 0)); break;
    case META_RECTANGLE: if (n >= 4) Rectangle(dc_, s(p, 3), s(p, 2), s(p, 1), s(p, 0)); break;
    case META_ELLIPSE: if (n >= 4) Ellipse(dc_, s(p, 3), s(p, 2), s(p, 1), s(p, 0)); break;
    case META_ROUNDRECT:
        if (n >= 6) RoundRect(dc_, s(p, 5), s(p, 4), s(p, 3), s(p, 2), s(p, 1), s(p, 0));
        break;
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        if (n < 8) break;
        auto draw = function == META_ARC ? Arc : function == META_PIE ? Pie : Chord;
        draw(dc_, s(p, 7), s(p, 6), s(p, 5), s(p, 4), s(p, 3), s(p, 2), s(p, 1), s(p, 0));
        break;
    }
    case META_POLYLINE:
    case META_POLYGON: {
        if (n < 1) break;
        const std::size_t count = p[0];
        if (n < 1 + 2 * count) break;
        const std::vector<POINT> pts = points(p, 1, count);
        if (function == META_POLYLINE) {
            Polyline(dc_, pts.data(), static_cast<int>(count));
        } else {
            Polygon(dc_, pts.data(), static_cast<int>(count));
        }
        break;
    }
    case META_POLYPOLYGON: {
        if (n < 1) break;
        const std::size_t polygons = p[0];
        if (polygons == 0 || n < 1 + polygons) break;
        std::size_t total = 0;
        std::vector<int> counts(polygons);
        for (std::size_t i = 0; i < polygons; ++i) {
            counts[i] = p[1 + i];
            total += p[1 + i];
        }
        if (n < 1 + polygons + 2 * total) break;
        const std::vector<POINT> pts = points(p, 1 + polygons, total);
        PolyPolygon(dc_, pts.data(), counts.data(), static_cast<int>(polygons));
        break;
    }
    case META_TEXTOUT: {
        if (n < 1) break;
        const std::size_t length = p[0];
        const std::size_t words = (length + 1) / 2;
        if (s(p, 0) < 0 || n < 1 + words + 2) break;
        const std::string string = text(p, 1, length);
        TextOut(dc_, s(p, 1 + words + 1), s(p, 1 + words), string.data(), static_cast<int>(length));
        break;
    }
    case META_EXTTEXTOUT: {
        if (n < 4) break;
        const std::size_t length = p[2];
        const UINT options = p[3];
        std::size_t at = 4;
        RECT rect{};
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (hasRect) {
            if (n < 8) break;
            rect = {s(p, 4), s(p, 5), s(p, 6), s(p, 7)};
            at = 8;
        }
        if (s(p, 2) < 0 || n < at + (length + 1) / 2) break;
        const std::string string = text(p, at, length);
        ExtTextOut(dc_, s(p, 1), s(p, 0), options, hasRect ? &rect : nullptr, string.data(),
                   static_cast<UINT>(length), nullptr);
        break;
    }
    case META_SAVEDC:
        if (SaveDC(dc_) > 0) ++saves_;
        break;
    case META_RESTOREDC: {
        if (n < 1) break;
        const int which = s(p, 0);
        // Only states this metafile saved may be restored; a positive number
        // counts the metafile's own saves, 1 being its first.
        const int back = which < 0 ? -which : saves_ - which + 1;
        if (which == 0 || back < 1 || back > saves_) break;
        if (RestoreDC(dc_, -back)) saves_ -= back;
        break;
    }
    case META_SELECTOBJECT:
        if (n >= 1 && at(p[0]) != nullptr) SelectObject(dc_, at(p[0]));
        break;
    case META_DELETEOBJECT: {
        if (n < 1) break;
        HGDIOBJ object = at(p[0]);
        if (object == nullptr) break;
        table_[p[0]] = nullptr;
        slots_.release(p[0]);
        if (!DeleteObject(object)) retired_.push_back(object);
        break;
    }
    case META_CREATEPENINDIRECT: {
        if (n < 5) {
            create(CreatePlaceholderObject());
            break;
        }
        const LOGPEN pen{p[0], {s(p, 1), s(p, 2)}, color(p, 3)};
        create(CreatePenIndirect(&pen));
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        if (n < 4) {
            create(CreatePlaceholderObject());
            break;
        }
        const LOGBRUSH brush{p[0], color(p, 1), s(p, 3)};
        create(CreateBrushIndirect(&brush));
        break;
    }
    case META_CREATEFONTINDIRECT: {
        if (n < 9) {
            create(CreatePlaceholderObject());
            break;
        }
        LOGFONT font{};
        font.lfHeight = s(p, 0);
        font.lfWidth = s(p, 1);
        font.lfEscapement = s(p, 2);
        font.lfOrientation = s(p, 3);
        font.lfWeight = s(p, 4);
        font.lfItalic = static_cast<BYTE>(p[5] & 0xFF);
        font.lfUnderline = static_cast<BYTE>(p[5] >> 8);
        font.lfStrikeOut = static_cast<BYTE>(p[6] & 0xFF);
        font.lfCharSet = static_cast<BYTE>(p[6] >> 8);
        font.lfOutPrecision = static_cast<BYTE>(p[7] & 0xFF);
        font.lfClipPrecision = static_cast<BYTE>(p[7] >> 8);
        font.lfQuality = static_cast<BYTE>(p[8] & 0xFF);
        font.lfPitchAndFamily = static_cast<BYTE>(p[8] >> 8);
        const std::size_t faceBytes = std::min<std::size_t>(2 * (n - 9), LF_FACESIZE - 1);
        const std::string face = text(p, 9, faceBytes);
        std::memcpy(font.lfFaceName, face.c_str(), strnlen(face.c_str(), faceBytes));
        create(CreateFontIndirect(&font));
        break;
    }
    default:
        if (IsObjectCreation(function)) create(CreatePlaceholderObject());
        break;
    }
}

}  // namespace

struct MetafileObject {
    std::shared_ptr<const MetafileData> data;
};

namespace {

HMETAFILE handle(std::shared_ptr<const MetafileData> data) {
    return std::make_unique<MetafileObject>(MetafileObject{std::move(data)}).release();  // until DeleteMetaFile
}

}  // namespace

HDC CreateMetaFile(const char* file) { return CreateRecordingDC(std::make_unique<Recorder>(file == nullptr ? "" : file)); }

HMETAFILE CloseMetaFile(HDC dc) {
    std::unique_ptr<RecordSink> sink = TakeRecordingSink(dc);
    auto* recorder = dynamic_cast<Recorder*>(sink.get());
    if (recorder == nullptr) return nullptr;
    std::shared_ptr<const MetafileData> data = recorder->data();
    if (!recorder->file().empty() && !writeFile(*data, recorder->file().c_str())) return nullptr;
    return handle(std::move(data));
}

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
    if (dc == nullptr || metafile == nullptr) return FALSE;
    Player player(dc);
    metafile->data->forEachRecord([&](WORD function, std::span<const WORD> params) { player.perform(function, params); });
    return TRUE;
}

HMETAFILE CopyMetaFile(HMETAFILE metafile, const char* file) {
    if (metafile == nullptr) return nullptr;
    if (file != nullptr && !writeFile(*metafile->data, file)) return nullptr;
    return handle(metafile->data);
}

HMETAFILE GetMetaFile(const char* file) {
    if (file == nullptr) return nullptr;
    std::vector<BYTE> bytes;
    if (!readFile(file, bytes)) return nullptr;
    std::shared_ptr<const MetafileData> data = decode(bytes);
    if (data == nullptr) {
        errno = 0;
        return nullptr;
    }
    return handle(std::move(data));
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    if (metafile == nullptr) return FALSE;
    std::unique_ptr<MetafileObject> owned(metafile);
    return TRUE;
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* buffer) {
    if (metafile == nullptr) return 0;
    const std::uint64_t bytes = metafile->data->fileBytes();
    if (bytes > 0xFFFFFFFFu) return 0;
    if (buffer == nullptr) return static_cast<UINT>(bytes);
    if (size < bytes) return 0;
    auto* out = static_cast<BYTE*>(buffer);
    metafile->data->write([&out](std::span<const BYTE> piece) {
        out = std::copy(piece.begin(), piece.end(), out);
        return true;
    });
    return static_cast<UINT>(bytes);
}

HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* data) {
    if (data == nullptr) return nullptr;
    std::shared_ptr<const MetafileData> decoded = decode(std::span<const BYTE>(data, size));
    return decoded == nullptr ? nullptr : handle(std::move(decoded));
}

std::vector<BYTE> PlaceableMetaFileBits(HMETAFILE metafile, const RECT& bounds, WORD unitsPerInch) {
    const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
    if (size == 0) return {};
    const auto header = EncodePlaceableHeader(bounds, unitsPerInch);
    std::vector<BYTE> out(header.begin(), header.end());
    out.resize(header.size() + size);
    GetMetaFileBitsEx(metafile, size, out.data() + header.size());
    return out;
}
