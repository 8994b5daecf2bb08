// Top-level windows over Qt: the message loop, paints synthesised from the
// platform's own invalid region, erasing, the put-off rule for a window
// already inside its paint, resizing, closing, menus, and owners kept
// painting while their dialog runs.
#include "app/resources.h"
#include "dialogs/dialog_driver.h"
#include "platform/user/user.h"
#include "platform/user/widgets.h"

#include <QCoreApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Drives top-level windows of the Qt-backed user layer from a test message loop and checks their
// lifecycle, paints built from the invalid region, nested paints, resizing, self-destruction,
// menus and owners during dialogs. TestProc records what it receives in the global logged, and its
// WM_PAINT fills whatever it may draw with logged.color; Log's flags alter the next paint. The
// Windows fixture registers TestProc's class, opens windows with open, and drains the queue with
// settle or dispatchUntil, which also catches the WM_QUIT code. Tests read pixels back with
// picture and resize through the Qt frame with resizeClient.
constexpr UINT kInvalidate = WM_USER + 2;   // invalidates the window that gets it
constexpr UINT kDestroyMe = WM_USER + 4;    // destroys the window from its own procedure

// What the test procedure saw, and what its paints do.
struct Log {
    std::vector<std::string> events;
    COLORREF color = RGB(255, 0, 0);  // what a paint fills its region with
    // Makes the next paint return without BeginPaint, which leaves its region invalid; the flag is
    // reset as it is used.
    bool skipBeginPaint = false;
    // Makes the next paint open a message box between BeginPaint and EndPaint, first posting
    // kInvalidate to invalidateDuringBox when that is set.
    bool boxInPaint = false;
    HWND invalidateDuringBox = nullptr;
    int paintsInside = 0;  // paints dispatched while another paint of the same window runs
    // The nesting depth of paints between BeginPaint and EndPaint, counted across all windows.
    int painting = 0;
};
Log logged;

std::string name(HWND w, const char* what) {
    // Adds "(gone)" once the window's widget has been taken down, so a paint after destruction
    // would show in the log.
    return std::string(what) + (WidgetOf(w) != nullptr ? "" : "(gone)");
}

LRESULT TestProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        logged.events.push_back("create");
        return 0;
    case WM_DESTROY:
        logged.events.push_back("destroy");
        // Quit code 7, which the lifecycle test reads back after the window closes.
        PostQuitMessage(7);
        return 0;
    case WM_COMMAND:
        logged.events.push_back("command " + std::to_string(wParam));
        return 0;
    case kDestroyMe:
        DestroyWindow(w);
        return 0;
    case kInvalidate:
        InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_PAINT: {
        logged.events.push_back(name(w, "paint"));
        if (logged.painting > 0) ++logged.paintsInside;
        if (logged.skipBeginPaint) {
            logged.skipBeginPaint = false;
            return 0;
        }
        ++logged.painting;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        HBRUSH brush = CreateSolidBrush(logged.color);
        SelectObject(dc, brush);
        SelectObject(dc, GetStockObject(NULL_PEN));
        // A rectangle larger than any window, drawn without a pen, so the brush covers whatever
        // BeginPaint leaves drawable; the erase test shows that this is the invalid region only.
        Rectangle(dc, 0, 0, 5000, 5000);
        if (logged.boxInPaint) {
            logged.boxInPaint = false;
            if (logged.invalidateDuringBox != nullptr) PostMessage(logged.invalidateDuringBox, kInvalidate, 0, 0);
            InvalidateRect(w, nullptr, TRUE);  // kept for the paint after this one
            // The box blocks in its own loop, so its answer is queued as a zero-delay timer that
            // fires inside it.
            QTimer::singleShot(0, [] { driver::answerMessageBox(); });
            MessageBox(w, "in paint", nullptr, MB_OK);
        }
        EndPaint(w, &ps);
        SelectObject(dc, nullptr);
        DeleteObject(brush);
        --logged.painting;
        return 0;
    }
    default:
        logged.events.push_back("other " + std::to_string(message));
        // Messages not handled above are logged by number and passed on; DefWindowProc destroys
        // the window on WM_CLOSE.
        return DefWindowProc(w, message, wParam, lParam);
    }
}

