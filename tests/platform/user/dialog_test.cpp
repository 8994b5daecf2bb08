// Dialogs from templates and directory listings, at the platform's level:
// dialog units, what Enter sends with and without a default button, the
// edit box that takes only what it shows, listings and selections, message
// boxes and local memory blocks.
#include "dialogs/dialog_driver.h"
#include "platform/user/user.h"
#include "support/temp_dir.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs dialogs built from the templates below through driver::run and checks layout in dialog
// units, keys turned into commands, edit limits, item text, message boxes and directory listings,
// then LocalAlloc blocks. Recorder is the procedure of every dialog and appends each WM_COMMAND's
// wParam to the shared commands, which the fixture clears before each test. driver::run takes a
// list of steps, each given the dialog's HWND; the last one calls EndDialog, and run returns the
// value passed there. Listings adds a temporary working directory of files and subdirectories for
// DlgDirList and DlgDirSelect.
constexpr DWORD V = WS_CHILD | WS_VISIBLE;
constexpr int kList = 10, kPath = 11, kNarrow = 12, kWide = 13, kFirst = 14, kSecond = 15;

// kNarrow and kWide differ only in ES_AUTOHSCROLL, and kList's LBS_NOTIFY lets its selection
// changes reach Recorder. No item here is BS_DEFPUSHBUTTON, so PLAIN has no default button.
constexpr DialogItemTemplate kItems[] = {
    {kList, ItemClass::ListBox, "", 4, 4, 60, 80, V | WS_BORDER | LBS_NOTIFY},
    {kPath, ItemClass::Static, "", 70, 4, 100, 8, V},
    {kNarrow, ItemClass::Edit, "", 70, 20, 40, 12, V | WS_BORDER | WS_TABSTOP},
    {kWide, ItemClass::Edit, "", 70, 36, 40, 12, V | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
    {kFirst, ItemClass::Button, "First", 70, 60, 30, 14, V | WS_TABSTOP},
    {kSecond, ItemClass::Button, "Second", 110, 60, 30, 14, V | WS_TABSTOP},
};
constexpr DialogItemTemplate kDefaultItems[] = {
    {kNarrow, ItemClass::Edit, "", 4, 4, 40, 12, V | WS_BORDER | WS_TABSTOP},
    {kFirst, ItemClass::Button, "First", 4, 20, 30, 14, V | WS_TABSTOP},
    {kSecond, ItemClass::Button, "Second", 40, 20, 30, 14, V | WS_TABSTOP | BS_DEFPUSHBUTTON},
};
constexpr DialogTemplate kDialogs[] = {
    {DS_MODALFRAME | WS_CAPTION | WS_SYSMENU, 10, 10, 180, 90, "Plain", nullptr, 0, kItems},
    {DS_MODALFRAME | WS_CAPTION | WS_SYSMENU, 10, 10, 100, 40, "Default", nullptr, 0, kDefaultItems},
};
// The first test opens "plain", so lookups by name ignore case.
constexpr ResourceName kNames[] = {{"PLAIN", ResourceType::Dialog, 1}, {"DEFAULT", ResourceType::Dialog, 2}};
const ResourceTable kTable{kNames, {}, kDialogs};
Instance instance{&kTable};

// The commands the procedure got, in order.
std::vector<int> commands;
BOOL Recorder(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) commands.push_back(wParam);
    // Recorder never calls EndDialog, so a command such as IDOK is only recorded and the steps
    // decide when a dialog ends; returning TRUE for WM_INITDIALOG leaves the initial focus to the
    // dialog.
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override { commands.clear(); }
    driver::Session session;
};

TEST_F(Dialogs, PlacedInDialogUnitsOfTheirFont) {
    driver::run(&instance, "plain", Recorder, {[](HWND d) {
                    const QFontMetrics metrics(WidgetOf(d)->font());
                    // Average letter width, rounded: the advance of 52 letters divided by 26 is
                    // twice the average, and adding 1 before halving rounds .5 up.
                    const int cx = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
                    const int cy = metrics.height();
                    const QRect r = driver::widget(d, kNarrow)->geometry();
                    // x units are quarters of cx and y units eighths of cy, rounded to nearest;
                    // with cx = 7 and cy = 16 the item at (70,20) sized 40x12 becomes QRect(123,
                    // 40, 70, 24).
                    EXPECT_EQ(r, QRect((70 * cx + 2) / 4, (20 * cy + 4) / 8, (40 * cx + 2) / 4, (12 * cy + 4) / 8));
                    EXPECT_EQ(WidgetOf(d)->size(), QSize((180 * cx + 2) / 4, (90 * cy + 4) / 8));
                    EXPECT_EQ(driver::focused(d), driver::widget(d, kNarrow)) << "the first tab stop";
                    EndDialog(d, 0);
                }});
}

