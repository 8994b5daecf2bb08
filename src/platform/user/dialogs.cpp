// Dialogs built from templates, their controls, and message boxes. See
// user.h and internal.h.
#include "platform/user/internal.h"

#include "platform/base/messages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cstring>

namespace {

// Marks a window disabled for as long as a dialog or message box it owns runs.
class OwnerDisabled {
public:
    // Records the owner's current enabled flag before clearing it, so the destructor can put back
    // whatever was there; an owner handle that names no window is left alone.
    explicit OwnerDisabled(HWND owner) : owner_(owner) {
        if (UserWindow* w = FindUserWindow(owner_)) {
            wasEnabled_ = w->enabled;
            w->enabled = false;
        }
    }
    // Restores the saved flag rather than forcing true, so nested boxes over one owner work: the
    // outer one saves true, the inner one saves false and puts back false, and the owner is
    // enabled again only when the outer one ends. It then reactivates the owner's top-level
    // window.
    ~OwnerDisabled() {
        if (UserWindow* w = FindUserWindow(owner_)) {
            w->enabled = wasEnabled_;
            w->widget()->window()->activateWindow();
        }
    }
    OwnerDisabled(const OwnerDisabled&) = delete;
    OwnerDisabled& operator=(const OwnerDisabled&) = delete;

private:
    HWND owner_;
    bool wasEnabled_ = true;
};

// Dialog units to pixels, rounded as the original platform rounds.
int toPixels(int units, int base, int divisor) {
    // Rounds half up for non-negative values: 10 units at base 7 over 4 is (70 + 2) / 4 = 18,
    // where the exact value is 17.5. Horizontal values use divisor 4 and vertical ones divisor 8
    // throughout this file.
    return (units * base + divisor / 2) / divisor;
}

// The font a template asks for. The templates were laid out for the widths
// of "Helv" and the system font, Helvetica-like faces: both are a face
// metric-compatible with Helvetica and Arial (Liberation Sans or Nimbus
// Sans), the system font at the desktop's size; the desktop's sans-serif
// only when neither is installed. Another named face is asked for by name.
QFont dialogFont(const DialogTemplate& t) {
    // A null name also takes the application font's point size. A named face, including "Helv",
    // takes the template's points. The SansSerif hint is what lets the desktop's sans-serif stand
    // in when none of the listed families is installed.
    const bool helveticaLike = t.fontName == nullptr || std::strcmp(t.fontName, "Helv") == 0;
    QFont font(helveticaLike ? QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                                           QStringLiteral("Arial"), QStringLiteral("Helvetica")}
                             : QStringList{QString::fromUtf8(t.fontName)});
    if (t.fontName == nullptr)
        font.setPointSizeF(QApplication::font().pointSizeF());
    else
        font.setPointSize(t.fontPoints);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Average character width and character height of a font, in pixels.
QSize baseUnits(const QFont& font) {
    // The 52 letters' width is divided by 26, giving twice the average, and then halved with
    // rounding up. For example, 312 pixels gives 312 / 26 = 12 and (12 + 1) / 2 = 6.
    const QFontMetrics metrics(font);
    const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabet / 26 + 1) / 2, metrics.height()};
}

// CustomizeWindowHint drops Qt's default decorations, so the frame shows only the hints added
// here. A title needs every bit of WS_CAPTION, not just one of them.
Qt::WindowFlags frameFlags(const DialogTemplate& t) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((t.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

// The dynamic_cast yields null both for unknown handles and for windows that are not dialogs, so
// callers only need to check for null.
DialogWindow* findDialog(HWND dialog) {
    return dynamic_cast<DialogWindow*>(FindUserWindow(dialog));
}

// Null when the dialog is unknown or has no control with that id.
ControlWindow* findItem(HWND dialog, int id) {
    DialogWindow* d = findDialog(dialog);
    return d != nullptr ? d->item(id) : nullptr;
}

// The QString index of a byte offset into text's UTF-8 form, clamped to its end.
int characterIndex(const QString& text, int byteOffset) {
    const QByteArray utf8 = text.toUtf8();
    return static_cast<int>(QString::fromUtf8(utf8.left(std::min<qsizetype>(byteOffset, utf8.size()))).size());
}

}  // namespace

// ---- Controls -----------------------------------------------------------------------

EditBox::EditBox(bool autoScroll, QWidget* parent) : QLineEdit(parent) {
    // Only an edit without ES_AUTOHSCROLL gets the validator, which rejects typing past the
    // visible width.
    if (!autoScroll) {
        validator_ = std::make_unique<FitValidator>(*this);
        setValidator(validator_.get());
        // The control holds the edited text while it validates; remember the one before.
        QObject::connect(this, &QLineEdit::textChanged, [this](const QString& text) { acceptedLength_ = text.size(); });
    }
}

// Compares the whole text's advance with the contents rect, less the text margins and 2 pixels on
// each side.
bool EditBox::fits(const QString& text) const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const QMargins margins = textMargins();
    constexpr int kInnerMargin = 2;  // the line edit's own space at each side of its text
    const int room = contents.width() - margins.left() - margins.right() - 2 * kInnerMargin;
    return fontMetrics().horizontalAdvance(text) <= room;
}

