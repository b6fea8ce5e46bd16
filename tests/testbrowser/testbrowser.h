// The test browser: a stand-in for the browser component's loader and runtime, with the
// same binary interface (browser/webview2.h), that logs every call the host makes, plays
// faults on request and runs the page's scripts in Wine's (or Windows') JScript engine.
// Test equipment only. Everything runs on the thread that calls it, which must pump
// messages: completions and events are always delivered later through its queue.
#pragma once
#include <windows.h>
#include <activscp.h>

#include <string>
#include <vector>

#include "browser/webview2.h"

// Environment variables read at the time of each call (so one process can change them).
#define TB_LOG_VARIABLE L"VANTOREL_TB_LOG"
#define TB_FAULT_VARIABLE L"VANTOREL_TB_FAULT"
#define TB_VERSION_VARIABLE L"VANTOREL_TB_VERSION"
#define TB_PROTOCOL_VARIABLE L"VANTOREL_TB_PROTOCOL"
#define TB_ENGINE_VARIABLE L"VANTOREL_TB_ENGINE"
#define TB_BRIDGE_VARIABLE L"VANTOREL_TB_BRIDGE"
#define TB_DEFAULT_VERSION L"120.0.2210.91"

struct TbTask;
struct TbChromium;

// ---- log.cpp ----
// Appends one line (UTF-8, "\n") to the file VANTOREL_TB_LOG names; nothing when unset.
// Line breaks inside the text become spaces so that every call stays one line.
void TbLog(const std::wstring& line);
// Argument forms of the log: strings as they are ("(null)" for a null pointer), numbers
// in decimal.
std::wstring TbText(const WCHAR* text);
std::wstring TbNumber(long long value);
std::wstring TbDouble(double value);
// Nonzero when the comma-separated VANTOREL_TB_FAULT lists fault.
BOOL TbFault(const WCHAR* fault);
// The process environment's value of name; *present is FALSE when it is unset.
std::wstring TbVariable(const WCHAR* name, BOOL* present);
// A copy of text in task memory (the caller frees it with CoTaskMemFree); null when out of
// memory.
LPWSTR TbTaskString(const std::wstring& text);

// ---- objects ----
struct TbBrowser;

// Every object: its table first (so the object's address is the interface pointer), then
// the browser it belongs to.
struct TbEnvironment {
    const ICoreWebView2EnvironmentVtbl* lpVtbl;
};
struct TbController {
    const ICoreWebView2Controller2Vtbl* lpVtbl;
    TbBrowser* owner;
};
struct TbView {
    const ICoreWebView2_3Vtbl* lpVtbl;
    TbBrowser* owner;
};
struct TbSettings {
    const ICoreWebView2Settings6Vtbl* lpVtbl;
    TbBrowser* owner;
};
struct TbScriptSite {
    const IActiveScriptSiteVtbl* lpVtbl;
    TbBrowser* owner;
};
struct TbPageObject {
    const IDispatchVtbl* lpVtbl;
    TbBrowser* owner;
};

struct TbHandler {
    INT64 token;
    IUnknown* handler; // holds one reference
};

struct TbHostObject {
    long long id; // names the object's engine item, "__testbrowser_host_<id>"
    std::wstring name;
    VARIANT value;
};

struct TbMapping {
    std::wstring host;
    std::wstring folder;
};

enum TbSetting {
    TB_SETTING_SCRIPT,
    TB_SETTING_WEB_MESSAGE,
    TB_SETTING_SCRIPT_DIALOGS,
    TB_SETTING_STATUS_BAR,
    TB_SETTING_DEV_TOOLS,
    TB_SETTING_CONTEXT_MENUS,
    TB_SETTING_HOST_OBJECTS,
    TB_SETTING_ZOOM_CONTROL,
    TB_SETTING_ERROR_PAGE,
    TB_SETTING_BROWSER_KEYS,
    TB_SETTING_PASSWORD_AUTOSAVE,
    TB_SETTING_GENERAL_AUTOFILL,
    TB_SETTING_PINCH_ZOOM,
    TB_SETTING_SWIPE_NAVIGATION,
    TB_SETTING_COUNT
};

