// The page: one JScript engine per page, hosted through IActiveScript. The page's script
// sees window (the global object), location.href and location.search, every host object
// as chrome.webview.hostObjects.sync.NAME and chrome.webview.hostObjects.NAME, and the
// object testbrowser (log, crash, hold, navigate), all built by a prelude before the
// page's own scripts run.
#include <math.h>

#include "testbrowser.h"

#include <initguid.h>

// The engine's class and interfaces; on x64 the parser interface is the 64-bit one.
DEFINE_GUID(CLSID_TbJScript, 0xf414c260, 0x6ac0, 0x11cf, 0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58);
DEFINE_GUID(IID_TbActiveScript, 0xbb1a2ae1, 0xa4f9, 0x11cf, 0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64);
DEFINE_GUID(IID_TbActiveScriptSite, 0xdb01a1e3, 0xa42b, 0x11cf, 0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64);
DEFINE_GUID(IID_TbActiveScriptProperty, 0x4954e0d0, 0xfbc7, 0x11d1, 0x84, 0x10, 0x00, 0x60, 0x08, 0xc3, 0xfb, 0xfc);
#ifdef _WIN64
// The 32-bit and 64-bit parser interfaces differ in the width of the source context argument of
// ParseScriptText, so the identifier must match the layout this build calls.
DEFINE_GUID(IID_TbActiveScriptParse, 0xc7ef7658, 0xe1ee, 0x480e, 0x97, 0xea, 0xd5, 0x2c, 0xb4, 0xd7, 0x6d, 0x17);
#else
DEFINE_GUID(IID_TbActiveScriptParse, 0xbb1a2ae2, 0xa4f9, 0x11cf, 0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64);
#endif

// Language versions that bring JSON and the other ES5 built-ins: the ES5 mode of Wine's
// engine, and JScript 5.8 of Windows.
#define TB_LANGUAGE_ES5 0x102
#define TB_LANGUAGE_5_8 2

// Names under which the engine asks Site_GetItemInfo for objects. A prefix followed by a host
// object's id, such as 7, is a valid identifier, so PublishScript can write it into code unquoted.
#define TB_PAGE_ITEM L"__testbrowser"
#define TB_HOST_ITEM_PREFIX L"__testbrowser_host_"
#define TB_ASYNC_ITEM_PREFIX L"__testbrowser_async_"

// Numbering starts at 1 because 0 is DISPID_VALUE, the default member. Page_GetIDsOfNames hands
// these out and Page_Invoke switches on them.
enum { DISPID_TB_LOG = 1, DISPID_TB_CRASH, DISPID_TB_HOLD, DISPID_TB_NAVIGATE, DISPID_TB_LATER, DISPID_TB_OPEN_WINDOW, DISPID_TB_KEY,
    DISPID_TB_HISTORY, DISPID_TB_CLOSE_WINDOW };

// The thenables of the asynchronous proxies, in the page's own engine (ES5 has no
// Promise): then and catch as a promise has them, callbacks always after the current
// script returned (through testbrowser.later), a thenable returned by a callback adopted.
static const WCHAR s_thenableScript[] =
    L"function __TestbrowserPromise() {}\n"
    L"function __testbrowser_thenable() {\n"
    L"  var state = 0, value, waiting = [], promise = new __TestbrowserPromise();\n"
    L"  function flush() {\n"
    L"    var list = waiting;\n"
    L"    waiting = [];\n"
    L"    for (var i = 0; i < list.length; i++) {\n"
    L"      var w = list[i], f = state == 1 ? w.ok : w.fail;\n"
    L"      if (typeof f != 'function') { w.next.settle(state, value); continue; }\n"
    L"      try { w.next.resolve(f(value)); } catch (e) { w.next.settle(2, e); }\n"
    L"    }\n"
    L"  }\n"
    L"  var self = {\n"
    L"    promise: promise,\n"
    L"    settle: function (s, v) {\n"
    L"      if (state) return;\n"
    L"      state = s; value = v;\n"
    L"      if (waiting.length) __testbrowser.later(flush);\n"
    L"    },\n"
    L"    resolve: function (v) {\n"
    L"      if (v instanceof __TestbrowserPromise)\n"
    L"        v.then(function (x) { self.settle(1, x); }, function (e) { self.settle(2, e); });\n"
    L"      else self.settle(1, v);\n"
    L"    },\n"
    L"    reject: function (message, code) { var e = new Error(message); e.number = code; self.settle(2, e); }\n"
    L"  };\n"
    L"  promise.then = function (ok, fail) {\n"
    L"    var next = __testbrowser_thenable();\n"
    L"    waiting.push({ok: ok, fail: fail, next: next});\n"
    L"    if (state) __testbrowser.later(flush);\n"
    L"    return next.promise;\n"
    L"  };\n"
    L"  promise['catch'] = function (fail) { return promise.then(undefined, fail); };\n"
    L"  return self;\n"
    L"}\n";

