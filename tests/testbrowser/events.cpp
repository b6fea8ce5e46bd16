// Event argument objects: created per event, reference counted, freed with the last Release.
#include "testbrowser.h"

struct TbProcessFailedArgs {
    const ICoreWebView2ProcessFailedEventArgsVtbl* lpVtbl;
    LONG references;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

struct TbNavigationArgs {
    const ICoreWebView2NavigationStartingEventArgsVtbl* lpVtbl;
    LONG references;
    std::wstring address;
    BOOL userInitiated;
    BOOL cancel;
    UINT64 navigationId;
};

// IUnknown of both: Object begins with its table and its count, own is its interface's IID.
template <typename Object, typename Interface> ULONG STDMETHODCALLTYPE ArgsAddRef(Interface* This)
{
    return InterlockedIncrement(&reinterpret_cast<Object*>(This)->references);
}

template <typename Object, typename Interface> ULONG STDMETHODCALLTYPE ArgsRelease(Interface* This)
{
    LONG left = InterlockedDecrement(&reinterpret_cast<Object*>(This)->references);
    if (left == 0)
        delete reinterpret_cast<Object*>(This);
    return left;
}

template <typename Object, const IID* own, typename Interface>
HRESULT STDMETHODCALLTYPE ArgsQueryInterface(Interface* This, REFIID riid, void** ppvObject)
{
    HRESULT result = TbAnswer(This, riid, ppvObject, IsEqualIID(riid, *own));
    if (SUCCEEDED(result))
        ArgsAddRef<Object>(This);
    return result;
}

static TbProcessFailedArgs* FailedArgs(ICoreWebView2ProcessFailedEventArgs* This)
{
    return reinterpret_cast<TbProcessFailedArgs*>(This);
}

static HRESULT STDMETHODCALLTYPE ProcessFailedArgs_get_ProcessFailedKind(
    ICoreWebView2ProcessFailedEventArgs* This, COREWEBVIEW2_PROCESS_FAILED_KIND* value)
{
    TbLog(L"get_ProcessFailedKind");
    if (!value)
        return E_POINTER;
    *value = FailedArgs(This)->kind;
    return S_OK;
}

static ICoreWebView2ProcessFailedEventArgsVtbl MakeProcessFailedArgsVtbl(void)
{
    ICoreWebView2ProcessFailedEventArgsVtbl table = {};
    table.QueryInterface = ArgsQueryInterface<TbProcessFailedArgs, &IID_ICoreWebView2ProcessFailedEventArgs>;
    table.AddRef = ArgsAddRef<TbProcessFailedArgs>;
    table.Release = ArgsRelease<TbProcessFailedArgs>;
    table.get_ProcessFailedKind = ProcessFailedArgs_get_ProcessFailedKind;
    return table;
}

static const ICoreWebView2ProcessFailedEventArgsVtbl g_processFailedArgsVtbl = MakeProcessFailedArgsVtbl();

ICoreWebView2ProcessFailedEventArgs* TbCreateProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    TbProcessFailedArgs* args = new TbProcessFailedArgs();
    args->lpVtbl = &g_processFailedArgsVtbl;
    args->references = 1;
    args->kind = kind;
    return reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args);
}

static TbNavigationArgs* NavigationArgs(ICoreWebView2NavigationStartingEventArgs* This)
{
    return reinterpret_cast<TbNavigationArgs*>(This);
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_Uri(ICoreWebView2NavigationStartingEventArgs* This, LPWSTR* uri)
{
    TbLog(L"get_Uri");
    if (!uri)
        return E_POINTER;
    *uri = TbTaskString(NavigationArgs(This)->address);
    return *uri ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_IsUserInitiated(
    ICoreWebView2NavigationStartingEventArgs* This, BOOL* isUserInitiated)
{
    TbLog(L"get_IsUserInitiated");
    if (!isUserInitiated)
        return E_POINTER;
    *isUserInitiated = NavigationArgs(This)->userInitiated;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_IsRedirected(
    ICoreWebView2NavigationStartingEventArgs*, BOOL* isRedirected)
{
    TbLog(L"get_IsRedirected");
    if (!isRedirected)
        return E_POINTER;
    *isRedirected = FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_RequestHeaders(
    ICoreWebView2NavigationStartingEventArgs*, ICoreWebView2HttpRequestHeaders** requestHeaders)
{
    TbLog(L"get_RequestHeaders");
    if (requestHeaders)
        *requestHeaders = NULL;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_Cancel(ICoreWebView2NavigationStartingEventArgs* This, BOOL* cancel)
{
    TbLog(L"get_Cancel");
    if (!cancel)
        return E_POINTER;
    *cancel = NavigationArgs(This)->cancel;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_put_Cancel(ICoreWebView2NavigationStartingEventArgs* This, BOOL cancel)
{
    TbLog(L"put_Cancel " + TbNumber(cancel ? 1 : 0));
    NavigationArgs(This)->cancel = cancel ? TRUE : FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_NavigationId(
    ICoreWebView2NavigationStartingEventArgs* This, UINT64* navigationId)
{
    TbLog(L"get_NavigationId");
    if (!navigationId)
        return E_POINTER;
    *navigationId = NavigationArgs(This)->navigationId;
    return S_OK;
}

static ICoreWebView2NavigationStartingEventArgsVtbl MakeNavigationArgsVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2NavigationStartingEventArgsVtbl table = {};
    table.QueryInterface = ArgsQueryInterface<TbNavigationArgs, &IID_ICoreWebView2NavigationStartingEventArgs>;
    table.AddRef = ArgsAddRef<TbNavigationArgs>;
    table.Release = ArgsRelease<TbNavigationArgs>;
    table.get_Uri = NavigationArgs_get_Uri;
    table.get_IsUserInitiated = NavigationArgs_get_IsUserInitiated;
    table.get_IsRedirected = NavigationArgs_get_IsRedirected;
    table.get_RequestHeaders = NavigationArgs_get_RequestHeaders;
    table.get_Cancel = NavigationArgs_get_Cancel;
    table.put_Cancel = NavigationArgs_put_Cancel;
    table.get_NavigationId = NavigationArgs_get_NavigationId;
    return table;
}

static const ICoreWebView2NavigationStartingEventArgsVtbl g_navigationArgsVtbl = MakeNavigationArgsVtbl();

ICoreWebView2NavigationStartingEventArgs* TbCreateNavigationArgs(
    const std::wstring& address, BOOL userInitiated, UINT64 navigationId)
{
    TbNavigationArgs* args = new TbNavigationArgs();
    args->lpVtbl = &g_navigationArgsVtbl;
    args->references = 1;
    args->address = address;
    args->userInitiated = userInitiated;
    args->cancel = FALSE;
    args->navigationId = navigationId;
    return reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args);
}

BOOL TbNavigationCancelled(ICoreWebView2NavigationStartingEventArgs* args)
{
    return NavigationArgs(args)->cancel;
}
