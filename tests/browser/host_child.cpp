// Runs the browser host in a window of its own against the browser component found beside
// this program (the test browser in a build), the way start-up and the window do:
//   host_child <program folder> <event log> [test] [mute] [refused-controller] [closing] [quick-timers]
//              [logoff]
// "test" sets test mode; "mute" appends "?stumm" to the start address as start-up does;
// "refused-controller" hands OnEnvironmentCreated an environment that refuses the
// controller request at once; "closing" lets the environment and a failed controller
// arrive after the user has closed the window, then quits; "quick-timers" logs each browser
// timer the host asks for as "timer ID MILLISECONDS" and lets it run a hundred times faster;
// "logoff" agrees to a logoff before the browser is requested and cancels it LOGOFF_MS later
// (logging "logoff-cancelled" first, or "box-before-logoff-cancelled" when a fatal box is
// already open). Events of this side go to the event log, one UTF-8 line each: "open ADDRESS"
// for an address handed to the default browser, "finish-close WPARAM LPARAM" when the close
// may finish, "syscommand COMMAND" for each WM_SYSCOMMAND (only SC_CLOSE is carried out),
// "end" before a normal exit (0), and first "client LEFT TOP RIGHT BOTTOM", the window's
// client rectangle.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "browser/browser.h"
#include "browser/externalopen.h"
#include "storage/storage.h"

static WCHAR s_eventLog[MAX_PATH];

// Longer than the quick timers' deadline (600 ms), so that every failure of the start has
// come before the logoff is cancelled.
#define LOGOFF_MS 2000
#define LOGOFF_TIMER_ID 77

static void LogEvent(const WCHAR* event, const WCHAR* detail)
{
    char line[2048];
    int used = WideCharToMultiByte(CP_UTF8, 0, event, -1, line, sizeof line - 2, NULL, NULL);
    if (used <= 0)
        return;
    used--; // the terminator
    if (detail) {
        line[used++] = ' ';
        int more = WideCharToMultiByte(CP_UTF8, 0, detail, -1, line + used, (int)sizeof line - used - 2, NULL, NULL);
        if (more > 0)
            used += more - 1;
    }
    line[used++] = '\n';
    HANDLE file = CreateFileW(s_eventLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                              0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line, (DWORD)used, &written, NULL);
    CloseHandle(file);
}

