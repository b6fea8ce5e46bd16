// Event argument objects: created per event, reference counted, freed with the last Release.
#include <string.h>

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

static TbProcessFailedArgs* FailedArgs(ICoreWebView2ProcessFailedEventArgs* This)
{
    return reinterpret_cast<TbProcessFailedArgs*>(This);
}

static HRESULT STDMETHODCALLTYPE ProcessFailedArgs_QueryInterface(
    ICoreWebView2ProcessFailedEventArgs* This, REFIID riid, void** ppvObject)
{
    *ppvObject = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2ProcessFailedEventArgs)) {
        InterlockedIncrement(&FailedArgs(This)->references);
        *ppvObject = This;
        return S_OK;
    }
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE ProcessFailedArgs_AddRef(ICoreWebView2ProcessFailedEventArgs* This)
{
    return InterlockedIncrement(&FailedArgs(This)->references);
}

static ULONG STDMETHODCALLTYPE ProcessFailedArgs_Release(ICoreWebView2ProcessFailedEventArgs* This)
{
    LONG left = InterlockedDecrement(&FailedArgs(This)->references);
    if (left == 0)
        delete FailedArgs(This);
    return left;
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
    table.QueryInterface = ProcessFailedArgs_QueryInterface;
    table.AddRef = ProcessFailedArgs_AddRef;
    table.Release = ProcessFailedArgs_Release;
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

static HRESULT STDMETHODCALLTYPE NavigationArgs_QueryInterface(
    ICoreWebView2NavigationStartingEventArgs* This, REFIID riid, void** ppvObject)
{
    *ppvObject = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs)) {
        InterlockedIncrement(&NavigationArgs(This)->references);
        *ppvObject = This;
        return S_OK;
    }
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE NavigationArgs_AddRef(ICoreWebView2NavigationStartingEventArgs* This)
{
    return InterlockedIncrement(&NavigationArgs(This)->references);
}

static ULONG STDMETHODCALLTYPE NavigationArgs_Release(ICoreWebView2NavigationStartingEventArgs* This)
{
    LONG left = InterlockedDecrement(&NavigationArgs(This)->references);
    if (left == 0)
        delete NavigationArgs(This);
    return left;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_Uri(ICoreWebView2NavigationStartingEventArgs* This, LPWSTR* uri)
{
    TbLog(L"get_Uri");
    if (!uri)
        return E_POINTER;
    const std::wstring& address = NavigationArgs(This)->address;
    size_t bytes = (address.size() + 1) * sizeof(WCHAR);
    *uri = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!*uri)
        return E_OUTOFMEMORY;
    memcpy(*uri, address.c_str(), bytes);
    return S_OK;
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
    table.QueryInterface = NavigationArgs_QueryInterface;
    table.AddRef = NavigationArgs_AddRef;
    table.Release = NavigationArgs_Release;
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
