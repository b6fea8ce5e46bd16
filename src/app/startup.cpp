// Process-wide state of the start-up and the start-up's steps (wWinMain in main.cpp runs them).
#include "app/startup.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "bridge/device.h"
#include "gamefiles/gamefiles.h"
#include "storage/storage.h"

HWND g_mainWindow;
int g_testMode;

#define LOADER_FILE_NAME L"WebView2Loader.dll"

BOOL SetProgramDirFromModule(void)
{
    DWORD length = GetModuleFileNameW(NULL, g_programDir, MAX_PATH);
    // A path of MAX_PATH characters or more comes back cut; every path built on a cut
    // folder would name some other place, so it is refused instead.
    if (length == 0 || length >= MAX_PATH) {
        g_programDir[0] = 0;
        return FALSE;
    }
    WCHAR* lastBackslash = wcsrchr(g_programDir, L'\\');
    if (lastBackslash == NULL) {
        g_programDir[0] = 0;
        return FALSE;
    }
    *lastBackslash = 0;
    return TRUE;
}

BOOL CommandLineHas(const WCHAR* commandLine, const WCHAR* switchText)
{
    if (commandLine == NULL)
        return FALSE;
    return wcsstr(commandLine, switchText) != NULL;
}

void ComputeWindowGeometry(UINT dpi, int screenWidth, int screenHeight, int testMode,
                           WindowGeometry* geometry)
{
    int width = MulDiv(DEFAULT_WINDOW_WIDTH, (int)dpi, 96);
    int height = MulDiv(DEFAULT_WINDOW_HEIGHT, (int)dpi, 96);
    int widthLimit = screenWidth * 9 / 10;
    int heightLimit = screenHeight * 9 / 10;
    if (width > widthLimit)
        width = widthLimit;
    if (height > heightLimit)
        height = heightLimit;
    geometry->width = width;
    geometry->height = height;
    if (testMode) {
        geometry->exStyle = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW;
        geometry->x = TEST_MODE_WINDOW_X;
        geometry->y = 0;
    } else {
        geometry->exStyle = 0;
        geometry->x = (screenWidth - width) / 2;
        geometry->y = (screenHeight - height) / 2;
    }
}

int ReadTestMode(void)
{
    WCHAR value[MAX_PATH];
    // Nonzero also when the value is too long for the buffer (the size it needs comes back).
    return GetEnvironmentVariableW(TEST_MODE_VARIABLE, value, MAX_PATH) != 0 ? 1 : 0;
}

BOOL ProbeWritable(const WCHAR* savesFolder)
{
    WCHAR probe[MAX_PATH];
    if (!JoinPath(probe, savesFolder, L"probe.tmp"))
        return FALSE;
    HANDLE file = CreateFileW(probe, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_FLAG_DELETE_ON_CLOSE, NULL);
    // A probe another program holds open (an indexer, a backup tool) was written there
    // by someone: the folder takes files.
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return TRUE;
}

WCHAR* ComposeBrowserArguments(const WCHAR* previous)
{
    size_t switchLength = wcslen(AUTOPLAY_SWITCH);
    size_t previousLength = wcslen(previous);
    WCHAR* text = (WCHAR*)malloc((switchLength + 1 + previousLength + 1) * sizeof(WCHAR));
    if (text == NULL)
        return NULL;
    memcpy(text, AUTOPLAY_SWITCH, switchLength * sizeof(WCHAR));
    text[switchLength] = L' ';
    memcpy(text + switchLength + 1, previous, (previousLength + 1) * sizeof(WCHAR));
    return text;
}

BOOL PrepareBrowserArguments(void)
{
    WCHAR small[1000];
    WCHAR* previous = small;
    WCHAR* allocated = NULL;
    DWORD length = GetEnvironmentVariableW(BROWSER_ARGUMENTS_VARIABLE, small, 1000);
    if (length >= 1000) {
        // Too long for the buffer: the call told the size it needs; read it whole rather
        // than drop or cut the user's own switches. The value may change in between only
        // through this thread, so a second short answer is trusted as it is.
        allocated = (WCHAR*)calloc(length, sizeof(WCHAR));
        if (allocated == NULL)
            return FALSE;
        DWORD second = GetEnvironmentVariableW(BROWSER_ARGUMENTS_VARIABLE, allocated, length);
        if (second >= length) {
            free(allocated);
            return FALSE;
        }
        previous = allocated;
    } else if (length == 0) {
        small[0] = 0;
    }
    WCHAR* arguments = ComposeBrowserArguments(previous);
    free(allocated);
    if (arguments == NULL)
        return FALSE;
    SetEnvironmentVariableW(BROWSER_ARGUMENTS_VARIABLE, arguments);
    free(arguments);
    return TRUE;
}

BOOL LoadBrowserLoader(FARPROC* createEnvironment, FARPROC* versionString)
{
    WCHAR path[MAX_PATH];
    *createEnvironment = NULL;
    *versionString = NULL;
    if (!JoinPath(path, g_programDir, LOADER_FILE_NAME))
        return FALSE;
    HMODULE loader = LoadLibraryW(path);
    if (loader == NULL)
        return FALSE;
    *createEnvironment = GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions");
    *versionString = GetProcAddress(loader, "GetAvailableCoreWebView2BrowserVersionString");
    return *createEnvironment != NULL && *versionString != NULL;
}

BOOL GamePageExists(void)
{
    WCHAR page[MAX_PATH];
    if (!JoinPath(page, g_programDir, L"www\\index.html"))
        return FALSE;
    DWORD attributes = GetFileAttributesW(page);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void RemoveLeftoversOfEarlierRuns(const WCHAR* savesFolder)
{
    // The editions first: a replace an import left pending needs the temporaries it names.
    FinishInterruptedImports();
    RemoveLeftoverTemporaries(savesFolder);
    RemoveLeftoverSaveWrites();
    RemoveLeftoverWindowStateWrite();
    WCHAR pictures[MAX_PATH];
    // Copies of the program in other folders may write pictures there now; a temporary being
    // written is open and cannot be deleted.
    if (PictureFolderPath(pictures))
        RemoveLeftoverTemporaries(pictures);
}
