// Browser host: the browser's static callback objects, the view and its controller.
#pragma once
#include <windows.h>

#include "browser/webview2.h"

// The folder www is served under this host name; the start page and every address the
// view may show lie below it.
#define VIRTUAL_HOST_NAME L"vantorel.example"
#define GAME_ORIGIN L"https://" VIRTUAL_HOST_NAME L"/"
#define START_PAGE_URL GAME_ORIGIN L"index.html"
// Room for the start page and the "?stumm" start-up may append, with space to spare.
#define START_URL_SIZE 64

// The start address; start-up may append "?stumm" before the browser exists.
extern WCHAR g_startUrl[START_URL_SIZE];

// Null before the browser starts and again after the close; never released.
extern ICoreWebView2Controller* g_controller;
// Null before the browser starts, then kept until the process ends.
extern ICoreWebView2* g_webView;

// Static callback objects: each is a structure whose only member points to its table.
extern ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler g_environmentHandler;
extern ICoreWebView2CreateCoreWebView2ControllerCompletedHandler g_controllerHandler;
extern ICoreWebView2ExecuteScriptCompletedHandler g_closeScriptHandler;
extern ICoreWebView2ProcessFailedEventHandler g_processFailedHandler;
extern ICoreWebView2NavigationStartingEventHandler g_navigationHandler;
extern ICoreWebView2NewWindowRequestedEventHandler g_newWindowHandler;
extern ICoreWebView2AcceleratorKeyPressedEventHandler g_acceleratorKeyHandler;
extern ICoreWebView2WindowCloseRequestedEventHandler g_windowCloseHandler;

// The answer every callback object gives to QueryInterface: itself (without AddRef, the
// objects are static) and S_OK for IID_IUnknown and for own, its interface; E_NOINTERFACE
// and a null *ppv otherwise. Each interface's own QueryInterface calls it with its IID.
HRESULT QueryCallbackInterface(void* self, REFIID own, REFIID riid, void** ppv);
// The IUnknown slots of a script completion handler, for the close hooks' handlers
// wherever they are: QueryInterface for IID_ICoreWebView2ExecuteScriptCompletedHandler,
// and reference counts that stay 1.
HRESULT STDMETHODCALLTYPE ScriptHandler_QueryInterface(ICoreWebView2ExecuteScriptCompletedHandler* self, REFIID riid,
                                                       void** ppv);
ULONG STDMETHODCALLTYPE ScriptHandler_AddRef(ICoreWebView2ExecuteScriptCompletedHandler* self);
ULONG STDMETHODCALLTYPE ScriptHandler_Release(ICoreWebView2ExecuteScriptCompletedHandler* self);

// Asks the environment for a controller on g_mainWindow; a failed or empty environment
// is a browser that did not start (BrowserDidNotStart of app/app.h), unless tried again.
HRESULT STDMETHODCALLTYPE OnEnvironmentCreated(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* self,
                                               HRESULT errorCode, ICoreWebView2Environment* environment);
// Configures the browser, publishes "geraet", serves www and navigates to g_startUrl.
// A negative errorCode or a null controller is a browser that did not start, unless tried again.
HRESULT STDMETHODCALLTYPE OnControllerCreated(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* self,
                                              HRESULT errorCode, ICoreWebView2Controller* controller);
// The page's close hook has ended, however it ended: lets the close finish.
HRESULT STDMETHODCALLTYPE OnCloseScriptDone(ICoreWebView2ExecuteScriptCompletedHandler* self, HRESULT errorCode,
                                            LPCWSTR resultAsJson);
