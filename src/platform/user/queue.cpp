// The window registry, the message queue, the modal loop and the start of
// the services. See user.h and internal.h.
#include "platform/user/internal.h"

#include "platform/base/messages.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <deque>

namespace {

// Registered windows, oldest first: GetMessage offers paints in this order.
// Both are made before the program runs and never destroyed (a window may
// be retired while it ends), and reached without a function-local static's
// guard: the yield looks at them before every pair of a drawing being read.
std::vector<UserWindow*>& registeredWindows = *new std::vector<UserWindow*>;
std::deque<MSG>& posted = *new std::deque<MSG>;

std::vector<UserWindow*>& liveWindows() { return registeredWindows; }

std::deque<MSG>& postedMessages() { return posted; }

bool matches(const MSG& m, HWND window, UINT first, UINT last) {
    if (m.message == WM_QUIT) return true;
    if (window != nullptr && m.hwnd != window) return false;
    return (first == 0 && last == 0) || (m.message >= first && m.message <= last);
}

// The first posted message that matches, or end().
std::deque<MSG>::iterator findPosted(HWND window, UINT first, UINT last) {
    auto& queue = postedMessages();
    if (queue.empty()) return queue.end();  // the usual case of the yield, made cheap
    return std::find_if(queue.begin(), queue.end(), [&](const MSG& m) { return matches(m, window, first, last); });
}

// The first window owed a paint that is not inside its own WM_PAINT.
UserWindow* paintCandidate(HWND window, UINT first, UINT last) {
    const MSG probe{window, WM_PAINT, 0, 0};
    if (!matches(probe, window, first, last)) return nullptr;
    for (UserWindow* w : liveWindows()) {
        if (window != nullptr && w != window) continue;
        if (w->paintDepth == 0 && w->needsPaint()) return w;
    }
    return nullptr;
}

// Lets Qt handle what is pending, at most once every few milliseconds: the
// classic reading yields before every pair of a drawing, and a round of Qt's
// event handling costs far more than reading a pair. For such a yield the
// clock is looked at only every 64th call; a yield that looks for
// particular messages (a task asking whether the user wants it stopped, a
// few times a second) looks at once.
void processEventsNowAndThen(bool often) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kInterval = std::chrono::milliseconds(10);
    static unsigned calls = 0;
    static Clock::time_point last{};
    if (often && calls++ % 64 != 0) return;
    const Clock::time_point now = Clock::now();
    if (now - last < kInterval) return;
    ShowPicturesBeingPainted();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    last = Clock::now();
}

// The yield: lets Qt handle what is pending now and then, and looks without dispatching.
BOOL peekQueue(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    processEventsNowAndThen(first == 0 && last == 0);
    auto& queue = postedMessages();
    if (auto it = findPosted(window, first, last); it != queue.end()) {
        *message = *it;
        if (remove & PM_REMOVE) queue.erase(it);
        return TRUE;
    }
    if (UserWindow* w = paintCandidate(window, first, last)) {
        *message = {w, WM_PAINT, 0, 0};
        return TRUE;
    }
    return FALSE;
}

}  // namespace

UserWindow::UserWindow() {
    liveWindows().push_back(this);
}

UserWindow::~UserWindow() {
    RetireWindow(this);
}

void RetireWindow(UserWindow* window) {
    auto& windows = liveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
    auto& queue = postedMessages();
    queue.erase(std::remove_if(queue.begin(), queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
                queue.end());
}

RECT UserWindow::clientRect() const {
    const QWidget* w = widget();
    return {0, 0, w->width(), w->height()};
}

UserWindow* FindUserWindow(HWND window) {
    if (window == nullptr) return nullptr;
    const auto& windows = liveWindows();
    auto it = std::find(windows.begin(), windows.end(), window);
    return it == windows.end() ? nullptr : *it;
}

QWidget* WidgetOf(HWND window) {
    UserWindow* w = FindUserWindow(window);
    return w != nullptr ? w->widget() : nullptr;
}

QWidget* OwnerWidget(HWND owner) {
    QWidget* w = WidgetOf(owner);
    return w != nullptr ? w->window() : nullptr;
}

LRESULT SendToWindow(UserWindow* window, UINT message, WPARAM wParam, LPARAM lParam) {
    const int paint = message == WM_PAINT ? 1 : 0;
    ++window->busy;
    window->paintDepth += paint;
    const LRESULT result = window->handle(message, wParam, lParam);
    window->paintDepth -= paint;
    --window->busy;
    return result;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && FindUserWindow(window) == nullptr) return FALSE;
    postedMessages().push_back({window, message, wParam, lParam});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    postedMessages().push_back({nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0});
}

BOOL NextMessage(MSG* message, HWND window, UINT first, UINT last) {
    CollectDestroyedWindows();
    for (;;) {
        auto it = findPosted(window, first, last);
        if (it != postedMessages().end()) {
            *message = *it;
            postedMessages().erase(it);
            return message->message != WM_QUIT;
        }
        if (UserWindow* w = paintCandidate(window, first, last)) {
            *message = {w, WM_PAINT, 0, 0};
            return TRUE;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

BOOL GetMessage(MSG* message, HWND window, UINT first, UINT last) {
    return NextMessage(message, window, first, last);
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessage(const MSG* message) {
    UserWindow* w = FindUserWindow(message->hwnd);
    return w != nullptr ? SendToWindow(w, message->message, message->wParam, message->lParam) : 0;
}

bool RunModalLoop(const std::function<bool()>& done) {
    MSG message;
    while (!done()) {
        if (!NextMessage(&message, nullptr, 0, 0)) {
            PostQuitMessage(message.wParam);
            return false;
        }
        if (done()) {
            // Ended from a Qt callback while waiting: a real message is the next loop's.
            if (message.message != WM_NULL && message.message != WM_PAINT) postedMessages().push_front(message);
            break;
        }
        DispatchMessage(&message);
    }
    return true;
}

struct UserPlatform::Impl {
    std::unique_ptr<QApplication> application;  // when none existed before
    MessageBoxHandler previousMessageBox;
    PeekMessageHandler previousPeek;
    ProgressHandler previousProgress;
};

UserPlatform::UserPlatform(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
    if (QCoreApplication::instance() == nullptr) impl_->application = std::make_unique<QApplication>(argc, argv);
    // The program's own quit message ends it, not the last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    // Desktops match windows to their desktop entry, named as the program.
    QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
    impl_->previousMessageBox = SetMessageBoxHandler(ShowMessageBox);
    impl_->previousPeek = SetPeekMessageHandler(peekQueue);
    impl_->previousProgress = SetProgressHandler(ShowWindowProgress);
}

UserPlatform::~UserPlatform() {
    SetMessageBoxHandler(std::move(impl_->previousMessageBox));
    SetPeekMessageHandler(std::move(impl_->previousPeek));
    SetProgressHandler(std::move(impl_->previousProgress));
    ReleaseTopWindows();
    postedMessages().clear();
}
