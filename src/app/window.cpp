// The main window's procedure: keeps the browser fitted, carries out the page's window
// requests and runs the orderly close.
#include "app/app.h"

#include "app/hostwindow.h"
#include "app/startup.h"
#include "browser/browser.h"

int g_closing;

// Only the host's own hook completion and its timer finish the close: a WM_APP_FINISHCLOSE
// or WM_TIMER that another program posts must not cut the page's ruhe short.
static int s_closeHookEnded;
static DWORD s_closeStartedAt;
// GetTickCount advances in steps of the system timer's resolution (up to about 16 ms), so
// the close timer may find a little less than its interval gone by that clock.
#define CLOSE_CLOCK_SLACK_MS 100

static void CloseRequest(HWND window)
{
    if (g_closing != CLOSE_NOT_BEGUN)
        return;
    g_closing = CLOSING;
    PublishClosing();
    s_closeHookEnded = 0;
    s_closeStartedAt = GetTickCount();
    // The page's hook gets this long; a hook that never ends does not hold the close back.
    SetTimer(window, CLOSE_TIMER_ID, CLOSE_TIMEOUT_MS, NULL);
    if (g_webView)
        g_webView->lpVtbl->ExecuteScript(g_webView, CLOSE_HOOK_SCRIPT, &g_closeScriptHandler);
    else
        CloseHookEnded();
}

void CloseHookEnded(void)
{
    s_closeHookEnded = 1;
    PostMessageW(g_mainWindow, WM_APP_FINISHCLOSE, 1, 0);
}

void CloseWithoutHook(void)
{
    if (g_closing == CLOSE_COMPLETED)
        return;
    // The page's hook has just had its turn; the close only saves, closes and destroys.
    if (g_closing != CLOSING) {
        g_closing = CLOSING;
        PublishClosing();
        s_closeStartedAt = GetTickCount();
    }
    CloseHookEnded();
}

static BOOL CloseMayFinish(void)
{
    return s_closeHookEnded || GetTickCount() - s_closeStartedAt + CLOSE_CLOCK_SLACK_MS >= CLOSE_TIMEOUT_MS;
}

// A modal loop of the system that the close runs inside (a menu, the keyboard move or
// size after Alt+Space) ends before its window goes: it would run on without one, and
// may take the quit message for itself.
static void EndModalLoops(HWND window)
{
    SendMessageW(window, WM_CANCELMODE, 0, 0);
    EndMenu();
    ReleaseCapture();
}

// The one way the window goes: state saved, browser closed, window destroyed.
static void FinishClose(HWND window)
{
    if (g_closing != CLOSING || !CloseMayFinish())
        return;
    g_closing = CLOSE_COMPLETED;
    if (!g_testMode)
        SaveWindowState();
    KillTimer(window, CLOSE_TIMER_ID);
    CloseBrowser();
    EndModalLoops(window);
    DestroyWindow(window);
}

void BrowserCrashed(void)
{
    // One box at a time: a second failure while the first box is open changes nothing.
    if (g_fatalErrorShown)
        return;
    if (KeepBrowserFailureForLogoff(TRUE, FATAL_BROWSER_CRASHED))
        return;
    // Once the close has begun the page's hook may never answer: the close completes as
    // on its time-out, and the end is a normal one.
    if (g_closing) {
        CloseHookEnded();
        return;
    }
    ShowFatalError(FATAL_BROWSER_CRASHED);
}

void BrowserDidNotStart(const WCHAR* german, const WCHAR* english)
{
    // A browser given up after the close began (or behind a box) had no page to lose.
    if (g_closing || g_fatalErrorShown)
        return;
    if (KeepBrowserFailureForLogoff(FALSE, german, english))
        return;
    ShowFatalError(german, english);
}

BOOL MainWindowClosed(void)
{
    return g_closing == CLOSE_COMPLETED && !IsWindow(g_mainWindow);
}

// Another program can post WM_DPICHANGED with any lParam; the system only ever sends it,
// with a rectangle. Every loop of this thread, the host's and the system's modal ones
// (menus, move and size, boxes, dialogs), takes posted messages through GetMessage or
// PeekMessage, and this hook sees each one there first.
static LRESULT CALLBACK DropPostedDpiChange(int code, WPARAM removal, LPARAM lParam)
{
    if (code == HC_ACTION) {
        MSG* message = (MSG*)lParam;
        if (message->message == WM_DPICHANGED)
            message->message = WM_NULL;
    }
    return CallNextHookEx(NULL, code, removal, lParam);
}

void DropPostedDpiChanges(void)
{
    // Without the hook a posted one is still followed only when it carries a rectangle.
    SetWindowsHookExW(WH_GETMESSAGE, DropPostedDpiChange, NULL, GetCurrentThreadId());
}

static void FollowDpiChange(HWND window, const RECT* suggested)
{
    SetWindowPos(window, NULL, suggested->left, suggested->top, suggested->right - suggested->left,
                 suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Behind a fatal error box the process ends as it stands: no close, no state written.
    if (g_fatalErrorShown)
        return message == WM_CLOSE ? 0 : DefWindowProcW(window, message, wParam, lParam);
    // A nested message loop under way (the folder dialog, the logoff's wait) may hold the
    // request back: dropped, or carried out after the loop.
    if (HeldBackByNestedLoop(message, wParam))
        return 0;
    switch (message) {
    case WM_DESTROY:
        // Only the close sequence's own DestroyWindow ends the program; a WM_DESTROY posted
        // from outside would skip ruhe, the window state and the browser's close.
        if (g_closing == CLOSE_COMPLETED)
            PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        BrowserFollowsWindowMove();
        return 0;
    case WM_SIZE:
        FitBrowserToWindow(wParam == SIZE_MINIMIZED);
        return 0;
    case WM_SETFOCUS:
        // In test mode the window is off-screen and must not take the focus from the user.
        if (!g_testMode)
            FocusBrowser();
        return 0;
    case WM_CLOSE:
        CloseRequest(window);
        return 0;
    case WM_QUERYENDSESSION:
        StartEndSessionHook();
        return TRUE;
    case WM_ENDSESSION:
        EndSession(wParam != 0, lParam);
        return 0;
    case WM_GETMINMAXINFO: {
        MINMAXINFO* info = (MINMAXINFO*)lParam;
        info->ptMinTrackSize.x = MIN_WINDOW_WIDTH;
        info->ptMinTrackSize.y = MIN_WINDOW_HEIGHT;
        return 0;
    }
    case WM_TIMER:
    case WM_APP_FINISHCLOSE:
        FinishClose(window);
        return 0;
    case WM_DPICHANGED:
        // Fullscreen covers the monitor whatever the system suggests. Only a sent one comes
        // this far (DropPostedDpiChanges); one without a rectangle is not followed.
        if (g_fullscreen)
            FitFullscreenToMonitor();
        else if (lParam)
            FollowDpiChange(window, (const RECT*)lParam);
        return 0;
    case WM_DISPLAYCHANGE:
        if (g_fullscreen)
            FitFullscreenToMonitor();
        break;
    case WM_APP_PICKFOLDER:
        PickGameFolder();
        return 0;
    case WM_APP_TOGGLEFULLSCREEN:
        SetFullscreen(g_fullscreen ? 0 : 1);
        return 0;
    case WM_APP_OPENLINK:
        OpenPostedLink(wParam);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
