/*
 * Runs script text in a JScript or VBScript engine and turns the two ways an engine reports
 * failure into one result. The C functions drive the engine through its script and parser
 * interfaces, while the engine calls back into a hand-built site table whose functions find their
 * host from the site pointer. Named objects are looked up in the host's map when the engine asks
 * for them, and errors reach the caller through lastError. Creation must succeed before any other
 * call, and the objects added must outlive their use by the engine.
 */
#include "script_host.h"

#include <activscp.h>
#include <initguid.h>

#include <map>

// Engines of Wine (and Windows): JScript and VBScript. On x64 the parser interface is the 64-bit one.
DEFINE_GUID(CLSID_TestJScript, 0xf414c260, 0x6ac0, 0x11cf, 0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58);
DEFINE_GUID(CLSID_TestVBScript, 0xb54f3741, 0x5b07, 0x11cf, 0xa4, 0xb0, 0x00, 0xaa, 0x00, 0x4a, 0x55, 0xe8);
// With initguid.h included, DEFINE_GUID defines these constants here instead of only declaring
// them, so no import library has to supply them.
DEFINE_GUID(IID_TestActiveScript, 0xbb1a2ae1, 0xa4f9, 0x11cf, 0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64);
DEFINE_GUID(IID_TestActiveScriptParse, 0xc7ef7658, 0xe1ee, 0x480e, 0x97, 0xea, 0xd5, 0x2c, 0xb4, 0xd7, 0x6d, 0x17);
DEFINE_GUID(IID_TestActiveScriptSite, 0xdb01a1e3, 0xa42b, 0x11cf, 0x8f, 0x20, 0x00, 0x80, 0x5f, 0x2c, 0xd0, 0x64);

// The site comes first so that a site pointer is a host pointer.
struct ScriptHost {
    IActiveScriptSite site;
    IActiveScript* script;
    IActiveScriptParse64* parse;
    std::map<std::wstring, IDispatch*> objects;
    std::wstring lastError;
};

static ScriptHost* HostOf(IActiveScriptSite* site)
{
    return reinterpret_cast<ScriptHost*>(site);
}

static HRESULT STDMETHODCALLTYPE Site_QueryInterface(IActiveScriptSite* self, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_TestActiveScriptSite)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The site is part of the ScriptHost, so the counts are constants and a Release by the engine
// frees nothing; ScriptHostDestroy ends its life.
static ULONG STDMETHODCALLTYPE Site_AddRef(IActiveScriptSite*) { return 2; }
static ULONG STDMETHODCALLTYPE Site_Release(IActiveScriptSite*) { return 1; }

static HRESULT STDMETHODCALLTYPE Site_GetLCID(IActiveScriptSite*, LCID* lcid)
{
    *lcid = LOCALE_USER_DEFAULT;
    return S_OK;
}