// The browser or the page's renderer gone is reported as a crash (BrowserCrashed of
// app/app.h); the failures the runtime recovers from by itself are ignored.
HRESULT STDMETHODCALLTYPE OnBrowserProcessFailed(ICoreWebView2ProcessFailedEventHandler* self,
                                                 ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
// The window's calls into its browser, each doing nothing before the browser exists or after
// the close. The view fills the client area, hidden while the window is minimised:
void FitBrowserToWindow(BOOL minimized);
// The window has moved (for the browser's popups and input):
void BrowserFollowsWindowMove(void);
// The focus goes into the page:
void FocusBrowser(void);
// Closes the browser at the window's close: g_controller is cleared before the controller's
// Close, so that the window's messages dispatched inside it find no browser. Does nothing
// when there is none (any more).
void CloseBrowser(void);
// Keeps the view on the game's own origin: other top-level addresses are cancelled, and
// a user-initiated http or https address goes to the user's default browser instead
// (posted as WM_APP_OPENLINK, opened after the handler has returned). Within the game,
// back and forward and a user's reload are cancelled too, where the runtime names the kind.
HRESULT STDMETHODCALLTYPE OnNavigationStarting(ICoreWebView2NavigationStartingEventHandler* self,
                                               ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args);

// Handles every request for a new window, so that the runtime never opens one; a
// user-initiated http or https address outside the game is opened in the default browser
// (through the same slots as the navigation guard's links), every other one dropped.
HRESULT STDMETHODCALLTYPE OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* self,
                                               ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args);
// The page's window.close(): posts WM_CLOSE to g_mainWindow, the close with the page's hook.
HRESULT STDMETHODCALLTYPE OnWindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* self,
                                                 ICoreWebView2* sender, IUnknown* args);
// Keys with the focus in the page: Alt+F4 closes the window and Alt+Space opens its system
// menu (both marked Handled, and acted on once while held); the browser's own keys are turned
// off for the browser only.
HRESULT STDMETHODCALLTYPE OnAcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* self,
                                                  ICoreWebView2Controller* sender,
                                                  ICoreWebView2AcceleratorKeyPressedEventArgs* args);
// Nonzero for a key the browser itself acts on (reload, find, print, zoom, developer tools,
// caret browsing, page source, history, its own fullscreen, the keyboard's browser keys), with
// the modifiers held.
BOOL IsBrowserOwnKey(UINT virtualKey, BOOL control, BOOL shift, BOOL alt);

// The environment request (start-up hands it over). A busy profile, answered by the
// environment's or the controller's creation, is tried again ENVIRONMENT_RETRY_MS after
// each busy answer with a new environment request, for BUSY_RETRY_PERIOD_MS from the first
// request; no controller BROWSER_START_DEADLINE_MS after it is fatal. Their timers are the
// main window's ENVIRONMENT_RETRY_TIMER_ID, BUSY_RETRY_TIMER_ID and BROWSER_DEADLINE_TIMER_ID
// (app/app.h).
#define ENVIRONMENT_RETRY_MS 500
#define BUSY_RETRY_PERIOD_MS 10000
#define BROWSER_START_DEADLINE_MS 60000
void StartBrowser(CreateCoreWebView2EnvironmentWithOptionsProc create, const WCHAR* userDataFolder);
// Nonzero when result is a busy profile and another attempt has been scheduled.
BOOL RetryBrowserStartAfter(HRESULT result);
// The controller has come: neither the deadline nor the retries apply any more.
void BrowserArrived(void);
// SetTimer for the three timers above (each with a timer procedure of its own); a pointer, so
// that a test can see the figures asked for and let the time pass faster.
typedef UINT_PTR(WINAPI* BrowserTimerSetter)(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure);
extern BrowserTimerSetter g_setBrowserTimer;

// WM_APP_OPENLINK (app/app.h) is posted by OnNavigationStarting to g_mainWindow when a
// user's web address waits to be opened, wParam naming its slot; the window procedure
// hands wParam to OpenPostedLink, which opens the address of that slot, if any (through
// g_openExternal, browser/externalopen.h), and frees it.
void OpenPostedLink(WPARAM slot);

// Nonzero when address begins with https:// + the virtual host name + "/" (exactly).
BOOL IsGameAddress(const WCHAR* address);
// Nonzero when address has the scheme http or https (any letter case).
BOOL IsWebAddress(const WCHAR* address);
