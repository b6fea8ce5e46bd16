// The request for the browser environment: tried again while an old browser still holds
// the profile, and given up when no controller has come long after the first request.
#include "browser/browser.h"

#include "app/app.h"
#include "storage/storage.h"

BrowserTimerSetter g_setBrowserTimer = SetTimer;

static CreateCoreWebView2EnvironmentWithOptionsProc s_createEnvironment;
static WCHAR s_userDataFolder[MAX_PATH];
static int s_environmentAttempts;
static int s_controllerArrived;

// What a quick restart meets while the old browser processes still hold Saves\Browser.
static BOOL IsProfileBusy(HRESULT result)
{
    return result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || result == HRESULT_FROM_WIN32(ERROR_BUSY);
}

static void RequestEnvironment(void)
{
    s_environmentAttempts++;
    HRESULT result = s_createEnvironment(NULL, s_userDataFolder, NULL, &g_environmentHandler);
    if (FAILED(result) && !RetryEnvironmentAfter(result))
        OnControllerCreated(NULL, E_FAIL, NULL);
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

// A controller that never arrives would leave a black window for good.
static void CALLBACK OnBrowserDeadline(HWND window, UINT message, UINT_PTR id, DWORD time)
{
    (void)message;
    (void)time;
    KillTimer(window, id);
    if (s_controllerArrived || g_closing || g_fatalErrorShown || KeepBrowserFailureForLogoff())
        return;
    ShowFatalError(FATAL_BROWSER_NOT_STARTED);
}

void StartBrowser(CreateCoreWebView2EnvironmentWithOptionsProc create, const WCHAR* userDataFolder)
{
    s_createEnvironment = create;
    lstrcpynW(s_userDataFolder, userDataFolder, MAX_PATH);
    // From the first request on, however many attempts follow.
    g_setBrowserTimer(g_mainWindow, BROWSER_DEADLINE_TIMER_ID, BROWSER_START_DEADLINE_MS, OnBrowserDeadline);
    RequestEnvironment();
}

BOOL RetryEnvironmentAfter(HRESULT result)
{
    if (!s_createEnvironment || !IsProfileBusy(result) || s_environmentAttempts >= ENVIRONMENT_ATTEMPTS)
        return FALSE;
    // A timer, not a wait: the window keeps answering meanwhile.
    return g_setBrowserTimer(g_mainWindow, ENVIRONMENT_RETRY_TIMER_ID, ENVIRONMENT_RETRY_MS,
                             OnEnvironmentRetryTimer) != 0;
}

void BrowserArrived(void)
{
    s_controllerArrived = 1;
    KillTimer(g_mainWindow, BROWSER_DEADLINE_TIMER_ID);
}