QValidator::State EditBox::FitValidator::validate(QString& input, int&) const {
    // Shortening is always allowed, so a long text set by the program can be edited down.
    return input.size() <= edit_.acceptedLength_ || edit_.fits(input) ? Acceptable : Invalid;
}

// The id is copied so that each lambda captures it by value. The dialog is captured by reference,
// which holds because the DialogWindow owns this control and its widget. Commands are posted, so
// the procedure sees them from the modal loop, not from inside Qt's signal.
ControlWindow::ControlWindow(DialogWindow& dialog, const DialogItemTemplate& item, QWidget* parent, QSize base)
    : dialog_(dialog), id_(item.id), itemClass_(item.itemClass), style_(item.style) {
    const QString text = QString::fromUtf8(item.text != nullptr ? item.text : "");
    const int id = id_;
    switch (itemClass_) {
    case ItemClass::Button: {
        auto button = std::make_unique<QPushButton>(text, parent);
        // Qt would otherwise press a button of its own choosing on Enter.
        button->setAutoDefault(false);
        // Auto-default is off, so only a BS_DEFPUSHBUTTON style makes a button Qt's default.
        button->setDefault(defaultButton());
        QObject::connect(button.get(), &QPushButton::clicked, [&dialog, id] { dialog.postCommand(id, BN_CLICKED); });
        widget_ = std::move(button);
        break;
    }
    case ItemClass::Edit: {
        auto edit = std::make_unique<EditBox>((style_ & ES_AUTOHSCROLL) != 0, parent);
        edit->setFrame((style_ & WS_BORDER) != 0);
        edit->setText(text);
        widget_ = std::move(edit);
        break;
    }
    case ItemClass::Static: {
        auto label = std::make_unique<QLabel>(text, parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        // The low four bits of the style choose the alignment: SS_CENTER centres, and every other
        // value aligns left. The text always starts at the top.
        label->setAlignment(((style_ & 0x0F) == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
        widget_ = std::move(label);
        break;
    }
    case ItemClass::ListBox: {
        auto list = std::make_unique<QListWidget>(parent);
        // QListWidget has no caption of its own, so the template text is kept here for text() and
        // setText().
        ownText_ = text;
        list->setFrameShape((style_ & WS_BORDER) != 0 ? QFrame::Box : QFrame::NoFrame);
        list->setVerticalScrollBarPolicy((style_ & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (style_ & LBS_NOTIFY) {
            // Skips row -1, which Qt reports when the current row is cleared.
            QObject::connect(list.get(), &QListWidget::currentRowChanged, [&dialog, id](int row) {
                if (row >= 0) dialog.postCommand(id, LBN_SELCHANGE);
            });
            QObject::connect(list.get(), &QListWidget::itemDoubleClicked,
                             [&dialog, id] { dialog.postCommand(id, LBN_DBLCLK); });
        }
        widget_ = std::move(list);
        break;
    }
    }
    // The template gives position and size in dialog units, converted with the same base as the
    // dialog's frame.
    widget_->setGeometry(toPixels(item.x, base.width(), 4), toPixels(item.y, base.height(), 8),
                         toPixels(item.cx, base.width(), 4), toPixels(item.cy, base.height(), 8));
    // Tab stops take both Tab and click focus, other controls only click focus, and statics take
    // none.
    if (tabStop())
        widget_->setFocusPolicy(Qt::StrongFocus);
    else
        widget_->setFocusPolicy(itemClass_ == ItemClass::Static ? Qt::NoFocus : Qt::ClickFocus);
    widget_->setVisible((style_ & WS_VISIBLE) != 0);
}

bool ControlWindow::defaultButton() const {
    return itemClass_ == ItemClass::Button && (style_ & 0x0F) == BS_DEFPUSHBUTTON;
}

// The static_casts rely on itemClass_ matching the widget type the constructor created for it.
QString ControlWindow::text() const {
    switch (itemClass_) {
    case ItemClass::Button:
        return static_cast<QPushButton*>(widget_.get())->text();
    case ItemClass::Edit:
        return static_cast<QLineEdit*>(widget_.get())->text();
    case ItemClass::Static:
        return static_cast<QLabel*>(widget_.get())->text();
    case ItemClass::ListBox:
        return ownText_;
    }
    return {};
}

void ControlWindow::setText(const QString& text) {
    switch (itemClass_) {
    case ItemClass::Button:
        static_cast<QPushButton*>(widget_.get())->setText(text);
        break;
    case ItemClass::Edit:
        static_cast<QLineEdit*>(widget_.get())->setText(text);
        break;
    case ItemClass::Static:
        static_cast<QLabel*>(widget_.get())->setText(text);
        break;
    case ItemClass::ListBox:
        ownText_ = text;
        break;
    }
}

// The length is in UTF-8 bytes, matching what GetDlgItemText copies. EM_SETSEL takes its byte
// offsets from lParam, start in the low word and end in the high word, and maps them to character
// positions. Every other message returns 0.
LRESULT ControlWindow::handle(UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text().toUtf8().size());
    if (message == EM_SETSEL && itemClass_ == ItemClass::Edit) {
        auto* edit = static_cast<QLineEdit*>(widget_.get());
        const int start = characterIndex(edit->text(), LOWORD(static_cast<DWORD>(lParam)));
        const int end = characterIndex(edit->text(), HIWORD(static_cast<DWORD>(lParam)));
        edit->setSelection(start, end - start);
        return TRUE;
    }
    return 0;
}

// ---- Dialogs ------------------------------------------------------------------------

DialogWidget::DialogWidget(DialogWindow& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {}

void DialogWidget::reject() {
    // Escape: the procedure decides; only EndDialog closes.
    if (dialog_.enabled) dialog_.postCommand(IDCANCEL, 0);
}

// Keys other than Return and Enter keep QDialog's handling. Enter is swallowed while the dialog is
// disabled by a box it owns.
void DialogWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    if (!dialog_.enabled) return;
    // A focused push button answers Enter itself; otherwise the default one does.
    int command = dialog_.enterCommand();
    if (ControlWindow* focused = dialog_.itemOf(focusWidget()); focused && focused->itemClass() == ItemClass::Button)
        command = focused->id();
    dialog_.postCommand(command, BN_CLICKED);
}

// Ignoring the event keeps the window open; only EndDialog ends the dialog.
void DialogWidget::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (dialog_.enabled) dialog_.postCommand(IDCANCEL, 0);
}

// The owner's top-level window becomes the Qt parent. Modality is limited to that window when
// there is an owner, and covers the whole application when there is none.
DialogWindow::DialogWindow(const DialogTemplate& t, UserWindow* owner, DLGPROC procedure)
    : widget_(std::make_unique<DialogWidget>(*this, owner != nullptr ? owner->widget()->window() : nullptr)),
      procedure_(procedure) {
    widget_->setWindowFlags(frameFlags(t));
    widget_->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    widget_->setWindowTitle(QString::fromUtf8(t.caption != nullptr ? t.caption : ""));
    const QFont font = dialogFont(t);
    widget_->setFont(font);
    const QSize base = baseUnits(font);
    widget_->setFixedSize(toPixels(t.cx, base.width(), 4), toPixels(t.cy, base.height(), 8));
    // The position counts from the owner's client area.
    const QPoint origin = owner != nullptr ? owner->widget()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    widget_->move(origin + QPoint(toPixels(t.x, base.width(), 4), toPixels(t.y, base.height(), 8)));
    // Created in template order, which Qt keeps as the tab order.
    for (const DialogItemTemplate& item : t.items)
        controls_.push_back(std::make_unique<ControlWindow>(*this, item, widget_.get(), base));
}

// Every message goes to the dialog procedure, with this object as the handle.
LRESULT DialogWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    return procedure_(this, message, wParam, lParam);
}

// With duplicate ids, the first control in template order wins.
ControlWindow* DialogWindow::item(int id) const {
    for (const auto& c : controls_)
        if (c->id() == id) return c.get();
    return nullptr;
}

// Null for any widget that is not one of this dialog's controls, including nullptr.
ControlWindow* DialogWindow::itemOf(const QWidget* widget) const {
    for (const auto& c : controls_)
        if (c->widget() == widget) return c.get();
    return nullptr;
}

// Skips tab stops whose widgets are disabled.
ControlWindow* DialogWindow::firstTabStop() const {
    for (const auto& c : controls_)
        if (c->tabStop() && c->widget()->isEnabled()) return c.get();
    return nullptr;
}

// The command id goes in wParam, and the notification code goes in the high word of lParam with 0
// in the low word.
void DialogWindow::postCommand(int id, WORD code) {
    PostMessage(this, WM_COMMAND, static_cast<WPARAM>(id), static_cast<LPARAM>(MAKELONG(0, code)));
}

// The first BS_DEFPUSHBUTTON in template order, or IDOK when there is none.
int DialogWindow::enterCommand() const {
    for (const auto& c : controls_)
        if (c->defaultButton()) return c->id();
    return IDOK;
}

// Only records the result; the loop in DialogBox notices ended_ and returns.
void DialogWindow::end(int result) {
    ended_ = true;
    result_ = result;
}

// ---- Operations ---------------------------------------------------------------------

DLGPROC MakeProcInstance(DLGPROC procedure, HINSTANCE) {
    // Procedures are called directly, so no thunk is made and FreeProcInstance has nothing to
    // release.
    return procedure;
}

void FreeProcInstance(DLGPROC) {}

// Returns -1 when the instance, its resources, the procedure or the named template is missing.
int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC procedure) {
    if (instance == nullptr || instance->resources == nullptr || procedure == nullptr) return -1;
    const DialogTemplate* t = FindDialogTemplate(*instance->resources, templateName);
    if (t == nullptr) return -1;
    // The dialog lives on this stack frame, so its handle is valid only until DialogBox returns.
    DialogWindow dialog(*t, FindUserWindow(owner), procedure);
    const OwnerDisabled disabled(owner);
    // WM_INITDIALOG is sent before the dialog is shown. A nonzero answer puts focus on the first
    // enabled tab stop, and a dialog ended during initialisation is never shown.
    if (SendToWindow(&dialog, WM_INITDIALOG, 0, 0) != FALSE) {
        if (ControlWindow* first = dialog.firstTabStop()) first->widget()->setFocus(Qt::TabFocusReason);
    }
    if (!dialog.ended()) {
        dialog.widget()->show();
        dialog.widget()->activateWindow();
    }
    // A false result from RunModalLoop makes DialogBox return -1 instead of the dialog's result.
    const bool ended = RunModalLoop([&dialog] { return dialog.ended(); });
    // The dialog is hidden here, before the destructors run at return. The owner is therefore
    // re-enabled and reactivated only after the dialog has gone from the screen.
    dialog.widget()->hide();
    return ended ? dialog.result() : -1;
}

BOOL EndDialog(HWND dialog, int result) {
    DialogWindow* d = findDialog(dialog);
    if (d == nullptr) return FALSE;
    d->end(result);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    return findItem(dialog, id);
}

// Returns the number of bytes copied, without the terminator, and always terminates when size is
// positive. An unknown control yields an empty string.
int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    ControlWindow* c = findItem(dialog, id);
    const QByteArray text = c != nullptr ? c->text().toUtf8() : QByteArray();
    qsizetype n = std::min<qsizetype>(text.size(), size - 1);
    // Never half a character: back off to the start of the one cut through.
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.constData(), static_cast<std::size_t>(n));
    buffer[n] = '\0';
    return static_cast<int>(n);
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    ControlWindow* c = findItem(dialog, id);
    if (c == nullptr) return FALSE;
    c->setText(QString::fromUtf8(text != nullptr ? text : ""));
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlWindow* c = findItem(dialog, id);
    return c != nullptr ? SendToWindow(c, message, wParam, lParam) : 0;
}