// SysFreeString accepts NULL, so this works on a structure that was zeroed and never filled. The
// callers zero it first for that reason.
static void FreeExceptionInfo(EXCEPINFO* info)
{
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
}

// The cast requires that the interface's table pointer is the first thing in TbScriptSite, since
// the engine is given the address of browser->site as the interface.
static TbBrowser* SiteOwner(IActiveScriptSite* This)
{
    return reinterpret_cast<TbScriptSite*>(This)->owner;
}

static TbBrowser* PageOwner(IDispatch* This)
{
    return reinterpret_cast<TbPageObject*>(This)->owner;
}

// ---- JSON ----

std::wstring TbJsonString(const std::wstring& text)
{
    // The result serves both as JSON and as a string literal pasted into the scripts that
    // TbStartPage and PublishScript build, so it must be valid as both.
    std::wstring json = L"\"";
    for (WCHAR c : text) {
        switch (c) {
        case L'"':
            json += L"\\\"";
            break;
        case L'\\':
            json += L"\\\\";
            break;
        case L'\n':
            json += L"\\n";
            break;
        case L'\r':
            json += L"\\r";
            break;
        case L'\t':
            json += L"\\t";
            break;
        case L'\b':
            json += L"\\b";
            break;
        case L'\f':
            json += L"\\f";
            break;
        default:
            if (c < 0x20 || c == 0x2028 || c == 0x2029) {
                WCHAR escape[8];
                swprintf(escape, 8, L"\\u%04x", (unsigned)c);
                json += escape;
            } else {
                json += c;
            }
        }
    }
    return json + L"\"";
}

// On FALSE the id must not be used.
static BOOL Member(IDispatch* object, const WCHAR* name, DISPID* id)
{
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    return SUCCEEDED(object->lpVtbl->GetIDsOfNames(object, IID_NULL, names, 1, LOCALE_USER_DEFAULT, id));
}

// The engine's own JSON.stringify of an object; empty when there is none or it fails.
static std::wstring StringifyObject(TbBrowser* browser, const VARIANT* value)
{
    std::wstring json;
    IDispatch* global = NULL;
    // A NULL item name asks the engine for its global object, where JSON lives.
    if (!browser->engine || FAILED(browser->engine->lpVtbl->GetScriptDispatch(browser->engine, NULL, &global)))
        return json;
    DISPID id;
    VARIANT jsonObject;
    VariantInit(&jsonObject);
    DISPPARAMS none = {NULL, NULL, 0, 0};
    // The conditions build on each other: id first holds the member JSON for the property read and
    // is then overwritten with the member stringify for the call below.
    if (Member(global, L"JSON", &id) &&
        SUCCEEDED(global->lpVtbl->Invoke(
            global, id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &jsonObject, NULL, NULL)) &&
        V_VT(&jsonObject) == VT_DISPATCH && V_DISPATCH(&jsonObject) &&
        Member(V_DISPATCH(&jsonObject), L"stringify", &id)) {
        VARIANT argument;
        VariantInit(&argument);
        VariantCopy(&argument, const_cast<VARIANT*>(value));
        DISPPARAMS one = {&argument, NULL, 1, 0};
        VARIANT text;
        VariantInit(&text);
        // stringify can run page code through a toJSON method. The raised counters make a nested
        // script's return see that the page is still busy.
        browser->scriptDepth++;
        g_tbScriptsRunning++;
        HRESULT result = V_DISPATCH(&jsonObject)
                             ->lpVtbl->Invoke(V_DISPATCH(&jsonObject), id, IID_NULL, LOCALE_USER_DEFAULT,
                                 DISPATCH_METHOD, &one, &text, NULL, NULL);
        browser->scriptDepth--;
        g_tbScriptsRunning--;
        // For a function, stringify returns undefined rather than a string; the result then stays
        // empty and TbJsonOf answers null.
        if (SUCCEEDED(result) && V_VT(&text) == VT_BSTR && V_BSTR(&text))
            json = V_BSTR(&text);
        VariantClear(&text);
        VariantClear(&argument);
    }
    VariantClear(&jsonObject);
    global->lpVtbl->Release(global);
    return json;
}

// Turns a script value into JSON text. Whatever has no JSON form, or fails to convert, becomes
// null, so the result is never empty.
std::wstring TbJsonOf(TbBrowser* browser, const VARIANT* value)
{
    VARIANT plain;
    VariantInit(&plain);
    // Engines may pass a variable by reference; this follows the reference and makes a copy of our
    // own, which is cleared at the end.
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(value))))
        return L"null";
    std::wstring json = L"null";
    switch (V_VT(&plain)) {
    case VT_BOOL:
        json = V_BOOL(&plain) ? L"true" : L"false";
        break;
    case VT_BSTR:
        // The stored length is used, so a string with a zero character inside is not cut short. A
        // NULL BSTR is an ordinary empty string.
        json = TbJsonString(V_BSTR(&plain) ? std::wstring(V_BSTR(&plain), SysStringLen(V_BSTR(&plain))) : L"");
        break;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL: {
        // The numeric types share one route through double, the number type of script: an integer
        // 5 and a double 5.0 both give "5". NaN and the infinities are not valid JSON and stay
        // null.
        VARIANT number;
        VariantInit(&number);
        if (SUCCEEDED(VariantChangeType(&number, &plain, 0, VT_R8)) && isfinite(V_R8(&number)))
            json = TbDouble(V_R8(&number));
        break;
    }
    case VT_DISPATCH: {
        std::wstring text = StringifyObject(browser, &plain);
        if (!text.empty())
            json = text;
        break;
    }
    default:
        break; // undefined, null and what JSON cannot hold
    }
    VariantClear(&plain);
    return json;
}

