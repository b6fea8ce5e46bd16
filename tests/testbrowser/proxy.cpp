// The page's proxies of host objects: they stand between the page's JScript and each host
// object and call it the way the real runtime does. For an object without type information
// a method call is two calls: the member read as a property (no arguments), then the value
// read called with DISPID_VALUE and the arguments. With type information (GetTypeInfoCount
// 1) the member is called with DISPATCH_METHOD directly. Arguments and results are
// converted as the runtime converts them; a failing HRESULT becomes a thrown Error whose
// message is the system text and the code. The synchronous proxy calls at once; the
// asynchronous one queues the call and answers a thenable that settles after the current
// script has returned.
#include "testbrowser.h"

struct TbProxy {
    const IDispatchVtbl* lpVtbl;
    LONG references;
    TbBrowser* owner;
    long long page; // the page the proxy belongs to
    IDispatch* target; // one reference
    std::wstring name; // for the log: the host object's name, then ".member" for what was read
    BOOL async;
    BOOL typed; // GetTypeInfoCount gave 1
    std::vector<std::wstring> members; // names by the proxy's own DISPIDs (index + 1)
};

// One call of the asynchronous proxy, waiting in the queue.
struct TbHostCall {
    TbProxy* proxy; // one reference
    DISPID member; // the proxy's
    WORD flags;
    std::vector<VARIANT> arguments; // runtime form, last one first
    IDispatch* settler; // the thenable's settle side, one reference
};

static const IDispatchVtbl* ProxyTable(void);

BOOL TbScriptProtocol(void)
{
    BOOL present = FALSE;
    return TbVariable(TB_PROTOCOL_VARIABLE, &present) == L"script";
}

static TbProxy* AsProxy(IDispatch* object)
{
    return object && object->lpVtbl == ProxyTable() ? reinterpret_cast<TbProxy*>(object) : NULL;
}

IDispatch* TbCreateProxy(TbBrowser* browser, IDispatch* target, const std::wstring& name, BOOL async)
{
    TbProxy* proxy = new TbProxy();
    proxy->lpVtbl = ProxyTable();
    proxy->references = 1;
    proxy->owner = browser;
    proxy->page = browser->pageNumber;
    proxy->target = target;
    target->lpVtbl->AddRef(target);
    proxy->name = name;
    proxy->async = async;
    UINT count = 0;
    proxy->typed = SUCCEEDED(target->lpVtbl->GetTypeInfoCount(target, &count)) && count == 1;
    return reinterpret_cast<IDispatch*>(proxy);
}

void TbProbeHostObject(IUnknown* object)
{
    // The runtime's private interfaces, asked for when an object is added; refusing them is normal.
    static const IID probes[] = {
        {0x500cb338, 0x810c, 0x4e06, {0x92, 0x7a, 0x0c, 0xed, 0x2c, 0x5c, 0x19, 0xc0}},
        {0xf2a70b4a, 0xfa05, 0x45da, {0x9a, 0x4e, 0x7b, 0xe0, 0x46, 0x7e, 0x18, 0xe7}},
    };
    for (const IID& iid : probes) {
        IUnknown* answer = NULL;
        if (SUCCEEDED(object->lpVtbl->QueryInterface(object, iid, reinterpret_cast<void**>(&answer))) && answer)
            answer->lpVtbl->Release(answer);
    }
}

// ---- conversions ----

// A script value as the runtime hands it to the host: null and undefined as VT_EMPTY,
// integers as VT_I4, other numbers as VT_R8, strings as VT_BSTR by value, a proxy as the
// object it stands for.
static void ToRuntime(const VARIANT* script, VARIANT* out)
{
    VariantInit(out);
    VARIANT plain;
    VariantInit(&plain);
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(script))))
        return;
    switch (V_VT(&plain)) {
    case VT_EMPTY:
    case VT_NULL:
        break;
    case VT_BSTR:
    case VT_BOOL:
        VariantCopy(out, &plain);
        break;
    case VT_DISPATCH: {
        TbProxy* proxy = AsProxy(V_DISPATCH(&plain));
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = proxy ? proxy->target : V_DISPATCH(&plain);
        if (V_DISPATCH(out))
            V_DISPATCH(out)->lpVtbl->AddRef(V_DISPATCH(out));
        break;
    }
    default: {
        VARIANT number;
        VariantInit(&number);
        if (SUCCEEDED(VariantChangeType(&number, &plain, 0, VT_R8))) {
            double value = V_R8(&number);
            if (value >= -2147483648.0 && value <= 2147483647.0 && value == (double)(LONG)value) {
                V_VT(out) = VT_I4;
                V_I4(out) = (LONG)value;
            } else {
                *out = number;
            }
        } else {
            VariantCopy(out, &plain);
        }
        break;
    }
    }
    VariantClear(&plain);
}

