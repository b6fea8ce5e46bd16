// The game folder import that the page's ordner asks for: a folder dialog, or in test
// mode the folder named by VANTOREL_TEST.
#include <shobjidl.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"
#include "gamefiles/gamefiles.h"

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
    ImportGameFolder(folder, NULL);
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
    if (SUCCEEDED(IFileOpenDialog_Show(dialog, g_mainWindow)) &&
        SUCCEEDED(IFileOpenDialog_GetResult(dialog, &item))) {
        WCHAR* path = NULL;
        if (SUCCEEDED(IShellItem_GetDisplayName(item, SIGDN_FILESYSPATH, &path))) {
            ImportGameFolder(path, NULL);
            CoTaskMemFree(path);
            RunFolderHook();
        }
        IShellItem_Release(item);
    }
    IFileOpenDialog_Release(dialog);
}

void PickGameFolder(void)
{
    if (g_testMode)
        ImportFromTestVariable();
    else
        ImportFromDialog();
}