// The mask says what the engine wants. For SCRIPTINFO_IUNKNOWN alone a known name gives the object
// and S_OK; as soon as SCRIPTINFO_ITYPEINFO is asked for, the answer is TYPE_E_ELEMENTNOTFOUND,
// because no type information exists.
static HRESULT STDMETHODCALLTYPE Site_GetItemInfo(IActiveScriptSite* self, LPCOLESTR name, DWORD mask,
                                                  IUnknown** item, ITypeInfo** typeInfo)
{
    if (item)
        *item = nullptr;
    if (typeInfo)
        *typeInfo = nullptr;
    auto found = HostOf(self)->objects.find(name);
    if (found == HostOf(self)->objects.end())
        return TYPE_E_ELEMENTNOTFOUND;
    if ((mask & SCRIPTINFO_IUNKNOWN) && item)
        *item = reinterpret_cast<IUnknown*>(found->second);
    return (mask & SCRIPTINFO_ITYPEINFO) ? TYPE_E_ELEMENTNOTFOUND : S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_GetDocVersionString(IActiveScriptSite*, BSTR* version)
{
    *version = nullptr;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE Site_OnScriptTerminate(IActiveScriptSite*, const VARIANT*, const EXCEPINFO*)
{
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_OnStateChange(IActiveScriptSite*, SCRIPTSTATE) { return S_OK; }

static HRESULT STDMETHODCALLTYPE Site_OnScriptError(IActiveScriptSite* self, IActiveScriptError* error)
{
    EXCEPINFO info = {};
    // This default keeps lastError filled when the engine gives no description; Parse takes an
    // empty lastError to mean that no error was reported.
    std::wstring text = L"script error";
    if (SUCCEEDED(IActiveScriptError_GetExceptionInfo(error, &info))) {
        if (info.bstrDescription)
            text = info.bstrDescription;
        // The three strings belong to the caller of GetExceptionInfo. The description has been
        // copied by now, and SysFreeString accepts null.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
    }
    HostOf(self)->lastError = text;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Site_OnEnterScript(IActiveScriptSite*) { return S_OK; }
static HRESULT STDMETHODCALLTYPE Site_OnLeaveScript(IActiveScriptSite*) { return S_OK; }

// The order must be that of the interface's methods, since the engine calls by position.
static const IActiveScriptSiteVtbl s_siteTable = {
    Site_QueryInterface, Site_AddRef,          Site_Release,       Site_GetLCID,
    Site_GetItemInfo,    Site_GetDocVersionString, Site_OnScriptTerminate, Site_OnStateChange,
    Site_OnScriptError,  Site_OnEnterScript,   Site_OnLeaveScript,
};

ScriptHost* ScriptHostCreate(ScriptLanguage language)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The parentheses zero the pointers, so that ScriptHostDestroy can clean up after a failure at
    // any of the steps below.
    ScriptHost* host = new ScriptHost();
    host->site.lpVtbl = const_cast<IActiveScriptSiteVtbl*>(&s_siteTable);
    const CLSID& engine = language == SCRIPT_JSCRIPT ? CLSID_TestJScript : CLSID_TestVBScript;
    HRESULT hr = CoCreateInstance(engine, nullptr, CLSCTX_INPROC_SERVER, IID_TestActiveScript,
                                  reinterpret_cast<void**>(&host->script));
    if (SUCCEEDED(hr))
        hr = IActiveScript_QueryInterface(host->script, IID_TestActiveScriptParse,
                                          reinterpret_cast<void**>(&host->parse));
    // The site is set before the engine is initialised and started, so errors and name lookups
    // have somewhere to go from the first script on.
    if (SUCCEEDED(hr))
        hr = IActiveScript_SetScriptSite(host->script, &host->site);
    if (SUCCEEDED(hr))
        hr = IActiveScriptParse64_InitNew(host->parse);
    if (SUCCEEDED(hr))
        hr = IActiveScript_SetScriptState(host->script, SCRIPTSTATE_STARTED);
    if (FAILED(hr)) {
        ScriptHostDestroy(host);
        return nullptr;
    }
    return host;
}

void ScriptHostDestroy(ScriptHost* host)
{
    if (!host)
        return;
    if (host->script) {
        // Close makes the engine let go of the site before the host that contains it is deleted.
        IActiveScript_Close(host->script);
        IActiveScript_Release(host->script);
    }
    if (host->parse)
        IActiveScriptParse64_Release(host->parse);
    delete host;
}

bool ScriptHostAddObject(ScriptHost* host, const WCHAR* name, IDispatch* object)
{
    // Entered in the map before the engine hears the name, because it may ask Site_GetItemInfo for
    // it at once. A name used again replaces the earlier pointer.
    host->objects[name] = object;
    return SUCCEEDED(IActiveScript_AddNamedItem(host->script, name, SCRIPTITEM_ISVISIBLE));
}

static bool Parse(ScriptHost* host, const WCHAR* code, DWORD flags, VARIANT* value)
{
    // An error can show as a failed result, as a call of Site_OnScriptError during the parse, or
    // both. Clearing the text first keeps an earlier script's error from failing this one; the
    // engine's own text wins over the general one below.
    host->lastError.clear();
    EXCEPINFO info = {};
    HRESULT hr = IActiveScriptParse64_ParseScriptText(host->parse, code, nullptr, nullptr, nullptr, 0, 0, flags,
                                                    value, &info);
    if (FAILED(hr) && host->lastError.empty())
        host->lastError = L"ParseScriptText failed";
    return SUCCEEDED(hr) && host->lastError.empty();
}

bool ScriptHostExecute(ScriptHost* host, const WCHAR* code)
{
    return Parse(host, code, 0, nullptr);
}

bool ScriptHostEvaluate(ScriptHost* host, const WCHAR* expression, VARIANT* value)
{
    // Leaves the value VT_EMPTY if the script fails, so the caller can clear it either way.
    VariantInit(value);
    return Parse(host, expression, SCRIPTTEXT_ISEXPRESSION, value);
}

std::wstring ScriptHostLastError(ScriptHost* host)
{
    return host->lastError;
}
