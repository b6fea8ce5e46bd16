// The loader's two exports and the environment object.
#include <type_traits>

#include <shobjidl.h>

#include "testbrowser.h"

// The environment is a static object: the host may keep it as long as it likes.
static HRESULT STDMETHODCALLTYPE Environment_QueryInterface(
    ICoreWebView2Environment* This, REFIID riid, void** ppvObject)
{
    return TbAnswer(This, riid, ppvObject, IsEqualIID(riid, IID_ICoreWebView2Environment));
}

static HRESULT STDMETHODCALLTYPE Environment_CreateCoreWebView2Controller(ICoreWebView2Environment* This,
    HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)
{
    TbLog(L"CreateCoreWebView2Controller");
    if (!handler)
        return E_POINTER;
    if (!IsWindow(parentWindow))
        return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    // A profile an ending browser still holds: every creation refused at once, or its
    // completion busy (the first two in the process, or every one).
    if (TbFault(L"controller-busy-sync"))
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    static int s_busyAnswered = 0;
    TbTask task = {};
    task.kind = TB_TASK_CONTROLLER_CREATED;
    task.handler = reinterpret_cast<IUnknown*>(handler);
    if (TbFault(L"controller-hang")) {
        // The completion never comes; the handler is kept as the runtime would keep it.
        handler->lpVtbl->AddRef(handler);
        return S_OK;
    }
    if (TbFault(L"controller-busy-always")) {
        task.result = HRESULT_FROM_WIN32(ERROR_BUSY);
    } else if (TbFault(L"controller-busy") && s_busyAnswered < 2) {
        s_busyAnswered++;
        task.result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    } else if (TbFault(L"controller-async")) {
        task.result = E_FAIL;
    } else if (!TbFault(L"controller-null")) {
        task.browser = TbCreateBrowser(This, parentWindow);
    }
    TbQueue(task);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Environment_CreateWebResourceResponse(
    ICoreWebView2Environment*, IStream*, int, LPCWSTR, LPCWSTR, ICoreWebView2WebResourceResponse** response)
{
    TbLog(L"CreateWebResourceResponse");
    if (response)
        *response = NULL;
    return E_NOTIMPL;
}

static std::wstring VersionString(void)
{
    BOOL present = FALSE;
    std::wstring version = TbVariable(TB_VERSION_VARIABLE, &present);
    return version.empty() ? std::wstring(TB_DEFAULT_VERSION) : version;
}

static HRESULT STDMETHODCALLTYPE Environment_get_BrowserVersionString(ICoreWebView2Environment*, LPWSTR* versionInfo)
{
    TbLog(L"get_BrowserVersionString");
    if (!versionInfo)
        return E_POINTER;
    *versionInfo = TbTaskString(VersionString());
    return *versionInfo ? S_OK : E_OUTOFMEMORY;
}

TB_IGNORED_EVENT(Environment, ICoreWebView2Environment, NewBrowserVersionAvailable,
    ICoreWebView2NewBrowserVersionAvailableEventHandler)

static ICoreWebView2EnvironmentVtbl MakeEnvironmentVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2EnvironmentVtbl table = {};
    table.QueryInterface = Environment_QueryInterface;
    table.AddRef = TbStaticAddRef;
    table.Release = TbStaticRelease;
    table.CreateCoreWebView2Controller = Environment_CreateCoreWebView2Controller;
    table.CreateWebResourceResponse = Environment_CreateWebResourceResponse;
    table.get_BrowserVersionString = Environment_get_BrowserVersionString;
    table.add_NewBrowserVersionAvailable = Environment_add_NewBrowserVersionAvailable;
    table.remove_NewBrowserVersionAvailable = Environment_remove_NewBrowserVersionAvailable;
    return table;
}

static const ICoreWebView2EnvironmentVtbl s_environmentVtbl = MakeEnvironmentVtbl();
// The environment object: a structure whose only member points to its table.
static TbEnvironment s_environment = {&s_environmentVtbl};

