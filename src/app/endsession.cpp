// The page's close hook at a logoff or shutdown: the session must not end while the page
// is still saving, so the end of the hook is awaited (within the close timeout).
#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"

// Hooks started and not yet completed. A hook that never completes is given up after
// the timeout, so the count is cleared then.
static int g_pendingEndSessionHooks;

HRESULT STDMETHODCALLTYPE OnEndSessionScriptDone(ICoreWebView2ExecuteScriptCompletedHandler* self,
                                                 HRESULT errorCode, LPCWSTR resultAsJson)
{
    (void)self;
    (void)errorCode;
    (void)resultAsJson;
    if (g_pendingEndSessionHooks > 0)
        --g_pendingEndSessionHooks;
    return S_OK;
}

void StartEndSessionHook(void)
{
    if (!g_webView)
        return;
    // Counted before the call, in case a component completes the script inside it.
    ++g_pendingEndSessionHooks;
    if (FAILED(g_webView->lpVtbl->ExecuteScript(g_webView, CLOSE_HOOK_SCRIPT, &g_endSessionScriptHandler)) &&
        g_pendingEndSessionHooks > 0)
        --g_pendingEndSessionHooks;
}

void WaitForEndSessionHook(void)
{
    DWORD start = GetTickCount();
    while (g_pendingEndSessionHooks > 0) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= CLOSE_TIMEOUT_MS)
            break;
        MsgWaitForMultipleObjectsEx(0, NULL, CLOSE_TIMEOUT_MS - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (g_pendingEndSessionHooks > 0 && PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Belongs to the main loop, which must still see it.
                PostQuitMessage((int)message.wParam);
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    g_pendingEndSessionHooks = 0;
}
