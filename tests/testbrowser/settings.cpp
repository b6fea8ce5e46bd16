// The settings object: every setting is kept and logged; script and host objects obey
// theirs (IsScriptEnabled, AreHostObjectsAllowed), the others change nothing here.
#include "testbrowser.h"

static TbBrowser* Owner(ICoreWebView2Settings* This)
{
    return reinterpret_cast<TbSettings*>(This)->owner;
}

static HRESULT STDMETHODCALLTYPE Settings_QueryInterface(ICoreWebView2Settings* This, REFIID riid, void** ppvObject)
{
    *ppvObject = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2Settings)) {
        *ppvObject = This;
        return S_OK;
    }
    return E_NOINTERFACE;
}

// Never freed (see TbBrowser): the counts only look plausible.
static ULONG STDMETHODCALLTYPE Settings_AddRef(ICoreWebView2Settings*)
{
    return 2;
}

static ULONG STDMETHODCALLTYPE Settings_Release(ICoreWebView2Settings*)
{
    return 1;
}

static HRESULT GetSetting(ICoreWebView2Settings* This, const WCHAR* name, TbSetting setting, BOOL* value)
{
    TbLog(name);
    if (!value)
        return E_POINTER;
    *value = Owner(This)->settingValues[setting];
    return S_OK;
}

static HRESULT PutSetting(ICoreWebView2Settings* This, const WCHAR* name, TbSetting setting, BOOL value)
{
    TbLog(std::wstring(name) + L" " + TbNumber(value ? 1 : 0));
    Owner(This)->settingValues[setting] = value ? TRUE : FALSE;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Settings_get_IsScriptEnabled(ICoreWebView2Settings* This, BOOL* isScriptEnabled)
{
    return GetSetting(This, L"get_IsScriptEnabled", TB_SETTING_SCRIPT, isScriptEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_IsScriptEnabled(ICoreWebView2Settings* This, BOOL isScriptEnabled)
{
    return PutSetting(This, L"put_IsScriptEnabled", TB_SETTING_SCRIPT, isScriptEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_get_IsWebMessageEnabled(
    ICoreWebView2Settings* This, BOOL* isWebMessageEnabled)
{
    return GetSetting(This, L"get_IsWebMessageEnabled", TB_SETTING_WEB_MESSAGE, isWebMessageEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_IsWebMessageEnabled(ICoreWebView2Settings* This, BOOL isWebMessageEnabled)
{
    return PutSetting(This, L"put_IsWebMessageEnabled", TB_SETTING_WEB_MESSAGE, isWebMessageEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_get_AreDefaultScriptDialogsEnabled(
    ICoreWebView2Settings* This, BOOL* areDefaultScriptDialogsEnabled)
{
    return GetSetting(
        This, L"get_AreDefaultScriptDialogsEnabled", TB_SETTING_SCRIPT_DIALOGS, areDefaultScriptDialogsEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_AreDefaultScriptDialogsEnabled(
    ICoreWebView2Settings* This, BOOL areDefaultScriptDialogsEnabled)
{
    return PutSetting(
        This, L"put_AreDefaultScriptDialogsEnabled", TB_SETTING_SCRIPT_DIALOGS, areDefaultScriptDialogsEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_get_IsStatusBarEnabled(ICoreWebView2Settings* This, BOOL* isStatusBarEnabled)
{
    return GetSetting(This, L"get_IsStatusBarEnabled", TB_SETTING_STATUS_BAR, isStatusBarEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_IsStatusBarEnabled(ICoreWebView2Settings* This, BOOL isStatusBarEnabled)
{
    return PutSetting(This, L"put_IsStatusBarEnabled", TB_SETTING_STATUS_BAR, isStatusBarEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_get_AreDevToolsEnabled(ICoreWebView2Settings* This, BOOL* areDevToolsEnabled)
{
    return GetSetting(This, L"get_AreDevToolsEnabled", TB_SETTING_DEV_TOOLS, areDevToolsEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_AreDevToolsEnabled(ICoreWebView2Settings* This, BOOL areDevToolsEnabled)
{
    return PutSetting(This, L"put_AreDevToolsEnabled", TB_SETTING_DEV_TOOLS, areDevToolsEnabled);
}

static HRESULT STDMETHODCALLTYPE Settings_get_AreDefaultContextMenusEnabled(ICoreWebView2Settings* This, BOOL* enabled)
{
    return GetSetting(This, L"get_AreDefaultContextMenusEnabled", TB_SETTING_CONTEXT_MENUS, enabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_AreDefaultContextMenusEnabled(ICoreWebView2Settings* This, BOOL enabled)
{
    return PutSetting(This, L"put_AreDefaultContextMenusEnabled", TB_SETTING_CONTEXT_MENUS, enabled);
}

static HRESULT STDMETHODCALLTYPE Settings_get_AreHostObjectsAllowed(ICoreWebView2Settings* This, BOOL* allowed)
{
    return GetSetting(This, L"get_AreHostObjectsAllowed", TB_SETTING_HOST_OBJECTS, allowed);
}

static HRESULT STDMETHODCALLTYPE Settings_put_AreHostObjectsAllowed(ICoreWebView2Settings* This, BOOL allowed)
{
    return PutSetting(This, L"put_AreHostObjectsAllowed", TB_SETTING_HOST_OBJECTS, allowed);
}

static HRESULT STDMETHODCALLTYPE Settings_get_IsZoomControlEnabled(ICoreWebView2Settings* This, BOOL* enabled)
{
    return GetSetting(This, L"get_IsZoomControlEnabled", TB_SETTING_ZOOM_CONTROL, enabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_IsZoomControlEnabled(ICoreWebView2Settings* This, BOOL enabled)
{
    return PutSetting(This, L"put_IsZoomControlEnabled", TB_SETTING_ZOOM_CONTROL, enabled);
}

static HRESULT STDMETHODCALLTYPE Settings_get_IsBuiltInErrorPageEnabled(ICoreWebView2Settings* This, BOOL* enabled)
{
    return GetSetting(This, L"get_IsBuiltInErrorPageEnabled", TB_SETTING_ERROR_PAGE, enabled);
}

static HRESULT STDMETHODCALLTYPE Settings_put_IsBuiltInErrorPageEnabled(ICoreWebView2Settings* This, BOOL enabled)
{
    return PutSetting(This, L"put_IsBuiltInErrorPageEnabled", TB_SETTING_ERROR_PAGE, enabled);
}

static ICoreWebView2SettingsVtbl MakeSettingsVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2SettingsVtbl table = {};
    table.QueryInterface = Settings_QueryInterface;
    table.AddRef = Settings_AddRef;
    table.Release = Settings_Release;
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
    return table;
}

static const ICoreWebView2SettingsVtbl g_settingsVtbl = MakeSettingsVtbl();
const ICoreWebView2SettingsVtbl* const g_tbSettingsVtbl = &g_settingsVtbl;
