// Fullscreen on a real window: in and out, with the placement restored.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "scratch.h"

namespace {

// LONG_PTR matches what GetWindowLongPtrW returns, so masked styles compare without a conversion.
// The mask holds the caption, system menu, sizing border and the minimise and maximise boxes.
// WS_VISIBLE and WS_MAXIMIZE lie outside it and need checks of their own.
const LONG_PTR FRAME_BITS = WS_OVERLAPPEDWINDOW;

// Gives left,top right,bottom, not a size: a 640 by 480 window at 120,80 reads "120,80 760,560".
std::string RectText(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

bool SameRect(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

// Drains this thread's queue and returns as soon as it is empty; it never waits. The tests call it
// after each change of window state, so that posted messages have been handled before anything is
// measured.
void Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// SetFullscreen takes no window handle, so the fixture hands its window over through g_mainWindow.
// Each test gets a new window, but g_fullscreen is global and is reset on both sides of a test, so
// a test that stops halfway does not leave the next one in fullscreen state.
class Fullscreen : public testing::Test {
protected:
    void SetUp() override
    {
        g_fullscreen = 0;
        window_ = CreateWindowExW(0, L"STATIC", L"Vantorel", WS_OVERLAPPEDWINDOW, 120, 80, 640, 480, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, window_) << "error " << GetLastError();
        // The window is created without WS_VISIBLE; showing it here is what lets ExpectFullscreen
        // demand that bit later.
        ShowWindow(window_, SW_SHOWNORMAL);
        Pump();
        g_mainWindow = window_;
    }
    void TearDown() override
    {
        g_fullscreen = 0;
        DestroyWindow(window_);
        g_mainWindow = nullptr;
    }

    RECT WindowRect()
    {
        RECT r;
        GetWindowRect(window_, &r);
        return r;
    }
    RECT MonitorRect()
    {
        MONITORINFO info = {};
        // GetMonitorInfoW fails unless the size is filled in first.
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &info);
        // rcMonitor is the whole screen area, taskbar included; rcWork would leave the taskbar
        // out.
        return info.rcMonitor;
    }
    LONG_PTR Style() { return GetWindowLongPtrW(window_, GWL_STYLE); }
    WINDOWPLACEMENT Placement()
    {
        WINDOWPLACEMENT placement = {};
        placement.length = sizeof placement;
        GetWindowPlacement(window_, &placement);
        return placement;
    }

    void ExpectFullscreen()
    {
        EXPECT_EQ(1, g_fullscreen);
        EXPECT_EQ(0, Style() & FRAME_BITS) << "frame bits left: " << std::hex << (Style() & FRAME_BITS);
        // Catches a style that was overwritten as a whole instead of losing only its frame bits.
        EXPECT_TRUE(Style() & WS_VISIBLE);
        EXPECT_TRUE(SameRect(MonitorRect(), WindowRect()))
            << "window " << RectText(WindowRect()) << ", monitor " << RectText(MonitorRect());
    }

    HWND window_ = nullptr;
};

TEST_F(Fullscreen, EnteringCoversTheMonitorAndLeavingRestoresThePlacement)
{
    RECT before = WindowRect();
    WINDOWPLACEMENT placementBefore = Placement();
    LONG_PTR styleBefore = Style();

    SetFullscreen(1);
    Pump();
    ExpectFullscreen();
    // Both rectangles come from a WINDOWPLACEMENT and so share its coordinates, which can differ
    // from the screen coordinates of GetWindowRect.
    EXPECT_TRUE(SameRect(placementBefore.rcNormalPosition, g_savedPlacement.rcNormalPosition))
        << "saved " << RectText(g_savedPlacement.rcNormalPosition);
    EXPECT_EQ(sizeof(WINDOWPLACEMENT), g_savedPlacement.length);

    SetFullscreen(0);
    Pump();
    EXPECT_EQ(0, g_fullscreen);
    EXPECT_EQ(styleBefore & FRAME_BITS, Style() & FRAME_BITS);
    EXPECT_TRUE(SameRect(before, WindowRect())) << "before " << RectText(before) << ", after "
                                                << RectText(WindowRect());
    EXPECT_EQ(placementBefore.showCmd, Placement().showCmd);
}

TEST_F(Fullscreen, AMaximisedWindowIsMaximisedAgainAfterwards)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine (without a window manager) shrinks a maximised window to its normal size when its "
                        "frame is removed and drops the maximised state; Windows keeps both";
    // The normal position is where a maximised window returns to when restored. It has to survive
    // the round trip too, or the window would come back maximised but forget its earlier size.
    RECT normal = Placement().rcNormalPosition;
    ShowWindow(window_, SW_MAXIMIZE);
    Pump();
    ASSERT_TRUE(IsZoomed(window_));

    SetFullscreen(1);
    Pump();
    ExpectFullscreen();
    EXPECT_TRUE(Style() & WS_MAXIMIZE) << "the maximise bit belongs to the placement, it stays";

    SetFullscreen(0);
    Pump();
    EXPECT_TRUE(IsZoomed(window_)) << "not maximised after leaving fullscreen";
    EXPECT_EQ(UINT(SW_SHOWMAXIMIZED), Placement().showCmd);
    EXPECT_TRUE(SameRect(normal, Placement().rcNormalPosition))
        << "normal position " << RectText(Placement().rcNormalPosition) << ", was " << RectText(normal);
    EXPECT_EQ(FRAME_BITS, Style() & FRAME_BITS);
}

// Maximised, minimised, then fullscreen from the page: restored by the user, the window
// comes back covering the monitor, not maximised (the placement's restore-to-maximised flag
// is cleared); leaving fullscreen then maximises it again, as it was.
TEST_F(Fullscreen, EnteredWhileMinimisedFromMaximisedIsRestoredCoveringTheMonitorNotMaximised)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine's SetWindowPlacement only ever sets WPF_RESTORETOMAXIMIZED, never clears it: a "
                        "minimised window that was maximised comes back maximised whatever the placement says; "
                        "Windows restores it as placed";
    ShowWindow(window_, SW_MAXIMIZE);
    Pump();
    ASSERT_TRUE(IsZoomed(window_));
    ShowWindow(window_, SW_MINIMIZE);
    Pump();
    ASSERT_TRUE(IsIconic(window_));
    // Without this precondition, the later check that the flag is gone would pass even if it had
    // never been set.
    ASSERT_TRUE(Placement().flags & WPF_RESTORETOMAXIMIZED) << "Windows notes where a minimised window returns";