TEST_F(Dialogs, EnterEscapeAndCloseBecomeCommands) {
    struct Case {
        const char* dialog;
        int focus;  // control with the focus
        Qt::Key key;
        int command;
    };
    // In DEFAULT, Return from the edit box goes to kSecond, the BS_DEFPUSHBUTTON, while a focused
    // button answers Return, Enter or Space with its own id.
    const Case cases[] = {
        {"PLAIN", kNarrow, Qt::Key_Return, IDOK},      // no default button
        {"DEFAULT", kNarrow, Qt::Key_Return, kSecond},  // the default button
        {"DEFAULT", kFirst, Qt::Key_Enter, kFirst},     // a focused button answers Enter
        {"DEFAULT", kSecond, Qt::Key_Return, kSecond},
        {"PLAIN", kFirst, Qt::Key_Space, kFirst},
        {"PLAIN", kNarrow, Qt::Key_Escape, IDCANCEL},
    };
    for (const Case& c : cases) {
        commands.clear();
        // The key's step yields one command and the second step ends the dialog with 5, so a
        // result of 5 with exactly one command shows that the key did not end the dialog.
        EXPECT_EQ(driver::run(&instance, c.dialog, Recorder,
                              {[&c](HWND d) {
                                   driver::widget(d, c.focus)->setFocus();
                                   driver::key(d, c.key);
                               },
                               [](HWND d) { EndDialog(d, 5); }}),
                  5);
        EXPECT_EQ(commands, std::vector<int>{c.command}) << c.dialog << " " << c.focus;
    }
    commands.clear();
    // Closing the frame becomes IDCANCEL, as Escape does.
    driver::run(&instance, "PLAIN", Recorder,
                {[](HWND d) { WidgetOf(d)->close(); },
                 [](HWND d) {
                     EXPECT_TRUE(WidgetOf(d)->isVisible()) << "only EndDialog closes";
                     EndDialog(d, 0);
                 }});
    EXPECT_EQ(commands, std::vector<int>{IDCANCEL});
}

TEST_F(Dialogs, AnEditBoxWithoutScrollingTakesOnlyWhatItShows) {
    const std::string typed(200, 'W');
    driver::run(&instance, "PLAIN", Recorder, {[&](HWND d) {
                    driver::type(d, kNarrow, typed.c_str());
                    driver::type(d, kWide, typed.c_str());
                    const std::string narrow = driver::text(d, kNarrow);
                    EXPECT_GT(narrow.size(), 0u);
                    // kNarrow lacks ES_AUTOHSCROLL and refuses typed keys beyond what it can show,
                    // so it holds some text, under 40 characters and no wider than the box; the
                    // limit applies to typing only.
                    EXPECT_LT(narrow.size(), 40u);
                    QLineEdit* e = driver::edit(d, kNarrow);
                    EXPECT_LE(e->fontMetrics().horizontalAdvance(e->text()), e->width());
                    EXPECT_EQ(driver::text(d, kWide), typed) << "with scrolling, all of it";
                    SetDlgItemText(d, kNarrow, typed.c_str());
                    EXPECT_EQ(driver::text(d, kNarrow), typed) << "the program's text is kept whole";
                    QTest::keyClick(e, Qt::Key_Backspace);
                    EXPECT_EQ(driver::text(d, kNarrow).size(), typed.size() - 1) << "and can be shortened";
                    EndDialog(d, 0);
                }});
}

TEST_F(Dialogs, ItemTextsAndSelection) {
    driver::run(&instance, "PLAIN", Recorder, {[](HWND d) {
                    SetDlgItemText(d, kWide, "a\xC3\xA9z");  // a, é, z: four bytes
                    char buffer[8];
                    // A size of 3 leaves room for two bytes and the terminator; the second
                    // character needs two bytes, so only 'a' is copied and 1 is returned, while
                    // with 8 all four bytes fit.
                    EXPECT_EQ(GetDlgItemText(d, kWide, buffer, 3), 1) << "never half a character";
                    EXPECT_STREQ(buffer, "a");
                    EXPECT_EQ(GetDlgItemText(d, kWide, buffer, 8), 4);
                    EXPECT_EQ(SendDlgItemMessage(d, kWide, WM_GETTEXTLENGTH, 0, 0), 4);
                    // An end of 32767 lies past the text and selects all of it.
                    SendDlgItemMessage(d, kWide, EM_SETSEL, 0, static_cast<LPARAM>(MAKELONG(0, 32767)));
                    EXPECT_EQ(driver::edit(d, kWide)->selectedText(), QString::fromUtf8("a\xC3\xA9z"));
                    EXPECT_EQ(GetDlgItem(d, 999), nullptr);
                    EndDialog(d, 0);
                }});
}

