// Finding the program's resources by name. See resources.h.
#include "platform/base/resources.h"

namespace {

// Only a to z change; every other byte, UTF-8 ones included, must match exactly.
char asciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Stops at the first terminator; the final test is true only when both texts end together, so
// "Menu" and "MenuBar" differ.
bool sameName(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (asciiUpper(*a) != asciiUpper(*b)) return false;
    return *a == *b;
}

// The number of the resource of type named name, or 0.
int findNumber(const ResourceTable& table, const char* name, ResourceType type) {
    // A missing name gives 0, which numbered turns into nullptr.
    if (name == nullptr) return 0;
    for (const ResourceName& row : table.names)
        if (row.type == type && sameName(row.name, name)) return row.number;
    return 0;
}

// Numbers are 1-based: with two entries, 2 gives entries[1], while 0 or 3 give nullptr.
template <typename T>
const T* numbered(std::span<const T> entries, int number) {
    if (number < 1 || static_cast<std::size_t>(number) > entries.size()) return nullptr;
    return &entries[static_cast<std::size_t>(number) - 1];
}

}  // namespace

const DialogTemplate* FindDialogTemplate(const ResourceTable& table, const char* name) {
    return numbered(table.dialogs, findNumber(table, name, ResourceType::Dialog));
}

const MenuTemplate* FindMenuTemplate(const ResourceTable& table, const char* name) {
    return numbered(table.menus, findNumber(table, name, ResourceType::Menu));
}