class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        // logged is global, so each test starts from a fresh Log.
        logged = Log{};
        WNDCLASS c{};
        c.lpfnWndProc = TestProc;
        c.hInstance = &instance;
        c.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.hbrBackground = GetStockObject(WHITE_BRUSH);
        // Registered in lowercase but opened as "TestWindow".
        c.lpszClassName = "testwindow";
        ASSERT_TRUE(RegisterClass(&c));
    }

    HWND open(int width = 200, int height = 100) {
        HWND w = CreateWindow("TestWindow", "Test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                              nullptr, LoadMenu(&instance, "varozuMenu"), &instance, nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        // UpdateWindow paints at once, and settle dispatches what was posted by then, so open
        // returns a window already painted red.
        UpdateWindow(w);
        settle();
        return w;
    }

    // Dispatches everything queued so far.
    void settle() {
        // A marker posted to the thread rather than to a window; posted messages come out in
        // order, so reaching it means everything posted before it has been dispatched.
        PostMessage(nullptr, WM_USER + 99, 0, 0);
        dispatchUntil(WM_USER + 99);
    }

    // Dispatches messages until one of number is dispatched; false after WM_QUIT.
    bool dispatchUntil(UINT number) {
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            DispatchMessage(&m);
            if (m.message == number) return true;
        }
        // GetMessage returned false on WM_QUIT, whose wParam holds the code given to
        // PostQuitMessage.
        quitCode = m.wParam;
        return false;
    }

    static QImage picture(HWND w) { return WidgetOf(w)->grab().toImage(); }
    static QMainWindow* frame(HWND w) { return static_cast<QMainWindow*>(WidgetOf(w)->window()); }
    // Resizes the frame so that the client area gets size, and lets Qt lay it out.
    static void resizeClient(HWND w, QSize size) {
        QMainWindow* f = frame(w);
        // The frame's size minus the client's is the decoration, and adding the wanted client size
        // to it gives the frame size: a 220x140 frame around a 200x100 client, asked for 300x150,
        // becomes 320x190.
        f->resize(f->size() + size - WidgetOf(w)->size());
        // Lets the resize reach the widget before the caller reads sizes or messages.
        QCoreApplication::processEvents();
    }

    Instance instance{&VarozuResources};
    driver::Session session;
    int quitCode = -1;
};

TEST_F(Windows, LifecycleFromCreateToQuit) {
    EXPECT_EQ(CreateWindow("nosuchclass", "", 0, 0, 0, 10, 10, nullptr, nullptr, &instance, nullptr), nullptr);
    WNDCLASS again{};
    again.lpfnWndProc = TestProc;
    again.lpszClassName = "TESTWINDOW";
    EXPECT_FALSE(RegisterClass(&again)) << "class names match without regard to case";

    HWND w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_GE(logged.events.size(), 2u);
    EXPECT_EQ(logged.events[0], "create");
    EXPECT_EQ(logged.events[1], "paint") << "UpdateWindow paints at once";
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, WidgetOf(w)->width());
    EXPECT_EQ(picture(w).pixel(client.right / 2, client.bottom / 2), qRgb(255, 0, 0));

    PostMessage(w, WM_COMMAND, 101, 0);
    ASSERT_TRUE(dispatchUntil(WM_COMMAND));
    EXPECT_EQ(logged.events.back(), "command 101");
    EXPECT_FALSE(TranslateMessage(nullptr));

    frame(w)->close();  // the title bar's Close
    // Close leads through WM_CLOSE and DefWindowProc to WM_DESTROY, which posts quit 7; WM_NULL is
    // never posted here, so dispatchUntil stops only at WM_QUIT.
    EXPECT_FALSE(dispatchUntil(WM_NULL));
    EXPECT_EQ(quitCode, 7);
    EXPECT_EQ(WidgetOf(w), nullptr);
    const std::vector<std::string> tail(logged.events.end() - 2, logged.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"other 16", "destroy"})) << "WM_CLOSE, then DefWindowProc destroys";
}

