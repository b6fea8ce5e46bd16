// One copy per program folder: a second start in the same folder shows the first copy's
// window and ends with 0 before it touches anything; copies in other folders run as ever.
#include <gtest/gtest.h>

#include <set>

#include "app/app.h"
#include "program_run.h"
#include "scratch.h"

namespace {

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

TEST(OneCopy, ASecondStartInTheSameFolderRestoresTheFirstAndTouchesNothing)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n"));
    HWND window = run.MainWindow();
    // A probe made now would fail (a folder where the probe file goes) and show a box.
    ASSERT_TRUE(CreateDirectoryW(run.PathOf(L"Saves\\probe.tmp").c_str(), nullptr));
    std::set<std::wstring> saves = FolderNames(run.PathOf(L"Saves"));
    const struct {
        const char* name;
        std::wstring path;
    } cases[] = {{"same spelling", run.PathOf(L"Vantorel.exe")}, {"other letter case", Upper(run.PathOf(L"Vantorel.exe"))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(window));
        EXPECT_EQ(0u, RunSecondCopy(run, c.path)) << run.LogText();
        EXPECT_FALSE(IsIconic(window)) << "the first copy's window was not restored";
        EXPECT_EQ(1u, run.CountLog("GetAvailableCoreWebView2BrowserVersionString")) << "the second copy went on\n"
                                                                                       << run.LogText();
        EXPECT_EQ(saves, FolderNames(run.PathOf(L"Saves")));
        EXPECT_FALSE(FileExists(run.PathOf(L"Game")));
    }
    EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 0));
    RemoveDirectoryW(run.PathOf(L"Saves\\probe.tmp").c_str());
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
    struct Search {
        DWORD id;
        HWND found;
    } search = {second.id, nullptr};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            Search* s = reinterpret_cast<Search*>(context);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            WCHAR name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s->id && wcscmp(name, L"VantorelTouch") == 0)
                s->found = window;
            return s->found == nullptr;
        },
        reinterpret_cast<LPARAM>(&search));
    ASSERT_NE(nullptr, search.found);
    PostMessageW(search.found, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitChild(&second, E2E_EXIT_TIMEOUT_MS, &code));
    EXPECT_EQ(0u, code);
    first.CloseAndExpectExitZero();
}

} // namespace