// ---- the page object "testbrowser" ----

static HRESULT STDMETHODCALLTYPE Page_QueryInterface(IDispatch* This, REFIID riid, void** ppvObject)
{
    return TbAnswer(This, riid, ppvObject, IsEqualIID(riid, IID_IDispatch));
}

static HRESULT STDMETHODCALLTYPE Page_GetTypeInfoCount(IDispatch*, UINT* count)
{
    *count = 0;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Page_GetTypeInfo(IDispatch*, UINT, LCID, ITypeInfo** typeInfo)
{
    *typeInfo = NULL;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE Page_GetIDsOfNames(IDispatch*, REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids)
{
    // Names are matched with their case, as script does: "log" is found, "Log" is not.
    static const struct {
        const WCHAR* name;
        DISPID id;
    } members[] = {{L"log", DISPID_TB_LOG}, {L"crash", DISPID_TB_CRASH}, {L"hold", DISPID_TB_HOLD},
        {L"navigate", DISPID_TB_NAVIGATE}, {L"later", DISPID_TB_LATER}, {L"openWindow", DISPID_TB_OPEN_WINDOW},
        {L"key", DISPID_TB_KEY}, {L"history", DISPID_TB_HISTORY}, {L"closeWindow", DISPID_TB_CLOSE_WINDOW}};
    // The first name is the member; the methods have no named arguments.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    for (const auto& member : members) {
        if (count >= 1 && wcscmp(names[0], member.name) == 0)
            ids[0] = member.id;
    }
    // With more than one name the call fails even if the first was found, because the others would
    // be named arguments.
    return count == 1 && ids[0] != DISPID_UNKNOWN ? S_OK : DISP_E_UNKNOWNNAME;
}

// What script's String(value) gives, for the values a page passes.
static std::wstring TextOf(const VARIANT* value)
{
    VARIANT plain;
    VariantInit(&plain);
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(value))))
        return L"";
    std::wstring text;
    switch (V_VT(&plain)) {
    case VT_EMPTY:
        text = L"undefined";
        break;
    case VT_NULL:
        text = L"null";
        break;
    case VT_BOOL:
        text = V_BOOL(&plain) ? L"true" : L"false";
        break;
    case VT_BSTR:
        text = V_BSTR(&plain) ? std::wstring(V_BSTR(&plain), SysStringLen(V_BSTR(&plain))) : L"";
        break;
    // Objects get a fixed text; their own toString is not called, so converting a value never runs
    // page code.
    case VT_DISPATCH:
    case VT_UNKNOWN:
        text = L"[object Object]";
        break;
    default: {
        VARIANT number;
        VariantInit(&number);
        // NaN is spelled out here because the C runtime prints it differently from script. A value
        // that does not convert gives an empty text.
        if (SUCCEEDED(VariantChangeType(&number, &plain, 0, VT_R8)))
            text = isnan(V_R8(&number)) ? L"NaN" : TbDouble(V_R8(&number));
        break;
    }
    }
    VariantClear(&plain);
    return text;
}

// Follows the OLE conversion rules, not those of script: the text "abc" cannot be converted and
// counts as FALSE, as does any other failure.
static BOOL TruthOf(const VARIANT* value)
{
    VARIANT truth;
    VariantInit(&truth);
    BOOL result = SUCCEEDED(VariantChangeType(&truth, const_cast<VARIANT*>(value), 0, VT_BOOL)) && V_BOOL(&truth);
    VariantClear(&truth);
    return result;
}

// Only queues the wish. Navigating directly would have TbStartPage close the engine whose script
// may be making this very call.
void TbQueuePageNavigation(TbBrowser* browser, BOOL newWindow, const std::wstring& address, BOOL user)
{
    TbTask task = {};
    task.kind = newWindow ? TB_TASK_NEW_WINDOW : TB_TASK_NAVIGATE;
    task.browser = browser;
    task.text = address;
    task.flag = user;
    TbQueue(task);
}

void TbQueueKey(TbBrowser* browser, long long key, BOOL alt, BOOL control, BOOL shift, BOOL repeat)
{
    TbTask task = {};
    task.kind = TB_TASK_KEY;
    task.browser = browser;
    task.number = key;
    // The four key states are packed into one number that the task's consumer must unpack by the
    // same bits: control with shift is 2 + 4 = 6.
    task.result = (alt ? 1 : 0) | (control ? 2 : 0) | (shift ? 4 : 0) | (repeat ? 8 : 0);
    TbQueue(task);
}

