// The test browser's contract, driven through its exports the way the host drives the
// real component: faults, deferred completions, the log, the page's script world,
// ExecuteScript's JSON, hold, crash, cancelled navigations and the child window.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "browser/webview2.h"
#include "scratch.h"

namespace {

const wchar_t kHost[] = L"tb.example";
// Long enough for a real Chromium page on a busy machine; only a failing wait lasts this long.
const DWORD kPumpTimeoutMs = 30000;

// ---- the loader ----

struct Loader {
    // Stays loaded after the test that asked for it, since nothing here calls FreeLibrary. A later
    // LoadLibraryW of the same path gets the same module back, together with whatever static state
    // it has gathered by then.
    HMODULE module = nullptr;
    // Null when the module did not load or lacks the export. VariantsLackOneExportEach tells the
    // loader variants apart by this pointer and the next one.
    CreateCoreWebView2EnvironmentWithOptionsProc create = nullptr;
    GetAvailableCoreWebView2BrowserVersionStringProc version = nullptr;
};

// Loads the DLL by its full path beside the test program, so that a loader of the same name
// elsewhere on the search path is not picked up. A failed load reports nothing here: it returns
// three null members, and the callers assert on module while GetLastError still tells the reason.
Loader LoadLoader(const std::wstring& file)
{
    Loader loader;
    loader.module = LoadLibraryW((TestProgramFolder() + L"\\" + file).c_str());
    if (loader.module) {
        // GetProcAddress answers a generic function pointer. It goes through void* because a
        // direct cast between unlike function pointer types draws a warning from some compilers. A
        // missing export gives null, which passes through both casts unchanged.
        loader.create = reinterpret_cast<CreateCoreWebView2EnvironmentWithOptionsProc>(
            reinterpret_cast<void*>(GetProcAddress(loader.module, "CreateCoreWebView2EnvironmentWithOptions")));
        loader.version = reinterpret_cast<GetAvailableCoreWebView2BrowserVersionStringProc>(
            reinterpret_cast<void*>(GetProcAddress(loader.module, "GetAvailableCoreWebView2BrowserVersionString")));
    }
    return loader;
}

// Pumps this thread's messages until done() or the time-out; done()'s last answer.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = kPumpTimeoutMs)
{
    // The elapsed time is an unsigned difference, so it stays right when the tick counter wraps: a
    // start of 0xFFFFFFF0 and a later reading of 0x00000010 give 0x20, that is 32 ms.
    DWORD start = GetTickCount();
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // time-out. It runs once per round and may have effects of its own, as in the test that
    // accepts and reads a socket from inside its condition. A false condition is therefore asked
    // again many times.
    while (!done()) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // A bounded number at a time: a page that keeps queueing work never empties the queue.
        MSG message;
        // Reaching 100 messages ends the round and not the wait: control goes back to the
        // condition and the clock, then the next round takes up the rest of the queue where this
        // one stopped.
        for (int i = 0; i < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Gives up the processor for a moment in each round. The answer may have to come from
        // another process, such as the Chromium bridge, and a spinning wait would compete with it.
        Sleep(1);
    }
    return true;
}

// ---- handler objects of the test, each recording its calls ----

template <typename Interface>
HRESULT STDMETHODCALLTYPE HandlerQueryInterface(Interface* self, REFIID riid, void** ppv, REFIID own)
{
    *ppv = nullptr;
    // The pointer was cleared first, so a refused interface leaves null behind, as COM asks.
    // Nothing is counted on success because the handlers live on the test's stack and their AddRef
    // is a constant. The interface a handler accepts is passed in as own, which lets the handlers
    // share this one body.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, own)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

// A COM object written out by hand. The table pointer has to be the first member, because the test
// passes the struct's address as the interface pointer and Env_Invoke casts it back. The tests
// fill it by position, so a new member belongs at the end.
struct EnvironmentHandler {
    const ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl* lpVtbl;
    // A count and not a flag, so that the tests can tell a completion inside the call (already 1
    // on return), one that never came (0) and a doubled one (2).
    int calls;
    // The tests start it at E_PENDING, a value no completion is expected to report. A handler that
    // was never called can then be told from one that reported S_OK.
    HRESULT result;
    // Kept without AddRef. The pointer is used after the callback has returned, which relies on
    // the test browser keeping its objects alive for the whole run.
    ICoreWebView2Environment* environment;
};

HRESULT STDMETHODCALLTYPE Env_QI(
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler);
}
// Serves as both AddRef and Release. The handlers are stack or static objects, so a count reaching
// zero must not delete anything and the answer is constant. The template gives each table a
// function of its exact type. Since no reference keeps a handler alive, it must stay in scope
// until its completion came or cannot come any more.
template <typename T> ULONG STDMETHODCALLTYPE One(T*)
{
    return 1;
}
// Runs from the message loop while PumpUntil waits on calls. It only records: the checks are made
// afterwards in the test body, where a failure can be traced to its case.
HRESULT STDMETHODCALLTYPE Env_Invoke(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* self,
    HRESULT errorCode, ICoreWebView2Environment* result)
{
    EnvironmentHandler* handler = reinterpret_cast<EnvironmentHandler*>(self);
    handler->calls++;
    handler->result = errorCode;
    handler->environment = result;
    return S_OK;
}
// The slots follow the binary order QueryInterface, AddRef, Release, Invoke, and One fills the two
// in the middle. Swapping entries would make the test browser call the wrong function through the
// table.
const ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl kEnvVtbl = {Env_QI,
    One<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>,
    One<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>, Env_Invoke};

// Same layout rule as EnvironmentHandler: table first, then the record. On a failed creation, and
// with the fault controller-null, the controller is expected to be null, so result and controller
// are checked separately.
struct ControllerHandler {
    const ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl* lpVtbl;
    int calls;
    HRESULT result;
    ICoreWebView2Controller* controller;
};
HRESULT STDMETHODCALLTYPE Ctl_QI(
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler);
}
HRESULT STDMETHODCALLTYPE Ctl_Invoke(
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* self, HRESULT errorCode, ICoreWebView2Controller* result)
{
    ControllerHandler* handler = reinterpret_cast<ControllerHandler*>(self);
    handler->calls++;
    handler->result = errorCode;
    handler->controller = result;
    return S_OK;
}
const ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl kCtlVtbl = {Ctl_QI,
    One<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>,
    One<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>, Ctl_Invoke};

struct ScriptHandler {
    const ICoreWebView2ExecuteScriptCompletedHandlerVtbl* lpVtbl;
    int calls;
    HRESULT result;
    // A copy of the text. The string handed to the completion belongs to the caller and need not
    // outlive the call, while the test reads this one after the wait.
    std::wstring json;
};
HRESULT STDMETHODCALLTYPE Script_QI(ICoreWebView2ExecuteScriptCompletedHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2ExecuteScriptCompletedHandler);
}
HRESULT STDMETHODCALLTYPE Script_Invoke(
    ICoreWebView2ExecuteScriptCompletedHandler* self, HRESULT errorCode, LPCWSTR result)
{
    ScriptHandler* handler = reinterpret_cast<ScriptHandler*>(self);
    handler->calls++;
    handler->result = errorCode;
    // A null pointer is recorded as "(null)", which differs from the JSON text "null" that
    // undefined or a thrown error gives. An expectation of "null" therefore also proves that a
    // string was really passed.
    handler->json = result ? result : L"(null)";
    return S_OK;
}
const ICoreWebView2ExecuteScriptCompletedHandlerVtbl kScriptVtbl = {Script_QI,
    One<ICoreWebView2ExecuteScriptCompletedHandler>, One<ICoreWebView2ExecuteScriptCompletedHandler>, Script_Invoke};

struct FailedHandler {
    const ICoreWebView2ProcessFailedEventHandlerVtbl* lpVtbl;
    int calls;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    // Recorded so that the test can compare it with view_: the event has to name the view the
    // handler was added to.
    ICoreWebView2* sender;
};
HRESULT STDMETHODCALLTYPE Failed_QI(ICoreWebView2ProcessFailedEventHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2ProcessFailedEventHandler);
}
HRESULT STDMETHODCALLTYPE Failed_Invoke(
    ICoreWebView2ProcessFailedEventHandler* self, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args)
{
    FailedHandler* handler = reinterpret_cast<FailedHandler*>(self);
    handler->calls++;
    handler->sender = sender;
    // Read inside the callback, since the arguments belong to the event being raised and are not
    // kept. The kind goes straight into the record, where the test's starting value shows if
    // nothing was written.
    args->lpVtbl->get_ProcessFailedKind(args, &handler->kind);
    return S_OK;
}
const ICoreWebView2ProcessFailedEventHandlerVtbl kFailedVtbl = {
    Failed_QI, One<ICoreWebView2ProcessFailedEventHandler>, One<ICoreWebView2ProcessFailedEventHandler>, Failed_Invoke};

// Cancels every address that does not lie in kHost, like the host's guard.
struct NavigationHandler {
    // Used with Nav_Invoke. The table can be shared by other handlers of the same event, as
    // kKindVtbl does with Nav_QI, because only Invoke knows the layout behind the pointer.
    const ICoreWebView2NavigationStartingEventHandlerVtbl* lpVtbl;
    std::vector<std::wstring> seen; // address and " 0"/" 1" for IsUserInitiated
};
HRESULT STDMETHODCALLTYPE Nav_QI(ICoreWebView2NavigationStartingEventHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2NavigationStartingEventHandler);
}
// Records first and cancels afterwards, so that seen also holds the cancelled addresses. The tests
// compare it entry by entry with the navigations they caused, and thereby notice a navigation that
// bypassed the handlers or passed them twice.
HRESULT STDMETHODCALLTYPE Nav_Invoke(
    ICoreWebView2NavigationStartingEventHandler* self, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args)
{
    NavigationHandler* handler = reinterpret_cast<NavigationHandler*>(self);
    LPWSTR address = nullptr;
    BOOL user = FALSE;
    args->lpVtbl->get_Uri(args, &address);
    args->lpVtbl->get_IsUserInitiated(args, &user);
    std::wstring text = address ? address : L"(null)";
    handler->seen.push_back(text + (user ? L" 1" : L" 0"));
    if (text.compare(0, wcslen(L"https://tb.example/"), L"https://tb.example/") != 0)
        args->lpVtbl->put_Cancel(args, TRUE);
    // The address came in task memory that the receiver must free. CoTaskMemFree accepts null, so
    // the case without an address needs no check.
    CoTaskMemFree(address);
    return S_OK;
}
const ICoreWebView2NavigationStartingEventHandlerVtbl kNavVtbl = {Nav_QI,
    One<ICoreWebView2NavigationStartingEventHandler>, One<ICoreWebView2NavigationStartingEventHandler>, Nav_Invoke};

// Records each navigation's kind through _3 ("none" without it) and cancels the ones named.
struct KindHandler {
    // Answers the same event as NavigationHandler but looks at the newer argument interfaces. Both
    // versions of the arguments occur: with the fault old-navigation-args neither _2 nor _3 is
    // offered, and the recorded kind is then "none".
    const ICoreWebView2NavigationStartingEventHandlerVtbl* lpVtbl;
    std::vector<std::string> seen; // "KIND U", KIND a number or "none"
    // When set, every navigation whose kind is not NEW_DOCUMENT is cancelled. It can take effect
    // only where _3 is offered, so without the kinds the same handler lets history steps through.
    bool cancelHistory;
};
HRESULT STDMETHODCALLTYPE Kind_Invoke(
    ICoreWebView2NavigationStartingEventHandler* self, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args)
{
    KindHandler* handler = reinterpret_cast<KindHandler*>(self);
    BOOL user = FALSE;
    args->lpVtbl->get_IsUserInitiated(args, &user);
    // Starts as a pointer that is not null. If the query is refused, only an explicit clearing by
    // the test browser can make it null, which the checks in the else branch rely on. The variable
    // for _3 begins the same way.
    void* two = reinterpret_cast<void*>(1);
    HRESULT twoResult = args->lpVtbl->QueryInterface(args, IID_ICoreWebView2NavigationStartingEventArgs2, &two);
    // Only whether _2 comes is of interest, so a reference that was handed out goes back at once.
    if (two)
        static_cast<IUnknown*>(two)->lpVtbl->Release(static_cast<IUnknown*>(two));
    ICoreWebView2NavigationStartingEventArgs3* three = reinterpret_cast<ICoreWebView2NavigationStartingEventArgs3*>(1);
    HRESULT threeResult =
        args->lpVtbl->QueryInterface(args, IID_ICoreWebView2NavigationStartingEventArgs3, reinterpret_cast<void**>(&three));
    EXPECT_EQ(twoResult, threeResult) << "_2 and _3 come together";
    std::string kind = "none";
    if (SUCCEEDED(threeResult) && three) {
        COREWEBVIEW2_NAVIGATION_KIND value = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT;
        EXPECT_EQ(S_OK, three->lpVtbl->get_NavigationKind(three, &value));
        // The kind is recorded as its number. By the lists the test expects, 0 is a reload, 1 a
        // step back or forward and 2 a new document, so "1 0" reads as a history step that the
        // user did not start.
        kind = std::to_string(value);
        // Cancels through the _3 pointer and not through args, so that the inherited slot of the
        // longer table is exercised too and must reach the same navigation.
        if (handler->cancelHistory && value != COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT)
            three->lpVtbl->put_Cancel(three, TRUE);
        three->lpVtbl->Release(three);
    } else {
        EXPECT_EQ(E_NOINTERFACE, threeResult);
        EXPECT_EQ(nullptr, three) << "the out pointer must be cleared";
        EXPECT_EQ(nullptr, two) << "the out pointer must be cleared";
    }
    handler->seen.push_back(kind + (user ? " 1" : " 0"));
    return S_OK;
}
const ICoreWebView2NavigationStartingEventHandlerVtbl kKindVtbl = {Nav_QI,
    One<ICoreWebView2NavigationStartingEventHandler>, One<ICoreWebView2NavigationStartingEventHandler>, Kind_Invoke};

// The test starts args at a pointer that is not null and expects null afterwards: this event
// carries no arguments, and the starting value makes sure that null was really passed.
struct CloseRequestHandler {
    const ICoreWebView2WindowCloseRequestedEventHandlerVtbl* lpVtbl;
    int calls;
    ICoreWebView2* sender;
    IUnknown* args;
};
HRESULT STDMETHODCALLTYPE CloseRequest_QI(ICoreWebView2WindowCloseRequestedEventHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2WindowCloseRequestedEventHandler);
}
HRESULT STDMETHODCALLTYPE CloseRequest_Invoke(
    ICoreWebView2WindowCloseRequestedEventHandler* self, ICoreWebView2* sender, IUnknown* args)
{
    CloseRequestHandler* handler = reinterpret_cast<CloseRequestHandler*>(self);
    handler->calls++;
    handler->sender = sender;
    handler->args = args;
    return S_OK;
}
const ICoreWebView2WindowCloseRequestedEventHandlerVtbl kCloseRequestVtbl = {CloseRequest_QI,
    One<ICoreWebView2WindowCloseRequestedEventHandler>, One<ICoreWebView2WindowCloseRequestedEventHandler>,
    CloseRequest_Invoke};

