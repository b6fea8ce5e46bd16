// The view (ICoreWebView2 with _2 and _3, one object with the longest table): navigation,
// scripts, host objects and the virtual host mapping. Events the host cannot observe here
// are accepted and never raised; operations the test browser lacks answer E_NOTIMPL.
#include "testbrowser.h"

// Gets from the interface pointer back to the browser that the view belongs to. The cast holds
// only while the pointer handed to callers is the address of the TbView itself, so the table
// pointer has to stay at the very start of that struct. The result is used unchecked throughout,
// so a view needs its owner set before its first call.
static TbBrowser* Owner(ICoreWebView2_3* This)
{
    return reinterpret_cast<TbView*>(This)->owner;
}

// One counter serves the handler lists of all browsers, so a token taken from one event's list
// finds no match in another's. It is a plain increment without interlocking, which relies on
// registrations not racing each other on several threads.
static LONGLONG s_nextToken = 0;
// Ids are not reused. An object that replaces another under the same name gets a new id, which
// lets a queued task tell the two apart.
static long long s_nextHostObjectId = 0;

// Increments first, so the tokens run 1, 2, 3 and so on; 0 is not handed out and can stand for
// "not registered" in a caller.
INT64 TbNextToken(void)
{
    return ++s_nextToken;
}

// Appends to the list, so handlers stay in order of registration. The list owns one reference per
// entry, which TbRemoveHandler gives back. Registering the same handler twice makes two entries
// with two tokens, and each has to be removed by itself.
HRESULT TbAddHandler(std::vector<TbHandler>* list, IUnknown* handler, EventRegistrationToken* token)
{
    // Both pointers are checked before anything changes, so a refused call leaves no reference
    // behind and uses up no token.
    if (!handler || !token)
        return E_POINTER;
    handler->lpVtbl->AddRef(handler);
    TbHandler entry = {TbNextToken(), handler};
    list->push_back(entry);
    token->value = entry.token;
    return S_OK;
}

// A token that is not in the list is ignored, so removing twice does no harm. Tokens are unique,
// so the search can end at the first match.
void TbRemoveHandler(std::vector<TbHandler>* list, EventRegistrationToken token)
{
    for (size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].token == token.value) {
            // The pointer is saved and the entry erased before Release, because Release may
            // destroy the handler and run its code. By then the list no longer mentions it, and
            // the loop does not touch the list again.
            IUnknown* handler = (*list)[i].handler;
            list->erase(list->begin() + i);
            handler->lpVtbl->Release(handler);
            return;
        }
    }
}

// The three interfaces extend one another, so the same pointer and table can answer for each of
// them. The fault is asked about only when the newest interface is requested; with it set, that
// request is denied while the two older ones still succeed, as on a runtime that predates the
// newest one.
static HRESULT STDMETHODCALLTYPE View_QueryInterface(ICoreWebView2_3* This, REFIID riid, void** ppvObject)
{
    return TbAnswer(This, riid, ppvObject,
        IsEqualIID(riid, IID_ICoreWebView2) || IsEqualIID(riid, IID_ICoreWebView2_2) ||
            (IsEqualIID(riid, IID_ICoreWebView2_3) && !TbFault(L"no-webview3")));
}

// The settings are a member of the browser, so the returned pointer points into the browser and is
// good only as long as the browser exists. The result is set to NULL before the closed check, so a
// caller that is turned away does not keep a stray pointer.
static HRESULT STDMETHODCALLTYPE View_get_Settings(ICoreWebView2_3* This, ICoreWebView2Settings** settings)
{
    TbLog(L"get_Settings");
    *settings = NULL;
    TB_RETURN_IF_CLOSED(Owner(This));
    *settings = reinterpret_cast<ICoreWebView2Settings*>(&Owner(This)->settings);
    return S_OK;
}

// The string is a fresh allocation that the caller has to free. A failed allocation leaves NULL in
// the result and is reported as E_OUTOFMEMORY.
static HRESULT STDMETHODCALLTYPE View_get_Source(ICoreWebView2_3* This, LPWSTR* uri)
{
    TbLog(L"get_Source");
    *uri = NULL;
    TB_RETURN_IF_CLOSED(Owner(This));
    // The address is empty until something sets it; the host then reads about:blank, not an empty
    // string.
    const std::wstring& address = Owner(This)->address;
    *uri = TbTaskString(address.empty() ? std::wstring(L"about:blank") : address);
    return *uri ? S_OK : E_OUTOFMEMORY;
}

