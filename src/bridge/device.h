// Script bridge: the automation object "geraet" and its commands.
#pragma once
#include <windows.h>
#include <oleauto.h>

#define DEVICE_COMMAND_COUNT 11

// Every command receives the first two argument strings of the call, borrowed for the
// call, and writes its result. The first is never null (empty when absent or not a
// string); the second, the content, is null when absent or not a string.
typedef void DeviceCommand(const WCHAR* first, const WCHAR* second, VARIANT* result);

// A command by its method name, with its object: what a property read of the command
// gives (a structure whose only member points to the command objects' table); calling its
// DISPID_VALUE runs the command as a method call of the device does.
typedef struct DeviceCommandEntry {
    IDispatch object;
    const WCHAR* name;
    DeviceCommand* run;
} DeviceCommandEntry;
// The commands by DISPID, DEVICE_COMMAND_COUNT + 1 entries (checked where it is defined);
// entry 0 is empty.
extern DeviceCommandEntry g_deviceCommands[];

// The device object: a static structure whose only member points to its table.
extern IDispatch g_deviceObject;

// Result forms shared by all commands.
void SetResultBool(VARIANT* result, BOOL value);
void SetResultString(VARIANT* result, BSTR value);
void SetResultNull(VARIANT* result);

// The commands. The save slots, the game files and legeAb adapt storage's and gamefiles'
// functions to the calling convention.
void CommandLies(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandSchreibe(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandLoesche(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandDateien(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandDatei(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandLegeAb(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandOrdner(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandVollbild(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandEnde(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandSymbol(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandBild(const WCHAR* first, const WCHAR* second, VARIANT* result);
// The folder bild stores pictures in ("Vantorel" in the user's Pictures), not created.
// Zero when the system names no Pictures folder or the path does not fit.
BOOL PictureFolderPath(WCHAR* folder);
