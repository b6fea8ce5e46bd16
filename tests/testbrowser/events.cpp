// Event argument objects: created per event, reference counted, freed with the last Release.
#include "testbrowser.h"

// Builds the argument objects for four kinds of event: process failure, navigation start, new
// window request and accelerator key. Each structure begins with a table pointer and a count, so
// its address can be cast to the COM interface and back, and shared templates can count and free
// it. A TbCreate function fills the object and gives its caller the first reference. The
// interface's getters and setters log the call, then read or change the fields. For three of the
// kinds a further function reads back what the handlers decided, which must happen before the last
// Release frees the object.
struct TbProcessFailedArgs {
    const ICoreWebView2ProcessFailedEventArgsVtbl* lpVtbl;
    LONG references;
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

// One object for ICoreWebView2NavigationStartingEventArgs, _2 and _3: the tables share
// their first slots.
struct TbNavigationArgs {
    // The table pointer must stay the first member: a COM caller finds the methods by reading it
    // from the object's own address.
    const ICoreWebView2NavigationStartingEventArgs3Vtbl* lpVtbl;
    LONG references;
    std::wstring address;
    BOOL userInitiated;
    // Starts FALSE, follows the latest put_Cancel and is what TbNavigationCancelled reports.
    BOOL cancel;
    UINT64 navigationId;
    COREWEBVIEW2_NAVIGATION_KIND kind;
    std::wstring frameAncestors;
};

// IUnknown of both: Object begins with its table and its count, own is its interface's IID.
template <typename Object, typename Interface> ULONG STDMETHODCALLTYPE ArgsAddRef(Interface* This)
{
    // Interlocked, so that references taken on different threads are not lost.
    return InterlockedIncrement(&reinterpret_cast<Object*>(This)->references);
}

// Deletes through Object rather than Interface, so that the real structure's destructor runs and
// frees its strings. Once this has returned 0, no pointer to the object may be used.
template <typename Object, typename Interface> ULONG STDMETHODCALLTYPE ArgsRelease(Interface* This)
{
    // The choice to delete rests on the value this decrement returned. Reading the count again
    // could see another thread's change, or memory already freed.
    LONG left = InterlockedDecrement(&reinterpret_cast<Object*>(This)->references);
    if (left == 0)
        delete reinterpret_cast<Object*>(This);
    return left;
}

// Serves the objects that answer to a single interface of their own; the IID is a template
// argument, so each use becomes a separate function that fits a table slot. The count rises only
// when TbAnswer succeeds, so a refused request leaves the caller nothing to release.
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

// Only Object is named for the templates; Interface is deduced from the type of the slot being
// assigned. The table starts zeroed, so a slot left out would be a null pointer and a call through
// it would crash.
static ICoreWebView2ProcessFailedEventArgsVtbl MakeProcessFailedArgsVtbl(void)
{
    ICoreWebView2ProcessFailedEventArgsVtbl table = {};
    table.QueryInterface = ArgsQueryInterface<TbProcessFailedArgs, &IID_ICoreWebView2ProcessFailedEventArgs>;
    table.AddRef = ArgsAddRef<TbProcessFailedArgs>;
    table.Release = ArgsRelease<TbProcessFailedArgs>;
    table.get_ProcessFailedKind = ProcessFailedArgs_get_ProcessFailedKind;
    return table;
}

static const ICoreWebView2ProcessFailedEventArgsVtbl s_processFailedArgsVtbl = MakeProcessFailedArgsVtbl();

// The object starts with a count of 1 that belongs to the caller, who ends it with Release. A
// handler that wants to keep the object has to add its own reference.
ICoreWebView2ProcessFailedEventArgs* TbCreateProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
{
    TbProcessFailedArgs* args = new TbProcessFailedArgs();
    args->lpVtbl = &s_processFailedArgsVtbl;
    args->references = 1;
    args->kind = kind;
    return reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args);
}

static TbNavigationArgs* NavigationArgs(ICoreWebView2NavigationStartingEventArgs3* This)
{
    return reinterpret_cast<TbNavigationArgs*>(This);
}