// Shared by both navigation calls. S_OK means that the task was handed over, not that a page was
// shown, so callers must not expect the new address to be in place on return.
static HRESULT QueueNavigation(TbBrowser* browser, const std::wstring& address)
{
    // Fields not set below stay zero, so a navigation carries no handler and no number.
    TbTask task = {};
    task.kind = TB_TASK_NAVIGATE;
    task.browser = browser;
    task.text = address;
    task.flag = TRUE; // as Microsoft documents for navigations started through the API
    TbQueue(task);
    return S_OK;
}

// Checks the address only roughly: "about:blank" passes because it holds a colon, "index.html" is
// refused. An address that passes here may still lead nowhere when the task runs.
static HRESULT STDMETHODCALLTYPE View_Navigate(ICoreWebView2_3* This, LPCWSTR uri)
{
    TbLog(L"Navigate " + TbText(uri));
    TB_RETURN_IF_CLOSED(Owner(This));
    // The null test has to come first, as wcschr must not be given a null pointer.
    if (!uri || !wcschr(uri, L':'))
        return E_INVALIDARG; // not an absolute address
    return QueueNavigation(Owner(This), uri);
}

// The markup is only tested for null and then dropped, so an empty string is accepted just like a
// full page.
static HRESULT STDMETHODCALLTYPE View_NavigateToString(ICoreWebView2_3* This, LPCWSTR htmlContent)
{
    TbLog(L"NavigateToString");
    TB_RETURN_IF_CLOSED(Owner(This));
    if (!htmlContent)
        return E_INVALIDARG;
    // Shown as an empty page: the test browser runs only files of a mapped folder.
    return QueueNavigation(Owner(This), L"about:blank");
}

// A COM interface begins with the IUnknown methods, so the handler can be kept as IUnknown for
// counting. Code that raises the event has to cast it back to this exact handler type before
// calling Invoke.
static HRESULT STDMETHODCALLTYPE View_add_NavigationStarting(
    ICoreWebView2_3* This, ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token)
{
    TbLog(L"add_NavigationStarting");
    TB_RETURN_IF_CLOSED(Owner(This));
    return TbAddHandler(&Owner(This)->navigationHandlers, reinterpret_cast<IUnknown*>(eventHandler), token);
}

// Unlike the removals for new windows and window closing below, this one has no closed check: it
// goes through the list in either state and answers S_OK even for an unknown token.
static HRESULT STDMETHODCALLTYPE View_remove_NavigationStarting(ICoreWebView2_3* This, EventRegistrationToken token)
{
    TbLog(L"remove_NavigationStarting " + TbNumber(token.value));
    TbRemoveHandler(&Owner(This)->navigationHandlers, token);
    return S_OK;
}

// Kept in a list of its own, apart from the navigation handlers, because the entries are stored as
// IUnknown and no longer show which Invoke signature they have.
static HRESULT STDMETHODCALLTYPE View_add_ProcessFailed(
    ICoreWebView2_3* This, ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token)
{
    TbLog(L"add_ProcessFailed");
    TB_RETURN_IF_CLOSED(Owner(This));
    return TbAddHandler(&Owner(This)->processFailedHandlers, reinterpret_cast<IUnknown*>(eventHandler), token);
}

// As with NavigationStarting, a host may call this during its teardown after closing the browser
// and still gets S_OK.
static HRESULT STDMETHODCALLTYPE View_remove_ProcessFailed(ICoreWebView2_3* This, EventRegistrationToken token)
{
    TbLog(L"remove_ProcessFailed " + TbNumber(token.value));
    TbRemoveHandler(&Owner(This)->processFailedHandlers, token);
    return S_OK;
}

// Queues the script and returns before its result is known; the result is a matter for the
// completion handler. An empty script is accepted, a null one is not.
static HRESULT STDMETHODCALLTYPE View_ExecuteScript(
    ICoreWebView2_3* This, LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler)
{
    TbLog(L"ExecuteScript " + TbText(javaScript));
    TB_RETURN_IF_CLOSED(Owner(This));
    if (!javaScript)
        return E_INVALIDARG;
    TbTask task = {};
    task.kind = TB_TASK_EXECUTE_SCRIPT;
    task.browser = Owner(This);
    // The handler is passed on as it came: it is not tested for null, and no reference is taken in
    // this function. Code that receives the task has to deal with both.
    task.handler = reinterpret_cast<IUnknown*>(handler);
    task.text = javaScript;
    TbQueue(task);
    return S_OK;
}