// Answers a new-window request as told: Handled, a NewWindow, or nothing.
struct NewWindowHandler {
    const ICoreWebView2NewWindowRequestedEventHandlerVtbl* lpVtbl;
    // Changed by the test between cases while the handler stays registered, so that one
    // registration sees the different answers in turn.
    int answer; // 0 nothing, 1 Handled, 2 NewWindow
    // Borrowed, and needed only for answer 2, so it must be set before that case runs.
    ICoreWebView2* newWindow;
    std::vector<std::wstring> seen; // address and " 0"/" 1" for IsUserInitiated
};
HRESULT STDMETHODCALLTYPE NewWin_QI(ICoreWebView2NewWindowRequestedEventHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2NewWindowRequestedEventHandler);
}
// Answer 2 sets a NewWindow and leaves Handled alone. Either one has to count as taken for the log
// to say "handled"; with answer 0 neither is set and the log says "popup".
HRESULT STDMETHODCALLTYPE NewWin_Invoke(
    ICoreWebView2NewWindowRequestedEventHandler* self, ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args)
{
    NewWindowHandler* handler = reinterpret_cast<NewWindowHandler*>(self);
    LPWSTR address = nullptr;
    BOOL user = FALSE;
    args->lpVtbl->get_Uri(args, &address);
    args->lpVtbl->get_IsUserInitiated(args, &user);
    handler->seen.push_back(std::wstring(address ? address : L"(null)") + (user ? L" 1" : L" 0"));
    CoTaskMemFree(address);
    if (handler->answer == 1)
        args->lpVtbl->put_Handled(args, TRUE);
    if (handler->answer == 2)
        args->lpVtbl->put_NewWindow(args, handler->newWindow);
    return S_OK;
}
const ICoreWebView2NewWindowRequestedEventHandlerVtbl kNewWinVtbl = {NewWin_QI,
    One<ICoreWebView2NewWindowRequestedEventHandler>, One<ICoreWebView2NewWindowRequestedEventHandler>, NewWin_Invoke};

// Records what a key press reports and answers as told.
struct KeyHandler {
    // Drives both ways a host can claim a key: Handled on the basic arguments, and the switch on
    // their second version that keeps the browser from acting on the key. The two are independent,
    // and the test expects the log to report them separately.
    const ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl* lpVtbl;
    bool handle;
    bool keepFromBrowser;
    std::vector<std::string> seen; // "KIND VK alt=A ctrl=C shift=S lparam29=L sender"
    ICoreWebView2Controller* sender;
};
HRESULT STDMETHODCALLTYPE Key_QI(ICoreWebView2AcceleratorKeyPressedEventHandler* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_ICoreWebView2AcceleratorKeyPressedEventHandler);
}
HRESULT STDMETHODCALLTYPE Key_Invoke(ICoreWebView2AcceleratorKeyPressedEventHandler* self,
    ICoreWebView2Controller* sender, ICoreWebView2AcceleratorKeyPressedEventArgs* args)
{
    KeyHandler* handler = reinterpret_cast<KeyHandler*>(self);
    handler->sender = sender;
    // Starts as a key-up, which no case expects, so a getter that writes nothing shows up as a
    // wrong first number. The cases expect 0 for a key down and 2 for a key down with Alt held.
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
    UINT key = 0;
    INT lParam = 0;
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status = {};
    args->lpVtbl->get_KeyEventKind(args, &kind);
    args->lpVtbl->get_VirtualKey(args, &key);
    args->lpVtbl->get_KeyEventLParam(args, &lParam);
    args->lpVtbl->get_PhysicalKeyStatus(args, &status);
    // Alt is read from the arguments, but Ctrl and Shift come from GetKeyState, so the test
    // browser must hold them in the thread's key state while the handlers run. Bit 29 of lParam is
    // the Alt bit. For key(115, true) the entry reads "2 115 alt=1 ctrl=0 shift=0 lparam29=1". The
    // repeat part appears if either sign of a repeat is set and prints both, so a disagreement
    // between them is visible.
    handler->seen.push_back(std::to_string(kind) + " " + std::to_string(key) + " alt=" +
        std::to_string(status.IsMenuKeyDown) + " ctrl=" + std::to_string(GetKeyState(VK_CONTROL) < 0) +
        " shift=" + std::to_string(GetKeyState(VK_SHIFT) < 0) + " lparam29=" + std::to_string((lParam >> 29) & 1) +
        (status.WasKeyDown || ((lParam >> 30) & 1) ? " repeat lparam30=" + std::to_string((lParam >> 30) & 1) +
                " was=" + std::to_string(status.WasKeyDown)
                                                    : std::string()));
    if (handler->handle)
        args->lpVtbl->put_Handled(args, TRUE);
    // The second version has to be offered on each key press, whatever the handler does with it,
    // hence the unconditional check. The reference is released before the handler returns.
    ICoreWebView2AcceleratorKeyPressedEventArgs2* args2 = nullptr;
    EXPECT_EQ(S_OK,
        args->lpVtbl->QueryInterface(
            args, IID_ICoreWebView2AcceleratorKeyPressedEventArgs2, reinterpret_cast<void**>(&args2)));
    if (args2) {
        if (handler->keepFromBrowser)
            args2->lpVtbl->put_IsBrowserAcceleratorKeyEnabled(args2, FALSE);
        args2->lpVtbl->Release(args2);
    }
    return S_OK;
}
const ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl kKeyVtbl = {Key_QI,
    One<ICoreWebView2AcceleratorKeyPressedEventHandler>, One<ICoreWebView2AcceleratorKeyPressedEventHandler>,
    Key_Invoke};

