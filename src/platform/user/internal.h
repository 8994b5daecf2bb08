// What the user layer's implementation files share: the windows behind the
// handles (top-level windows, dialogs and their controls), the queue's
// sending and the modal loop. Qt callbacks in these classes only post
// messages; the program's procedures run only from the loops.
#pragma once

#include "platform/user/user.h"
#include "platform/user/widgets.h"
#include "platform/base/window.h"

#include <QDialog>
#include <QLineEdit>
#include <QValidator>

#include <functional>
#include <memory>
#include <vector>

// Everything a handle can name. Registered while it exists.
class UserWindow : public Window {
public:
    UserWindow();
    ~UserWindow() override;
    UserWindow(const UserWindow&) = delete;
    UserWindow& operator=(const UserWindow&) = delete;

    // The client area (top-level windows), the frame (dialogs) or the control.
    virtual QWidget* widget() const = 0;
    // What a message sent or dispatched to the window runs.
    virtual LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Whether GetMessage owes the window a WM_PAINT.
    virtual bool needsPaint() const { return false; }
    RECT clientRect() const override;

    bool enabled = true;  // false while a dialog or message box it owns runs
    int paintDepth = 0;   // WM_PAINT dispatches of this window under way
    int busy = 0;         // messages of this window being handled
};

// The registered window behind a handle, or nullptr.
UserWindow* FindUserWindow(HWND window);

// Takes a window out of the registry and drops its queued messages: its
// handle names nothing from now on, though the object may live on while a
// message of it is still being handled.
void RetireWindow(UserWindow* window);

// Shows what the paints under way have drawn so far, at most every fifth
// of a second: a long paint (a drawing being read) shows its progress.
void ShowPicturesBeingPainted();

// Shows percent (0..100) of a long task's progress in window's client area
// once the task has gone on for half a second; a negative percent ends it.
void ShowWindowProgress(HWND window, int percent);

// Frees destroyed top-level windows that no message is being handled for.
void CollectDestroyedWindows();

// Frees every top-level window and menu without messages (the platform is stopping).
void ReleaseTopWindows();

// Runs window's procedure on a message now, keeping count of paints under way.
LRESULT SendToWindow(UserWindow* window, UINT message, WPARAM wParam, LPARAM lParam);

// Takes the next message, waiting in Qt's event loop while there is none.
// FALSE for WM_QUIT.
BOOL NextMessage(MSG* message, HWND window, UINT first, UINT last);

// Dispatches every message until done() holds. FALSE when WM_QUIT came first;
// it is queued again for the loop outside.
bool RunModalLoop(const std::function<bool()>& done);

// The top-level widget that a dialog or message box owned by owner belongs to.
QWidget* OwnerWidget(HWND owner);

// ---- Dialogs ----------------------------------------------------------------------

class DialogWindow;

// A one-line edit box that, without automatic scrolling, refuses text wider
// than it shows (text set by the program is kept whole).
class EditBox : public QLineEdit {
public:
    EditBox(bool autoScroll, QWidget* parent);
    // Whether text fits the visible width.
    bool fits(const QString& text) const;

private:
    class FitValidator : public QValidator {
    public:
        explicit FitValidator(const EditBox& edit) : edit_(edit) {}
        State validate(QString& input, int& position) const override;

    private:
        const EditBox& edit_;
    };
    std::unique_ptr<FitValidator> validator_;
    qsizetype acceptedLength_ = 0;  // the length of the text before the edit being validated
};

// A control of a dialog, built from its template item.
class ControlWindow : public UserWindow {
public:
    ControlWindow(DialogWindow& dialog, const DialogItemTemplate& item, QWidget* parent, QSize baseUnits);
    QWidget* widget() const override { return widget_.get(); }
    // EM_SETSEL on an edit box; WM_GETTEXTLENGTH.
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;

    DialogWindow& dialog() const { return dialog_; }
    int id() const { return id_; }
    ItemClass itemClass() const { return itemClass_; }
    bool tabStop() const { return (style_ & WS_TABSTOP) != 0; }
    bool defaultButton() const;
    QString text() const;
    void setText(const QString& text);

private:
    DialogWindow& dialog_;
    int id_;
    ItemClass itemClass_;
    DWORD style_;
    QString ownText_;  // a list box's text, which it does not show
    std::unique_ptr<QWidget> widget_;
};

// The dialog frame: turns Enter, Escape and Close into commands for the
// dialog procedure, and closes only when the procedure ends the dialog.
class DialogWidget : public QDialog {
public:
    DialogWidget(DialogWindow& dialog, QWidget* parent);
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    DialogWindow& dialog_;
};

class DialogWindow : public UserWindow {
public:
    DialogWindow(const DialogTemplate& dialogTemplate, UserWindow* owner, DLGPROC procedure);
    QWidget* widget() const override { return widget_.get(); }
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;

    ControlWindow* item(int id) const;
    // The control whose widget this is, or nullptr.
    ControlWindow* itemOf(const QWidget* widget) const;
    ControlWindow* firstTabStop() const;
    // Posts WM_COMMAND with id and notification code.
    void postCommand(int id, WORD code);
    // What Enter sends when the focus is not on a push button.
    int enterCommand() const;
    void end(int result);
    bool ended() const { return ended_; }
    int result() const { return result_; }

private:
    std::unique_ptr<DialogWidget> widget_;                 // destroyed last
    std::vector<std::unique_ptr<ControlWindow>> controls_;  // in template order
    DLGPROC procedure_;
    bool ended_ = false;
    int result_ = 0;
};

// The message box that MessageBox shows once UserPlatform is running: modal
// over its owner, run by its own modal loop.
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style);