// Names are compared exactly, so "Host" and "host" are two objects, unlike the host names of the
// folder mappings, where case is ignored. Adding removes the old entry first, so a name occurs at
// most once and the search can stop at the first match.
static void RemoveHostObject(TbBrowser* browser, const WCHAR* name)
{
    for (size_t i = 0; i < browser->hostObjects.size(); ++i) {
        if (browser->hostObjects[i].name == name) {
            // Clearing the variant releases the reference taken by VariantCopy. It has to happen
            // before the erase, since a VARIANT is a plain structure and does not release anything
            // when it goes away.
            VariantClear(&browser->hostObjects[i].value);
            browser->hostObjects.erase(browser->hostObjects.begin() + i);
            return;
        }
    }
}

// Registers an object under a name, replacing an earlier one of that name. The steps run in the
// order check, probe, copy, remove the old entry, append, queue, so a refused call leaves the
// existing objects as they were.
static HRESULT STDMETHODCALLTYPE View_AddHostObjectToScript(ICoreWebView2_3* This, LPCWSTR name, VARIANT* object)
{
    // The number logged is the variant's type, for example 9 for VT_DISPATCH or 13 for VT_UNKNOWN.
    TbLog(L"AddHostObjectToScript " + TbText(name) + L" " + (object ? TbNumber(V_VT(object)) : L"(null)"));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // An empty name is refused as well as a missing one. The type test that follows is exact, so a
    // variant holding an object by reference (VT_BYREF combined with VT_DISPATCH) is refused too.
    if (!name || !*name || !object)
        return E_INVALIDARG;
    // Script reaches objects only.
    if (V_VT(object) != VT_DISPATCH && V_VT(object) != VT_UNKNOWN)
        return E_INVALIDARG;
    // Reading the IUnknown member is right for both accepted types, as they share the variant's
    // storage and IDispatch extends IUnknown. A variant with a null object skips the probe but is
    // still registered.
    if (V_UNKNOWN(object))
        TbProbeHostObject(V_UNKNOWN(object));
    TbHostObject entry;
    entry.id = ++s_nextHostObjectId;
    entry.name = name;
    // VariantCopy clears its destination first, so the variant must be initialised or it would try
    // to free whatever the stack held.
    VariantInit(&entry.value);
    // The copy takes its own reference before the old entry is removed. If the same object is
    // added again under its name, it therefore cannot drop to zero references in between.
    VariantCopy(&entry.value, object);
    RemoveHostObject(browser, name);
    // The list's entry takes over the reference held by the local one, which is why the local
    // variant is not cleared here.
    browser->hostObjects.push_back(entry);
    // Reachable at once by a page already shown, as in the real component (in order with
    // the scripts queued after it).
    TbTask task = {};
    task.kind = TB_TASK_PUBLISH_HOST_OBJECT;
    task.browser = browser;
    // The task carries the id and not a pointer to the entry, because later additions and removals
    // move the vector's elements. If the object is replaced before the task runs, the old id is no
    // longer in the list.
    task.number = entry.id;
    TbQueue(task);
    return S_OK;
}

// Takes effect at once and queues nothing, in contrast to adding. A null or unknown name counts as
// success.
static HRESULT STDMETHODCALLTYPE View_RemoveHostObjectFromScript(ICoreWebView2_3* This, LPCWSTR name)
{
    TbLog(L"RemoveHostObjectFromScript " + TbText(name));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    if (name)
        RemoveHostObject(browser, name);
    return S_OK;
}

// Answers with the id of the calling process. A host that opens this process or waits for it to
// end is therefore dealing with itself.
static HRESULT STDMETHODCALLTYPE View_get_BrowserProcessId(ICoreWebView2_3* This, UINT32* value)
{
    TbLog(L"get_BrowserProcessId");
    TB_RETURN_IF_CLOSED(Owner(This));
    *value = GetCurrentProcessId();
    return S_OK;
}

// No history is offered, in line with GoBack answering E_NOTIMPL. The value is written even when
// the browser is closed, and only the return code differs.
static HRESULT STDMETHODCALLTYPE View_get_CanGoBack(ICoreWebView2_3* This, BOOL* canGoBack)
{
    TbLog(L"get_CanGoBack");
    *canGoBack = FALSE;
    return Owner(This)->closed ? TB_CLOSED_RESULT : S_OK;
}

