// The page's close hook at a logoff or shutdown: the session must not end while the page
// is still saving, so the end of the hook is awaited (within the close timeout).
#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"

// Hooks started and not yet completed. A hook that never completes is given up after
// the timeout, so the count is cleared then.
static int s_pendingHooks;

static HRESULT STDMETHODCALLTYPE EndSession_QueryInterface(ICoreWebView2ExecuteScriptCompletedHandler* self,
                                                           REFIID riid, void** ppv)
{
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2ExecuteScriptCompletedHandler)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The object is static: no count to keep.
static ULONG STDMETHODCALLTYPE EndSession_AddRef(ICoreWebView2ExecuteScriptCompletedHandler* self)
{
    (void)self;
    return 1;
}

static ULONG STDMETHODCALLTYPE EndSession_Release(ICoreWebView2ExecuteScriptCompletedHandler* self)
{
    (void)self;
    return 1;
}

static HRESULT STDMETHODCALLTYPE OnEndSessionHookDone(ICoreWebView2ExecuteScriptCompletedHandler* self,
                                                      HRESULT errorCode, LPCWSTR resultAsJson)
{
    (void)self;
    (void)errorCode;
    (void)resultAsJson;
    if (s_pendingHooks > 0)
        --s_pendingHooks;
    return S_OK;
}

static const ICoreWebView2ExecuteScriptCompletedHandlerVtbl s_endSessionHandlerTable = {
    EndSession_QueryInterface,
    EndSession_AddRef,
    EndSession_Release,
    OnEndSessionHookDone,
};

// A static object: its only member points to its table.
static ICoreWebView2ExecuteScriptCompletedHandler s_endSessionHandler = {&s_endSessionHandlerTable};

void StartEndSessionHook(void)
{
    if (!g_webView)
        return;
    // Counted before the call, in case a component completes the script inside it.
    ++s_pendingHooks;
    if (FAILED(g_webView->lpVtbl->ExecuteScript(g_webView, CLOSE_HOOK_SCRIPT, &s_endSessionHandler)) &&
        s_pendingHooks > 0)
        --s_pendingHooks;
}

void WaitForEndSessionHook(void)
{
    DWORD start = GetTickCount();
    while (s_pendingHooks > 0) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= CLOSE_TIMEOUT_MS)
            break;
        MsgWaitForMultipleObjectsEx(0, NULL, CLOSE_TIMEOUT_MS - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG message;
        while (s_pendingHooks > 0 && PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Belongs to the main loop, which must still see it.
                PostQuitMessage((int)message.wParam);
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    s_pendingHooks = 0;
}
