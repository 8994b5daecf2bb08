// The program's resources against their tables: the menu with its command
// numbers, every control of the four dialog templates, and the name table
// matched without regard to case.
#include "app/resources.h"
#include "dialogs/controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A flat copy of one dialog control with a defaulted ==, so a whole template's controls can be
// compared as a vector in one EXPECT_EQ and any difference in order, id, class, text, rectangle or
// style fails it.
struct Item {
    int id;
    ItemClass itemClass;
    std::string text;
    int x, y, cx, cy;
    DWORD style;
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(const DialogTemplate& t) {
    std::vector<Item> out;
    // The text is copied into a std::string so equality compares its characters; the controls keep
    // the template's order, which the expected lists must follow.
    for (const DialogItemTemplate& i : t.items) out.push_back({i.id, i.itemClass, i.text, i.x, i.y, i.cx, i.cy, i.style});
    return out;
}

// Shorthand style masks: V for every visible child control, EDIT for the bordered, tab-stopped,
// left-aligned edit fields the dialogs share.
constexpr DWORD V = WS_CHILD | WS_VISIBLE;
constexpr DWORD EDIT = V | WS_BORDER | WS_TABSTOP | ES_LEFT;

TEST(Resources, NamesMatchWithoutRegardToCase) {
    EXPECT_EQ(FindDialogTemplate(VarozuResources, "AboutBox"), FindDialogTemplate(VarozuResources, "ABOUTBOX"));
    EXPECT_NE(FindDialogTemplate(VarozuResources, "aboutbox"), nullptr);
    EXPECT_NE(FindMenuTemplate(VarozuResources, "varozuMenu"), nullptr);
    // Menus and dialogs are looked up in separate tables, so a dialog's name finds no menu.
    EXPECT_EQ(FindMenuTemplate(VarozuResources, "FILEDIALOG"), nullptr) << "a dialog is no menu";
    // Only whole names match; a prefix of a name finds nothing.
    EXPECT_EQ(FindDialogTemplate(VarozuResources, "ABOUT"), nullptr);
    // Dialog numbers: FILEDIALOG 1, MFNAME 2, MFDIALOG 3, ABOUTBOX 4.
    const char* names[] = {"FILEDIALOG", "MFNAME", "MFDIALOG", "ABOUTBOX"};
    // The lookup returns the entry's own address, so this also pins the order of
    // VarozuResources.dialogs, which the ABOUTBOX case below indexes as dialogs[3].
    for (int n = 0; n < 4; ++n) EXPECT_EQ(FindDialogTemplate(VarozuResources, names[n]), &VarozuResources.dialogs[n]);
}

TEST(Resources, Menu) {
    const MenuTemplate* menu = FindMenuTemplate(VarozuResources, "VAROZUMENU");
    ASSERT_NE(menu, nullptr);
    std::vector<std::pair<std::string, int>> seen;
    for (const PopupTemplate& p : menu->popups) {
        // A popup has no command of its own, so it is recorded with -1 to tell it apart from its
        // items.
        seen.emplace_back(p.text, -1);
        // A separator has no text and is written as "-"; the expected list gives it command 0.
        for (const MenuItemTemplate& i : p.items) seen.emplace_back(i.text ? i.text : "-", i.command);
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"&File", -1}, {"Read &DXF...", 101}, {"Read Metafile...", 108}, {"-", 0}, {"E&xit", 102}, {"A&bout", 100},
        {"&Draw", -1}, {"&ReDraw", 103}, {"Draw to &Metafile", 106}, {"Draw to &Clipboard", 107},
    };
    EXPECT_EQ(seen, expected);
}

TEST(Resources, DialogTemplates) {
    // Every dialog has this frame; ABOUTBOX alone adds WS_POPUP.
    const DWORD frame = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;
    // FILEDIALOG and MFDIALOG share these controls exactly and differ only in caption.
    const std::vector<Item> fileItems = {
        {404, ItemClass::ListBox, "Text", 3, 2, 71, 73, V | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT},
        {403, ItemClass::Edit, "", 80, 18, 85, 12, EDIT},
        {400, ItemClass::Edit, "", 80, 45, 85, 12, EDIT},
        {103, ItemClass::Static, "File Name", 80, 34, 50, 10, V | SS_LEFT},
        {104, ItemClass::Static, "Path", 80, 6, 50, 8, V | SS_LEFT},
        {405, ItemClass::Button, " Open ", 90, 62, 30, 14, V | WS_TABSTOP | BS_DEFPUSHBUTTON},
        {406, ItemClass::Button, "Cancel", 125, 62, 30, 14, V | WS_TABSTOP | BS_PUSHBUTTON},
    };
    struct Case {
        const char* name;
        DWORD style;
        int x, y, cx, cy;
        std::string caption;
        const char* font;
        std::vector<Item> items;
    };
    const DWORD centred = V | SS_CENTER;
    const Case cases[] = {
        {"FILEDIALOG", frame, 21, 19, 172, 77, "Select DXF File", nullptr, fileItems},
        {"MFDIALOG", frame, 21, 19, 172, 77, "Select MetaFile", nullptr, fileItems},
        {"MFNAME", frame, 9, 26, 144, 52, "Output to Metafile", nullptr,
         {{100, ItemClass::Static, "Metafile Name", 16, 8, 48, 8, V | SS_LEFT},
          {407, ItemClass::Edit, "", 68, 6, 56, 12, EDIT},
          {408, ItemClass::Button, "Write", 32, 28, 32, 12, V | WS_TABSTOP | BS_PUSHBUTTON},
          {409, ItemClass::Button, "Cancel", 80, 28, 32, 12, V | WS_TABSTOP | BS_PUSHBUTTON}}},
        {"ABOUTBOX", WS_POPUP | frame, 26, 20, 237, 104, "About Varozu", "Helv",
         {{-1, ItemClass::Static, "Varozu - A Dadoza Duruzi", 0, 5, 236, 8, centred | WS_GROUP},
          {-1, ItemClass::Static, "", 0, 24, 236, 8, centred | WS_GROUP},
          {-1, ItemClass::Static, "The Varozu developers", 0, 44, 236, 8, centred | WS_GROUP},
          {1, ItemClass::Button, "OK", 102, 84, 32, 14, V | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
          {104, ItemClass::Static, "", 2, 32, 234, 8, centred},
          {105, ItemClass::Static, VarozuResources.dialogs[3].items[5].text, 0, 52, 237, 8, centred},
          {106, ItemClass::Static, VarozuResources.dialogs[3].items[6].text, 0, 60, 237, 8, centred}}},
    };
    for (const Case& c : cases) {
        const DialogTemplate* t = FindDialogTemplate(VarozuResources, c.name);
        ASSERT_NE(t, nullptr) << c.name;
        EXPECT_EQ(t->style, c.style) << c.name;
        EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{c.x, c.y, c.cx, c.cy})) << c.name;
        EXPECT_EQ(t->caption, c.caption) << c.name;
        // EXPECT_STREQ counts two null pointers as equal, so the three dialogs with no font pass
        // with nullptr; only ABOUTBOX names one.
        EXPECT_STREQ(t->fontName, c.font) << c.name;
        EXPECT_EQ(items(*t), c.items) << c.name;
    }
    // The point size is checked for ABOUTBOX only, the one dialog with a font.
    EXPECT_EQ(FindDialogTemplate(VarozuResources, "ABOUTBOX")->fontPoints, 8);
}

}  // namespace
