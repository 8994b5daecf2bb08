// Resource templates: the menus and dialog boxes of a program as constant
// tables in its own code, a name table over them, and finding them by name.
// An Instance points at the tables. Building windows from the templates is
// the user layer's (user/user.h).
#pragma once

#include "platform/base/types.h"

#include <span>

// The kinds of control a dialog template can hold.
enum class ItemClass {
    Button,   // push button
    Edit,     // one-line edit box
    Static,   // text label
    ListBox,  // list of text entries
};

// One control of a dialog template; positions and sizes in dialog units.
struct DialogItemTemplate {
    int id;               // control id; -1 for a label nobody addresses
    ItemClass itemClass;  // what kind of control
    const char* text;     // initial text
    int x, y, cx, cy;     // position and size in the dialog's client area
    DWORD style;          // WS_*, and the class's own style bits
};

// A dialog box: its frame and controls. The controls are in tab order.
struct DialogTemplate {
    DWORD style;           // WS_*, DS_*
    int x, y, cx, cy;      // position from the owner's client area, and client size, in dialog units
    const char* caption;   // title bar text
    const char* fontName;  // nullptr: the system font
    int fontPoints;        // size of fontName
    std::span<const DialogItemTemplate> items;
};

// One item of a popup menu; text nullptr is a separator.
struct MenuItemTemplate {
    const char* text;  // "&" marks the mnemonic letter
    WORD command;      // the WM_COMMAND id it sends
};

// One popup of a menu bar.
struct PopupTemplate {
    const char* text;  // "&" marks the mnemonic letter
    std::span<const MenuItemTemplate> items;
};

struct MenuTemplate {
    std::span<const PopupTemplate> popups;  // left to right
};

// The types of named resources.
enum class ResourceType {
    Menu,    // a MenuTemplate
    Dialog,  // a DialogTemplate
};

// A row of the name table: a name and the number of a resource of that type.
struct ResourceName {
    const char* name;   // matched without regard to ASCII case
    ResourceType type;  // which table number indexes
    int number;         // 1-based
};

struct ResourceTable {
    std::span<const ResourceName> names;
    std::span<const MenuTemplate> menus;      // menu n is menus[n - 1]
    std::span<const DialogTemplate> dialogs;  // dialog n is dialogs[n - 1]
};

// The running program: where its resources are.
struct Instance {
    const ResourceTable* resources;
};

// The dialog template named name (any case), or nullptr.
const DialogTemplate* FindDialogTemplate(const ResourceTable& table, const char* name);
// The menu named name (any case), or nullptr.
const MenuTemplate* FindMenuTemplate(const ResourceTable& table, const char* name);
