// The device object "geraet": name lookup, argument and result rules, dispatch, and the
// commands that adapt the save slots and the game files to it.
#include "bridge/device.h"

#include <wchar.h>

#include "app/app.h"
#include "gamefiles/gamefiles.h"
#include "storage/storage.h"

static HRESULT STDMETHODCALLTYPE Device_QueryInterface(IDispatch* self, REFIID riid, void** ppv);
static ULONG STDMETHODCALLTYPE Device_AddRef(IDispatch* self);
static ULONG STDMETHODCALLTYPE Device_Release(IDispatch* self);
static HRESULT STDMETHODCALLTYPE Device_GetTypeInfoCount(IDispatch* self, UINT* pctinfo);
static HRESULT STDMETHODCALLTYPE Device_GetTypeInfo(IDispatch* self, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
static HRESULT STDMETHODCALLTYPE Device_GetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* rgszNames,
                                                      UINT cNames, LCID lcid, DISPID* rgDispId);
static HRESULT STDMETHODCALLTYPE Device_Invoke(IDispatch* self, DISPID dispIdMember, REFIID riid, LCID lcid,
                                               WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                               EXCEPINFO* pExcepInfo, UINT* puArgErr);
static HRESULT STDMETHODCALLTYPE CommandObject_GetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* rgszNames,
                                                             UINT cNames, LCID lcid, DISPID* rgDispId);