// One controller with its view, settings and page. Never freed: the host may keep and
// call pointers for the whole run, also after Close.
struct TbBrowser {
    TbController controller;
    TbView view;
    TbSettings settings;
    TbScriptSite site;
    TbPageObject page;
    ICoreWebView2Environment* environment;
    HWND parent;
    HWND window; // the visible child; null until the controller is delivered, and after Close
    BOOL visible;
    BOOL closed;
    RECT bounds;
    double zoom;
    COREWEBVIEW2_COLOR background;
    BOOL settingValues[TB_SETTING_COUNT];
    std::wstring userAgent;
    std::wstring address; // of the page shown
    std::wstring lastPageLine; // last testbrowser.log text, painted
    std::vector<TbHandler> navigationHandlers;
    std::vector<TbHandler> processFailedHandlers;
    std::vector<TbHandler> newWindowHandlers;
    std::vector<TbHandler> acceleratorKeyHandlers; // of the controller
    std::vector<TbHandler> windowCloseHandlers;
    std::vector<TbHostObject> hostObjects;
    std::vector<TbMapping> mappings;
    IActiveScript* engine; // the page's, null before the first navigation
    IActiveScriptParse* parse;
    std::vector<long long> publishedIds; // host objects the page's engine knows
    int scriptDepth; // scripts of this page on the stack
    int errorsReported; // script errors the site has logged
    BOOL holdRequested; // testbrowser.hold() during the running ExecuteScript
    BOOL crashRequested;
    int crashKind;
    UINT64 lastNavigationId;
    long long pageNumber; // counts the pages' engines: what a gone page queued is dropped
    BOOL scriptProtocol; // the page's script calls host objects directly, without proxies
    TbChromium* chromium; // the Chromium engine's connection; null until that engine is first used
};

// ---- environment.cpp ----
ICoreWebView2Environment* TbCreateEnvironment(void);

// ---- controller.cpp ----
TbBrowser* TbCreateBrowser(ICoreWebView2Environment* environment, HWND parent);
// Creates the visible child window (when the controller is delivered).
BOOL TbCreateBrowserWindow(TbBrowser* browser);
// Repaints the child window after the address or the page line changed.
void TbRepaint(TbBrowser* browser);
inline ICoreWebView2Controller* TbControllerOf(TbBrowser* browser)
{
    return reinterpret_cast<ICoreWebView2Controller*>(&browser->controller);
}
inline ICoreWebView2* TbViewOf(TbBrowser* browser)
{
    return reinterpret_cast<ICoreWebView2*>(&browser->view);
}

// After the controller's Close the real controller and view answer every call with this.
#define TB_CLOSED_RESULT HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
#define TB_RETURN_IF_CLOSED(browser) \
    do {                             \
        if ((browser)->closed)       \
            return TB_CLOSED_RESULT; \
    } while (0)

// Whether the object's controller was closed; the environment has no Close.
inline BOOL TbClosed(ICoreWebView2Environment*)
{
    return FALSE;
}
inline BOOL TbClosed(ICoreWebView2Controller2* This)
{
    return reinterpret_cast<TbController*>(This)->owner->closed;
}
inline BOOL TbClosed(ICoreWebView2_3* This)
{
    return reinterpret_cast<TbView*>(This)->owner->closed;
}

// ---- IUnknown ----
// QueryInterface: the object itself for IID_IUnknown and its own interfaces (own), else
// E_NOINTERFACE with a null pointer.
inline HRESULT TbAnswer(void* self, REFIID riid, void** out, BOOL own)
{
    if (own || IsEqualIID(riid, IID_IUnknown)) {
        *out = self;
        return S_OK;
    }
    *out = NULL;
    return E_NOINTERFACE;
}
// AddRef and Release of the objects that are never freed (see TbBrowser): the counts only
// look plausible. One instance per interface, so that each table gets its exact type.
template <typename Interface> ULONG STDMETHODCALLTYPE TbStaticAddRef(Interface*)
{
    return 2;
}
template <typename Interface> ULONG STDMETHODCALLTYPE TbStaticRelease(Interface*)
{
    return 1;
}

