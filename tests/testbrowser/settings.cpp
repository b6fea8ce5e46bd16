// The settings object (ICoreWebView2Settings to _6, one object with the longest table):
// every setting is kept and logged; script, host objects and the browser's keys obey
// theirs (IsScriptEnabled, AreHostObjectsAllowed, AreBrowserAcceleratorKeysEnabled), the
// others change nothing here. The fault old-settings leaves only the first two interfaces.
#include "testbrowser.h"

// Every getter and putter reaches its browser through here, and the values live in that browser
// rather than in the settings object. A host's call enters through the function table, is logged,
// and reads or writes settingValues or userAgent; nothing is acted on here, so code that obeys a
// setting has to read it from the browser. The cast requires the interface part to sit at the very
// start of TbSettings.
static TbBrowser* Owner(ICoreWebView2Settings6* This)
{
    return reinterpret_cast<TbSettings*>(This)->owner;
}

// All interfaces share one table, so an older one is simply its beginning. The fault is looked up
// on each query for interfaces 3 to 6 and turns the answer to no; the first two do not depend on
// it.
static HRESULT STDMETHODCALLTYPE Settings_QueryInterface(ICoreWebView2Settings6* This, REFIID riid, void** ppvObject)
{
    BOOL later = IsEqualIID(riid, IID_ICoreWebView2Settings3) || IsEqualIID(riid, IID_ICoreWebView2Settings4) ||
        IsEqualIID(riid, IID_ICoreWebView2Settings5) || IsEqualIID(riid, IID_ICoreWebView2Settings6);
    return TbAnswer(This, riid, ppvObject,
        IsEqualIID(riid, IID_ICoreWebView2Settings) || IsEqualIID(riid, IID_ICoreWebView2Settings2) ||
            (later && !TbFault(L"old-settings")));
}

// The call is logged before the pointer is checked, so a test also sees a call that fails with
// E_POINTER.
static HRESULT GetSetting(ICoreWebView2Settings6* This, const WCHAR* name, TbSetting setting, BOOL* value)
{
    TbLog(name);
    if (!value)
        return E_POINTER;
    *value = Owner(This)->settingValues[setting];
    return S_OK;
}

static HRESULT PutSetting(ICoreWebView2Settings6* This, const WCHAR* name, TbSetting setting, BOOL value)
{
    TbLog(std::wstring(name) + L" " + TbNumber(value ? 1 : 0));
    // Stored as exactly TRUE or FALSE: a host that passes 5 or -1 reads 1 back, the same number
    // the log shows.
    Owner(This)->settingValues[setting] = value ? TRUE : FALSE;
    return S_OK;
}

