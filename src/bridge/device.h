// Script bridge: the automation object "geraet" and its commands.
#pragma once
#include <windows.h>
#include <oleauto.h>

#define DEVICE_COMMAND_COUNT 11

// The device object: a static structure whose only member points to its table.
extern IDispatch g_deviceObject;
// One object per command (element 0 for DISPID 1): what a property read of the command
// gives; calling its DISPID_VALUE runs the command as a method call of the device does.
extern IDispatch g_commandObjects[DEVICE_COMMAND_COUNT];
// Method names by DISPID; entry 0 is null.
extern const WCHAR* const g_commandNames[DEVICE_COMMAND_COUNT + 1];
// The window icon set last by symbol, null before.
extern HICON g_windowIcon;

// Every command receives the first two argument strings of the call, borrowed for the
// call, and writes its result. The first is never null (empty when absent or not a
// string); the second, the content, is null when absent or not a string.
typedef void DeviceCommand(const WCHAR* first, const WCHAR* second, VARIANT* result);

HRESULT STDMETHODCALLTYPE Device_QueryInterface(IDispatch* self, REFIID riid, void** ppv);
ULONG STDMETHODCALLTYPE Device_AddRef(IDispatch* self);
ULONG STDMETHODCALLTYPE Device_Release(IDispatch* self);
HRESULT STDMETHODCALLTYPE Device_GetTypeInfoCount(IDispatch* self, UINT* pctinfo);
HRESULT STDMETHODCALLTYPE Device_GetTypeInfo(IDispatch* self, UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
HRESULT STDMETHODCALLTYPE Device_GetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* rgszNames,
                                               UINT cNames, LCID lcid, DISPID* rgDispId);
HRESULT STDMETHODCALLTYPE Device_Invoke(IDispatch* self, DISPID dispIdMember, REFIID riid, LCID lcid,
                                        WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                        EXCEPINFO* pExcepInfo, UINT* puArgErr);
HRESULT STDMETHODCALLTYPE CommandObject_GetIDsOfNames(IDispatch* self, REFIID riid, LPOLESTR* rgszNames,
                                                      UINT cNames, LCID lcid, DISPID* rgDispId);
HRESULT STDMETHODCALLTYPE CommandObject_Invoke(IDispatch* self, DISPID dispIdMember, REFIID riid, LCID lcid,
                                               WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                               EXCEPINFO* pExcepInfo, UINT* puArgErr);

// Result forms shared by all commands.
void SetResultBool(VARIANT* result, BOOL value);
void SetResultString(VARIANT* result, BSTR value);
void SetResultNull(VARIANT* result);

// Commands of this subsystem.
void CommandOrdner(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandVollbild(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandEnde(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandSymbol(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandBild(const WCHAR* first, const WCHAR* second, VARIANT* result);
