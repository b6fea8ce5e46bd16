// One copy per program folder, whatever the spelling of its path: a second start in the
// same folder shows the first copy's window (or the box it shows before it) and ends with 0
// before it touches anything; after a first copy that has ended, or once a closing one has,
// it runs; copies in other folders run as ever.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/app.h"
#include "app/startup.h"
#include "program_run.h"
#include "scratch.h"

namespace {

// A junction (a mount point) at link, a new folder, to target.
bool MakeJunction(const std::wstring& link, const std::wstring& target)
{
    if (!CreateDirectoryW(link.c_str(), nullptr))
        return false;
    HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The mount point's reparse data: tag, lengths, then the NT path and the shown path.
    std::wstring substitute = L"\\??\\" + target;
    WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(WCHAR));
    WORD printBytes = static_cast<WORD>(target.size() * sizeof(WCHAR));
    WORD dataBytes = static_cast<WORD>(4 * sizeof(WORD) + substituteBytes + sizeof(WCHAR) + printBytes + sizeof(WCHAR));
    std::vector<BYTE> buffer(8 + dataBytes, 0);
    DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    WORD header[6] = {dataBytes, 0, 0, substituteBytes, static_cast<WORD>(substituteBytes + sizeof(WCHAR)), printBytes};
    memcpy(buffer.data(), &tag, 4);
    memcpy(buffer.data() + 4, header, sizeof header);
    memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes);
    memcpy(buffer.data() + 16 + substituteBytes + sizeof(WCHAR), target.c_str(), printBytes);
    DWORD returned = 0;
    BOOL made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    if (!made)
        RemoveDirectoryW(link.c_str());
    return made != FALSE;
}

void RemoveTree(const std::wstring& folder)
{
    for (const std::wstring& name : FolderNames(folder)) {
        std::wstring path = folder + L"\\" + name;
        if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            RemoveTree(path);
        else
            DeleteFileW(path.c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

// A drive letter no drive has, or 0.
wchar_t FreeDriveLetter()
{
    DWORD used = GetLogicalDrives();
    for (wchar_t letter = L'Y'; letter > L'D'; --letter)
        if (!(used & (1u << (letter - L'A'))))
            return letter;
    return 0;
}

// The folder under a second drive letter: one defined with DefineDosDeviceW (removed by
// *defined when set), or, under Wine, which does not resolve those for files, the drive Z:
// that Wine maps to the root of the Unix file system (a second letter for a folder on C:).
// Empty when neither could be had.
std::wstring OnAnotherDrive(const std::wstring& folder, std::wstring* defined)
{
    defined->clear();
    wchar_t letter = FreeDriveLetter();
    std::wstring drive = std::wstring(1, letter) + L":";
    if (letter && DefineDosDeviceW(0, drive.c_str(), folder.c_str())) {
        if (GetFileAttributesW((drive + L"\\Vantorel.exe").c_str()) != INVALID_FILE_ATTRIBUTES) {
            *defined = drive;
            return drive;
        }
        DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, drive.c_str(), folder.c_str());
    }
    if (!RunningUnderWine())
        return std::wstring();
    typedef char*(CDECL * UnixFileName)(const WCHAR*);
    UnixFileName unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unixPath = unixFileName ? unixFileName(folder.c_str()) : nullptr;
    if (!unixPath)
        return std::wstring();
    std::wstring path = L"Z:";
    for (const char* c = unixPath; *c; ++c)
        path += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
    HeapFree(GetProcessHeap(), 0, unixPath);
    return GetFileAttributesW((path + L"\\Vantorel.exe").c_str()) != INVALID_FILE_ATTRIBUTES ? path : std::wstring();
}

// The main window of a process, waiting for it; null when none appeared in time.
HWND MainWindowOf(DWORD processId, DWORD timeoutMs = E2E_START_TIMEOUT_MS)
{
    return WaitForWindowOfProcess(processId, L"VantorelTouch", false, timeoutMs);
}

// Index of the n-th (from 1) log line that begins with prefix; the log's size when none.
size_t NthLogLine(const std::vector<std::string>& log, const std::string& prefix, int n)
{
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].compare(0, prefix.size(), prefix) == 0 && --n == 0)
            return i;
    return log.size();
}

bool WaitForLogCount(const ProgramRun& run, const std::string& prefix, size_t count)
{
    DWORD start = GetTickCount();
    while (run.CountLog(prefix) < count) {
        if (GetTickCount() - start >= E2E_START_TIMEOUT_MS)
            return false;
        Sleep(20);
    }
    return true;
}

