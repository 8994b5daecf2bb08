// Window classes, top-level windows with their retained client-area picture
// and invalid region, painting, and menus. See user.h.
//
// The widget only shows the picture; the program draws into it between
// BeginPaint and EndPaint. A resize adds only the uncovered parts to the
// invalid region, and a picture that must change size while a paint draws
// into it changes at EndPaint.
#include "platform/user/internal.h"

#include "platform/raster/raster.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

// LoadMenu makes one of these on every successful call, even for a name already loaded, and keeps
// each until ReleaseTopWindows. TopWindow's constructor builds the Qt menu bar from the template
// it points at.
struct Menu {
    const MenuTemplate* menuTemplate;
};
// Empty: only the addresses of the two objects below matter. TopWindow compares a class's hIcon
// and hCursor with them to choose the frame icon and the client cursor.
struct Icon {};
struct Cursor {};

namespace {

Icon applicationIcon;
Cursor arrowCursor;

class TopWindow;

// Shows the window's picture; tells the window when its size changes.
class ClientWidget : public QWidget {
public:
    explicit ClientWidget(TopWindow& window) : window_(window) {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TopWindow& window_;
};

// The frame: the title bar's Close becomes WM_CLOSE for the program, and
// Escape a WM_KEYDOWN.
class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(TopWindow& window) : window_(window) {}

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TopWindow& window_;
};

// A top-level window. The frame owns the client widget, which only shows picture_. The program
// draws into picture_ between beginPaint and endPaint, and invalid_ and erase_ gather what to
// redraw between paints. handle passes this object itself as the HWND to the class procedure.
class TopWindow : public UserWindow {
public:
    TopWindow(const WNDCLASS& windowClass, const char* caption, DWORD style, const Menu* menu);

    QWidget* widget() const override { return client_; }
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override {
        return windowClass_.lpfnWndProc(this, message, wParam, lParam);
    }
    // A hidden window is not asked to paint, but its invalid region stays until it is shown.
    bool needsPaint() const override { return frame_->isVisible() && !invalid_.isEmpty(); }

    QMainWindow* frame() const { return frame_.get(); }
    const QImage& picture() const { return picture_; }
    bool hasInvalid() const { return !invalid_.isEmpty(); }

    // The client area as the program sees it: the picture's size, or the one it is about to have.
    QRect clientBox() const { return QRect(QPoint(0, 0), pendingSize_); }

    void invalidate(const QRegion& region, bool erase) {
        // Clipped to the client area: on a 1000-wide client, a rect from x 900 to 1100 keeps only
        // 900 to 1000. A requested erase sticks until the next beginPaint.
        invalid_ += region & QRegion(clientBox());
        erase_ = erase_ || erase;
    }