TEST_F(Dialogs, MessageBoxesAreModalWithTheDefaultCaption) {
    driver::Shown shown;
    int answer = 0;
    driver::run(&instance, "PLAIN", Recorder,
                {[&](HWND d) {
                     // MessageBox blocks in its own loop, so the answer is queued first as a
                     // zero-delay timer, which fires inside that loop and records what the box
                     // showed.
                     QTimer::singleShot(0, [&] { shown = driver::answerMessageBox(); });
                     answer = MessageBox(d, "Hello", nullptr, MB_OK);
                     EXPECT_EQ(shown.parent, WidgetOf(d)) << "owned by the dialog";
                 },
                 [](HWND d) { EndDialog(d, 0); }});
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(shown.text, "Hello");
    EXPECT_EQ(shown.caption, "Error");
    EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
}

TEST_F(Dialogs, QuestionsAreAnsweredYesOrNo) {
    struct Case {
        QMessageBox::StandardButton button;
        int answer;
    };
    for (const Case c : {Case{QMessageBox::Yes, IDYES}, Case{QMessageBox::No, IDNO}}) {
        driver::Shown shown;
        int answer = 0;
        driver::run(&instance, "PLAIN", Recorder,
                    {[&](HWND d) {
                         QTimer::singleShot(0, [&] { shown = driver::answerMessageBox(c.button); });
                         // MB_YESNO returns IDYES or IDNO for the button pressed, and
                         // MB_ICONQUESTION shows the question icon.
                         answer = MessageBox(d, "Replace it?", nullptr, MB_YESNO | MB_ICONQUESTION);
                     },
                     [](HWND d) { EndDialog(d, 0); }});
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(shown.text, "Replace it?");
        EXPECT_EQ(shown.caption, "Error");
        EXPECT_EQ(shown.icon, QMessageBox::Question);
    }
    // Escape answers No.
    int answer = 0;
    driver::run(&instance, "PLAIN", Recorder,
                {[&](HWND d) {
                     // Once the box's loop runs, the active modal widget is the message box
                     // itself.
                     QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
                     answer = MessageBox(d, "Replace it?", nullptr, MB_YESNO);
                 },
                 [](HWND d) { EndDialog(d, 0); }});
    EXPECT_EQ(answer, IDNO);
}

class Listings : public Dialogs {
protected:
    void SetUp() override {
        Dialogs::SetUp();
        // Mixed-case extensions, a dot-leading file, a bracketed name, a subdirectory and a
        // dot-leading subdirectory, each holding a .dxf; c.txt is the only file that *.dxf rejects
        // by its extension.
        for (const char* name : {"b.DXF", "A.dxf", "c.txt", ".dot.dxf", "[odd].dxf", "Dir/x.dxf", ".hid/y.dxf"})
            dir.write(name, "");
        // Listings are relative to the current directory, so each test starts in its fresh
        // temporary directory; root is read back after the change so that it is spelled as
        // current_path reports it.
        std::filesystem::current_path(dir.path());
        root = std::filesystem::current_path().string();
    }
    // Lists pattern in a fresh dialog; returns the result, entries and path text.
    struct Listed {
        int result;
        std::vector<std::string> entries;
        std::string path;
        std::string patternAfter;
    };
    Listed list(const char* pattern, UINT types = DDL_DIRECTORY) {
        Listed out{};
        driver::run(&instance, "PLAIN", Recorder, {[&](HWND d) {
                        SetDlgItemText(d, kPath, "before");
                        char buffer[256];
                        // DlgDirList rewrites the pattern in place, so it gets a writable copy,
                        // and patternAfter keeps what was left there.
                        std::strcpy(buffer, pattern);
                        out.result = DlgDirList(d, buffer, kList, kPath, types);
                        out.entries = driver::entries(d, kList);
                        out.path = driver::text(d, kPath);
                        out.patternAfter = buffer;
                        EndDialog(d, 0);
                    }});
        return out;
    }
    TempDir dir;
    std::string root;
};

