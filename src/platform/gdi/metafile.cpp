// Metafiles. See metafile.h.
//
// A metafile's records are kept as the words of the file, in chunks of whole
// records, so a recording of millions of lines grows without ever being
// copied, and writing it out streams the chunks.
#include "platform/gdi/metafile.h"

#include "platform/base/whole_file.h"
#include "platform/gdi/wmf.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>


namespace {

// Each recording chunk holds 1 << 20 = 1,048,576 words (2 MiB). A record larger than that gets a
// chunk of its own, sized to fit it exactly.
constexpr std::size_t kChunkWords = 1 << 20;
// A framed picture's logical units per inch in its placeable header: a
// frame of 30000 units is 300 mm wide, about the width of an A4 page turned.
constexpr WORD kFrameUnitsPerInch = 2540;

// Whole records (size in 2 words, function, parameters): a recording's in
// one allocation filled from the front, or a file's as they were decoded
// (taken over, not copied, and never added to).
struct Chunk {
    // Allocated without zeroing. Only the first size words are ever read, and append writes each
    // record before it raises size.
    std::unique_ptr<WORD[]> words;
    std::size_t size = 0;  // words filled
    std::size_t capacity = 0;
    // Used only when words is null, that is, for a chunk taken over from a decoded file.
    std::vector<WORD> decoded;

    explicit Chunk(std::size_t capacity) : words(std::make_unique_for_overwrite<WORD[]>(capacity)), capacity(capacity) {}
    // A decoded chunk keeps capacity and size at 0. So the room check in append (0 - 0 < words)
    // always fails for it, and a new record never lands in it.
    explicit Chunk(std::vector<WORD> records) : decoded(std::move(records)) {}
    // Picks the filled part of the allocation when there is one, otherwise the whole decoded
    // vector.
    std::span<const WORD> records() const { return words ? std::span<const WORD>(words.get(), size) : decoded; }
};

// Shared by a recorder and every handle made from it, so copies and closed recordings share one
// set of records.
struct MetafileData {
    std::vector<Chunk> chunks;
    // Built up one record at a time, so the header can be encoded at write time without walking
    // the records again.
    WmfCounts counts;
    // Words of all records together, not counting the header or the closing end record.
    std::uint64_t recordWords = 0;
    std::optional<RECT> frame;  // the logical rectangle the picture is drawn in, when it was given one

    // Nine header words, the records, and the end record, which has only a head. The two-parameter
    // path in append writes parameters at out[3], so a head is three words and an empty recording
    // is 9 + 0 + 3 = 12 words.
    std::uint64_t fileWords() const { return 9 + recordWords + kRecordHeadWords; }
    // Excludes any placeable header; GetRecordingSize and GetMetaFileBitsEx report this figure.
    std::uint64_t fileBytes() const { return 2 * fileWords(); }

    void append(WORD function, std::span<const WORD> params) {
        // The size counts the head too. A LineTo with two parameters takes 3 + 2 = 5 words, stored
        // as 5, 0, function, then its two parameters.
        const std::size_t words = kRecordHeadWords + params.size();
        // A new chunk is started when there is none yet or when the last one lacks room for the
        // whole record, so no record is ever split across chunks.
        if (chunks.empty() || chunks.back().capacity - chunks.back().size < words)
            chunks.emplace_back(std::max(kChunkWords, words));
        Chunk& chunk = chunks.back();
        WORD* out = chunk.words.get() + chunk.size;
        // The 32-bit size is stored low word first, as forEachRecordWhile reads it back with
        // MAKELONG.
        out[0] = LOWORD(static_cast<DWORD>(words));
        out[1] = HIWORD(static_cast<DWORD>(words));
        out[2] = function;
        // Moves and lines, nearly every record of a drawing: their two words without a call to copy them.
        if (params.size() == 2) {
            out[3] = params[0];
            out[4] = params[1];
        } else {
            std::copy(params.begin(), params.end(), out + kRecordHeadWords);
        }
        chunk.size += words;
        counts.add(function, params);
        recordWords += words;
    }