TEST_F(Windows, APaintWithoutBeginPaintComesAgainAtOnce) {
    HWND w = open();
    logged.events.clear();
    logged.skipBeginPaint = true;
    // The first paint skips BeginPaint, so the region stays invalid and a second WM_PAINT follows
    // at once; that one validates it.
    InvalidateRect(w, nullptr, TRUE);
    ASSERT_TRUE(dispatchUntil(WM_PAINT));
    ASSERT_TRUE(dispatchUntil(WM_PAINT));
    EXPECT_EQ(logged.events, (std::vector<std::string>{"paint", "paint"}));
    PostMessage(w, kInvalidate, 0, 0);
    PostMessage(w, WM_COMMAND, 1, 0);
    MSG m;
    GetMessage(&m, nullptr, 0, 0);
    EXPECT_EQ(m.message, kInvalidate) << "posted messages come before paints";
}

TEST_F(Windows, EraseAndDrawStayInsideTheInvalidRegion) {
    HWND w = open();
    logged.color = RGB(0, 0, 255);
    const RECT part{10, 10, 20, 20};
    // Right and bottom are exclusive: pixels 10 to 19 are repainted blue, while 9 and 20 keep the
    // red from open.
    InvalidateRect(w, &part, TRUE);
    ASSERT_TRUE(dispatchUntil(WM_PAINT));
    const QImage shown = picture(w);
    EXPECT_EQ(shown.pixel(15, 15), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(19, 19), qRgb(0, 0, 255));
    EXPECT_EQ(shown.pixel(20, 20), qRgb(255, 0, 0)) << "outside the region the old picture stays";
    EXPECT_EQ(shown.pixel(9, 15), qRgb(255, 0, 0));
}

TEST_F(Windows, APaintIsPutOffWhileTheWindowIsInsideItsOwnPaint) {
    HWND a = open();
    HWND b = open();
    logged.events.clear();
    logged.boxInPaint = true;
    logged.invalidateDuringBox = b;  // another window keeps being painted meanwhile
    InvalidateRect(a, nullptr, TRUE);
    // The one dispatch runs a's paint, whose box lets b's kInvalidate and b's paint run inside it;
    // a's own invalidation made inside its paint is not dispatched there, so the log holds only
    // these two paints.
    ASSERT_TRUE(dispatchUntil(WM_PAINT));
    EXPECT_EQ(logged.paintsInside, 1) << "only b was painted inside a's paint";
    EXPECT_EQ(logged.events.size(), 2u);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(m.hwnd, a) << "the invalidation made during the box was not lost";
}

TEST_F(Windows, GrowingRepaintsOnlyTheUncoveredPartsAndShrinkingNothing) {
    HWND w = open();
    // Start from a 200x100 client painted red, and paint green from here on.
    resizeClient(w, {200, 100});
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    logged.color = RGB(0, 255, 0);
    // Growing to 300x150 uncovers x 200 to 299 and y 100 to 149, and only those get the green
    // paint.
    resizeClient(w, {300, 150});
    ASSERT_TRUE(dispatchUntil(WM_PAINT));
    const QImage shown = picture(w);
    EXPECT_EQ(shown.pixel(199, 99), qRgb(255, 0, 0)) << "the old part keeps its picture";
    EXPECT_EQ(shown.pixel(250, 50), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(50, 120), qRgb(0, 255, 0));
    logged.events.clear();
    // Shrinking to 100x50 sends WM_SIZE but uncovers nothing, so the queue reaches the posted
    // command with no paint in between.
    resizeClient(w, {100, 50});
    PostMessage(w, WM_COMMAND, 9, 0);
    ASSERT_TRUE(dispatchUntil(WM_COMMAND));
    EXPECT_EQ(logged.events.front(), "other 5") << "WM_SIZE";
    EXPECT_EQ(logged.events.back(), "command 9");
    EXPECT_EQ(std::count(logged.events.begin(), logged.events.end(), "paint"), 0) << "shrinking uncovers nothing";
}

LRESULT ResizingProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProc(w, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    QMainWindow* f = static_cast<QMainWindow*>(WidgetOf(w)->window());
    f->resize(f->size() + QSize(50, 50));
    QCoreApplication::processEvents();  // the resize arrives while the paint draws
    MoveTo(dc, 0, 0);
    // The default pen draws black from (0,0) towards (40,40), through the pixel (20,20) that the
    // test reads back.
    LineTo(dc, 40, 40);
    EndPaint(w, &ps);
    return 0;
}