// A host result as the page sees it: VT_EMPTY and VT_NULL as null, an object as a further
// proxy of the same kind.
static void ToScript(TbProxy* from, const std::wstring& name, VARIANT* host, VARIANT* out)
{
    VariantInit(out);
    // A string by value is handed over as it is, not copied: the caller drops what is left
    // in host, and a datei result is tens of megabytes.
    if (V_VT(host) == VT_BSTR) {
        *out = *host;
        V_VT(host) = VT_EMPTY;
        return;
    }
    VARIANT plain;
    VariantInit(&plain);
    VariantCopyInd(&plain, host);
    switch (V_VT(&plain)) {
    case VT_EMPTY:
    case VT_NULL:
        V_VT(out) = VT_NULL;
        break;
    case VT_BSTR:
        V_VT(out) = VT_BSTR;
        V_BSTR(out) = SysAllocStringLen(V_BSTR(&plain), SysStringLen(V_BSTR(&plain)));
        break;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IDispatch* object = NULL;
        if (V_UNKNOWN(&plain))
            V_UNKNOWN(&plain)->lpVtbl->QueryInterface(
                V_UNKNOWN(&plain), IID_IDispatch, reinterpret_cast<void**>(&object));
        if (!object) {
            V_VT(out) = VT_NULL;
            break;
        }
        V_VT(out) = VT_DISPATCH;
        V_DISPATCH(out) = TbCreateProxy(from->owner, object, name, from->async);
        object->lpVtbl->Release(object);
        break;
    }
    default:
        VariantCopy(out, &plain);
        break;
    }
    VariantClear(&plain);
}

// "Member not found. (0x80020003)": the system's text of the code and the code.
std::wstring TbErrorText(HRESULT result)
{
    WCHAR* text = NULL;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        NULL, (DWORD)result, 0, reinterpret_cast<LPWSTR>(&text), 0, NULL);
    std::wstring message = length && text ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    // Wine's system has no text for the automation codes; these are Windows' own.
    static const struct {
        HRESULT code;
        const WCHAR* text;
    } known[] = {
        {DISP_E_UNKNOWNINTERFACE, L"Unknown interface."}, {DISP_E_MEMBERNOTFOUND, L"Member not found."},
        {DISP_E_PARAMNOTFOUND, L"Parameter not found."}, {DISP_E_TYPEMISMATCH, L"Type mismatch."},
        {DISP_E_UNKNOWNNAME, L"Unknown name."}, {DISP_E_NONAMEDARGS, L"No named arguments."},
        {DISP_E_BADVARTYPE, L"Bad variable type."}, {DISP_E_EXCEPTION, L"Exception occurred."},
        {DISP_E_OVERFLOW, L"Out of present range."}, {DISP_E_BADINDEX, L"Invalid index."},
        {DISP_E_BADPARAMCOUNT, L"Invalid number of parameters."}, {DISP_E_PARAMNOTOPTIONAL, L"Parameter not optional."},
        {E_NOTIMPL, L"Not implemented."}, {E_POINTER, L"Invalid pointer."}, {E_UNEXPECTED, L"Catastrophic failure"},
    };
    for (const auto& entry : known) {
        if (message.empty() && entry.code == result)
            message = entry.text;
    }
    if (message.empty())
        message = L"Unknown error.";
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    WCHAR code[16];
    swprintf(code, 16, L"0x%08X", (unsigned)result);
    return message + L" (" + code + L")";
}

// ---- the call itself ----

