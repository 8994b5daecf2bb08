// The file-selection dialogs driven through the real platform in a temporary
// directory tree: composing the result, the empty and blank names, browsing
// with the list, patterns with and without a directory part, the shared
// prefix and the per-dialog patterns, keys, and names too long to hold.
#include "app/resources.h"
#include "dialogs/controls.h"
#include "dialogs/dialog_driver.h"
#include "dialogs/file_dialogs.h"
#include "platform/base/text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using driver::Step;
using Strings = std::vector<std::string>;

// The resource instance that both dialog templates are loaded from through driver::run.
Instance instance{&VarozuResources};

// The dialogs keep their state in process-wide globals (the two results, the shared prefix, each
// dialog's pattern) and in the current directory, so every test rebuilds the tree, makes it
// current and resets these; otherwise one test's typing would show up in the next.
class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // Hidden entries, mixed case, other extensions and a nested SUB/SUB; the expected listings
        // below show neither .hidden.dxf nor [.git], and SUB/SUB lets a prefix applied twice land
        // one level deeper.
        for (const char* name : {"HOUSE.DXF", "plan.dxf", "notes.txt", ".hidden.dxf", "pic.wmf", "draft.dof",
                                 "SUB/inner.dxf", "SUB/inner.wmf", "SUB/SUB/deep.wmf", "sub2/x.dxf", ".git/config"})
            dir.write(name, "x");
        // The dialogs list and change the current directory itself, so the tree must be current
        // before any dialog runs.
        std::filesystem::current_path(dir.path());
        // Read back from the current directory, so expectations use the same spelling the dialogs
        // get when they show it.
        root = std::filesystem::current_path().string();
        // Empty results and prefix, so tests can check that Cancel or a pattern left them
        // untouched.
        dxfFileName[0] = metafileInName[0] = currentDirPrefix[0] = '\0';
        // Each dialog keeps its pattern between runs, so both are reset to what the listings below
        // assume.
        lstrcpy(dxfFileDialog.currentPattern, "*.dxf");
        lstrcpy(metafileFileDialog.currentPattern, "*.wmf");
    }

    // Blocks in DialogBox until a step ends the dialog; every test here expects 0, and
    // driver::kLeftOpen comes back if the steps run out with the dialog still open.
    int runDxf(std::vector<Step> steps) { return driver::run(&instance, "FILEDIALOG", FILEDIALOGPROC, std::move(steps)); }
    int runMetafile(std::vector<Step> steps) { return driver::run(&instance, "MFDIALOG", MFPROC, std::move(steps)); }

    static std::string cwd() { return std::filesystem::current_path().string(); }

    // Declared before session so that it is destroyed after it: the session puts the earlier
    // working directory back before dir goes away.
    TempDir dir;
    driver::Session session;
    std::string root;
};

// Ends the dialog; tests append it once their checks are done.
const Step cancel = [](HWND d) { driver::click(d, IDC_CANCEL); };

// Sets the text with SetDlgItemText, without focusing the box or sending keys as driver::type
// does; text is captured by value because the step runs after the caller's temporary is gone.
Step setText(int id, std::string text) {
    return [id, text](HWND d) { SetDlgItemText(d, id, text.c_str()); };
}

Step open() {
    return [](HWND d) { driver::click(d, IDC_OPEN); };
}

// "*.dxf" listing HOUSE.DXF shows that matching ignores case; files that match come first, then
// directories in brackets with [..] among them.
TEST_F(FileDialogs, OpeningListsTheCurrentDirectoryWithTheInitialPattern) {
    const Strings dxfList = {"HOUSE.DXF", "plan.dxf", "[..]", "[sub2]", "[SUB]"};
    EXPECT_EQ(runDxf({[&](HWND d) {
                          EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), dxfList);
                          EXPECT_EQ(driver::text(d, IDC_PATH_EDIT), root);
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "*.dxf");
                          EXPECT_EQ(driver::focused(d), driver::widget(d, IDC_NAME_EDIT));
                      },
                      cancel}),
              0);
    EXPECT_STREQ(dxfFileName, "") << "Cancel leaves the result as it was";
    const Strings wmfList = {"pic.wmf", "[..]", "[sub2]", "[SUB]"};
    // The metafile dialog lists the same directory through its own pattern.
    EXPECT_EQ(runMetafile({[&](HWND d) { EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), wmfList); }, cancel}), 0);
    EXPECT_STREQ(currentDirPrefix, "") << "opening neither uses nor changes the prefix";
}