static HRESULT STDMETHODCALLTYPE CommandObject_Invoke(IDispatch* self, DISPID dispIdMember, REFIID riid,
                                                      LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

static const IDispatchVtbl s_deviceVtbl = {
    Device_QueryInterface, Device_AddRef,      Device_Release, Device_GetTypeInfoCount,
    Device_GetTypeInfo,    Device_GetIDsOfNames, Device_Invoke,
};

// A static object: its only member points to the table; it has no count and is never freed.
IDispatch g_deviceObject = {(IDispatchVtbl*)&s_deviceVtbl};

// A command's object shares the device's IUnknown, counts and type information; only the
// name lookup and the call differ.
static const IDispatchVtbl s_commandObjectVtbl = {
    Device_QueryInterface, Device_AddRef,        Device_Release,      Device_GetTypeInfoCount,
    Device_GetTypeInfo,    CommandObject_GetIDsOfNames, CommandObject_Invoke,
};

// Each command's object is part of its entry, so that a command cannot come without one.
#define COMMAND(name, run) {{(IDispatchVtbl*)&s_commandObjectVtbl}, name, run}
DeviceCommandEntry g_deviceCommands[] = {
    {{NULL}, NULL, NULL},
    COMMAND(L"lies", CommandLies),
    COMMAND(L"schreibe", CommandSchreibe),
    COMMAND(L"loesche", CommandLoesche),
    COMMAND(L"bild", CommandBild),
    COMMAND(L"dateien", CommandDateien),
    COMMAND(L"datei", CommandDatei),
    COMMAND(L"legeAb", CommandLegeAb),
    COMMAND(L"ordner", CommandOrdner),
    COMMAND(L"symbol", CommandSymbol),
    COMMAND(L"vollbild", CommandVollbild),
    COMMAND(L"ende", CommandEnde),
};
static_assert(sizeof g_deviceCommands / sizeof g_deviceCommands[0] == DEVICE_COMMAND_COUNT + 1,
              "one entry per DISPID from 1 to DEVICE_COMMAND_COUNT, after the empty entry 0");

static const WCHAR s_emptyArgument[] = L"";

// The running call's content argument and its length, as its BSTR tells it: the content
// can be megabytes, which need not be counted again.
static const WCHAR* s_content;
static size_t s_contentLength;

// The length of a command's content: from its BSTR when the dispatch took it from one.
static size_t ContentLength(const WCHAR* content)
{
    return content == s_content ? s_contentLength : wcslen(content);
}

void SetResultBool(VARIANT* result, BOOL value)
{
    V_VT(result) = VT_BOOL;
    V_BOOL(result) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetResultString(VARIANT* result, BSTR value)
{
    V_VT(result) = VT_BSTR;
    V_BSTR(result) = value;
}

void SetResultNull(VARIANT* result)
{
    V_VT(result) = VT_NULL;
}

static HRESULT STDMETHODCALLTYPE Device_QueryInterface(IDispatch* self, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

static ULONG STDMETHODCALLTYPE Device_AddRef(IDispatch* self)
{
    (void)self;
    return 1;
}

static ULONG STDMETHODCALLTYPE Device_Release(IDispatch* self)
{
    (void)self;
    return 1;
}

static HRESULT STDMETHODCALLTYPE Device_GetTypeInfoCount(IDispatch* self, UINT* pctinfo)
{
    (void)self;
    if (!pctinfo)
        return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Device_GetTypeInfo(IDispatch* self, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo)
{
    (void)self;
    (void)iTInfo;
    (void)lcid;
    if (!ppTInfo)
        return E_POINTER;
    *ppTInfo = NULL;
    return E_NOTIMPL;
}

// The name lookup of the device (the commands are its members) and of a command's object
// (which has none; only its value is called).
static HRESULT LookUpNames(LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId, BOOL commandsAreMembers)
{
    if (cNames == 0)
        return E_INVALIDARG;
    if (!rgszNames || !rgDispId)
        return E_POINTER;
    // Only the first name is a member; names of named arguments are not answered.
    if (commandsAreMembers && rgszNames[0]) {
        for (DISPID id = 1; id <= DEVICE_COMMAND_COUNT; ++id) {
            if (wcscmp(rgszNames[0], g_deviceCommands[id].name) == 0) {
                rgDispId[0] = id;
                return S_OK;
            }
        }
    }
    rgDispId[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

static HRESULT STDMETHODCALLTYPE Device_GetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* rgszNames,
                                                      UINT cNames, LCID lcid, DISPID* rgDispId)
{
    (void)self;
    (void)riid;
    (void)lcid;
    return LookUpNames(rgszNames, cNames, rgDispId, TRUE);
}

static BOOL IsReferenceToVariant(const VARIANT* v)
{
    return V_VT(v) == (VT_BYREF | VT_VARIANT);
}

// The string an argument holds, through any depth of by-reference variants; null for
// anything else. A null reference is not followed, and a chain that runs in
// a circle (which no script engine makes, but a hostile caller can) ends as no string.
static const WCHAR* ArgumentString(const VARIANT* v)
{
    const VARIANT* slow = v;
    while (IsReferenceToVariant(v)) {
        v = V_VARIANTREF(v);
        if (!v)
            return NULL;
        if (IsReferenceToVariant(v)) {
            v = V_VARIANTREF(v);
            if (!v)
                return NULL;
        }
        slow = V_VARIANTREF(slow);
        if (v == slow && IsReferenceToVariant(v))
            return NULL;
    }
    // A null BSTR is COM's empty string: a caller may pass "" that way.
    if (V_VT(v) == VT_BSTR)
        return V_BSTR(v) ? V_BSTR(v) : s_emptyArgument;
    return NULL;
}

// The units of a string that ArgumentString gave: its BSTR's length.
static size_t ArgumentLength(const WCHAR* argument)
{
    return argument == s_emptyArgument ? 0 : SysStringLen((BSTR)argument);
}

// Runs one command with the call's arguments, as a method call of the device and a call
// of the command's object both do.
static HRESULT RunCommand(DISPID command, const DISPPARAMS* params, VARIANT* pVarResult)
{
    VARIANT ownResult;
    VARIANT* result = pVarResult ? pVarResult : &ownResult;
    VariantInit(result);

    const WCHAR* first = s_emptyArgument;
    const WCHAR* second = NULL;
    if (params && params->rgvarg) {
        UINT count = params->cArgs;
        if (count >= 1)
            first = ArgumentString(&params->rgvarg[count - 1]);
        if (count >= 2)
            second = ArgumentString(&params->rgvarg[count - 2]);
    }
    // A name that is not a string reads as the empty name, which no command accepts; a
    // content that is not a string stays null, so that no command stores it as empty.
    if (!first)
        first = s_emptyArgument;

    BeginFileCommand();
    s_content = second;
    s_contentLength = second ? ArgumentLength(second) : 0;
    g_deviceCommands[command].run(first, second, result);
    s_content = NULL;

    // A result the caller did not ask for is dropped, so a string in it must be freed.
    if (result == &ownResult)
        VariantClear(&ownResult);
    return S_OK;
}

static HRESULT STDMETHODCALLTYPE Device_Invoke(IDispatch* self, DISPID dispIdMember, REFIID riid, LCID lcid,
                                               WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                               EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    (void)self;
    (void)riid;
    (void)lcid;
    (void)pExcepInfo;
    (void)puArgErr;
    if (dispIdMember < 1 || dispIdMember > DEVICE_COMMAND_COUNT)
        return DISP_E_MEMBERNOTFOUND;
    if (wFlags & DISPATCH_METHOD)
        return RunCommand(dispIdMember, pDispParams, pVarResult);
    // An object without type information has its methods read first and the value called
    // (the browser runtime's way): the value is the command's object. Writes stay refused.
    if ((wFlags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != DISPATCH_PROPERTYGET)
        return DISP_E_MEMBERNOTFOUND;
    if (!pVarResult)
        return E_POINTER;
    VariantInit(pVarResult);
    V_VT(pVarResult) = VT_DISPATCH;
    V_DISPATCH(pVarResult) = &g_deviceCommands[dispIdMember].object;
    return S_OK;
}

// The slot types are IDispatch's own, so the parameters cannot be const.
// cppcheck-suppress constParameter
static HRESULT STDMETHODCALLTYPE CommandObject_GetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* rgszNames,
                                                             UINT cNames, LCID lcid, DISPID* rgDispId)
{
    (void)self;
    (void)riid;
    (void)lcid;
    return LookUpNames(rgszNames, cNames, rgDispId, FALSE);
}

// cppcheck-suppress constParameter
static HRESULT STDMETHODCALLTYPE CommandObject_Invoke(IDispatch* self, DISPID dispIdMember, REFIID riid,
                                                      LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr)
{
    (void)riid;
    (void)lcid;
    (void)pExcepInfo;
    (void)puArgErr;
    if (dispIdMember != DISPID_VALUE || !(wFlags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    const DeviceCommandEntry* entry = CONTAINING_RECORD(self, DeviceCommandEntry, object);
    return RunCommand(DISPID(entry - g_deviceCommands), pDispParams, pVarResult);
}

// The save slots.
void CommandLies(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)second;
    BSTR text = NULL;
    if (ReadSave(first, &text))
        SetResultString(result, text);
    else
        SetResultNull(result);
}

void CommandSchreibe(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    SetResultBool(result, second && WriteSave(first, second, ContentLength(second)));
}

void CommandLoesche(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)second;
    SetResultBool(result, DeleteSave(first));
}

// The game files.
void CommandDateien(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)first;
    (void)second;
    // No list rather than a wrong one when out of memory: an empty text would read as
    // "nothing found".
    BSTR text = ListGameFiles();
    if (text == NULL)
        SetResultNull(result);
    else
        SetResultString(result, text);
}

void CommandDatei(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)second;
    BSTR text = NULL;
    if (ReadListedGameFile(first, &text))
        SetResultString(result, text);
    else
        SetResultNull(result);
}

void CommandLegeAb(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    SetResultBool(result, second && StoreGameFile(first, second, ContentLength(second)));
}

// The window commands only post: the dialog, the fullscreen change and the close
// happen after the script call has returned.
void CommandOrdner(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)first;
    (void)second;
    PostMessageW(g_mainWindow, WM_APP_PICKFOLDER, 0, 0);
    SetResultBool(result, TRUE);
}

void CommandVollbild(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)first;
    (void)second;
    PostMessageW(g_mainWindow, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    SetResultBool(result, TRUE);
}

void CommandEnde(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)first;
    (void)second;
    PostMessageW(g_mainWindow, WM_CLOSE, 0, 0);
    SetResultBool(result, TRUE);
}