    SetFullscreen(1);
    Pump();
    EXPECT_TRUE(IsIconic(window_)) << "entering fullscreen restored the minimised window";
    EXPECT_FALSE(Placement().flags & WPF_RESTORETOMAXIMIZED) << "it would come back maximised";

    // Stands for the user's restore. ExpectFullscreen has to wait until after it, because a
    // minimised window's rectangle is not the one it will cover.
    ShowWindow(window_, SW_RESTORE);
    Pump();
    EXPECT_FALSE(IsIconic(window_));
    EXPECT_FALSE(IsZoomed(window_)) << "restored maximised instead of covering the monitor";
    ExpectFullscreen();

    SetFullscreen(0);
    Pump();
    EXPECT_TRUE(IsZoomed(window_)) << "not maximised again after leaving fullscreen";
    EXPECT_EQ(FRAME_BITS, Style() & FRAME_BITS);
}

TEST_F(Fullscreen, ASecondEntryChangesNothingAndTheExitUsesTheFirstPlacement)
{
    RECT before = WindowRect();
    SetFullscreen(1);
    Pump();
    // A copy by value, taken after the first entry. A second entry that saved again would record
    // the window already covering the monitor, and leaving would then restore that rectangle
    // instead of the original one.
    WINDOWPLACEMENT saved = g_savedPlacement;
    LONG_PTR style = Style();

    SetFullscreen(1);
    Pump();
    ExpectFullscreen();
    EXPECT_EQ(style, Style());
    EXPECT_TRUE(SameRect(saved.rcNormalPosition, g_savedPlacement.rcNormalPosition))
        << "second entry overwrote the saved placement with " << RectText(g_savedPlacement.rcNormalPosition);

    SetFullscreen(0);
    Pump();
    EXPECT_TRUE(SameRect(before, WindowRect())) << "before " << RectText(before) << ", after "
                                                << RectText(WindowRect());
}

// The fixture does not reset g_savedPlacement, so it may still hold another test's placement;
// leaving while windowed must not apply it.
TEST_F(Fullscreen, LeavingWhileWindowedChangesNothing)
{
    RECT before = WindowRect();
    LONG_PTR style = Style();
    SetFullscreen(0);
    Pump();
    EXPECT_EQ(0, g_fullscreen);
    EXPECT_EQ(style, Style());
    EXPECT_TRUE(SameRect(before, WindowRect())) << RectText(WindowRect());
}

TEST_F(Fullscreen, AnyNonzeroValueMeansOnAndCountsAsTheSameState)
{
    RECT before = WindowRect();
    SetFullscreen(1);
    Pump();
    ExpectFullscreen();
    // Another truth value for the state already held must not enter a second time.
    SetFullscreen(7);
    Pump();
    // This also requires g_fullscreen to read exactly 1 after 7 was passed, so the raw argument
    // must not end up in the flag.
    ExpectFullscreen();
    EXPECT_TRUE(SameRect(before, g_savedPlacement.rcNormalPosition))
        << "saved placement overwritten with " << RectText(g_savedPlacement.rcNormalPosition);
    // One exit has to undo both calls: entries are not counted.
    SetFullscreen(0);
    Pump();
    EXPECT_EQ(0, g_fullscreen);
    EXPECT_EQ(FRAME_BITS, Style() & FRAME_BITS);
    EXPECT_TRUE(SameRect(before, WindowRect())) << RectText(WindowRect());
}

} // namespace