// The result is the path box's text, a '/', then the name box's text, with neither checked, as the
// rows below show.
TEST_F(FileDialogs, OpenWithAPlainNameComposesPathSlashName) {
    struct Case {
        const char* path;  // nullptr: as the listing left it
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\DXF", "DRAWING.DXF", "C:\\DXF/DRAWING.DXF"},
        {"C:\\", "A.DXF", "C:\\/A.DXF"},                                  // a slash even after a backslash
        {"C:\\DXF", "D:\\OTHER\\B.DXF", "C:\\DXF/D:\\OTHER\\B.DXF"},      // the name is appended unchanged
        {"/tmp", "  ", "/tmp/  "},                                        // blanks are a name
        {nullptr, "HOUSE.DXF", root + "/HOUSE.DXF"},
        {nullptr, "missing.dxf", root + "/missing.dxf"},                  // not checked here
    };
    for (const Case& c : cases) {
        std::vector<Step> steps;
        // Rows with no path keep what the opening listing put in the path box, the current
        // directory root.
        if (c.path != nullptr) steps.push_back(setText(IDC_PATH_EDIT, c.path));
        steps.push_back([&c](HWND d) { driver::type(d, IDC_NAME_EDIT, c.name); });
        steps.push_back(open());
        // Each row runs a fresh dialog; every accepted Open overwrites dxfFileName.
        EXPECT_EQ(runDxf(steps), 0) << c.name;
        EXPECT_EQ(std::string(dxfFileName), c.expected);
    }
    EXPECT_EQ(runMetafile({[](HWND d) { driver::type(d, IDC_NAME_EDIT, "pic.wmf"); }, open()}), 0);
    EXPECT_EQ(std::string(metafileInName), root + "/pic.wmf");
    EXPECT_EQ(std::string(dxfFileName), root + "/missing.dxf") << "each dialog has its own result";
}

// A path typed over the listed one is used as given, without the dialog changing to it or checking
// that it exists.
TEST_F(FileDialogs, AnEditedPathBoxBecomesTheDirectoryPart) {
    EXPECT_EQ(runDxf({[](HWND d) { driver::type(d, IDC_PATH_EDIT, "/elsewhere"); },
                      [](HWND d) { driver::type(d, IDC_NAME_EDIT, "a.dxf"); }, open()}),
              0);
    EXPECT_STREQ(dxfFileName, "/elsewhere/a.dxf");
}

TEST_F(FileDialogs, AnEmptyNameWarnsAndChangesNothing) {
    lstrcpy(dxfFileName, "/before.dxf");
    driver::Shown shown;
    const Strings before = {"HOUSE.DXF", "plan.dxf", "[..]", "[sub2]", "[SUB]"};
    // The third step answers the error box that Open raised, and shown keeps its text, caption and
    // icon for the checks after the run.
    EXPECT_EQ(runDxf({[](HWND d) { driver::type(d, IDC_NAME_EDIT, ""); }, open(),
                      [&](HWND) { shown = driver::answerMessageBox(); },
                      [&](HWND d) {
                          EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), before);
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "");
                          EXPECT_TRUE(WidgetOf(d)->isVisible()) << "still open";
                      },
                      cancel}),
              0);
    EXPECT_EQ(shown.text, "No filename specified.");
    EXPECT_EQ(shown.caption, "Error");
    EXPECT_EQ(shown.icon, QMessageBox::Critical);
    EXPECT_STREQ(dxfFileName, "/before.dxf");
}

