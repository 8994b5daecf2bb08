// The clipboard over Qt's. See clipboard.h.
#include "platform/clipboard/clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Registered formats are numbered upward from this value: the name at index i of
// Clipboard::registered is format kFirstRegisteredFormat + i, so the first name registered gets
// 0xC000 and the second 0xC001.
constexpr UINT kFirstRegisteredFormat = 0xC000;

// The program's one clipboard, reached through clipboard(). open and emptied decide which calls
// succeed, placed lists the blocks to free at the next EmptyClipboard or at exit, and pending
// gathers MIME data until CloseClipboard hands it to Qt.
struct Clipboard {
    bool open = false;
    bool emptied = false;                           // emptied since it was opened
    std::vector<std::pair<UINT, HGLOBAL>> placed;   // what the clipboard owns, by format
    std::unique_ptr<QMimeData> pending;             // handed to the system at CloseClipboard
    std::vector<std::string> registered;            // names of registered formats, by number
    ~Clipboard();
};

// A function-local static is built on first use and destroyed at program exit, which runs
// ~Clipboard and frees the blocks still placed.
Clipboard& clipboard() {
    static Clipboard state;
    return state;
}

// Frees a block the clipboard owns, with the metafile of a metafile picture.
void release(UINT format, HGLOBAL block) {
    // A metafile picture holds a metafile handle inside its block. Freeing only the block would
    // leave that metafile alive, so it is deleted first whenever the block can be locked.
    if (format == CF_METAFILEPICT) {
        if (const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(block))) {
            DeleteMetaFile(picture->hMF);
            GlobalUnlock(block);
        }
    }
    GlobalFree(block);
}

// What the clipboard still owns when the program ends goes with it.
Clipboard::~Clipboard() {
    for (const auto& [format, block] : placed) release(format, block);
}

// The MIME data of a metafile picture; empty when it has no metafile.
QByteArray metafilePictData(HGLOBAL block) {
    QByteArray data;
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(block));
    if (picture == nullptr) return data;
    // The three 16-bit fields mm, xExt and yExt go first, low byte first, so mm 8 becomes bytes
    // 0x08 0x00. The first GetMetaFileBitsEx call asks only for the size, and the second fills the
    // bytes after the 6-byte header.
    if (GlobalSize(block) >= sizeof(METAFILEPICT) && picture->hMF != nullptr) {
        const UINT size = GetMetaFileBitsEx(picture->hMF, 0, nullptr);
        data.resize(6 + static_cast<qsizetype>(size));
        for (int i = 0; i < 3; ++i) {
            const auto word = static_cast<std::uint16_t>((&picture->mm)[i]);
            data[2 * i] = static_cast<char>(word & 0xFF);
            data[2 * i + 1] = static_cast<char>(word >> 8);
        }
        GetMetaFileBitsEx(picture->hMF, size, data.data() + 6);
    }
    // The block is unlocked on both paths once the lock succeeded. data stays empty when the block
    // is too small or has no metafile, and SetClipboardData treats that as a refusal.
    GlobalUnlock(block);
    return data;
}

}  // namespace

UINT RegisterClipboardFormat(const char* mimeType) {
    // A null or empty name gets 0, never a registered number.
    if (mimeType == nullptr || *mimeType == '\0') return 0;
    auto& names = clipboard().registered;
    // The linear search gives each name one number, so registering "text/plain" twice returns the
    // same format both times.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == mimeType) return kFirstRegisteredFormat + static_cast<UINT>(i);
    }
    names.emplace_back(mimeType);
    return kFirstRegisteredFormat + static_cast<UINT>(names.size() - 1);
}

BOOL OpenClipboard(HWND) {
    Clipboard& c = clipboard();
    // Opens do not nest: a second OpenClipboard before CloseClipboard fails. emptied is reset, so
    // each opener must call EmptyClipboard before it can place data.
    if (c.open) return FALSE;
    c.open = true;
    c.emptied = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clipboard& c = clipboard();
    if (!c.open) return FALSE;
    for (const auto& [format, block] : c.placed) release(format, block);
    c.placed.clear();
    // Each emptying starts a new QMimeData, which SetClipboardData fills and CloseClipboard
    // publishes.
    c.pending = std::make_unique<QMimeData>();
    c.emptied = true;
    // Qt's clipboard is cleared at once; the new content reaches it only at CloseClipboard.
    if (auto* system = QGuiApplication::clipboard()) system->clear();
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL block) {
    Clipboard& c = clipboard();
    // On any refusal the block is not added to placed, so it stays the caller's to free.
    if (!c.open || !c.emptied || block == nullptr) return nullptr;
    if (format == CF_METAFILEPICT) {
        const QByteArray data = metafilePictData(block);
        if (data.isEmpty()) return nullptr;
        c.pending->setData(kMetafilePictMimeType, data);
    } else if (format >= kFirstRegisteredFormat && format - kFirstRegisteredFormat < c.registered.size()) {
        const char* bytes = static_cast<const char*>(GlobalLock(block));
        c.pending->setData(QString::fromStdString(c.registered[format - kFirstRegisteredFormat]),
                           QByteArray(bytes, static_cast<qsizetype>(GlobalSize(block))));
        GlobalUnlock(block);
    } else {
        return nullptr;
    }
    // Only accepted blocks are recorded here. Placing the same format twice replaces the MIME
    // data, but both blocks stay in placed until they are freed.
    c.placed.emplace_back(format, block);
    return block;
}

BOOL CloseClipboard() {
    Clipboard& c = clipboard();
    if (!c.open) return FALSE;
    c.open = false;
    // Ownership of the QMimeData passes to Qt through release() only when something was placed.
    // Otherwise reset drops it, and closing without emptying leaves the system clipboard as it
    // was.
    if (c.emptied && c.pending && !c.pending->formats().isEmpty()) {
        if (auto* system = QGuiApplication::clipboard()) system->setMimeData(c.pending.release());
    }
    c.pending.reset();
    return TRUE;
}
