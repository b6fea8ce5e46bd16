// The main window procedure on a real window, with a recording browser stand-in: every
// message of its table, the close sequence, the logoff hook and the test-mode import.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"
#include "browser/externalopen.h"
#include "scratch.h"
#include "screen.h"
#include "unexpected_slots.h"

namespace {

// Drives MainWindowProc through a real window while fake browser tables log each call they receive
// as text in s_calls. A test sends a message, the procedure reaches the fakes through g_controller
// and g_webView, and the test compares the log. Script completion handlers are kept so that a test
// can invoke them as the browser would, or withhold them to force a timeout. The fixture resets
// the shared globals and creates the window without a browser; WithBrowser must come before a
// message that should reach one. Work the procedure posts to itself runs only once Pump or another
// message loop dispatches it.
std::vector<std::string> s_calls;
// Plain pointers with no reference taken, in call order. A null handler is stored too, so indexes
// match the ExecuteScript calls.
std::vector<ICoreWebView2ExecuteScriptCompletedHandler*> s_scriptHandlers;
// Taken by FakeClose at the moment of the call, since the order of the two steps cannot be seen
// afterwards.
bool s_controllerClearedBeforeClose = false;

// The long parameter takes LONG, BOOL and the focus enum alike, so the log shows each as a plain
// number.
std::string Number(long value)
{
    return std::to_string(value);
}

HRESULT STDMETHODCALLTYPE FakePutBounds(ICoreWebView2Controller*, RECT bounds)
{
    s_calls.push_back("put_Bounds " + Number(bounds.left) + " " + Number(bounds.top) + " " + Number(bounds.right) +
                      " " + Number(bounds.bottom));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakePutIsVisible(ICoreWebView2Controller*, BOOL visible)
{
    s_calls.push_back("put_IsVisible " + Number(visible));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMoveFocus(ICoreWebView2Controller*, COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    s_calls.push_back("MoveFocus " + Number(reason));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeNotifyParent(ICoreWebView2Controller*)
{
    s_calls.push_back("NotifyParentWindowPositionChanged");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeClose(ICoreWebView2Controller*)
{
    // Close may send messages to the window, so the global must already be null by now for those
    // messages to find no controller.
    s_controllerClearedBeforeClose = g_controller == nullptr;
    s_calls.push_back("Close");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeExecuteScript(ICoreWebView2*, LPCWSTR script,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler)
{
    // The handler is told apart by address: the close sequence's own object, none, or another one,
    // which is how the logoff hook's shows up.
    std::string who = handler == nullptr ? "none" : handler == &g_closeScriptHandler ? "close" : "other";
    s_calls.push_back("ExecuteScript " + Narrow(script) + " " + who);
    s_scriptHandlers.push_back(handler);
    return S_OK;
}

ICoreWebView2ControllerVtbl MakeControllerTable()
{
    // The order matters: zeroing gives the unset slots a known value, the assignments follow, and
    // FillUnexpectedSlots comes last, giving the remaining slots functions that report a test
    // failure by name.
    ICoreWebView2ControllerVtbl table;
    memset(&table, 0, sizeof table);
    table.put_Bounds = FakePutBounds;
    table.put_IsVisible = FakePutIsVisible;
    table.MoveFocus = FakeMoveFocus;
    table.NotifyParentWindowPositionChanged = FakeNotifyParent;
    table.Close = FakeClose;
    FillUnexpectedSlots(&table);
    return table;
}

ICoreWebView2Vtbl MakeViewTable()
{
    ICoreWebView2Vtbl table;
    memset(&table, 0, sizeof table);
    table.ExecuteScript = FakeExecuteScript;
    FillUnexpectedSlots(&table);
    return table;
}

ICoreWebView2ControllerVtbl s_controllerTable = MakeControllerTable();
ICoreWebView2Vtbl s_viewTable = MakeViewTable();
// A COM object starts with a pointer to its table, so this one member is enough for calls through
// lpVtbl to land in the fakes.
ICoreWebView2Controller s_fakeController = {&s_controllerTable};
ICoreWebView2 s_fakeView = {&s_viewTable};

const wchar_t kClassName[] = L"VantorelWindowProcTest";

// Dispatches what is queued; true when WM_QUIT came.
bool Pump()
{
    bool quit = false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // WM_QUIT is noted but does not end the loop, so the queue is emptied and nothing left
            // in it reaches a later test.
            quit = true;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return quit;
}

class WindowProc : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = MakeScratchFolder();
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = MainWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        // The result is ignored because the class stays registered after the first test, and
        // registering it again fails harmlessly.
        RegisterClassW(&windowClass);
        s_calls.clear();
        s_scriptHandlers.clear();
        g_closing = 0;
        g_fullscreen = 0;
        g_testMode = 0;
        // Both browser pointers are null before the window is created, so the messages sent during
        // creation cannot reach a fake.
        g_controller = nullptr;
        g_webView = nullptr;
        window_ = CreateWindowExW(0, kClassName, L"Vantorel", WS_OVERLAPPEDWINDOW, 50, 40, 900, 600, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, window_) << "error " << GetLastError();
        g_mainWindow = window_;
        // Clears what creation queued, so each test starts with an empty queue.
        Pump();
    }
    void TearDown() override
    {
        // The pointers are cleared before the window is destroyed, so the messages of its
        // destruction are not sent on to the fakes.
        g_controller = nullptr;
        g_webView = nullptr;
        // The close tests have already destroyed the window by the time they end.
        if (IsWindow(window_))
            DestroyWindow(window_);
        // Removes a leftover WM_QUIT and other queued messages from the thread's queue, which the
        // tests share.
        Pump();
        g_closing = 0;
        g_testMode = 0;
    }
    void WithBrowser()
    {
        g_controller = &s_fakeController;
        g_webView = &s_fakeView;
        // Starts the log empty, so a test's expectations cover just what it sends after this call.
        s_calls.clear();
    }
    std::string WindowState(bool* exists)
    {
        // Returns the file's text and reports through the flag whether it could be read. Callers
        // preset the flag to the opposite of what they expect, so a value left unwritten fails the
        // test.
        return ReadTestFile(folder_ + L"\\Saves\\window.txt", exists);
    }

    std::wstring folder_;
    HWND window_ = nullptr;
};

TEST(WindowProcFakes, ACallTheFakeBrowserDoesNotExpectFailsByItsName)
{
    double zoom = 0;
    HRESULT hr = S_OK;
    // The macro passes only if the statement raises exactly one non-fatal failure containing this
    // text. That proves a stray browser call fails a test by name and does not crash on a null
    // slot.
    EXPECT_NONFATAL_FAILURE(hr = s_controllerTable.get_ZoomFactor(&s_fakeController, &zoom),
                            "unexpected ICoreWebView2Controller::get_ZoomFactor");
    EXPECT_EQ(E_NOTIMPL, hr);
    // Starts non-null so that the check below can tell a cleared out pointer from an untouched
    // one.
    ICoreWebView2* view = &s_fakeView;
    EXPECT_NONFATAL_FAILURE(hr = s_controllerTable.get_CoreWebView2(&s_fakeController, &view),
                            "unexpected ICoreWebView2Controller::get_CoreWebView2");
    EXPECT_EQ(E_NOTIMPL, hr);
    EXPECT_EQ(nullptr, view) << "the out pointer is cleared";
    ULONG count = 9;
    EXPECT_NONFATAL_FAILURE(count = s_viewTable.AddRef(&s_fakeView), "unexpected ICoreWebView2::AddRef");
    EXPECT_EQ(0u, count);
}

TEST_F(WindowProc, CloseBeforeTheBrowserExistsCompletesAtOnce)
{
    // With no controller there is no script to wait for, so the completion is posted at once.
    // SendMessage still returns with the window alive, and the destruction happens in the Pump
    // below.
    EXPECT_EQ(0, SendMessageW(window_, WM_CLOSE, 0, 0));
    EXPECT_TRUE(IsWindow(window_)) << "WM_CLOSE never reaches DefWindowProc";
    EXPECT_EQ(1, g_closing);
    EXPECT_TRUE(Pump()) << "the posted completion destroys the window and posts the quit message";
    EXPECT_FALSE(IsWindow(window_));
    bool exists = false;
    EXPECT_EQ("window", WindowState(&exists));
    EXPECT_TRUE(exists);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(WindowProc, BehindAFatalBoxNothingClosesTheWindowOrWritesItsState)
{
    // What the fatal box's modal loop may still dispatch: the user's or the page's close,
    // the close timer and completion, the page's requests.
    WithBrowser();
    // Set after the browser is in place, so an empty log shows that the flag stopped the messages
    // and not a missing controller.
    g_fatalErrorShown = 1;
    for (UINT message : {UINT(WM_CLOSE), UINT(WM_TIMER), UINT(WM_APP_FINISHCLOSE), UINT(WM_APP_TOGGLEFULLSCREEN),
                         UINT(WM_APP_PICKFOLDER), UINT(WM_SIZE)}) {
        SCOPED_TRACE(message);
        // The timer message carries the real close timer's id, so it cannot be passed over merely
        // for being another timer. For WM_SIZE, 0 means restored, which would normally set the
        // bounds.
        SendMessageW(window_, message, message == WM_TIMER ? CLOSE_TIMER_ID : 0, 0);
    }
    Pump();
    // Cleared before the checks and TearDown, so the window is destroyed in the ordinary state and
    // later tests do not inherit the flag.
    g_fatalErrorShown = 0;
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(0, g_closing);
    EXPECT_EQ(0, g_fullscreen);
    EXPECT_TRUE(s_calls.empty()) << "the browser was called behind the box";
    bool exists = true;
    WindowState(&exists);
    EXPECT_FALSE(exists) << "window.txt written behind the box";
}

TEST_F(WindowProc, CloseRunsRuheOnceAndCompletesWhenItEnds)
{
    WithBrowser();
    g_fullscreen = 1; // the state at the moment the close completes is written
    EXPECT_EQ(0, SendMessageW(window_, WM_CLOSE, 0, 0));
    EXPECT_EQ(0, SendMessageW(window_, WM_CLOSE, 0, 0)) << "a second request while closing";
    EXPECT_FALSE(Pump());
    // Two close requests give one script call: the second finds g_closing set and must not start
    // the hook again.
    ASSERT_EQ(std::vector<std::string>{"ExecuteScript window.ruhe&&ruhe() close"}, s_calls);
    EXPECT_TRUE(IsWindow(window_));
    bool exists = true;
    WindowState(&exists);
    EXPECT_FALSE(exists) << "nothing is saved before the hook ends";

    ICoreWebView2ExecuteScriptCompletedHandler* handler = s_scriptHandlers[0];
    // Plays the browser's part by reporting the script's end. The Pump that follows must then see
    // the quit message of the finished close.
    EXPECT_EQ(S_OK, handler->lpVtbl->Invoke(handler, S_OK, L"null"));
    EXPECT_TRUE(Pump());
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_EQ(nullptr, g_controller);
    EXPECT_EQ(&s_fakeView, g_webView) << "the view is kept";
    EXPECT_TRUE(s_controllerClearedBeforeClose);
    // The script call comes first and Close second, with no other browser call between them.
    std::vector<std::string> expected = {"ExecuteScript window.ruhe&&ruhe() close", "Close"};
    EXPECT_EQ(expected, s_calls);
    EXPECT_EQ("fullscreen", WindowState(&exists));
}

TEST_F(WindowProc, TimerCompletesTheCloseAndTestModeWritesNoState)
{
    WithBrowser();
    g_testMode = 1;
    // Taken before WM_CLOSE, so the measured time cannot come out shorter than the wait itself.
    DWORD start = GetTickCount();
    SendMessageW(window_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window_));
    // Another program's WM_TIMER and WM_APP_FINISHCLOSE before the timeout finish nothing.
    EXPECT_EQ(0, SendMessageW(window_, WM_TIMER, CLOSE_TIMER_ID, 0));
    EXPECT_EQ(0, SendMessageW(window_, WM_APP_FINISHCLOSE, 1, 0));
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(0u, std::count(s_calls.begin(), s_calls.end(), std::string("Close")));
    // The close timer after CLOSE_TIMEOUT_MS.
    bool quit = false;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32. The 10 second limit ends the loop if the timer never finishes the close.
    while (!quit && GetTickCount() - start < 10000) {
        quit = Pump();
        if (!quit)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    EXPECT_TRUE(quit);
    EXPECT_FALSE(IsWindow(window_));
    // The early timer message must not have shortened the wait, so the close has to take nearly
    // the full timeout.
    EXPECT_LE(2900u, GetTickCount() - start);
    bool exists = true;
    WindowState(&exists);
    EXPECT_FALSE(exists);
    EXPECT_EQ(1u, std::count(s_calls.begin(), s_calls.end(), std::string("Close")));
    // A completion reported after the close reaches nothing.
    g_closeScriptHandler.lpVtbl->Invoke(&g_closeScriptHandler, S_OK, L"null");
    // Runs anything the late completion may have posted, so the count below would show a second
    // Close.
    Pump();
    EXPECT_EQ(1u, std::count(s_calls.begin(), s_calls.end(), std::string("Close")));
}

TEST_F(WindowProc, CloseTimerFiresAfterTheTimeout)
{
    WithBrowser();
    DWORD start = GetTickCount();
    SendMessageW(window_, WM_CLOSE, 0, 0);
    MSG message;
    bool quit = false;
    // Takes one message per turn and not a whole Pump, so the time limit is checked between
    // messages.
    while (!quit && GetTickCount() - start < 10000) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            quit = message.message == WM_QUIT;
            // WM_QUIT is dispatched here as well, which does nothing because it belongs to no
            // window.
            DispatchMessageW(&message);
        } else {
            // Sleeps until a message arrives or 50 ms pass, so the wait does not spin and the time
            // limit is still checked.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
    }
    DWORD took = GetTickCount() - start;
    EXPECT_TRUE(quit);
    EXPECT_FALSE(IsWindow(window_));
    EXPECT_LE(2900u, took) << "the hook gets " << CLOSE_TIMEOUT_MS << " ms";
    EXPECT_GE(8000u, took);
}

TEST_F(WindowProc, CompletionMessagesWhileNotClosingDoNothing)
{
    WithBrowser();
    EXPECT_EQ(0, SendMessageW(window_, WM_TIMER, CLOSE_TIMER_ID, 0));
    // The close tests show that these same messages can finish a close; here g_closing is 0, so a
    // stray one must not destroy the window.
    EXPECT_EQ(0, SendMessageW(window_, WM_APP_FINISHCLOSE, 1, 0));
    Pump();
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(0, g_closing);
}

TEST_F(WindowProc, SizeMoveAndFocusReachTheBrowserOnlyWhenItExists)
{
    SendMessageW(window_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 10));
    SendMessageW(window_, WM_MOVE, 0, 0);
    SendMessageW(window_, WM_SETFOCUS, 0, 0);
    // Without a controller the three handlers must skip the browser; a missing check would be a
    // call through a null pointer.
    EXPECT_TRUE(s_calls.empty());

    WithBrowser();
    RECT client = {};
    GetClientRect(window_, &client);
    // The bounds come from the client area and not from the message. The rows below send 0 as
    // lParam, a size of 0 by 0, and still expect the full area.
    std::string bounds = "put_Bounds 0 0 " + Number(client.right) + " " + Number(client.bottom);
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        int testMode;
        std::vector<std::string> calls;
    } cases[] = {
        {"minimised", WM_SIZE, SIZE_MINIMIZED, 0, {bounds, "put_IsVisible 0"}},
        {"restored", WM_SIZE, SIZE_RESTORED, 0, {bounds, "put_IsVisible 1"}},
        {"maximised", WM_SIZE, SIZE_MAXIMIZED, 0, {bounds, "put_IsVisible 1"}},
        {"moved", WM_MOVE, 0, 0, {"NotifyParentWindowPositionChanged"}},
        {"focus", WM_SETFOCUS, 0, 0, {"MoveFocus " + Number(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC)}},
        {"focus in test mode", WM_SETFOCUS, 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_calls.clear();
        // In test mode the window must not pass focus to the browser, so that row expects an empty
        // log. TearDown sets the flag back.
        g_testMode = c.testMode;
        // Sending WM_SIZE by hand does not resize the window, so the same bounds hold for the
        // three size rows and only the visibility changes.
        EXPECT_EQ(0, SendMessageW(window_, c.message, c.wParam, 0));
        EXPECT_EQ(c.calls, s_calls);
    }
}

TEST_F(WindowProc, MinimumTrackingSize)
{
    MINMAXINFO info = {};
    // Sample maximums that must come back unchanged, since the handler sets the minimum fields
    // alone.
    info.ptMaxTrackSize.x = 3000;
    info.ptMaxTrackSize.y = 2000;
    EXPECT_EQ(0, SendMessageW(window_, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(800, info.ptMinTrackSize.x);
    EXPECT_EQ(540, info.ptMinTrackSize.y);
    EXPECT_EQ(3000, info.ptMaxTrackSize.x);
    EXPECT_EQ(2000, info.ptMaxTrackSize.y);
    // The system applies it when the window is resized.
    MoveWindow(window_, 0, 0, 300, 200, TRUE);
    RECT rect = {};
    GetWindowRect(window_, &rect);
    // The 300x200 request is raised to the minimum; larger is accepted because the system may
    // apply limits of its own.
    EXPECT_LE(800, rect.right - rect.left);
    EXPECT_LE(540, rect.bottom - rect.top);
}

TEST_F(WindowProc, DpiChangeTakesTheSuggestedRectangleOutsideFullscreen)
{
    // The system keeps a window within the screen's size; the suggested rectangle must fit.
    SKIP_ON_A_SCREEN_SMALLER_THAN(30 + 1350, 20 + 910);
    RECT suggested = {30, 20, 30 + 1350, 20 + 910};
    // The suggested rectangle is taken as given, position and size, without any scaling from the
    // 144 in wParam.
    EXPECT_EQ(0, SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested)));
    RECT rect = {};
    GetWindowRect(window_, &rect);
    EXPECT_TRUE(EqualRect(&suggested, &rect)) << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom;

    // Without a rectangle (another program's post) the window stays as it is.
    EXPECT_EQ(0, SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), 0));
    GetWindowRect(window_, &rect);
    EXPECT_TRUE(EqualRect(&suggested, &rect)) << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom;

    // In fullscreen the window covers its monitor, whatever is suggested, with or without.
    g_fullscreen = 1;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT other = {100, 100, 1000, 800};
    for (LPARAM given : {reinterpret_cast<LPARAM>(&other), LPARAM(0)}) {
        // Moves the window off the monitor's rectangle before each message, so the second round
        // cannot pass on the first one's result.
        SetWindowPos(window_, nullptr, 10, 10, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(0, SendMessageW(window_, WM_DPICHANGED, MAKEWPARAM(96, 96), given));
        GetWindowRect(window_, &rect);
        EXPECT_TRUE(EqualRect(&monitor.rcMonitor, &rect))
            << "fullscreen covers its monitor: " << rect.left << "," << rect.top << " " << rect.right << ","
            << rect.bottom;
    }
    // Reset before TearDown destroys the window, so destruction does not run in a fullscreen state
    // that was never really entered.
    g_fullscreen = 0;
}

TEST_F(WindowProc, ToggleFullscreenRequest)
{
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    EXPECT_EQ(0, SendMessageW(window_, WM_APP_TOGGLEFULLSCREEN, 0, 0));
    EXPECT_EQ(1, g_fullscreen);
    // WS_CAPTION is two style bits, and this check requires both to be gone. The second toggle
    // must bring the caption back.
    EXPECT_FALSE(GetWindowLongPtrW(window_, GWL_STYLE) & WS_CAPTION);
    EXPECT_EQ(0, SendMessageW(window_, WM_APP_TOGGLEFULLSCREEN, 0, 0));
    EXPECT_EQ(0, g_fullscreen);
    EXPECT_TRUE(GetWindowLongPtrW(window_, GWL_STYLE) & WS_CAPTION);
}

// A navigation's arguments as the browser hands them to the guard.
struct FakeNavigation {
    // Must stay the first member: the browser interface passes a pointer to it, and NavigationOf
    // casts that pointer back to the whole struct.
    ICoreWebView2NavigationStartingEventArgs args;
    // Not owned, so the text must outlive the navigation.
    const wchar_t* address;
    BOOL userInitiated;
    BOOL cancelled;
};
// True just while a test is inside the navigation handler's Invoke, which lets RecordOpen mark a
// link opened too early.
bool s_insideNavigationHandler = false;

FakeNavigation* NavigationOf(ICoreWebView2NavigationStartingEventArgs* args)
{
    return reinterpret_cast<FakeNavigation*>(args);
}
HRESULT STDMETHODCALLTYPE FakeGetUri(ICoreWebView2NavigationStartingEventArgs* args, LPWSTR* uri)
{
    // WebView2 hands out strings that the receiver frees with CoTaskMemFree, so the copy must come
    // from the matching allocator. An address of 19 characters takes 20 * 2 = 40 bytes with its
    // terminator.
    size_t bytes = (wcslen(NavigationOf(args)->address) + 1) * sizeof(WCHAR);
    *uri = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    memcpy(*uri, NavigationOf(args)->address, bytes);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE FakeGetIsUserInitiated(ICoreWebView2NavigationStartingEventArgs* args, BOOL* user)
{
    *user = NavigationOf(args)->userInitiated;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE FakePutCancel(ICoreWebView2NavigationStartingEventArgs* args, BOOL cancel)
{
    NavigationOf(args)->cancelled = cancel;
    return S_OK;
}
ICoreWebView2NavigationStartingEventArgsVtbl MakeNavigationTable()
{
    ICoreWebView2NavigationStartingEventArgsVtbl table;
    memset(&table, 0, sizeof table);
    table.get_Uri = FakeGetUri;
    table.get_IsUserInitiated = FakeGetIsUserInitiated;
    table.put_Cancel = FakePutCancel;
    FillUnexpectedSlots(&table);
    return table;
}
ICoreWebView2NavigationStartingEventArgsVtbl s_navigationTable = MakeNavigationTable();

void RecordOpen(const WCHAR* address)
{
    // The prefix records where the opening happened, so an early one cannot match an expected
    // "open ..." entry.
    s_calls.push_back(std::string(s_insideNavigationHandler ? "open inside the handler " : "open ") +
                      Narrow(address));
}

TEST_F(WindowProc, AUserLinkIsOpenedByTheWindowOnlyAfterTheNavigationHandlerReturned)
{
    // Saved because the opener is a process-wide pointer; with RecordOpen in place no real browser
    // starts during the test.
    ExternalOpener* saved = g_openExternal;
    g_openExternal = RecordOpen;
    const struct {
        const wchar_t* address;
        BOOL userInitiated;
        const char* opened; // null: nothing
    } cases[] = {
        {L"https://example.com/a?b=1", TRUE, "open https://example.com/a?b=1"},
        {L"http://example.com/", TRUE, "open http://example.com/"},
        {L"https://example.com/script", FALSE, nullptr},
        {L"file:///C:/Windows/win.ini", TRUE, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.address));
        s_calls.clear();
        FakeNavigation navigation = {{&s_navigationTable}, c.address, c.userInitiated, FALSE};
        s_insideNavigationHandler = true;
        EXPECT_EQ(S_OK, g_navigationHandler.lpVtbl->Invoke(&g_navigationHandler, &s_fakeView, &navigation.args));
        s_insideNavigationHandler = false;
        // Each row is cancelled, the opened ones too: the app's own view must not leave its page,
        // whether or not the link goes elsewhere.
        EXPECT_TRUE(navigation.cancelled);
        // front() is evaluated only when the check fails, and then the log has at least one entry.
        EXPECT_TRUE(s_calls.empty()) << s_calls.front();
        // Dispatches the message the handler posted, which is where an accepted link is opened.
        Pump();
        if (c.opened)
            EXPECT_EQ(std::vector<std::string>{c.opened}, s_calls);
        else
            EXPECT_TRUE(s_calls.empty()) << s_calls.front();
    }
    // Links clicked faster than the window runs wait in order, up to eight; more are dropped.
    s_calls.clear();
    // The navigation struct stores bare pointers, so this vector keeps the ten texts alive through
    // the loop below.
    std::vector<std::wstring> addresses;
    for (int i = 0; i < 10; ++i)
        addresses.push_back(L"https://example.com/" + std::to_wstring(i));
    // Each navigation is gone before Pump runs, so the window must open links from what it kept
    // and not from the event's arguments.
    for (const std::wstring& address : addresses) {
        FakeNavigation navigation = {{&s_navigationTable}, address.c_str(), TRUE, FALSE};
        g_navigationHandler.lpVtbl->Invoke(&g_navigationHandler, &s_fakeView, &navigation.args);
    }
    Pump();
    std::vector<std::string> expected;
    // Links 0 to 7 fill the queue; 8 and 9 find it full and are dropped without pushing out an
    // older one.
    for (int i = 0; i < 8; ++i)
        expected.push_back("open https://example.com/" + std::to_string(i));
    EXPECT_EQ(expected, s_calls);

    // Anyone may post the message: with no link waiting, whatever it carries opens nothing.
    s_calls.clear();
    // 0 and 7 are the ends of an eight entry range, 8 is the first value past it, and -1 becomes
    // the largest WPARAM. None may be used as an index or an address without a waiting link.
    for (WPARAM slot : {WPARAM(0), WPARAM(7), WPARAM(8), WPARAM(-1)})
        EXPECT_EQ(0, SendMessageW(window_, WM_APP_OPENLINK, slot, LPARAM(0x12345678)));
    EXPECT_TRUE(s_calls.empty()) << s_calls.front();
    g_openExternal = saved;
}

// Completes the logoff hook from inside the wait, as the browser would through the loop.
void CALLBACK CompleteHookLater(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer without a window gets an id from the system, which arrives here as an argument.
    // Killing it makes the timer fire once.
    KillTimer(nullptr, timer);
    for (ICoreWebView2ExecuteScriptCompletedHandler* handler : s_scriptHandlers)
        handler->lpVtbl->Invoke(handler, S_OK, L"null");
    s_calls.push_back("completed");
}

TEST_F(WindowProc, EndSessionWaitsForTheHookItStartedAtTheQuery)
{
    WithBrowser();
    // The query starts the hook and agrees to the logoff at once; the waiting is left to
    // WM_ENDSESSION.
    EXPECT_EQ(TRUE, SendMessageW(window_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    ASSERT_EQ(1u, s_scriptHandlers.size());
    ASSERT_NE(nullptr, s_scriptHandlers[0]) << "the logoff hook needs a completion handler";
    EXPECT_NE(&g_closeScriptHandler, s_scriptHandlers[0]) << "its end must not finish a close";
    EXPECT_EQ("ExecuteScript window.ruhe&&ruhe() other", s_calls[0]);
    // The user or another program may still cancel the logoff, so the query must not put the
    // window into its closing state.
    EXPECT_EQ(0, g_closing);

    // The callback runs only when a loop dispatches the timer's message. WM_ENDSESSION must
    // therefore keep dispatching while it waits, or the hook could not finish before the timeout.
    SetTimer(nullptr, 0, 200, CompleteHookLater);
    DWORD start = GetTickCount();
    EXPECT_EQ(0, SendMessageW(window_, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
    DWORD took = GetTickCount() - start;
    std::vector<std::string> expected = {"ExecuteScript window.ruhe&&ruhe() other", "completed"};
    // No Pump ran after SendMessage, so the "completed" entry can only have been added during the
    // wait itself.
    EXPECT_EQ(expected, s_calls) << "the hook completed inside WM_ENDSESSION";
    // The limit lies below the 2900 ms that an unfinished hook takes in the timeout test, so
    // running into the timeout would fail here.
    EXPECT_GT(2500u, took) << "returns once the hook has completed";
    EXPECT_TRUE(IsWindow(window_));
    bool exists = true;
    WindowState(&exists);
    EXPECT_FALSE(exists) << "a logoff saves no window state";
}

// The logoff hook's own handler is a script completion handler like the close's: the
// browser may ask it for that interface, and gets nothing else.
TEST_F(WindowProc, TheLogoffHooksHandlerAnswersOnlyForIUnknownAndItsInterface)
{
    WithBrowser();
    EXPECT_EQ(TRUE, SendMessageW(window_, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
    ASSERT_EQ(1u, s_scriptHandlers.size());
    ICoreWebView2ExecuteScriptCompletedHandler* handler = s_scriptHandlers[0];
    ASSERT_NE(nullptr, handler);
    for (const IID* iid : {&IID_IUnknown, &IID_ICoreWebView2ExecuteScriptCompletedHandler}) {
        void* out = nullptr;
        EXPECT_EQ(S_OK, handler->lpVtbl->QueryInterface(handler, *iid, &out));
        // The same pointer must come back for both ids, since the object has a single interface.
        EXPECT_EQ((void*)handler, out);
    }
    for (const IID* iid : {&IID_IDispatch, &IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                           &IID_ICoreWebView2ProcessFailedEventHandler, &IID_ICoreWebView2NavigationStartingEventHandler}) {
        // Starts as a non-null value so that the check can see it being cleared on refusal.
        void* out = (void*)0x1;
        EXPECT_EQ(E_NOINTERFACE, handler->lpVtbl->QueryInterface(handler, *iid, &out));
        EXPECT_EQ(nullptr, out) << "the out pointer must be cleared";
    }
    // The count is reported as 1 whatever is called, so references do not govern this object's
    // lifetime and an extra Release cannot end it.
    EXPECT_EQ(1u, handler->lpVtbl->AddRef(handler));
    EXPECT_EQ(1u, handler->lpVtbl->Release(handler));
    EXPECT_EQ(1u, handler->lpVtbl->Release(handler)) << "a second release changes nothing";
    // The hook completes and the logoff is cancelled: nothing of it stays behind.
    EXPECT_EQ(S_OK, handler->lpVtbl->Invoke(handler, S_OK, L"null"));
    SendMessageW(window_, WM_ENDSESSION, FALSE, 0);
}

TEST_F(WindowProc, EndSessionGivesUpAfterTheTimeoutAndWaitsForNothingWithoutAHook)
{
    // No browser: nothing to wait for.
    EXPECT_EQ(TRUE, SendMessageW(window_, WM_QUERYENDSESSION, 0, 0));
    DWORD start = GetTickCount();
    SendMessageW(window_, WM_ENDSESSION, TRUE, 0);
    EXPECT_GT(1000u, GetTickCount() - start);

    WithBrowser();
    EXPECT_EQ(TRUE, SendMessageW(window_, WM_QUERYENDSESSION, 0, 0));
    // A cancelled end waits for nothing.
    start = GetTickCount();
    SendMessageW(window_, WM_ENDSESSION, FALSE, 0);
    EXPECT_GT(1000u, GetTickCount() - start);
    start = GetTickCount();
    // The hook from the query was never completed, so this wait runs to its timeout even though a
    // cancelled end came in between.
    SendMessageW(window_, WM_ENDSESSION, TRUE, 0);
    DWORD took = GetTickCount() - start;
    EXPECT_LE(2900u, took);
    EXPECT_GE(8000u, took);
    // Giving up ends the wait but does not destroy the window.
    EXPECT_TRUE(IsWindow(window_));
}

TEST_F(WindowProc, TestModeImportTakesTheVariableThenRunsOrdnerDa)
{
    WithBrowser();
    // In test mode the import reads its source folder from VANTOREL_TEST, so the message can run
    // to its end without a user.
    g_testMode = 1;
    std::wstring source = folder_ + L"\\Quelle";
    ASSERT_TRUE(WriteTestFile(source + L"\\WOKRU.EXE", "windows edition"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"VANTOREL_TEST", source.c_str()));
    EXPECT_EQ(0, SendMessageW(window_, WM_APP_PICKFOLDER, 0, 0));
    // SendMessage returns after the import is done, so the copied file can be read without pumping
    // messages.
    EXPECT_EQ("windows edition", ReadTestFile(folder_ + L"\\Game\\windows\\WOKRU.EXE"));
    // The page is told with no completion handler, because nothing waits for this script to end.
    EXPECT_EQ(std::vector<std::string>{"ExecuteScript window.ordnerDa&&ordnerDa() none"}, s_calls);

    // A value too long for the path buffer imports nothing and runs no hook.
    s_calls.clear();
    std::wstring tooLong = source + L"\\" + std::wstring(300, L'x');
    ASSERT_TRUE(SetEnvironmentVariableW(L"VANTOREL_TEST", tooLong.c_str()));
    SendMessageW(window_, WM_APP_PICKFOLDER, 0, 0);
    EXPECT_TRUE(s_calls.empty());
    // Unset so that later tests in this process do not find the overlong path.
    SetEnvironmentVariableW(L"VANTOREL_TEST", nullptr);
}

TEST_F(WindowProc, OtherMessagesGoToTheDefaultProcedure)
{
    WCHAR title[32] = {};
    // The default procedure answers with the length without the terminator, 8 for this title.
    EXPECT_EQ(8, SendMessageW(window_, WM_GETTEXT, 32, reinterpret_cast<LPARAM>(title)));
    EXPECT_EQ(std::wstring(L"Vantorel"), title);
    // Only the close sequence's own destruction ends the loop, not a WM_DESTROY from outside.
    EXPECT_EQ(0, SendMessageW(window_, WM_DESTROY, 0, 0));
    MSG message;
    // The filter admits WM_QUIT alone, so other queued messages cannot satisfy or disturb the
    // check.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_DESTROY posted the quit message";
    EXPECT_TRUE(IsWindow(window_));
}

} // namespace