    void resized(QSize size) {
        // Computed before pendingSize_ changes. Growing from 800x600 to 1000x600 uncovers the
        // strip x 800..1000; shrinking uncovers nothing, so the region is only clipped.
        const QRegion uncovered = QRegion(QRect(QPoint(0, 0), size)) - QRegion(clientBox());
        pendingSize_ = size;
        // While a paint is under way its DC draws into picture_, so replacing the image now would
        // pull it away; the resize waits for endPaint.
        if (!painting_) resizePicture();
        invalid_ &= QRegion(clientBox());
        if (!uncovered.isEmpty()) invalidate(uncovered, true);
        // Posted, not sent, so the procedure sees WM_SIZE through the queue after the resize is
        // done. Each side is cut to a WORD, so sides above 65535 wrap.
        PostMessage(this, WM_SIZE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(size.width()),
                                                                     static_cast<WORD>(size.height()))));
    }

    HDC beginPaint(PAINTSTRUCT* paint) {
        // Taking the region and clearing it means invalidations the procedure makes during this
        // paint wait for the next one.
        const QRegion region = std::exchange(invalid_, QRegion());
        const bool erase = std::exchange(erase_, false);
        std::vector<RECT> clip;
        // QRect's right() and bottom() are inclusive while RECT's edges are exclusive: a 5x5 QRect
        // at 10,10 has right() 14 and becomes right 15.
        for (const QRect& r : region) clip.push_back({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        if (clip.empty()) clip.push_back({0, 0, 0, 0});  // nothing invalid: draw nothing
        HDC dc = CreateRasterDC(picture_, clip);
        // Only a class brush erases here; without one, fErase comes back TRUE so the procedure
        // knows to erase the region itself.
        const bool erased = erase && windowClass_.hbrBackground != nullptr;
        if (erased) {
            // The brush fills what the clip lets through: exactly the region taken.
            SaveDC(dc);
            SelectObject(dc, windowClass_.hbrBackground);
            SelectObject(dc, GetStockObject(NULL_PEN));
            // Reaches one past the picture's width and height; the clip limits the fill to the
            // taken region.
            Rectangle(dc, 0, 0, picture_.width() + 1, picture_.height() + 1);
            // Puts back the saved brush and pen, so the procedure receives the DC as
            // CreateRasterDC made it.
            RestoreDC(dc, -1);
        }
        // An empty region has an empty bounding box, so rcPaint then becomes 0,0,0,0.
        const QRect box = region.boundingRect();
        *paint = {dc, erase && !erased ? TRUE : FALSE, {box.left(), box.top(), box.left() + box.width(), box.top() + box.height()}};
        painting_ = true;
        return dc;
    }

    void endPaint(const PAINTSTRUCT* paint) {
        // The DC goes before any resize, so no context still draws into the picture that
        // resizePicture replaces.
        DeleteDC(paint->hdc);
        painting_ = false;
        if (pendingSize_ != picture_.size()) resizePicture();
        client_->update();
    }

    // While a paint draws: shows the picture as it stands, now and then.
    void showPainting() {
        using Clock = std::chrono::steady_clock;
        // ShowPicturesBeingPainted calls this for every open window. Only a window in mid-paint is
        // refreshed, at most every 200 ms.
        if (!painting_ || Clock::now() - shown_ < std::chrono::milliseconds(200)) return;
        shown_ = Clock::now();
        client_->update();
    }

    // A task's progress: a bar along the client area's bottom, once the
    // task has gone on for half a second.
    void progress(int percent) {
        using Clock = std::chrono::steady_clock;
        // A negative percent ends the task: the bar hides and the clock resets, so the next task
        // waits its own half second.
        if (percent < 0) {
            if (bar_ != nullptr) bar_->hide();
            progressSince_.reset();
            return;
        }
        if (!progressSince_) progressSince_ = Clock::now();
        if (Clock::now() - *progressSince_ < std::chrono::milliseconds(500)) return;
        if (bar_ == nullptr) {
            bar_ = new QProgressBar(client_);  // the client widget owns it
            bar_->setRange(0, 100);
            bar_->setTextVisible(true);
            bar_->setFocusPolicy(Qt::NoFocus);
        }
        const int height = bar_->sizeHint().height();
        // Set on every report so the bar follows the client area's current size.
        bar_->setGeometry(0, client_->height() - height, client_->width(), height);
        bar_->setValue(std::clamp(percent, 0, 100));
        bar_->show();
    }

private:
    // Keeps what the old picture showed; the rest waits for its paint.
    void resizePicture() {
        // The new picture is white with the old one drawn at its top-left corner. Shrinking crops,
        // and growing leaves white areas that resized invalidates with erase.
        QImage resized(pendingSize_, QImage::Format_RGB32);
        resized.fill(Qt::white);
        QPainter(&resized).drawImage(0, 0, picture_);
        picture_ = std::move(resized);
    }

    // A copy of the registered record. The strings it points at are not copied.
    WNDCLASS windowClass_;
    std::unique_ptr<FrameWidget> frame_;
    ClientWidget* client_;  // owned by frame_
    QImage picture_{0, 0, QImage::Format_RGB32};
    // Starts at 0x0, so the first resizeEvent counts the whole client area as uncovered and
    // invalidates it with erase.
    QSize pendingSize_{0, 0};  // the client size the picture is to have
    QRegion invalid_;
    bool erase_ = false;
    bool painting_ = false;
    std::chrono::steady_clock::time_point shown_{};  // when a paint under way was last shown
    QProgressBar* bar_ = nullptr;                     // owned by client_
    std::optional<std::chrono::steady_clock::time_point> progressSince_;  // the task's first report
};

void ClientWidget::paintEvent(QPaintEvent*) {
    // Draws the whole picture whatever part Qt asked for.
    QPainter(this).drawImage(0, 0, window_.picture());
}

void ClientWidget::resizeEvent(QResizeEvent*) {
    window_.resized(size());
}

void FrameWidget::closeEvent(QCloseEvent* event) {
    // Qt never closes the frame itself. The program gets WM_CLOSE, and DefWindowProc turns that
    // into DestroyWindow. A disabled window ignores Close entirely.
    event->ignore();
    if (window_.enabled) PostMessage(&window_, WM_CLOSE, 0, 0);
}

void FrameWidget::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape becomes a message; every other key, and Escape with a modifier, goes to
    // QMainWindow.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    if (window_.enabled) PostMessage(&window_, WM_KEYDOWN, VK_ESCAPE, 0);
}

