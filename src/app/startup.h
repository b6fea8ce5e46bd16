// The start-up's steps as separate functions, so that each one can be tested on its own;
// wWinMain (main.cpp) calls them in order.
#pragma once
#include <windows.h>

// Default outer window size at 96 DPI.
#define DEFAULT_WINDOW_WIDTH 1280
#define DEFAULT_WINDOW_HEIGHT 840
// Left edge of the window in test mode: far off every screen.
#define TEST_MODE_WINDOW_X (-20000)
// Switch put in front of the user's own browser arguments.
#define AUTOPLAY_SWITCH L"--autoplay-policy=no-user-gesture-required"
#define BROWSER_ARGUMENTS_VARIABLE L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"
#define TEST_MODE_VARIABLE L"VANTOREL_TEST"
#define WINDOW_CLASS_NAME L"VantorelTouch"
#define APP_USER_MODEL_ID L"VantorelTouch"
#define WINDOW_TITLE L"Vantorel"
#define MUTE_SWITCH L"--mute"
#define WINDOW_SWITCH L"--window"
#define MUTE_QUERY L"?stumm"

// Where and how big the main window is created, and its extended style.
typedef struct WindowGeometry {
    int x;
    int y;
    int width;
    int height;
    DWORD exStyle;
} WindowGeometry;

// Fills g_programDir with the folder of the running executable. Zero when the module path
// could not be read whole or has no backslash; g_programDir is then empty and must not be used.
BOOL SetProgramDirFromModule(void);

// Nonzero when commandLine contains switchText (case-sensitive substring, anywhere).
BOOL CommandLineHas(const WCHAR* commandLine, const WCHAR* switchText);

// Size scaled from 1280 x 840 at 96 DPI, at most nine tenths of the screen, centred;
// in test mode at x -20000, y 0 as a non-activating tool window.
void ComputeWindowGeometry(UINT dpi, int screenWidth, int screenHeight, int testMode,
                           WindowGeometry* geometry);

// 1 when VANTOREL_TEST has a non-empty value (of any length), else 0.
int ReadTestMode(void);

// Creates and at once deletes savesFolder\probe.tmp. Nonzero when the file could be created,
// or when another program holds an existing probe open (a sharing violation).
BOOL ProbeWritable(const WCHAR* savesFolder);

// The autoplay switch, a space and previous: a malloc'd string the caller frees, or null
// when out of memory.
WCHAR* ComposeBrowserArguments(const WCHAR* previous);

// Rewrites WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS in this process's environment with the
// autoplay switch in front of its value (read whole, however long). Zero when out of memory
// (the variable is then left as it was).
BOOL PrepareBrowserArguments(void);

// Loads WebView2Loader.dll from the program folder (never through the search path) and
// looks up both exports. Zero when the library or either export is missing; the library
// then stays loaded if it was, which does no harm as the process is about to end.
BOOL LoadBrowserLoader(FARPROC* createEnvironment, FARPROC* versionString);

// Nonzero when www\index.html in the program folder is an existing file.
BOOL GamePageExists(void);

// What runs ended by a kill left: the replaces of editions an import left pending are
// finished, and the temporaries of Saves, Game\windows, Game\dos and the picture folder and
// the saves' and window state's ".new" files are deleted. Called once this copy holds the
// folder, so that no write of another copy is under way in it.
void RemoveLeftoversOfEarlierRuns(const WCHAR* savesFolder);

// One copy per program folder, whatever the spelling of its path (another drive letter, a
// link to it). Nonzero when this start goes on: no other copy runs from g_programDir, the
// one that did has ended, or it was closing and has had its time; this copy then holds the
// folder until it ends. Zero when another copy holds it: BringOtherCopyForward then shows
// what it shows.
BOOL ClaimProgramFolder(void);
// The name of the shared block that stands for folder: from its volume and file id, from
// its path (letter case ignored) where it has none.
void ClaimNameOf(const WCHAR* folder, WCHAR* name, size_t size);
// Makes window the one that later starts in this folder bring to the front.
void PublishMainWindow(HWND window);
// Tells later starts that this copy is closing: they wait for its end and then start.
void PublishClosing(void);
// Brings the window of the copy holding the folder to the front, restored if minimised,
// or the box it shows before its window exists.
void BringOtherCopyForward(void);
