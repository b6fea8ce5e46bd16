// The window state that survives a restart: Saves\window.txt holds "fullscreen" or "window".
#include "app/app.h"
#include "app/hostwindow.h"

#include <string.h>

#include "storage/storage.h"

static const char FULLSCREEN_STATE[] = "fullscreen";
static const char WINDOW_STATE[] = "window";

// Composes the path of window.txt (and, in savesFolder, of its folder). Zero when
// either does not fit: a cut path names another file, which must not be touched.
static BOOL WindowStatePath(WCHAR* savesFolder, WCHAR* path)
{
    return ProgramSubfolder(savesFolder, L"Saves", FALSE) && JoinPath(path, savesFolder, L"window.txt");
}

// Neither function looks at g_testMode or at the command line: the caller decides
// whether the state is read or written at all.

// Nonzero when the file begins with exactly "fullscreen" (byte by byte, case-sensitive;
// anything after those ten bytes is ignored). A missing, unreadable, shorter or
// different file means windowed. Only the bytes compared are read, however large the
// file has grown.
BOOL WindowStateSaysFullscreen(void)
{
    WCHAR saves[MAX_PATH];
    WCHAR path[MAX_PATH];
    if (!WindowStatePath(saves, path))
        return FALSE;
    CreateDirectoryW(saves, NULL);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    char content[sizeof FULLSCREEN_STATE - 1] = {0};
    DWORD filled = 0;
    // A read may deliver less than asked for before the end of the file.
    while (filled < sizeof content) {
        DWORD got = 0;
        if (!ReadFile(file, content + filled, (DWORD)(sizeof content - filled), &got, NULL) || got == 0)
            break;
        filled += got;
    }
    CloseHandle(file);
    return filled == sizeof content && memcmp(content, FULLSCREEN_STATE, sizeof content) == 0;
}

void RemoveLeftoverWindowStateWrite(void)
{
    WCHAR saves[MAX_PATH], path[MAX_PATH], leftover[MAX_PATH];
    if (WindowStatePath(saves, path) && ComposeBounded(leftover, MAX_PATH, path, L".new", L""))
        DeleteFileW(leftover);
}

// Replaces the file with the state of g_fullscreen, creating Saves first. A failed
// write is not reported; the previous file then stays as it was.
void SaveWindowState(void)
{
    WCHAR saves[MAX_PATH];
    WCHAR path[MAX_PATH];
    if (!WindowStatePath(saves, path))
        return;
    CreateDirectoryW(saves, NULL);
    BeginFileCommand();
    if (g_fullscreen)
        WriteFileReplacing(path, FULLSCREEN_STATE, sizeof FULLSCREEN_STATE - 1);
    else
        WriteFileReplacing(path, WINDOW_STATE, sizeof WINDOW_STATE - 1);
}
