// What every folder may include of the host window: its messages and timers, the window
// handle, test mode, the close state, the fatal error box and its messages, and the few calls
// up into the window. The window's own business is app/hostwindow.h's.
#pragma once
#include <windows.h>

// The host's window messages.
#define WM_APP_PICKFOLDER (WM_APP + 1)
#define WM_APP_TOGGLEFULLSCREEN (WM_APP + 2)
#define WM_APP_FINISHCLOSE (WM_APP + 3)
// A user's web address waits to be opened in the default browser; wParam names its slot
// (the browser host's OpenPostedLink).
#define WM_APP_OPENLINK (WM_APP + 8)

// The timers of the main window: the close's, and the browser start's retry and deadline.
#define CLOSE_TIMER_ID 1
#define ENVIRONMENT_RETRY_TIMER_ID 2
#define BROWSER_DEADLINE_TIMER_ID 3
#define BUSY_RETRY_TIMER_ID 4
#define CLOSE_TIMEOUT_MS 3000

// Process-wide state of the start-up.
extern HWND g_mainWindow;            // null until the window exists, never cleared
extern int g_testMode;               // 1 when VANTOREL_TEST has a non-empty value

// Where the close sequence stands; it only goes forward. CLOSE_COMPLETED stays behind
// the completion, so that a message loop nested inside the controller's Close does not
// run it a second time.
extern int g_closing;
#define CLOSE_NOT_BEGUN 0
#define CLOSING 1         // from the first WM_CLOSE (or the Restart Manager's close)
#define CLOSE_COMPLETED 2 // state saved, browser closed, window being destroyed

// Set while the fatal error box is open: its modal loop still dispatches the window's
// messages and the browser's callbacks, which must then leave everything as it is.
extern int g_fatalErrorShown;

// Fatal error box (German text, English text); ends the process with exit code 1.
// The seven FATAL_ message pairs expand to the two texts.
DECLSPEC_NORETURN void ShowFatalError(const WCHAR* german, const WCHAR* english);

// Message pairs for ShowFatalError: German text, English text. Non-ASCII characters are
// escaped so that every compiler reads them the same whatever the source character set.
#define FATAL_NO_WRITABLE_FOLDER \
    L"Das Programm braucht einen Ordner, in den es schreiben darf. Bitte entpacken Sie es zum Beispiel unter \u201EDokumente\u201C.", \
    L"The program needs a folder it can write to. Please unpack it, for example, in Documents."
#define FATAL_LOADER_MISSING \
    L"WebView2Loader.dll fehlt. Bitte entpacken Sie das ganze ZIP.", \
    L"WebView2Loader.dll is missing. Please unpack the whole ZIP."
#define FATAL_RUNTIME_MISSING \
    L"Es fehlt die \u201EMicrosoft Edge WebView2 Runtime\u201C. Sie geh\u00F6rt zu Windows 11; f\u00FCr Windows 10 gibt es sie kostenlos bei Microsoft.", \
    L"The \"Microsoft Edge WebView2 Runtime\" is missing. It is part of Windows 11; for Windows 10 it is a free download from Microsoft."
#define FATAL_BROWSER_NOT_STARTED \
    L"Die Anzeige (WebView2) lie\u00DF sich nicht starten.", \
    L"The display (WebView2) could not be started."
#define FATAL_RUNTIME_OUTDATED \
    L"Bitte aktualisieren Sie die Microsoft Edge WebView2 Runtime.", \
    L"Please update the Microsoft Edge WebView2 Runtime."
#define FATAL_BROWSER_CRASHED \
    L"Die Anzeige ist abgest\u00FCrzt. Bitte starten Sie das Programm neu.", \
    L"The display has crashed. Please start the program again."
#define FATAL_PAGE_MISSING \
    L"Die Seite des Spiels fehlt: www\\index.html. Bitte legen Sie den Ordner \u201Ewww\u201C der Browser-Ausgabe des Spiels neben das Programm.", \
    L"The game's page is missing: www\\index.html. Please put the folder \"www\" of the game's browser edition beside the program."

// The browser's failures, as the browser host reports them; the window decides what follows.
// Behind a fatal box already open neither does anything; during a logoff neither puts up a
// box, which would hold the session's end (the failure is kept for the case that the session
// goes on). Each returns only when it put up no box.
// A crash (the browser's or the page's renderer's process gone): FATAL_BROWSER_CRASHED, or,
// once the close has begun, the close completes (the page's hook may never answer).
void BrowserCrashed(void);
// A start that failed, with its message pair (FATAL_BROWSER_NOT_STARTED, or
// FATAL_RUNTIME_OUTDATED for a runtime too old to serve the game): its fatal box; nothing once
// the close has begun, as there is no page whose hook could hold the close.
void BrowserDidNotStart(const WCHAR* german, const WCHAR* english);

// The close's hook has ended (or cannot run): lets the close finish (WM_APP_FINISHCLOSE).
void CloseHookEnded(void);