// A host object for the page: echo(text) answers "echo:" + text; it records the flags.
struct EchoObject {
    // The simplest object a page can call, used where the call itself matters and not how it is
    // made. It keeps its record in place, so it must stay in scope until the controller that
    // published it is closed.
    const IDispatchVtbl* lpVtbl;
    int calls;
    // The flags of the latest call. The test checks only that the method bit is among them, since
    // a script engine may combine it with the property-read bit.
    WORD lastFlags;
};
HRESULT STDMETHODCALLTYPE Echo_QI(IDispatch* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_IDispatch);
}
HRESULT STDMETHODCALLTYPE Echo_GetTypeInfoCount(IDispatch*, UINT* count)
{
    *count = 0;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE Echo_GetTypeInfo(IDispatch*, UINT, LCID, ITypeInfo** info)
{
    *info = nullptr;
    return E_NOTIMPL;
}
// Knows one name, compared with case. A single name is looked at because the tests pass no named
// arguments. A refused name also gets DISPID_UNKNOWN, as IDispatch asks.
HRESULT STDMETHODCALLTYPE Echo_GetIDsOfNames(IDispatch*, REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids)
{
    if (wcscmp(names[0], L"echo") != 0) {
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    ids[0] = 1;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE Echo_Invoke(
    IDispatch* self, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*)
{
    EchoObject* echo = reinterpret_cast<EchoObject*>(self);
    if (id != 1)
        return DISP_E_MEMBERNOTFOUND;
    echo->calls++;
    echo->lastFlags = flags;
    std::wstring text = L"echo:";
    // Arguments arrive last one first, so the script's first argument sits at index cArgs - 1. An
    // argument that is missing or not a string adds nothing, and the answer is then just "echo:".
    if (params->cArgs >= 1 && V_VT(&params->rgvarg[params->cArgs - 1]) == VT_BSTR)
        text += V_BSTR(&params->rgvarg[params->cArgs - 1]);
    // A caller that ignores the value may pass no result. The allocated string belongs to the
    // caller, who frees it by clearing the variant.
    if (result) {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(text.c_str());
    }
    return S_OK;
}
const IDispatchVtbl kEchoVtbl = {
    Echo_QI, One<IDispatch>, One<IDispatch>, Echo_GetTypeInfoCount, Echo_GetTypeInfo, Echo_GetIDsOfNames, Echo_Invoke};

// A host object that records every call as the runtime makes it: members "m" (1), "fail"
// (2, refused with DISP_E_BADPARAMCOUNT) and "nothing" (3, VT_EMPTY). Without type information a
// read of m gives its method object, whose value answers by the first argument; with
// type information (typed) m answers a method call itself.
struct RecorderObject {
    const IDispatchVtbl* lpVtbl;
    // Switches between the two ways of calling that the tests compare: an object that announces
    // type information is called directly, one without it has its member read first and the value
    // called afterwards.
    bool typed;
    bool method; // the method object of m
    // The method object writes to the host's list, so one sequence holds the name lookups, the
    // member reads and the calls of their values in the order in which they happened.
    RecorderObject* host; // for the method object: the host object, which holds the record
    // Entries are "names NAME", "invoke ID FLAGS ARGS" for the object and "value ID FLAGS ARGS"
    // for its method object, the last three as numbers. Flag 1 is a method call and 2 a property
    // read.
    std::vector<std::string> calls;
};
HRESULT STDMETHODCALLTYPE Rec_QI(IDispatch* self, REFIID riid, void** ppv)
{
    return HandlerQueryInterface(self, riid, ppv, IID_IDispatch);
}
// The count is all that tells a typed object from an untyped one here: both use Echo_GetTypeInfo
// in their table, which hands out no type information.
HRESULT STDMETHODCALLTYPE Rec_GetTypeInfoCount(IDispatch* self, UINT* count)
{
    *count = reinterpret_cast<RecorderObject*>(self)->typed ? 1 : 0;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE Rec_GetIDsOfNames(IDispatch* self, REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids)
{
    // Each lookup is recorded, also the failing ones, in the host object's list. A repeated lookup
    // is thus visible too, as in the third entry that the test expects of the typed object.
    RecorderObject* rec = reinterpret_cast<RecorderObject*>(self);
    (rec->method ? rec->host : rec)->calls.push_back("names " + Narrow(names[0]));
    const wchar_t* known[] = {L"m", L"fail", L"nothing"};
    // The id is the position plus one: m is 1, fail is 2 and nothing is 3. Rec_Invoke tests for
    // these numbers, so the order of the names must not change on its own.
    for (int i = 0; i < 3; ++i) {
        if (wcscmp(names[0], known[i]) == 0) {
            ids[0] = i + 1;
            return S_OK;
        }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}
// What the method answers, chosen by its first argument; "types" gives the argument types
// in the script's order.
void Answer(RecorderObject* host, DISPPARAMS* params, VARIANT* result)
{
    // The selector. A first argument that is missing or not a string gives an empty selector,
    // which matches no branch and leaves the result VT_EMPTY. The page's m('empty') comes out the
    // same way: no branch has that name, and the page has to see null.
    std::wstring what = params->cArgs && V_VT(&params->rgvarg[params->cArgs - 1]) == VT_BSTR
                            ? V_BSTR(&params->rgvarg[params->cArgs - 1])
                            : L"";
    VariantInit(result);
    if (what == L"types") {
        std::wstring types;
        // Walks from the highest index down to 0 to restore the script's order; testing before
        // decrementing keeps the unsigned index from wrapping. The page's ('types', 5, 2.5, -7,
        // null, undefined, true) gives "8,3=5,5,3=-7,0,0,11": a string, two integers with their
        // values around a double, two empties and a boolean. Index 0 is the last argument and gets
        // no comma.
        for (UINT i = params->cArgs; i-- > 0;) {
            types += std::to_wstring(V_VT(&params->rgvarg[i]));
            if (V_VT(&params->rgvarg[i]) == VT_I4)
                types += L"=" + std::to_wstring(V_I4(&params->rgvarg[i]));
            types += i ? L"," : L"";
        }
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(types.c_str());
    } else if (what == L"big") {
        // A datei at the size limit: 41,943,040 characters, its last one marked.
        const UINT length = 41943040;
        V_VT(result) = VT_BSTR;
        // Allocates the counted string without contents, and the loop fills it. At two bytes a
        // character this is 83,886,080 bytes, so a path that copies it several times needs room
        // for each copy.
        V_BSTR(result) = SysAllocStringLen(nullptr, length);
        // The letters repeat every 26 characters: index 0 is "a" and index 25 is "z". With the "!"
        // at the end, the page can check start, middle and end cheaply, and a string cut short
        // loses its mark.
        for (UINT i = 0; i < length; ++i)
            V_BSTR(result)[i] = (WCHAR)(L'a' + i % 26);
        V_BSTR(result)[length - 1] = L'!';
    } else if (what == L"length") {
        // The length of the second argument and its last character.
        std::wstring text = L"none";
        // The second argument lies at cArgs - 2. Its length comes from the string's own count and
        // not from a search for the terminator; for the big string the answer is "41943040!". An
        // empty string gives "0" without a last character, and a missing one gives "none".
        if (params->cArgs >= 2 && V_VT(&params->rgvarg[params->cArgs - 2]) == VT_BSTR) {
            BSTR given = V_BSTR(&params->rgvarg[params->cArgs - 2]);
            UINT length = SysStringLen(given);
            text = std::to_wstring(length) + (length ? std::wstring(1, given[length - 1]) : L"");
        }
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(text.c_str());
    } else if (what == L"pump") {
        // A call that runs a message loop of its own until a timer of the thread fired.
        UINT_PTR timer = SetTimer(nullptr, 0, 20, nullptr);
        int fired = 0;
        DWORD start = GetTickCount();
        // Bounded at 5 seconds, so that a timer that never fires ends as the answer "no timer" and
        // not as a hang of the page and the test. Nobody outside this loop pumps the thread's
        // messages while the call runs.
        while (!fired && GetTickCount() - start < 5000) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // A timer without a window is posted to the thread with an identifier chosen by
                // the system, so it is recognised by the value that SetTimer returned. Other
                // timers may be running on the thread.
                if (message.message == WM_TIMER && message.wParam == timer)
                    fired = 1;
                // The remaining messages are dispatched too. The test browser's own messages thus
                // arrive while a page's call is still on the stack, which is the situation this
                // branch is there to create.
                DispatchMessageW(&message);
            }
            Sleep(1);
        }
        KillTimer(nullptr, timer);
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(fired ? L"timer fired" : L"no timer");
    } else if (what == L"str") {
        V_VT(result) = VT_BSTR;
        V_BSTR(result) = SysAllocString(L"text");
    } else if (what == L"bool") {
        V_VT(result) = VT_BOOL;
        V_BOOL(result) = VARIANT_TRUE;
    } else if (what == L"null") {
        V_VT(result) = VT_NULL;
    } else if (what == L"obj") {
        // Answers the host object itself, uncounted because its reference count is a constant. A
        // page that goes on with m('obj').m('str') therefore reaches the same object and adds to
        // the same record.
        V_VT(result) = VT_DISPATCH;
        V_DISPATCH(result) = reinterpret_cast<IDispatch*>(host);
    }
}
// Declared ahead because of a circle: Rec_Invoke hands out the method object, whose table kRecVtbl
// in turn names Rec_Invoke.
RecorderObject* MethodObjectOf(RecorderObject* host);
HRESULT STDMETHODCALLTYPE Rec_Invoke(
    IDispatch* self, DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*)
{
    RecorderObject* rec = reinterpret_cast<RecorderObject*>(self);
    RecorderObject* host = rec->method ? rec->host : rec;
    // Recorded before any decision, so refused calls appear as well. An untyped m with seven
    // arguments leaves "invoke 1 2 0" for the read of the member and then "value 0 1 7" for the
    // call of its value.
    host->calls.push_back(std::string(rec->method ? "value " : "invoke ") + std::to_string(id) + " " +
                          std::to_string(flags) + " " + std::to_string(params ? params->cArgs : 0));
    // The method object answers nothing but a call of its default value. If the caller asked it
    // for a member or read the value as a property, the call would fail and the page's line would
    // be missing.
    if (rec->method) {
        if (id != DISPID_VALUE || !(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        Answer(host, params, result);
        return S_OK;
    }
    // Refused before the flags are looked at, so the error is the same whether the caller reads
    // the member or calls it. The page has to see it as an Error with the text "Invalid number of
    // parameters. (0x8002000E)".
    if (id == 2)
        return DISP_E_BADPARAMCOUNT;
    // Succeeds with an empty value for a read as well as for a call, which the page has to see as
    // null and not as undefined.
    if (id == 3) {
        VariantInit(result);
        return S_OK;
    }
    if (id != 1)
        return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_METHOD) {
        // Without type information a direct method call of m is refused. A caller can then reach
        // the answer only by reading the member first and calling what it gets, and that is the
        // sequence the tests look for.
        if (!rec->typed)
            return DISP_E_MEMBERNOTFOUND;
        Answer(host, params, result);
        return S_OK;
    }
    // The read of m: the page gets an object and not an answer. It is handed over uncounted, which
    // works because the method object is static.
    V_VT(result) = VT_DISPATCH;
    V_DISPATCH(result) = reinterpret_cast<IDispatch*>(MethodObjectOf(host));
    return S_OK;
}
const IDispatchVtbl kRecVtbl = {
    Rec_QI, One<IDispatch>, One<IDispatch>, Rec_GetTypeInfoCount, Echo_GetTypeInfo, Rec_GetIDsOfNames, Rec_Invoke};
// One method object for all recorders. Reading m sets its host anew, so a value kept from one
// recorder would write to another one after that one's m was read. The tests keep a single
// recorder in use at a time.
RecorderObject s_methodObject = {&kRecVtbl, false, true, nullptr, {}};
RecorderObject* MethodObjectOf(RecorderObject* host)
{
    s_methodObject.host = host;
    return &s_methodObject;
}

// ---- the fixture: a scratch folder with the log and a www, a parent window ----

class TestBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The script engine and the host objects need a single-threaded apartment on this thread.
        // When an earlier test in the same process has already initialized it, the call answers
        // S_FALSE, which SUCCEEDED accepts.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        folder_ = MakeScratchFolder(false);
        logPath_ = folder_ + L"\\browser.log";
        // Set before the loader is loaded, so that its first line already lands in this test's own
        // file. The variables belong to the whole process and are read at each call, which is what
        // lets a test change faults halfway.
        SetEnvironmentVariableW(L"VANTOREL_TB_LOG", logPath_.c_str());
        SetEnvironmentVariableW(L"VANTOREL_TB_FAULT", nullptr);
        loader_ = LoadLoader(L"WebView2Loader.dll");
        ASSERT_NE(nullptr, loader_.module) << "error " << GetLastError();
        ASSERT_NE(nullptr, loader_.create);
        ASSERT_NE(nullptr, loader_.version);
        // Created without WS_VISIBLE and never shown. Tests of the child window must therefore
        // look at the child's own style bit, since IsWindowVisible also asks about the parent.
        parent_ = CreateWindowExW(
            0, L"STATIC", L"parent", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, parent_);
    }

    // Runs also when SetUp stopped at a failed assertion, hence the check of parent_. Destroying
    // the parent takes along any child window that a controller left in it.
    void TearDown() override
    {
        if (parent_)
            DestroyWindow(parent_);
        // The variables would otherwise reach the next test in the process, whose controller would
        // then fail, log or speak the script protocol for reasons not visible in that test.
        SetEnvironmentVariableW(L"VANTOREL_TB_LOG", nullptr);
        SetEnvironmentVariableW(L"VANTOREL_TB_FAULT", nullptr);
        SetEnvironmentVariableW(L"VANTOREL_TB_PROTOCOL", nullptr);
    }

    // Replaces the whole list of faults and does not add to it; an empty string switches them off.
    // The change applies to calls made from then on, so an environment can be created cleanly
    // before a controller fault is set.
    void Faults(const wchar_t* faults)
    {
        SetEnvironmentVariableW(L"VANTOREL_TB_FAULT", faults);
    }

    std::vector<std::string> Log() const
    {
        std::vector<std::string> lines;
        std::string text = ReadTestFile(logPath_);
        size_t start = 0;
        // Collects only lines that are complete. Text after the last line break is left out, so a
        // line caught while it is being written is not compared half finished; the next reading
        // brings it whole.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }
    std::string LogText() const
    {
        // Serves the failure messages: the tests print the whole log, because the lines around a
        // missing one usually tell what happened instead.
        return ReadTestFile(logPath_);
    }
    bool HasLine(const std::string& line) const
    {
        // Compares whole lines, so a line with varying text at its end needs ExpectLinesInOrder,
        // which compares beginnings. The file is read anew on each call, which makes this usable
        // as a wait condition.
        for (const std::string& l : Log())
            if (l == line)
                return true;
        return false;
    }
    // Position of the first line equal to line, or -1.
    int LineIndex(const std::string& line) const
    {
        std::vector<std::string> lines = Log();
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line)
                return static_cast<int>(i);
        return -1;
    }
    // Each of expected begins a line of the log, in this order (other lines may come between).
    void ExpectLinesInOrder(const std::vector<std::string>& expected) const
    {
        std::vector<std::string> log = Log();
        // Moves forward only, which is what proves the order. Once an entry is not found the
        // position stands at the end of the log, so the entries after it are reported as missing
        // too; the first failure is the one to look at.
        size_t at = 0;
        for (const std::string& line : expected) {
            SCOPED_TRACE(line);
            while (at < log.size() && log[at].compare(0, line.size(), line) != 0)
                ++at;
            EXPECT_LT(at, log.size()) << "missing or out of order:\n" << LogText();
        }
    }

    ICoreWebView2Environment* Environment()
    {
        // The handler is on the stack, so the wait below must see the completion before the method
        // returns. That makes this helper fit for settings in which a completion comes, also one
        // with an error; a fault such as env-sync needs its own code.
        EnvironmentHandler handler = {&kEnvVtbl, 0, E_PENDING, nullptr};
        HRESULT hr = loader_.create(nullptr, (folder_ + L"\\Browser").c_str(), nullptr,
            reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(&handler));
        EXPECT_EQ(S_OK, hr);
        // The completion has to come through the message queue. A host that finished its setup
        // inside the call would be entered again before the call returned.
        EXPECT_EQ(0, handler.calls) << "completed inside the call";
        EXPECT_TRUE(PumpUntil([&] { return handler.calls > 0; }));
        return handler.environment;
    }

    // A controller on parent_ with its view, the mapping of kHost to www and, when given,
    // the navigation guard; null when something failed (the failure is reported).
    ICoreWebView2Controller* Controller()
    {
        ICoreWebView2Environment* environment = Environment();
        // Assertions that leave the method need a void function, so the failure is reported by an
        // expectation and passed on as null. The tests assert on the returned pointer.
        if (!environment)
            return nullptr;
        ControllerHandler handler = {&kCtlVtbl, 0, E_PENDING, nullptr};
        EXPECT_EQ(S_OK,
            environment->lpVtbl->CreateCoreWebView2Controller(environment, parent_,
                reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(&handler)));
        EXPECT_EQ(0, handler.calls) << "completed inside the call";
        EXPECT_TRUE(PumpUntil([&] { return handler.calls > 0; }));
        EXPECT_EQ(S_OK, handler.result);
        if (!handler.controller)
            return nullptr;
        // view_ follows the newest controller. In tests that create several in turn, Execute,
        // NavigateAndWait and AddRecorder therefore work on the latest one, which is closed at the
        // end of each round.
        handler.controller->lpVtbl->get_CoreWebView2(handler.controller, &view_);
        ICoreWebView2_3* view3 = nullptr;
        EXPECT_EQ(S_OK, view_->lpVtbl->QueryInterface(view_, IID_ICoreWebView2_3, reinterpret_cast<void**>(&view3)));
        if (view3) {
            // Maps the folder before WritePage has put the test's page there; the mapping is a
            // name for a place and not a snapshot. A test with the fault no-webview3 or mapping
            // cannot use this helper, because both steps are expected to succeed.
            EXPECT_EQ(S_OK,
                view3->lpVtbl->SetVirtualHostNameToFolderMapping(
                    view3, kHost, (folder_ + L"\\www").c_str(), COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW));
            view3->lpVtbl->Release(view3);
        }
        return handler.controller;
    }

    void WritePage(const std::string& body, const std::wstring& file = L"index.html")
    {
        // Overwrites the file, so a test changes a page by writing it again before navigating. A
        // failed assertion here leaves only this method; the test goes on and fails at the missing
        // page.
        ASSERT_TRUE(WriteTestFile(folder_ + L"\\www\\" + file,
            "<!DOCTYPE html>\n<html><head><title>t</title></head><body>\n" + body + "\n</body></html>\n"));
    }

    // Navigates and waits until the page has been loaded (or its navigation cancelled).
    // Publishes a recorder to the page as the host object "rec".
    HRESULT AddRecorder(RecorderObject* rec)
    {
        // Needs view_, so Controller() has to come first. The variant is not cleared afterwards,
        // since the recorder's count is a constant. The recorder itself must stay in scope until
        // the controller is closed, because the page can call it until then.
        VARIANT object;
        V_VT(&object) = VT_DISPATCH;
        V_DISPATCH(&object) = reinterpret_cast<IDispatch*>(rec);
        return view_->lpVtbl->AddHostObjectToScript(view_, L"rec", &object);
    }

    bool NavigateAndWait(const std::wstring& address)
    {
        EXPECT_EQ(S_OK, view_->lpVtbl->Navigate(view_, address.c_str()));
        // The completion line ends in a further " 1" or " 0" for a loaded or missing page, so it
        // is compared by its beginning, while a cancelled line is compared whole. The search
        // covers the entire log: a line left by an earlier load of the same address answers the
        // wait at once, which is why some tests delete the log between loads.
        std::string done = "navigation-completed " + Narrow(address);
        std::string cancelled = "navigation-cancelled " + Narrow(address);
        return PumpUntil([&] {
            for (const std::string& line : Log())
                if (line.compare(0, done.size(), done) == 0 || line == cancelled)
                    return true;
            return false;
        });
    }

    // Runs a script and waits for its completion; the JSON, or "(none)" when none came.
    std::wstring Execute(const std::wstring& script, DWORD timeoutMs = kPumpTimeoutMs)
    {
        // Starts with empty text and E_PENDING. The handler lives in this call, so giving up early
        // fits only a script whose completion is held back for good, as in the hold test.
        ScriptHandler handler = {&kScriptVtbl, 0, E_PENDING, L""};
        EXPECT_EQ(S_OK,
            view_->lpVtbl->ExecuteScript(
                view_, script.c_str(), reinterpret_cast<ICoreWebView2ExecuteScriptCompletedHandler*>(&handler)));
        EXPECT_EQ(0, handler.calls) << "completed inside the call";
        if (!PumpUntil([&] { return handler.calls > 0; }, timeoutMs))
            return L"(none)";
        // Exactly one completion. The result is S_OK even for a script that threw: such a script
        // reports the JSON "null", and its error shows up only in the log.
        EXPECT_EQ(1, handler.calls);
        EXPECT_EQ(S_OK, handler.result);
        return handler.json;
    }

    std::wstring folder_;
    std::wstring logPath_;
    Loader loader_;
    HWND parent_ = nullptr;
    // Borrowed from the controller and null until Controller() has run.
    ICoreWebView2* view_ = nullptr;
};

// ---- the page engines: JScript, and Chromium where its bridge is reachable ----

std::wstring Variable(const wchar_t* name)
{
    wchar_t value[256];
    // The result is the length without the terminator if the value fits, and the size needed if it
    // does not. A value of 256 characters or more is thus treated like an unset one, and 255 is
    // the longest that is returned.
    DWORD length = GetEnvironmentVariableW(name, value, 256);
    return length && length < 256 ? std::wstring(value, length) : std::wstring();
}

// Whether the bridge VANTOREL_TB_BRIDGE names accepts a connection; else why not.
bool BridgeReachable(std::string* reason)
{
    std::wstring address = Variable(L"VANTOREL_TB_BRIDGE");
    size_t colon = address.rfind(L':');
    if (address.empty() || colon == std::wstring::npos) {
        *reason = "no Chromium bridge (VANTOREL_TB_BRIDGE is not set: scripts/wine-env.sh starts one when "
                  "node, chromium and the bridge's modules are installed)";
        return false;
    }
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    // Only the port is taken from the variable; the probe connects to the loopback address
    // whatever host is written before it.
    to.sin_port = htons((u_short)_wtoi(address.c_str() + colon + 1));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A bare connect is the whole probe. Nothing is sent, and the connection is closed at once, so
    // a bridge sees one short connection from each test before the test browser's own.
    bool reached = connection != INVALID_SOCKET && connect(connection, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (connection != INVALID_SOCKET)
        closesocket(connection);
    if (!reached)
        *reason = "no Chromium bridge at " + Narrow(address);
    return reached;
}

// The page's tests, once for each engine (the parameter: VANTOREL_TB_ENGINE).
class TestBrowserPage : public TestBrowser, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        // The base comes first because the test's variables and the loader are set up there. If it
        // fails, the rest here still runs, but the test body does not.
        TestBrowser::SetUp();
        // Sets the name for JScript as well and does not leave it unset, so that a value from the
        // surrounding environment cannot switch those runs to the other engine.
        SetEnvironmentVariableW(L"VANTOREL_TB_ENGINE", GetParam() == "chromium" ? L"chromium" : L"jscript");
        std::string reason;
        if (Chromium() && !BridgeReachable(&reason)) {
            // A missing bridge normally skips the Chromium runs. With
            // VANTOREL_TB_REQUIRE_CHROMIUM=1 it fails them, so that a run meant to cover both
            // engines cannot pass with half of them skipped. Either way the test body is not
            // entered and TearDown still runs.
            if (Variable(L"VANTOREL_TB_REQUIRE_CHROMIUM") == L"1")
                FAIL() << reason << ", and VANTOREL_TB_REQUIRE_CHROMIUM=1";
            GTEST_SKIP() << reason;
        }
    }
    void TearDown() override
    {
        // Also reached after a skip. The engine choice must not carry over into the plain
        // TestBrowser tests, which leave it unset.
        SetEnvironmentVariableW(L"VANTOREL_TB_ENGINE", nullptr);
        TestBrowser::TearDown();
    }
    bool Chromium() const
    {
        return GetParam() == "chromium";
    }
};

// Makes the engine's name the end of the test's name, for example "/jscript", so that one engine
// can be selected by a filter. Only letters, digits and underscores are allowed there, which rules
// out names with a hyphen.
std::string EngineName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

INSTANTIATE_TEST_SUITE_P(Engines, TestBrowserPage, ::testing::Values("jscript", "chromium"), EngineName);

// What only the Chromium engine has: a real page's navigations, windows, files and console.
class TestBrowserChromium : public TestBrowserPage {};
// A suite of its own with a single parameter. It inherits the bridge check of TestBrowserPage, so
// these tests are skipped or fail on the same terms.
INSTANTIATE_TEST_SUITE_P(Engine, TestBrowserChromium, ::testing::Values("chromium"), EngineName);

TEST_F(TestBrowser, VersionQueryAndItsFaults)
{
    const struct {
        const wchar_t* faults;
        bool succeeds;
        // Separate from succeeds because the query can succeed without a version: no-version
        // answers a success code and a null string, and a host that tests only the code would go
        // on to read null.
        bool hasVersion;
    } cases[] = {{L"", true, true}, {L"no-runtime", false, false}, {L"no-version", true, false},
        {L"env-sync, no-version", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.faults));
        Faults(c.faults);
        // Not null at the start, so the cases without a version also prove that the pointer was
        // cleared.
        LPWSTR version = reinterpret_cast<LPWSTR>(1);
        HRESULT hr = loader_.version(nullptr, &version);
        EXPECT_EQ(c.succeeds, SUCCEEDED(hr)) << std::hex << hr;
        EXPECT_EQ(c.hasVersion, version != nullptr);
        if (version) {
            EXPECT_EQ(std::wstring(L"120.0.2210.91"), version);
        }
        CoTaskMemFree(version);
    }
    EXPECT_TRUE(HasLine("GetAvailableCoreWebView2BrowserVersionString (null)")) << LogText();
}

TEST_F(TestBrowser, VariantsLackOneExportEach)
{
    const struct {
        const wchar_t* file;
        bool create;
        bool version;
    } cases[] = {{L"WebView2Loader.dll", true, true}, {L"WebView2Loader_noversion.dll", true, false},
        {L"WebView2Loader_noenvironment.dll", false, true}};
    // The three modules differ by one export each, which lets a host be tested against a loader
    // that is present but incomplete. Both pointers are checked in each case, so a variant lacking
    // too much would fail too.
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.file));
        // Each variant is a module of its own name, loaded beside the others.
        Loader loader = LoadLoader(c.file);
        ASSERT_NE(nullptr, loader.module) << "error " << GetLastError();
        EXPECT_EQ(c.create, loader.create != nullptr);
        EXPECT_EQ(c.version, loader.version != nullptr);
    }
}