std::set<std::wstring> FolderNames(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        names.insert(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Starts Vantorel.exe of the folder under programPath (its spelling) in test mode, with
// the first copy's log; its exit code, 999 when it did not end in time.
DWORD RunSecondCopy(ProgramRun& first, const std::wstring& programPath)
{
    ChildProcess second;
    if (!StartChild(L"\"" + programPath + L"\"", {{L"VANTOREL_TEST", L"1"}, {L"VANTOREL_TB_LOG", first.PathOf(L"browser.log")}},
                    first.Folder(), &second))
        return 999;
    DWORD code = 999;
    WaitChild(&second, E2E_EXIT_TIMEOUT_MS, &code);
    return code;
}

std::wstring Upper(std::wstring text)
{
    for (wchar_t& c : text)
        c = towupper(c);
    return text;
}

// The first copy runs with its window minimised; a probe made by a second copy that went on
// would fail (a folder where the probe file goes) and show a box.
class FirstCopy {
public:
    testing::AssertionResult Start()
    {
        testing::AssertionResult started = run.StartAndWaitForPage("log('ready');\n");
        if (!started)
            return started;
        window = run.MainWindow();
        if (!CreateDirectoryW(run.PathOf(L"Saves\\probe.tmp").c_str(), nullptr))
            return testing::AssertionFailure() << "no folder in place of the probe";
        saves = FolderNames(run.PathOf(L"Saves"));
        return testing::AssertionSuccess();
    }

    // A second start through path: ends with 0, restores the first's window, touches nothing.
    void ExpectSecondStartRestoresIt(const std::wstring& path)
    {
        ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(window));
        EXPECT_EQ(0u, RunSecondCopy(run, path)) << run.LogText();
        DWORD start = GetTickCount();
        while (IsIconic(window) && GetTickCount() - start < 5000)
            Sleep(20);
        EXPECT_FALSE(IsIconic(window)) << "the first copy's window was not restored";
        EXPECT_EQ(1u, run.CountLog("GetAvailableCoreWebView2BrowserVersionString")) << "the second copy went on\n"
                                                                                       << run.LogText();
        EXPECT_EQ(saves, FolderNames(run.PathOf(L"Saves")));
        EXPECT_FALSE(FileExists(run.PathOf(L"Game")));
    }

    void Close()
    {
        EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 0));
        RemoveDirectoryW(run.PathOf(L"Saves\\probe.tmp").c_str());
        run.CloseAndExpectExitZero();
    }

    ProgramRun run;
    HWND window = nullptr;
    std::set<std::wstring> saves;
};

TEST(OneCopy, ASecondStartInTheSameFolderRestoresTheFirstAndTouchesNothing)
{
    FirstCopy first;
    ASSERT_TRUE(first.Start());
    const struct {
        const char* name;
        std::wstring path;
    } cases[] = {
        {"same spelling", first.run.PathOf(L"Vantorel.exe")},
        {"other letter case", Upper(first.run.PathOf(L"Vantorel.exe"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        first.ExpectSecondStartRestoresIt(c.path);
    }
    first.Close();
}

// As above, through a second drive letter. The program folder lies in the temporary folder,
// which Wine keeps on its drive C:, so that Wine's Z: is a second letter for it.
TEST(OneCopy, ASecondStartThroughAnotherDriveLetterRestoresTheFirst)
{
    WCHAR temporary[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temporary));
    std::wstring folder = std::wstring(temporary) + L"VantorelOneCopy" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (const wchar_t* file : {L"Vantorel.exe", L"WebView2Loader.dll"})
        ASSERT_TRUE(CopyFileW(BesideTestProgram(file).c_str(), (folder + L"\\" + file).c_str(), FALSE));
    ASSERT_TRUE(WriteTestFile(folder + L"\\www\\index.html", "<script>testbrowser.log('ready');</script>\n"));
    std::wstring log = folder + L"\\browser.log";
    DeleteFileW(log.c_str());
    ChildEnvironment environment = {{L"VANTOREL_TEST", L"1"}, {L"VANTOREL_TB_LOG", log}};
    ChildProcess first;
    ASSERT_TRUE(StartChild(L"\"" + folder + L"\\Vantorel.exe\"", environment, folder, &first));
    HWND window = MainWindowOf(first.id);
    ASSERT_NE(nullptr, window);
    std::wstring defined;
    std::wstring drive = OnAnotherDrive(folder, &defined);
    EXPECT_NE(L"", drive) << "no second drive letter";
    if (!drive.empty()) {
        ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(window));
        ChildProcess second;
        ASSERT_TRUE(StartChild(L"\"" + drive + L"\\Vantorel.exe\"", environment, folder, &second));
        DWORD code = 12345;
        EXPECT_TRUE(WaitChild(&second, E2E_EXIT_TIMEOUT_MS, &code));
        EXPECT_EQ(0u, code);
        DWORD start = GetTickCount();
        while (IsIconic(window) && GetTickCount() - start < 5000)
            Sleep(20);
        EXPECT_FALSE(IsIconic(window)) << "the first copy's window was not restored";
        std::string text = ReadTestFile(log);
        size_t queries = 0;
        for (size_t at = text.find("GetAvailableCoreWebView2BrowserVersionString"); at != std::string::npos;
             at = text.find("GetAvailableCoreWebView2BrowserVersionString", at + 1))
            ++queries;
        EXPECT_EQ(1u, queries) << "the second copy went on\n" << text;
    }
    if (!defined.empty())
        DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, defined.c_str(), folder.c_str());
    PostMessageW(window, WM_CLOSE, 0, 0);
    DWORD code = 12345;
    EXPECT_TRUE(WaitChild(&first, E2E_EXIT_TIMEOUT_MS, &code));
    EXPECT_EQ(0u, code);
    RemoveTree(folder);
}

