// Window work held back by the nested message loops: each loop's rule, the replay after
// it, the one question the window procedure asks, and WM_QUIT left for the main loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"

namespace {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string Describe(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_APP_PICKFOLDER:
        return "pickfolder";
    case WM_APP_TOGGLEFULLSCREEN:
        return "toggle";
    case WM_CLOSE:
        return "close";
    case WM_TIMER:
        return "timer " + std::to_string(wParam);
    case WM_APP_FINISHCLOSE:
        return "finish " + std::to_string(wParam);
    case WM_SIZE:
        return "size";
    case WM_APP_OPENLINK:
        return "openlink";
    }
    return "message " + std::to_string(message);
}

class NestedLoop : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = PlainWindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VantorelNestedLoopTest";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, L"VantorelNestedLoopTest", L"Vantorel", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, window_);
        saved_ = g_mainWindow;
        g_mainWindow = window_;
        Posted();
    }
    void TearDown() override
    {
        for (int loop = 0; loop < NESTED_LOOPS; ++loop) {
            LeaveNestedLoop(loop);
            ReplayNestedLoop(loop);
        }
        Posted();
        g_mainWindow = saved_;
        DestroyWindow(window_);
    }
    // What is posted to the window, in order, taken from the queue.
    std::vector<std::string> Posted()
    {
        std::vector<std::string> posted;
        MSG message;
        while (PeekMessageW(&message, window_, 0, 0, PM_REMOVE)) {
            if (message.message >= WM_APP || message.message == WM_CLOSE || message.message == WM_TIMER)
                posted.push_back(Describe(message.message, message.wParam));
        }
        return posted;
    }

    HWND window_ = nullptr;
    HWND saved_ = nullptr;
};

struct Request {
    UINT message;
    WPARAM wParam;
};

// The requests a loop may meet, the page's and the close's, and two that no rule names.
const Request kRequests[] = {
    {WM_APP_PICKFOLDER, 0},  {WM_APP_TOGGLEFULLSCREEN, 0}, {WM_CLOSE, 0},    {WM_TIMER, CLOSE_TIMER_ID},
    {WM_TIMER, BROWSER_DEADLINE_TIMER_ID}, {WM_APP_FINISHCLOSE, 0}, {WM_SIZE, 0}, {WM_APP_OPENLINK, 0},
};

TEST_F(NestedLoop, EachLoopHoldsBackWhatItsRuleNamesAndPostsTheKeptRequestsAgainInOrder)
{
    struct Case {
        const char* name;
        int loop;
        std::vector<std::string> held;
        std::vector<std::string> replayed; // after every request of kRequests twice
    };
    const Case cases[] = {
        {"logoff wait",
         NESTED_LOOP_END_SESSION,
         {"pickfolder", "toggle", "close", "timer 1", "finish 0"},
         {"toggle", "toggle", "close", "finish 1"}},
        {"folder dialog", NESTED_LOOP_FOLDER_DIALOG, {"pickfolder", "toggle", "close"}, {"toggle", "toggle", "close"}},
        {"import", NESTED_LOOP_IMPORT, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Request& request : kRequests)
            EXPECT_FALSE(HeldBackByNestedLoop(request.message, request.wParam))
                << Describe(request.message, request.wParam) << " held back with no loop running";
        EnterNestedLoop(c.loop);
        std::vector<std::string> held;
        for (int round = 0; round < 2; ++round)
            for (const Request& request : kRequests)
                if (HeldBackByNestedLoop(request.message, request.wParam) && round == 0)
                    held.push_back(Describe(request.message, request.wParam));
        EXPECT_EQ(c.held, held);
        EXPECT_TRUE(Posted().empty()) << "nothing is posted while the loop runs";
        LeaveNestedLoop(c.loop);
        EXPECT_FALSE(HeldBackByNestedLoop(WM_CLOSE, 0)) << "held back after the loop";
        EXPECT_TRUE(Posted().empty()) << "the kept requests wait for the replay";
        ReplayNestedLoop(c.loop);
        EXPECT_EQ(c.replayed, Posted());
        ReplayNestedLoop(c.loop);
        EXPECT_TRUE(Posted().empty()) << "a replay forgets what it posted";
    }
}