// Returns the control that had focus in the same top-level window, but only when the target is a
// dialog control and the previous widget is one of that dialog's controls; otherwise it returns
// null.
HWND SetFocus(HWND window) {
    UserWindow* w = FindUserWindow(window);
    if (w == nullptr) return nullptr;
    const QWidget* previous = w->widget()->window()->focusWidget();
    w->widget()->setFocus(Qt::OtherFocusReason);
    auto* control = dynamic_cast<ControlWindow*>(w);
    return control != nullptr ? control->dialog().itemOf(previous) : nullptr;
}

// The low four style bits choose the buttons and the next four choose the icon. Icons other than
// hand and question show none, and a null caption becomes "Error".
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    UserWindow* ownerWindow = FindUserWindow(owner);
    const bool question = (style & 0x000F) == MB_YESNO;
    const UINT icon = style & 0x00F0;
    QMessageBox box(icon == MB_ICONHAND       ? QMessageBox::Critical
                    : icon == MB_ICONQUESTION ? QMessageBox::Question
                                              : QMessageBox::NoIcon,
                    QString::fromUtf8(caption != nullptr ? caption : "Error"),
                    QString::fromUtf8(text != nullptr ? text : ""),
                    question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, OwnerWidget(owner));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(ownerWindow != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    bool answered = false;
    QObject::connect(&box, &QDialog::finished, [&answered] {
        answered = true;
        PostMessage(nullptr, WM_NULL, 0, 0);  // wakes the loop below
    });
    const OwnerDisabled disabled(owner);
    box.show();
    // Returns 0 when RunModalLoop returns false; otherwise the answer comes from the button that
    // was clicked.
    if (!RunModalLoop([&answered] { return answered; })) return 0;
    if (!question) return IDOK;
    // Escape, or closing the box any other way, answers No.
    return box.clickedButton() == box.button(QMessageBox::Yes) ? IDYES : IDNO;
}