TEST(OneCopy, ASecondStartThroughAJunctionRestoresTheFirst)
{
    FirstCopy first;
    ASSERT_TRUE(first.Start());
    std::wstring junction = first.run.Folder() + L"-link";
    if (!MakeJunction(junction, first.run.Folder())) {
        DWORD error = GetLastError();
        first.Close();
        if (RunningUnderWine() && error == ERROR_NOT_SUPPORTED)
            GTEST_SKIP() << "Wine 8 makes no junctions (FSCTL_SET_REPARSE_POINT is not supported)";
        FAIL() << "no junction: error " << error;
    }
    first.ExpectSecondStartRestoresIt(junction + L"\\Vantorel.exe");
    RemoveDirectoryW(junction.c_str());
    first.Close();
}

// A first copy that died before its window (killed while it shows a box there) holds
// nothing: the next start runs, even while something else keeps the shared block open.
TEST(OneCopy, AFirstCopyKilledBeforeItsWindowLeavesTheFolderFree)
{
    ProgramRun run(L"");
    run.WritePage("log('ready');\n");
    ASSERT_TRUE(run.Start());
    ASSERT_NE(nullptr, WaitForDialog(run.ProcessId())) << "no box before the window";
    WCHAR name[80];
    ClaimNameOf(run.Folder().c_str(), name, sizeof name / sizeof name[0]);
    HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    ASSERT_NE(nullptr, block) << "the first copy holds no block by the folder's name";
    HANDLE first = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run.ProcessId());
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(TerminateProcess(first, 7));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 10000));
    CloseHandle(first);
    DWORD code = 0;
    run.Wait(&code);
    EXPECT_EQ(7u, code);
    ASSERT_TRUE(CopyFileW(BesideTestProgram(L"WebView2Loader.dll").c_str(), run.PathOf(L"WebView2Loader.dll").c_str(),
                          FALSE));
    ASSERT_TRUE(run.Start());
    EXPECT_NE(nullptr, run.MainWindow()) << run.LogText();
    EXPECT_NE("", run.WaitForLog("page ready")) << run.LogText();
    run.CloseAndExpectExitZero();
    CloseHandle(block);
}

// A second start while the first copy closes (its ruhe held, so the close takes its whole
// time) waits for the first to end and then runs itself.
TEST(OneCopy, ASecondStartWaitsForAClosingFirstCopyAndThenRuns)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() { log('ruhe'); testbrowser.hold(); }\nlog('ready');\n"));
    PostMessageW(run.MainWindow(), WM_CLOSE, 0, 0);
    ASSERT_NE("", run.WaitForLog("page ruhe")) << run.LogText();
    ChildProcess second;
    ASSERT_TRUE(StartChild(L"\"" + run.PathOf(L"Vantorel.exe") + L"\"",
                           {{L"VANTOREL_TEST", L"1"}, {L"VANTOREL_TB_LOG", run.PathOf(L"browser.log")}}, run.Folder(),
                           &second));
    DWORD code = 12345;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(WaitForLogCount(run, "page ready", 2)) << "the second start did not run\n" << run.LogText();
    std::vector<std::string> log = run.Log();
    const std::string versionQuery = "GetAvailableCoreWebView2BrowserVersionString";
    EXPECT_LT(NthLogLine(log, "Close", 1), NthLogLine(log, versionQuery, 2))
        << "the second went on before the first had closed\n" << run.LogText();
    HWND window = MainWindowOf(second.id);
    ASSERT_NE(nullptr, window) << run.LogText();
    PostMessageW(window, WM_CLOSE, 0, 0);
    code = 12345;
    ASSERT_TRUE(WaitChild(&second, E2E_EXIT_TIMEOUT_MS, &code));
    EXPECT_EQ(0u, code);
}