ICoreWebView2Environment* TbCreateEnvironment(void)
{
    return reinterpret_cast<ICoreWebView2Environment*>(&s_environment);
}

// The component's loader demands a single-threaded apartment on the calling thread.
static HRESULT CheckApartment(void)
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    HRESULT result = CoGetApartmentType(&type, &qualifier);
    if (FAILED(result))
        return result;
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? S_OK : RPC_E_CHANGED_MODE;
}

static std::wstring OptionsText(ICoreWebView2EnvironmentOptions* options)
{
    if (!options)
        return L"(null)";
    LPWSTR arguments = NULL;
    std::wstring text = L"options";
    if (SUCCEEDED(options->lpVtbl->get_AdditionalBrowserArguments(options, &arguments)) && arguments)
        text += L" AdditionalBrowserArguments=" + std::wstring(arguments);
    CoTaskMemFree(arguments);
    return text;
}

extern "C" HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder,
    PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler)
{
    TbLog(L"CreateCoreWebView2EnvironmentWithOptions " + TbText(browserExecutableFolder) + L" " +
        TbText(userDataFolder) + L" " + OptionsText(environmentOptions));
    // What a browser process started now would inherit.
    BOOL present = FALSE;
    std::wstring arguments = TbVariable(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", &present);
    TbLog(L"env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=" + (present ? arguments : std::wstring(L"<unset>")));
    // The process's explicit application user model id, which the shell groups its windows by.
    PWSTR modelId = NULL;
    HRESULT modelIdResult = GetCurrentProcessExplicitAppUserModelID(&modelId);
    TbLog(L"appusermodelid " + (SUCCEEDED(modelIdResult) && modelId ? std::wstring(modelId)
                                                                      : L"<unavailable " + TbNumber(modelIdResult) + L">"));
    CoTaskMemFree(modelId);
    if (!environmentCreatedHandler)
        return E_POINTER;
    HRESULT apartment = CheckApartment();
    if (FAILED(apartment))
        return apartment;
    if (TbFault(L"env-sync"))
        return E_FAIL;
    // An old browser still holding the profile: every attempt at once, or the first two later.
    if (TbFault(L"env-busy-sync"))
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    static int s_busyAnswered = 0;
    TbTask task = {};
    task.kind = TB_TASK_ENVIRONMENT_CREATED;
    task.handler = reinterpret_cast<IUnknown*>(environmentCreatedHandler);
    if (TbFault(L"env-busy-always"))
        task.result = HRESULT_FROM_WIN32(ERROR_BUSY);
    else if (TbFault(L"env-busy") && s_busyAnswered < 2) {
        s_busyAnswered++;
        task.result = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    } else if (TbFault(L"env-async"))
        task.result = E_FAIL;
    else if (!TbFault(L"env-null"))
        task.environment = TbCreateEnvironment();
    TbQueue(task);
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(
    PCWSTR browserExecutableFolder, LPWSTR* versionInfo)
{
    TbLog(L"GetAvailableCoreWebView2BrowserVersionString " + TbText(browserExecutableFolder));
    if (!versionInfo)
        return E_POINTER;
    *versionInfo = NULL;
    if (TbFault(L"no-runtime"))
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (TbFault(L"no-version"))
        return S_OK;
    *versionInfo = TbTaskString(VersionString());
    return *versionInfo ? S_OK : E_OUTOFMEMORY;
}

// The exports have exactly the loader's function types.
static_assert(std::is_same<decltype(&CreateCoreWebView2EnvironmentWithOptions),
                  CreateCoreWebView2EnvironmentWithOptionsProc>::value,
    "CreateCoreWebView2EnvironmentWithOptions has the loader's type");
static_assert(std::is_same<decltype(&GetAvailableCoreWebView2BrowserVersionString),
                  GetAvailableCoreWebView2BrowserVersionStringProc>::value,
    "GetAvailableCoreWebView2BrowserVersionString has the loader's type");
