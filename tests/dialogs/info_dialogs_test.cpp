// The metafile-name dialog and the About box driven through the real
// platform: the name kept across openings, Write and Cancel, the keys that
// do and do not end them.
#include "app/resources.h"
#include "dialogs/controls.h"
#include "dialogs/dialog_driver.h"
#include "dialogs/info_dialogs.h"
#include "dialogs/file_dialogs.h"
#include "platform/base/text.h"
#include "platform/user/widgets.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using driver::Step;

// One resource instance is shared by every test in this file and handed to each driver::run call
// along with a template name and its dialog procedure.
Instance instance{&VarozuResources};

class MetafileName : public ::testing::Test {
protected:
    // metafileOutName is global and keeps its value from one opening to the next, so each test
    // clears it first; otherwise a name written by an earlier test would show in the edit box and
    // break the "empty at first" checks.
    void SetUp() override { metafileOutName[0] = '\0'; }
    // Runs the MFNAME template with MFNAMEPROC, applying the steps to the open dialog in order,
    // and returns the dialog's end value: 1 after Write, 0 after Cancel, as the tests below
    // expect.
    int run(std::vector<Step> steps) { return driver::run(&instance, "MFNAME", MFNAMEPROC, std::move(steps)); }
    driver::Session session;
};

// Steps shared by the tests; each presses a button by its control id, which ends the dialog.
const Step write = [](HWND d) { driver::click(d, IDC_WRITE); };
const Step cancel = [](HWND d) { driver::click(d, IDC_MFNAME_CANCEL); };

// The three openings depend on each other in order: the second sees the name the first wrote, and
// the third sees the name the second's Cancel kept.
TEST_F(MetafileName, ShowsTheNameLastWrittenAcrossOpenings) {
    EXPECT_EQ(run({[](HWND d) {
                       EXPECT_EQ(driver::text(d, IDC_MFNAME_EDIT), "");
                       EXPECT_EQ(driver::focused(d), driver::widget(d, IDC_MFNAME_EDIT)) << "the first tab stop";
                       driver::type(d, IDC_MFNAME_EDIT, "out.wmf");
                   },
                   write}),
              1);
    EXPECT_STREQ(metafileOutName, "out.wmf");
    EXPECT_EQ(run({[](HWND d) {
                       EXPECT_EQ(driver::text(d, IDC_MFNAME_EDIT), "out.wmf");
                       driver::type(d, IDC_MFNAME_EDIT, "other.wmf");
                   },
                   cancel}),
              0);
    EXPECT_STREQ(metafileOutName, "out.wmf") << "Cancel keeps the name";
    // The third opening checks the kept name in one step, then empties the box in a separate step
    // before writing.
    EXPECT_EQ(run({[](HWND d) { EXPECT_EQ(driver::text(d, IDC_MFNAME_EDIT), "out.wmf"); },
                   [](HWND d) { driver::type(d, IDC_MFNAME_EDIT, ""); }, write}),
              1);
    EXPECT_STREQ(metafileOutName, "") << "an empty name is taken as it is";
}

TEST_F(MetafileName, OnlyWriteAndCancelEndIt) {
    // No default button: Enter in the name box, Escape and Close leave it open;
    // on a button, Enter or the space bar presses it.
    struct Case {
        const char* name;
        Qt::Key key;
    };
    // Both keys press the button that has focus, so each case must end with 1 once Tab has moved
    // focus to Write.
    const Case cases[] = {{"Enter", Qt::Key_Return}, {"space", Qt::Key_Space}};
    for (const Case& c : cases) {
        metafileOutName[0] = '\0';
        // The first three steps each try to end the dialog without a button; the fourth checks it
        // is still visible with nothing written, tabs from the name box to Write and presses it
        // with the case's key.
        EXPECT_EQ(run({[](HWND d) {
                           driver::type(d, IDC_MFNAME_EDIT, "a.wmf");
                           driver::key(d, Qt::Key_Return);
                       },
                       [](HWND d) { driver::key(d, Qt::Key_Escape); },
                       [](HWND d) { WidgetOf(d)->close(); },
                       [&c](HWND d) {
                           EXPECT_TRUE(WidgetOf(d)->isVisible());
                           EXPECT_STREQ(metafileOutName, "");
                           driver::key(d, Qt::Key_Tab);
                           EXPECT_EQ(driver::focused(d), driver::widget(d, IDC_WRITE));
                           driver::key(d, c.key);
                       }}),
                  1)
            << c.name;
        EXPECT_STREQ(metafileOutName, "a.wmf") << c.name;
    }
}

