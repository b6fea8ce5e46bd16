// The folder import as the user sees it: the copies stay synchronous, but the window
// shows the wait cursor, the taskbar button shows how far the copy has come (by bytes),
// and the window keeps painting between files, so that it is not taken for hung.
#include <shobjidl.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "gamefiles/gamefiles.h"

// Created at the first import and kept; null where the shell has no taskbar list.
static ITaskbarList3* s_taskbar;
static int s_taskbarTried;

static ITaskbarList3* Taskbar(void)
{
    if (!s_taskbarTried) {
        s_taskbarTried = 1;
        ITaskbarList3* taskbar = NULL;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, NULL, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                       (void**)&taskbar))) {
            if (SUCCEEDED(ITaskbarList3_HrInit(taskbar)))
                s_taskbar = taskbar;
            else
                ITaskbarList3_Release(taskbar);
        }
    }
    return s_taskbar;
}

// Paints what is due, and nothing else: no input and no posted request (the page's
// commands, a close) runs in the middle of the import (NESTED_LOOP_IMPORT's rule).
static void PaintPending(void)
{
    MSG message;
    BOOL quit = FALSE;
    while (TakeNestedLoopMessage(NESTED_LOOP_IMPORT, &message, &quit))
        DispatchMessageW(&message);
}

// The system's shared wait cursor, loaded once: it is never freed.
static HCURSOR WaitCursor(void)
{
    static HCURSOR s_waitCursor;
    if (!s_waitCursor)
        s_waitCursor = LoadCursorW(NULL, IDC_WAIT);
    return s_waitCursor;
}

// The import paces its steps (each file's first piece and its end, and between them a
// change the taskbar can show, no oftener than every 50 ms), so each step may paint.
static void ShowImportProgress(ULONGLONG copied, ULONGLONG total)
{
    ITaskbarList3* taskbar = Taskbar();
    if (taskbar && total > 0)
        ITaskbarList3_SetProgressValue(taskbar, g_mainWindow, copied, total);
    // Only what the painting let change back; setting the same cursor again costs as much.
    HCURSOR wait = WaitCursor();
    if (GetCursor() != wait)
        SetCursor(wait);
    PaintPending();
}

void ImportWithProgress(const WCHAR* folder)
{
    ITaskbarList3* taskbar = Taskbar();
    HCURSOR previous = SetCursor(WaitCursor());
    if (taskbar)
        ITaskbarList3_SetProgressState(taskbar, g_mainWindow, TBPF_NORMAL);
    ImportGameFolder(folder, ShowImportProgress);
    if (taskbar)
        ITaskbarList3_SetProgressState(taskbar, g_mainWindow, TBPF_NOPROGRESS);
    SetCursor(previous);
}
