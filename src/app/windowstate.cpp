// The window state that survives a restart: Saves\window.txt holds "fullscreen" or "window".
#include "app/app.h"

#include <stdlib.h>
#include <string.h>

#include "storage/storage.h"

static const char FULLSCREEN_STATE[] = "fullscreen";
static const char WINDOW_STATE[] = "window";

// Composes the path of window.txt (and, in savesFolder, of its folder). Zero when
// either does not fit: a cut path names another file, which must not be touched.
static BOOL WindowStatePath(WCHAR* savesFolder, WCHAR* path)
{
    return JoinPath(savesFolder, g_programDir, L"Saves") && JoinPath(path, savesFolder, L"window.txt");
}

// Neither function looks at g_testMode or at the command line: the caller decides
// whether the state is read or written at all.

// Nonzero when the file begins with exactly "fullscreen" (byte by byte, case-sensitive;
// anything after those ten bytes is ignored). A missing, unreadable, shorter or
// different file means windowed.
BOOL WindowStateSaysFullscreen(void)
{
    WCHAR saves[MAX_PATH];
    WCHAR path[MAX_PATH];
    if (!WindowStatePath(saves, path))
        return FALSE;
    CreateDirectoryW(saves, NULL);
    DWORD size = 0;
    char* content = (char*)ReadWholeFile(path, &size);
    if (!content)
        return FALSE;
    // The two zero bytes behind the content stop the comparison of a shorter file.
    BOOL fullscreen = strncmp(content, FULLSCREEN_STATE, sizeof FULLSCREEN_STATE - 1) == 0;
    free(content);
    return fullscreen;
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
    if (g_fullscreen)
        WriteFileReplacing(path, FULLSCREEN_STATE, sizeof FULLSCREEN_STATE - 1);
    else
        WriteFileReplacing(path, WINDOW_STATE, sizeof WINDOW_STATE - 1);
}
