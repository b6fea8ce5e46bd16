// The settings object: every setting is kept and logged; script and host objects obey
// theirs (IsScriptEnabled, AreHostObjectsAllowed), the others change nothing here.
#include "testbrowser.h"

static TbBrowser* Owner(ICoreWebView2Settings* This)
{
    return reinterpret_cast<TbSettings*>(This)->owner;
}

static HRESULT STDMETHODCALLTYPE Settings_QueryInterface(ICoreWebView2Settings* This, REFIID riid, void** ppvObject)
{
    return TbAnswer(This, riid, ppvObject, IsEqualIID(riid, IID_ICoreWebView2Settings));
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

// The getter and putter of one setting, logged as get_Name and put_Name.
#define TB_SETTING_PAIR(Name, setting)                                                             \
    static HRESULT STDMETHODCALLTYPE Settings_get_##Name(ICoreWebView2Settings* This, BOOL* value) \
    {                                                                                              \
        return GetSetting(This, L"get_" #Name, setting, value);                                    \
    }                                                                                              \
    static HRESULT STDMETHODCALLTYPE Settings_put_##Name(ICoreWebView2Settings* This, BOOL value)  \
    {                                                                                              \
        return PutSetting(This, L"put_" #Name, setting, value);                                    \
    }

TB_SETTING_PAIR(IsScriptEnabled, TB_SETTING_SCRIPT)
TB_SETTING_PAIR(IsWebMessageEnabled, TB_SETTING_WEB_MESSAGE)
TB_SETTING_PAIR(AreDefaultScriptDialogsEnabled, TB_SETTING_SCRIPT_DIALOGS)
TB_SETTING_PAIR(IsStatusBarEnabled, TB_SETTING_STATUS_BAR)
TB_SETTING_PAIR(AreDevToolsEnabled, TB_SETTING_DEV_TOOLS)
TB_SETTING_PAIR(AreDefaultContextMenusEnabled, TB_SETTING_CONTEXT_MENUS)
TB_SETTING_PAIR(AreHostObjectsAllowed, TB_SETTING_HOST_OBJECTS)
TB_SETTING_PAIR(IsZoomControlEnabled, TB_SETTING_ZOOM_CONTROL)
TB_SETTING_PAIR(IsBuiltInErrorPageEnabled, TB_SETTING_ERROR_PAGE)

static ICoreWebView2SettingsVtbl MakeSettingsVtbl(void)
{
    // Filled by name, so that no method can land in another's slot.
    ICoreWebView2SettingsVtbl table = {};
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
    return table;
}

static const ICoreWebView2SettingsVtbl g_settingsVtbl = MakeSettingsVtbl();
const ICoreWebView2SettingsVtbl* const g_tbSettingsVtbl = &g_settingsVtbl;
