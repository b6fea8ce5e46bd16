// Pieces of the main window's work that the window procedure (window.cpp) calls.
#pragma once
#include <windows.h>

// Smallest outer size the user can drag the window to, at every DPI.
#define MIN_WINDOW_WIDTH 800
#define MIN_WINDOW_HEIGHT 540

// The page's hooks, each run only when the page defines the function.
#define CLOSE_HOOK_SCRIPT L"window.ruhe&&ruhe()"
#define FOLDER_HOOK_SCRIPT L"window.ordnerDa&&ordnerDa()"

// Lets the user pick a game folder (in test mode: takes VANTOREL_TEST), imports it and
// then runs the page's ordnerDa hook. A cancelled or failed pick does neither. Outside
// test mode it does nothing while a dialog is already open or the close has begun.
void PickGameFolder(void);
// Imports folder (ImportGameFolder) with the wait cursor over the window and the copy's
// progress on the taskbar button, painting between files and running nothing else.
void ImportWithProgress(const WCHAR* folder);
// Nonzero while the folder dialog is open (its modal loop runs the window's messages).
BOOL FolderDialogOpen(void);
// Why the open dialog is ended from outside.
#define FOLDER_DIALOG_ENDED_FOR_CLOSE 1   // the close sequence follows once it has closed
#define FOLDER_DIALOG_ENDED_FOR_SESSION 2 // a logoff or shutdown: nothing follows
// Ends the open dialog as cancelled: neither the import nor ordnerDa follow it.
void EndFolderDialog(int reason);
// A fullscreen toggle that arrived while the dialog was open, posted again after it.
void DeferFullscreenToggle(void);

// Runs the page's close hook for a logoff or shutdown, with a completion handler of its
// own, when the browser exists; from the query on (always agreed) a browser failure puts
// up no box until WM_ENDSESSION tells whether the session ends.
void StartEndSessionHook(void);
// Serves messages until the hook started by the latest StartEndSessionHook has completed
// or CLOSE_TIMEOUT_MS has passed, so that what the hook saves reaches the disk before the
// session ends. Returns at once when that hook is not under way.
void WaitForEndSessionHook(void);
// WM_ENDSESSION. ending FALSE: the logoff was cancelled, its state is dropped and a browser
// failure kept meanwhile is handled now. TRUE: runs the page's hook if none of this logoff
// is under way, waits for it (WaitForEndSessionHook) and, for the Restart Manager's close
// (ENDSESSION_CLOSEAPP in reason), closes the program.
void EndSession(BOOL ending, LPARAM reason);
// Nonzero when the window procedure must not act on message now because the logoff wait
// is running: a folder request is dropped, a fullscreen toggle or a close step is posted
// again after the wait.
BOOL DeferredDuringEndSession(UINT message, WPARAM wParam);