// ---- view.cpp, settings.cpp ----
extern const ICoreWebView2_3Vtbl* const g_tbViewVtbl;
extern const ICoreWebView2Settings6Vtbl* const g_tbSettingsVtbl;
INT64 TbNextToken(void);
HRESULT TbAddHandler(std::vector<TbHandler>* list, IUnknown* handler, EventRegistrationToken* token);
void TbRemoveHandler(std::vector<TbHandler>* list, EventRegistrationToken token);

// An event the test browser accepts and never raises: Prefix_add_Event logs its name and
// hands out a token, Prefix_remove_Event logs the token. Both keep the interface's exact
// signature (on 32-bit a __stdcall method pops its own arguments) and, on the controller
// and view, answer TB_CLOSED_RESULT after Close.
#define TB_IGNORED_EVENT(Prefix, Self, Event, Handler)                                                         \
    static HRESULT STDMETHODCALLTYPE Prefix##_add_##Event(Self* This, Handler*, EventRegistrationToken* token) \
    {                                                                                                          \
        TbLog(L"add_" #Event);                                                                                 \
        if (TbClosed(This))                                                                                    \
            return TB_CLOSED_RESULT;                                                                           \
        if (token)                                                                                             \
            token->value = TbNextToken();                                                                      \
        return S_OK;                                                                                           \
    }                                                                                                          \
    static HRESULT STDMETHODCALLTYPE Prefix##_remove_##Event(Self* This, EventRegistrationToken token)         \
    {                                                                                                          \
        TbLog(L"remove_" #Event L" " + TbNumber(token.value));                                                 \
        return TbClosed(This) ? TB_CLOSED_RESULT : S_OK;                                                       \
    }

// ---- events.cpp ----
ICoreWebView2ProcessFailedEventArgs* TbCreateProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
// Arguments of one navigation of a kind, with _2 and _3 (neither with the fault
// old-navigation-args); *cancel and the object stay readable after the handlers ran.
ICoreWebView2NavigationStartingEventArgs* TbCreateNavigationArgs(
    const std::wstring& address, BOOL userInitiated, UINT64 navigationId, COREWEBVIEW2_NAVIGATION_KIND kind);
BOOL TbNavigationCancelled(ICoreWebView2NavigationStartingEventArgs* args);
ICoreWebView2NewWindowRequestedEventArgs* TbCreateNewWindowArgs(const std::wstring& address, BOOL userInitiated);
// Handled or a NewWindow set: the runtime would open no popup of its own.
BOOL TbNewWindowTaken(ICoreWebView2NewWindowRequestedEventArgs* args);
// A key down as the browser reports it (SYSTEM_KEY_DOWN with Alt held), with _2; a repeat
// of a key held down has its previous state set (WasKeyDown, the lParam's bit 30).
ICoreWebView2AcceleratorKeyPressedEventArgs* TbCreateKeyArgs(
    UINT virtualKey, BOOL alt, BOOL browserKeysEnabled, BOOL repeat);
// After the handlers: Handled, and whether the browser still acts on the key.
void TbKeyOutcome(ICoreWebView2AcceleratorKeyPressedEventArgs* args, BOOL* handled, BOOL* browserKeyEnabled);
// Calls every handler of list in the order of registration. Through a copy, each held until
// all have run: a handler may remove itself or add others while the event is delivered.
template <typename Handler, typename Sender, typename Args>
void TbRaise(const std::vector<TbHandler>& list, Sender* sender, Args* args)
{
    std::vector<TbHandler> handlers = list;
    for (TbHandler& entry : handlers)
        entry.handler->lpVtbl->AddRef(entry.handler);
    for (TbHandler& entry : handlers) {
        Handler* handler = reinterpret_cast<Handler*>(entry.handler);
        handler->lpVtbl->Invoke(handler, sender, args);
    }
    for (TbHandler& entry : handlers)
        entry.handler->lpVtbl->Release(entry.handler);
}

// Raises AcceleratorKeyPressed on the controller (sender) for one key down.
void TbPressKey(TbBrowser* browser, UINT virtualKey, BOOL alt, BOOL control, BOOL shift, BOOL repeat);
// Raises WindowCloseRequested on the view's handlers, as the page's window.close() would.
void TbRequestWindowClose(TbBrowser* browser);
// Raises NewWindowRequested as the page's window.open would.
void TbRequestNewWindow(TbBrowser* browser, const std::wstring& address, BOOL userInitiated);

// ---- navigation.cpp ----
// Runs the NavigationStarting handlers; when none cancelled, loads the page.
void TbNavigate(TbBrowser* browser, const std::wstring& address, BOOL userInitiated,
    COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
// An address the page names (a script's src, a navigation), resolved against the page's
// address; absolute addresses stay as they are.
std::wstring TbResolveAddress(const std::wstring& page, const std::wstring& reference);

// ---- page.cpp ----
extern const IActiveScriptSiteVtbl* const g_tbSiteVtbl;
extern const IDispatchVtbl* const g_tbPageObjectVtbl;
// A new engine for address (the old page's is closed), with the page's prelude run.
BOOL TbStartPage(TbBrowser* browser, const std::wstring& address);
// Runs code in the page's engine; with result, as an expression whose value is stored.
// False on a script error (logged through the site).
BOOL TbRunScript(TbBrowser* browser, const std::wstring& code, VARIANT* result);
// Makes a host object added while a page is shown reachable by the page.
void TbPublishHostObject(TbBrowser* browser, const TbHostObject& object);
void TbClosePage(TbBrowser* browser);
// The JSON text of a script value: numbers, quoted strings, booleans, objects through the
// engine's JSON.stringify, "null" for the rest.
std::wstring TbJsonOf(TbBrowser* browser, const VARIANT* value);
std::wstring TbJsonString(const std::wstring& text);

// Calls member (or, when null, the value) of a script object of the page with arguments
// (last one first), as a script of the page: no task runs meanwhile. False when it threw
// (logged as script-error) or the page has no engine.
BOOL TbCallScript(TbBrowser* browser, IDispatch* object, const WCHAR* member, VARIANT* arguments, UINT count,
    VARIANT* result);
// What the page's testbrowser.* calls ask for, queued the same way on either engine:
// a navigation (or, with newWindow, a window.open) to address (already resolved against the
// page's), the user's or the page's; a key of the browser's own input; a step in the history (kind
// "back", "forward" or "reload"; E_INVALIDARG for any other); window.close().
void TbQueuePageNavigation(TbBrowser* browser, BOOL newWindow, const std::wstring& address, BOOL user);
void TbQueueKey(TbBrowser* browser, long long key, BOOL alt, BOOL control, BOOL shift, BOOL repeat);
HRESULT TbQueueHistory(TbBrowser* browser, const std::wstring& kind, BOOL user);
void TbQueueWindowClose(TbBrowser* browser);
// A new thenable of the page: *promise receives the object the page sees; the answer is its
// settling side (resolve(value), reject(message, code)), one reference; null on failure.
IDispatch* TbNewThenable(TbBrowser* browser, VARIANT* promise);

// ---- proxy.cpp ----
// VANTOREL_TB_PROTOCOL=script: the page calls host objects directly, as JScript does.
BOOL TbScriptProtocol(void);
// A proxy of target for the page (one reference): calls it as the runtime does, at once
// or, when async, after the current script returned, answering a thenable.
IDispatch* TbCreateProxy(TbBrowser* browser, IDispatch* target, const std::wstring& name, BOOL async);
// The private interfaces the runtime asks an added host object for.
void TbProbeHostObject(IUnknown* object);
// Runs (when run) and frees a queued call of an asynchronous proxy.
void TbRunHostCall(TbTask* task, BOOL run);
// The runtime's error text: the system's text of the code, then the code, for example
// "Member not found. (0x80020003)".
std::wstring TbErrorText(HRESULT result);

// ---- queue.cpp ----
enum TbTaskKind {
    TB_TASK_ENVIRONMENT_CREATED,
    TB_TASK_CONTROLLER_CREATED,
    TB_TASK_NAVIGATE,
    TB_TASK_EXECUTE_SCRIPT,
    TB_TASK_PROCESS_FAILED,
    TB_TASK_PUBLISH_HOST_OBJECT,
    TB_TASK_HOST_CALL,
    TB_TASK_LATER,
    TB_TASK_NEW_WINDOW,
    TB_TASK_KEY,
    TB_TASK_HISTORY,
    TB_TASK_WINDOW_CLOSE,
    TB_TASK_CHROMIUM,
};

struct TbTask {
    TbTaskKind kind;
    TbBrowser* browser;
    IUnknown* handler; // one reference, released after the task ran (or was dropped)
    HRESULT result;
    ICoreWebView2Environment* environment;
    std::wstring text;
    BOOL flag;
    long long number;
    void* call; // TB_TASK_HOST_CALL, TB_TASK_CHROMIUM: the call or message, owned by the task
};

// The test browser's own module (for its window classes).
HINSTANCE TbModule(void);
// Queues a task for the calling thread's message loop. Tasks run one per message, in
// order, and never while a page's script is running.
void TbQueue(const TbTask& task);
// Nothing waits in the queue.
BOOL TbQueueEmpty(void);
// Called when the last script on the stack returned: lets waiting tasks run.
void TbScriptsIdle(void);
// Scripts of any page on the stack.
extern int g_tbScriptsRunning;

// ---- json.cpp ----
enum TbJsonKind { TB_JSON_NULL, TB_JSON_BOOL, TB_JSON_NUMBER, TB_JSON_STRING, TB_JSON_ARRAY, TB_JSON_OBJECT };
struct TbJson {
    TbJsonKind kind = TB_JSON_NULL;
    BOOL truth = FALSE;
    double number = 0;
    std::wstring text;
    std::vector<TbJson> items;
    std::vector<std::pair<std::wstring, TbJson>> members;
    const TbJson* Member(const WCHAR* name) const; // null when absent
    std::wstring Text(const WCHAR* name) const; // empty when absent or not a string
    double Number(const WCHAR* name) const;
    BOOL Truth(const WCHAR* name) const;
};
// Reads one JSON value (UTF-8) that fills the whole text.
BOOL TbJsonParse(const std::string& text, TbJson* out);
// Appends text as a quoted JSON string in UTF-8 (a lone surrogate escaped).
void TbJsonQuote(const WCHAR* text, size_t length, std::string* out);
std::string TbJsonQuoted(const std::wstring& text);
std::string TbJsonNumber(double value);

// ---- chromium.cpp: the page in headless Chromium, through the bridge process ----
// VANTOREL_TB_ENGINE=chromium, read when a page begins.
BOOL TbChromiumChosen(void);
// The page shown is Chromium's.
BOOL TbChromiumShown(TbBrowser* browser);
// Begins a page at address (the NavigationStarting handlers have run).
void TbChromiumLoad(TbBrowser* browser, const std::wstring& address);
// Runs an ExecuteScript task in Chromium's page; its completion arrives later.
void TbChromiumExecute(TbBrowser* browser, TbTask* task);
// The page's state is gone (crash, Close, another engine's page).
void TbChromiumClosePage(TbBrowser* browser);
// Host objects changed while a page is shown.
void TbChromiumPublish(TbBrowser* browser);
// Runs (when run) and frees a message of the bridge that waited in the queue.
void TbChromiumRunTask(TbTask* task, BOOL run);
// Sends one message (UTF-8 JSON, no "\n") to the browser's bridge connection.
BOOL TbChromiumSend(TbBrowser* browser, const std::string& jsonLine);
// A frame of the page's pixels, on the UI thread (screen.cpp).
void TbScreenFrame(TbBrowser* browser, const std::string& base64, int width, int height);

// ---- screen.cpp: Chromium's page in the child window ----
// Paints the page's last frame into the child window; false when there is none to paint
// (the page is not Chromium's, or no frame came yet).
BOOL TbScreenPaint(TbBrowser* browser, HDC dc, const RECT& client);
// Every message of the child window: while Chromium shows the page, its mouse, wheel and
// keys go to the page and its size to the page's viewport.
void TbScreenMessage(TbBrowser* browser, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
