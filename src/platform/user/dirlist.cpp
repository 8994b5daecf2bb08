// Directory listings into list boxes. See user.h.
#include "platform/user/internal.h"

#include <QListWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// DlgDirSelect reads this role, not the brackets, to tell a directory entry from a file whose name
// happens to be bracketed.
constexpr int kDirectoryRole = Qt::UserRole;  // true on "[name]" entries

// Folding case before comparing code points makes matching case-insensitive, so the pattern
// "*.TXT" matches "notes.txt".
std::u32string folded(const QString& text) {
    return text.toCaseFolded().toStdU32String();
}

// "*" matches any run of characters, "?" any one; everything else itself.
bool wildcardMatch(std::u32string_view pattern, std::u32string_view name) {
    std::size_t p = 0, n = 0;
    std::size_t starAt = std::u32string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            // starAt keeps the last '*' seen and resumeAt the name position its match began at, so
            // a later mismatch can be retried with the star taking one more character.
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::u32string_view::npos) {
            p = starAt + 1;
            // For "a*c" against "abc", 'c' fails on 'b', the star takes 'b', and 'c' then matches
            // at position 2.
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    // Trailing stars match nothing, so "*" also matches an empty name.
    return p == pattern.size();
}

void sortEntries(std::vector<QString>& entries) {
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        const int order = QString::compare(a, b, Qt::CaseInsensitive);
        // Ties under case-insensitive order fall back to exact comparison, so "A" and "a" always
        // sort the same way.
        return order != 0 ? order < 0 : a < b;
    });
}

// Returns nullptr when the dialog is not registered, has no such item, or the item is not a list
// box.
QListWidget* listBox(HWND dialog, int id) {
    auto* d = dynamic_cast<DialogWindow*>(FindUserWindow(dialog));
    ControlWindow* c = d != nullptr ? d->item(id) : nullptr;
    return c != nullptr && c->itemClass() == ItemClass::ListBox ? static_cast<QListWidget*>(c->widget()) : nullptr;
}

}  // namespace

int DlgDirList(HWND dialog, char* pathPattern, int listId, int pathId, UINT types) {
    QListWidget* list = listBox(dialog, listId);
    if (list == nullptr || pathPattern == nullptr) return 0;
    const std::string given(pathPattern);
    // "docs\*.txt" splits into the directory "docs/" and the pattern "*.txt"; with no separator,
    // the whole string is the pattern and the current directory is listed.
    const std::size_t cut = given.find_last_of("/\\");
    std::string directory = cut == std::string::npos ? std::string() : given.substr(0, cut + 1);
    const std::string pattern = cut == std::string::npos ? given : given.substr(cut + 1);
    std::replace(directory.begin(), directory.end(), '\\', '/');
    const fs::path where = directory.empty() ? fs::path(".") : fs::path(directory);

    // Everything is read before anything changes, so a failed listing changes nothing.
    std::error_code error;
    const std::u32string wanted = folded(QString::fromUtf8(pattern.empty() ? "*" : pattern));
    std::vector<QString> files, directories;
    for (fs::directory_iterator it(where, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Names starting with a dot are skipped, including "." and "..".
        if (name.starts_with('.')) continue;
        std::error_code ignored;  // an entry that vanished or cannot be examined is left out
        const QString text = QString::fromUtf8(name);
        if (it->is_directory(ignored)) {
            if (types & DDL_DIRECTORY) directories.push_back('[' + text + ']');
        } else if (it->is_regular_file(ignored) && wildcardMatch(wanted, folded(text))) {
            files.push_back(text);
        }
    }
    if (error) return 0;
    if (!directory.empty()) {
        // The current directory changes only after a successful listing, and the next relative
        // listing starts from it.
        fs::current_path(where, error);
        if (error) return 0;
    }
    const fs::path current = fs::current_path(error);
    if (error) return 0;
    // The path "/" has no relative part, so the root directory gets no "[..]" entry.
    if ((types & DDL_DIRECTORY) && current.has_relative_path()) directories.push_back(QStringLiteral("[..]"));
    sortEntries(files);
    sortEntries(directories);

    {
        // Filling the list is not the user's selection: no notifications.
        const QSignalBlocker quiet(list);
        list->clear();
        for (const QString& f : files) list->addItem(f);
        for (const QString& d : directories) {
            auto item = std::make_unique<QListWidgetItem>(d);
            item->setData(kDirectoryRole, true);
            list->addItem(item.release());  // the list owns its items
        }
    }
    if (pathId != 0) SetDlgItemText(dialog, pathId, current.c_str());
    // The pattern is a suffix of the caller's string, so it is written back in place and the
    // caller's buffer keeps only the pattern.
    std::memmove(pathPattern, pattern.c_str(), pattern.size() + 1);  // never longer than before
    return 1;
}

BOOL DlgDirSelect(HWND dialog, char* buffer, int size, int listId) {
    if (buffer == nullptr || size <= 0) return FALSE;
    buffer[0] = '\0';
    QListWidget* list = listBox(dialog, listId);
    const QListWidgetItem* item = list != nullptr ? list->currentItem() : nullptr;
    if (item == nullptr) return FALSE;
    const bool isDirectory = item->data(kDirectoryRole).toBool();
    QByteArray text = item->text().toUtf8();
    // "[src]" becomes "src/", so the caller can append a file name.
    if (isDirectory) text = text.mid(1, text.size() - 2) + '/';
    // One byte is kept for the terminator, so text of exactly size bytes fails and leaves the
    // buffer empty.
    if (text.size() >= size) return FALSE;
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(text.size()) + 1);
    // TRUE only for a directory; a file name is still copied but returns FALSE.
    return isDirectory ? TRUE : FALSE;
}