    // Calls visit(function, params) for every record in order.
    template <typename F>
    void forEachRecord(F&& visit) const {
        // Wraps the stopping walk with a visitor that never asks to stop.
        forEachRecordWhile([&](WORD function, std::span<const WORD> params) {
            visit(function, params);
            return true;
        });
    }

    // The same, stopping at the first record for which visit returns false.
    template <typename F>
    void forEachRecordWhile(F&& visit) const {
        for (const Chunk& c : chunks) {
            const std::span<const WORD> chunk = c.records();
            std::size_t at = 0;
            // Walks each chunk on its own; this is valid because records never straddle chunks. A
            // tail too short for a head ends that chunk.
            while (at + kRecordHeadWords <= chunk.size()) {
                const std::size_t words = MAKELONG(chunk[at], chunk[at + 1]);
                // The parameters are the record's words after its head: words - 3 of them.
                if (!visit(chunk[at + 2], std::span<const WORD>(chunk.data() + at + kRecordHeadWords, words - kRecordHeadWords)))
                    return;
                // Steps to the next record by the size read from its head.
                at += words;
            }
        }
    }

    // What WriteWholeFile needs to write the whole file: behind a
    // placeable header when the picture has a frame.
    WholeFileFiller writer() const {
        // The filler captures this, so the MetafileData must outlive the call to WriteWholeFile.
        // Both callers hold it for the duration of that call.
        return [this](const WholeFileSink& out) {
            // The placeable header, in units of kFrameUnitsPerInch, goes before the metafile
            // header only when a frame was set.
            if (frame && !out(EncodePlaceableHeader(*frame, kFrameUnitsPerInch))) return false;
            return write(out);
        };
    }

    // Calls out(bytes) with the whole file, piece by piece.
    template <typename F>
    bool write(F&& out) const {
        // The header is rebuilt from the current size and counts, never kept from a decoded file.
        const auto header = EncodeWmfHeader(static_cast<DWORD>(fileWords()), counts);
        if (!out(std::span<const BYTE>(header))) return false;
        std::vector<BYTE> bytes;
        for (const Chunk& c : chunks) {
            const std::span<const WORD> chunk = c.records();
            // On little-endian hosts each chunk's memory is written out as it stands. Otherwise
            // every word is split into its low byte and then its high byte.
            if constexpr (std::endian::native == std::endian::little) {
                // The words in memory are already the file's bytes.
                if (!out(std::span<const BYTE>(reinterpret_cast<const BYTE*>(chunk.data()), 2 * chunk.size())))
                    return false;
                continue;
            }
            // One buffer is reused across chunks, holding two bytes per word.
            bytes.resize(2 * chunk.size());
            for (std::size_t i = 0; i < chunk.size(); ++i) {
                bytes[2 * i] = static_cast<BYTE>(chunk[i] & 0xFF);
                bytes[2 * i + 1] = static_cast<BYTE>(chunk[i] >> 8);
            }
            if (!out(std::span<const BYTE>(bytes))) return false;
        }
        // The end record follows the last chunk; fileWords counts its words.
        return out(std::span<const BYTE>(kWmfEndRecord));
    }
};

// Returns nullptr when the bytes do not decode. Otherwise the decoded records become a single
// chunk, taken over by move.
std::shared_ptr<const MetafileData> decode(std::span<const BYTE> bytes) {
    std::optional<std::vector<WORD>> records = DecodeWmfRecords(bytes);
    if (!records) return nullptr;
    auto data = std::make_shared<MetafileData>();
    data->recordWords = records->size();
    data->chunks.emplace_back(std::move(*records));
    // The counts are rebuilt by walking the records, because the header written later is encoded
    // from them.
    data->forEachRecord([&](WORD function, std::span<const WORD> params) { data->counts.add(function, params); });
    return data;
}

// The sink behind CreateMetaFile. CloseMetaFile and the recording queries find it by dynamic_cast
// on the context's sink.
class Recorder : public RecordSink {
public:
    explicit Recorder(std::string file) : file_(std::move(file)) {}
    void record(WORD function, std::span<const WORD> params) override { data_->append(function, params); }
    void setFrame(const RECT& frame) { data_->frame = frame; }