TEST_F(TestBrowser, EnvironmentArrivesLaterWithItsFaultsAndLogsTheProcessEnvironment)
{
    const struct {
        const wchar_t* faults;
        HRESULT callResult;
        int calls;
        // What the callback reports, as against callResult, which the call returns at once.
        // env-sync fails in the call and never calls back, env-async accepts the call and reports
        // the error later, and env-null reports success with no environment.
        HRESULT errorCode;
        bool environment;
    } cases[] = {{L"", S_OK, 1, S_OK, true}, {L"env-sync", E_FAIL, 0, 0, false}, {L"env-async", S_OK, 1, E_FAIL, false},
        {L"env-null", S_OK, 1, S_OK, false}};
    SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", L"--autoplay-policy=no-user-gesture-required");
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.faults));
        Faults(c.faults);
        EnvironmentHandler handler = {&kEnvVtbl, 0, E_PENDING, nullptr};
        HRESULT hr = loader_.create(nullptr, L"C:\\x\\Saves\\Browser", nullptr,
            reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(&handler));
        EXPECT_EQ(c.callResult, hr);
        EXPECT_EQ(0, handler.calls) << "never inside the call";
        // The result is left unchecked because two cases differ: where a callback is due the wait
        // ends with it, and where none may come the full 300 ms pass and the count must still be
        // 0.
        PumpUntil([&] { return handler.calls > 0; }, c.calls ? kPumpTimeoutMs : 300);
        EXPECT_EQ(c.calls, handler.calls);
        if (c.calls) {
            EXPECT_EQ(c.errorCode, handler.result);
            EXPECT_EQ(c.environment, handler.environment != nullptr);
        }
    }
    // The arguments in order: browser folder, user data folder and options, with null pointers
    // written as "(null)". A path is logged as it was given, with no check that it exists.
    EXPECT_TRUE(HasLine("CreateCoreWebView2EnvironmentWithOptions (null) C:\\x\\Saves\\Browser (null)")) << LogText();
    EXPECT_TRUE(HasLine("env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=--autoplay-policy=no-user-gesture-required"))
        << LogText();
    SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
    // With env-sync the call fails at once and no completion is queued, so the handler may go out
    // of scope without a wait. The environment line is expected all the same: the call is logged
    // although it is refused.
    Faults(L"env-sync");
    EnvironmentHandler handler = {&kEnvVtbl, 0, E_PENDING, nullptr};
    loader_.create(nullptr, nullptr, nullptr,
        reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(&handler));
    EXPECT_TRUE(HasLine("env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=<unset>")) << LogText();
}

TEST_F(TestBrowser, ControllerFaultsAndMissingInterfaces)
{
    const struct {
        const wchar_t* faults;
        HRESULT errorCode;
        // Expected pointers, kept apart from errorCode: controller-null reports S_OK and hands
        // over nothing. Where no controller comes, the remaining columns are not looked at.
        bool controller;
        bool controller2;
        bool view3;
        HRESULT mapping;
    } cases[] = {
        {L"", S_OK, true, true, true, S_OK},
        {L"controller-async", E_FAIL, false, false, false, S_OK},
        {L"controller-null", S_OK, false, false, false, S_OK},
        {L"no-controller2", S_OK, true, false, true, S_OK},
        {L"no-webview3", S_OK, true, true, false, S_OK},
        {L"mapping", S_OK, true, true, true, E_INVALIDARG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.faults));
        Faults(c.faults);
        // The faults are already set here, yet creating the environment must succeed in each case:
        // these names concern only the controller, its view and the mapping.
        ICoreWebView2Environment* environment = Environment();
        ASSERT_NE(nullptr, environment);
        ControllerHandler handler = {&kCtlVtbl, 0, E_PENDING, nullptr};
        EXPECT_EQ(S_OK,
            environment->lpVtbl->CreateCoreWebView2Controller(environment, parent_,
                reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(&handler)));
        EXPECT_EQ(0, handler.calls);
        ASSERT_TRUE(PumpUntil([&] { return handler.calls > 0; }));
        EXPECT_EQ(c.errorCode, handler.result);
        ASSERT_EQ(c.controller, handler.controller != nullptr);
        if (!handler.controller)
            continue;
        ICoreWebView2Controller* controller = handler.controller;
        // The queries for controller2, view3 and the foreign interface each start with a pointer
        // that is not null. Older components lack these interfaces, and a host that tests the
        // pointer instead of the result relies on its being cleared.
        void* controller2 = reinterpret_cast<void*>(1);
        HRESULT hr = controller->lpVtbl->QueryInterface(controller, IID_ICoreWebView2Controller2, &controller2);
        EXPECT_EQ(c.controller2 ? S_OK : E_NOINTERFACE, hr);
        EXPECT_EQ(c.controller2, controller2 != nullptr);
        ICoreWebView2* view = nullptr;
        ASSERT_EQ(S_OK, controller->lpVtbl->get_CoreWebView2(controller, &view));
        ICoreWebView2_3* view3 = reinterpret_cast<ICoreWebView2_3*>(1);
        hr = view->lpVtbl->QueryInterface(view, IID_ICoreWebView2_3, reinterpret_cast<void**>(&view3));
        EXPECT_EQ(c.view3 ? S_OK : E_NOINTERFACE, hr);
        ASSERT_EQ(c.view3, view3 != nullptr);
        if (view3) {
            EXPECT_EQ(c.mapping,
                view3->lpVtbl->SetVirtualHostNameToFolderMapping(
                    view3, kHost, folder_.c_str(), COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW));
        }
        // Other IIDs are refused with a null pointer.
        void* other = reinterpret_cast<void*>(1);
        EXPECT_EQ(E_NOINTERFACE, view->lpVtbl->QueryInterface(view, IID_IDispatch, &other));
        EXPECT_EQ(nullptr, other);
        // Closed in each round, so that the child windows of the cases do not gather in the one
        // parent.
        controller->lpVtbl->Close(controller);
    }
}

// Every slot of every table the test browser hands out is filled.
TEST_F(TestBrowser, EveryTableSlotIsFilled)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(S_OK, view_->lpVtbl->get_Settings(view_, &settings));
    ICoreWebView2Environment* environment = nullptr;
    ICoreWebView2_2* view2 = nullptr;
    ASSERT_EQ(S_OK, view_->lpVtbl->QueryInterface(view_, IID_ICoreWebView2_2, reinterpret_cast<void**>(&view2)));
    ASSERT_EQ(S_OK, view2->lpVtbl->get_Environment(view2, &environment));
    // Each table is measured by the newest interface its object implements, although the pointers
    // have the oldest type: the controller's table is that of Controller2, the view's that of _3
    // and the settings' that of Settings6. The later slots would otherwise go unchecked.
    const struct {
        const char* name;
        const void* table;
        size_t bytes;
    } tables[] = {
        {"controller", controller->lpVtbl, sizeof(ICoreWebView2Controller2Vtbl)},
        {"view", view_->lpVtbl, sizeof(ICoreWebView2_3Vtbl)},
        {"settings", settings->lpVtbl, sizeof(ICoreWebView2Settings6Vtbl)},
        {"environment", environment->lpVtbl, sizeof(ICoreWebView2EnvironmentVtbl)},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.name);
        const void* const* slots = static_cast<const void* const*>(t.table);
        // A table is nothing but function pointers, so its size divided by that of a pointer gives
        // the number of slots: 48 bytes are 12 slots in a 32-bit build. An empty slot would crash
        // the host only when it first called that method.
        for (size_t i = 0; i < t.bytes / sizeof(void*); ++i)
            EXPECT_NE(nullptr, slots[i]) << "slot " << i;
    }
}

TEST_F(TestBrowser, HostCallsAreLoggedWithTheirArguments)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    RECT bounds = {0, 0, 1264, 801};
    // The four edges are logged in the order left, top, right, bottom, so the line ends in 1264
    // 801; these are coordinates and not a width and a height.
    controller->lpVtbl->put_Bounds(controller, bounds);
    controller->lpVtbl->put_IsVisible(controller, FALSE);
    ICoreWebView2Controller2* controller2 = nullptr;
    ASSERT_EQ(S_OK,
        controller->lpVtbl->QueryInterface(
            controller, IID_ICoreWebView2Controller2, reinterpret_cast<void**>(&controller2)));
    COREWEBVIEW2_COLOR black = {255, 0, 0, 0};
    EXPECT_EQ(S_OK, controller2->lpVtbl->put_DefaultBackgroundColor(controller2, black));
    COREWEBVIEW2_COLOR half = {128, 0, 0, 0};
    // The first number is the alpha value. The component takes a background that is fully opaque
    // or fully transparent, so 128 is refused, while 255 before it was accepted. The refused call
    // must still appear in the log.
    EXPECT_EQ(E_INVALIDARG, controller2->lpVtbl->put_DefaultBackgroundColor(controller2, half));
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(S_OK, view_->lpVtbl->get_Settings(view_, &settings));
    settings->lpVtbl->put_IsStatusBarEnabled(settings, FALSE);
    settings->lpVtbl->put_AreDevToolsEnabled(settings, FALSE);
    EchoObject echo = {&kEchoVtbl, 0, 0};
    VARIANT object;
    V_VT(&object) = VT_DISPATCH;
    V_DISPATCH(&object) = reinterpret_cast<IDispatch*>(&echo);
    EXPECT_EQ(S_OK, view_->lpVtbl->AddHostObjectToScript(view_, L"geraet", &object));
    controller->lpVtbl->MoveFocus(controller, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    controller->lpVtbl->Close(controller);
    // The number after an object's name is its variant type, 9 for a dispatch object. The mapping
    // is given only up to the host here because a scratch path follows; the whole line is checked
    // after this list.
    ExpectLinesInOrder({
        "CreateCoreWebView2Controller",
        "get_CoreWebView2",
        "SetVirtualHostNameToFolderMapping tb.example ",
        "put_Bounds 0 0 1264 801",
        "put_IsVisible 0",
        "put_DefaultBackgroundColor 255 0 0 0",
        "put_DefaultBackgroundColor 128 0 0 0",
        "get_Settings",
        "put_IsStatusBarEnabled 0",
        "put_AreDevToolsEnabled 0",
        "AddHostObjectToScript geraet 9",
        "MoveFocus 0",
        "Close",
    });
    EXPECT_TRUE(HasLine("SetVirtualHostNameToFolderMapping tb.example " + Narrow(folder_) + "\\www 1")) << LogText();
    // After Close the controller refuses work.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_STATE), controller->lpVtbl->put_IsVisible(controller, TRUE));
}

TEST_F(TestBrowser, EventsNeverRaisedAreAcceptedAndLogged)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    ICoreWebView2Environment* environment = Environment();
    ASSERT_NE(nullptr, environment);
    EventRegistrationToken token = {};
    // A null handler is accepted because the event is never raised. What counts is that a token
    // comes back, since a host keeps it for the removal.
    ASSERT_EQ(S_OK, controller->lpVtbl->add_GotFocus(controller, nullptr, &token));
    EXPECT_NE(0, token.value);
    EXPECT_EQ(S_OK, controller->lpVtbl->remove_GotFocus(controller, token));
    EXPECT_TRUE(HasLine("remove_GotFocus " + std::to_string(token.value))) << LogText();
    EventRegistrationToken second = {};
    ASSERT_EQ(S_OK, view_->lpVtbl->add_ContentLoading(view_, nullptr, &second));
    // Tokens come from one counter for all objects, so a token of the controller and one of the
    // view differ as well.
    EXPECT_NE(token.value, second.value);
    EXPECT_EQ(S_OK, environment->lpVtbl->add_NewBrowserVersionAvailable(environment, nullptr, &token));
    ExpectLinesInOrder({"add_GotFocus", "remove_GotFocus", "add_ContentLoading", "add_NewBrowserVersionAvailable"});
    // After Close the controller and view refuse them too; the environment has no Close.
    controller->lpVtbl->Close(controller);
    // Refusal after Close covers adding and removing alike. The call is logged before it is
    // refused, which the last check of this test confirms with the add_SourceChanged made on a
    // closed view.
    const HRESULT closed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    EXPECT_EQ(closed, controller->lpVtbl->add_LostFocus(controller, nullptr, &token));
    EXPECT_EQ(closed, controller->lpVtbl->remove_LostFocus(controller, token));
    EXPECT_EQ(closed, view_->lpVtbl->add_SourceChanged(view_, nullptr, &token));
    EXPECT_EQ(closed, view_->lpVtbl->remove_ContentLoading(view_, second));
    EXPECT_EQ(S_OK, environment->lpVtbl->remove_NewBrowserVersionAvailable(environment, token));
    EXPECT_TRUE(HasLine("add_SourceChanged")) << LogText();
}

