// The navigation guard: the view stays on the game's own origin, and the links the user
// asks for outside it go to the user's default browser, opened by the window after the
// browser's handler has returned.
#include "browser/browser.h"

#include <shellapi.h>

#include "app/app.h"
#include "browser/externalopen.h"
#include "storage/storage.h"

static void OpenInDefaultBrowser(const WCHAR* address);

ExternalOpener* g_openExternal = OpenInDefaultBrowser;

BOOL IsGameAddress(const WCHAR* address)
{
    return address && wcsncmp(address, GAME_ORIGIN, (sizeof GAME_ORIGIN / sizeof(WCHAR)) - 1) == 0;
}

BOOL IsWebAddress(const WCHAR* address)
{
    return address && (EqualIgnoringAsciiCase(address, L"http:", 5) || EqualIgnoringAsciiCase(address, L"https:", 6));
}

static void OpenInDefaultBrowser(const WCHAR* address)
{
    ShellExecuteW(NULL, L"open", address, NULL, NULL, SW_SHOWNORMAL);
}

// Users' links between the navigation handler and the window. The message names only a
// slot: any process may post it, and the worst it can do is open early what the user asked for.
#define PENDING_LINKS 8
static LPWSTR s_pendingLinks[PENDING_LINKS];

// Takes the address into a free slot and tells the window; null when it did. When every
// slot is taken (the window has not run since) or the post fails, gives the address back.
static LPWSTR KeepPendingLink(LPWSTR address)
{
    for (WPARAM slot = 0; slot < PENDING_LINKS; ++slot) {
        if (s_pendingLinks[slot])
            continue;
        if (!PostMessageW(g_mainWindow, WM_APP_OPENLINK, slot, 0))
            return address;
        s_pendingLinks[slot] = address;
        return NULL;
    }
    return address;
}

// Back, forward (the mouse's buttons too, which raise no key event) and the user's reload
// would start the game again without its ruhe, the unsaved progress gone. A reload by the
// page's own script is the page's choice. A runtime that cannot tell the kinds apart lets
// them through.
static BOOL IsHistoryOrUserReload(ICoreWebView2NavigationStartingEventArgs* args)
{
    ICoreWebView2NavigationStartingEventArgs3* args3 = NULL;
    if (FAILED(args->lpVtbl->QueryInterface(args, IID_ICoreWebView2NavigationStartingEventArgs3, (void**)&args3)) ||
        !args3)
        return FALSE;
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
    args3->lpVtbl->get_NavigationKind(args3, &kind);
    args3->lpVtbl->Release(args3);
    if (kind == COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD)
        return TRUE;
    if (kind != COREWEBVIEW2_NAVIGATION_KIND_RELOAD)
        return FALSE;
    BOOL userInitiated = FALSE;
    args->lpVtbl->get_IsUserInitiated(args, &userInitiated);
    return userInitiated;
}

// The device object lets every page in the view write files, so the view never leaves
// the game's origin. Only plain web addresses are handed on, and only when the user
// asked for them; anything else (a script's redirect, file:, other schemes) just stops.
// Within the game, the history and the user's reload stop too.
HRESULT STDMETHODCALLTYPE OnNavigationStarting(ICoreWebView2NavigationStartingEventHandler* self,
                                               ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args)
{
    (void)self;
    (void)sender;
    LPWSTR address = NULL;
    args->lpVtbl->get_Uri(args, &address);
    if (IsGameAddress(address)) {
        if (IsHistoryOrUserReload(args))
            args->lpVtbl->put_Cancel(args, TRUE);
    } else {
        args->lpVtbl->put_Cancel(args, TRUE);
        BOOL userInitiated = FALSE;
        args->lpVtbl->get_IsUserInitiated(args, &userInitiated);
        // Opening runs the shell's own message loop, which the browser does not allow
        // inside its handler: the address waits in a slot, and the window opens it later.
        if (userInitiated && IsWebAddress(address))
            address = KeepPendingLink(address);
    }
    CoTaskMemFree(address);
    return S_OK;
}

void OpenPostedLink(WPARAM slot)
{
    if (slot >= PENDING_LINKS)
        return;
    LPWSTR address = s_pendingLinks[slot];
    s_pendingLinks[slot] = NULL;
    if (address)
        g_openExternal(address);
    CoTaskMemFree(address);
}

// Without a handler the runtime opens a popup window of its own: no guard, no geraet, on
// top of the game. So every request is handled here and none makes a window; a user's
// web address outside the game goes to the default browser as the guard's links do.
HRESULT STDMETHODCALLTYPE OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* self,
                                               ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args)
{
    (void)self;
    (void)sender;
    args->lpVtbl->put_Handled(args, TRUE);
    LPWSTR address = NULL;
    args->lpVtbl->get_Uri(args, &address);
    BOOL userInitiated = FALSE;
    args->lpVtbl->get_IsUserInitiated(args, &userInitiated);
    // The game's own addresses mean nothing to another browser (the host name is virtual).
    if (userInitiated && IsWebAddress(address) && !IsGameAddress(address))
        address = KeepPendingLink(address);
    CoTaskMemFree(address);
    return S_OK;
}