static HRESULT STDMETHODCALLTYPE View_get_CanGoForward(ICoreWebView2_3* This, BOOL* canGoForward)
{
    TbLog(L"get_CanGoForward");
    *canGoForward = FALSE;
    return Owner(This)->closed ? TB_CLOSED_RESULT : S_OK;
}

// The title is empty whatever page is shown, but it is still an allocated string that the caller
// frees as usual. NULL appears only together with an error code.
static HRESULT STDMETHODCALLTYPE View_get_DocumentTitle(ICoreWebView2_3* This, LPWSTR* title)
{
    TbLog(L"get_DocumentTitle");
    *title = NULL;
    TB_RETURN_IF_CLOSED(Owner(This));
    *title = TbTaskString(L"");
    return *title ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE View_get_ContainsFullScreenElement(
    ICoreWebView2_3* This, BOOL* containsFullScreenElement)
{
    TbLog(L"get_ContainsFullScreenElement");
    *containsFullScreenElement = FALSE;
    return Owner(This)->closed ? TB_CLOSED_RESULT : S_OK;
}

// The caller receives a reference of its own and has to release it.
static HRESULT STDMETHODCALLTYPE View_get_Environment(ICoreWebView2_3* This, ICoreWebView2Environment** environment)
{
    TbLog(L"get_Environment");
    *environment = NULL;
    TB_RETURN_IF_CLOSED(Owner(This));
    *environment = Owner(This)->environment;
    (*environment)->lpVtbl->AddRef(*environment);
    return S_OK;
}

// FALSE is the consistent answer, since TrySuspend below cannot suspend the view.
static HRESULT STDMETHODCALLTYPE View_get_IsSuspended(ICoreWebView2_3* This, BOOL* isSuspended)
{
    TbLog(L"get_IsSuspended");
    *isSuspended = FALSE;
    return Owner(This)->closed ? TB_CLOSED_RESULT : S_OK;
}

// Maps a host name to a folder, with one entry per host name. The access kind is written to the
// log but not stored, so it has no effect on how the mapping works later.
static HRESULT STDMETHODCALLTYPE View_SetVirtualHostNameToFolderMapping(
    ICoreWebView2_3* This, LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind)
{
    TbLog(L"SetVirtualHostNameToFolderMapping " + TbText(hostName) + L" " + TbText(folderPath) + L" " +
        TbNumber(accessKind));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // The fault is tested first, so it is consulted even for a call with bad arguments. An empty
    // folder path is accepted; only a null one is refused.
    if (TbFault(L"mapping") || !hostName || !*hostName || !folderPath)
        return E_INVALIDARG;
    TbMapping mapping = {hostName, folderPath};
    for (TbMapping& existing : browser->mappings) {
        // The length -1 means null-terminated and TRUE ignores case, as host names do. The result
        // must be compared with CSTR_EQUAL, because "less" and "greater" are non-zero results too
        // and 0 means failure.
        if (CompareStringOrdinal(existing.host.c_str(), -1, hostName, -1, TRUE) == CSTR_EQUAL) {
            // Overwrites the whole entry in place, including the spelling of the name: mapping
            // "App" to C:\one and then "app" to C:\two leaves a single entry, "app" with C:\two,
            // at its old position.
            existing = mapping;
            return S_OK;
        }
    }
    browser->mappings.push_back(mapping);
    return S_OK;
}

// A host name without a mapping is not an error. The comparison matches the one used for setting,
// so a mapping can be cleared in any spelling of case.
static HRESULT STDMETHODCALLTYPE View_ClearVirtualHostNameToFolderMapping(ICoreWebView2_3* This, LPCWSTR hostName)
{
    TbLog(L"ClearVirtualHostNameToFolderMapping " + TbText(hostName));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // The null test sits in the loop condition, so a null name runs no round and ends in S_OK.
    for (size_t i = 0; hostName && i < browser->mappings.size(); ++i) {
        if (CompareStringOrdinal(browser->mappings[i].host.c_str(), -1, hostName, -1, TRUE) == CSTR_EQUAL) {
            browser->mappings.erase(browser->mappings.begin() + i);
            // Leaves right after the erase, as host names are unique in the list and the later
            // elements have shifted down by one.
            break;
        }
    }
    return S_OK;
}

// Accepted, never raised or not available here.
TB_IGNORED_EVENT(View, ICoreWebView2_3, ContentLoading, ICoreWebView2ContentLoadingEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, SourceChanged, ICoreWebView2SourceChangedEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, HistoryChanged, ICoreWebView2HistoryChangedEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, PermissionRequested, ICoreWebView2PermissionRequestedEventHandler)

static HRESULT STDMETHODCALLTYPE View_AddScriptToExecuteOnDocumentCreated(
    ICoreWebView2_3*, LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*)
{
    // The completion handler is not called, so a host has to act on the return value and must not
    // wait for the callback. There is no closed check here either: the answer is E_NOTIMPL before
    // and after closing.
    TbLog(L"AddScriptToExecuteOnDocumentCreated");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_RemoveScriptToExecuteOnDocumentCreated(ICoreWebView2_3*, LPCWSTR)
{
    TbLog(L"RemoveScriptToExecuteOnDocumentCreated");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_CapturePreview(
    ICoreWebView2_3*, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, ICoreWebView2CapturePreviewCompletedHandler*)
{
    // Nothing is written to the stream, and the completion handler stays uncalled.
    TbLog(L"CapturePreview");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_Reload(ICoreWebView2_3*)
{
    TbLog(L"Reload");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_PostWebMessageAsJson(ICoreWebView2_3*, LPCWSTR)
{
    // No message reaches the page this way; exchange between host and page has to go through
    // scripts or host objects.
    TbLog(L"PostWebMessageAsJson");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_PostWebMessageAsString(ICoreWebView2_3*, LPCWSTR)
{
    TbLog(L"PostWebMessageAsString");
    return E_NOTIMPL;
}

// The macro defines both View_add_WebMessageReceived and View_remove_WebMessageReceived, the names
// that MakeViewVtbl enters in the table. The first macro argument supplies the prefix.
TB_IGNORED_EVENT(View, ICoreWebView2_3, WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)

static HRESULT STDMETHODCALLTYPE View_CallDevToolsProtocolMethod(
    ICoreWebView2_3*, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
{
    // As with the other refused asynchronous calls, the answer is the return value alone and no
    // callback follows.
    TbLog(L"CallDevToolsProtocolMethod");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_GoBack(ICoreWebView2_3*)
{
    TbLog(L"GoBack");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_GoForward(ICoreWebView2_3*)
{
    TbLog(L"GoForward");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_GetDevToolsProtocolEventReceiver(
    ICoreWebView2_3*, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver** receiver)
{
    TbLog(L"GetDevToolsProtocolEventReceiver");
    // The result is cleared if there is one, so a caller that looks at the pointer despite the
    // error finds NULL.
    if (receiver)
        *receiver = NULL;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_Stop(ICoreWebView2_3*)
{
    TbLog(L"Stop");
    return E_NOTIMPL;
}

// These handlers are really stored, unlike those of the ignored events around them, so the rest of
// the test browser can find them in the browser's list.
static HRESULT STDMETHODCALLTYPE View_add_NewWindowRequested(
    ICoreWebView2_3* This, ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token)
{
    TbLog(L"add_NewWindowRequested");
    TB_RETURN_IF_CLOSED(Owner(This));
    return TbAddHandler(&Owner(This)->newWindowHandlers, reinterpret_cast<IUnknown*>(eventHandler), token);
}

static HRESULT STDMETHODCALLTYPE View_remove_NewWindowRequested(ICoreWebView2_3* This, EventRegistrationToken token)
{
    TbLog(L"remove_NewWindowRequested " + TbNumber(token.value));
    // After closing, the call ends here and the list is left alone, so the caller gets the closed
    // result and not S_OK.
    TB_RETURN_IF_CLOSED(Owner(This));
    TbRemoveHandler(&Owner(This)->newWindowHandlers, token);
    return S_OK;
}
TB_IGNORED_EVENT(View, ICoreWebView2_3, DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler)

static HRESULT STDMETHODCALLTYPE View_OpenDevToolsWindow(ICoreWebView2_3*)
{
    TbLog(L"OpenDevToolsWindow");
    return E_NOTIMPL;
}

TB_IGNORED_EVENT(
    View, ICoreWebView2_3, ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler)
TB_IGNORED_EVENT(View, ICoreWebView2_3, WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)

static HRESULT STDMETHODCALLTYPE View_AddWebResourceRequestedFilter(
    ICoreWebView2_3*, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
{
    // Subscribing to WebResourceRequested succeeds, so this refusal is what tells a host that it
    // cannot intercept requests.
    TbLog(L"AddWebResourceRequestedFilter");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_RemoveWebResourceRequestedFilter(
    ICoreWebView2_3*, LPCWSTR, COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
{
    TbLog(L"RemoveWebResourceRequestedFilter");
    return E_NOTIMPL;
}

// Stored in its own list under the same ownership rules as the other handlers: one reference per
// registration, held until the token is removed.
static HRESULT STDMETHODCALLTYPE View_add_WindowCloseRequested(
    ICoreWebView2_3* This, ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token)
{
    TbLog(L"add_WindowCloseRequested");
    TB_RETURN_IF_CLOSED(Owner(This));
    return TbAddHandler(&Owner(This)->windowCloseHandlers, reinterpret_cast<IUnknown*>(eventHandler), token);
}

static HRESULT STDMETHODCALLTYPE View_remove_WindowCloseRequested(ICoreWebView2_3* This, EventRegistrationToken token)
{
    TbLog(L"remove_WindowCloseRequested " + TbNumber(token.value));
    // Comes after the log entry, so an attempt to remove a handler from a closed browser still
    // shows in the log.
    TB_RETURN_IF_CLOSED(Owner(This));
    TbRemoveHandler(&Owner(This)->windowCloseHandlers, token);
    return S_OK;
}
TB_IGNORED_EVENT(
    View, ICoreWebView2_3, WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler)

static HRESULT STDMETHODCALLTYPE View_NavigateWithWebResourceRequest(ICoreWebView2_3*, ICoreWebView2WebResourceRequest*)
{
    // Navigations are queued only by Navigate and NavigateToString; a prepared request is turned
    // down.
    TbLog(L"NavigateWithWebResourceRequest");
    return E_NOTIMPL;
}

TB_IGNORED_EVENT(View, ICoreWebView2_3, DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler)

static HRESULT STDMETHODCALLTYPE View_get_CookieManager(ICoreWebView2_3*, ICoreWebView2CookieManager** cookieManager)
{
    TbLog(L"get_CookieManager");
    // Cleared for the same reason as the event receiver above: no stray pointer is left beside the
    // error code.
    if (cookieManager)
        *cookieManager = NULL;
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_TrySuspend(ICoreWebView2_3*, ICoreWebView2TrySuspendCompletedHandler*)
{
    // The view stays active and the completion handler is not called.
    TbLog(L"TrySuspend");
    return E_NOTIMPL;
}

static HRESULT STDMETHODCALLTYPE View_Resume(ICoreWebView2_3*)
{
    TbLog(L"Resume");
    return E_NOTIMPL;
}

// Builds the table by value. A slot without an assignment stays null, and calling it would crash
// the host, so a method added to the interface needs its line here as well. The order of the lines
// does not matter.
static ICoreWebView2_3Vtbl MakeViewVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2_3Vtbl table = {};
    table.QueryInterface = View_QueryInterface;
    table.AddRef = TbStaticAddRef;
    table.Release = TbStaticRelease;
    table.get_Settings = View_get_Settings;
    table.get_Source = View_get_Source;
    table.Navigate = View_Navigate;
    table.NavigateToString = View_NavigateToString;
    table.add_NavigationStarting = View_add_NavigationStarting;
    table.remove_NavigationStarting = View_remove_NavigationStarting;
    // From here on, the add and remove functions without a visible body come from the
    // TB_IGNORED_EVENT lines; renaming an event there breaks the build here.
    table.add_ContentLoading = View_add_ContentLoading;
    table.remove_ContentLoading = View_remove_ContentLoading;
    table.add_SourceChanged = View_add_SourceChanged;
    table.remove_SourceChanged = View_remove_SourceChanged;
    table.add_HistoryChanged = View_add_HistoryChanged;
    table.remove_HistoryChanged = View_remove_HistoryChanged;
    table.add_NavigationCompleted = View_add_NavigationCompleted;
    table.remove_NavigationCompleted = View_remove_NavigationCompleted;
    table.add_FrameNavigationStarting = View_add_FrameNavigationStarting;
    table.remove_FrameNavigationStarting = View_remove_FrameNavigationStarting;
    table.add_FrameNavigationCompleted = View_add_FrameNavigationCompleted;
    table.remove_FrameNavigationCompleted = View_remove_FrameNavigationCompleted;
    table.add_ScriptDialogOpening = View_add_ScriptDialogOpening;
    table.remove_ScriptDialogOpening = View_remove_ScriptDialogOpening;
    table.add_PermissionRequested = View_add_PermissionRequested;
    table.remove_PermissionRequested = View_remove_PermissionRequested;
    table.add_ProcessFailed = View_add_ProcessFailed;
    table.remove_ProcessFailed = View_remove_ProcessFailed;
    table.AddScriptToExecuteOnDocumentCreated = View_AddScriptToExecuteOnDocumentCreated;
    table.RemoveScriptToExecuteOnDocumentCreated = View_RemoveScriptToExecuteOnDocumentCreated;
    table.ExecuteScript = View_ExecuteScript;
    table.CapturePreview = View_CapturePreview;
    table.Reload = View_Reload;
    table.PostWebMessageAsJson = View_PostWebMessageAsJson;
    table.PostWebMessageAsString = View_PostWebMessageAsString;
    table.add_WebMessageReceived = View_add_WebMessageReceived;
    table.remove_WebMessageReceived = View_remove_WebMessageReceived;
    table.CallDevToolsProtocolMethod = View_CallDevToolsProtocolMethod;
    table.get_BrowserProcessId = View_get_BrowserProcessId;
    table.get_CanGoBack = View_get_CanGoBack;
    table.get_CanGoForward = View_get_CanGoForward;
    table.GoBack = View_GoBack;
    table.GoForward = View_GoForward;
    table.GetDevToolsProtocolEventReceiver = View_GetDevToolsProtocolEventReceiver;
    table.Stop = View_Stop;
    table.add_NewWindowRequested = View_add_NewWindowRequested;
    table.remove_NewWindowRequested = View_remove_NewWindowRequested;
    table.add_DocumentTitleChanged = View_add_DocumentTitleChanged;
    table.remove_DocumentTitleChanged = View_remove_DocumentTitleChanged;
    table.get_DocumentTitle = View_get_DocumentTitle;
    table.AddHostObjectToScript = View_AddHostObjectToScript;
    table.RemoveHostObjectFromScript = View_RemoveHostObjectFromScript;
    table.OpenDevToolsWindow = View_OpenDevToolsWindow;
    table.add_ContainsFullScreenElementChanged = View_add_ContainsFullScreenElementChanged;
    table.remove_ContainsFullScreenElementChanged = View_remove_ContainsFullScreenElementChanged;
    table.get_ContainsFullScreenElement = View_get_ContainsFullScreenElement;
    table.add_WebResourceRequested = View_add_WebResourceRequested;
    table.remove_WebResourceRequested = View_remove_WebResourceRequested;
    table.AddWebResourceRequestedFilter = View_AddWebResourceRequestedFilter;
    table.RemoveWebResourceRequestedFilter = View_RemoveWebResourceRequestedFilter;
    table.add_WindowCloseRequested = View_add_WindowCloseRequested;
    table.remove_WindowCloseRequested = View_remove_WindowCloseRequested;
    table.add_WebResourceResponseReceived = View_add_WebResourceResponseReceived;
    table.remove_WebResourceResponseReceived = View_remove_WebResourceResponseReceived;
    table.NavigateWithWebResourceRequest = View_NavigateWithWebResourceRequest;
    table.add_DOMContentLoaded = View_add_DOMContentLoaded;
    table.remove_DOMContentLoaded = View_remove_DOMContentLoaded;
    table.get_CookieManager = View_get_CookieManager;
    table.get_Environment = View_get_Environment;
    table.TrySuspend = View_TrySuspend;
    table.Resume = View_Resume;
    table.get_IsSuspended = View_get_IsSuspended;
    table.SetVirtualHostNameToFolderMapping = View_SetVirtualHostNameToFolderMapping;
    table.ClearVirtualHostNameToFolderMapping = View_ClearVirtualHostNameToFolderMapping;
    return table;
}

// Filled by a function call during start-up of the module. Initialisers of statics in other source
// files may run earlier and would find only null slots, so no view may be used from there.
static const ICoreWebView2_3Vtbl s_viewVtbl = MakeViewVtbl();
// The address is a constant, so this pointer is valid even before the table is filled. In C++ a
// const at this level is private to its source file unless an earlier declaration says extern, so
// such a declaration must precede this line for other files to use it.
const ICoreWebView2_3Vtbl* const g_tbViewVtbl = &s_viewVtbl;