TEST_F(MetafileName, ANameLongerThanTheBufferIsRefused) {
    // The name is set beforehand so that a refused Write can be seen to leave it unchanged.
    lstrcpy(metafileOutName, "kept.wmf");
    driver::Shown shown;
    // kPathBufferSize characters plus the terminator cannot fit the buffer. Write shows a message
    // box, the next step answers it and keeps its text, and Cancel then ends the dialog with 0.
    EXPECT_EQ(run({[](HWND d) { SetDlgItemText(d, IDC_MFNAME_EDIT, std::string(kPathBufferSize, 'n').c_str()); },
                   write, [&](HWND) { shown = driver::answerMessageBox(); }, cancel}),
              0);
    EXPECT_EQ(shown.text, kNameTooLongMessage);
    EXPECT_STREQ(metafileOutName, "kept.wmf");
}

TEST(AboutBox, EndsWithOneOnOkEnterEscapeAndClose) {
    driver::Session session;
    struct Case {
        const char* name;
        Step step;
    };
    const Case cases[] = {
        {"OK", [](HWND d) { driver::click(d, IDOK); }},
        {"Enter", [](HWND d) { driver::key(d, Qt::Key_Return); }},
        {"Escape", [](HWND d) { driver::key(d, Qt::Key_Escape); }},
        {"Close", [](HWND d) { WidgetOf(d)->close(); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(driver::run(&instance, "AboutBox",
                              ABOUT,
                              {[](HWND d) {
                                   // OK has focus on opening, so Enter presses it; Escape and
                                   // Close must also end the box with 1.
                                   EXPECT_EQ(driver::focused(d), driver::widget(d, IDOK));
                                   EXPECT_EQ(WidgetOf(d)->windowTitle(), "About Varozu");
                               },
                               c.step}),
                  1)
            << c.name;
    }
}

}  // namespace

namespace {

// Every label and button text of the four dialogs fits its box as the
// templates lay it out: a label on one line, a button's text within it.
TEST(Templates, EveryTextFitsItsBox) {
    driver::Session session;
    struct Case {
        const char* name;
        DLGPROC procedure;
    };
    const Case cases[] = {{"FILEDIALOG", FILEDIALOGPROC}, {"MFNAME", MFNAMEPROC}, {"MFDIALOG", MFPROC}, {"ABOUTBOX", ABOUT}};
    for (const Case& c : cases) {
        int checked = 0;
        // The run's result is ignored; the single step measures every label and button and then
        // ends the dialog itself with EndDialog(d, 0).
        driver::run(&instance, c.name, c.procedure, {[&](HWND d) {
                        for (const QLabel* label : WidgetOf(d)->findChildren<QLabel*>()) {
                            const QFontMetrics metrics(label->font());
                            // contentsRect leaves out the frame and margins, so the text must fit
                            // the room actually left for it on one line.
                            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width())
                                << c.name << ": \"" << label->text().toStdString() << "\" in " << label->width();
                            EXPECT_LE(metrics.height(), label->height()) << c.name << ": " << label->text().toStdString();
                            ++checked;
                        }
                        for (const QPushButton* button : WidgetOf(d)->findChildren<QPushButton*>()) {
                            const QFontMetrics metrics(button->font());
                            // Strictly less than the button's width, with surrounding spaces
                            // trimmed, so the text never touches the button's edges.
                            EXPECT_LT(metrics.horizontalAdvance(button->text().trimmed()), button->width())
                                << c.name << ": " << button->text().toStdString();
                            ++checked;
                        }
                        EndDialog(d, 0);
                    }});
        // If a template failed to open or had no labels or buttons, the loops would check nothing
        // and pass; requiring more than one check catches that.
        EXPECT_GT(checked, 1) << c.name;
    }
}

}  // namespace