// The getter and putter of one setting, logged as get_Name and put_Name.
#define TB_SETTING_PAIR(Name, setting)                                                             \
    static HRESULT STDMETHODCALLTYPE Settings_get_##Name(ICoreWebView2Settings6* This, BOOL* value) \
    {                                                                                              \
        return GetSetting(This, L"get_" #Name, setting, value);                                    \
    }                                                                                              \
    static HRESULT STDMETHODCALLTYPE Settings_put_##Name(ICoreWebView2Settings6* This, BOOL value)  \
    {                                                                                              \
        return PutSetting(This, L"put_" #Name, setting, value);                                    \
    }

// This line makes Settings_get_IsScriptEnabled and Settings_put_IsScriptEnabled; putting TRUE logs
// "put_IsScriptEnabled 1". The second argument is the index in settingValues, so two names given
// the same one would share a value. A new pair also needs its two lines in MakeSettingsVtbl before
// a host can reach it.
TB_SETTING_PAIR(IsScriptEnabled, TB_SETTING_SCRIPT)
TB_SETTING_PAIR(IsWebMessageEnabled, TB_SETTING_WEB_MESSAGE)
TB_SETTING_PAIR(AreDefaultScriptDialogsEnabled, TB_SETTING_SCRIPT_DIALOGS)
TB_SETTING_PAIR(IsStatusBarEnabled, TB_SETTING_STATUS_BAR)
TB_SETTING_PAIR(AreDevToolsEnabled, TB_SETTING_DEV_TOOLS)
TB_SETTING_PAIR(AreDefaultContextMenusEnabled, TB_SETTING_CONTEXT_MENUS)
TB_SETTING_PAIR(AreHostObjectsAllowed, TB_SETTING_HOST_OBJECTS)
TB_SETTING_PAIR(IsZoomControlEnabled, TB_SETTING_ZOOM_CONTROL)
TB_SETTING_PAIR(IsBuiltInErrorPageEnabled, TB_SETTING_ERROR_PAGE)
TB_SETTING_PAIR(AreBrowserAcceleratorKeysEnabled, TB_SETTING_BROWSER_KEYS)
TB_SETTING_PAIR(IsPasswordAutosaveEnabled, TB_SETTING_PASSWORD_AUTOSAVE)
TB_SETTING_PAIR(IsGeneralAutofillEnabled, TB_SETTING_GENERAL_AUTOFILL)
TB_SETTING_PAIR(IsPinchZoomEnabled, TB_SETTING_PINCH_ZOOM)
TB_SETTING_PAIR(IsSwipeNavigationEnabled, TB_SETTING_SWIPE_NAVIGATION)

static HRESULT STDMETHODCALLTYPE Settings_get_UserAgent(ICoreWebView2Settings6* This, LPWSTR* value)
{
    // The user agent is text, so it has no TB_SETTING_PAIR and is written out by hand. As in the
    // pairs, the log comes before the check.
    TbLog(L"get_UserAgent");
    if (!value)
        return E_POINTER;
    *value = TbTaskString(Owner(This)->userAgent);
    // A NULL from TbTaskString is passed on as out of memory, so success always comes with a
    // string.
    return *value ? S_OK : E_OUTOFMEMORY;
}

static HRESULT STDMETHODCALLTYPE Settings_put_UserAgent(ICoreWebView2Settings6* This, LPCWSTR value)
{
    TbLog(L"put_UserAgent " + TbText(value));
    // A null is logged and refused, and the agent set before stays. An empty string is accepted
    // like any other.
    if (!value)
        return E_INVALIDARG;
    Owner(This)->userAgent = value;
    return S_OK;
}

// The table starts zeroed, so a method forgotten here leaves a null slot, and the host's call
// through it crashes instead of returning an error. The order of the assignments does not matter.
static ICoreWebView2Settings6Vtbl MakeSettingsVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2Settings6Vtbl table = {};
    table.QueryInterface = Settings_QueryInterface;
    table.AddRef = TbStaticAddRef;
    table.Release = TbStaticRelease;
    table.get_IsScriptEnabled = Settings_get_IsScriptEnabled;
    table.put_IsScriptEnabled = Settings_put_IsScriptEnabled;
    table.get_IsWebMessageEnabled = Settings_get_IsWebMessageEnabled;
    table.put_IsWebMessageEnabled = Settings_put_IsWebMessageEnabled;
    table.get_AreDefaultScriptDialogsEnabled = Settings_get_AreDefaultScriptDialogsEnabled;
    table.put_AreDefaultScriptDialogsEnabled = Settings_put_AreDefaultScriptDialogsEnabled;
    table.get_IsStatusBarEnabled = Settings_get_IsStatusBarEnabled;
    table.put_IsStatusBarEnabled = Settings_put_IsStatusBarEnabled;
    table.get_AreDevToolsEnabled = Settings_get_AreDevToolsEnabled;
    table.put_AreDevToolsEnabled = Settings_put_AreDevToolsEnabled;
    table.get_AreDefaultContextMenusEnabled = Settings_get_AreDefaultContextMenusEnabled;
    table.put_AreDefaultContextMenusEnabled = Settings_put_AreDefaultContextMenusEnabled;
    table.get_AreHostObjectsAllowed = Settings_get_AreHostObjectsAllowed;
    table.put_AreHostObjectsAllowed = Settings_put_AreHostObjectsAllowed;
    table.get_IsZoomControlEnabled = Settings_get_IsZoomControlEnabled;
    table.put_IsZoomControlEnabled = Settings_put_IsZoomControlEnabled;
    table.get_IsBuiltInErrorPageEnabled = Settings_get_IsBuiltInErrorPageEnabled;
    table.put_IsBuiltInErrorPageEnabled = Settings_put_IsBuiltInErrorPageEnabled;
    // These two belong to the second interface, which stays available under old-settings.
    table.get_UserAgent = Settings_get_UserAgent;
    table.put_UserAgent = Settings_put_UserAgent;
    // From here on come the methods of interfaces 3 to 6. Their slots are filled even under
    // old-settings, since the fault only refuses the query and does not change the table.
    table.get_AreBrowserAcceleratorKeysEnabled = Settings_get_AreBrowserAcceleratorKeysEnabled;
    table.put_AreBrowserAcceleratorKeysEnabled = Settings_put_AreBrowserAcceleratorKeysEnabled;
    table.get_IsPasswordAutosaveEnabled = Settings_get_IsPasswordAutosaveEnabled;
    table.put_IsPasswordAutosaveEnabled = Settings_put_IsPasswordAutosaveEnabled;
    table.get_IsGeneralAutofillEnabled = Settings_get_IsGeneralAutofillEnabled;
    table.put_IsGeneralAutofillEnabled = Settings_put_IsGeneralAutofillEnabled;
    table.get_IsPinchZoomEnabled = Settings_get_IsPinchZoomEnabled;
    table.put_IsPinchZoomEnabled = Settings_put_IsPinchZoomEnabled;
    table.get_IsSwipeNavigationEnabled = Settings_get_IsSwipeNavigationEnabled;
    table.put_IsSwipeNavigationEnabled = Settings_put_IsSwipeNavigationEnabled;
    return table;
}

// Filled by a function call during the module's start-up, not by the compiler. The address below
// can be handed out earlier, but a call through it works only after this has run.
static const ICoreWebView2Settings6Vtbl s_settingsVtbl = MakeSettingsVtbl();
const ICoreWebView2Settings6Vtbl* const g_tbSettingsVtbl = &s_settingsVtbl;
