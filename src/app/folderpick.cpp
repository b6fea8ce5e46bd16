// The game folder import that the page's ordner asks for: a folder dialog, or in test
// mode the folder named by VANTOREL_TEST.
#include <shobjidl.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"

// The dialog while its Show runs. Its modal loop dispatches everything the page posts;
// what the window must not do meanwhile is held back (NESTED_LOOP_FOLDER_DIALOG).
static IFileOpenDialog* s_openDialog;
// The open dialog was ended from outside (a close or a logoff).
static int s_dialogEnded;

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
    s_openDialog = dialog;
    s_dialogEnded = 0;
    EnterNestedLoop(NESTED_LOOP_FOLDER_DIALOG);
    HRESULT shown = IFileOpenDialog_Show(dialog, g_mainWindow);
    LeaveNestedLoop(NESTED_LOOP_FOLDER_DIALOG);
    s_openDialog = NULL;
    int ended = s_dialogEnded;
    s_dialogEnded = 0;
    // A dialog ended from outside can take a close's posted finish as the last message of
    // its loop and never hand it on (Wine's does): with a close under way it is posted
    // again; a finish that finds the close done or not yet due does nothing.
    if (ended && g_closing == CLOSING)
        PostMessageW(g_mainWindow, WM_APP_FINISHCLOSE, 1, 0);
    // A dialog ended by a close or a logoff counts as cancelled, whatever it returned.
    if (SUCCEEDED(shown) && !ended && SUCCEEDED(IFileOpenDialog_GetResult(dialog, &item))) {
        WCHAR* path = NULL;
        if (SUCCEEDED(IShellItem_GetDisplayName(item, SIGDN_FILESYSPATH, &path))) {
            ImportWithProgress(path);
            CoTaskMemFree(path);
            RunFolderHook();
        }
        IShellItem_Release(item);
    }
    IFileOpenDialog_Release(dialog);
    // What the window was asked for while the dialog was open, now that it has closed; a
    // close starts only now, with no dialog left on the window it destroys.
    ReplayNestedLoop(NESTED_LOOP_FOLDER_DIALOG);
}

void PickGameFolder(void)
{
    if (g_testMode)
        ImportFromTestVariable();
    else if (!g_closing)
        // No dialog once the close has begun: its timer would destroy the dialog's owner.
        ImportFromDialog();
}

void EndFolderDialog(void)
{
    if (!s_openDialog)
        return;
    s_dialogEnded = 1;
    IFileOpenDialog_Close(s_openDialog, HRESULT_FROM_WIN32(ERROR_CANCELLED));
}
