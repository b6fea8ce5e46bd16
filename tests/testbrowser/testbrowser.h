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
#define TB_DEFAULT_VERSION L"120.0.2210.91"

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
    const ICoreWebView2SettingsVtbl* lpVtbl;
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
    int accessKind;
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
    std::wstring address; // of the page shown
    std::wstring lastPageLine; // last testbrowser.log text, painted
    std::vector<TbHandler> navigationHandlers;
    std::vector<TbHandler> processFailedHandlers;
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

// ---- view.cpp, settings.cpp ----
extern const ICoreWebView2_3Vtbl* const g_tbViewVtbl;
extern const ICoreWebView2SettingsVtbl* const g_tbSettingsVtbl;
INT64 TbNextToken(void);
HRESULT TbAddHandler(std::vector<TbHandler>* list, IUnknown* handler, EventRegistrationToken* token);
void TbRemoveHandler(std::vector<TbHandler>* list, EventRegistrationToken token);

// ---- events.cpp ----
ICoreWebView2ProcessFailedEventArgs* TbCreateProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
// Arguments of one navigation; *cancel and the object stay readable after the handlers ran.
ICoreWebView2NavigationStartingEventArgs* TbCreateNavigationArgs(
    const std::wstring& address, BOOL userInitiated, UINT64 navigationId);
BOOL TbNavigationCancelled(ICoreWebView2NavigationStartingEventArgs* args);

// ---- navigation.cpp ----
// Runs the NavigationStarting handlers; when none cancelled, loads the page.
void TbNavigate(TbBrowser* browser, const std::wstring& address, BOOL userInitiated);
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

// ---- queue.cpp ----
enum TbTaskKind {
    TB_TASK_ENVIRONMENT_CREATED,
    TB_TASK_CONTROLLER_CREATED,
    TB_TASK_NAVIGATE,
    TB_TASK_EXECUTE_SCRIPT,
    TB_TASK_PROCESS_FAILED,
    TB_TASK_PUBLISH_HOST_OBJECT,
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
};

// The test browser's own module (for its window classes).
HINSTANCE TbModule(void);
// Queues a task for the calling thread's message loop. Tasks run one per message, in
// order, and never while a page's script is running.
void TbQueue(const TbTask& task);
// Called when the last script on the stack returned: lets waiting tasks run.
void TbScriptsIdle(void);
// Scripts of any page on the stack.
extern int g_tbScriptsRunning;