// Answers for three interface versions with the same pointer, which works because the version 3
// table begins with the slots of the earlier ones. This is why the shared single-IID template is
// not used here.
static HRESULT STDMETHODCALLTYPE NavigationArgs_QueryInterface(
    ICoreWebView2NavigationStartingEventArgs3* This, REFIID riid, void** ppvObject)
{
    // The later versions are tested apart from the first, so that the old-navigation-args fault
    // can refuse them. The object then looks like one from a runtime that knows only the first
    // version, and a host has to manage without the newer methods.
    BOOL later = IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs2) ||
        IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs3);
    HRESULT result = TbAnswer(This, riid, ppvObject,
        IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs) ||
            (later && !TbFault(L"old-navigation-args")));
    if (SUCCEEDED(result))
        ArgsAddRef<TbNavigationArgs>(This);
    return result;
}

// The address goes out as a string made by TbTaskString, so the caller owns the result and the
// object keeps its own text. A null result is reported as out of memory.
static HRESULT STDMETHODCALLTYPE NavigationArgs_get_Uri(ICoreWebView2NavigationStartingEventArgs3* This, LPWSTR* uri)
{
    TbLog(L"get_Uri");
    if (!uri)
        return E_POINTER;
    *uri = TbTaskString(NavigationArgs(This)->address);
    return *uri ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_IsUserInitiated(
    ICoreWebView2NavigationStartingEventArgs3* This, BOOL* isUserInitiated)
{
    TbLog(L"get_IsUserInitiated");
    if (!isUserInitiated)
        return E_POINTER;
    *isUserInitiated = NavigationArgs(This)->userInitiated;
    return S_OK;
}

// The answer is fixed: the object holds no redirect state, so each navigation is reported as a
// direct one.
static HRESULT STDMETHODCALLTYPE NavigationArgs_get_IsRedirected(
    ICoreWebView2NavigationStartingEventArgs3*, BOOL* isRedirected)
{
    TbLog(L"get_IsRedirected");
    if (!isRedirected)
        return E_POINTER;
    *isRedirected = FALSE;
    return S_OK;
}

// The output is cleared before the failure is returned, so a caller that ignores the result finds
// NULL and not an uninitialised pointer. A null output gives E_NOTIMPL too, not the E_POINTER of
// the other getters.
static HRESULT STDMETHODCALLTYPE NavigationArgs_get_RequestHeaders(
    ICoreWebView2NavigationStartingEventArgs3*, ICoreWebView2HttpRequestHeaders** requestHeaders)
{
    TbLog(L"get_RequestHeaders");
    if (requestHeaders)
        *requestHeaders = NULL;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_Cancel(ICoreWebView2NavigationStartingEventArgs3* This, BOOL* cancel)
{
    TbLog(L"get_Cancel");
    if (!cancel)
        return E_POINTER;
    *cancel = NavigationArgs(This)->cancel;
    return S_OK;
}

// Any nonzero value is stored as TRUE, so get_Cancel gives back exactly 0 or 1. A later call
// replaces an earlier one, so a handler can also withdraw a cancellation.
static HRESULT STDMETHODCALLTYPE NavigationArgs_put_Cancel(ICoreWebView2NavigationStartingEventArgs3* This, BOOL cancel)
{
    TbLog(L"put_Cancel " + TbNumber(cancel ? 1 : 0));
    NavigationArgs(This)->cancel = cancel ? TRUE : FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_NavigationId(
    ICoreWebView2NavigationStartingEventArgs3* This, UINT64* navigationId)
{
    TbLog(L"get_NavigationId");
    if (!navigationId)
        return E_POINTER;
    *navigationId = NavigationArgs(This)->navigationId;
    return S_OK;
}

// Kept and given back; the test browser loads no frames.
static HRESULT STDMETHODCALLTYPE NavigationArgs_get_AdditionalAllowedFrameAncestors(
    ICoreWebView2NavigationStartingEventArgs3* This, LPWSTR* value)
{
    TbLog(L"get_AdditionalAllowedFrameAncestors");
    if (!value)
        return E_POINTER;
    *value = TbTaskString(NavigationArgs(This)->frameAncestors);
    return *value ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_put_AdditionalAllowedFrameAncestors(
    ICoreWebView2NavigationStartingEventArgs3* This, LPCWSTR value)
{
    TbLog(L"put_AdditionalAllowedFrameAncestors " + TbText(value));
    // Null is stored as empty text, because assigning a null pointer to a std::wstring is
    // undefined. The getter therefore cannot tell null from an empty string.
    NavigationArgs(This)->frameAncestors = value ? value : L"";
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NavigationArgs_get_NavigationKind(
    ICoreWebView2NavigationStartingEventArgs3* This, COREWEBVIEW2_NAVIGATION_KIND* value)
{
    TbLog(L"get_NavigationKind");
    if (!value)
        return E_POINTER;
    *value = NavigationArgs(This)->kind;
    return S_OK;
}

// Uses the version 3 table for all the navigation objects, including those whose later interfaces
// are refused; the refusal happens in NavigationArgs_QueryInterface, not here.
static ICoreWebView2NavigationStartingEventArgs3Vtbl MakeNavigationArgsVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2NavigationStartingEventArgs3Vtbl table = {};
    table.QueryInterface = NavigationArgs_QueryInterface;
    table.AddRef = ArgsAddRef<TbNavigationArgs>;
    table.Release = ArgsRelease<TbNavigationArgs>;
    table.get_Uri = NavigationArgs_get_Uri;
    table.get_IsUserInitiated = NavigationArgs_get_IsUserInitiated;
    table.get_IsRedirected = NavigationArgs_get_IsRedirected;
    table.get_RequestHeaders = NavigationArgs_get_RequestHeaders;
    table.get_Cancel = NavigationArgs_get_Cancel;
    table.put_Cancel = NavigationArgs_put_Cancel;
    table.get_NavigationId = NavigationArgs_get_NavigationId;
    table.get_AdditionalAllowedFrameAncestors = NavigationArgs_get_AdditionalAllowedFrameAncestors;
    table.put_AdditionalAllowedFrameAncestors = NavigationArgs_put_AdditionalAllowedFrameAncestors;
    table.get_NavigationKind = NavigationArgs_get_NavigationKind;
    return table;
}

// One table serves all navigation objects. They store its address, so it has to outlive them,
// which its static lifetime provides.
static const ICoreWebView2NavigationStartingEventArgs3Vtbl s_navigationArgsVtbl = MakeNavigationArgsVtbl();

// Returns the first interface version although the object carries the version 3 table; a handler
// reaches the later methods through QueryInterface. The caller holds the first reference, and the
// address is copied, so the argument need not outlive the call.
ICoreWebView2NavigationStartingEventArgs* TbCreateNavigationArgs(
    const std::wstring& address, BOOL userInitiated, UINT64 navigationId, COREWEBVIEW2_NAVIGATION_KIND kind)
{
    TbNavigationArgs* args = new TbNavigationArgs();
    args->lpVtbl = &s_navigationArgsVtbl;
    args->references = 1;
    args->address = address;
    args->userInitiated = userInitiated;
    args->cancel = FALSE;
    args->navigationId = navigationId;
    args->kind = kind;
    return reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args);
}

// Casts straight back to the structure, so args must come from TbCreateNavigationArgs and still be
// referenced. Call it after the handlers have run: before that it reports the initial FALSE.
BOOL TbNavigationCancelled(ICoreWebView2NavigationStartingEventArgs* args)
{
    return reinterpret_cast<TbNavigationArgs*>(args)->cancel;
}

// ---- NewWindowRequested ----

struct TbNewWindowArgs {
    const ICoreWebView2NewWindowRequestedEventArgsVtbl* lpVtbl;
    LONG references;
    std::wstring address;
    BOOL userInitiated;
    // Set by put_Handled; either this or a non-null newWindow makes TbNewWindowTaken true.
    BOOL handled;
    ICoreWebView2* newWindow; // as the handler set it; not held
};

static TbNewWindowArgs* NewWindowArgs(ICoreWebView2NewWindowRequestedEventArgs* This)
{
    return reinterpret_cast<TbNewWindowArgs*>(This);
}

static HRESULT STDMETHODCALLTYPE NewWindowArgs_get_Uri(ICoreWebView2NewWindowRequestedEventArgs* This, LPWSTR* uri)
{
    TbLog(L"get_Uri");
    if (!uri)
        return E_POINTER;
    *uri = TbTaskString(NewWindowArgs(This)->address);
    return *uri ? S_OK : E_OUTOFMEMORY;
}

// Stores the bare pointer without AddRef, in keeping with the field's rule. The view must
// therefore stay alive for as long as get_NewWindow may be called on this object. Passing NULL
// takes an earlier choice back.
static HRESULT STDMETHODCALLTYPE NewWindowArgs_put_NewWindow(
    ICoreWebView2NewWindowRequestedEventArgs* This, ICoreWebView2* newWindow)
{
    TbLog(std::wstring(L"put_NewWindow ") + (newWindow ? L"view" : L"(null)"));
    NewWindowArgs(This)->newWindow = newWindow;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NewWindowArgs_get_NewWindow(
    ICoreWebView2NewWindowRequestedEventArgs* This, ICoreWebView2** newWindow)
{
    TbLog(L"get_NewWindow");
    if (!newWindow)
        return E_POINTER;
    *newWindow = NewWindowArgs(This)->newWindow;
    // The reference added here belongs to the caller, as COM expects of an interface pointer given
    // out, even though the object itself holds none. With no view set, the caller gets NULL and
    // S_OK.
    if (*newWindow)
        (*newWindow)->lpVtbl->AddRef(*newWindow);
    return S_OK;
}

// Reduced to TRUE or FALSE like the other flags. It leaves newWindow alone, so handled can be
// FALSE while a view is set, and the request still counts as taken.
static HRESULT STDMETHODCALLTYPE NewWindowArgs_put_Handled(ICoreWebView2NewWindowRequestedEventArgs* This, BOOL handled)
{
    TbLog(L"put_Handled " + TbNumber(handled ? 1 : 0));
    NewWindowArgs(This)->handled = handled ? TRUE : FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NewWindowArgs_get_Handled(ICoreWebView2NewWindowRequestedEventArgs* This, BOOL* handled)
{
    TbLog(L"get_Handled");
    if (!handled)
        return E_POINTER;
    *handled = NewWindowArgs(This)->handled;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE NewWindowArgs_get_IsUserInitiated(
    ICoreWebView2NewWindowRequestedEventArgs* This, BOOL* isUserInitiated)
{
    TbLog(L"get_IsUserInitiated");
    if (!isUserInitiated)
        return E_POINTER;
    *isUserInitiated = NewWindowArgs(This)->userInitiated;
    return S_OK;
}

// No deferral is given out, so a handler cannot postpone its decision through this object and has
// to set handled or the new window directly. The output is cleared for callers that overlook the
// failure.
static HRESULT STDMETHODCALLTYPE NewWindowArgs_GetDeferral(
    ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2Deferral** deferral)
{
    TbLog(L"GetDeferral");
    if (deferral)
        *deferral = NULL;
    return E_NOTIMPL;
}

// Fails in the same way as GetDeferral: the object holds no size or position for the requested
// window, so there is nothing to describe.
static HRESULT STDMETHODCALLTYPE NewWindowArgs_get_WindowFeatures(
    ICoreWebView2NewWindowRequestedEventArgs*, ICoreWebView2WindowFeatures** value)
{
    TbLog(L"get_WindowFeatures");
    if (value)
        *value = NULL;
    return E_NOTIMPL;
}

static ICoreWebView2NewWindowRequestedEventArgsVtbl MakeNewWindowArgsVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2NewWindowRequestedEventArgsVtbl table = {};
    table.QueryInterface = ArgsQueryInterface<TbNewWindowArgs, &IID_ICoreWebView2NewWindowRequestedEventArgs>;
    table.AddRef = ArgsAddRef<TbNewWindowArgs>;
    table.Release = ArgsRelease<TbNewWindowArgs>;
    table.get_Uri = NewWindowArgs_get_Uri;
    table.put_NewWindow = NewWindowArgs_put_NewWindow;
    table.get_NewWindow = NewWindowArgs_get_NewWindow;
    table.put_Handled = NewWindowArgs_put_Handled;
    table.get_Handled = NewWindowArgs_get_Handled;
    table.get_IsUserInitiated = NewWindowArgs_get_IsUserInitiated;
    table.GetDeferral = NewWindowArgs_GetDeferral;
    table.get_WindowFeatures = NewWindowArgs_get_WindowFeatures;
    return table;
}

static const ICoreWebView2NewWindowRequestedEventArgsVtbl s_newWindowArgsVtbl = MakeNewWindowArgsVtbl();

// Starts with neither handled nor a view set, so a request that no handler touches reads as not
// taken. The caller owns the first reference.
ICoreWebView2NewWindowRequestedEventArgs* TbCreateNewWindowArgs(const std::wstring& address, BOOL userInitiated)
{
    TbNewWindowArgs* args = new TbNewWindowArgs();
    args->lpVtbl = &s_newWindowArgsVtbl;
    args->references = 1;
    args->address = address;
    args->userInitiated = userInitiated;
    args->handled = FALSE;
    args->newWindow = NULL;
    return reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args);
}

// Either answer is enough: handled alone means the handler dealt with the request itself, and a
// view alone means it supplied a target. The view pointer is compared with NULL but not followed,
// so this works even if the view has since been released.
BOOL TbNewWindowTaken(ICoreWebView2NewWindowRequestedEventArgs* args)
{
    return NewWindowArgs(args)->handled || NewWindowArgs(args)->newWindow != NULL;
}

// ---- AcceleratorKeyPressed ----

struct TbKeyArgs {
    const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl* lpVtbl;
    LONG references;
    COREWEBVIEW2_KEY_EVENT_KIND kind;
    UINT virtualKey;
    // Filled once at creation; get_PhysicalKeyStatus copies it whole and get_KeyEventLParam packs
    // the same values into bits, so the two answers agree.
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status;
    BOOL handled;
    // Separate from handled: a handler can switch off the browser's own action for this key
    // without claiming the key.
    BOOL browserKeyEnabled;
};

static TbKeyArgs* KeyArgs(ICoreWebView2AcceleratorKeyPressedEventArgs2* This)
{
    return reinterpret_cast<TbKeyArgs*>(This);
}

// Both versions are answered with the same pointer, and unlike the navigation arguments there is
// no fault that hides the later one.
static HRESULT STDMETHODCALLTYPE KeyArgs_QueryInterface(
    ICoreWebView2AcceleratorKeyPressedEventArgs2* This, REFIID riid, void** ppvObject)
{
    HRESULT result = TbAnswer(This, riid, ppvObject,
        IsEqualIID(riid, IID_ICoreWebView2AcceleratorKeyPressedEventArgs) ||
            IsEqualIID(riid, IID_ICoreWebView2AcceleratorKeyPressedEventArgs2));
    if (SUCCEEDED(result))
        ArgsAddRef<TbKeyArgs>(This);
    return result;
}

static HRESULT STDMETHODCALLTYPE KeyArgs_get_KeyEventKind(
    ICoreWebView2AcceleratorKeyPressedEventArgs2* This, COREWEBVIEW2_KEY_EVENT_KIND* keyEventKind)
{
    TbLog(L"get_KeyEventKind");
    if (!keyEventKind)
        return E_POINTER;
    *keyEventKind = KeyArgs(This)->kind;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE KeyArgs_get_VirtualKey(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, UINT* virtualKey)
{
    TbLog(L"get_VirtualKey");
    if (!virtualKey)
        return E_POINTER;
    *virtualKey = KeyArgs(This)->virtualKey;
    return S_OK;
}

// The lParam of the key's WM_KEYDOWN or WM_SYSKEYDOWN.
static HRESULT STDMETHODCALLTYPE KeyArgs_get_KeyEventLParam(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, INT* lParam)
{
    TbLog(L"get_KeyEventLParam");
    if (!lParam)
        return E_POINTER;
    // Packs the fields as Windows lays out a key message: repeat count in bits 0 to 15, scan code
    // in 16 to 23, then single flags. With repeat count 1, scan code 0x1E and Alt down, the parts
    // 0x00000001, 0x001E0000 and 0x20000000 give 0x201E0001. The masks keep a large count or code
    // out of its neighbours' bits, and the unsigned constants let bit 31 be set before the cast to
    // INT.
    const COREWEBVIEW2_PHYSICAL_KEY_STATUS& s = KeyArgs(This)->status;
    *lParam = (INT)((s.RepeatCount & 0xFFFF) | ((s.ScanCode & 0xFF) << 16) | (s.IsExtendedKey ? 1u << 24 : 0) |
        (s.IsMenuKeyDown ? 1u << 29 : 0) | (s.WasKeyDown ? 1u << 30 : 0) | (s.IsKeyReleased ? 1u << 31 : 0));
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE KeyArgs_get_PhysicalKeyStatus(
    ICoreWebView2AcceleratorKeyPressedEventArgs2* This, COREWEBVIEW2_PHYSICAL_KEY_STATUS* physicalKeyStatus)
{
    TbLog(L"get_PhysicalKeyStatus");
    if (!physicalKeyStatus)
        return E_POINTER;
    *physicalKeyStatus = KeyArgs(This)->status;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE KeyArgs_get_Handled(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL* handled)
{
    TbLog(L"get_Handled");
    if (!handled)
        return E_POINTER;
    *handled = KeyArgs(This)->handled;
    return S_OK;
}

// Records the handler's claim as TRUE or FALSE for TbKeyOutcome; browserKeyEnabled keeps its
// value.
static HRESULT STDMETHODCALLTYPE KeyArgs_put_Handled(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL handled)
{
    TbLog(L"put_Handled " + TbNumber(handled ? 1 : 0));
    KeyArgs(This)->handled = handled ? TRUE : FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE KeyArgs_get_IsBrowserAcceleratorKeyEnabled(
    ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL* value)
{
    TbLog(L"get_IsBrowserAcceleratorKeyEnabled");
    if (!value)
        return E_POINTER;
    *value = KeyArgs(This)->browserKeyEnabled;
    return S_OK;
}

// Overrides, for this one key press, the value the object was created with. The change stays in
// this object, so the next key starts from the setting again.
static HRESULT STDMETHODCALLTYPE KeyArgs_put_IsBrowserAcceleratorKeyEnabled(
    ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL value)
{
    TbLog(L"put_IsBrowserAcceleratorKeyEnabled " + TbNumber(value ? 1 : 0));
    KeyArgs(This)->browserKeyEnabled = value ? TRUE : FALSE;
    return S_OK;
}

static ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl MakeKeyArgsVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl table = {};
    table.QueryInterface = KeyArgs_QueryInterface;
    table.AddRef = ArgsAddRef<TbKeyArgs>;
    table.Release = ArgsRelease<TbKeyArgs>;
    table.get_KeyEventKind = KeyArgs_get_KeyEventKind;
    table.get_VirtualKey = KeyArgs_get_VirtualKey;
    table.get_KeyEventLParam = KeyArgs_get_KeyEventLParam;
    table.get_PhysicalKeyStatus = KeyArgs_get_PhysicalKeyStatus;
    table.get_Handled = KeyArgs_get_Handled;
    table.put_Handled = KeyArgs_put_Handled;
    table.get_IsBrowserAcceleratorKeyEnabled = KeyArgs_get_IsBrowserAcceleratorKeyEnabled;
    table.put_IsBrowserAcceleratorKeyEnabled = KeyArgs_put_IsBrowserAcceleratorKeyEnabled;
    return table;
}

static const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl s_keyArgsVtbl = MakeKeyArgsVtbl();

// Describes a key going down; the caller owns the first reference. Alt decides both the event kind
// and IsMenuKeyDown, so a handler sees the same state whichever it reads.
ICoreWebView2AcceleratorKeyPressedEventArgs* TbCreateKeyArgs(
    UINT virtualKey, BOOL alt, BOOL browserKeysEnabled, BOOL repeat)
{
    TbKeyArgs* args = new TbKeyArgs();
    args->lpVtbl = &s_keyArgsVtbl;
    args->references = 1;
    args->kind = alt ? COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN : COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    args->virtualKey = virtualKey;
    // Clears the members not set below, so IsExtendedKey and IsKeyReleased read as FALSE in the
    // status and as zero bits in the lParam.
    args->status = {};
    args->status.RepeatCount = 1;
    // MapVirtualKeyW returns 0 for a key without a scan code, and the status then carries that 0.
    args->status.ScanCode = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    args->status.IsMenuKeyDown = alt ? TRUE : FALSE;
    // A repeat is shown by the previous key state, bit 30 of the lParam, while RepeatCount stays
    // 1.
    args->status.WasKeyDown = repeat ? TRUE : FALSE;
    args->handled = FALSE;
    // Per key, the setting decides until a handler says otherwise.
    args->browserKeyEnabled = browserKeysEnabled;
    return reinterpret_cast<ICoreWebView2AcceleratorKeyPressedEventArgs*>(args);
}

// Gives both answers at once and leaves their combination to the caller. Both output pointers must
// be valid, and args must come from TbCreateKeyArgs and still be referenced.
void TbKeyOutcome(ICoreWebView2AcceleratorKeyPressedEventArgs* args, BOOL* handled, BOOL* browserKeyEnabled)
{
    TbKeyArgs* key = reinterpret_cast<TbKeyArgs*>(args);
    *handled = key->handled;
    *browserKeyEnabled = key->browserKeyEnabled;
}
