// The one call that opens an address outside the game (in the user's default browser),
// made through a pointer so that tests can watch what would be opened without starting
// a browser. For the navigation guard (navigation.cpp) and its tests only.
#pragma once
#include <windows.h>

typedef void ExternalOpener(const WCHAR* address);
extern ExternalOpener* g_openExternal;