static HRESULT InvokeLogged(IDispatch* object, const std::wstring& name, DISPID id, WORD flags,
    DISPPARAMS* params, VARIANT* result)
{
    TbLog(L"host-call " + name + L" " + TbNumber(flags) + L" " + TbNumber(params->cArgs));
    EXCEPINFO info = {};
    UINT argumentError = 0;
    HRESULT hr =
        object->lpVtbl->Invoke(object, id, IID_NULL, LOCALE_USER_DEFAULT, flags, params, result, &info, &argumentError);
    if (hr == DISP_E_EXCEPTION && FAILED(info.scode))
        hr = info.scode;
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

// Runs one call of the page on the host object as the runtime does; *result in script form.
static HRESULT CallHost(TbProxy* proxy, DISPID member, WORD flags, std::vector<VARIANT>& arguments, VARIANT* result)
{
    VariantInit(result);
    DISPPARAMS params = {arguments.empty() ? NULL : arguments.data(), NULL, (UINT)arguments.size(), 0};
    DISPPARAMS none = {NULL, NULL, 0, 0};
    VARIANT value;
    VariantInit(&value);
    HRESULT hr;
    std::wstring name = proxy->name;
    if (member == DISPID_VALUE) {
        // The proxy itself called as a function.
        if (!(flags & DISPATCH_METHOD))
            return DISP_E_MEMBERNOTFOUND;
        hr = InvokeLogged(proxy->target, name, DISPID_VALUE, DISPATCH_METHOD, &params, &value);
    } else {
        if (member < 1 || (size_t)member > proxy->members.size())
            return DISP_E_MEMBERNOTFOUND;
        const std::wstring& memberName = proxy->members[member - 1];
        name += L"." + memberName;
        LPOLESTR names[1] = {const_cast<LPOLESTR>(memberName.c_str())};
        DISPID id = DISPID_UNKNOWN;
        hr = proxy->target->lpVtbl->GetIDsOfNames(proxy->target, IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        if (FAILED(hr))
            return hr;
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            DISPID put = DISPID_PROPERTYPUT;
            params.rgdispidNamedArgs = &put;
            params.cNamedArgs = params.cArgs ? 1 : 0;
            hr = InvokeLogged(proxy->target, name, id, DISPATCH_PROPERTYPUT, &params, NULL);
        } else if ((flags & DISPATCH_METHOD) && proxy->typed) {
            hr = InvokeLogged(proxy->target, name, id, DISPATCH_METHOD, &params, &value);
        } else {
            hr = InvokeLogged(proxy->target, name, id, DISPATCH_PROPERTYGET, &none, &value);
            if (SUCCEEDED(hr) && (flags & DISPATCH_METHOD)) {
                // A method: what was read is called with the arguments.
                IDispatch* method = V_VT(&value) == VT_DISPATCH ? V_DISPATCH(&value) : NULL;
                if (!method) {
                    VariantClear(&value);
                    return DISP_E_TYPEMISMATCH;
                }
                VARIANT called;
                VariantInit(&called);
                hr = InvokeLogged(method, name, DISPID_VALUE, DISPATCH_METHOD, &params, &called);
                VariantClear(&value);
                value = called;
            }
        }
    }
    if (SUCCEEDED(hr))
        ToScript(proxy, name, &value, result);
    VariantClear(&value);
    return hr;
}

// ---- the asynchronous side ----

void TbRunHostCall(TbTask* task, BOOL run)
{
    TbHostCall* call = static_cast<TbHostCall*>(task->call);
    task->call = NULL;
    TbProxy* proxy = call->proxy;
    TbBrowser* browser = proxy->owner;
    // A page that has gone makes no more calls.
    if (run && browser->engine && browser->pageNumber == proxy->page) {
        VARIANT result;
        HRESULT hr = CallHost(proxy, call->member, call->flags, call->arguments, &result);
        if (browser->engine && browser->pageNumber == proxy->page) {
            if (SUCCEEDED(hr)) {
                TbCallScript(browser, call->settler, L"resolve", &result, 1, NULL);
            } else {
                VARIANT failure[2];
                V_VT(&failure[0]) = VT_I4;
                V_I4(&failure[0]) = hr;
                V_VT(&failure[1]) = VT_BSTR;
                V_BSTR(&failure[1]) = SysAllocString(TbErrorText(hr).c_str());
                TbCallScript(browser, call->settler, L"reject", failure, 2, NULL);
                VariantClear(&failure[1]);
            }
        }
        VariantClear(&result);
    }
    for (VARIANT& argument : call->arguments)
        VariantClear(&argument);
    call->settler->lpVtbl->Release(call->settler);
    reinterpret_cast<IDispatch*>(proxy)->lpVtbl->Release(reinterpret_cast<IDispatch*>(proxy));
    delete call;
}

// ---- IDispatch of the proxy ----

static HRESULT STDMETHODCALLTYPE Proxy_QueryInterface(IDispatch* This, REFIID riid, void** out)
{
    HRESULT hr = TbAnswer(This, riid, out, IsEqualIID(riid, IID_IDispatch));
    if (SUCCEEDED(hr))
        This->lpVtbl->AddRef(This);
    return hr;
}

static ULONG STDMETHODCALLTYPE Proxy_AddRef(IDispatch* This)
{
    return (ULONG)InterlockedIncrement(&reinterpret_cast<TbProxy*>(This)->references);
}

static ULONG STDMETHODCALLTYPE Proxy_Release(IDispatch* This)
{
    TbProxy* proxy = reinterpret_cast<TbProxy*>(This);
    LONG left = InterlockedDecrement(&proxy->references);
    if (left == 0) {
        proxy->target->lpVtbl->Release(proxy->target);
        delete proxy;
    }
    return (ULONG)left;
}

static HRESULT STDMETHODCALLTYPE Proxy_GetTypeInfoCount(IDispatch*, UINT* count)
{
    *count = 0;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Proxy_GetTypeInfo(IDispatch*, UINT, LCID, ITypeInfo** typeInfo)
{
    *typeInfo = NULL;
    return E_NOTIMPL;
}

// Every name is a member of the proxy; the host is asked when the member is used.
static HRESULT STDMETHODCALLTYPE Proxy_GetIDsOfNames(IDispatch* This, REFIID, LPOLESTR* names, UINT count, LCID,
    DISPID* ids)
{
    TbProxy* proxy = reinterpret_cast<TbProxy*>(This);
    if (count == 0)
        return E_INVALIDARG;
    for (UINT i = 1; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    for (size_t i = 0; i < proxy->members.size(); ++i) {
        if (proxy->members[i] == names[0]) {
            ids[0] = (DISPID)(i + 1);
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    proxy->members.push_back(names[0]);
    ids[0] = (DISPID)proxy->members.size();
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
}

static HRESULT Fail(HRESULT hr, EXCEPINFO* info)
{
    if (!info)
        return hr;
    ZeroMemory(info, sizeof *info);
    info->scode = hr;
    info->bstrSource = SysAllocString(L"Error");
    info->bstrDescription = SysAllocString(TbErrorText(hr).c_str());
    return DISP_E_EXCEPTION;
}

static HRESULT STDMETHODCALLTYPE Proxy_Invoke(IDispatch* This, DISPID member, REFIID, LCID, WORD flags,
    DISPPARAMS* params, VARIANT* result, EXCEPINFO* info, UINT*)
{
    TbProxy* proxy = reinterpret_cast<TbProxy*>(This);
    if (result)
        VariantInit(result);
    // Only the positional arguments travel (rgvarg holds the named ones first).
    std::vector<VARIANT> arguments;
    if (params) {
        for (UINT i = params->cNamedArgs; i < params->cArgs; ++i) {
            VARIANT argument;
            ToRuntime(&params->rgvarg[i], &argument);
            arguments.push_back(argument);
        }
    }
    HRESULT hr = S_OK;
    if (!proxy->async) {
        VARIANT value;
        hr = CallHost(proxy, member, flags, arguments, &value);
        if (SUCCEEDED(hr) && result)
            *result = value;
        else
            VariantClear(&value);
        for (VARIANT& argument : arguments)
            VariantClear(&argument);
        return SUCCEEDED(hr) ? S_OK : Fail(hr, info);
    }
    // Asynchronous: a thenable now, the host's answer after the current script returned.
    IDispatch* settler = TbNewThenable(proxy->owner, result);
    if (!settler) {
        for (VARIANT& argument : arguments)
            VariantClear(&argument);
        return Fail(E_UNEXPECTED, info);
    }
    TbHostCall* call = new TbHostCall();
    call->proxy = proxy;
    This->lpVtbl->AddRef(This);
    call->member = member;
    call->flags = flags;
    call->arguments = arguments;
    call->settler = settler;
    TbTask task = {};
    task.kind = TB_TASK_HOST_CALL;
    task.browser = proxy->owner;
    task.call = call;
    TbQueue(task);
    return S_OK;
}

static IDispatchVtbl MakeProxyVtbl(void)
{
    IDispatchVtbl table = {};
    table.QueryInterface = Proxy_QueryInterface;
    table.AddRef = Proxy_AddRef;
    table.Release = Proxy_Release;
    table.GetTypeInfoCount = Proxy_GetTypeInfoCount;
    table.GetTypeInfo = Proxy_GetTypeInfo;
    table.GetIDsOfNames = Proxy_GetIDsOfNames;
    table.Invoke = Proxy_Invoke;
    return table;
}

static const IDispatchVtbl s_proxyVtbl = MakeProxyVtbl();

static const IDispatchVtbl* ProxyTable(void)
{
    return &s_proxyVtbl;
}