    const std::string& file() const { return file_; }
    std::shared_ptr<MetafileData> data() { return data_; }

private:
    // CreateMetaFile passes an empty name for a null file argument.
    std::string file_;  // empty: a memory recording
    // Shared, so the handle made by CloseMetaFile keeps the records after the recorder is
    // destroyed.
    std::shared_ptr<MetafileData> data_ = std::make_shared<MetafileData>();
};

// Plays records onto a context, keeping the metafile's object table and
// how many states it saved, and undoes both at the end.
class Player {
public:
    // Remembers the context's pen, brush and font so the destructor can put them back.
    explicit Player(HDC dc)
        : dc_(dc),
          pen_(GetCurrentObject(dc, OBJ_PEN)),
          brush_(GetCurrentObject(dc, OBJ_BRUSH)),
          font_(GetCurrentObject(dc, OBJ_FONT)) {}

    // The order matters. States are restored first, then the original objects are reselected so no
    // table object stays selected, and only then are table and retired objects deleted.
    ~Player() {
        // A negative argument goes back that many levels, here exactly the levels the metafile
        // saved and left open.
        if (saves_ > 0) RestoreDC(dc_, -saves_);
        for (auto [kind, object] : {std::pair{OBJ_PEN, pen_}, {OBJ_BRUSH, brush_}, {OBJ_FONT, font_}})
            if (GetCurrentObject(dc_, kind) != object) SelectObject(dc_, object);
        for (HGDIOBJ object : table_)
            if (object != nullptr) DeleteObject(object);
        // These are objects whose deletion failed during play. They are retried once the originals
        // are selected again.
        for (HGDIOBJ object : retired_) DeleteObject(object);
    }

    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void perform(WORD function, std::span<const WORD> p);

private:
    // Takes the slot that ObjectSlots hands out next. When none is free the object is deleted at
    // once, and later records naming that index find nullptr.
    void create(HGDIOBJ object) {
        const std::optional<WORD> slot = slots_.take();
        if (!slot) {
            DeleteObject(object);
            return;
        }
        // The table grows on demand. Slot 4 in a table of size 2 makes it size 5, with slots 2 and
        // 3 left nullptr.
        if (*slot >= table_.size()) table_.resize(*slot + 1u, nullptr);
        table_[*slot] = object;
    }

    // An index past the table reads as nullptr, so selecting or deleting an unknown object does
    // nothing.
    HGDIOBJ at(WORD index) const { return index < table_.size() ? table_[index] : nullptr; }