// The first copy shows a box before its window (here: its loader is missing): a second
// start brings that box to the front and ends with 0, showing none of its own.
TEST(OneCopy, ASecondStartBringsTheFirstCopysBoxForward)
{
    ProgramRun run(L"");
    run.WritePage("log('ready');\n");
    ASSERT_TRUE(run.Start());
    HWND box = WaitForDialog(run.ProcessId());
    ASSERT_NE(nullptr, box) << "no box before the window";
    // Something else in front of it.
    HWND other = CreateWindowExW(0, L"STATIC", L"in front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    SetForegroundWindow(other);
    DWORD start = GetTickCount();
    while (GetForegroundWindow() != other && GetTickCount() - start < 5000)
        Sleep(20);
    ASSERT_EQ(other, GetForegroundWindow());
    EXPECT_EQ(0u, RunSecondCopy(run, run.PathOf(L"Vantorel.exe")));
    start = GetTickCount();
    while (GetForegroundWindow() != box && GetTickCount() - start < 5000)
        Sleep(20);
    EXPECT_EQ(box, GetForegroundWindow()) << "the box did not come to the front";
    DestroyWindow(other);
    MessageBoxContent content = ReadAndDismissBox(run.ProcessId());
    EXPECT_EQ(EnglishText(FATAL_LOADER_MISSING), content.text);
    DWORD code = 12345;
    ASSERT_TRUE(run.Wait(&code));
    EXPECT_EQ(1u, code);
}

// A first copy that answers no message (its threads suspended): the second start asks
// nothing of it that waits, ends with 0, and the window comes back once it runs again.
TEST(OneCopy, AHungFirstCopyDoesNotHoldASecondStart)
{
    typedef LONG(NTAPI * ProcessCall)(HANDLE);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    ProcessCall suspend = reinterpret_cast<ProcessCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtSuspendProcess")));
    ProcessCall resume = reinterpret_cast<ProcessCall>(reinterpret_cast<void*>(GetProcAddress(ntdll, "NtResumeProcess")));
    ASSERT_TRUE(suspend && resume);
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n"));
    HWND window = run.MainWindow();
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));
    HANDLE first = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, run.ProcessId());
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(0, suspend(first));
    DWORD code = RunSecondCopy(run, run.PathOf(L"Vantorel.exe"));
    ASSERT_EQ(0, resume(first));
    CloseHandle(first);
    EXPECT_EQ(0u, code) << "the second start waited for the hung first";
    DWORD start = GetTickCount();
    while (IsIconic(window) && GetTickCount() - start < 5000)
        Sleep(20);
    EXPECT_FALSE(IsIconic(window)) << "the first copy's window was not restored";
    EXPECT_EQ(1u, run.CountLog("GetAvailableCoreWebView2BrowserVersionString")) << run.LogText();
    run.CloseAndExpectExitZero();
}

TEST(OneCopy, CopiesInOtherFoldersRunSideBySide)
{
    ProgramRun first;
    first.WritePage("log('first');\n");
    // A second program folder inside the first: another folder all the same.
    std::wstring other = first.PathOf(L"other");
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    for (const wchar_t* file : {L"Vantorel.exe", L"WebView2Loader.dll"})
        ASSERT_TRUE(CopyFileW(first.PathOf(file).c_str(), (other + L"\\" + file).c_str(), FALSE));
    ASSERT_TRUE(WriteTestFile(other + L"\\www\\index.html",
                              "<script>testbrowser.log('second');</script>\n"));
    ASSERT_TRUE(first.Start());
    ASSERT_NE("", first.WaitForLog("page first")) << first.LogText();
    std::wstring otherLog = other + L"\\browser.log";
    ChildProcess second;
    ASSERT_TRUE(StartChild(L"\"" + other + L"\\Vantorel.exe\"", {{L"VANTOREL_TEST", L"1"}, {L"VANTOREL_TB_LOG", otherLog}},
                           other, &second));
    DWORD start = GetTickCount();
    while (ReadTestFile(otherLog).find("page second") == std::string::npos && GetTickCount() - start < E2E_START_TIMEOUT_MS)
        Sleep(20);
    EXPECT_NE(std::string::npos, ReadTestFile(otherLog).find("page second")) << ReadTestFile(otherLog);
    DWORD code = 999;
    EXPECT_NE(WAIT_OBJECT_0, WaitForSingleObject(second.process, 0)) << "the second copy ended";
    // Both are running now; the second's own window closes it.
    std::vector<HWND> secondWindows = WindowsOfProcess(second.id, L"VantorelTouch", false);
    HWND secondWindow = secondWindows.empty() ? nullptr : secondWindows[0];
    ASSERT_NE(nullptr, secondWindow);
    PostMessageW(secondWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitChild(&second, E2E_EXIT_TIMEOUT_MS, &code));
    EXPECT_EQ(0u, code);
    first.CloseAndExpectExitZero();
}

} // namespace
