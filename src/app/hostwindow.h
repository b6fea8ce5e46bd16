// The main window's own business, for src/app alone: its procedure, fullscreen and the
// window state, and the pieces of its work that the window procedure (window.cpp) calls.
#pragma once
#include <windows.h>

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Nonzero once the close has completed and the window is gone: the main loop ends then,
// whether or not a modal loop the close ran inside took the quit message.
BOOL MainWindowClosed(void);
// From now on this thread's loops drop every posted WM_DPICHANGED before it is dispatched.
void DropPostedDpiChanges(void);

// The orderly close without running the page's hook (it has just run for the Restart
// Manager's close): state saved, browser closed, window destroyed, through the window's queue.
void CloseWithoutHook(void);

// A browser failure from an agreed WM_QUERYENDSESSION until WM_ENDSESSION says the session
// goes on, and while the session ends, puts up no box, which would hold the session's end:
// it is kept (the first one, and handled as any other if the session goes on after all), and
// it ends the wait for the page's hook, which can no longer complete. Nonzero when the
// failure (a crash, or a failed start, with its message pair) was kept so; zero, changing
// nothing, at any other time.
BOOL KeepBrowserFailureForLogoff(BOOL crashed, const WCHAR* german, const WCHAR* english);

// Fullscreen state.
extern int g_fullscreen;
extern WINDOWPLACEMENT g_savedPlacement;
// Fullscreen on or off; a call for the state already held does nothing.
void SetFullscreen(int on);
// In fullscreen, covers the window's current monitor again (after a display-mode or DPI
// change); does nothing when windowed.
void FitFullscreenToMonitor(void);
// Nonzero when Saves\window.txt asks for fullscreen at start.
BOOL WindowStateSaysFullscreen(void);
// Writes Saves\window.txt from g_fullscreen.
void SaveWindowState(void);
// Deletes the window.txt.new that a close ended by a kill left (called at start).
void RemoveLeftoverWindowStateWrite(void);

// Smallest outer size the user can drag the window to, at every DPI.
#define MIN_WINDOW_WIDTH 800
#define MIN_WINDOW_HEIGHT 540

// The page's hooks, each run only when the page defines the function.
#define CLOSE_HOOK_SCRIPT L"window.ruhe&&ruhe()"
#define FOLDER_HOOK_SCRIPT L"window.ordnerDa&&ordnerDa()"

// Lets the user pick a game folder (in test mode: takes VANTOREL_TEST), imports it and
// then runs the page's ordnerDa hook. A cancelled or failed pick does neither. Outside
// test mode it does nothing once the close has begun; while the dialog is open the request
// does not reach it (the dialog's rule in nestedloop.cpp).
void PickGameFolder(void);
// Imports folder (ImportGameFolder) with the wait cursor over the window and the copy's
// progress on the taskbar button, painting between files and running nothing else.
void ImportWithProgress(const WCHAR* folder);
// Ends the open dialog as cancelled (a close or a logoff while it is open): neither the
// import nor ordnerDa follow it. Does nothing when no dialog is open.
void EndFolderDialog(void);

// The nested message loops that run inside the window's own work. While one runs, the
// window procedure asks HeldBackByNestedLoop before acting: each loop's rule names the
// requests it drops and those it keeps, and what it kept is posted again after it.
#define NESTED_LOOP_END_SESSION 0   // the logoff's wait for the page's hook
#define NESTED_LOOP_FOLDER_DIALOG 1 // the folder dialog's modal loop (the shell's)
#define NESTED_LOOP_IMPORT 2        // the import's painting between files
#define NESTED_LOOPS 3
// From now until LeaveNestedLoop the window holds back what the loop's rule names.
void EnterNestedLoop(int loop);
// The window acts again as usual; what the loop kept waits for ReplayNestedLoop.
void LeaveNestedLoop(int loop);
// Posts again what the loop kept, in the order the window would have acted on it (each
// fullscreen toggle, then one close, then one close completion), and forgets it.
void ReplayNestedLoop(int loop);
// Nonzero when the window procedure must not act on message now: a running loop's rule
// dropped it or kept it for after the loop.
BOOL HeldBackByNestedLoop(UINT message, WPARAM wParam);
// Takes the next message the loop takes from the queue (by its rule) into *message;
// zero when there is none. WM_QUIT belongs to the main loop: it is posted again, and the
// answer is zero with *quit set, so that the nested loop ends.
BOOL TakeNestedLoopMessage(int loop, MSG* message, BOOL* quit);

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