    HDC dc_;
    HGDIOBJ pen_, brush_, font_;  // what dc held before
    // Counts only saves that succeeded. RESTOREDC handling keeps restores within this count, so
    // play never unwinds the caller's own saved states.
    int saves_ = 0;               // states the metafile saved and has not restored
    ObjectSlots slots_;
    std::vector<HGDIOBJ> table_;
    std::vector<HGDIOBJ> retired_;  // deleted by the metafile while still selected
};

void Player::perform(WORD function, std::span<const WORD> p) {
    using namespace wmf;
    // Each case decodes its parameters first. A record whose parameters do not decode is skipped,
    // apart from object creations, which still take a slot.
    switch (function) {
    case META_SETBKCOLOR: if (auto c = DecodeColor(p)) SetBkColor(dc_, *c); break;
    case META_SETTEXTCOLOR: if (auto c = DecodeColor(p)) SetTextColor(dc_, *c); break;
    case META_SETBKMODE: if (auto v = DecodeSigned(p)) SetBkMode(dc_, *v); break;
    case META_SETMAPMODE: if (auto v = DecodeSigned(p)) SetMapMode(dc_, *v); break;
    case META_SETPOLYFILLMODE: if (auto v = DecodeSigned(p)) SetPolyFillMode(dc_, *v); break;
    case META_SETTEXTALIGN: if (auto v = DecodeUnsigned(p)) SetTextAlign(dc_, *v); break;
    case META_SETWINDOWORG: if (auto q = DecodePoint(p)) SetWindowOrg(dc_, q->x, q->y); break;
    case META_SETWINDOWEXT: if (auto q = DecodePoint(p)) SetWindowExt(dc_, q->x, q->y); break;
    case META_SETVIEWPORTORG: if (auto q = DecodePoint(p)) SetViewportOrg(dc_, q->x, q->y); break;
    case META_SETVIEWPORTEXT: if (auto q = DecodePoint(p)) SetViewportExt(dc_, q->x, q->y); break;
    case META_OFFSETWINDOWORG: if (auto q = DecodePoint(p)) OffsetWindowOrg(dc_, q->x, q->y); break;
    case META_OFFSETVIEWPORTORG: if (auto q = DecodePoint(p)) OffsetViewportOrg(dc_, q->x, q->y); break;
    case META_SCALEWINDOWEXT:
        if (auto k = DecodeScale(p)) ScaleWindowExt(dc_, k->xNum, k->xDenom, k->yNum, k->yDenom);
        break;
    case META_SCALEVIEWPORTEXT:
        if (auto k = DecodeScale(p)) ScaleViewportExt(dc_, k->xNum, k->xDenom, k->yNum, k->yDenom);
        break;
    case META_MOVETO: if (auto q = DecodePoint(p)) MoveTo(dc_, q->x, q->y); break;
    case META_LINETO: if (auto q = DecodePoint(p)) LineTo(dc_, q->x, q->y); break;
    case META_INTERSECTCLIPRECT: if (auto r = DecodeRect(p)) IntersectClipRect(dc_, r->left, r->top, r->right, r->bottom); break;
    case META_EXCLUDECLIPRECT: if (auto r = DecodeRect(p)) ExcludeClipRect(dc_, r->left, r->top, r->right, r->bottom); break;
    case META_RECTANGLE: if (auto r = DecodeRect(p)) Rectangle(dc_, r->left, r->top, r->right, r->bottom); break;
    case META_ELLIPSE: if (auto r = DecodeRect(p)) Ellipse(dc_, r->left, r->top, r->right, r->bottom); break;
    case META_ROUNDRECT:
        if (auto r = DecodeRoundRect(p))
            RoundRect(dc_, r->box.left, r->box.top, r->box.right, r->box.bottom, r->corner.x, r->corner.y);
        break;
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        const auto a = DecodeArc(p);
        if (!a) break;
        // Arc, Pie and Chord share one signature, so one call site serves all three.
        auto draw = function == META_ARC ? Arc : function == META_PIE ? Pie : Chord;
        draw(dc_, a->box.left, a->box.top, a->box.right, a->box.bottom, a->start.x, a->start.y, a->end.x, a->end.y);
        break;
    }
    case META_POLYLINE:
    case META_POLYGON: {
        const auto pts = DecodePoints(p);
        if (!pts) break;
        if (function == META_POLYLINE) {
            Polyline(dc_, pts->data(), static_cast<int>(pts->size()));
        } else {
            Polygon(dc_, pts->data(), static_cast<int>(pts->size()));
        }
        break;
    }
    case META_POLYPOLYGON:
        if (auto shape = DecodePolyPolygon(p))
            PolyPolygon(dc_, shape->points.data(), shape->counts.data(), static_cast<int>(shape->counts.size()));
        break;
    case META_TEXTOUT:
        if (auto t = DecodeTextOut(p)) TextOut(dc_, t->at.x, t->at.y, t->text.data(), static_cast<int>(t->text.size()));
        break;
    case META_EXTTEXTOUT:
        if (auto t = DecodeExtTextOut(p))
            ExtTextOut(dc_, t->at.x, t->at.y, t->options, t->rect ? &*t->rect : nullptr, t->text.data(),
                       static_cast<UINT>(t->text.size()), nullptr);
        break;
    case META_SAVEDC:
        if (SaveDC(dc_) > 0) ++saves_;
        break;
    case META_RESTOREDC: {
        const auto which = DecodeSigned(p);
        if (!which) break;
        // Only states this metafile saved may be restored; a positive number
        // counts the metafile's own saves, 1 being its first.
        const int back = *which < 0 ? -*which : saves_ - *which + 1;
        // Zero, or a restore reaching past the metafile's own saves, is ignored.
        if (*which == 0 || back < 1 || back > saves_) break;
        // The count drops only when RestoreDC succeeds.
        if (RestoreDC(dc_, -back)) saves_ -= back;
        break;
    }
    case META_SELECTOBJECT:
        if (auto index = DecodeUnsigned(p); index && at(*index) != nullptr) SelectObject(dc_, at(*index));
        break;
    case META_DELETEOBJECT: {
        const auto index = DecodeUnsigned(p);
        if (!index) break;
        HGDIOBJ object = at(*index);
        if (object == nullptr) break;
        // The slot is cleared and released before deletion, so a later creation can reuse the
        // index.
        table_[*index] = nullptr;
        slots_.release(*index);
        // DeleteObject refuses an object a context still holds. Such an object is kept for the
        // destructor, after the original objects have been reselected.
        if (!DeleteObject(object)) retired_.push_back(object);
        break;
    }
    // An object record too short for its parameters still takes its slot.
    case META_CREATEPENINDIRECT: {
        const auto pen = DecodePen(p);
        // A placeholder keeps the indices of later objects in step with the slots the file
        // assumes.
        create(pen ? CreatePenIndirect(&*pen) : CreatePlaceholderObject());
        break;
    }
    case META_CREATEBRUSHINDIRECT: {
        const auto brush = DecodeBrush(p);
        create(brush ? CreateBrushIndirect(&*brush) : CreatePlaceholderObject());
        break;
    }
    case META_CREATEFONTINDIRECT: {
        const auto font = DecodeFont(p);
        create(font ? CreateFontIndirect(&*font) : CreatePlaceholderObject());
        break;
    }
    default:
        // Other creation kinds only take a slot, keeping later indices aligned.
        if (IsObjectCreation(function)) create(CreatePlaceholderObject());
        break;
    }
}

}  // namespace