TopWindow::TopWindow(const WNDCLASS& windowClass, const char* caption, DWORD style, const Menu* menu)
    : windowClass_(windowClass), frame_(std::make_unique<FrameWidget>(*this)) {
    // With CustomizeWindowHint only the hints added below appear. WS_OVERLAPPEDWINDOW, for
    // example, gets a title, system menu, Close, minimise and maximise.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint;
    // WS_CAPTION is two bits, so both must be set for a title.
    if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    frame_->setWindowFlags(flags);
    frame_->setWindowTitle(QString::fromUtf8(caption != nullptr ? caption : ""));
    // The application icon is the program's own: the icon theme's icon of its name.
    if (windowClass_.hIcon == &applicationIcon)
        frame_->setWindowIcon(QIcon::fromTheme(QCoreApplication::applicationName()));
    auto client = std::make_unique<ClientWidget>(*this);
    client_ = client.get();
    frame_->setCentralWidget(client.release());  // the frame owns its central widget
    if (windowClass_.hCursor == &arrowCursor) client_->setCursor(Qt::ArrowCursor);
    if (menu != nullptr) {
        // Popups and their items keep the template's order. An item without text becomes a
        // separator. The command is captured by value, and the enabled test runs when the action
        // fires.
        for (const PopupTemplate& popup : menu->menuTemplate->popups) {
            QMenu* m = frame_->menuBar()->addMenu(QString::fromUtf8(popup.text));
            for (const MenuItemTemplate& item : popup.items) {
                if (item.text == nullptr) {
                    m->addSeparator();
                    continue;
                }
                const WORD command = item.command;
                QObject::connect(m->addAction(QString::fromUtf8(item.text)), &QAction::triggered, [this, command] {
                    if (enabled) PostMessage(this, WM_COMMAND, command, 0);
                });
            }
        }
    }
}

// The dynamic_cast gives nullptr for any window that is not a TopWindow, so the functions below
// ignore such handles.
TopWindow* findTopWindow(HWND window) {
    return dynamic_cast<TopWindow*>(FindUserWindow(window));
}

// A destroyed window is moved to destroyed rather than deleted, because DestroyWindow can run
// inside that window's own procedure, as DefWindowProc's WM_CLOSE does.
struct TopLevel {
    std::map<std::string, WNDCLASS> classes;             // by upper-case name
    std::vector<std::unique_ptr<TopWindow>> windows;     // open ones
    std::vector<std::unique_ptr<TopWindow>> destroyed;   // waiting for their last message to end
    std::vector<std::unique_ptr<Menu>> menus;
};

TopLevel& topLevel() {
    static TopLevel state;
    return state;
}

// Upper-cases ASCII letters only, so "Main" and "MAIN" name one class while other bytes are
// compared as they are.
std::string className(const char* name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return upper;
}

}  // namespace

void ShowPicturesBeingPainted() {
    for (const std::unique_ptr<TopWindow>& w : topLevel().windows) w->showPainting();
}

void ShowWindowProgress(HWND window, int percent) {
    if (TopWindow* w = findTopWindow(window)) w->progress(percent);
}

void CollectDestroyedWindows() {
    auto& destroyed = topLevel().destroyed;
    // Deletes only windows whose busy count has dropped to 0; the rest wait for a later call.
    std::erase_if(destroyed, [](const std::unique_ptr<TopWindow>& w) { return w->busy == 0; });
}

void ReleaseTopWindows() {
    TopLevel& state = topLevel();
    // Clearing the vectors deletes the windows directly, so no procedure receives WM_DESTROY.
    state.destroyed.clear();
    state.windows.clear();
    state.menus.clear();
    state.classes.clear();
}

BOOL RegisterClass(const WNDCLASS* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr)
        return FALSE;
    // emplace never overwrites, so a second registration of a name in any case gives FALSE.
    return topLevel().classes.emplace(className(windowClass->lpszClassName), *windowClass).second ? TRUE : FALSE;
}