TEST_F(Windows, AResizeDuringAPaintTakesEffectAtEndPaint) {
    WNDCLASS c{};
    c.lpfnWndProc = ResizingProc;
    c.hbrBackground = GetStockObject(WHITE_BRUSH);
    c.lpszClassName = "resizing";
    ASSERT_TRUE(RegisterClass(&c));
    HWND w = CreateWindow("resizing", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    const QSize before = WidgetOf(w)->size();
    // Runs ResizingProc's paint directly, and by its return the window has taken the 50x50 growth.
    UpdateWindow(w);
    EXPECT_EQ(WidgetOf(w)->size(), before + QSize(50, 50));
    EXPECT_EQ(picture(w).pixel(20, 20), qRgb(0, 0, 0)) << "what the paint drew is kept";
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    while (m.message == WM_SIZE) GetMessage(&m, nullptr, 0, 0);
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT)) << "the uncovered parts are owed a paint";
}

TEST_F(Windows, DestroyingItselfFromItsOwnProcedure) {
    HWND w = open();
    // kDestroyMe is dispatched first and destroys the window, so dispatchUntil meets the WM_QUIT
    // from WM_DESTROY instead of the command.
    PostMessage(w, kDestroyMe, 0, 0);
    PostMessage(w, WM_COMMAND, 5, 0);  // dropped with the window
    EXPECT_FALSE(dispatchUntil(WM_COMMAND));
    EXPECT_EQ(logged.events.back(), "destroy");
    // Posting to a destroyed window fails.
    EXPECT_FALSE(PostMessage(w, WM_COMMAND, 5, 0));
}

TEST_F(Windows, MenusPostCommandsAndAreQuietWhileADialogRuns) {
    HWND w = open();
    const QList<QAction*> popups = frame(w)->menuBar()->actions();
    ASSERT_EQ(popups.size(), 2);
    EXPECT_EQ(popups[0]->text(), "&File");
    EXPECT_EQ(popups[1]->text(), "&Draw");
    QAction* readDxf = popups[0]->menu()->actions().front();
    EXPECT_EQ(readDxf->text(), "Read &DXF...");
    // Triggering the item posts WM_COMMAND 101 to the window, the same id the lifecycle test posts
    // by hand.
    readDxf->trigger();
    ASSERT_TRUE(dispatchUntil(WM_COMMAND));
    EXPECT_EQ(logged.events.back(), "command 101");

    logged.events.clear();
    logged.color = RGB(0, 0, 0);
    // The last argument makes w the dialog's owner: while the dialog runs, the menu item and Close
    // do not reach TestProc, but the invalidation is still painted, in black, within the dialog's
    // loop; the dialog ends with 3, which run returns.
    EXPECT_EQ(driver::run(&instance, "AboutBox", [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; },
                          {[&](HWND) {
                               readDxf->trigger();         // the owner is disabled: nothing
                               frame(w)->close();          // nor does Close reach it
                               InvalidateRect(w, nullptr, TRUE);
                           },
                           driver::whenIdle([](HWND d) { EndDialog(d, 3); })},
                          w),
              3);
    EXPECT_EQ(logged.events, (std::vector<std::string>{"paint"})) << "the owner's paint ran inside the dialog";
    EXPECT_NE(WidgetOf(w), nullptr);
}

TEST_F(Windows, QuitInsideADialogEndsItAndReachesTheOuterLoop) {
    // PostQuitMessage ends the dialog with -1, and the quit still reaches the outer loop, where
    // GetMessage returns false with code 4.
    EXPECT_EQ(driver::run(&instance, "AboutBox", [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return FALSE; },
                          {[](HWND) { PostQuitMessage(4); }}),
              -1);
    MSG m;
    EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.wParam, 4);
    // An unknown dialog name also gives -1.
    EXPECT_EQ(DialogBox(&instance, "NoSuchDialog", nullptr, [](HWND, UINT, WPARAM, LPARAM) -> BOOL { return 0; }), -1);
}

}  // namespace