// One click on a directory only proposes a pattern in the name box, selected so typing replaces
// it; a double click enters the directory, and a double click on a file opens it.
TEST_F(FileDialogs, SelectingAnEntryFillsTheNameBoxAndADoubleClickActs) {
    const Strings top = {"HOUSE.DXF", "plan.dxf", "[..]", "[sub2]", "[SUB]"};
    EXPECT_EQ(runDxf({[](HWND d) { driver::clickEntry(d, IDC_FILE_LIST, "[SUB]"); },
                      [&](HWND d) {
                          // The proposal is the directory name, a '/' and the dialog's current
                          // pattern.
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "SUB/*.dxf");
                          EXPECT_EQ(driver::edit(d, IDC_NAME_EDIT)->selectedText(), "SUB/*.dxf");
                          EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), top) << "the list waits for Open";
                          driver::clickEntry(d, IDC_FILE_LIST, "plan.dxf");
                      },
                      [](HWND d) {
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "plan.dxf");
                          driver::clickEntry(d, IDC_FILE_LIST, "[SUB]", true);
                      },
                      [&](HWND d) {
                          EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), (Strings{"inner.dxf", "[..]", "[SUB]"}));
                          EXPECT_EQ(driver::text(d, IDC_PATH_EDIT), root + "/SUB");
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "*.dxf");
                          // Entering by double click also records the directory with a '/' as the
                          // shared prefix.
                          EXPECT_STREQ(currentDirPrefix, "SUB/");
                          driver::clickEntry(d, IDC_FILE_LIST, "inner.dxf", true);
                      }}),
              0);
    EXPECT_EQ(std::string(dxfFileName), root + "/SUB/inner.dxf");
}

// A typed pattern with a directory part changes into it, keeps that part as currentDirPrefix and
// keeps only the rest as the pattern and the name box's text; the dialog stays open.
TEST_F(FileDialogs, PatternsWithAndWithoutADirectoryPart) {
    struct Case {
        const char* typed;
        const char* prefix;  // currentDirPrefix afterwards
        const char* pattern;  // the dialog's currentPattern afterwards
        std::string directory;  // the current directory afterwards
        Strings list;
    };
    // Rows share the process state and depend on order: the third, with no directory part,
    // reapplies the prefix "SUB\\" from root/SUB and reaches root/SUB/SUB, and the fourth climbs
    // back two levels to root. "*.D?F" matching draft.dof shows that ? stands for one character of
    // any case.
    const Case cases[] = {
        {"*.D?F", "", "*.D?F", root, {"draft.dof", "HOUSE.DXF", "plan.dxf", "[..]", "[sub2]", "[SUB]"}},
        {"SUB\\*.DXF", "SUB\\", "*.DXF", root + "/SUB", {"inner.dxf", "[..]", "[SUB]"}},
        {"*.wmf", "SUB\\", "*.wmf", root + "/SUB/SUB", {"deep.wmf", "[..]"}},  // the prefix applies again
        {"../../*.dxf", "../../", "*.dxf", root, {"HOUSE.DXF", "plan.dxf", "[..]", "[sub2]", "[SUB]"}},
        {"sub2/*.dxf", "sub2/", "*.dxf", root + "/sub2", {"x.dxf", "[..]"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runDxf({[&c](HWND d) { driver::type(d, IDC_NAME_EDIT, c.typed); }, open(),
                          [&c](HWND d) {
                              EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), c.list) << c.typed;
                              EXPECT_EQ(driver::text(d, IDC_PATH_EDIT), c.directory) << c.typed;
                              EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), c.pattern) << "no directory part";
                          },
                          cancel}),
                  0);
        // Checked after Cancel, so a change of directory or prefix made by Open is not undone by
        // cancelling.
        EXPECT_STREQ(currentDirPrefix, c.prefix) << c.typed;
        EXPECT_STREQ(dxfFileDialog.currentPattern, c.pattern) << c.typed;
        EXPECT_EQ(cwd(), c.directory) << c.typed;
    }
    EXPECT_STREQ(dxfFileName, "") << "a pattern never ends the dialog";
}

// A directory part starting at the root goes into the prefix whole and becomes the current
// directory.
TEST_F(FileDialogs, AnAbsoluteDirectoryPartIsKeptWhole) {
    const std::string typed = root + "/SUB/*.dxf";
    EXPECT_EQ(runDxf({setText(IDC_NAME_EDIT, typed), open(), cancel}), 0);
    EXPECT_EQ(std::string(currentDirPrefix), root + "/SUB/");
    EXPECT_EQ(cwd(), root + "/SUB");
}

