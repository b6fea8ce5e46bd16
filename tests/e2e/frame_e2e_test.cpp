// The game's frame, not a browser: no popup windows, the window's keys from inside the
// page, the page's window.close(), a start that outlasts a busy profile, and a clear box
// when the page is missing.
#include <gtest/gtest.h>

#include "app/app.h"
#include "program_run.h"
#include "scratch.h"

namespace {

// Each test of these runs on both page engines.
ENGINE_SUITE(FrameNewWindows);
ENGINE_SUITE(FrameKeys);
ENGINE_SUITE(FrameClose);

HWND WaitForPopupMenu(DWORD processId, DWORD timeoutMs)
{
    return WaitForWindowOfProcess(processId, L"#32768", true, timeoutMs);
}

TEST_P(FrameKeys, AltF4FromThePageRunsRuheAndEndsWithZero)
{
    ProgramRun run;
    run.WritePage("window.ruhe = function() { geraet.schreibe('ruhe', '\"gesichert\"'); };\n"
                  "testbrowser.key(115, true);\n");
    ASSERT_TRUE(run.Start());
    DWORD code = 999;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_EQ("\"gesichert\"", ReadTestFile(run.PathOf(L"Saves\\ruhe.json")));
    EXPECT_NE("", run.WaitForLog("accelerator 115 handled 1 browser 0")) << run.LogText();
}

TEST_P(FrameKeys, AltSpaceFromThePageOpensTheSystemMenu)
{
    ProgramRun run;
    run.WritePage("testbrowser.key(32, true);\n");
    ASSERT_TRUE(run.Start());
    EXPECT_NE("", run.WaitForLog("accelerator 32 handled 1 browser 0")) << run.LogText();
    HWND menu = WaitForPopupMenu(run.ProcessId(), 10000);
    EXPECT_NE(nullptr, menu) << "no system menu opened";
    if (menu) {
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(run.MainWindow(), WM_CANCELMODE, 0, 0);
    }
    run.CloseAndExpectExitZero();
}

// Alt+F4 held down from the start: its repeats close nothing; the window closes when asked.
TEST_P(FrameKeys, TheRepeatsOfAHeldAltF4CloseNothing)
{
    ProgramRun run;
    run.WritePage("window.ruhe = function() { log('ruhe'); };\n"
                  "testbrowser.key(115, true, false, false, true);\n"
                  "testbrowser.key(115, true, false, false, true);\n"
                  "testbrowser.later(function() { testbrowser.later(function() { log('held'); }); });\n");
    ASSERT_TRUE(run.Start());
    ASSERT_NE("", run.WaitForLog("page held")) << run.LogText();
    EXPECT_EQ(2u, run.CountLog("accelerator 115 handled 1 browser 0")) << run.LogText();
    EXPECT_EQ(0u, run.CountLog("ExecuteScript window.ruhe&&ruhe()")) << "a repeat closed the window\n" << run.LogText();
    run.CloseAndExpectExitZero();
    EXPECT_EQ(1u, run.CountLog("page ruhe")) << run.LogText();
}

// Expects the log lines beginning with these prefixes in this order, others allowed between.
void ExpectLogInOrder(const ProgramRun& run, const std::vector<std::string>& expected)
{
    std::vector<std::string> log = run.Log();
    size_t at = 0;
    for (const std::string& prefix : expected) {
        while (at < log.size() && log[at].rfind(prefix, 0) != 0)
            ++at;
        ASSERT_LT(at, log.size()) << "missing, or out of order: " << prefix << "\n" << run.LogText();
        ++at;
    }
}

// A quit button written for browsers: window.close() closes the game the orderly way.
TEST_P(FrameClose, ThePagesWindowCloseRunsRuheAndEndsWithZero)
{
    ProgramRun run;
    run.WritePage("window.ruhe = function() { geraet.schreibe('ruhe', '\"gesichert\"'); log('ruhe'); };\n"
                  "testbrowser.closeWindow();\n");
    ASSERT_TRUE(run.Start());
    DWORD code = 999;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_EQ("\"gesichert\"", ReadTestFile(run.PathOf(L"Saves\\ruhe.json")));
    ExpectLogInOrder(run, {"window-close-requested", "ExecuteScript window.ruhe&&ruhe()", "page ruhe", "Close"});
    EXPECT_EQ(1u, run.CountLog("ExecuteScript window.ruhe&&ruhe()")) << run.LogText();
}

TEST_P(FrameNewWindows, EveryRequestIsHandledAndThePageStays)
{
    ProgramRun run;
    // None of these may leave the program (nothing here is a user's web address).
    run.WritePage("testbrowser.openWindow('https://example.com/a', false);\n"
                  "testbrowser.openWindow('file:///C:/windows/win.ini', true);\n"
                  "testbrowser.openWindow('second.html', true);\n"
                  "testbrowser.openWindow('about:blank', true);\n"
                  "testbrowser.later(function() { log('still here ' + location.href); });\n");
    ASSERT_TRUE(run.Start());
    ASSERT_NE("", run.WaitForLog("page still here")) << run.LogText();
    for (const char* address : {"https://example.com/a", "file:///C:/windows/win.ini",
                                "https://vantorel.example/second.html", "about:blank"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(1u, run.CountLog(std::string("new-window ") + address + " handled")) << run.LogText();
    }
    EXPECT_EQ(0u, run.CountLog("navigation-starting https://vantorel.example/second.html")) << run.LogText();
    EXPECT_EQ("page still here https://vantorel.example/index.html", run.WaitForLog("page still here"));
    run.CloseAndExpectExitZero();
}

// An old browser still holding the profile answers busy at the environment's creation or at
// the controller's; each busy answer is followed by a new environment request, then a new
// controller, and the page loads in the end.
TEST(FrameStart, ABusyProfileIsTriedAgainUntilTheBrowserStarts)
{
    const struct {
        const wchar_t* faults;
        size_t environments;
        size_t controllers;
    } cases[] = {
        {L"env-busy", 3, 1},
        {L"controller-busy", 3, 3},
        {L"env-busy, controller-busy", 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.faults));
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n", L"", {{L"VANTOREL_TB_FAULT", c.faults}}));
        EXPECT_EQ(c.environments, run.CountLog("CreateCoreWebView2EnvironmentWithOptions ")) << run.LogText();
        EXPECT_EQ(c.controllers, run.CountLog("CreateCoreWebView2Controller")) << run.LogText();
        EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 0));
        run.CloseAndExpectExitZero();
    }
}

