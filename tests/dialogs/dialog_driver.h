// Runs a dialog through the real platform (under the offscreen Qt platform)
// and feeds it test steps: each step runs from the dialog's own modal loop
// once everything the steps before it caused has been handled, so a step
// sees the dialog as the user would after the previous action. Steps press
// keys and click with QTest, or call the platform's operations.
#pragma once

#include "platform/base/messages.h"
#include "platform/user/user.h"
#include "platform/user/widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace driver {

using Step = std::function<void(HWND dialog)>;

inline constexpr UINT kStepMessage = WM_USER + 100;
inline constexpr int kLeftOpen = -99;  // what a dialog still open after the last step ends with

struct Script {
    DLGPROC procedure = nullptr;
    std::vector<Step> steps;
    std::size_t next = 0;
    bool waiting = false;  // a step waits for the loop to run out of messages and paints
};

inline Script& script() {
    static Script s;
    return s;
}

inline BOOL drivingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Script& s = script();
    if (message == kStepMessage) {
        if (s.next < s.steps.size()) {
            const std::size_t step = s.next++;
            s.steps[step](dialog);
            if (!s.waiting) PostMessage(dialog, kStepMessage, 0, 0);
        } else {
            ADD_FAILURE() << "the dialog is still open after the last step";
            EndDialog(dialog, kLeftOpen);
        }
        return TRUE;
    }
    const BOOL result = s.procedure(dialog, message, wParam, lParam);
    if (message == WM_INITDIALOG) PostMessage(dialog, kStepMessage, 0, 0);
    return result;
}

// A step that runs once the loop has nothing left to dispatch, paints included.
inline Step whenIdle(Step step) {
    return [step](HWND dialog) {
        script().waiting = true;
        QTimer::singleShot(0, [step, dialog] {
            step(dialog);
            script().waiting = false;
            PostMessage(dialog, kStepMessage, 0, 0);
        });
    };
}

// Runs the dialog templateName of instance with procedure, owned by owner,
// feeding it steps; returns what DialogBox returns.
inline int run(HINSTANCE instance, const char* templateName, DLGPROC procedure, std::vector<Step> steps,
               HWND owner = nullptr) {
    script() = {procedure, std::move(steps), 0};
    return DialogBox(instance, templateName, owner, drivingProcedure);
}

inline QWidget* widget(HWND dialog, int id) {
    return WidgetOf(GetDlgItem(dialog, id));
}

inline QLineEdit* edit(HWND dialog, int id) {
    return qobject_cast<QLineEdit*>(widget(dialog, id));
}

inline QListWidget* list(HWND dialog, int id) {
    return qobject_cast<QListWidget*>(widget(dialog, id));
}

// The widget that has the keyboard focus inside the dialog.
inline QWidget* focused(HWND dialog) {
    QWidget* f = WidgetOf(dialog)->focusWidget();
    return f != nullptr ? f : WidgetOf(dialog);
}

// A key pressed where the focus is.
inline void key(HWND dialog, Qt::Key k) {
    QTest::keyClick(focused(dialog), k);
}

// Clicks into an edit box, clears it and types text.
inline void type(HWND dialog, int id, const char* text) {
    QLineEdit* e = edit(dialog, id);
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, QString::fromUtf8(text));
}

inline void click(HWND dialog, int id) {
    QTest::mouseClick(widget(dialog, id), Qt::LeftButton);
}

inline std::string text(HWND dialog, int id) {
    std::string buffer(20000, '\0');
    buffer.resize(static_cast<std::size_t>(GetDlgItemText(dialog, id, buffer.data(), static_cast<int>(buffer.size()))));
    return buffer;
}

inline std::vector<std::string> entries(HWND dialog, int id) {
    std::vector<std::string> out;
    QListWidget* l = list(dialog, id);
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
    return out;
}

// Clicks the entry of the list box id that reads entry, then double-clicks it when asked.
inline void clickEntry(HWND dialog, int id, const char* entry, bool doubleClick = false) {
    QListWidget* l = list(dialog, id);
    const auto found = l->findItems(QString::fromUtf8(entry), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << entry;
    const QPoint at = l->visualItemRect(found.front()).center();
    QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick) QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
}

// What a message box showed.
struct Shown {
    std::string text;
    std::string caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

// Answers the message box that is up with button (OK unless told) and says what it showed.
inline Shown answerMessageBox(QMessageBox::StandardButton button = QMessageBox::Ok) {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
        ADD_FAILURE() << "no message box is up";
        return {};
    }
    Shown shown{box->text().toStdString(), box->windowTitle().toStdString(), box->icon(), box->parentWidget()};
    QAbstractButton* answer = box->button(button);
    if (answer == nullptr) {
        ADD_FAILURE() << "the message box has no such button";
        box->done(0);
        return shown;
    }
    answer->click();
    return shown;
}

// The windowing services for one test, and a working directory restored afterwards.
class Session {
public:
    Session() : platform_(argc_, argv_), directory_(std::filesystem::current_path()) {}
    ~Session() { std::filesystem::current_path(directory_); }

private:
    static inline int argc_ = 1;
    static inline char name_[] = "varozu-tests";
    static inline char* argv_[] = {name_, nullptr};
    UserPlatform platform_;
    std::filesystem::path directory_;
};

}  // namespace driver
