// The game folder import that the page's ordner asks for: a folder dialog, or in test
// mode the folder named by VANTOREL_TEST.
#include <shobjidl.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"

// The dialog while its Show runs. Its modal loop dispatches everything the page posts,
// so the window procedure asks here before acting on a request.
static IFileOpenDialog* g_openDialog;
// Why the open dialog was ended from outside (FOLDER_DIALOG_ENDED_*, 0 for not).
static int g_dialogEndedFor;
// Fullscreen toggles that arrived while the dialog was open, carried out after it.
static int g_deferredToggles;

static void RunFolderHook(void)
{
    if (g_webView)
        g_webView->lpVtbl->ExecuteScript(g_webView, FOLDER_HOOK_SCRIPT, NULL);
}

static void ImportFromTestVariable(void)
{
    WCHAR folder[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"VANTOREL_TEST", folder, MAX_PATH);
    // A value too long for the buffer leaves it undefined; treated like a cancelled dialog
    // rather than importing from whatever the buffer holds.
    if (length == 0 || length >= MAX_PATH)
        return;
    ImportWithProgress(folder);
    RunFolderHook();
}

// What the window was asked for while the dialog was open, now that it has closed.
static void CatchUpAfterDialog(int endedFor)
{
    for (; g_deferredToggles > 0; --g_deferredToggles)
        PostMessageW(g_mainWindow, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    // The close itself starts only now, with no dialog left on the window it destroys.
    if (endedFor == FOLDER_DIALOG_ENDED_FOR_CLOSE)
        PostMessageW(g_mainWindow, WM_CLOSE, 0, 0);
}

static void ImportFromDialog(void)
{
    IFileOpenDialog* dialog = NULL;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, NULL, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                (void**)&dialog)))
        return;
    FILEOPENDIALOGOPTIONS options = 0;
    IFileOpenDialog_GetOptions(dialog, &options);
    IFileOpenDialog_SetOptions(dialog, options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    IShellItem* item = NULL;
    g_openDialog = dialog;
    g_dialogEndedFor = 0;
    HRESULT shown = IFileOpenDialog_Show(dialog, g_mainWindow);
    g_openDialog = NULL;
    int endedFor = g_dialogEndedFor;
    g_dialogEndedFor = 0;
    // A dialog ended by a close or a logoff counts as cancelled, whatever it returned.
    if (SUCCEEDED(shown) && endedFor == 0 && SUCCEEDED(IFileOpenDialog_GetResult(dialog, &item))) {
        WCHAR* path = NULL;
        if (SUCCEEDED(IShellItem_GetDisplayName(item, SIGDN_FILESYSPATH, &path))) {
            ImportWithProgress(path);
            CoTaskMemFree(path);
            RunFolderHook();
        }
        IShellItem_Release(item);
    }
    IFileOpenDialog_Release(dialog);
    CatchUpAfterDialog(endedFor);
}

void PickGameFolder(void)
{
    if (g_testMode)
        ImportFromTestVariable();
    else if (!g_closing && !g_openDialog)
        // No dialog once the close has begun: its timer would destroy the dialog's owner.
        ImportFromDialog();
}

BOOL FolderDialogOpen(void)
{
    return g_openDialog != NULL;
}

void EndFolderDialog(int reason)
{
    if (!g_openDialog)
        return;
    // Both cancel the dialog; only the close has something to run after it.
    if (g_dialogEndedFor != FOLDER_DIALOG_ENDED_FOR_CLOSE)
        g_dialogEndedFor = reason;
    IFileOpenDialog_Close(g_openDialog, HRESULT_FROM_WIN32(ERROR_CANCELLED));
}

void DeferFullscreenToggle(void)
{
    ++g_deferredToggles;
}