// A browser killed with its host can take seconds to end: a profile that stays busy is
// tried for 10 s from the first request, 500 ms after each answer, before the box.
TEST(FrameStart, AProfileThatStaysBusyEndsInTheBoxAfterTenSeconds)
{
    for (const wchar_t* faults : {L"env-busy-always", L"controller-busy-always"}) {
        SCOPED_TRACE(Narrow(faults));
        ProgramRun run;
        run.WritePage("log('ready');\n");
        ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TB_FAULT", faults}}));
        MessageBoxContent box = ReadAndDismissBox(run.ProcessId(), 40000);
        DWORD shown = run.Elapsed();
        EXPECT_EQ(EnglishText(FATAL_BROWSER_NOT_STARTED), box.text) << run.LogText();
        EXPECT_NE(nullptr, box.owner);
        EXPECT_LE(10000u, shown) << "gave up before the 10 s";
        DWORD code = 999;
        ASSERT_TRUE(run.Wait(&code));
        EXPECT_EQ(1u, code);
        // At most one request per 500 ms, and more than a few in 10 s.
        size_t requests = run.CountLog("CreateCoreWebView2EnvironmentWithOptions ");
        EXPECT_LE(4u, requests) << run.LogText();
        EXPECT_GE(22u, requests) << run.LogText();
        EXPECT_EQ(0u, run.CountLog("Navigate")) << run.LogText();
    }
}

// The deadline itself (60 s) is seen in the browser host's tests, with its timer faster.
TEST(FrameStart, WhileTheControllerHangsTheWindowAnswersAndCloses)
{
    ProgramRun run;
    run.WritePage("log('ready');\n");
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TB_FAULT", L"controller-hang"}}));
    ASSERT_NE("", run.WaitForLog("CreateCoreWebView2Controller")) << run.LogText();
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    DWORD_PTR answer = 0;
    EXPECT_NE(0, SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
    run.CloseAndExpectExitZero();
    EXPECT_EQ(0u, run.CountLog("Navigate")) << run.LogText();
}

TEST(FramePage, AMissingPageShowsItsBoxAfterTheRuntimeCheck)
{
    const struct {
        const char* name;
        const wchar_t* faults;
        bool pageIsAFolder;
        bool noWww;
        std::wstring text;
    } cases[] = {
        {"empty www", L"", false, false, EnglishText(FATAL_PAGE_MISSING)},
        {"no www", L"", false, true, EnglishText(FATAL_PAGE_MISSING)},
        {"index.html is a folder", L"", true, false, EnglishText(FATAL_PAGE_MISSING)},
        {"no runtime either", L"no-runtime", false, false, EnglishText(FATAL_RUNTIME_MISSING)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        if (c.noWww)
            RemoveDirectoryW(run.PathOf(L"www").c_str());
        if (c.pageIsAFolder)
            CreateDirectoryW(run.PathOf(L"www\\index.html").c_str(), nullptr);
        ChildEnvironment environment;
        if (*c.faults)
            environment.push_back({L"VANTOREL_TB_FAULT", c.faults});
        ASSERT_TRUE(run.Start(L"", environment));
        MessageBoxContent box = ReadAndDismissBox(run.ProcessId());
        EXPECT_EQ(L"Vantorel", box.caption);
        EXPECT_EQ(c.text, box.text) << Narrow(box.text);
        EXPECT_EQ(ICON_ERROR, box.icon);
        EXPECT_EQ(nullptr, box.owner) << "before the window exists";
        DWORD code = 999;
        ASSERT_TRUE(run.Wait(&code));
        EXPECT_EQ(1u, code);
        EXPECT_EQ(0u, run.CountLog("CreateCoreWebView2EnvironmentWithOptions")) << run.LogText();
    }
}

} // namespace
