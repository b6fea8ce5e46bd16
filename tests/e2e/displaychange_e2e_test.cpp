// Fullscreen across a display-mode change made through ChangeDisplaySettingsExW. Run by
// display_change.sh, which starts a 1920x1080 display and a Wine server of their own, in a
// virtual desktop: Wine changes the mode only there.
#include <gtest/gtest.h>

#include "app/app.h"
#include "program_run.h"
#include "scratch.h"

namespace {

bool SetMode(int width, int height)
{
    DEVMODEW mode = {};
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

// The display's own mode again when the test ends, however it ends.
struct ModeRestorer {
    ~ModeRestorer() { ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr); }
};

std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool WaitForRect(HWND window, const RECT& wanted)
{
    DWORD start = GetTickCount();
    for (;;) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        if (EqualRect(&rect, &wanted))
            return true;
        if (GetTickCount() - start > 10000)
            return false;
        Sleep(20);
    }
}

// 1920x1080 becomes 1280x720 while the window is fullscreen: it covers the new screen, and
// leaving fullscreen fits its restored rectangle (1280x840 at 320,120) into the screen.
TEST(DisplayChange, FullscreenFollowsTheModeAndLeavingFitsTheScreen)
{
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    if (GetSystemMetrics(SM_CXSCREEN) < 1920 || GetSystemMetrics(SM_CYSCREEN) < 1080)
        GTEST_SKIP() << "needs a screen of at least 1920x1080, this one is " << GetSystemMetrics(SM_CXSCREEN) << "x"
                     << GetSystemMetrics(SM_CYSCREEN);
    ModeRestorer restorer;
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n", L"", {{L"VANTOREL_TEST", L""}}));
    HWND window = run.MainWindow();
    PostMessageW(window, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    ASSERT_TRUE(WaitForRect(window, RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));

    if (!SetMode(1280, 720))
        GTEST_SKIP() << "the display refuses 1280x720 (Wine changes modes only in a virtual desktop)";
    RECT small = {0, 0, 1280, 720};
    RECT rect = {};
    EXPECT_TRUE(WaitForRect(window, small)) << (GetWindowRect(window, &rect), RectText(rect));
    EXPECT_TRUE(CoversItsMonitor(window));

    PostMessageW(window, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    DWORD start = GetTickCount();
    while (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) && GetTickCount() - start < 10000)
        Sleep(20);
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
    // The work area is the whole screen here (no taskbar).
    EXPECT_TRUE(WaitForRect(window, small)) << (GetWindowRect(window, &rect), RectText(rect));
    run.CloseAndExpectExitZero();
    EXPECT_EQ("window", ReadTestFile(run.PathOf(L"Saves\\window.txt")));
}

} // namespace
