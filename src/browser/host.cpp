// The browser host: brings the page up in the main window, reports its failures and closes it.
#include "browser/browser.h"

#include "app/app.h"
#include "bridge/device.h"
#include "storage/storage.h"

WCHAR g_startUrl[START_URL_SIZE] = START_PAGE_URL;
ICoreWebView2Controller* g_controller;
ICoreWebView2* g_webView;

HRESULT QueryCallbackInterface(void* self, REFIID own, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, own)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The three IUnknown slots of one callback interface, typed as its table wants them:
// QueryInterface answers for the interface's own IID, and the counts stay 1 (the objects
// are static). Linkage is static, or extern for slots other files' tables use.
#define CALLBACK_UNKNOWN_SLOTS(linkage, Prefix, Interface)                                                    \
    linkage HRESULT STDMETHODCALLTYPE Prefix##_QueryInterface(Interface* self, REFIID riid, void** ppv)        \
    {                                                                                                          \
        return QueryCallbackInterface(self, IID_##Interface, riid, ppv);                                       \
    }                                                                                                          \
    linkage ULONG STDMETHODCALLTYPE Prefix##_AddRef(Interface* self)                                           \
    {                                                                                                          \
        (void)self;                                                                                            \
        return 1;                                                                                              \
    }                                                                                                          \
    linkage ULONG STDMETHODCALLTYPE Prefix##_Release(Interface* self)                                          \
    {                                                                                                          \
        (void)self;                                                                                            \
        return 1;                                                                                              \
    }

CALLBACK_UNKNOWN_SLOTS(static, EnvironmentHandler, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
CALLBACK_UNKNOWN_SLOTS(static, ControllerHandler, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
CALLBACK_UNKNOWN_SLOTS(extern, ScriptHandler, ICoreWebView2ExecuteScriptCompletedHandler)
CALLBACK_UNKNOWN_SLOTS(static, ProcessFailedHandler, ICoreWebView2ProcessFailedEventHandler)
CALLBACK_UNKNOWN_SLOTS(static, NavigationHandler, ICoreWebView2NavigationStartingEventHandler)
CALLBACK_UNKNOWN_SLOTS(static, NewWindowHandler, ICoreWebView2NewWindowRequestedEventHandler)
CALLBACK_UNKNOWN_SLOTS(static, AcceleratorKeyHandler, ICoreWebView2AcceleratorKeyPressedEventHandler)
CALLBACK_UNKNOWN_SLOTS(static, WindowCloseHandler, ICoreWebView2WindowCloseRequestedEventHandler)

static const ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl s_environmentHandlerTable = {
    EnvironmentHandler_QueryInterface, EnvironmentHandler_AddRef, EnvironmentHandler_Release, OnEnvironmentCreated};
static const ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl s_controllerHandlerTable = {
    ControllerHandler_QueryInterface, ControllerHandler_AddRef, ControllerHandler_Release, OnControllerCreated};
static const ICoreWebView2ExecuteScriptCompletedHandlerVtbl s_closeScriptHandlerTable = {
    ScriptHandler_QueryInterface, ScriptHandler_AddRef, ScriptHandler_Release, OnCloseScriptDone};
static const ICoreWebView2ProcessFailedEventHandlerVtbl s_processFailedHandlerTable = {
    ProcessFailedHandler_QueryInterface, ProcessFailedHandler_AddRef, ProcessFailedHandler_Release,
    OnBrowserProcessFailed};
static const ICoreWebView2NavigationStartingEventHandlerVtbl s_navigationHandlerTable = {
    NavigationHandler_QueryInterface, NavigationHandler_AddRef, NavigationHandler_Release, OnNavigationStarting};
static const ICoreWebView2NewWindowRequestedEventHandlerVtbl s_newWindowHandlerTable = {
    NewWindowHandler_QueryInterface, NewWindowHandler_AddRef, NewWindowHandler_Release, OnNewWindowRequested};
static const ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl s_acceleratorKeyHandlerTable = {
    AcceleratorKeyHandler_QueryInterface, AcceleratorKeyHandler_AddRef, AcceleratorKeyHandler_Release,
    OnAcceleratorKeyPressed};
static const ICoreWebView2WindowCloseRequestedEventHandlerVtbl s_windowCloseHandlerTable = {
    WindowCloseHandler_QueryInterface, WindowCloseHandler_AddRef, WindowCloseHandler_Release, OnWindowCloseRequested};

// Each object is a structure whose only member points to its table; never created or freed.
ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler g_environmentHandler = {&s_environmentHandlerTable};
ICoreWebView2CreateCoreWebView2ControllerCompletedHandler g_controllerHandler = {&s_controllerHandlerTable};
ICoreWebView2ExecuteScriptCompletedHandler g_closeScriptHandler = {&s_closeScriptHandlerTable};
ICoreWebView2ProcessFailedEventHandler g_processFailedHandler = {&s_processFailedHandlerTable};
ICoreWebView2NavigationStartingEventHandler g_navigationHandler = {&s_navigationHandlerTable};
ICoreWebView2NewWindowRequestedEventHandler g_newWindowHandler = {&s_newWindowHandlerTable};
ICoreWebView2AcceleratorKeyPressedEventHandler g_acceleratorKeyHandler = {&s_acceleratorKeyHandlerTable};
ICoreWebView2WindowCloseRequestedEventHandler g_windowCloseHandler = {&s_windowCloseHandlerTable};

// An environment or controller that did not come: a busy profile is tried again, anything
// else is a browser that did not start.
static void StartFailed(HRESULT result)
{
    if (FAILED(result) && RetryBrowserStartAfter(result))
        return;
    BrowserDidNotStart(FATAL_BROWSER_NOT_STARTED);
}

HRESULT STDMETHODCALLTYPE OnEnvironmentCreated(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* self,
                                               HRESULT errorCode, ICoreWebView2Environment* environment)
{
    (void)self;
    // A browser arriving after the user closed the window (or behind a fatal box) is not
    // wanted any more: its window may already be gone.
    if (g_closing || g_fatalErrorShown)
        return S_OK;
    if (FAILED(errorCode) || !environment) {
        // A profile still held by the browser of a copy that just ended is tried again.
        StartFailed(errorCode);
        return S_OK;
    }
    HRESULT result =
        environment->lpVtbl->CreateCoreWebView2Controller(environment, g_mainWindow, &g_controllerHandler);
    // A refused request never reaches the controller handler, which would leave an empty
    // window for good: it is answered here as the handler would be (a busy profile tried
    // again, anything else a browser that did not start).
    if (FAILED(result)) {
        StartFailed(result);
        return S_OK;
    }
    return result;
}

// The settings of later interfaces, each where the runtime has it; an older runtime keeps
// its default and the game still starts.
static void TurnOffBrowserFeatures(ICoreWebView2Settings* settings)
{
    ICoreWebView2Settings3* settings3 = NULL;
    if (SUCCEEDED(settings->lpVtbl->QueryInterface(settings, IID_ICoreWebView2Settings3, (void**)&settings3)) &&
        settings3) {
        // F5 and Ctrl+R would reload the game mid-play, without ruhe: progress lost.
        settings3->lpVtbl->put_AreBrowserAcceleratorKeysEnabled(settings3, FALSE);
        settings3->lpVtbl->Release(settings3);
    }
    ICoreWebView2Settings4* settings4 = NULL;
    if (SUCCEEDED(settings->lpVtbl->QueryInterface(settings, IID_ICoreWebView2Settings4, (void**)&settings4)) &&
        settings4) {
        settings4->lpVtbl->put_IsGeneralAutofillEnabled(settings4, FALSE);
        settings4->lpVtbl->put_IsPasswordAutosaveEnabled(settings4, FALSE);
        settings4->lpVtbl->Release(settings4);
    }
    ICoreWebView2Settings5* settings5 = NULL;
    if (SUCCEEDED(settings->lpVtbl->QueryInterface(settings, IID_ICoreWebView2Settings5, (void**)&settings5)) &&
        settings5) {
        // Separate from the zoom control, which is off already.
        settings5->lpVtbl->put_IsPinchZoomEnabled(settings5, FALSE);
        settings5->lpVtbl->Release(settings5);
    }
    ICoreWebView2Settings6* settings6 = NULL;
    if (SUCCEEDED(settings->lpVtbl->QueryInterface(settings, IID_ICoreWebView2Settings6, (void**)&settings6)) &&
        settings6) {
        settings6->lpVtbl->put_IsSwipeNavigationEnabled(settings6, FALSE);
        settings6->lpVtbl->Release(settings6);
    }
}

// Background and the settings that make the view a game screen rather than a browser.
static void ConfigureView(ICoreWebView2Controller* controller, ICoreWebView2* view)
{
    ICoreWebView2Controller2* controller2 = NULL;
    if (SUCCEEDED(controller->lpVtbl->QueryInterface(controller, IID_ICoreWebView2Controller2,
                                                     (void**)&controller2)) &&
        controller2) {
        COREWEBVIEW2_COLOR black = {255, 0, 0, 0};
        controller2->lpVtbl->put_DefaultBackgroundColor(controller2, black);
        controller2->lpVtbl->Release(controller2);
    }
    ICoreWebView2Settings* settings = NULL;
    view->lpVtbl->get_Settings(view, &settings);
    if (settings) {
        settings->lpVtbl->put_IsStatusBarEnabled(settings, FALSE);
        settings->lpVtbl->put_AreDefaultContextMenusEnabled(settings, FALSE);
        settings->lpVtbl->put_IsZoomControlEnabled(settings, FALSE);
        settings->lpVtbl->put_AreDevToolsEnabled(settings, FALSE);
        TurnOffBrowserFeatures(settings);
        settings->lpVtbl->Release(settings);
    }
}

// Serves www under the virtual host name; zero when the runtime cannot, being too old to
// run the page.
static BOOL MapGameFolder(ICoreWebView2* view)
{
    // The loader's longer path in the same folder fitted at start, so this one fits too.
    WCHAR folder[MAX_PATH];
    ProgramSubfolder(folder, L"www", FALSE);
    ICoreWebView2_3* view3 = NULL;
    HRESULT result = view->lpVtbl->QueryInterface(view, IID_ICoreWebView2_3, (void**)&view3);
    if (FAILED(result) || !view3)
        return FALSE;
    result = view3->lpVtbl->SetVirtualHostNameToFolderMapping(view3, VIRTUAL_HOST_NAME, folder,
                                                              COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW);
    view3->lpVtbl->Release(view3);
    return SUCCEEDED(result);
}

HRESULT STDMETHODCALLTYPE OnControllerCreated(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* self,
                                              HRESULT errorCode, ICoreWebView2Controller* controller)
{
    (void)self;
    if (g_closing || g_fatalErrorShown)
        return S_OK;
    if (FAILED(errorCode) || !controller) {
        // A profile an ending browser still holds: a new environment, then a new controller.
        StartFailed(errorCode);
        return S_OK;
    }
    g_controller = controller;
    controller->lpVtbl->AddRef(controller);
    BrowserArrived();
    // Without a view nothing below can be done: the browser did not start.
    ICoreWebView2* view = NULL;
    controller->lpVtbl->get_CoreWebView2(controller, &view);
    if (!view) {
        BrowserDidNotStart(FATAL_BROWSER_NOT_STARTED);
        return S_OK;
    }
    g_webView = view;

    ConfigureView(controller, view);

    // Published before the first navigation, so the page finds it from its first script on.
    VARIANT device;
    VariantInit(&device);
    V_VT(&device) = VT_DISPATCH;
    V_DISPATCH(&device) = &g_deviceObject;
    view->lpVtbl->AddHostObjectToScript(view, L"geraet", &device);

    // The tokens are dropped: these handlers are never removed.
    EventRegistrationToken token;
    view->lpVtbl->add_ProcessFailed(view, &g_processFailedHandler, &token);
    view->lpVtbl->add_NavigationStarting(view, &g_navigationHandler, &token);
    view->lpVtbl->add_NewWindowRequested(view, &g_newWindowHandler, &token);
    view->lpVtbl->add_WindowCloseRequested(view, &g_windowCloseHandler, &token);
    controller->lpVtbl->add_AcceleratorKeyPressed(controller, &g_acceleratorKeyHandler, &token);

    // Nothing is navigated on a runtime that cannot serve the game.
    if (!MapGameFolder(view)) {
        BrowserDidNotStart(FATAL_RUNTIME_OUTDATED);
        return S_OK;
    }

    RECT bounds;
    GetClientRect(g_mainWindow, &bounds);
    controller->lpVtbl->put_Bounds(controller, bounds);
    view->lpVtbl->Navigate(view, g_startUrl);
    // In test mode the window is off-screen and must not take the focus from the user.
    if (!g_testMode)
        controller->lpVtbl->MoveFocus(controller, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE OnCloseScriptDone(ICoreWebView2ExecuteScriptCompletedHandler* self, HRESULT errorCode,
                                            LPCWSTR resultAsJson)
{
    (void)self;
    (void)errorCode;
    (void)resultAsJson;
    // A failed script, or a page without the hook, finishes the close all the same.
    CloseHookEnded();
    return S_OK;
}

// The runtime recreates its other processes itself and reports a busy renderer again and
// again while a long script runs: only the browser or the page's renderer gone is a crash.
static BOOL IsBrowserCrash(ICoreWebView2ProcessFailedEventArgs* args)
{
    COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    // A failure whose kind cannot be read is taken as the worst.
    if (args)
        args->lpVtbl->get_ProcessFailedKind(args, &kind);
    return kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
           kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
}

HRESULT STDMETHODCALLTYPE OnBrowserProcessFailed(ICoreWebView2ProcessFailedEventHandler* self,
                                                 ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args)
{
    (void)self;
    (void)sender;
    if (IsBrowserCrash(args))
        BrowserCrashed();
    return S_OK;
}

void FitBrowserToWindow(BOOL minimized)
{
    if (!g_controller)
        return;
    RECT bounds;
    GetClientRect(g_mainWindow, &bounds);
    // The browser may close the controller while handling the bounds, hence the second look.
    // cppcheck-suppress nullPointerRedundantCheck
    g_controller->lpVtbl->put_Bounds(g_controller, bounds);
    if (g_controller)
        g_controller->lpVtbl->put_IsVisible(g_controller, minimized ? FALSE : TRUE);
}

void BrowserFollowsWindowMove(void)
{
    if (g_controller)
        g_controller->lpVtbl->NotifyParentWindowPositionChanged(g_controller);
}

void FocusBrowser(void)
{
    if (g_controller)
        g_controller->lpVtbl->MoveFocus(g_controller, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void CloseBrowser(void)
{
    if (!g_controller)
        return;
    ICoreWebView2Controller* controller = g_controller;
    g_controller = NULL;
    controller->lpVtbl->Close(controller);
}

// The page's window.close(), which without a handler does nothing (or, on early runtimes,
// leaves a blank window): the orderly close, with ruhe, as for any other close. Posted: the
// close runs the page's hook, which must not begin inside the browser's handler.
HRESULT STDMETHODCALLTYPE OnWindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* self,
                                                 ICoreWebView2* sender, IUnknown* args)
{
    (void)self;
    (void)sender;
    (void)args;
    PostMessageW(g_mainWindow, WM_CLOSE, 0, 0);
    return S_OK;
}
