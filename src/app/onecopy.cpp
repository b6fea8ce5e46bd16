// One copy per program folder: two would share the saves, window.txt and the browser
// profile, write over each other's saves, and the second could hang creating its browser.
// The first copy holds a named shared block for its folder, which tells later starts its
// window.
#include <stdio.h>

#include "app/app.h"
#include "app/startup.h"
#include "storage/storage.h"

// How long a second start waits for the first copy's window to exist.
#define OTHER_WINDOW_WAIT_MS 5000
#define OTHER_WINDOW_POLL_MS 50

// Held until the process ends, never closed.
static HANDLE s_folderClaim;
static volatile LONG* s_claimedWindow;

// The block's name: the folder's path in upper case, hashed (FNV-1a, 64 bits), since a
// path may be longer than an object name may be and holds backslashes.
static void ClaimName(WCHAR* name, size_t size)
{
    WCHAR upper[MAX_PATH];
    int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, g_programDir, -1, upper, MAX_PATH, NULL,
                               NULL, 0);
    if (length <= 0)
        lstrcpynW(upper, g_programDir, MAX_PATH);
    unsigned long long hash = 14695981039346656037ull;
    for (const WCHAR* c = upper; *c; ++c) {
        hash ^= (unsigned long long)*c;
        hash *= 1099511628211ull;
    }
    swprintf(name, size, L"Local\\VantorelVadud-%016llx", hash);
}

BOOL ClaimProgramFolder(void)
{
    WCHAR name[64];
    ClaimName(name, sizeof name / sizeof name[0]);
    s_folderClaim = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(LONG), name);
    // Without the block nothing can be told apart: the start goes on as it would have.
    if (s_folderClaim == NULL)
        return TRUE;
    BOOL first = GetLastError() != ERROR_ALREADY_EXISTS;
    s_claimedWindow = (volatile LONG*)MapViewOfFile(s_folderClaim, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG));
    return first;
}

void PublishMainWindow(HWND window)
{
    // Window handles have 32 significant bits, on 64-bit Windows too.
    if (s_claimedWindow)
        InterlockedExchange(s_claimedWindow, (LONG)(LONG_PTR)window);
}

void BringOtherCopyForward(void)
{
    if (!s_claimedWindow)
        return;
    HWND window = NULL;
    // The first copy may still be on its way to its window.
    for (DWORD waited = 0; waited < OTHER_WINDOW_WAIT_MS; waited += OTHER_WINDOW_POLL_MS) {
        window = (HWND)(LONG_PTR)InterlockedCompareExchange(s_claimedWindow, 0, 0);
        if (window)
            break;
        Sleep(OTHER_WINDOW_POLL_MS);
    }
    WCHAR className[64];
    if (!window || !IsWindow(window) || !GetClassNameW(window, className, 64) ||
        lstrcmpW(className, WINDOW_CLASS_NAME) != 0)
        return;
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    // Allowed: this process was just started by the user, so it may hand on the foreground.
    SetForegroundWindow(window);
}