TEST_F(TestBrowser, PageSeesItsWorldAndHostObjects)
{
    // JScript's own calls: the page reaches the object itself, synchronously under both names.
    SetEnvironmentVariableW(L"VANTOREL_TB_PROTOCOL", L"script");
    // The protocol variable is already set here, before the page begins. In this mode the
    // asynchronous name also answers with the plain value, so the page can join it to a string
    // directly.
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    EchoObject echo = {&kEchoVtbl, 0, 0};
    VARIANT object;
    V_VT(&object) = VT_DISPATCH;
    V_DISPATCH(&object) = reinterpret_cast<IDispatch*>(&echo);
    ASSERT_EQ(S_OK, view_->lpVtbl->AddHostObjectToScript(view_, L"geraet", &object));
    // The parts test the page reader: properties of the address, both names of the host object, a
    // script inside a comment that must not run, a tag in capitals and a script file. The call of
    // undefinedName ends only its own script element; the file and the last script still run.
    WritePage("<script>\n"
              "testbrowser.log('href=' + location.href);\n"
              "testbrowser.log('search=' + location.search);\n"
              "testbrowser.log('window=' + (window === this));\n"
              "testbrowser.log('sync=' + chrome.webview.hostObjects.sync.geraet.echo('a'));\n"
              "testbrowser.log('async=' + window.chrome.webview.hostObjects.geraet.echo('b'));\n"
              "function ruhe() { return 'ruhig'; }\n"
              "</script>\n"
              "<!-- <script>testbrowser.log('in a comment');</script> -->\n"
              "<SCRIPT type=\"text/javascript\">testbrowser.log('second ' + typeof ruhe); undefinedName();</SCRIPT>\n"
              "<script src=\"lib/extra.js\"></script>\n"
              "<script>testbrowser.log('after an error');</script>");
    ASSERT_TRUE(WriteTestFile(folder_ + L"\\www\\lib\\extra.js", "testbrowser.log('from src');\n"));
    // The query must not become part of the file name: index.html is loaded, while location.search
    // still gives "?stumm".
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html?stumm"));
    ExpectLinesInOrder({
        "page href=https://tb.example/index.html?stumm",
        "page search=?stumm",
        "page window=true",
        "page sync=echo:a",
        "page async=echo:b",
        "page second function",
        "script-error ",
        "page from src",
        "page after an error",
        "navigation-completed https://tb.example/index.html?stumm 1",
    });
    EXPECT_EQ(-1, LineIndex("page in a comment")) << LogText();
    // One call by each of the two names, and none for probing or for reading the member.
    EXPECT_EQ(2, echo.calls);
    EXPECT_TRUE(echo.lastFlags & DISPATCH_METHOD) << echo.lastFlags;
    // The hook the host runs on close: a function of the page, through window.
    EXPECT_EQ(L"\"ruhig\"", Execute(L"window.ruhe&&ruhe()"));
    // A missing file is an empty page; its address is still the page's.
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/missing.html"));
    EXPECT_TRUE(HasLine("navigation-completed https://tb.example/missing.html 0")) << LogText();
    // The function belonged to the page before. A new page starts with a new engine, so
    // window.ruhe is undefined there and the expression gives null.
    EXPECT_EQ(L"null", Execute(L"window.ruhe&&ruhe()"));
    EXPECT_EQ(L"\"https://tb.example/missing.html\"", Execute(L"location.href"));
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, HostObjectsAreCalledAsTheRuntimeCallsThem)
{
    // Each line makes one kind of call and logs what came back, so a wrong conversion is found by
    // the missing line. The strict comparisons matter: an empty result must be null itself and
    // true a real boolean. Both failing calls are caught, since an exception that escaped would
    // end the script.
    const char* const page = "<script>\n"
                             "var r = chrome.webview.hostObjects.sync.rec;\n"
                             "function tell(t) { testbrowser.log(t); }\n"
                             "tell('types ' + r.m('types', 5, 2.5, -7, null, undefined, true));\n"
                             "tell('str ' + r.m('str'));\n"
                             "tell('bool ' + (r.m('bool') === true));\n"
                             "tell('null ' + (r.m('null') === null) + ' ' + (r.m('empty') === null) + ' ' +"
                             " (r.nothing === null));\n"
                             "tell('obj ' + r.m('obj').m('str'));\n"
                             "try { r.fail(); tell('fail none'); } catch (e) {"
                             " tell('fail ' + e.message + ' ' + (e instanceof Error)); }\n"
                             "try { r.unknown(); tell('unknown none'); } catch (e) { tell('unknown ' + e.message); }\n"
                             "</script>";
    for (bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "with type information" : "without type information");
        // Which members are methods the runtime reads from the type library; the Chromium
        // engine does not, and calls every object as one without type information.
        if (typed && Chromium())
            continue;
        ICoreWebView2Controller* controller = Controller();
        ASSERT_NE(nullptr, controller);
        // A fresh recorder in each round, so that the list starts empty and its first entries
        // belong to the first call of the page.
        RecorderObject rec = {&kRecVtbl, typed, false, nullptr, {}};
        VARIANT object;
        V_VT(&object) = VT_DISPATCH;
        V_DISPATCH(&object) = reinterpret_cast<IDispatch*>(&rec);
        ASSERT_EQ(S_OK, view_->lpVtbl->AddHostObjectToScript(view_, L"rec", &object));
        WritePage(page);
        ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
        ExpectLinesInOrder({
            "page types 8,3=5,5,3=-7,0,0,11",
            "page str text",
            "page bool true",
            "page null true true true",
            "page obj text",
            "page fail Invalid number of parameters. (0x8002000E) true",
            "page unknown Unknown name. (0x80020006)",
        });
        // The first three entries cover the page's first call. The end is limited by the length of
        // the list, so that a page that made fewer calls fails the comparison instead of reading
        // past the end.
        std::vector<std::string> first(rec.calls.begin(), rec.calls.begin() + std::min<size_t>(3, rec.calls.size()));
        int read = LineIndex("host-call rec.m 2 0");
        int call = LineIndex("host-call rec.m 1 7");
        if (typed) {
            // With type information the call goes out directly as a method with its seven
            // arguments. The third entry is already the name lookup of the next call: ids are
            // asked for again and not remembered.
            EXPECT_EQ((std::vector<std::string>{"names m", "invoke 1 1 7", "names m"}), first);
            EXPECT_EQ(-1, read) << LogText();
            EXPECT_NE(-1, call) << LogText();
        } else {
            // The member read as a property, then its value called with the arguments.
            EXPECT_EQ((std::vector<std::string>{"names m", "invoke 1 2 0", "value 0 1 7"}), first);
            EXPECT_NE(-1, read) << LogText();
            // The two lines must be neighbours, so nothing else may reach the host between the
            // reading of the member and the call of its value.
            EXPECT_EQ(read + 1, call) << LogText();
        }
        controller->lpVtbl->Close(controller);
        // The second round looks for the first position of the same lines and waits for the same
        // address. Lines left by the first round would answer both.
        DeleteFileW(logPath_.c_str());
    }
}