// Also a line "host-open ADDRESS" in the test browser's log, so that a test sees where the
// opening falls among the browser's own steps.
static void LogOpen(const WCHAR* address)
{
    LogEvent(L"open", address);
    WCHAR browserLog[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"VANTOREL_TB_LOG", browserLog, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    char line[2048];
    int used = WideCharToMultiByte(CP_UTF8, 0, address, -1, line, sizeof line - 1, NULL, NULL);
    if (used <= 0)
        return;
    line[used - 1] = '\n';
    HANDLE file = CreateFileW(browserLog, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, "host-open ", 10, &written, NULL);
    WriteFile(file, line, (DWORD)used, &written, NULL);
    CloseHandle(file);
}

// An environment whose controller request fails at once, as a runtime may refuse it.
static HRESULT STDMETHODCALLTYPE Refusing_QueryInterface(ICoreWebView2Environment* self, REFIID riid, void** ppv)
{
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2Environment)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}
static ULONG STDMETHODCALLTYPE Refusing_AddRef(ICoreWebView2Environment*)
{
    return 1;
}
static ULONG STDMETHODCALLTYPE Refusing_Release(ICoreWebView2Environment*)
{
    return 1;
}
static HRESULT STDMETHODCALLTYPE Refusing_CreateController(ICoreWebView2Environment*, HWND,
                                                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*)
{
    LogEvent(L"controller-refused", NULL);
    return E_INVALIDARG;
}
static HRESULT STDMETHODCALLTYPE Refusing_CreateResponse(ICoreWebView2Environment*, IStream*, int, LPCWSTR, LPCWSTR,
                                                         ICoreWebView2WebResourceResponse** response)
{
    *response = NULL;
    return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE Refusing_Version(ICoreWebView2Environment*, LPWSTR* version)
{
    *version = NULL;
    return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE Refusing_AddVersionHandler(ICoreWebView2Environment*,
                                                            ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                            EventRegistrationToken*)
{
    return E_NOTIMPL;
}
static HRESULT STDMETHODCALLTYPE Refusing_RemoveVersionHandler(ICoreWebView2Environment*, EventRegistrationToken)
{
    return E_NOTIMPL;
}
static const ICoreWebView2EnvironmentVtbl s_refusingTable = {
    Refusing_QueryInterface, Refusing_AddRef,  Refusing_Release,           Refusing_CreateController,
    Refusing_CreateResponse, Refusing_Version, Refusing_AddVersionHandler, Refusing_RemoveVersionHandler,
};
static ICoreWebView2Environment s_refusingEnvironment = {&s_refusingTable};

// The host's figures as asked, the time a hundredth of them.
static UINT_PTR WINAPI QuickTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure)
{
    WCHAR detail[64];
    swprintf(detail, 64, L"%u %u", (unsigned)id, milliseconds);
    LogEvent(L"timer", detail);
    return SetTimer(window, id, milliseconds / 100 ? milliseconds / 100 : 1, procedure);
}

static void CALLBACK OnLogoffCancelled(HWND window, UINT message, UINT_PTR id, DWORD time)
{
    (void)message;
    (void)time;
    KillTimer(window, id);
    if (g_fatalErrorShown) {
        LogEvent(L"box-before-logoff-cancelled", NULL);
        return;
    }
    LogEvent(L"logoff-cancelled", NULL);
    EndSession(FALSE, 0);
}

static LRESULT CALLBACK ChildWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND: {
        WCHAR detail[32];
        swprintf(detail, 32, L"%u", (unsigned)(wParam & 0xFFF0));
        LogEvent(L"syscommand", detail);
        // The system menu's modal loop would hold the test; the close goes on as the window's.
        if ((wParam & 0xFFF0) != SC_CLOSE)
            return 0;
        break;
    }
    case WM_CLOSE:
        // The page's close hook first; before the browser exists the close finishes at once.
        g_closing = 1;
        if (g_webView)
            g_webView->lpVtbl->ExecuteScript(g_webView, L"window.ruhe&&ruhe()", &g_closeScriptHandler);
        else
            PostMessageW(window, WM_APP_FINISHCLOSE, 0, 0);
        return 0;
    case WM_APP_FINISHCLOSE: {
        WCHAR detail[64];
        swprintf(detail, 64, L"%u %u", (unsigned)wParam, (unsigned)lParam);
        LogEvent(L"finish-close", detail);
        if (g_controller) {
            ICoreWebView2Controller* controller = g_controller;
            g_controller = NULL;
            controller->lpVtbl->Close(controller);
        }
        DestroyWindow(window);
        return 0;
    }
    case WM_APP_OPENLINK:
        OpenPostedLink(wParam);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    lstrcpynW(g_programDir, argv[1], MAX_PATH);
    lstrcpynW(s_eventLog, argv[2], MAX_PATH);
    BOOL refuseController = FALSE;
    BOOL closing = FALSE;
    BOOL logoff = FALSE;
    for (int i = 3; i < argc; ++i) {
        if (wcscmp(argv[i], L"test") == 0)
            g_testMode = 1;
        if (wcscmp(argv[i], L"mute") == 0)
            wcscat_s(g_startUrl, START_URL_SIZE, L"?stumm");
        if (wcscmp(argv[i], L"refused-controller") == 0)
            refuseController = TRUE;
        if (wcscmp(argv[i], L"closing") == 0)
            closing = TRUE;
        if (wcscmp(argv[i], L"quick-timers") == 0)
            g_setBrowserTimer = QuickTimer;
        if (wcscmp(argv[i], L"logoff") == 0)
            logoff = TRUE;
    }
    g_openExternal = LogOpen;
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);

    WNDCLASSW windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.lpfnWndProc = ChildWindowProc;
    windowClass.hInstance = GetModuleHandleW(NULL);
    windowClass.lpszClassName = L"HostChildWindow";
    windowClass.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    RegisterClassW(&windowClass);
    g_mainWindow = CreateWindowExW(0, L"HostChildWindow", L"Vantorel", WS_OVERLAPPEDWINDOW, 40, 40, 800, 600, NULL,
                                   NULL, GetModuleHandleW(NULL), NULL);
    if (!g_mainWindow)
        return 3;
    ShowWindow(g_mainWindow, SW_SHOWNORMAL);
    RECT client;
    GetClientRect(g_mainWindow, &client);
    WCHAR clientText[64];
    swprintf(clientText, 64, L"%ld %ld %ld %ld", client.left, client.top, client.right, client.bottom);
    LogEvent(L"client", clientText);
    if (logoff) {
        // The query, agreed as the window agrees it, before anything of the browser exists.
        StartEndSessionHook();
        SetTimer(g_mainWindow, LOGOFF_TIMER_ID, LOGOFF_MS, OnLogoffCancelled);
    }

    if (closing) {
        g_closing = 1;
        OnEnvironmentCreated(&g_environmentHandler, S_OK, &s_refusingEnvironment);
        OnControllerCreated(&g_controllerHandler, E_FAIL, NULL);
        PostQuitMessage(0);
    } else if (refuseController) {
        OnEnvironmentCreated(&g_environmentHandler, S_OK, &s_refusingEnvironment);
    } else {
        // The component beside this program, by full path.
        WCHAR self[MAX_PATH];
        GetModuleFileNameW(NULL, self, MAX_PATH);
        *wcsrchr(self, L'\\') = 0;
        WCHAR loaderPath[MAX_PATH];
        JoinPath(loaderPath, self, L"WebView2Loader.dll");
        HMODULE loader = LoadLibraryW(loaderPath);
        CreateCoreWebView2EnvironmentWithOptionsProc create =
            loader ? (CreateCoreWebView2EnvironmentWithOptionsProc)(void*)GetProcAddress(
                         loader, "CreateCoreWebView2EnvironmentWithOptions")
                   : NULL;
        if (!create)
            return 4;
        WCHAR saves[MAX_PATH], userData[MAX_PATH];
        JoinPath(saves, g_programDir, L"Saves");
        CreateDirectoryW(saves, NULL);
        JoinPath(userData, saves, L"Browser");
        StartBrowser(create, userData);
    }

    MSG message;
    while (GetMessageW(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    LogEvent(L"end", NULL);
    return 0;
}