// Naming a missing directory changes neither the listing, the path box nor the current directory,
// yet its part is still stored as the prefix; the next pattern without a directory part reapplies
// that prefix and fails the same way, though the pattern is still kept, until a part naming an
// existing directory replaces it.
TEST_F(FileDialogs, AMissingDirectoryFailsUntilAnExistingOneIsNamed) {
    const Strings top = {"HOUSE.DXF", "plan.dxf", "[..]", "[sub2]", "[SUB]"};
    const auto unchanged = [&](HWND d) {
        EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), top);
        EXPECT_EQ(driver::text(d, IDC_PATH_EDIT), root);
        EXPECT_EQ(cwd(), root);
    };
    EXPECT_EQ(runDxf({[](HWND d) { driver::type(d, IDC_NAME_EDIT, "NOPE\\*.dxf"); }, open(),
                      [&](HWND d) {
                          unchanged(d);
                          // The directory part is dropped from the name box even when changing
                          // into it failed.
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "*.dxf");
                          EXPECT_STREQ(currentDirPrefix, "NOPE\\") << "the prefix stays in force";
                          driver::type(d, IDC_NAME_EDIT, "*.D?F");
                      },
                      open(),
                      [&](HWND d) {
                          unchanged(d);
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "*.D?F");
                          EXPECT_STREQ(dxfFileDialog.currentPattern, "*.D?F");
                          driver::type(d, IDC_NAME_EDIT, "SUB\\*.dxf");
                      },
                      open(),
                      [&](HWND d) { EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), (Strings{"inner.dxf", "[..]", "[SUB]"})); },
                      cancel}),
              0);
}

// The second opening shows and lists with "*.dxf" again, yet its [SUB] proposal uses the "*.D?F"
// kept from the first run; the metafile dialog then proposes with its own pattern but reapplies
// the prefix the DXF dialog left.
TEST_F(FileDialogs, EachDialogKeepsItsPatternAndBothShareThePrefix) {
    EXPECT_EQ(runDxf({[](HWND d) { driver::type(d, IDC_NAME_EDIT, "*.D?F"); }, open(), cancel}), 0);
    EXPECT_EQ(runDxf({[](HWND d) {
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "*.dxf") << "every opening shows the initial pattern";
                          EXPECT_EQ(driver::entries(d, IDC_FILE_LIST).front(), "HOUSE.DXF");
                          driver::clickEntry(d, IDC_FILE_LIST, "[SUB]");
                      },
                      [](HWND d) {
                          EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "SUB/*.D?F");
                          driver::type(d, IDC_NAME_EDIT, "SUB\\*.dxf");
                      },
                      open(), cancel}),
              0);
    EXPECT_EQ(runMetafile({[](HWND d) { driver::clickEntry(d, IDC_FILE_LIST, "[SUB]"); },
                           [](HWND d) {
                               EXPECT_EQ(driver::text(d, IDC_NAME_EDIT), "SUB/*.wmf") << "its own pattern";
                               driver::type(d, IDC_NAME_EDIT, "*.wmf");
                           },
                           open(),
                           [](HWND d) {
                               EXPECT_EQ(driver::entries(d, IDC_FILE_LIST), (Strings{"deep.wmf", "[..]"}))
                                   << "the DXF dialog's prefix, from the directory it left current";
                           },
                           cancel}),
              0);
}