TEST_P(TestBrowserPage, TheAsynchronousProxyAnswersThenablesThatSettleAfterTheScript)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    RecorderObject rec = {&kRecVtbl, false, false, nullptr, {}};
    ASSERT_EQ(S_OK, AddRecorder(&rec));
    // The script starts several calls and then logs "script end" while they are all open. The
    // first chain returns another thenable from its handler, and the next then must receive that
    // one's value, true, and not the thenable. The failures go through both forms of handler, the
    // second argument of then and catch.
    WritePage("<script>\n"
              "function tell(t) { testbrowser.log(t); }\n"
              "var a = chrome.webview.hostObjects.rec;\n"
              "tell('distinct ' + (a !== chrome.webview.hostObjects.sync.rec));\n"
              "var p = a.m('str');\n"
              "tell('thenable ' + typeof p.then + ' ' + typeof p['catch']);\n"
              "p.then(function (v) { tell('resolved ' + v); return a.m('bool'); })"
              ".then(function (v) { tell('chained ' + v); });\n"
              "a.fail().then(function () { tell('fail resolved'); }, function (e) { tell('rejected ' + e.message); });\n"
              "a.unknown()['catch'](function (e) { tell('caught ' + e.message); });\n"
              "a.m('obj').then(function (o) { return o.m('str'); }).then(function (v) { tell('object ' + v); });\n"
              "tell('script end');\n"
              "</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // These two lines end the chains that need a second host call, made only after the first one
    // was answered. The single calls that are rejected were queued before those, so their lines
    // are there as well when the wait ends.
    ASSERT_TRUE(PumpUntil([&] { return HasLine("page object text") && HasLine("page chained true"); })) << LogText();
    EXPECT_TRUE(HasLine("page distinct true")) << LogText();
    EXPECT_TRUE(HasLine("page thenable function function")) << LogText();
    EXPECT_TRUE(HasLine("page resolved text")) << LogText();
    EXPECT_TRUE(HasLine("page rejected Invalid number of parameters. (0x8002000E)")) << LogText();
    EXPECT_TRUE(HasLine("page caught Unknown name. (0x80020006)")) << LogText();
    EXPECT_FALSE(HasLine("page fail resolved")) << LogText();
    // Nothing reached the host while the script ran.
    int end = LineIndex("page script end");
    EXPECT_NE(-1, end);
    // The first host call must come after the script's last line. Calls made inside the script
    // would block the page, which is what the asynchronous proxy exists to avoid.
    EXPECT_LT(end, LineIndex("host-call rec.m 2 0")) << LogText();
    // JScript's page loads whole before any task; a real page's load may end after a call.
    if (!Chromium()) {
        EXPECT_LT(LineIndex("navigation-completed https://tb.example/index.html 1"), LineIndex("page resolved text"))
            << LogText();
    }
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, ExecuteScriptReportsJson)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    WritePage("<script>var answer = 42;</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // The value of a script is that of its last expression. 42 / 8 gives 5.25; 1 / 0 is infinite,
    // which JSON cannot express, and becomes null. In the string case the script's value is a, a
    // quote, b, one backslash, c and a line break, and the JSON escapes the quote, the backslash
    // and the line break again.
    const struct {
        const wchar_t* script;
        const wchar_t* json;
    } cases[] = {
        {L"answer", L"42"},
        {L"answer / 8", L"5.25"},
        {L"-answer", L"-42"},
        {L"'a\"b\\\\c\\n'", L"\"a\\\"b\\\\c\\n\""},
        {L"answer == 42", L"true"},
        {L"answer != 42", L"false"},
        {L"undefined", L"null"},
        {L"null", L"null"},
        {L"(function () {})()", L"null"},
        {L"1 / 0", L"null"},
        {L"throw new Error('kaputt')", L"null"},
        {L"window.ruhe&&ruhe()", L"null"},
        {L"var twice = answer * 2; twice + 1", L"85"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.script));
        EXPECT_EQ(std::wstring(c.json), Execute(c.script));
    }
    EXPECT_NE(-1, LineIndex("ExecuteScript window.ruhe&&ruhe()")) << LogText();
    bool thrown = false;
    // The prefix with its blank has 13 characters. The text after it differs between the engines,
    // so only the message that the script threw is looked for in it.
    for (const std::string& line : Log())
        thrown = thrown || (line.compare(0, 13, "script-error ") == 0 && line.find("kaputt") != std::string::npos);
    EXPECT_TRUE(thrown) << LogText();
    // Objects go through the engine's JSON, which the language version asked for brings.
    EXPECT_EQ(L"\"object\"", Execute(L"typeof JSON"));
    EXPECT_EQ(L"{\"a\":1,\"b\":[true,\"x\"]}", Execute(L"({a: 1, b: [true, 'x']})"));
    // A null handler is allowed; the script still runs.
    EXPECT_EQ(S_OK, view_->lpVtbl->ExecuteScript(view_, L"answer = 7", nullptr));
    // Scripts run in the order in which they were handed over. No completion announces the one
    // before, but seeing 7 here proves that it ran first.
    EXPECT_EQ(L"7", Execute(L"answer"));
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, HoldKeepsTheRunningScriptFromCompleting)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    WritePage("<script>function ruhe() { testbrowser.log('ruhe'); testbrowser.hold(); }</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // The wait is cut to 500 ms because no completion may come. The log line checked next tells a
    // held script from one that never ran.
    EXPECT_EQ(L"(none)", Execute(L"window.ruhe&&ruhe()", 500));
    EXPECT_TRUE(HasLine("page ruhe")) << LogText();
    // Only that script: the next completes.
    EXPECT_EQ(L"3", Execute(L"1 + 2"));
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, CrashIsReportedToEveryHandlerAfterTheScriptReturned)
{
    const struct {
        const char* call;
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    } cases[] = {{"testbrowser.crash()", COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED},
        {"testbrowser.crash(1)", COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ICoreWebView2Controller* controller = Controller();
        ASSERT_NE(nullptr, controller);
        FailedHandler first = {&kFailedVtbl, 0, COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, nullptr};
        // A copy with the same table but its own record. Both are registered, so the test sees
        // that the event reaches each handler once and does not stop after the first.
        FailedHandler second = first;
        EventRegistrationToken token = {};
        ASSERT_EQ(S_OK,
            view_->lpVtbl->add_ProcessFailed(
                view_, reinterpret_cast<ICoreWebView2ProcessFailedEventHandler*>(&first), &token));
        ASSERT_EQ(S_OK,
            view_->lpVtbl->add_ProcessFailed(
                view_, reinterpret_cast<ICoreWebView2ProcessFailedEventHandler*>(&second), &token));
        // The script goes on after asking for the crash. "after" must still be logged, because the
        // failure is carried out only once the script has returned.
        WritePage(std::string("<script>testbrowser.log('before'); ") + c.call + "; testbrowser.log('after');</script>");
        ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
        ASSERT_TRUE(PumpUntil([&] { return first.calls > 0 && second.calls > 0; })) << LogText();
        EXPECT_EQ(1, first.calls);
        EXPECT_EQ(1, second.calls);
        EXPECT_EQ(c.kind, first.kind);
        EXPECT_EQ(view_, first.sender);
        int after = LineIndex("page after");
        int failed = LineIndex("process-failed " + std::to_string(c.kind));
        EXPECT_NE(-1, after) << LogText();
        EXPECT_LT(after, failed) << LogText();
        controller->lpVtbl->Close(controller);
    }
}

TEST_P(TestBrowserPage, ThePageOutlivesTheFailuresTheRuntimeRecoversFrom)
{
    const struct {
        int kind;
        // The result of typeof alive after the failure: "undefined" if the page's script went with
        // the process, "string" if the page lives on. Only kinds 0 and 1 end the page. The number
        // 42 shows that a kind the component does not know is passed on unchanged and harms
        // nothing.
        const wchar_t* alive;
    } cases[] = {{0, L"\"undefined\""}, {1, L"\"undefined\""}, {2, L"\"string\""}, {3, L"\"string\""},
        {4, L"\"string\""}, {5, L"\"string\""}, {6, L"\"string\""}, {7, L"\"string\""}, {8, L"\"string\""},
        {9, L"\"string\""}, {42, L"\"string\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ICoreWebView2Controller* controller = Controller();
        ASSERT_NE(nullptr, controller);
        FailedHandler handler = {&kFailedVtbl, 0, COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, nullptr};
        EventRegistrationToken token = {};
        ASSERT_EQ(S_OK,
            view_->lpVtbl->add_ProcessFailed(
                view_, reinterpret_cast<ICoreWebView2ProcessFailedEventHandler*>(&handler), &token));
        // The failure is asked for while the page loads, from the script that has just set alive.
        // The variable therefore existed in each case before the failure was handled.
        WritePage("<script>var alive = 'yes'; testbrowser.crash(" + std::to_string(c.kind) + ");</script>");
        ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
        ASSERT_TRUE(PumpUntil([&] { return handler.calls > 0; })) << LogText();
        EXPECT_EQ(c.kind, int(handler.kind));
        // The browser or the page's renderer gone takes the page's script with it.
        EXPECT_EQ(std::wstring(c.alive), Execute(L"typeof alive"));
        controller->lpVtbl->Close(controller);
    }
}

TEST_P(TestBrowserPage, NavigationStartingHandlersCanCancel)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    NavigationHandler guard = {&kNavVtbl, {}};
    EventRegistrationToken token = {};
    ASSERT_EQ(S_OK,
        view_->lpVtbl->add_NavigationStarting(
            view_, reinterpret_cast<ICoreWebView2NavigationStartingEventHandler*>(&guard), &token));
    WritePage("<script>testbrowser.log('start');</script>");
    WritePage("<script>testbrowser.log('other page');</script>", L"other.html");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // The wait also ends on a cancelled navigation, so its success says nothing about loading. The
    // log line and the unchanged address after it show that the guard stopped it.
    ASSERT_TRUE(NavigateAndWait(L"https://elsewhere.example/"));
    EXPECT_TRUE(HasLine("navigation-cancelled https://elsewhere.example/")) << LogText();
    EXPECT_EQ(L"\"https://tb.example/index.html\"", Execute(L"location.href"))
        << "a cancelled navigation loads nothing";
    // The page's own navigations, user-initiated or not, pass the same handlers.
    EXPECT_EQ(L"null", Execute(L"testbrowser.navigate('https://elsewhere.example/x', true)"));
    EXPECT_TRUE(PumpUntil([&] { return HasLine("navigation-cancelled https://elsewhere.example/x"); })) << LogText();
    EXPECT_EQ(L"null", Execute(L"testbrowser.navigate('other.html')"));
    EXPECT_TRUE(PumpUntil([&] { return HasLine("page other page"); })) << LogText();
    // The host's own navigations are user-initiated, as Microsoft documents for the API's.
    std::vector<std::wstring> expected = {L"https://tb.example/index.html 1", L"https://elsewhere.example/ 1",
        L"https://elsewhere.example/x 1", L"https://tb.example/other.html 0"};
    // The sizes are compared first and the loop stops at the shorter list, so a missing or surplus
    // navigation is reported by both checks without an access beyond the end.
    EXPECT_EQ(expected.size(), guard.seen.size());
    for (size_t i = 0; i < expected.size() && i < guard.seen.size(); ++i)
        EXPECT_EQ(expected[i], guard.seen[i]);
    // Removed, the handler is not called again.
    EXPECT_EQ(S_OK, view_->lpVtbl->remove_NavigationStarting(view_, token));
    ASSERT_TRUE(NavigateAndWait(L"https://elsewhere.example/again"));
    // The address would have been cancelled and recorded by the guard. An unchanged size shows
    // that a removed handler takes no part any more.
    EXPECT_EQ(expected.size(), guard.seen.size());
    controller->lpVtbl->Close(controller);
}

// The arguments tell a navigation's kind through _3; testbrowser.history raises the history's
// and the reload's to the page's own address, and a navigation not cancelled loads again.
TEST_P(TestBrowserPage, NavigationArgsTellTheKindAndHistoryRaisesIt)
{
    for (const wchar_t* faults : {L"", L"old-navigation-args"}) {
        SCOPED_TRACE(Narrow(faults));
        Faults(faults);
        // The log goes on across both rounds: this round's lines begin here.
        size_t first = Log().size();
        ICoreWebView2Controller* controller = Controller();
        ASSERT_NE(nullptr, controller);
        // Cancels history steps and reloads where it can see the kind. The two rounds thereby end
        // differently: with kinds these navigations are stopped, without them each one loads the
        // page again.
        KindHandler handler = {&kKindVtbl, {}, true};
        EventRegistrationToken token = {};
        ASSERT_EQ(S_OK,
            view_->lpVtbl->add_NavigationStarting(
                view_, reinterpret_cast<ICoreWebView2NavigationStartingEventHandler*>(&handler), &token));
        WritePage("<script>testbrowser.log('loaded ' + location.href);</script>");
        // Each step ends in a navigation cancelled or completed (a real page's loads take their time).
        auto ended = [&] {
            // Counts the navigations of this round that are over, by either kind of line.
            // Searching for the mere presence of a line would not do, because the steps repeat one
            // address and the first round wrote the same lines.
            std::vector<std::string> lines = Log();
            size_t count = 0;
            for (size_t i = first; i < lines.size(); ++i)
                count += lines[i].rfind("navigation-cancelled ", 0) == 0 || lines[i].rfind("navigation-completed ", 0) == 0;
            return count;
        };
        EXPECT_EQ(S_OK, view_->lpVtbl->Navigate(view_, L"https://tb.example/index.html?a"));
        ASSERT_TRUE(PumpUntil([&] { return ended() > 0; })) << LogText();
        // The first four steps keep the page's address, and the last one leaves it. The second
        // reload omits its argument and must be logged and reported as not started by the user.
        const struct {
            const wchar_t* call;
            const char* historyLine;
        } steps[] = {
            {L"testbrowser.history('back', true)", "history back 1"},
            {L"testbrowser.history('forward', false)", "history forward 0"},
            {L"testbrowser.history('reload', true)", "history reload 1"},
            {L"testbrowser.history('reload')", "history reload 0"},
            {L"testbrowser.navigate('index.html?b', true)", nullptr},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(Narrow(step.call));
            size_t before = handler.seen.size();
            size_t endedBefore = ended();
            EXPECT_EQ(L"null", Execute(step.call));
            // Waits for both signs: the handler was called and the navigation it decided on has
            // ended. Starting the next step earlier could mix its lines with those of a load that
            // is still running.
            ASSERT_TRUE(PumpUntil([&] { return handler.seen.size() > before && ended() > endedBefore; })) << LogText();
            if (step.historyLine) {
                EXPECT_TRUE(HasLine(step.historyLine)) << LogText();
            }
        }
        bool kinds = !*faults;
        // The first entry is the host's own navigation, and the other five follow the steps. With
        // kinds the list reads new document, two history steps, two reloads, new document. Without
        // them the kind is "none", but the user flag must be the same.
        std::vector<std::string> expected = {kinds ? "2 1" : "none 1", kinds ? "1 1" : "none 1",
            kinds ? "1 0" : "none 0", kinds ? "0 1" : "none 1", kinds ? "0 0" : "none 0", kinds ? "2 1" : "none 1"};
        EXPECT_EQ(expected, handler.seen);
        // Cancelled, the history's steps load nothing; without the kinds every one reloads.
        std::vector<std::string> lines = Log();
        size_t reloads = 0;
        size_t cancelled = 0;
        for (size_t i = first; i < lines.size(); ++i) {
            reloads += lines[i] == "page loaded https://tb.example/index.html?a";
            cancelled += lines[i] == "navigation-cancelled https://tb.example/index.html?a";
        }
        // The first load logs the line once. With kinds the four history steps are cancelled,
        // which makes 1 load and 4 cancellations. Without them all four load again, which makes 1
        // + 4 = 5 loads and no cancellation.
        EXPECT_EQ(kinds ? 1u : 5u, reloads) << LogText();
        EXPECT_EQ(kinds ? 4u : 0u, cancelled) << LogText();
        EXPECT_TRUE(PumpUntil([&] { return HasLine("page loaded https://tb.example/index.html?b"); })) << LogText();
        EXPECT_EQ(L"\"threw\"", Execute(L"(function() { try { testbrowser.history('sideways', true); return 'no'; }"
                                          L" catch (e) { return 'threw'; } })()"))
            << "only back, forward and reload";
        EXPECT_EQ(S_OK, view_->lpVtbl->remove_NavigationStarting(view_, token));
        controller->lpVtbl->Close(controller);
    }
}

// testbrowser.closeWindow raises WindowCloseRequested after the current script, with the
// view as sender; nothing closes by itself.
TEST_P(TestBrowserPage, CloseWindowRaisesWindowCloseRequestedAfterTheScript)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    // The last member starts as a pointer that is not null, so the check for null arguments
    // further down cannot pass by accident.
    CloseRequestHandler handler = {&kCloseRequestVtbl, 0, nullptr, reinterpret_cast<IUnknown*>(1)};
    EventRegistrationToken token = {};
    ASSERT_EQ(S_OK,
        view_->lpVtbl->add_WindowCloseRequested(
            view_, reinterpret_cast<ICoreWebView2WindowCloseRequestedEventHandler*>(&handler), &token));
    WritePage("<script>testbrowser.log('start');</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // The comma expression asks for the close first, then logs, then gives 1. The order of the log
    // lines afterwards shows that the event waited for the script's end although it was asked for
    // before "after" was logged.
    EXPECT_EQ(L"1", Execute(L"testbrowser.closeWindow(), testbrowser.log('after'), 1"));
    ASSERT_TRUE(PumpUntil([&] { return handler.calls > 0; })) << LogText();
    EXPECT_EQ(1, handler.calls);
    EXPECT_EQ(view_, handler.sender);
    EXPECT_EQ(nullptr, handler.args);
    ExpectLinesInOrder({"add_WindowCloseRequested", "page after", "window-close-requested"});
    EXPECT_EQ(L"\"https://tb.example/index.html\"", Execute(L"location.href")) << "the page stays";
    EXPECT_EQ(S_OK, view_->lpVtbl->remove_WindowCloseRequested(view_, token));
    EXPECT_EQ(L"null", Execute(L"testbrowser.closeWindow()"));
    // With the handler removed its count can no longer signal the event, so the test counts the
    // log lines and waits for the second one. Only after that does an unchanged count of calls
    // mean something.
    EXPECT_TRUE(PumpUntil([&] {
        size_t raised = 0;
        for (const std::string& line : Log())
            raised += line == "window-close-requested";
        return raised == 2;
    })) << LogText();
    EXPECT_EQ(1, handler.calls) << "a removed handler was called";
    controller->lpVtbl->Close(controller);
}

TEST_F(TestBrowser, SettingsUpToTheSixthAreKeptAndLoggedAndOldSettingsLacksTheLaterFour)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(S_OK, view_->lpVtbl->get_Settings(view_, &settings));
    const IID* later[] = {&IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5,
        &IID_ICoreWebView2Settings6};
    // The empty list comes second and so switches the fault off again before the sixth interface
    // is asked for below. The settings object stays the same, which shows that the fault is read
    // at each query.
    for (const wchar_t* faults : {L"old-settings", L""}) {
        SCOPED_TRACE(Narrow(faults));
        Faults(faults);
        void* two = nullptr;
        EXPECT_EQ(S_OK, settings->lpVtbl->QueryInterface(settings, IID_ICoreWebView2Settings2, &two));
        for (const IID* iid : later) {
            void* out = reinterpret_cast<void*>(1);
            HRESULT hr = settings->lpVtbl->QueryInterface(settings, *iid, &out);
            EXPECT_EQ(*faults ? E_NOINTERFACE : S_OK, hr);
            // The newer interfaces extend the older ones in a single table, so each accepted query
            // must answer the same address as the first.
            EXPECT_EQ(*faults ? nullptr : static_cast<void*>(settings), out);
        }
    }
    ICoreWebView2Settings6* six = nullptr;
    ASSERT_EQ(S_OK, settings->lpVtbl->QueryInterface(settings, IID_ICoreWebView2Settings6, reinterpret_cast<void**>(&six)));
    // Everything is on by default, as in the component.
    BOOL value = FALSE;
    EXPECT_EQ(S_OK, six->lpVtbl->get_AreBrowserAcceleratorKeysEnabled(six, &value));
    EXPECT_TRUE(value);
    EXPECT_EQ(S_OK, six->lpVtbl->put_AreBrowserAcceleratorKeysEnabled(six, FALSE));
    EXPECT_EQ(S_OK, six->lpVtbl->put_IsGeneralAutofillEnabled(six, FALSE));
    EXPECT_EQ(S_OK, six->lpVtbl->put_IsPasswordAutosaveEnabled(six, FALSE));
    EXPECT_EQ(S_OK, six->lpVtbl->put_IsPinchZoomEnabled(six, FALSE));
    EXPECT_EQ(S_OK, six->lpVtbl->put_IsSwipeNavigationEnabled(six, FALSE));
    EXPECT_EQ(S_OK, six->lpVtbl->put_UserAgent(six, L"agent"));
    EXPECT_EQ(S_OK, six->lpVtbl->get_AreBrowserAcceleratorKeysEnabled(six, &value));
    EXPECT_FALSE(value);
    // Set to the opposite of the expected value first. A getter that reported success without
    // writing anything would otherwise pass on the FALSE left by the check before.
    value = TRUE;
    EXPECT_EQ(S_OK, six->lpVtbl->get_IsSwipeNavigationEnabled(six, &value));
    EXPECT_FALSE(value);
    LPWSTR agent = nullptr;
    EXPECT_EQ(S_OK, six->lpVtbl->get_UserAgent(six, &agent));
    EXPECT_EQ(std::wstring(L"agent"), agent ? agent : L"(null)");
    CoTaskMemFree(agent);
    ExpectLinesInOrder({"put_AreBrowserAcceleratorKeysEnabled 0", "put_IsGeneralAutofillEnabled 0",
        "put_IsPasswordAutosaveEnabled 0", "put_IsPinchZoomEnabled 0", "put_IsSwipeNavigationEnabled 0",
        "put_UserAgent agent", "get_AreBrowserAcceleratorKeysEnabled", "get_IsSwipeNavigationEnabled"});
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, OpenWindowRaisesNewWindowRequestedAndTellsWhetherAPopupWouldOpen)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    NewWindowHandler handler = {&kNewWinVtbl, 0, nullptr, {}};
    EventRegistrationToken token = {};
    ASSERT_EQ(S_OK,
        view_->lpVtbl->add_NewWindowRequested(
            view_, reinterpret_cast<ICoreWebView2NewWindowRequestedEventHandler*>(&handler), &token));
    WritePage("<script>testbrowser.log('start');</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // The third case gives a relative address and expects the resolved one in the log and in the
    // record. The log's last word is the outcome: "popup" when the handler did nothing, "handled"
    // for Handled as well as for a NewWindow.
    const struct {
        int answer;
        const wchar_t* call;
        const char* line;
        const wchar_t* seen;
    } cases[] = {
        {0, L"testbrowser.openWindow('https://example.com/a', true)", "new-window https://example.com/a popup",
            L"https://example.com/a 1"},
        {1, L"testbrowser.openWindow('https://example.com/b', false)", "new-window https://example.com/b handled",
            L"https://example.com/b 0"},
        {2, L"testbrowser.openWindow('other.html', true)", "new-window https://tb.example/other.html handled",
            L"https://tb.example/other.html 1"},
    };
    handler.newWindow = view_;
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.call));
        handler.answer = c.answer;
        size_t before = handler.seen.size();
        EXPECT_EQ(L"null", Execute(c.call));
        ASSERT_TRUE(PumpUntil([&] { return HasLine(c.line); })) << LogText();
        // Exactly one entry more per call, so neither a doubled event nor one left over from the
        // case before goes unnoticed.
        ASSERT_EQ(before + 1, handler.seen.size());
        EXPECT_EQ(std::wstring(c.seen), handler.seen.back());
    }
    EXPECT_TRUE(HasLine("put_NewWindow view")) << LogText();
    // Nothing was navigated; removed, the handler is not called again.
    EXPECT_EQ(L"\"https://tb.example/index.html\"", Execute(L"location.href"));
    EXPECT_EQ(S_OK, view_->lpVtbl->remove_NewWindowRequested(view_, token));
    EXPECT_EQ(L"null", Execute(L"testbrowser.openWindow('https://example.com/c', true)"));
    ASSERT_TRUE(PumpUntil([&] { return HasLine("new-window https://example.com/c popup"); })) << LogText();
    // Still the three entries of the cases. With no handler left nobody takes the request, and the
    // log reports the fourth window as a popup.
    EXPECT_EQ(3u, handler.seen.size());
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, KeyRaisesAcceleratorKeyPressedAndTellsWhatTheBrowserWouldDo)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    KeyHandler handler = {&kKeyVtbl, false, false, {}, nullptr};
    EventRegistrationToken token = {};
    ASSERT_EQ(S_OK,
        controller->lpVtbl->add_AcceleratorKeyPressed(
            controller, reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventHandler*>(&handler), &token));
    WritePage("<script>testbrowser.log('start');</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(S_OK, view_->lpVtbl->get_Settings(view_, &settings));
    ICoreWebView2Settings3* three = nullptr;
    ASSERT_EQ(S_OK, settings->lpVtbl->QueryInterface(settings, IID_ICoreWebView2Settings3, reinterpret_cast<void**>(&three)));
    // The last number of the line tells whether the browser would still act: it is 1 only if the
    // setting is on and the handler did not withhold the key. Key 82 is withheld and gives 0, and
    // key 117 has the setting off and gives 0. Key 115 is handled and still gives 1, because
    // Handled does not change this number.
    const struct {
        bool setting, handle, keep;
        const wchar_t* call;
        const char* seen;
        const char* line;
    } cases[] = {
        {true, false, false, L"testbrowser.key(116)", "0 116 alt=0 ctrl=0 shift=0 lparam29=0",
            "accelerator 116 handled 0 browser 1"},
        {true, false, true, L"testbrowser.key(82, false, true)", "0 82 alt=0 ctrl=1 shift=0 lparam29=0",
            "accelerator 82 handled 0 browser 0"},
        {true, true, false, L"testbrowser.key(115, true)", "2 115 alt=1 ctrl=0 shift=0 lparam29=1",
            "accelerator 115 handled 1 browser 1"},
        {true, false, false, L"testbrowser.key(73, false, true, true)", "0 73 alt=0 ctrl=1 shift=1 lparam29=0",
            "accelerator 73 handled 0 browser 1"},
        {false, false, false, L"testbrowser.key(117)", "0 117 alt=0 ctrl=0 shift=0 lparam29=0",
            "accelerator 117 handled 0 browser 0"},
        {false, true, false, L"testbrowser.key(115, true, false, false, true)",
            "2 115 alt=1 ctrl=0 shift=0 lparam29=1 repeat lparam30=1 was=1", "accelerator 115 handled 1 browser 0"},
        {false, false, false, L"testbrowser.key(65, false, false, false, false)", "0 65 alt=0 ctrl=0 shift=0 lparam29=0",
            "accelerator 65 handled 0 browser 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.call));
        three->lpVtbl->put_AreBrowserAcceleratorKeysEnabled(three, c.setting ? TRUE : FALSE);
        handler.handle = c.handle;
        handler.keepFromBrowser = c.keep;
        size_t before = handler.seen.size();
        EXPECT_EQ(L"null", Execute(c.call));
        // The lines of the cases all differ, so finding one proves that this case's key has been
        // delivered and not an earlier one.
        ASSERT_TRUE(PumpUntil([&] { return HasLine(c.line); })) << LogText();
        ASSERT_EQ(before + 1, handler.seen.size());
        EXPECT_EQ(c.seen, handler.seen.back());
        EXPECT_EQ(controller, handler.sender);
        // The modifiers were held for the handlers only.
        EXPECT_FALSE(GetKeyState(VK_CONTROL) < 0);
    }
    EXPECT_EQ(S_OK, controller->lpVtbl->remove_AcceleratorKeyPressed(controller, token));
    controller->lpVtbl->Close(controller);
}

TEST_F(TestBrowser, BusyProfileAndHangingControllerFaults)
{
    const struct {
        const wchar_t* faults;
        // What the creation returns against what the callback reports later. The busy faults let
        // two attempts fail and the third succeed, the "always" forms never give way, and the
        // "sync" forms refuse in the call without a callback.
        HRESULT calls[3];   // what each of three creations returns at once
        HRESULT reported[3]; // what each callback reports (E_PENDING: no callback)
    } cases[] = {
        {L"env-busy", {S_OK, S_OK, S_OK},
            {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), HRESULT_FROM_WIN32(ERROR_INVALID_STATE), S_OK}},
        {L"env-busy-always", {S_OK, S_OK, S_OK},
            {HRESULT_FROM_WIN32(ERROR_BUSY), HRESULT_FROM_WIN32(ERROR_BUSY), HRESULT_FROM_WIN32(ERROR_BUSY)}},
        {L"env-busy-sync",
            {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
                HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
            {E_PENDING, E_PENDING, E_PENDING}},
    };
    // Pins down the two codes as numbers. HRESULT_FROM_WIN32 puts 0x8007 in front of the system's
    // code, so 5023 becomes 0x8007139F and 170 becomes 0x800700AA.
    EXPECT_EQ(HRESULT(0x8007139F), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
    EXPECT_EQ(HRESULT(0x800700AA), HRESULT_FROM_WIN32(ERROR_BUSY));
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.faults));
        Faults(c.faults);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EnvironmentHandler handler = {&kEnvVtbl, 0, E_PENDING, nullptr};
            EXPECT_EQ(c.calls[i], loader_.create(nullptr, nullptr, nullptr,
                reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(&handler)));
            // Where no callback is due the wait runs its full 300 ms, after which the handler must
            // still hold a count of 0 and E_PENDING.
            PumpUntil([&] { return handler.calls > 0; }, c.reported[i] == E_PENDING ? 300 : kPumpTimeoutMs);
            EXPECT_EQ(c.reported[i] == E_PENDING ? 0 : 1, handler.calls);
            EXPECT_EQ(c.reported[i], handler.result);
            EXPECT_EQ(c.reported[i] == S_OK, handler.environment != nullptr);
        }
    }
    // The controller's creation, on one environment: the same profile, held by an old browser.
    const struct {
        const wchar_t* faults;
        HRESULT calls[3];
        HRESULT reported[3];
    } controllerCases[] = {
        {L"controller-busy", {S_OK, S_OK, S_OK},
            {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), HRESULT_FROM_WIN32(ERROR_INVALID_STATE), S_OK}},
        {L"controller-busy-always", {S_OK, S_OK, S_OK},
            {HRESULT_FROM_WIN32(ERROR_BUSY), HRESULT_FROM_WIN32(ERROR_BUSY), HRESULT_FROM_WIN32(ERROR_BUSY)}},
        {L"controller-busy-sync",
            {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), HRESULT_FROM_WIN32(ERROR_INVALID_STATE),
                HRESULT_FROM_WIN32(ERROR_INVALID_STATE)},
            {E_PENDING, E_PENDING, E_PENDING}},
    };
    for (const auto& c : controllerCases) {
        SCOPED_TRACE(Narrow(c.faults));
        // The environment has to be created without the fault; it is switched on only afterwards.
        // All three controller attempts then go to the same environment, which shows that a failed
        // attempt does not use it up.
        Faults(L"");
        ICoreWebView2Environment* environment = Environment();
        ASSERT_NE(nullptr, environment);
        Faults(c.faults);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            ControllerHandler handler = {&kCtlVtbl, 0, E_PENDING, nullptr};
            EXPECT_EQ(c.calls[i],
                environment->lpVtbl->CreateCoreWebView2Controller(environment, parent_,
                    reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(&handler)));
            PumpUntil([&] { return handler.calls > 0; }, c.reported[i] == E_PENDING ? 300 : kPumpTimeoutMs);
            EXPECT_EQ(c.reported[i] == E_PENDING ? 0 : 1, handler.calls);
            EXPECT_EQ(c.reported[i], handler.result);
            EXPECT_EQ(c.reported[i] == S_OK, handler.controller != nullptr);
            if (handler.controller)
                handler.controller->lpVtbl->Close(handler.controller);
        }
    }
    Faults(L"controller-hang");
    ICoreWebView2Environment* environment = Environment();
    ASSERT_NE(nullptr, environment);
    ControllerHandler handler = {&kCtlVtbl, 0, E_PENDING, nullptr};
    EXPECT_EQ(S_OK,
        environment->lpVtbl->CreateCoreWebView2Controller(environment, parent_,
            reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(&handler)));
    // Here the time-out is the expected end: the call was accepted, and nothing comes afterwards.
    // The handler may leave scope after this because the completion is withheld for good.
    EXPECT_FALSE(PumpUntil([&] { return handler.calls > 0; }, 1000)) << "the completion came";
    EXPECT_TRUE(HasLine("CreateCoreWebView2Controller")) << LogText();
}