// An HMETAFILE points at one of these. Several handles may share the same data.
struct MetafileObject {
    std::shared_ptr<const MetafileData> data;
};

namespace {

HMETAFILE handle(std::shared_ptr<const MetafileData> data) {
    // The raw pointer owns the object until DeleteMetaFile wraps it back in a unique_ptr.
    return std::make_unique<MetafileObject>(MetafileObject{std::move(data)}).release();  // until DeleteMetaFile
}

}  // namespace

HDC CreateMetaFile(const char* file) { return CreateRecordingDC(std::make_unique<Recorder>(file == nullptr ? "" : file)); }

// TakeRecordingSink releases the context. A sink that is not a Recorder is destroyed here, and
// nullptr is returned.
HMETAFILE CloseMetaFile(HDC dc) {
    std::unique_ptr<RecordSink> sink = TakeRecordingSink(dc);
    auto* recorder = dynamic_cast<Recorder*>(sink.get());
    if (recorder == nullptr) return nullptr;
    std::shared_ptr<const MetafileData> data = recorder->data();
    // A named recording is written out before any handle exists. If the write fails, the records
    // are freed along with the sink and nullptr is returned.
    if (!recorder->file().empty() && !WriteWholeFile(recorder->file().c_str(), data->writer())) return nullptr;
    return handle(std::move(data));
}

// Works only on contexts made by CreateMetaFile. The frame affects only files written through
// writer, not GetMetaFileBitsEx.
BOOL SetRecordingFrame(HDC dc, const RECT& frame) {
    auto* recorder = dynamic_cast<Recorder*>(RecordingSinkOf(dc));
    if (recorder == nullptr) return FALSE;
    recorder->setFrame(frame);
    return TRUE;
}

