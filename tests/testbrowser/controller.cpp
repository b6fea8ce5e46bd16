// The controller (with ICoreWebView2Controller2) and the visible child window that stands
// for the page: it fills the controller's bounds and paints the address and the page's
// last log line, so that a screenshot shows where the program is.
#include "testbrowser.h"

#define TB_VIEW_CLASS L"VantorelTestBrowserView"
#define TB_TEXT_MARGIN 8
#define TB_LINE_HEIGHT 20

// The cast holds only while the interface's table pointer sits at the very start of TbController,
// so nothing may be placed before it. The owner pointer is set by TbCreateBrowser and is not
// checked here.
static TbBrowser* Owner(ICoreWebView2Controller2* This)
{
    return reinterpret_cast<TbController*>(This)->owner;
}

static std::wstring RectText(const RECT& rect)
{
    return TbNumber(rect.left) + L" " + TbNumber(rect.top) + L" " + TbNumber(rect.right) + L" " + TbNumber(rect.bottom);
}

// Bounds hold edges while SetWindowPos wants a size, so bounds of 10 20 110 70 give a window 100
// wide and 50 high at 10, 20 in the parent's client area. Without a window the stored bounds are
// enough, since TbCreateBrowserWindow starts from them.
static void PlaceWindow(TbBrowser* browser)
{
    if (!browser->window)
        return;
    const RECT& r = browser->bounds;
    // SWP_NOZORDER makes the NULL insert-after argument ignored, and SWP_NOACTIVATE keeps a resize
    // from taking the activation.
    SetWindowPos(
        browser->window, NULL, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

static HRESULT STDMETHODCALLTYPE Controller_QueryInterface(
    ICoreWebView2Controller2* This, REFIID riid, void** ppvObject)
{
    // The fault refuses only the newer interface. The older one is still answered with the same
    // pointer, which works because the Controller2 table begins with the Controller slots.
    return TbAnswer(This, riid, ppvObject,
        IsEqualIID(riid, IID_ICoreWebView2Controller) ||
            (IsEqualIID(riid, IID_ICoreWebView2Controller2) && !TbFault(L"no-controller2")));
}

static HRESULT STDMETHODCALLTYPE Controller_get_IsVisible(ICoreWebView2Controller2* This, BOOL* isVisible)
{
    TbLog(L"get_IsVisible");
    // The check comes before the out parameter is written, so on a closed browser the caller's
    // variable keeps its old value. The other getters follow the same order, except
    // get_CoreWebView2.
    TB_RETURN_IF_CLOSED(Owner(This));
    *isVisible = Owner(This)->visible;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_put_IsVisible(ICoreWebView2Controller2* This, BOOL isVisible)
{
    TbLog(L"put_IsVisible " + TbNumber(isVisible ? 1 : 0));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // Any non-zero BOOL is stored as TRUE. If there is no window yet, the flag takes effect later
    // as WS_VISIBLE in TbCreateBrowserWindow.
    browser->visible = isVisible ? TRUE : FALSE;
    if (browser->window)
        ShowWindow(browser->window, browser->visible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_get_Bounds(ICoreWebView2Controller2* This, RECT* bounds)
{
    TbLog(L"get_Bounds");
    TB_RETURN_IF_CLOSED(Owner(This));
    *bounds = Owner(This)->bounds;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_put_Bounds(ICoreWebView2Controller2* This, RECT bounds)
{
    TbLog(L"put_Bounds " + RectText(bounds));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    browser->bounds = bounds;
    PlaceWindow(browser);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_get_ZoomFactor(ICoreWebView2Controller2* This, double* zoomFactor)
{
    TbLog(L"get_ZoomFactor");
    TB_RETURN_IF_CLOSED(Owner(This));
    *zoomFactor = Owner(This)->zoom;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_put_ZoomFactor(ICoreWebView2Controller2* This, double zoomFactor)
{
    TbLog(L"put_ZoomFactor " + TbDouble(zoomFactor));
    TB_RETURN_IF_CLOSED(Owner(This));
    Owner(This)->zoom = zoomFactor;
    return S_OK;
}

// Accepted, never raised here.
TB_IGNORED_EVENT(Controller, ICoreWebView2Controller2, ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler)

static HRESULT STDMETHODCALLTYPE Controller_SetBoundsAndZoomFactor(
    ICoreWebView2Controller2* This, RECT bounds, double zoomFactor)
{
    TbLog(L"SetBoundsAndZoomFactor " + RectText(bounds) + L" " + TbDouble(zoomFactor));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // Both values are stored before the window is placed. Only the bounds move it; the zoom is
    // just kept for get_ZoomFactor.
    browser->bounds = bounds;
    browser->zoom = zoomFactor;
    PlaceWindow(browser);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_MoveFocus(
    ICoreWebView2Controller2* This, COREWEBVIEW2_MOVE_FOCUS_REASON reason)
{
    TbLog(L"MoveFocus " + TbNumber(reason));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // The reason is only logged and does not change where the focus goes. Without a window the
    // call still succeeds.
    if (browser->window)
        SetFocus(browser->window);
    return S_OK;
}

// Accepted, never raised here.
TB_IGNORED_EVENT(Controller, ICoreWebView2Controller2, MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler)
TB_IGNORED_EVENT(Controller, ICoreWebView2Controller2, GotFocus, ICoreWebView2FocusChangedEventHandler)
TB_IGNORED_EVENT(Controller, ICoreWebView2Controller2, LostFocus, ICoreWebView2FocusChangedEventHandler)

static HRESULT STDMETHODCALLTYPE Controller_add_AcceleratorKeyPressed(ICoreWebView2Controller2* This,
    ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token)
{
    TbLog(L"add_AcceleratorKeyPressed");
    TB_RETURN_IF_CLOSED(Owner(This));
    // The handler joins the list that TbPressKey raises. A reinterpret_cast is used to reach
    // IUnknown; it is valid because every COM interface table starts with the three IUnknown
    // slots.
    return TbAddHandler(&Owner(This)->acceleratorKeyHandlers, reinterpret_cast<IUnknown*>(eventHandler), token);
}

static HRESULT STDMETHODCALLTYPE Controller_remove_AcceleratorKeyPressed(
    ICoreWebView2Controller2* This, EventRegistrationToken token)
{
    TbLog(L"remove_AcceleratorKeyPressed " + TbNumber(token.value));
    TB_RETURN_IF_CLOSED(Owner(This));
    TbRemoveHandler(&Owner(This)->acceleratorKeyHandlers, token);
    return S_OK;
}

// The modifiers as the thread's keyboard state shows them while the handlers run, as with
// a real key press (the browser's window shares the host thread's input state).
static void HoldModifiers(BOOL alt, BOOL control, BOOL shift, BYTE* saved)
{
    // The whole state goes to the caller's buffer first, which must hold 256 bytes, so that
    // TbPressKey can put it back afterwards.
    GetKeyboardState(saved);
    BYTE state[256];
    memcpy(state, saved, sizeof state);
    // Each modifier is listed under its general and its left-hand code, because a handler may ask
    // for either. The right-hand codes keep whatever state they had.
    const struct {
        int key;
        BOOL down;
    } keys[] = {{VK_MENU, alt}, {VK_LMENU, alt}, {VK_CONTROL, control}, {VK_LCONTROL, control}, {VK_SHIFT, shift},
        {VK_LSHIFT, shift}};
    // The high bit marks a key as down. With only control set, VK_CONTROL and VK_LCONTROL become
    // 0x80 and the other four entries become 0, even if the user is really holding one of those
    // keys.
    for (const auto& k : keys)
        state[k.key] = k.down ? 0x80 : 0;
    SetKeyboardState(state);
}

// Plays one accelerator key through the registered handlers: build the arguments, fake the
// modifiers, raise, restore the keyboard, then read what the handlers decided and log it.
void TbPressKey(TbBrowser* browser, UINT virtualKey, BOOL alt, BOOL control, BOOL shift, BOOL repeat)
{
    // Read once before the handlers run, so a handler that changes the setting affects the next
    // key press and not this one.
    BOOL setting = browser->settingValues[TB_SETTING_BROWSER_KEYS];
    ICoreWebView2AcceleratorKeyPressedEventArgs* args = TbCreateKeyArgs(virtualKey, alt, setting, repeat);
    BYTE saved[256];
    HoldModifiers(alt, control, shift, saved);
    TbRaise<ICoreWebView2AcceleratorKeyPressedEventHandler>(
        browser->acceleratorKeyHandlers, TbControllerOf(browser), args);
    // Restored straight after the handlers, otherwise the thread would go on seeing modifiers that
    // nobody holds.
    SetKeyboardState(saved);
    BOOL handled = FALSE;
    BOOL enabled = FALSE;
    // The outcome must be copied out before the Release below, which may free the arguments.
    TbKeyOutcome(args, &handled, &enabled);
    args->lpVtbl->Release(args);
    // The last figure is 1 only when both the setting and the handlers leave the browser's own key
    // action on; a setting of TRUE with enabled FALSE logs 0.
    TbLog(L"accelerator " + TbNumber(virtualKey) + L" handled " + TbNumber(handled ? 1 : 0) + L" browser " +
        TbNumber(setting && enabled ? 1 : 0));
}

static HRESULT STDMETHODCALLTYPE Controller_get_ParentWindow(ICoreWebView2Controller2* This, HWND* parentWindow)
{
    TbLog(L"get_ParentWindow");
    TB_RETURN_IF_CLOSED(Owner(This));
    *parentWindow = Owner(This)->parent;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_put_ParentWindow(ICoreWebView2Controller2* This, HWND parentWindow)
{
    TbLog(L"put_ParentWindow");
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // Checked before anything is stored, so a rejected handle leaves the old parent in place. The
    // bounds are not touched and from then on count from the new parent's client area.
    if (!IsWindow(parentWindow))
        return E_INVALIDARG;
    browser->parent = parentWindow;
    if (browser->window)
        SetParent(browser->window, parentWindow);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_NotifyParentWindowPositionChanged(ICoreWebView2Controller2* This)
{
    TbLog(L"NotifyParentWindowPositionChanged");
    // There is nothing to move, because a child window follows its parent by itself; only the
    // closed state decides the answer.
    return Owner(This)->closed ? TB_CLOSED_RESULT : S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_Close(ICoreWebView2Controller2* This)
{
    TbLog(L"Close");
    TbBrowser* browser = Owner(This);
    // A second Close succeeds and does nothing, unlike the other methods, which report the closed
    // state.
    if (browser->closed)
        return S_OK;
    // Set before the teardown below, so that a call coming back in during it already finds the
    // browser closed.
    browser->closed = TRUE;
    // A non-zero depth means that a page script is still on the stack, and closing the page now
    // would take it away from under running code.
    if (browser->scriptDepth == 0)
        TbClosePage(browser); // else when the running script returns
    // DestroyWindow sends its messages to ViewWindowProc before it returns, and that procedure
    // still uses the browser, so the object must outlive this call.
    if (browser->window)
        DestroyWindow(browser->window);
    // The other methods test this field before they touch the window, so a stale handle must not
    // stay here.
    browser->window = NULL;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_get_CoreWebView2(
    ICoreWebView2Controller2* This, ICoreWebView2** coreWebView2)
{
    TbLog(L"get_CoreWebView2");
    *coreWebView2 = NULL;
    // The out parameter is already NULL at this point, so a caller that ignores the result gets no
    // view pointer from a closed browser.
    TB_RETURN_IF_CLOSED(Owner(This));
    *coreWebView2 = TbViewOf(Owner(This));
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_get_DefaultBackgroundColor(
    ICoreWebView2Controller2* This, COREWEBVIEW2_COLOR* value)
{
    TbLog(L"get_DefaultBackgroundColor");
    TB_RETURN_IF_CLOSED(Owner(This));
    *value = Owner(This)->background;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Controller_put_DefaultBackgroundColor(
    ICoreWebView2Controller2* This, COREWEBVIEW2_COLOR value)
{
    TbLog(L"put_DefaultBackgroundColor " + TbNumber(value.A) + L" " + TbNumber(value.R) + L" " + TbNumber(value.G) +
        L" " + TbNumber(value.B));
    TbBrowser* browser = Owner(This);
    TB_RETURN_IF_CLOSED(browser);
    // Only transparent or opaque, as the component documents.
    if (value.A != 0 && value.A != 255)
        return E_INVALIDARG;
    browser->background = value;
    // The new colour shows at the next WM_PAINT, not before this method returns.
    TbRepaint(browser);
    return S_OK;
}

// A slot that is not assigned stays null, and a call through it would crash, so each method of the
// interface needs its line here.
static ICoreWebView2Controller2Vtbl MakeControllerVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2Controller2Vtbl table = {};
    table.QueryInterface = Controller_QueryInterface;
    table.AddRef = TbStaticAddRef;
    table.Release = TbStaticRelease;
    table.get_IsVisible = Controller_get_IsVisible;
    table.put_IsVisible = Controller_put_IsVisible;
    table.get_Bounds = Controller_get_Bounds;
    table.put_Bounds = Controller_put_Bounds;
    table.get_ZoomFactor = Controller_get_ZoomFactor;
    table.put_ZoomFactor = Controller_put_ZoomFactor;
    table.add_ZoomFactorChanged = Controller_add_ZoomFactorChanged;
    table.remove_ZoomFactorChanged = Controller_remove_ZoomFactorChanged;
    table.SetBoundsAndZoomFactor = Controller_SetBoundsAndZoomFactor;
    table.MoveFocus = Controller_MoveFocus;
    table.add_MoveFocusRequested = Controller_add_MoveFocusRequested;
    table.remove_MoveFocusRequested = Controller_remove_MoveFocusRequested;
    table.add_GotFocus = Controller_add_GotFocus;
    table.remove_GotFocus = Controller_remove_GotFocus;
    table.add_LostFocus = Controller_add_LostFocus;
    table.remove_LostFocus = Controller_remove_LostFocus;
    table.add_AcceleratorKeyPressed = Controller_add_AcceleratorKeyPressed;
    table.remove_AcceleratorKeyPressed = Controller_remove_AcceleratorKeyPressed;
    table.get_ParentWindow = Controller_get_ParentWindow;
    table.put_ParentWindow = Controller_put_ParentWindow;
    table.NotifyParentWindowPositionChanged = Controller_NotifyParentWindowPositionChanged;
    table.Close = Controller_Close;
    table.get_CoreWebView2 = Controller_get_CoreWebView2;
    table.get_DefaultBackgroundColor = Controller_get_DefaultBackgroundColor;
    table.put_DefaultBackgroundColor = Controller_put_DefaultBackgroundColor;
    return table;
}

// One table serves all browsers, and TbCreateBrowser stores its address. It is filled while the
// module's statics are initialised, so no browser should be created from another file's static
// initialiser.
static const ICoreWebView2Controller2Vtbl s_controllerVtbl = MakeControllerVtbl();

// ---- the child window ----

static LRESULT CALLBACK ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // NULL until WM_NCCREATE has stored the pointer, and still NULL while that message itself is
    // handled, so the code below must cope without a browser.
    TbBrowser* browser = reinterpret_cast<TbBrowser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (browser)
        TbScreenMessage(browser, window, message, wParam, lParam);
    switch (message) {
    // The pointer arrives as the last argument of CreateWindowExW. The break leads on to
    // DefWindowProcW, whose non-zero answer lets the creation continue; returning 0 here would
    // make it fail.
    case WM_NCCREATE: {
        CREATESTRUCTW* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        break;
    }
    // Claims the background is already erased, which avoids flicker, as WM_PAINT covers the whole
    // client area.
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        // TbScreenPaint goes first, and when it returns true the plain view below is skipped. Each
        // way out needs its own EndPaint to match BeginPaint.
        if (browser && TbScreenPaint(browser, dc, client)) {
            EndPaint(window, &paint);
            return 0;
        }
        COREWEBVIEW2_COLOR colour = browser ? browser->background : COREWEBVIEW2_COLOR {255, 255, 255, 255};
        // A transparent background is painted white, whatever its colour parts say.
        if (colour.A == 0)
            colour = COREWEBVIEW2_COLOR {255, 255, 255, 255};
        HBRUSH brush = CreateSolidBrush(RGB(colour.R, colour.G, colour.B));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        // The three parts add up to at most 765, so 384 is about the middle: 40 40 40 gives 120
        // and white text, 200 200 200 gives 600 and black text.
        BOOL dark = colour.R + colour.G + colour.B < 384;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, dark ? RGB(255, 255, 255) : RGB(0, 0, 0));
        SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        if (browser) {
            // The address starts at height 8 and the page's last log line at 8 + 20 = 28. Neither
            // is wrapped, so long text is cut at the window's edge.
            std::wstring first = L"test browser: " + browser->address;
            TextOutW(dc, TB_TEXT_MARGIN, TB_TEXT_MARGIN, first.c_str(), (int)first.size());
            TextOutW(dc, TB_TEXT_MARGIN, TB_TEXT_MARGIN + TB_LINE_HEIGHT, browser->lastPageLine.c_str(),
                (int)browser->lastPageLine.size());
        }
        EndPaint(window, &paint);
        return 0;
    }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static BOOL RegisterViewClass(void)
{
    WNDCLASSW windowClass = {};
    // Registering the same class twice would fail, so a second browser in this module reuses the
    // first registration.
    if (GetClassInfoW(TbModule(), TB_VIEW_CLASS, &windowClass))
        return TRUE;
    windowClass.lpfnWndProc = ViewWindowProc;
    windowClass.hInstance = TbModule();
    windowClass.hCursor = LoadCursorW(NULL, MAKEINTRESOURCEW(32512));
    windowClass.lpszClassName = TB_VIEW_CLASS;
    return RegisterClassW(&windowClass) != 0;
}

// Needs a browser from TbCreateBrowser with its parent and bounds set. On FALSE there is no
// window, and the methods above then only store their values.
BOOL TbCreateBrowserWindow(TbBrowser* browser)
{
    if (!IsWindow(browser->parent) || !RegisterViewClass())
        return FALSE;
    const RECT& r = browser->bounds;
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (browser->visible ? WS_VISIBLE : 0);
    // The browser goes along as the creation parameter for WM_NCCREATE. Messages reach
    // ViewWindowProc before this call returns, so during them browser->window is not yet set.
    browser->window = CreateWindowExW(0, TB_VIEW_CLASS, L"test browser", style, r.left, r.top, r.right - r.left,
        r.bottom - r.top, browser->parent, NULL, TbModule(), browser);
    return browser->window != NULL;
}

void TbRepaint(TbBrowser* browser)
{
    // Only marks the area for a later WM_PAINT, so several changes in a row can end in one
    // repaint.
    if (browser->window)
        InvalidateRect(browser->window, NULL, FALSE);
}

// Makes the object without a window; TbCreateBrowserWindow adds that in a separate step.
TbBrowser* TbCreateBrowser(ICoreWebView2Environment* environment, HWND parent)
{
    TbBrowser* browser = new TbBrowser();
    // The five interface objects live inside the browser. Each needs both its method table and the
    // pointer back to the browser before it is handed out, because methods such as those above
    // follow the owner unchecked.
    browser->controller.lpVtbl = &s_controllerVtbl;
    browser->controller.owner = browser;
    browser->view.lpVtbl = g_tbViewVtbl;
    browser->view.owner = browser;
    browser->settings.lpVtbl = g_tbSettingsVtbl;
    browser->settings.owner = browser;
    browser->site.lpVtbl = g_tbSiteVtbl;
    browser->site.owner = browser;
    browser->page.lpVtbl = g_tbPageObjectVtbl;
    browser->page.owner = browser;
    browser->environment = environment;
    browser->parent = parent;
    browser->visible = TRUE;
    browser->zoom = 1.0;
    browser->background = COREWEBVIEW2_COLOR {255, 255, 255, 255};
    for (int i = 0; i < TB_SETTING_COUNT; ++i)
        browser->settingValues[i] = TRUE; // the component's defaults: everything on
    return browser;
}
