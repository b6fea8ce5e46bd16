// The page's close hook at a logoff or shutdown: the session must not end while the page
// is still saving, so the end of the hook is awaited (within the close timeout).
#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"

// One completion handler per hook under way, so that a completion tells which hook ended:
// a logoff waits only for the hook it started, never for one of a cancelled logoff.
typedef struct EndSessionHook {
    ICoreWebView2ExecuteScriptCompletedHandler handler;
    int running;
} EndSessionHook;

#define END_SESSION_HOOKS 8

static HRESULT STDMETHODCALLTYPE EndSessionHook_Invoke(ICoreWebView2ExecuteScriptCompletedHandler* self,
                                                       HRESULT errorCode, LPCWSTR resultAsJson);

// Each hook is a structure whose first member is the handler, a structure whose only member
// points to this table; its IUnknown slots are the browser host's for script handlers.
static const ICoreWebView2ExecuteScriptCompletedHandlerVtbl s_endSessionHookTable = {
    ScriptHandler_QueryInterface, ScriptHandler_AddRef, ScriptHandler_Release, EndSessionHook_Invoke};

static EndSessionHook s_endSessionHooks[END_SESSION_HOOKS] = {
    {{&s_endSessionHookTable}, 0}, {{&s_endSessionHookTable}, 0}, {{&s_endSessionHookTable}, 0},
    {{&s_endSessionHookTable}, 0}, {{&s_endSessionHookTable}, 0}, {{&s_endSessionHookTable}, 0},
    {{&s_endSessionHookTable}, 0}, {{&s_endSessionHookTable}, 0}};
// Stands for a hook that could get no handler of its own (all taken by hooks that never
// ended): it never completes, so its logoff waits the whole timeout.
static EndSessionHook s_unmatchedHook = {{&s_endSessionHookTable}, 1};

// The hook of this logoff (started by its query, or by its WM_ENDSESSION when there was
// none), which WM_ENDSESSION waits for; null for none.
static EndSessionHook* s_awaitedHook;
// From an agreed query until WM_ENDSESSION(FALSE) says the session goes on after all.
static int s_logoffAgreed;
// From WM_ENDSESSION(TRUE) on: the session ends (for the Restart Manager's close, until
// the wait is over).
static int s_sessionEnding;
// The first browser failure taken while the logoff was agreed or the session ending.
typedef struct KeptFailure {
    int kept;
    BOOL crashed; // else a failed start, with its message pair
    const WCHAR* german;
    const WCHAR* english;
} KeptFailure;
static KeptFailure s_failureDuringLogoff;

// The page's close hook run for a logoff or shutdown has ended: the wait for it is over.
// The table's slot fixes the parameter's type, const or not.
// cppcheck-suppress constParameter
static HRESULT STDMETHODCALLTYPE EndSessionHook_Invoke(ICoreWebView2ExecuteScriptCompletedHandler* self,
                                                       HRESULT errorCode, LPCWSTR resultAsJson)
{
    (void)errorCode;
    (void)resultAsJson;
    for (int i = 0; i < END_SESSION_HOOKS; ++i)
        if (self == &s_endSessionHooks[i].handler)
            s_endSessionHooks[i].running = 0;
    return S_OK;
}

void StartEndSessionHook(void)
{
    // The query is always answered TRUE.
    s_logoffAgreed = 1;
    s_awaitedHook = NULL;
    if (!g_webView)
        return;
    EndSessionHook* hook = &s_unmatchedHook;
    for (int i = 0; i < END_SESSION_HOOKS; ++i)
        if (!s_endSessionHooks[i].running) {
            hook = &s_endSessionHooks[i];
            break;
        }
    // Marked before the call, in case a component completes the script inside it.
    hook->running = 1;
    s_awaitedHook = hook;
    if (FAILED(g_webView->lpVtbl->ExecuteScript(g_webView, CLOSE_HOOK_SCRIPT, &hook->handler)) &&
        hook != &s_unmatchedHook)
        hook->running = 0;
}

static BOOL AwaitedHookDone(void)
{
    return !s_awaitedHook || !s_awaitedHook->running || s_failureDuringLogoff.kept;
}

BOOL KeepBrowserFailureForLogoff(BOOL crashed, const WCHAR* german, const WCHAR* english)
{
    if (!s_logoffAgreed && !s_sessionEnding)
        return FALSE;
    // The hook cannot end now; the session ends without a box in its way. The first
    // failure is the one the user is told about, should the session go on.
    if (!s_failureDuringLogoff.kept) {
        s_failureDuringLogoff.kept = 1;
        s_failureDuringLogoff.crashed = crashed;
        s_failureDuringLogoff.german = german;
        s_failureDuringLogoff.english = english;
    }
    return TRUE;
}

void WaitForEndSessionHook(void)
{
    EnterNestedLoop(NESTED_LOOP_END_SESSION);
    DWORD start = GetTickCount();
    // One message at a time, the clock read after each: what the browser needs to complete
    // the hook runs, nothing else of the window's work does (NESTED_LOOP_END_SESSION's rule).
    while (!AwaitedHookDone()) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= CLOSE_TIMEOUT_MS)
            break;
        MSG message;
        BOOL quit = FALSE;
        if (!TakeNestedLoopMessage(NESTED_LOOP_END_SESSION, &message, &quit)) {
            if (quit)
                break;
            MsgWaitForMultipleObjectsEx(0, NULL, CLOSE_TIMEOUT_MS - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    LeaveNestedLoop(NESTED_LOOP_END_SESSION);
    s_awaitedHook = NULL;
    // What the page asked for meanwhile follows the wait.
    ReplayNestedLoop(NESTED_LOOP_END_SESSION);
}

void EndSession(BOOL ending, LPARAM reason)
{
    if (!ending) {
        // The session goes on: what was kept for the logoff is handled as at any other time.
        KeptFailure failed = s_failureDuringLogoff;
        s_logoffAgreed = 0;
        s_sessionEnding = 0;
        s_awaitedHook = NULL;
        s_failureDuringLogoff.kept = 0;
        if (failed.kept && failed.crashed)
            BrowserCrashed();
        else if (failed.kept)
            BrowserDidNotStart(failed.german, failed.english);
        return;
    }
    s_sessionEnding = 1;
    EndFolderDialog();
    // A forced end can come without a query, or after a cancelled one whose hook has long
    // ended: the page's last state is saved all the same.
    if (!s_awaitedHook && !s_failureDuringLogoff.kept)
        StartEndSessionHook();
    WaitForEndSessionHook();
    if (reason & ENDSESSION_CLOSEAPP) {
        // The Restart Manager's close: the session goes on, the program does not.
        s_logoffAgreed = 0;
        s_sessionEnding = 0;
        s_failureDuringLogoff.kept = 0;
        CloseWithoutHook();
    }
}
