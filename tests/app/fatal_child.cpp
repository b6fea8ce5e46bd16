// Shows one fatal message and so ends with its exit code: fatal_child <pair> [owned],
// or reports the UI language it sees as its exit code: fatal_child language.
// "owned" first opens a main window, so the box has an owner as after start-up.
#include <windows.h>

#include <string.h>

#include "app/app.h"

struct Pair {
    const WCHAR* name;
    const WCHAR* german;
    const WCHAR* english;
};

static const Pair PAIRS[] = {
    {L"FATAL_NO_WRITABLE_FOLDER", FATAL_NO_WRITABLE_FOLDER},
    {L"FATAL_LOADER_MISSING", FATAL_LOADER_MISSING},
    {L"FATAL_RUNTIME_MISSING", FATAL_RUNTIME_MISSING},
    {L"FATAL_BROWSER_NOT_STARTED", FATAL_BROWSER_NOT_STARTED},
    {L"FATAL_RUNTIME_OUTDATED", FATAL_RUNTIME_OUTDATED},
    {L"FATAL_BROWSER_CRASHED", FATAL_BROWSER_CRASHED},
    {L"FATAL_PAGE_MISSING", FATAL_PAGE_MISSING},
};

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    // "language" only reports the UI language the process sees, as its exit code. It waits
    // (a while at most) until the test has found it: a child started through Wine's Unix side
    // is found by polling the process list, which a process that ends at once can slip past.
    if (wcscmp(argv[1], L"language") == 0) {
        WCHAR name[64];
        wsprintfW(name, L"VantorelLanguageProbe-%lu", GetCurrentProcessId());
        HANDLE seen = CreateEventW(nullptr, TRUE, FALSE, name);
        if (seen)
            WaitForSingleObject(seen, 10000);
        return (int)GetUserDefaultUILanguage();
    }
    if (argc > 2 && wcscmp(argv[2], L"owned") == 0) {
        g_mainWindow = CreateWindowExW(0, L"STATIC", L"Vantorel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                                       400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (!g_mainWindow)
            return 3;
    }
    for (const Pair& pair : PAIRS) {
        if (wcscmp(argv[1], pair.name) == 0)
            ShowFatalError(pair.german, pair.english);
    }
    return 4;
}