// An unknown kind returns an error and queues nothing. Back and forward share one navigation kind,
// so the text is kept to tell them apart.
HRESULT TbQueueHistory(TbBrowser* browser, const std::wstring& kind, BOOL user)
{
    TbTask task = {};
    task.kind = TB_TASK_HISTORY;
    task.browser = browser;
    if (kind == L"back" || kind == L"forward")
        task.number = COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD;
    else if (kind == L"reload")
        task.number = COREWEBVIEW2_NAVIGATION_KIND_RELOAD;
    else
        return E_INVALIDARG;
    task.text = kind;
    task.flag = user;
    TbQueue(task);
    return S_OK;
}

void TbQueueWindowClose(TbBrowser* browser)
{
    TbTask task = {};
    task.kind = TB_TASK_WINDOW_CLOSE;
    task.browser = browser;
    TbQueue(task);
}

static HRESULT STDMETHODCALLTYPE Page_Invoke(
    IDispatch* This, DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*)
{
    TbBrowser* browser = PageOwner(This);
    // The members are methods only; reading one as a property, without calling it, is refused.
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    UINT count = params ? params->cArgs : 0;
    // Arguments arrive last one first.
    const VARIANT* first = count >= 1 ? &params->rgvarg[count - 1] : NULL;
    // For key(65, true, false) cArgs is 3, so first is rgvarg[2], second is rgvarg[1] and third is
    // rgvarg[0]. A missing argument is a NULL pointer, which the cases below test before use.
    const VARIANT* second = count >= 2 ? &params->rgvarg[count - 2] : NULL;
    const VARIANT* third = count >= 3 ? &params->rgvarg[count - 3] : NULL;
    const VARIANT* fourth = count >= 4 ? &params->rgvarg[count - 4] : NULL;
    const VARIANT* fifth = count >= 5 ? &params->rgvarg[count - 5] : NULL;
    // Leaves VT_EMPTY in the result, so script sees undefined from these methods.
    if (result)
        VariantInit(result);
    switch (member) {
    case DISPID_TB_LOG: {
        std::wstring text = first ? TextOf(first) : std::wstring(L"undefined");
        TbLog(L"page " + text);
        browser->lastPageLine = text;
        TbRepaint(browser);
        return S_OK;
    }
    case DISPID_TB_CRASH: {
        VARIANT kind;
        VariantInit(&kind);
        // Only notes the request; ScriptReturned queues the failure once the outermost script of
        // the page has ended. Without a usable argument the kind is 0.
        browser->crashRequested = TRUE;
        browser->crashKind = 0;
        if (first && SUCCEEDED(VariantChangeType(&kind, const_cast<VARIANT*>(first), 0, VT_I4)))
            browser->crashKind = V_I4(&kind);
        return S_OK;
    }
    case DISPID_TB_HOLD:
        browser->holdRequested = TRUE;
        return S_OK;
    case DISPID_TB_NAVIGATE:
    case DISPID_TB_OPEN_WINDOW:
        if (!first)
            return DISP_E_BADPARAMCOUNT;
        // A relative address is resolved now, against the page that asked, because
        // browser->address may have changed by the time the task runs.
        TbQueuePageNavigation(browser, member == DISPID_TB_OPEN_WINDOW, TbResolveAddress(browser->address, TextOf(first)),
                              second ? TruthOf(second) : FALSE);
        return S_OK;
    case DISPID_TB_KEY: {
        VARIANT key;
        VariantInit(&key);
        if (!first || FAILED(VariantChangeType(&key, const_cast<VARIANT*>(first), 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
        TbQueueKey(browser, V_I4(&key), second && TruthOf(second), third && TruthOf(third), fourth && TruthOf(fourth),
                   fifth && TruthOf(fifth));
        return S_OK;
    }
    case DISPID_TB_HISTORY:
        // A call without a kind passes an empty text, which TbQueueHistory refuses as an invalid
        // argument.
        return TbQueueHistory(browser, first ? TextOf(first) : std::wstring(), second ? TruthOf(second) : FALSE);
    case DISPID_TB_CLOSE_WINDOW:
        TbQueueWindowClose(browser);
        return S_OK;
    case DISPID_TB_LATER: {
        // Only an object passed directly is accepted as a callback; anything else is a type
        // mismatch.
        if (!first || V_VT(first) != VT_DISPATCH || !V_DISPATCH(first))
            return DISP_E_TYPEMISMATCH;
        TbTask task = {};
        task.kind = TB_TASK_LATER;
        task.browser = browser;
        task.handler = reinterpret_cast<IUnknown*>(V_DISPATCH(first));
        // TbClosePage raises pageNumber, so this number shows whether the page that registered the
        // callback is still the current one.
        task.number = browser->pageNumber;
        TbQueue(task);
        return S_OK;
    }
    }
    return DISP_E_MEMBERNOTFOUND;
}

static IDispatchVtbl MakePageObjectVtbl(void)
{
    IDispatchVtbl table = {};
    table.QueryInterface = Page_QueryInterface;
    table.AddRef = TbStaticAddRef;
    table.Release = TbStaticRelease;
    table.GetTypeInfoCount = Page_GetTypeInfoCount;
    table.GetTypeInfo = Page_GetTypeInfo;
    table.GetIDsOfNames = Page_GetIDsOfNames;
    table.Invoke = Page_Invoke;
    return table;
}

// The table is filled by a function call during static initialization, so another file's static
// initializers must not rely on it.
static const IDispatchVtbl s_pageObjectVtbl = MakePageObjectVtbl();
const IDispatchVtbl* const g_tbPageObjectVtbl = &s_pageObjectVtbl;

// ---- the script site ----

static HRESULT STDMETHODCALLTYPE Site_QueryInterface(IActiveScriptSite* This, REFIID riid, void** ppvObject)
{
    return TbAnswer(This, riid, ppvObject, IsEqualIID(riid, IID_TbActiveScriptSite));
}

static HRESULT STDMETHODCALLTYPE Site_GetLCID(IActiveScriptSite*, LCID* lcid)
{
    *lcid = LOCALE_USER_DEFAULT;
    return S_OK;
}

// Built from the id rather than the object's name, which need not be a valid identifier.
// Registration, the published script and the lookup in Site_GetItemInfo must agree on this form.
static std::wstring HostItemName(long long id)
{
    return TB_HOST_ITEM_PREFIX + TbNumber(id);
}

// The engine calls this to turn an item name used in a script into an object. The item returned
// carries a reference that the engine releases.
static HRESULT STDMETHODCALLTYPE Site_GetItemInfo(
    IActiveScriptSite* This, LPCOLESTR name, DWORD mask, IUnknown** item, ITypeInfo** typeInfo)
{
    TbBrowser* browser = SiteOwner(This);
    if (item)
        *item = NULL;
    if (typeInfo)
        *typeInfo = NULL;
    // No type information exists for the items, so a request for it fails even when the object is
    // wanted as well.
    if (mask & SCRIPTINFO_ITYPEINFO)
        return TYPE_E_ELEMENTNOTFOUND;
    IUnknown* found = NULL;
    if (wcscmp(name, TB_PAGE_ITEM) == 0)
        found = reinterpret_cast<IUnknown*>(&browser->page);
    const TbHostObject* host = NULL;
    BOOL async = FALSE;
    // Each host object answers to two item names, one for the synchronous and one for the
    // asynchronous form. Both lead to the same object; the flag only chooses which kind of proxy
    // is made.
    for (const TbHostObject& object : browser->hostObjects) {
        if (HostItemName(object.id) == name)
            host = &object;
        if (TB_ASYNC_ITEM_PREFIX + TbNumber(object.id) == name) {
            host = &object;
            async = TRUE;
        }
    }
    // An object registered with a NULL pointer ends up as not found.
    if (host)
        found = V_UNKNOWN(&host->value);
    if (!found)
        return TYPE_E_ELEMENTNOTFOUND;
    // With scriptProtocol set, or when the object has no IDispatch, the object itself is handed
    // out with an added reference. Otherwise a proxy is returned, and the reference QueryInterface
    // gave is released after the proxy is made.
    if ((mask & SCRIPTINFO_IUNKNOWN) && item) {
        IDispatch* target = NULL;
        if (host && !browser->scriptProtocol &&
            SUCCEEDED(found->lpVtbl->QueryInterface(found, IID_IDispatch, reinterpret_cast<void**>(&target))) &&
            target) {
            // The page reaches the object through a proxy that calls it as the runtime does.
            *item = reinterpret_cast<IUnknown*>(TbCreateProxy(browser, target, host->name, async));
            target->lpVtbl->Release(target);
        } else {
            found->lpVtbl->AddRef(found);
            *item = found;
        }
    }
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_GetDocVersionString(IActiveScriptSite*, BSTR* version)
{
    *version = NULL;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE Site_OnScriptTerminate(IActiveScriptSite*, const VARIANT*, const EXCEPINFO*)
{
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_OnStateChange(IActiveScriptSite*, SCRIPTSTATE)
{
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_OnScriptError(IActiveScriptSite* This, IActiveScriptError* error)
{
    EXCEPINFO info = {};
    std::wstring text = L"script error";
    if (SUCCEEDED(error->lpVtbl->GetExceptionInfo(error, &info))) {
        // An engine may put off composing the error's texts until this function is called, so the
        // call must come before the description is read.
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        if (info.bstrDescription && *info.bstrDescription)
            text = info.bstrDescription;
        FreeExceptionInfo(&info);
    }
    DWORD context = 0;
    ULONG line = 0;
    LONG column = 0;
    if (SUCCEEDED(error->lpVtbl->GetSourcePosition(error, &context, &line, &column)))
        text += L" (line " + TbNumber((long long)line + 1) + L")";
    TbLog(L"script-error " + text);
    // TbRunScript compares this count before and after a run to learn whether the script failed
    // and whether the error was already logged.
    SiteOwner(This)->errorsReported++;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_OnEnterScript(IActiveScriptSite*)
{
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_OnLeaveScript(IActiveScriptSite*)
{
    return S_OK;
}

static IActiveScriptSiteVtbl MakeSiteVtbl(void)
{
    IActiveScriptSiteVtbl table = {};
    table.QueryInterface = Site_QueryInterface;
    table.AddRef = TbStaticAddRef;
    table.Release = TbStaticRelease;
    table.GetLCID = Site_GetLCID;
    table.GetItemInfo = Site_GetItemInfo;
    table.GetDocVersionString = Site_GetDocVersionString;
    table.OnScriptTerminate = Site_OnScriptTerminate;
    table.OnStateChange = Site_OnStateChange;
    table.OnScriptError = Site_OnScriptError;
    table.OnEnterScript = Site_OnEnterScript;
    table.OnLeaveScript = Site_OnLeaveScript;
    return table;
}

static const IActiveScriptSiteVtbl s_siteVtbl = MakeSiteVtbl();
const IActiveScriptSiteVtbl* const g_tbSiteVtbl = &s_siteVtbl;

// ---- the engine ----

void TbClosePage(TbBrowser* browser)
{
    // Also runs when no page is open, as at the start of the first page, so both pointers are
    // tested before use.
    TbChromiumClosePage(browser);
    if (browser->engine) {
        // Close comes before Release: it makes the engine let go of the site and the named items,
        // which a mere Release does not ensure while other references to the engine exist.
        browser->engine->lpVtbl->Close(browser->engine);
        browser->engine->lpVtbl->Release(browser->engine);
    }
    if (browser->parse)
        browser->parse->lpVtbl->Release(browser->parse);
    // With both pointers NULL, TbRunScript and TbCallScript refuse to work until TbStartPage has
    // made a new engine.
    browser->engine = NULL;
    browser->parse = NULL;
    browser->publishedIds.clear();
    // Makes queued callbacks of the closed page recognizable by their older number.
    browser->pageNumber++;
}

// Called before the engine gets its site or any code. An engine without the property interface, or
// one that refuses both versions, keeps its default language.
static void ChooseLanguageVersion(IActiveScript* engine)
{
    IActiveScriptProperty* property = NULL;
    if (FAILED(engine->lpVtbl->QueryInterface(engine, IID_TbActiveScriptProperty, reinterpret_cast<void**>(&property))))
        return;
    VARIANT version;
    V_VT(&version) = VT_I4;
    V_I4(&version) = TB_LANGUAGE_ES5;
    // The ES5 value is tried first, and a refusal is the sign to use the other one.
    if (FAILED(property->lpVtbl->SetProperty(property, SCRIPTPROP_INVOKEVERSIONING, NULL, &version))) {
        V_I4(&version) = TB_LANGUAGE_5_8;
        property->lpVtbl->SetProperty(property, SCRIPTPROP_INVOKEVERSIONING, NULL, &version);
    }
    property->lpVtbl->Release(property);
}

// Gives what location.search holds: "a.html?x=1#y" yields "?x=1", and a question mark with nothing
// behind it yields an empty text, as in browsers.
static std::wstring SearchOf(const std::wstring& address)
{
    size_t query = address.find(L'?');
    if (query == std::wstring::npos)
        return std::wstring();
    size_t fragment = address.find(L'#', query);
    std::wstring search = address.substr(query, fragment == std::wstring::npos ? std::wstring::npos : fragment - query);
    return search == L"?" ? std::wstring() : search;
}

static std::wstring PublishScript(const TbHostObject& object)
{
    // Quoting the name and using brackets lets any name work, even one with spaces or quotes. For
    // "api" with id 7 the first line assigns __testbrowser_host_7 to sync["api"].
    std::wstring name = TbJsonString(object.name);
    return L"chrome.webview.hostObjects.sync[" + name + L"] = " + HostItemName(object.id) +
        L";\nchrome.webview.hostObjects[" + name + L"] = " + TB_ASYNC_ITEM_PREFIX + TbNumber(object.id) + L";\n";
}

// Must succeed before a script mentions the two names; otherwise the engine would not know them
// and would never ask the site.
static HRESULT AddHostItems(IActiveScript* engine, const TbHostObject& object)
{
    HRESULT result = engine->lpVtbl->AddNamedItem(engine, HostItemName(object.id).c_str(), SCRIPTITEM_ISVISIBLE);
    if (SUCCEEDED(result))
        result = engine->lpVtbl->AddNamedItem(
            engine, (TB_ASYNC_ITEM_PREFIX + TbNumber(object.id)).c_str(), SCRIPTITEM_ISVISIBLE);
    return result;
}

BOOL TbStartPage(TbBrowser* browser, const std::wstring& address)
{
    // The old engine goes first, since the steps below overwrite the pointers to it.
    TbClosePage(browser);
    // Fetched once per page, so that Site_GetItemInfo decides the same way for each host object of
    // this page.
    browser->scriptProtocol = TbScriptProtocol();
    browser->address = address;
    browser->lastPageLine.clear();
    TbRepaint(browser);
    // Needs COM to be initialized on the calling thread.
    HRESULT result = CoCreateInstance(
        CLSID_TbJScript, NULL, CLSCTX_INPROC_SERVER, IID_TbActiveScript, reinterpret_cast<void**>(&browser->engine));
    if (FAILED(result)) {
        browser->engine = NULL;
        TbLog(L"script-error no JScript engine " + TbNumber(result));
        return FALSE;
    }
    ChooseLanguageVersion(browser->engine);
    IActiveScript* engine = browser->engine;
    // From here each step runs only if those before it succeeded, and one test further down
    // handles any failure. The site is set before items are added, because the engine resolves
    // their names through it.
    result = engine->lpVtbl->QueryInterface(engine, IID_TbActiveScriptParse, reinterpret_cast<void**>(&browser->parse));
    if (SUCCEEDED(result))
        result = engine->lpVtbl->SetScriptSite(engine, reinterpret_cast<IActiveScriptSite*>(&browser->site));
    if (SUCCEEDED(result))
        result = browser->parse->lpVtbl->InitNew(browser->parse);
    if (SUCCEEDED(result))
        result = engine->lpVtbl->AddNamedItem(engine, TB_PAGE_ITEM, SCRIPTITEM_ISVISIBLE);
    // The order matters: chrome.webview.hostObjects.sync must exist before the lines of
    // PublishScript, appended below, assign to it. The address is quoted as a literal, so
    // characters in it cannot end the string.
    std::wstring prelude = L"var window = this;\n"
                           L"var location = {href: " +
        TbJsonString(address) + L", search: " + TbJsonString(SearchOf(address)) +
        L"};\n"
        L"var testbrowser = " TB_PAGE_ITEM L";\n"
        L"var chrome = {webview: {hostObjects: {sync: {}}}};\n" +
        std::wstring(s_thenableScript);
    if (browser->settingValues[TB_SETTING_HOST_OBJECTS]) {
        for (const TbHostObject& object : browser->hostObjects) {
            if (SUCCEEDED(result))
                result = AddHostItems(engine, object);
            prelude += PublishScript(object);
            // Recorded so that TbPublishHostObject does not publish the same object again on this
            // page.
            browser->publishedIds.push_back(object.id);
        }
    }
    // In the started state, code handed to the parser runs at once, which TbRunScript relies on.
    if (SUCCEEDED(result))
        result = engine->lpVtbl->SetScriptState(engine, SCRIPTSTATE_STARTED);
    if (FAILED(result)) {
        TbLog(L"script-error the engine did not start " + TbNumber(result));
        // Undoes a half-finished start, so that the browser is not left with an engine that cannot
        // run scripts.
        TbClosePage(browser);
        return FALSE;
    }
    return TbRunScript(browser, prelude, NULL);
}

// For an object added while a page is open. Without an open page nothing is lost: TbStartPage
// publishes the browser's whole list for the next one.
void TbPublishHostObject(TbBrowser* browser, const TbHostObject& object)
{
    if (TbChromiumShown(browser)) {
        TbChromiumPublish(browser);
        return;
    }
    if (!browser->engine || !browser->settingValues[TB_SETTING_HOST_OBJECTS])
        return;
    for (long long id : browser->publishedIds) {
        if (id == object.id)
            return;
    }
    // Noted before the script runs, so a nested call for the same object returns early.
    browser->publishedIds.push_back(object.id);
    if (SUCCEEDED(AddHostItems(browser->engine, object)))
        TbRunScript(browser, PublishScript(object), NULL);
}

static void ScriptReturned(TbBrowser* browser);

// With a result pointer the code is evaluated as one expression; without one it runs as
// statements. TRUE means that no error arose, including errors reported by scripts nested within
// this one.
BOOL TbRunScript(TbBrowser* browser, const std::wstring& code, VARIANT* result)
{
    if (!browser->parse)
        return FALSE;
    int errorsBefore = browser->errorsReported;
    EXCEPINFO info = {};
    // scriptDepth counts running scripts of this browser and g_tbScriptsRunning those of all
    // browsers. Each must be lowered again before ScriptReturned, which acts on zero.
    browser->scriptDepth++;
    g_tbScriptsRunning++;
    HRESULT hr = browser->parse->lpVtbl->ParseScriptText(
        browser->parse, code.c_str(), NULL, NULL, NULL, 0, 0, result ? SCRIPTTEXT_ISEXPRESSION : 0, result, &info);
    browser->scriptDepth--;
    g_tbScriptsRunning--;
    BOOL ok = SUCCEEDED(hr) && browser->errorsReported == errorsBefore;
    // If the count has moved, Site_OnScriptError has already logged the error, and a second line
    // would report it twice.
    if (FAILED(hr) && browser->errorsReported == errorsBefore) {
        // An error the engine did not report through the site.
        std::wstring text = info.bstrDescription && *info.bstrDescription ? std::wstring(info.bstrDescription)
                                                                          : L"failed with " + TbNumber(hr);
        TbLog(L"script-error " + text);
        browser->errorsReported++;
    }
    FreeExceptionInfo(&info);
    // Comes last because it may close the page and release the engine and parser used above.
    ScriptReturned(browser);
    return ok;
}

// After a script of the page returned: what waited for the page's scripts to end.
static void ScriptReturned(TbBrowser* browser)
{
    // Scripts nest when a page calls a host object that runs script again: the inner run raises
    // the depth to 2 and its return leaves 1, so nothing happens until the outer one returns and
    // it reaches 0.
    if (browser->scriptDepth == 0) {
        if (browser->crashRequested) {
            // Reported after the script that asked for it has returned.
            browser->crashRequested = FALSE;
            TbTask task = {};
            task.kind = TB_TASK_PROCESS_FAILED;
            task.browser = browser;
            task.number = browser->crashKind;
            TbQueue(task);
        }
        // A browser closed from within its own script keeps its engine until here; releasing it
        // earlier would pull it from under the running code.
        if (browser->closed)
            TbClosePage(browser);
    }
    // Depends on all browsers, not just this one: a script still running in another browser holds
    // it back.
    if (g_tbScriptsRunning == 0)
        TbScriptsIdle();
}

// Calls a member of a script object, or the object itself as a function when member is NULL. The
// arguments stay the caller's to clear and must be in reverse order, last one first, as Invoke
// expects.
BOOL TbCallScript(
    TbBrowser* browser, IDispatch* object, const WCHAR* member, VARIANT* arguments, UINT count, VARIANT* result)
{
    // Done before any early return, so the caller may clear the result whatever happens.
    if (result)
        VariantInit(result);
    DISPID id = DISPID_VALUE;
    if (!browser->engine || !object || (member && !Member(object, member, &id)))
        return FALSE;
    DISPPARAMS params = {arguments, NULL, count, 0};
    EXCEPINFO info = {};
    browser->scriptDepth++;
    g_tbScriptsRunning++;
    HRESULT hr =
        object->lpVtbl->Invoke(object, id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, &info, NULL);
    browser->scriptDepth--;
    g_tbScriptsRunning--;
    // A call made through Invoke returns its error in info instead of passing through TbRunScript,
    // so it is logged and counted here.
    if (FAILED(hr)) {
        if (info.pfnDeferredFillIn)
            info.pfnDeferredFillIn(&info);
        TbLog(L"script-error " + (info.bstrDescription && *info.bstrDescription ? std::wstring(info.bstrDescription)
                                                                                : L"failed with " + TbNumber(hr)));
        browser->errorsReported++;
    }
    FreeExceptionInfo(&info);
    ScriptReturned(browser);
    return SUCCEEDED(hr);
}

// Makes a promise-like object in the page's engine. The return value settles it through settle,
// resolve or reject and must be released by the caller; promise is what the page gets, to be
// cleared by the caller. On failure the return is NULL and promise is empty.
IDispatch* TbNewThenable(TbBrowser* browser, VARIANT* promise)
{
    VariantInit(promise);
    IDispatch* global = NULL;
    if (!browser->engine || FAILED(browser->engine->lpVtbl->GetScriptDispatch(browser->engine, NULL, &global)))
        return NULL;
    VARIANT made;
    IDispatch* settler = NULL;
    // TbCallScript initializes made even when it fails, so clearing it below is valid on each
    // path.
    if (TbCallScript(browser, global, L"__testbrowser_thenable", NULL, 0, &made) && V_VT(&made) == VT_DISPATCH &&
        V_DISPATCH(&made)) {
        DISPID id;
        DISPPARAMS none = {NULL, NULL, 0, 0};
        if (Member(V_DISPATCH(&made), L"promise", &id) &&
            SUCCEEDED(V_DISPATCH(&made)->lpVtbl->Invoke(V_DISPATCH(&made), id, IID_NULL, LOCALE_USER_DEFAULT,
                DISPATCH_PROPERTYGET, &none, promise, NULL, NULL)) &&
            V_VT(promise) == VT_DISPATCH) {
            settler = V_DISPATCH(&made);
            // Clearing made drops its reference, so the returned pointer needs one of its own.
            settler->lpVtbl->AddRef(settler);
        } else {
            // The property may have been read but hold no object; clearing it keeps the rule that
            // a failure leaves promise empty.
            VariantClear(promise);
        }
    }
    VariantClear(&made);
    global->lpVtbl->Release(global);
    return settler;
}