TEST_F(TestBrowser, ChildWindowFillsTheBoundsAndFollowsVisibility)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    // Looks for the child by its window class, since the interface gives no handle. The window
    // exists by now because the controller has been delivered.
    HWND child = FindWindowExW(parent_, nullptr, L"VantorelTestBrowserView", nullptr);
    ASSERT_NE(nullptr, child);
    // Edges and not sizes: the child has to be 300 wide and 200 high, placed at 10, 20 in the
    // parent.
    RECT bounds = {10, 20, 310, 220};
    controller->lpVtbl->put_Bounds(controller, bounds);
    RECT rect = {};
    GetWindowRect(child, &rect);
    // GetWindowRect answers screen coordinates, while the bounds are in the parent's client area.
    // Both corners of the rectangle are converted at once as two points.
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(10, rect.left);
    EXPECT_EQ(20, rect.top);
    EXPECT_EQ(310, rect.right);
    EXPECT_EQ(220, rect.bottom);
    // Reads the child's own style bit. The parent is never shown, so IsWindowVisible would be
    // false here whatever the child's state.
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE);
    controller->lpVtbl->put_IsVisible(controller, FALSE);
    EXPECT_FALSE(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE);
    controller->lpVtbl->put_IsVisible(controller, TRUE);
    EXPECT_TRUE(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE);
    controller->lpVtbl->Close(controller);
    // Close has to destroy the window and not merely hide it, so the handle kept from before is no
    // longer a window.
    EXPECT_FALSE(IsWindow(child));
    EXPECT_TRUE(HasLine("Close")) << LogText();
}

// A line of the test's own in the test browser's log, between the page's.
void AppendLog(const std::wstring& path, const std::string& line)
{
    // Opened for appending only, and shared for reading and writing, because the test browser
    // writes to the same file. Each write goes to the current end, whatever was added since the
    // file was opened.
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    DWORD written = 0;
    // The text and its line break go out in one write, so that no line of the test browser can
    // come between them.
    std::string text = line + "\n";
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// A page that keeps queueing work (a later() loop) holds back none of the host's own
// messages: a posted one waits behind one task at most, and the host's timers still fire,
// although the queue hands them out only while nothing posted waits.
TEST_F(TestBrowser, TasksTakeTurnsWithTheHostsMessages)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    // Each step queues the next one, so the page always has work waiting and the queue never runs
    // dry. The numbers in the lines let the test wait until the loop has run for a long time.
    WritePage("<script>var steps = 0;\n"
              "function step() { testbrowser.log('step ' + ++steps); testbrowser.later(step); }\n"
              "step();</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // Long enough for a queue that lets the page's tasks pile up ahead of the host's.
    ASSERT_TRUE(PumpUntil([&] { return HasLine("page step 2000"); })) << LogText();

    // Static because the window procedure must be a lambda without captures to become a plain
    // function pointer. They keep their values when the test is repeated in one process, hence the
    // assignments that follow.
    static std::wstring s_log;
    static int s_handled, s_timerFired;
    s_log = logPath_;
    s_handled = s_timerFired = 0;
    // A window for messages only, standing for the host's own. It shares the thread and its queue
    // with the test browser's tasks, and that competition is what is measured.
    HWND host = CreateWindowExW(0, L"STATIC", L"host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, host);
    SetWindowLongPtrW(host, GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(static_cast<WNDPROC>([](HWND window, UINT message, WPARAM wParam, LPARAM lParam)
                                                            -> LRESULT {
            // The counter is raised at each message, but only the first one writes a line. Later
            // ones would add markers that stepsBetween does not expect.
            if (message == WM_APP && s_handled++ == 0)
                AppendLog(s_log, "host message handled");
            if (message == WM_TIMER && s_timerFired++ == 0)
                AppendLog(s_log, "host timer fired");
            return DefWindowProcW(window, message, wParam, lParam);
        })));
    // Written before the message is posted, so that each page step after this line ran while the
    // message was already waiting or about to be.
    AppendLog(logPath_, "host message posted");
    PostMessageW(host, WM_APP, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return s_handled > 0; }));
    AppendLog(logPath_, "host timer set");
    SetTimer(host, 1, 50, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return s_timerFired > 0; }, 5000)) << "the timer never fired";
    KillTimer(host, 1);
    DestroyWindow(host);
    // Closed before counting, which ends the page's loop. The log then no longer grows while it is
    // read.
    controller->lpVtbl->Close(controller);

    // The page's steps between each pair of the test's lines.
    auto stepsBetween = [&](const std::string& from, const std::string& to) {
        // Stays at -1 until the first marker is seen, and the counting begins with the line after
        // it. The lines "host message posted", one page step and "host message handled" give 1. If
        // either marker is missing the answer is -1, which the checks for at least 0 refuse.
        int steps = -1;
        for (const std::string& line : Log()) {
            if (line == from)
                steps = 0;
            else if (line == to)
                return steps;
            else if (steps >= 0 && line.compare(0, 10, "page step ") == 0)
                ++steps;
        }
        return -1;
    };
    int beforeMessage = stepsBetween("host message posted", "host message handled");
    EXPECT_LE(0, beforeMessage) << LogText();
    EXPECT_GE(1, beforeMessage) << "the posted message waited behind " << beforeMessage << " tasks";
    EXPECT_LE(0, stepsBetween("host timer set", "host timer fired")) << "the timer fired in order";
}

// ---- both engines: strings at the size limit, the host's loop inside a call ----

TEST_P(TestBrowserPage, StringsOfAnyLengthCrossWholeThroughBothProxies)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    RecorderObject rec = {&kRecVtbl, false, false, nullptr, {}};
    ASSERT_EQ(S_OK, AddRecorder(&rec));
    // Sends the long string both ways through each proxy. For the pattern that Answer builds, the
    // characters at 0, at 25 and at the end are "a", "z" and "!", so the line ends in "az!". The
    // variable is set to null before the asynchronous part, which lets the engine give up the
    // first copy.
    WritePage("<script>\n"
              "function tell(t) { testbrowser.log(t); }\n"
              "var r = chrome.webview.hostObjects.sync.rec, a = chrome.webview.hostObjects.rec;\n"
              "var s = r.m('big');\n"
              "tell('sync ' + s.length + ' ' + s.charAt(0) + s.charAt(25) + s.charAt(s.length - 1));\n"
              "tell('sync back ' + r.m('length', s));\n"
              "s = null;\n"
              "a.m('big').then(function (v) { tell('async ' + v.length + ' ' + v.charAt(v.length - 1));"
              " return a.m('length', v); }).then(function (v) { tell('async back ' + v); });\n"
              "</script>");
    // The page's load waits for its synchronous calls, which take long on a busy machine.
    ASSERT_EQ(S_OK, view_->lpVtbl->Navigate(view_, L"https://tb.example/index.html"));
    // The last line of the page's chain, so the others are there when it appears. Two minutes are
    // allowed because several copies of 80 MB pass between page and host.
    ASSERT_TRUE(PumpUntil([&] { return HasLine("page async back 41943040!"); }, 120000)) << LogText();
    EXPECT_TRUE(HasLine("page sync 41943040 az!")) << LogText();
    EXPECT_TRUE(HasLine("page sync back 41943040!")) << LogText();
    EXPECT_TRUE(HasLine("page async 41943040 !")) << LogText();
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, WhileASynchronousCallRunsTheHostsMessageLoopRuns)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    RecorderObject rec = {&kRecVtbl, false, false, nullptr, {}};
    ASSERT_EQ(S_OK, AddRecorder(&rec));
    // The page stands still inside the synchronous call while the host object pumps messages until
    // its timer fires. "timer fired" between the two other lines shows that the thread's messages
    // were served and the call still came back with its answer.
    WritePage("<script>testbrowser.log('before'); testbrowser.log(chrome.webview.hostObjects.sync.rec.m('pump'));"
              " testbrowser.log('after');</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    ExpectLinesInOrder({"page before", "host-call rec.m 1 1", "page timer fired", "page after"});
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserPage, WithScriptsOffThePagesScriptsDoNotRunButExecuteScriptDoes)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    ICoreWebView2Settings* settings = nullptr;
    ASSERT_EQ(S_OK, view_->lpVtbl->get_Settings(view_, &settings));
    // Set before the navigation, because the setting is to hold for the page that is loaded next.
    ASSERT_EQ(S_OK, settings->lpVtbl->put_IsScriptEnabled(settings, FALSE));
    WritePage("<script>testbrowser.log('ran'); var mine = 1;</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // Scripts that the host runs are not the page's own and must still work. That mine is
    // undefined proves that the page's script did not run at all, and not merely that its log line
    // is missing.
    EXPECT_EQ(L"3", Execute(L"1 + 2"));
    EXPECT_EQ(L"\"undefined\"", Execute(L"typeof mine"));
    EXPECT_FALSE(HasLine("page ran")) << LogText();
    controller->lpVtbl->Close(controller);
}

// One channel, in order: what the host answered reaches the page before a later ExecuteScript runs.
TEST_P(TestBrowserPage, AnAsynchronousAnswerReachesThePageBeforeALaterExecuteScript)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    RecorderObject rec = {&kRecVtbl, false, false, nullptr, {}};
    ASSERT_EQ(S_OK, AddRecorder(&rec));
    WritePage("<script>var got = 'none';\n"
              "function ask() { chrome.webview.hostObjects.rec.m('str').then(function (v) { got = v; }); }</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        // The recorder keeps the entries of earlier rounds, so the wait counts from here. One call
        // leaves three: the name lookup, the reading of m and the call of its value.
        size_t before = rec.calls.size();
        // Resets got in each round, so that the text left by the round before cannot pass for this
        // round's answer.
        EXPECT_EQ(L"null", Execute(L"got = 'none'; ask()"));
        // This wait ends as soon as the host was called, when its answer may still be on the way
        // to the page. No further wait follows on purpose: the next script alone has to find the
        // answer delivered.
        ASSERT_TRUE(PumpUntil([&] { return rec.calls.size() >= before + 3; })) << LogText();
        EXPECT_EQ(L"\"text\"", Execute(L"got"));
    }
    controller->lpVtbl->Close(controller);
}

// ---- the Chromium engine: a real page ----

