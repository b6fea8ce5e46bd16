// The page's close hook at a logoff or shutdown: the session must not end while the page
// is still saving, so the end of the hook is awaited (within the close timeout).
#include "app/app.h"
#include "app/hostwindow.h"
#include "bridge/device.h"
#include "browser/browser.h"

// One completion handler per hook under way, so that a completion tells which hook ended:
// a logoff waits only for the hook it started, never for one of a cancelled logoff.
typedef struct EndSessionHook {
    ICoreWebView2ExecuteScriptCompletedHandler handler;
    int running;
} EndSessionHook;

#define END_SESSION_HOOKS 8

static const ICoreWebView2ExecuteScriptCompletedHandlerVtbl g_endSessionHookTable = {
    SHARED_SLOTS(ICoreWebView2ExecuteScriptCompletedHandlerVtbl), OnEndSessionScriptDone};

static EndSessionHook g_endSessionHooks[END_SESSION_HOOKS] = {
    {{&g_endSessionHookTable}, 0}, {{&g_endSessionHookTable}, 0}, {{&g_endSessionHookTable}, 0},
    {{&g_endSessionHookTable}, 0}, {{&g_endSessionHookTable}, 0}, {{&g_endSessionHookTable}, 0},
    {{&g_endSessionHookTable}, 0}, {{&g_endSessionHookTable}, 0}};
// Stands for a hook that could get no handler of its own (all taken by hooks that never
// ended): it never completes, so its logoff waits the whole timeout.
static EndSessionHook g_unmatchedHook = {{&g_endSessionHookTable}, 1};

// The hook of this logoff (started by its query, or by its WM_ENDSESSION when there was
// none), which WM_ENDSESSION waits for; null for none.
static EndSessionHook* g_awaitedHook;
// From an agreed query until WM_ENDSESSION(FALSE) says the session goes on after all.
static int g_logoffAgreed;
// From WM_ENDSESSION(TRUE) on: the session ends (for the Restart Manager's close, until
// the wait is over).
static int g_sessionEnding;
// While the wait runs: the window's own work that has to wait for its end.
static int g_endSessionWaiting;
// A browser failure taken while the logoff was agreed or the session ending.
static int g_browserFailedDuringLogoff;
static int g_deferredToggles;
static int g_deferredClose;
static int g_deferredFinish;

BOOL IsEndSessionHookHandler(const void* self)
{
    for (int i = 0; i < END_SESSION_HOOKS; ++i)
        if (self == &g_endSessionHooks[i].handler)
            return TRUE;
    return self == &g_unmatchedHook.handler;
}

// The table's slot fixes the parameter's type, const or not.
// cppcheck-suppress constParameter
HRESULT STDMETHODCALLTYPE OnEndSessionScriptDone(ICoreWebView2ExecuteScriptCompletedHandler* self,
                                                 HRESULT errorCode, LPCWSTR resultAsJson)
{
    (void)errorCode;
    (void)resultAsJson;
    for (int i = 0; i < END_SESSION_HOOKS; ++i)
        if (self == &g_endSessionHooks[i].handler)
            g_endSessionHooks[i].running = 0;
    return S_OK;
}

void StartEndSessionHook(void)
{
    // The query is always answered TRUE.
    g_logoffAgreed = 1;
    g_awaitedHook = NULL;
    if (!g_webView)
        return;
    EndSessionHook* hook = &g_unmatchedHook;
    for (int i = 0; i < END_SESSION_HOOKS; ++i)
        if (!g_endSessionHooks[i].running) {
            hook = &g_endSessionHooks[i];
            break;
        }
    // Marked before the call, in case a component completes the script inside it.
    hook->running = 1;
    g_awaitedHook = hook;
    if (FAILED(g_webView->lpVtbl->ExecuteScript(g_webView, CLOSE_HOOK_SCRIPT, &hook->handler)) &&
        hook != &g_unmatchedHook)
        hook->running = 0;
}

static BOOL AwaitedHookDone(void)
{
    return !g_awaitedHook || !g_awaitedHook->running || g_browserFailedDuringLogoff;
}

BOOL DeferredDuringEndSession(UINT message, WPARAM wParam)
{
    if (!g_endSessionWaiting)
        return FALSE;
    switch (message) {
    case WM_APP_PICKFOLDER:
        // The session is ending: no dialog, now or later.
        return TRUE;
    case WM_APP_TOGGLEFULLSCREEN:
        ++g_deferredToggles;
        return TRUE;
    case WM_CLOSE:
        g_deferredClose = 1;
        return TRUE;
    case WM_TIMER:
        if (wParam != CLOSE_TIMER_ID)
            return FALSE;
        g_deferredFinish = 1;
        return TRUE;
    case WM_APP_FINISHCLOSE:
        g_deferredFinish = 1;
        return TRUE;
    }
    return FALSE;
}

BOOL EndSessionTakesBrowserFailure(void)
{
    if (!g_logoffAgreed && !g_sessionEnding)
        return FALSE;
    // The hook cannot end now; the session ends without a box in its way.
    g_browserFailedDuringLogoff = 1;
    return TRUE;
}

void WaitForEndSessionHook(void)
{
    g_endSessionWaiting = 1;
    DWORD start = GetTickCount();
    // One message at a time, the clock read after each: what the browser needs to complete
    // the hook runs, nothing else of the window's work does (DeferredDuringEndSession).
    while (!AwaitedHookDone()) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= CLOSE_TIMEOUT_MS)
            break;
        MSG message;
        if (!PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjectsEx(0, NULL, CLOSE_TIMEOUT_MS - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            continue;
        }
        if (message.message == WM_QUIT) {
            // Belongs to the main loop, which must still see it.
            PostQuitMessage((int)message.wParam);
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    g_endSessionWaiting = 0;
    g_awaitedHook = NULL;
    // What the page asked for meanwhile follows the wait, in the order the window would
    // have done it.
    for (; g_deferredToggles > 0; --g_deferredToggles)
        PostMessageW(g_mainWindow, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    if (g_deferredClose)
        PostMessageW(g_mainWindow, WM_CLOSE, 0, 0);
    if (g_deferredFinish)
        PostMessageW(g_mainWindow, WM_APP_FINISHCLOSE, 1, 0);
    g_deferredClose = 0;
    g_deferredFinish = 0;
}

void EndSession(BOOL ending, LPARAM reason)
{
    if (!ending) {
        // The session goes on: what was kept for the logoff is handled as at any other time.
        int failed = g_browserFailedDuringLogoff;
        g_logoffAgreed = 0;
        g_sessionEnding = 0;
        g_awaitedHook = NULL;
        g_browserFailedDuringLogoff = 0;
        if (failed)
            BrowserFailed();
        return;
    }
    g_sessionEnding = 1;
    EndFolderDialog(FOLDER_DIALOG_ENDED_FOR_SESSION);
    // A forced end can come without a query, or after a cancelled one whose hook has long
    // ended: the page's last state is saved all the same.
    if (!g_awaitedHook && !g_browserFailedDuringLogoff)
        StartEndSessionHook();
    WaitForEndSessionHook();
    if (reason & ENDSESSION_CLOSEAPP) {
        // The Restart Manager's close: the session goes on, the program does not.
        g_logoffAgreed = 0;
        g_sessionEnding = 0;
        g_browserFailedDuringLogoff = 0;
        CloseWithoutHook();
    }
}
