// The browser's start: the environment request, tried again (with a new controller after
// it) while an old browser still holds the profile, and given up when no controller has
// come long after the first request.
#include "browser/browser.h"

#include "app/app.h"
#include "storage/storage.h"

BrowserTimerSetter g_setBrowserTimer = SetTimer;

static CreateCoreWebView2EnvironmentWithOptionsProc s_createEnvironment;
static WCHAR s_userDataFolder[MAX_PATH];
static int s_retryTimeOver;
static int s_controllerArrived;

// What a quick restart meets while the old browser processes still hold Saves\Browser:
// mostly at the controller's creation, sometimes at the environment's.
static BOOL IsProfileBusy(HRESULT result)
{
    return result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || result == HRESULT_FROM_WIN32(ERROR_BUSY);
}

static void RequestEnvironment(void)
{
    HRESULT result = s_createEnvironment(NULL, s_userDataFolder, NULL, &g_environmentHandler);
    if (FAILED(result) && !RetryBrowserStartAfter(result))
        BrowserDidNotStart(FATAL_BROWSER_NOT_STARTED);
}

static void CALLBACK OnEnvironmentRetryTimer(HWND window, UINT message, UINT_PTR id, DWORD time)
{
    (void)message;
    (void)time;
    KillTimer(window, id);
    if (g_closing || g_fatalErrorShown)
        return;
    RequestEnvironment();
}

// From now on a busy answer is the browser that did not start.
static void CALLBACK OnRetryTimeOver(HWND window, UINT message, UINT_PTR id, DWORD time)
{
    (void)message;
    (void)time;
    KillTimer(window, id);
    s_retryTimeOver = 1;
}

// A controller that never arrives would leave a black window for good.
static void CALLBACK OnBrowserDeadline(HWND window, UINT message, UINT_PTR id, DWORD time)
{
    (void)message;
    (void)time;
    KillTimer(window, id);
    if (s_controllerArrived || g_closing || g_fatalErrorShown)
        return;
    BrowserDidNotStart(FATAL_BROWSER_NOT_STARTED);
}

void StartBrowser(CreateCoreWebView2EnvironmentWithOptionsProc create, const WCHAR* userDataFolder)
{
    s_createEnvironment = create;
    lstrcpynW(s_userDataFolder, userDataFolder, MAX_PATH);
    // Both from the first request on, however many attempts follow. Without the clock of
    // the retries there are none.
    g_setBrowserTimer(g_mainWindow, BROWSER_DEADLINE_TIMER_ID, BROWSER_START_DEADLINE_MS, OnBrowserDeadline);
    if (!g_setBrowserTimer(g_mainWindow, BUSY_RETRY_TIMER_ID, BUSY_RETRY_PERIOD_MS, OnRetryTimeOver))
        s_retryTimeOver = 1;
    RequestEnvironment();
}

BOOL RetryBrowserStartAfter(HRESULT result)
{
    if (!s_createEnvironment || !IsProfileBusy(result) || s_retryTimeOver)
        return FALSE;
    // A timer, not a wait: the window keeps answering meanwhile. The request is a new
    // environment's: the old one belongs to the browser that is ending.
    return g_setBrowserTimer(g_mainWindow, ENVIRONMENT_RETRY_TIMER_ID, ENVIRONMENT_RETRY_MS,
                             OnEnvironmentRetryTimer) != 0;
}

void BrowserArrived(void)
{
    s_controllerArrived = 1;
    KillTimer(g_mainWindow, BROWSER_DEADLINE_TIMER_ID);
    KillTimer(g_mainWindow, BUSY_RETRY_TIMER_ID);
}
