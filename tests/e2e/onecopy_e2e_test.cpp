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
    run.WritePage("log('ready');\n");
    ASSERT_TRUE(run.Start());
    ASSERT_NE("", run.WaitForLog("page ready")) << run.LogText();
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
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
    ProgramRun second;
    second.WritePage("log('second');\n");
    ASSERT_TRUE(first.Start());
    ASSERT_NE("", first.WaitForLog("page first")) << first.LogText();
    ASSERT_TRUE(second.Start());
    ASSERT_NE("", second.WaitForLog("page second")) << second.LogText();
    second.CloseAndExpectExitZero();
    first.CloseAndExpectExitZero();
}

} // namespace