// A logoff while the folder dialog is open: the wait decides, and keeps what it holds for
// its own end; the dialog's end finds nothing of it.
TEST_F(NestedLoop, TheLogoffWaitInsideTheDialogDecidesAndKeepsForItself)
{
    EnterNestedLoop(NESTED_LOOP_FOLDER_DIALOG);
    EXPECT_TRUE(HeldBackByNestedLoop(WM_APP_TOGGLEFULLSCREEN, 0));
    EnterNestedLoop(NESTED_LOOP_END_SESSION);
    EXPECT_TRUE(HeldBackByNestedLoop(WM_CLOSE, 0));
    EXPECT_TRUE(HeldBackByNestedLoop(WM_APP_FINISHCLOSE, 0));
    EXPECT_FALSE(HeldBackByNestedLoop(WM_SIZE, 0));
    LeaveNestedLoop(NESTED_LOOP_END_SESSION);
    ReplayNestedLoop(NESTED_LOOP_END_SESSION);
    EXPECT_EQ((std::vector<std::string>{"close", "finish 1"}), Posted());
    LeaveNestedLoop(NESTED_LOOP_FOLDER_DIALOG);
    ReplayNestedLoop(NESTED_LOOP_FOLDER_DIALOG);
    EXPECT_EQ(std::vector<std::string>{"toggle"}, Posted());
}

// The window procedure asks before acting: a toggle during the logoff's wait changes the
// window only once the wait has ended and its replay has run.
TEST_F(NestedLoop, TheWindowProcedureActsOnAHeldRequestOnlyAfterTheReplay)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantorelNestedLoopMainTest";
    RegisterClassW(&windowClass);
    HWND main = CreateWindowExW(0, L"VantorelNestedLoopMainTest", L"Vantorel", WS_OVERLAPPEDWINDOW, 0, 0, 900, 600,
                                nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, main);
    g_mainWindow = main;
    g_fullscreen = 0;
    EnterNestedLoop(NESTED_LOOP_END_SESSION);
    EXPECT_EQ(0, SendMessageW(main, WM_APP_TOGGLEFULLSCREEN, 0, 0));
    EXPECT_EQ(0, g_fullscreen) << "the toggle ran during the wait";
    LeaveNestedLoop(NESTED_LOOP_END_SESSION);
    ReplayNestedLoop(NESTED_LOOP_END_SESSION);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, main, WM_APP_TOGGLEFULLSCREEN, WM_APP_TOGGLEFULLSCREEN, PM_REMOVE));
    DispatchMessageW(&message);
    EXPECT_EQ(1, g_fullscreen);
    SetFullscreen(0);
    g_mainWindow = window_;
    DestroyWindow(main);
}

// WM_QUIT taken by a nested loop is posted again for the main loop, with its exit code,
// and ends the nested loop; the import's loop takes paint messages only.
TEST_F(NestedLoop, NestedLoopsTakeWhatTheirRuleTakesAndLeaveWmQuitToTheMainLoop)
{
    PostQuitMessage(7);
    MSG message = {};
    BOOL quit = FALSE;
    EXPECT_FALSE(TakeNestedLoopMessage(NESTED_LOOP_END_SESSION, &message, &quit));
    EXPECT_TRUE(quit);
    MSG again = {};
    ASSERT_TRUE(PeekMessageW(&again, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT lost";
    EXPECT_EQ(7u, again.wParam);
    quit = TRUE;
    EXPECT_FALSE(TakeNestedLoopMessage(NESTED_LOOP_END_SESSION, &message, &quit)) << "an empty queue";
    EXPECT_FALSE(quit);

    PostMessageW(window_, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    EXPECT_FALSE(TakeNestedLoopMessage(NESTED_LOOP_IMPORT, &message, &quit)) << "the import took a posted request";
    EXPECT_FALSE(quit);
    // Only a shown window is painted.
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
    InvalidateRect(window_, nullptr, TRUE);
    ASSERT_TRUE(TakeNestedLoopMessage(NESTED_LOOP_IMPORT, &message, &quit));
    EXPECT_EQ(UINT(WM_PAINT), message.message);
    DispatchMessageW(&message);
    ASSERT_TRUE(TakeNestedLoopMessage(NESTED_LOOP_END_SESSION, &message, &quit));
    EXPECT_EQ(UINT(WM_APP_TOGGLEFULLSCREEN), message.message) << "the logoff's wait takes what is posted";
}

} // namespace
