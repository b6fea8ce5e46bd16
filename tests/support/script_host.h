// A real script client for tests: Wine's JScript or VBScript engine, hosted through
// IActiveScript, with objects published as named items. Script code reaches them
// through GetIDsOfNames and Invoke exactly as a browser's script does.
#pragma once
#include <windows.h>
#include <oleauto.h>
#include <string>

enum ScriptLanguage { SCRIPT_JSCRIPT, SCRIPT_VBSCRIPT };

struct ScriptHost;

// Starts an engine; null when it cannot be created. Free with ScriptHostDestroy.
ScriptHost* ScriptHostCreate(ScriptLanguage language);
void ScriptHostDestroy(ScriptHost* host);
// Publishes object under name (before or after other code ran); the host keeps no reference count.
bool ScriptHostAddObject(ScriptHost* host, const WCHAR* name, IDispatch* object);
// Runs statements. False when the engine reported an error (see ScriptHostLastError).
bool ScriptHostExecute(ScriptHost* host, const WCHAR* code);
// Evaluates one expression into *value (VariantClear it). False on a script error.
bool ScriptHostEvaluate(ScriptHost* host, const WCHAR* expression, VARIANT* value);
// Text of the last script error, empty when none.
std::wstring ScriptHostLastError(ScriptHost* host);