HWND CreateWindow(const char* name, const char* caption, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void*) {
    TopLevel& state = topLevel();
    if (name == nullptr || parent != nullptr) return nullptr;
    const auto found = state.classes.find(className(name));
    if (found == state.classes.end()) return nullptr;
    const WNDCLASS& windowClass = found->second;
    if (menu == nullptr && windowClass.lpszMenuName != nullptr)
        menu = LoadMenu(instance != nullptr ? instance : windowClass.hInstance, windowClass.lpszMenuName);
    auto window = std::make_unique<TopWindow>(windowClass, caption, style, menu);
    QMainWindow* frame = window->frame();
    // A default side is three quarters of the primary screen's available size: 1920x1040 gives
    // 1440x780. A default x leaves the position to Qt, and y is then ignored.
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    frame->resize(width == CW_USEDEFAULT ? screen.width() * 3 / 4 : width,
                  height == CW_USEDEFAULT ? screen.height() * 3 / 4 : height);
    if (x != CW_USEDEFAULT) frame->move(x, y);
    TopWindow* created = window.get();
    // Listed before WM_CREATE, so the procedure can already reach the window through findTopWindow
    // during WM_CREATE.
    state.windows.push_back(std::move(window));
    if (SendToWindow(created, WM_CREATE, 0, 0) == -1) {
        // The procedure that refused creation still receives WM_DESTROY.
        DestroyWindow(created);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(created, SW_SHOW);
    return created;
}

BOOL ShowWindow(HWND window, int command) {
    TopWindow* w = findTopWindow(window);
    if (w == nullptr) return FALSE;
    const BOOL wasVisible = w->frame()->isVisible() ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE:
        w->frame()->hide();
        break;
    case SW_SHOWMINIMIZED:
        w->frame()->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        w->frame()->showMaximized();
        break;
    // SW_SHOWNORMAL, SW_SHOW and any unknown command just show the frame.
    default:
        w->frame()->show();
        break;
    }
    return wasVisible;
}

void UpdateWindow(HWND window) {
    TopWindow* w = findTopWindow(window);
    // Sent directly, not queued, and only when something is invalid.
    if (w != nullptr && w->paintDepth == 0 && w->hasInvalid()) SendToWindow(w, WM_PAINT, 0, 0);
}

BOOL DestroyWindow(HWND window) {
    TopWindow* w = findTopWindow(window);
    if (w == nullptr) return FALSE;
    // Sent first, while the window can still be found by its handle.
    SendToWindow(w, WM_DESTROY, 0, 0);
    RetireWindow(w);
    w->frame()->hide();
    TopLevel& state = topLevel();
    auto it = std::find_if(state.windows.begin(), state.windows.end(),
                           [w](const std::unique_ptr<TopWindow>& p) { return p.get() == w; });
    if (it != state.windows.end()) {
        state.destroyed.push_back(std::move(*it));
        state.windows.erase(it);
    }
    CollectDestroyedWindows();
    return TRUE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Begin and EndPaint validate the region. Without them GetMessage would keep producing
        // WM_PAINT for this window.
        if (BeginPaint(window, &paint) != nullptr) EndPaint(window, &paint);
        return 0;
    }
    default:
        return 0;
    }
}

void InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    TopWindow* w = findTopWindow(window);
    if (w == nullptr) return;
    // RECT edges are exclusive: {10, 20, 110, 70} is 100x50 at 10,20. An inverted rect gives an
    // empty region and invalidates nothing.
    const QRegion region = rect != nullptr
                               ? QRegion(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top)
                               : QRegion(w->clientBox());
    w->invalidate(region, erase != FALSE);
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    TopWindow* w = findTopWindow(window);
    if (w == nullptr || paint == nullptr) return nullptr;
    return w->beginPaint(paint);
}

void EndPaint(HWND window, const PAINTSTRUCT* paint) {
    TopWindow* w = findTopWindow(window);
    if (w != nullptr && paint != nullptr && paint->hdc != nullptr) w->endPaint(paint);
}

HMENU LoadMenu(HINSTANCE instance, const char* name) {
    // A null instance, or one without resources, gives nullptr.
    if (instance == nullptr || instance->resources == nullptr) return nullptr;
    const MenuTemplate* t = FindMenuTemplate(*instance->resources, name);
    if (t == nullptr) return nullptr;
    auto& menus = topLevel().menus;
    menus.push_back(std::make_unique<Menu>(Menu{t}));
    return menus.back().get();
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
    // Compared by content with strcmp, so an equal string works as well as the constant itself.
    return instance == nullptr && name != nullptr && std::strcmp(name, IDI_APPLICATION) == 0 ? &applicationIcon
                                                                                            : nullptr;
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
    return instance == nullptr && name != nullptr && std::strcmp(name, IDC_ARROW) == 0 ? &arrowCursor : nullptr;
}
