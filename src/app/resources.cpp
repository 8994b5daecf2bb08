// The program's menu, dialog templates and name table. See resources.h.
#include "app/resources.h"

#include "dialogs/controls.h"

namespace {

// Every control in the dialogs below is a visible child of its dialog; the styles built from this
// add only the look of each kind.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Without ES_AUTOHSCROLL an edit box takes no more text than fits its width, so long paths are
// limited by the 85- or 56-unit boxes.
constexpr DWORD kEditStyle = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT;  // no ES_AUTOHSCROLL
constexpr DWORD kLabelStyle = kChild | SS_LEFT;
constexpr DWORD kCentredStyle = kChild | SS_CENTER;
// All four dialogs in kDialogs use this frame; only the About box adds WS_POPUP.
constexpr DWORD kDialogFrame = DS_MODALFRAME | WS_CAPTION | WS_SYSMENU;

constexpr MenuItemTemplate kFileItems[] = {
    {"Read &DXF...", CMD_READ_DXF},
    {"Read Metafile...", CMD_READ_METAFILE},
    {nullptr, 0},
    {"E&xit", CMD_EXIT},
    {"A&bout", CMD_ABOUT},
};

constexpr MenuItemTemplate kDrawItems[] = {
    {"&ReDraw", CMD_REDRAW},
    {"Draw to &Metafile", CMD_DRAW_TO_METAFILE},
    {"Draw to &Clipboard", CMD_DRAW_TO_CLIPBOARD},
};

// The File and Draw popups, from left to right on the menu bar.
constexpr PopupTemplate kMenuPopups[] = {
    {"&File", kFileItems},
    {"&Draw", kDrawItems},
};

// Menus are numbered from 1, so the number 1 in kNames picks kMenus[0].
constexpr MenuTemplate kMenus[] = {
    {kMenuPopups},  // menu 1: VAROZUMENU
};

// Both file-selection dialogs: the same controls, in tab order.
constexpr DialogItemTemplate kFileDialogItems[] = {
    {IDC_FILE_LIST, ItemClass::ListBox, "Text", 3, 2, 71, 73,
     kChild | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT},
    {IDC_PATH_EDIT, ItemClass::Edit, "", 80, 18, 85, 12, kEditStyle},
    {IDC_NAME_EDIT, ItemClass::Edit, "", 80, 45, 85, 12, kEditStyle},
    {IDC_NAME_LABEL, ItemClass::Static, "File Name", 80, 34, 50, 10, kLabelStyle},
    {IDC_PATH_LABEL, ItemClass::Static, "Path", 80, 6, 50, 8, kLabelStyle},
    {IDC_OPEN, ItemClass::Button, " Open ", 90, 62, 30, 14, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDC_CANCEL, ItemClass::Button, "Cancel", 125, 62, 30, 14, kChild | WS_TABSTOP | BS_PUSHBUTTON},
};

// In window_proc.cpp, "Draw to Metafile" goes on only when this dialog ends with a result above 0.
constexpr DialogItemTemplate kMetafileNameItems[] = {
    {IDC_MFNAME_LABEL, ItemClass::Static, "Metafile Name", 16, 8, 48, 8, kLabelStyle},
    {IDC_MFNAME_EDIT, ItemClass::Edit, "", 68, 6, 56, 12, kEditStyle},
    {IDC_WRITE, ItemClass::Button, "Write", 32, 28, 32, 12, kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {IDC_MFNAME_CANCEL, ItemClass::Button, "Cancel", 80, 28, 32, 12, kChild | WS_TABSTOP | BS_PUSHBUTTON},
};

// The three centred lines share IDC_ABOUT_UNNAMED and each starts its own group; coordinates, like
// all here, are in dialog units.
constexpr DialogItemTemplate kAboutItems[] = {
    {IDC_ABOUT_UNNAMED, ItemClass::Static, "Varozu - A Dadoza Duruzi", 0, 5, 236, 8, kCentredStyle | WS_GROUP},
    {IDC_ABOUT_UNNAMED, ItemClass::Static, "", 0, 24, 236, 8, kCentredStyle | WS_GROUP},
    {IDC_ABOUT_UNNAMED, ItemClass::Static, "The Varozu developers", 0, 44, 236, 8, kCentredStyle | WS_GROUP},
    {IDOK, ItemClass::Button, "OK", 102, 84, 32, 14, kChild | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {IDC_ABOUT_REQUEST2, ItemClass::Static, "", 2, 32, 234, 8, kCentredStyle},
    {IDC_ABOUT_ADDRESS1, ItemClass::Static, "Source code: the src folder of the Varozu distribution", 0, 52, 237, 8,
     kCentredStyle},
    {IDC_ABOUT_ADDRESS2, ItemClass::Static, "Licence: the LICENSE file of the Varozu distribution", 0, 60, 237, 8,
     kCentredStyle},
};

// Dialogs 1 and 3 have the same controls and size and differ only in their titles; only the About
// box names a font ("Helv", 8).
constexpr DialogTemplate kDialogs[] = {
    // dialog 1: FILEDIALOG
    {kDialogFrame, 21, 19, 172, 77, "Select DXF File", nullptr, 0, kFileDialogItems},
    // dialog 2: MFNAME
    {kDialogFrame, 9, 26, 144, 52, "Output to Metafile", nullptr, 0, kMetafileNameItems},
    // dialog 3: MFDIALOG
    {kDialogFrame, 21, 19, 172, 77, "Select MetaFile", nullptr, 0, kFileDialogItems},
    // dialog 4: ABOUTBOX
    {WS_POPUP | kDialogFrame, 26, 20, 237, 104, "About Varozu", "Helv", 8, kAboutItems},
};

// The number is a 1-based position in kMenus or kDialogs, chosen by the type: "MFDIALOG", a Dialog
// with 3, is kDialogs[2].
constexpr ResourceName kNames[] = {
    {"VAROZUMENU", ResourceType::Menu, 1},
    {"FILEDIALOG", ResourceType::Dialog, 1},
    {"MFNAME", ResourceType::Dialog, 2},
    {"MFDIALOG", ResourceType::Dialog, 3},
    {"ABOUTBOX", ResourceType::Dialog, 4},
};

}  // namespace

// main.cpp hands the address of this table to the Instance that WinMain runs with.
const ResourceTable VarozuResources = {kNames, kMenus, kDialogs};