TEST_F(FileDialogs, EnterEscapeAndCloseAndTheTabOrder) {
    EXPECT_EQ(runDxf({[](HWND d) {
                          // The list is no tab stop: name box, Open, Cancel, path box, name box.
                          std::vector<QWidget*> seen;
                          // Five positions with a Tab after each one show the order wrapping from
                          // the path box back to the name box.
                          for (int i = 0; i < 5; ++i) {
                              seen.push_back(driver::focused(d));
                              driver::key(d, Qt::Key_Tab);
                          }
                          EXPECT_EQ(seen, (std::vector<QWidget*>{driver::widget(d, IDC_NAME_EDIT),
                                                                 driver::widget(d, IDC_OPEN),
                                                                 driver::widget(d, IDC_CANCEL),
                                                                 driver::widget(d, IDC_PATH_EDIT),
                                                                 driver::widget(d, IDC_NAME_EDIT)}));
                          // Escape here and closing the window in the next step both leave the
                          // dialog open; Return then acts on the button holding the focus, here
                          // Cancel.
                          driver::key(d, Qt::Key_Escape);
                      },
                      [](HWND d) { WidgetOf(d)->close(); },
                      [](HWND d) {
                          EXPECT_TRUE(WidgetOf(d)->isVisible()) << "Escape and Close do not end it";
                          driver::type(d, IDC_NAME_EDIT, "plan.dxf");
                          driver::widget(d, IDC_CANCEL)->setFocus();
                          driver::key(d, Qt::Key_Return);
                      }}),
              0);
    EXPECT_STREQ(dxfFileName, "") << "Enter on Cancel cancels";
    // No Cancel step follows, so this run ends only if Return in the name box triggers Open;
    // otherwise the driver fails the test once the steps run out.
    EXPECT_EQ(runDxf({[](HWND d) {
                  driver::type(d, IDC_NAME_EDIT, "plan.dxf");
                  driver::key(d, Qt::Key_Return);
              }}),
              0);
    EXPECT_EQ(std::string(dxfFileName), root + "/plan.dxf") << "Enter in the name box opens";
}

// A composed name that would not fit is refused whole, with a message, rather than cut: with the
// path at 4000 bytes, 4000 + 1 + 94 = 4095 bytes is accepted and 4096 is refused.
TEST_F(FileDialogs, NamesLongerThanABufferAreRefusedNotCut) {
    const std::string path = "/" + std::string(3999, 'p');  // 4000 bytes
    struct Case {
        std::string name;
        bool accepted;
    };
    const Case cases[] = {
        {std::string(94, 'n'), true},    // 4000 + 1 + 94 = 4095 bytes
        {std::string(95, 'n'), false},   // one byte more
        {std::string(5000, 'n'), false},  // longer than the name buffer itself
    };
    for (const Case& c : cases) {
        lstrcpy(dxfFileName, "/before.dxf");
        driver::Shown shown;
        std::vector<Step> steps = {setText(IDC_PATH_EDIT, path), setText(IDC_NAME_EDIT, c.name), open()};
        // A refusal leaves the dialog open, so refused rows need steps to answer the box and then
        // cancel.
        if (!c.accepted) steps.insert(steps.end(), {[&](HWND) { shown = driver::answerMessageBox(); }, cancel});
        EXPECT_EQ(runDxf(steps), 0);
        if (c.accepted) {
            EXPECT_EQ(std::string(dxfFileName), path + "/" + c.name);
        } else {
            // The name's length is streamed to tell the refused rows apart.
            EXPECT_STREQ(dxfFileName, "/before.dxf") << c.name.size();
            EXPECT_EQ(shown.text, kNameTooLongMessage);
        }
    }
}

// The text is cut after the last '\\', '/' or ':', whichever comes last; everything up to it is
// the directory part and the rest is the file part, and both are empty for empty input.
TEST(SplitPathPattern, SplitsAfterTheLastSeparator) {
    struct Case {
        const char* text;
        const char* directory;
        const char* file;
    };
    const Case cases[] = {
        {"*.dxf", "", "*.dxf"},
        {"C:\\DXF\\*.DXF", "C:\\DXF\\", "*.DXF"},
        {"a:*.dxf", "a:", "*.dxf"},
        {"..\\*.wmf", "..\\", "*.wmf"},
        {"\\*.dxf", "\\", "*.dxf"},
        {"DIR/*.dxf", "DIR/", "*.dxf"},
        {"/home/me/*.dxf", "/home/me/", "*.dxf"},
        {"a/b\\c:*.d", "a/b\\c:", "*.d"},        // only the last separator counts
        {"SUB\\", "SUB\\", ""},                   // nothing after it
        {"", "", ""},
        {"\xC3\xA9t\xC3\xA9/*.dxf", "\xC3\xA9t\xC3\xA9/", "*.dxf"},  // multibyte characters before it
    };
    for (const Case& c : cases) {
        // 64 bytes hold every row's parts.
        char directory[64], file[64];
        SplitPathPattern(c.text, directory, file);
        EXPECT_STREQ(directory, c.directory) << c.text;
        EXPECT_STREQ(file, c.file) << c.text;
    }
}

}  // namespace