TEST_F(Listings, FilesMatchingAnyCaseThenDirectories) {
    using S = std::vector<std::string>;
    const Listed l = list("*.dxf");
    EXPECT_EQ(l.result, 1);
    // Files come first, then [..] and [Dir], and dot-leading names are left out; the expected
    // order matches comparing names folded to lowercase, where '[' sorts before the letters.
    EXPECT_EQ(l.entries, (S{"[odd].dxf", "A.dxf", "b.DXF", "[..]", "[Dir]"})) << "a file named in brackets is still a file";
    EXPECT_EQ(l.path, root);
    EXPECT_EQ(l.patternAfter, "*.dxf");
    // ?.* takes a one-character stem with any extension, so c.txt comes in; DDL_READWRITE without
    // DDL_DIRECTORY leaves directories out.
    EXPECT_EQ(list("?.*", DDL_READWRITE).entries, (S{"A.dxf", "b.DXF", "c.txt"})) << "no directories asked for";
    // A backslash separates the directory, and the listing moves the current directory into Dir,
    // where it stays afterwards.
    const Listed sub = list("Dir\\*.DXF");
    EXPECT_EQ(sub.entries, (S{"x.dxf", "[..]"}));
    EXPECT_EQ(sub.path, root + "/Dir");
    EXPECT_EQ(sub.patternAfter, "*.DXF") << "rewritten to the file part";
    EXPECT_EQ(std::filesystem::current_path().string(), root + "/Dir");
    const Listed top = list("/*.none");
    EXPECT_EQ(top.path, "/");
    EXPECT_EQ(std::count(top.entries.begin(), top.entries.end(), "[..]"), 0) << "the root has no parent";
}

TEST_F(Listings, AMissingDirectoryChangesNothing) {
    const Listed l = list("nowhere/*.dxf");
    EXPECT_EQ(l.result, 0);
    EXPECT_TRUE(l.entries.empty());
    EXPECT_EQ(l.path, "before");
    EXPECT_EQ(l.patternAfter, "nowhere/*.dxf");
    EXPECT_EQ(std::filesystem::current_path().string(), root);
}

TEST_F(Listings, SelectingGivesANameThatAPatternCanFollow) {
    struct Case {
        const char* entry;
        const char* text;
        BOOL directory;
    };
    // Directories come back with a trailing slash, and [..] as ../, so a file pattern can be
    // appended; DlgDirSelect returns TRUE for them and FALSE for files, a bracketed file name
    // included.
    const Case cases[] = {{"A.dxf", "A.dxf", FALSE}, {"[odd].dxf", "[odd].dxf", FALSE}, {"[Dir]", "Dir/", TRUE},
                          {"[..]", "../", TRUE}};
    for (const Case& c : cases) {
        driver::run(&instance, "PLAIN", Recorder,
                    {[](HWND d) {
                         char pattern[] = "*.dxf";
                         DlgDirList(d, pattern, kList, 0, DDL_DIRECTORY);
                         char buffer[16] = "x";
                         // With nothing selected it returns FALSE and empties the buffer rather
                         // than leaving "x".
                         EXPECT_FALSE(DlgDirSelect(d, buffer, sizeof buffer, kList));
                         EXPECT_STREQ(buffer, "") << "no selection";
                     },
                     [&c](HWND d) { driver::clickEntry(d, kList, c.entry); },
                     [&c](HWND d) {
                         char buffer[16];
                         EXPECT_EQ(DlgDirSelect(d, buffer, sizeof buffer, kList), c.directory) << c.entry;
                         EXPECT_STREQ(buffer, c.text);
                         // Two bytes cannot hold any of these names with its terminator.
                         EXPECT_FALSE(DlgDirSelect(d, buffer, 2, kList)) << "too small a buffer";
                         EXPECT_STREQ(buffer, "");
                         EndDialog(d, 0);
                     }});
        // The click sends one LBS_NOTIFY command, and filling the list sends none.
        EXPECT_EQ(commands, (std::vector<int>{kList})) << "one selection change, none for the filling";
        commands.clear();
    }
}

TEST(LocalMemory, ZeroFilledBlocksLockedAndFreed) {
    HLOCAL block = LocalAlloc(LMEM_ZEROINIT, 64);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(LocalLock(block));
    EXPECT_EQ(std::count(bytes, bytes + 64, 0), 64);
    // LocalUnlock returns FALSE once the lock count is back to zero, and again on a block that is
    // not locked.
    EXPECT_FALSE(LocalUnlock(block)) << "no longer locked";
    EXPECT_FALSE(LocalUnlock(block));
    // LocalFree gives null on success, and a zero-byte LMEM_FIXED request gets no block.
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, 0), nullptr);
}

}  // namespace