TEST_P(TestBrowserChromium, ThePagesOwnNavigationsPassTheHandlersAndOnlyTheAPIsAreUserInitiated)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    NavigationHandler guard = {&kNavVtbl, {}};
    EventRegistrationToken token = {};
    ASSERT_EQ(S_OK,
        view_->lpVtbl->add_NavigationStarting(
            view_, reinterpret_cast<ICoreWebView2NavigationStartingEventHandler*>(&guard), &token));
    // Offers the ways in which a real page leaves its address: two links, one of them to a host
    // that is not mapped, and a form whose field becomes part of the new address.
    WritePage("<a id='other' href='other.html'>other</a> <a id='away' href='https://elsewhere.example/link'>away</a>\n"
              "<form id='form' action='form.html'><input name='q' value='1'></form>\n"
              "<script>testbrowser.log('index');</script>");
    WritePage("<script>testbrowser.log('other');</script>", L"other.html");
    WritePage("<script>testbrowser.log('form ' + location.search);</script>", L"form.html");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // The result is not compared here or in the other steps that make the page navigate; what
    // counts is the log line that follows.
    Execute(L"location.href = 'https://elsewhere.example/script'");
    ASSERT_TRUE(PumpUntil([&] { return HasLine("navigation-cancelled https://elsewhere.example/script"); }))
        << LogText();
    Execute(L"document.getElementById('away').click()");
    ASSERT_TRUE(PumpUntil([&] { return HasLine("navigation-cancelled https://elsewhere.example/link"); }))
        << LogText();
    EXPECT_EQ(L"\"https://tb.example/index.html\"", Execute(L"location.href")) << "a cancelled navigation loads nothing";
    Execute(L"document.getElementById('other').click()");
    ASSERT_TRUE(PumpUntil([&] { return HasLine("navigation-completed https://tb.example/other.html 1"); }))
        << LogText();
    EXPECT_TRUE(HasLine("page other")) << LogText();
    DeleteFileW(logPath_.c_str()); // the first load's lines would answer the wait at once
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    Execute(L"document.getElementById('form').submit()");
    ASSERT_TRUE(PumpUntil([&] { return HasLine("page form ?q=1"); })) << LogText();
    // Only the two navigations made through the API carry " 1". The clicks and the form are
    // started by script and count as the page's own, with " 0". The form's address has its field
    // appended as ?q=1.
    std::vector<std::wstring> expected = {L"https://tb.example/index.html 1", L"https://elsewhere.example/script 0",
        L"https://elsewhere.example/link 0", L"https://tb.example/other.html 0", L"https://tb.example/index.html 1",
        L"https://tb.example/form.html?q=1 0"};
    EXPECT_EQ(expected, guard.seen);
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserChromium, NewWindowsOfTheRealPageAreAskedForAndNeverOpened)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    NewWindowHandler handler = {&kNewWinVtbl, 0, nullptr, {}};
    EventRegistrationToken token = {};
    ASSERT_EQ(S_OK,
        view_->lpVtbl->add_NewWindowRequested(
            view_, reinterpret_cast<ICoreWebView2NewWindowRequestedEventHandler*>(&handler), &token));
    WritePage("<a id='blank' href='pop.html' target='_blank'>pop</a> <a id='plain' href='plain.html'>plain</a>\n"
              "<form id='form' action='form.html' target='_blank'></form>\n"
              "<script>testbrowser.log('index');</script>");
    WritePage("<script>testbrowser.log('opened');</script>", L"pop.html");
    WritePage("<script>testbrowser.log('opened');</script>", L"plain.html");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // Different ways to ask for a window: window.open, a link and a form with the target _blank, a
    // click with Ctrl held and a frame's own open. The answers alternate so that "popup" and
    // "handled" both occur with real pages.
    const struct {
        int answer;
        const wchar_t* script;
        const char* line;
    } cases[] = {
        {0, L"window.open('https://example.com/w') === null", "new-window https://example.com/w popup"},
        {1, L"document.getElementById('blank').click()", "new-window https://tb.example/pop.html handled"},
        {0,
            L"document.getElementById('plain').dispatchEvent(new MouseEvent('click', "
            L"{bubbles: true, cancelable: true, ctrlKey: true}))",
            "new-window https://tb.example/plain.html popup"},
        {0, L"document.getElementById('form').submit()", "new-window https://tb.example/form.html popup"},
        // A frame's own window.open, which no prelude replaces: the window is closed as it opens.
        {1,
            L"var f = document.createElement('iframe'); document.body.appendChild(f);"
            L" f.contentWindow.open('https://example.com/f') !== null",
            "new-window https://example.com/f handled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.script));
        handler.answer = c.answer;
        Execute(c.script);
        ASSERT_TRUE(PumpUntil([&] { return HasLine(c.line); })) << LogText();
    }
    std::vector<std::wstring> expected = {L"https://example.com/w 0", L"https://tb.example/pop.html 0",
        L"https://tb.example/plain.html 0", L"https://tb.example/form.html 0", L"https://example.com/f 0"};
    EXPECT_EQ(expected, handler.seen);
    EXPECT_EQ(L"\"https://tb.example/index.html\"", Execute(L"location.href"));
    // Both pages that could have opened would log this line. Its absence shows that no window was
    // loaded, also where the request was left unanswered and counted as a popup.
    EXPECT_FALSE(HasLine("page opened")) << LogText();
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserChromium, TheMappedFolderIsServedAsTheRuntimeServesIt)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    ASSERT_TRUE(WriteTestFile(folder_ + L"\\www\\style.css", "p {}\n"));
    ASSERT_TRUE(WriteTestFile(folder_ + L"\\www\\lib\\app.js", "var app = 1;\n"));
    ASSERT_TRUE(WriteTestFile(folder_ + L"\\www\\data.json", "{}\n"));
    ASSERT_TRUE(WriteTestFile(folder_ + L"\\www\\pic.png", std::string("\x89PNG\r\n\x1a\n", 8)));
    // Lies beside www and not in it. The addresses that climb out of the folder aim at this file,
    // so a 404 for them means that access was refused and not that there was nothing to find.
    ASSERT_TRUE(WriteTestFile(folder_ + L"\\secret.txt", "outside\n"));
    // The requests are synchronous, so the lines come in the order of the list and before the
    // page's load ends. A failed request throws and is reported as "failed", which keeps it apart
    // from a served answer with the status 404.
    WritePage("<script>\n"
              "function kind(u) { var x = new XMLHttpRequest(); x.open('GET', u, false);"
              " try { x.send(); } catch (e) { return 'failed'; }"
              " return x.status + ' ' + (x.status == 200 ? x.getResponseHeader('Content-Type') : ''); }\n"
              "var names = ['style.css', 'lib/app.js', 'data.json', 'pic.png', 'STYLE.CSS', 'lib/../style.css',"
              " 'missing.txt', 'lib', '../secret.txt', '..%2fsecret.txt', '%2e%2e/secret.txt',"
              " 'https://elsewhere.example/x'];\n"
              "for (var i = 0; i < names.length; i++) testbrowser.log(names[i] + ' ' + kind(names[i]));\n"
              "</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    // Names are found without regard to case, and a path that climbs but stays inside is served. A
    // browser resolves ../ and %2e%2e/ itself before asking, whereas ..%2f reaches the server as
    // written and must be refused there. A folder counts as missing, and a host without a mapping
    // fails altogether.
    ExpectLinesInOrder({
        "page style.css 200 text/css",
        "page lib/app.js 200 text/javascript",
        "page data.json 200 application/json",
        "page pic.png 200 image/png",
        "page STYLE.CSS 200 text/css",
        "page lib/../style.css 200 text/css",
        "page missing.txt 404",
        "page lib 404",
        "page ../secret.txt 404",
        "page ..%2fsecret.txt 404",
        "page %2e%2e/secret.txt 404",
        "page https://elsewhere.example/x failed",
        "navigation-completed https://tb.example/index.html 1",
    });
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserChromium, ConsoleAndScriptErrorsOfThePageAreLogged)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    // Three script elements, because the error in the second one ends only that element. The third
    // also shows that a real document is there, which the JScript page is not asked for.
    WritePage("<script>console.log('hello', 42); console.error('bad');</script>\n"
              "<script>undefinedName();</script>\n"
              "<script>testbrowser.log('after an error ' + typeof document.getElementById);</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    ExpectLinesInOrder({"console hello 42", "console bad", "script-error ReferenceError: undefinedName is not defined",
        "page after an error function", "navigation-completed https://tb.example/index.html 1"});
    controller->lpVtbl->Close(controller);
}

TEST_P(TestBrowserChromium, AModernPageAwaitsTheAsynchronousProxy)
{
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    RecorderObject rec = {&kRecVtbl, false, false, nullptr, {}};
    ASSERT_EQ(S_OK, AddRecorder(&rec));
    // Uses await on the results of the proxy, which therefore have to work as real thenables: for
    // a value, for an empty property, for an object whose own methods are awaited, for a rejection
    // caught by try, and for two calls at once.
    WritePage("<script>\n"
              "const tell = (t) => testbrowser.log(t);\n"
              "(async () => {\n"
              "  const rec = chrome.webview.hostObjects.rec;\n"
              "  tell(`str ${await rec.m('str')}`);\n"
              "  tell(`nothing ${await rec.nothing}`);\n"
              "  const inner = await rec.m('obj');\n"
              "  tell(`inner ${await inner.m('bool')}`);\n"
              "  try { await rec.fail(); } catch (e) { tell(`fail ${e.message}`); }\n"
              "  const [a, b] = await Promise.all([rec.m('str'), rec.m('types', 1)]);\n"
              "  tell(`all ${a} ${b}`);\n"
              "})();\n"
              "</script>");
    ASSERT_TRUE(NavigateAndWait(L"https://tb.example/index.html"));
    ASSERT_TRUE(PumpUntil([&] { return HasLine("page all text 8,3=1"); })) << LogText();
    // rec.nothing is read without a call, so the host sees flag 2 and no arguments. In the last
    // line "8,3=1" stands for a string and the integer 1, the arguments of the second call in
    // Promise.all.
    ExpectLinesInOrder({"page str text", "host-call rec.nothing 2 0", "page nothing null", "page inner true",
        "page fail Invalid number of parameters. (0x8002000E)", "page all text 8,3=1"});
    controller->lpVtbl->Close(controller);
}

// No bridge: the Chromium engine's page does not start, and the log says why.
TEST_F(TestBrowser, WithoutItsBridgeTheChromiumEnginesPageDoesNotStart)
{
    // Kept so that the end of the test can put it back. The other Chromium tests in this process
    // find their bridge through the same variable.
    std::wstring bridge = Variable(L"VANTOREL_TB_BRIDGE");
    SetEnvironmentVariableW(L"VANTOREL_TB_ENGINE", L"chromium");
    // Two ways to have no bridge: the variable is unset, or it names a port where nothing listens.
    // The second line is compared by its beginning, since further text follows the address.
    const struct {
        const wchar_t* bridge;
        const char* line;
    } cases[] = {
        {nullptr, "chromium-unavailable VANTOREL_TB_BRIDGE is not set"},
        {L"127.0.0.1:1", "chromium-unavailable no bridge at 127.0.0.1:1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetEnvironmentVariableW(L"VANTOREL_TB_BRIDGE", c.bridge);
        ICoreWebView2Controller* controller = Controller();
        ASSERT_NE(nullptr, controller);
        WritePage("<script>testbrowser.log('ran');</script>");
        // Navigates without NavigateAndWait because a completion line is not what is waited for.
        // The call itself succeeds, and the failure shows up later, in the log.
        ASSERT_EQ(S_OK, view_->lpVtbl->Navigate(view_, L"https://tb.example/index.html"));
        EXPECT_TRUE(PumpUntil([&] {
            for (const std::string& line : Log())
                if (line.compare(0, strlen(c.line), c.line) == 0)
                    return true;
            return false;
        })) << LogText();
        EXPECT_FALSE(HasLine("page ran")) << LogText();
        EXPECT_EQ(-1, LineIndex("navigation-completed https://tb.example/index.html 1")) << LogText();
        controller->lpVtbl->Close(controller);
    }
    // An empty text means that the variable was unset or unusable before, so it is removed again
    // and not set to an empty value.
    SetEnvironmentVariableW(L"VANTOREL_TB_BRIDGE", bridge.empty() ? nullptr : bridge.c_str());
    SetEnvironmentVariableW(L"VANTOREL_TB_ENGINE", nullptr);
}

// A bridge that goes away mid-page: played by the test itself, so that it runs without Chromium.
TEST_F(TestBrowser, AChromiumConnectionThatDropsIsReportedAsTheBrowserProcessGone)
{
    std::wstring bridge = Variable(L"VANTOREL_TB_BRIDGE");
    WSADATA data;
    ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 2), &data));
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(INVALID_SOCKET, listener);
    // The port stays 0, which lets the system choose a free one. getsockname below reads back the
    // number that the bridge variable then names.
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at));
    ASSERT_EQ(0, listen(listener, 1));
    int length = sizeof at;
    ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length));
    u_long nonBlocking = 1;
    // The listener must not block: accept is called from inside the wait's condition, on the very
    // thread whose messages the test browser needs in order to connect. A blocking call would stop
    // both sides.
    ioctlsocket(listener, FIONBIO, &nonBlocking);
    SetEnvironmentVariableW(L"VANTOREL_TB_BRIDGE", (L"127.0.0.1:" + std::to_wstring(ntohs(at.sin_port))).c_str());
    SetEnvironmentVariableW(L"VANTOREL_TB_ENGINE", L"chromium");
    ICoreWebView2Controller* controller = Controller();
    ASSERT_NE(nullptr, controller);
    // The starting kind is one that the test does not expect, so the check for
    // BROWSER_PROCESS_EXITED cannot pass on an unset value.
    FailedHandler handler = {&kFailedVtbl, 0, COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED, nullptr};
    EventRegistrationToken token = {};
    ASSERT_EQ(S_OK, view_->lpVtbl->add_ProcessFailed(
                        view_, reinterpret_cast<ICoreWebView2ProcessFailedEventHandler*>(&handler), &token));
    ASSERT_EQ(S_OK, view_->lpVtbl->Navigate(view_, L"https://tb.example/index.html"));
    // The DLL's first messages: the mapping and the navigation the handlers let through.
    SOCKET peer = INVALID_SOCKET;
    // Gathers what arrived over all rounds. A stream keeps no message borders, so the message
    // searched for may come in pieces or together with others.
    std::string received;
    EXPECT_TRUE(PumpUntil([&] {
        // First rounds: take the connection as soon as it is there. It is made non-blocking as
        // well, and reading starts with the next round.
        if (peer == INVALID_SOCKET) {
            peer = accept(listener, nullptr, nullptr);
            if (peer != INVALID_SOCKET)
                ioctlsocket(peer, FIONBIO, &nonBlocking);
            return false;
        }
        char buffer[4096];
        int got = recv(peer, buffer, sizeof buffer, 0);
        // A negative result usually means that nothing has arrived yet, and the next round tries
        // again. Only received bytes are added.
        if (got > 0)
            received.append(buffer, got);
        return received.find("\"op\":\"navigate\",\"url\":\"https://tb.example/index.html\"}\n") != std::string::npos;
    })) << received;
    // The mapping must have been sent as well, with the folder turned into a path that starts with
    // "/", since the bridge runs outside the Windows file names.
    EXPECT_NE(std::string::npos, received.find("{\"op\":\"setup\",\"mappings\":[{\"host\":\"tb.example\",\"folder\":\"/"))
        << received;
    // Up to here the connection stood, so no failure may have been reported. Without this check an
    // early report would be taken for the answer to the drop.
    EXPECT_EQ(0, handler.calls);
    // The drop itself: the test browser finds its connection closed in the middle of a page and
    // has to tell the host, once, in the same way as for a browser process that ended.
    closesocket(peer);
    EXPECT_TRUE(PumpUntil([&] { return handler.calls > 0; })) << LogText();
    EXPECT_EQ(1, handler.calls);
    EXPECT_EQ(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, handler.kind);
    EXPECT_TRUE(HasLine("process-failed 0")) << LogText();
    controller->lpVtbl->Close(controller);
    closesocket(listener);
    SetEnvironmentVariableW(L"VANTOREL_TB_BRIDGE", bridge.empty() ? nullptr : bridge.c_str());
    SetEnvironmentVariableW(L"VANTOREL_TB_ENGINE", nullptr);
}

} // namespace