std::uint64_t GetRecordingSize(HDC dc) {
    auto* recorder = dynamic_cast<Recorder*>(RecordingSinkOf(dc));
    // This is the size of the file so far, without a placeable header; any other context gives 0.
    return recorder != nullptr ? recorder->data()->fileBytes() : 0;
}

BOOL GetMetaFileFrame(HMETAFILE metafile, RECT* frame) {
    // Only a recording given a frame has one; decode never sets it.
    if (metafile == nullptr || frame == nullptr || !metafile->data->frame) return FALSE;
    *frame = *metafile->data->frame;
    return TRUE;
}

BOOL EnumMetaFileRecords(HMETAFILE metafile, const MetaFileRecordVisitor& visit) {
    if (metafile == nullptr) return FALSE;
    // Returns TRUE even when the visitor stops the walk early.
    metafile->data->forEachRecordWhile([&](WORD function, std::span<const WORD> params) { return visit(function, params) != FALSE; });
    return TRUE;
}

BOOL PlayMetaFile(HDC dc, HMETAFILE metafile) {
    if (dc == nullptr || metafile == nullptr) return FALSE;
    // The player lives for just this call. Its destructor undoes the metafile's saves and deletes
    // its objects after the last record.
    Player player(dc);
    metafile->data->forEachRecord([&](WORD function, std::span<const WORD> params) { player.perform(function, params); });
    return TRUE;
}

HMETAFILE CopyMetaFile(HMETAFILE metafile, const char* file) {
    if (metafile == nullptr) return nullptr;
    if (file != nullptr && !WriteWholeFile(file, metafile->data->writer())) return nullptr;
    // The new handle shares the records rather than copying them; a null file only makes the
    // handle.
    return handle(metafile->data);
}

HMETAFILE GetMetaFile(const char* file) {
    if (file == nullptr) return nullptr;
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(file, bytes)) return nullptr;
    std::shared_ptr<const MetafileData> data = decode(bytes);
    if (data == nullptr) {
        // A file that reads but does not decode gives nullptr with errno set to 0.
        errno = 0;
        return nullptr;
    }
    return handle(std::move(data));
}

BOOL DeleteMetaFile(HMETAFILE metafile) {
    if (metafile == nullptr) return FALSE;
    // Deletes the handle; the shared records go when their last holder does.
    std::unique_ptr<MetafileObject> owned(metafile);
    return TRUE;
}

UINT GetMetaFileBitsEx(HMETAFILE metafile, UINT size, void* buffer) {
    if (metafile == nullptr) return 0;
    const std::uint64_t bytes = metafile->data->fileBytes();
    // Files over 4 GiB cannot be sized in a UINT and give 0.
    if (bytes > 0xFFFFFFFFu) return 0;
    // A null buffer asks only for the size. An empty metafile gives 24 bytes.
    if (buffer == nullptr) return static_cast<UINT>(bytes);
    // A buffer too small gives 0 and writes nothing.
    if (size < bytes) return 0;
    auto* out = static_cast<BYTE*>(buffer);
    // Each piece is copied after the previous one; the bytes carry no placeable header.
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

// Puts a placeable header built from the given bounds and units, not from the stored frame, before
// the bytes. A null or oversized metafile gives an empty vector.
std::vector<BYTE> PlaceableMetaFileBits(HMETAFILE metafile, const RECT& bounds, WORD unitsPerInch) {
    const UINT size = GetMetaFileBitsEx(metafile, 0, nullptr);
    if (size == 0) return {};
    const auto header = EncodePlaceableHeader(bounds, unitsPerInch);
    std::vector<BYTE> out(header.begin(), header.end());
    // The vector is sized for header plus bytes, and the bytes are then written directly after the
    // header.
    out.resize(header.size() + size);
    GetMetaFileBitsEx(metafile, size, out.data() + header.size());
    return out;
}
