// The program's entry point: prepares the process, checks what the host cannot run
// without, opens the main window, requests the browser and runs the message loop.
#include <windows.h>
#include <dwmapi.h>
#include <objbase.h>
#include <shobjidl.h>
#include <wchar.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "app/startup.h"
#include "browser/browser.h"
#include "storage/storage.h"

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

// Appends text to g_startUrl when it fits (it always does: the buffer has room for it).
static void AppendToStartUrl(const WCHAR* text)
{
    size_t used = wcslen(g_startUrl);
    if (used + wcslen(text) < START_URL_SIZE)
        wcscpy(g_startUrl + used, text);
}

// Per-monitor awareness (V2) where the system has it. Windows 10 before version 1703
// lacks the call; imported directly it would keep the program from starting there at
// all, so it is looked up, and without it the system scales the window.
static void MakeDpiAware(void)
{
    typedef BOOL(WINAPI * SetDpiAwarenessContextProc)(DPI_AWARENESS_CONTEXT);
    SetDpiAwarenessContextProc setContext = (SetDpiAwarenessContextProc)(void*)GetProcAddress(
        GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext");
    if (setContext)
        setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

// The system DPI the window is sized by. GetDpiForSystem came with Windows 10 1607, so it
// is looked up like the awareness call; before it, the screen's device context answers
// for the process's awareness, which there is never per-monitor.
static UINT SystemDpi(void)
{
    typedef UINT(WINAPI * GetDpiForSystemProc)(void);
    GetDpiForSystemProc getDpi =
        (GetDpiForSystemProc)(void*)GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForSystem");
    if (getDpi)
        return getDpi();
    HDC screen = GetDC(NULL);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(NULL, screen);
    return dpi > 0 ? (UINT)dpi : 96;
}

static void RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSW windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.style = 0;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hCursor = LoadCursorW(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    windowClass.lpszMenuName = NULL;
    windowClass.lpszClassName = WINDOW_CLASS_NAME;
    // Without a class there is no window to show anything in.
    if (!RegisterClassW(&windowClass))
        ShowFatalError(FATAL_BROWSER_NOT_STARTED);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int showCommand)
{
    (void)previous;
    WCHAR saves[MAX_PATH];
    WCHAR path[MAX_PATH];

    // A module path that does not fit (or is not a path) would make every folder below
    // it name some other place; the remedy is the one for an unwritable folder.
    if (!SetProgramDirFromModule())
        ShowFatalError(FATAL_NO_WRITABLE_FOLDER);
    MakeDpiAware();
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    SetCurrentProcessExplicitAppUserModelID(APP_USER_MODEL_ID);
    if (CommandLineHas(commandLine, MUTE_SWITCH))
        AppendToStartUrl(MUTE_QUERY);

    // A second copy in this folder touches nothing in it: it shows the first and ends.
    if (!ClaimProgramFolder()) {
        BringOtherCopyForward();
        return 0;
    }

    if (!ProgramSubfolder(saves, L"Saves", TRUE))
        ShowFatalError(FATAL_NO_WRITABLE_FOLDER);
    if (!ProbeWritable(saves))
        ShowFatalError(FATAL_NO_WRITABLE_FOLDER);
    RemoveLeftoversOfEarlierRuns(saves);

    FARPROC createEnvironment = NULL;
    FARPROC versionString = NULL;
    if (!LoadBrowserLoader(&createEnvironment, &versionString))
        ShowFatalError(FATAL_LOADER_MISSING);
    GetAvailableCoreWebView2BrowserVersionStringProc versionStringProc =
        (GetAvailableCoreWebView2BrowserVersionStringProc)(void*)versionString;
    LPWSTR version = NULL;
    if (FAILED(versionStringProc(NULL, &version)) || version == NULL)
        ShowFatalError(FATAL_RUNTIME_MISSING);
    CoTaskMemFree(version);
    // Without the game's page the runtime would show its own error page, telling nothing.
    if (!GamePageExists())
        ShowFatalError(FATAL_PAGE_MISSING);

    // Out of memory leaves the user's value as it was; the browser then merely keeps its
    // default autoplay policy.
    PrepareBrowserArguments();
    RegisterWindowClass(instance);

    UINT dpi = SystemDpi();
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    g_testMode = ReadTestMode();
    WindowGeometry geometry;
    ComputeWindowGeometry(dpi, screenWidth, screenHeight, g_testMode, &geometry);
    g_mainWindow = CreateWindowExW(geometry.exStyle, WINDOW_CLASS_NAME, WINDOW_TITLE, WS_OVERLAPPEDWINDOW,
                                   geometry.x, geometry.y, geometry.width, geometry.height, NULL, NULL, instance,
                                   NULL);
    // No window, nothing to show the browser in.
    if (g_mainWindow == NULL)
        ShowFatalError(FATAL_BROWSER_NOT_STARTED);
    PublishMainWindow(g_mainWindow);
    DropPostedDpiChanges();

    BOOL dark = TRUE;
    DwmSetWindowAttribute(g_mainWindow, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);

    if (g_testMode) {
        ShowWindow(g_mainWindow, SW_SHOWNOACTIVATE);
    } else {
        BOOL fullscreen = WindowStateSaysFullscreen();
        ShowWindow(g_mainWindow, showCommand);
        if (fullscreen && !CommandLineHas(commandLine, WINDOW_SWITCH))
            SetFullscreen(1);
    }

    // The rest of the browser's start arrives through the message loop (g_environmentHandler).
    CreateCoreWebView2EnvironmentWithOptionsProc createEnvironmentProc =
        (CreateCoreWebView2EnvironmentWithOptionsProc)(void*)createEnvironment;
    if (!JoinPath(path, saves, L"Browser"))
        ShowFatalError(FATAL_BROWSER_NOT_STARTED);
    StartBrowser(createEnvironmentProc, path);

    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
        if (MainWindowClosed())
            break;
    }
    return 0;
}
