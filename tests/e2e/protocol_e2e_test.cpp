// The real program as the browser runtime treats it: the page's calls arrive in the
// runtime's two steps (the member read, then its value called), the asynchronous proxy
// answers after the script, and browser process failures of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "program_run.h"
#include "scratch.h"

namespace {

// Each test runs on both page engines.
ENGINE_SUITE(RuntimeProtocol);
ENGINE_SUITE(BrowserFailure);

// Through the runtime's proxy (the test browser's default) and, with the proxy left out,
// through JScript's own direct method calls.
TEST_P(RuntimeProtocol, TheCommandsWorkThroughTheTwoStepCallAndDirectCalls)
{
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct calls" : "two-step calls");
        // Direct calls are JScript's own; Chromium's page reaches host objects only through proxies.
        if (direct && CurrentPageEngine() == PageEngine::Chromium)
            continue;
        ProgramRun run;
        run.WritePage("function tryIt(f) { try { return 'ok ' + f(); } catch (e) { return 'error ' + e.message; } }\n"
                      "log('schreibe ' + geraet.schreibe('stand', '{\"a\":1}'));\n"
                      "log('lies ' + geraet.lies('stand'));\n"
                      "log('ohne ' + geraet.schreibe('stand'));\n"
                      "log('loesche ' + geraet.loesche('stand') + ' ' + geraet.lies('stand'));\n"
                      "log('dateien ' + geraet.dateien());\n"
                      "log('datei ' + geraet.datei('nicht gelistet'));\n"
                      "log('legeAb ' + geraet.legeAb('windows/SHARED.DAT', 'AAEC'));\n"
                      "log('symbol ' + geraet.symbol('kein Symbol'));\n"
                      "log('gross ' + tryIt(function () { return geraet.Lies('stand'); }));\n"
                      "log('setzen ' + tryIt(function () { geraet.lies = 5; return 'gesetzt'; }));\n"
                      "log('ende ' + geraet.ende());\n");
        ChildEnvironment environment;
        if (direct)
            environment.push_back({L"VANTOREL_TB_PROTOCOL", L"script"});
        ASSERT_TRUE(run.Start(L"", environment));
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code)) << run.LogText();
        EXPECT_EQ(0u, code);
        // JScript words its own errors; the runtime's are the system's text and the code.
        std::vector<std::string> expected = {
            "page schreibe true",
            "page lies {\"a\":1}",
            "page ohne false",
            "page loesche true null",
            "page dateien [",
            "page datei null",
            "page legeAb true",
            "page symbol false",
            direct ? "page gross error" : "page gross error Unknown name. (0x80020006)",
            direct ? "page setzen error" : "page setzen error Member not found. (0x80020003)",
            "page ende true",
        };
        for (const std::string& line : expected)
            EXPECT_NE("", run.WaitForLog(line, 0)) << line << "\n" << run.LogText();
        EXPECT_EQ(std::string("\x00\x01\x02", 3), ReadTestFile(run.PathOf(L"Game\\windows\\SHARED.DAT")));
        if (direct) {
            EXPECT_EQ(0u, run.CountLog("host-call")) << run.LogText();
            continue;
        }
        // Each call is the member read without arguments, then its value called with them.
        std::vector<std::string> log = run.Log();
        auto at = std::find(log.begin(), log.end(), "host-call geraet.schreibe 2 0");
        ASSERT_NE(log.end(), at) << run.LogText();
        ASSERT_NE(log.end(), at + 1);
        EXPECT_EQ("host-call geraet.schreibe 1 2", *(at + 1)) << run.LogText();
        EXPECT_EQ(1u, run.CountLog("host-call geraet.ende 2 0")) << run.LogText();
        EXPECT_EQ(1u, run.CountLog("host-call geraet.ende 1 0")) << run.LogText();
    }
}

// The runtime's asynchronous proxy calls the host after the script returned: a save the
// page starts in ruhe still arrives before the window goes.
TEST_P(RuntimeProtocol, ASaveStartedThroughTheAsynchronousProxyInRuheIsKept)
{
    ProgramRun run;
    ASSERT_TRUE(
        run.StartAndWaitForPage("function ruhe() {\n"
                                "  chrome.webview.hostObjects.geraet.schreibe('ruhe', 'spaeter').then(function (ok) {"
                                " log('gespeichert ' + ok); });\n"
                                "  log('ruhe');\n"
                                "}\n"
                                "log('ready');\n"));
    run.CloseAndExpectExitZero();
    EXPECT_EQ("spaeter", ReadTestFile(run.PathOf(L"Saves\\ruhe.json"))) << run.LogText();
    std::vector<std::string> log = run.Log();
    auto ruhe = std::find(log.begin(), log.end(), "page ruhe");
    auto call = std::find(log.begin(), log.end(), "host-call geraet.schreibe 1 2");
    EXPECT_LT(ruhe, call) << "called after the hook returned\n" << run.LogText();
}

// The runtime recreates these processes itself or reports a busy page: the game goes on,
// and its close still runs the page's hook.
TEST_P(BrowserFailure, RecoverableKindsLeaveTheGameRunning)
{
    for (int kind : {2, 3, 4, 6, 9, 10}) {
        SCOPED_TRACE(kind);
        ProgramRun run;
        run.WritePage("function ruhe() { log('ruhe ' + geraet.schreibe('nachher', 'da')); }\n"
                      "testbrowser.crash(" + std::to_string(kind) + ");\nlog('ready');\n");
        ASSERT_TRUE(run.Start());
        ASSERT_NE("", run.WaitForLog("process-failed " + std::to_string(kind))) << run.LogText();
        // A fatal box would be up by now.
        MessageBoxContent box = ReadAndDismissBox(run.ProcessId(), 1000);
        EXPECT_EQ(L"", box.text);
        run.CloseAndExpectExitZero();
        EXPECT_NE("", run.WaitForLog("page ruhe true", 0)) << run.LogText();
        EXPECT_EQ("da", ReadTestFile(run.PathOf(L"Saves\\nachher.json")));
    }
}

TEST_P(BrowserFailure, TheRenderersEndIsStillFatal)
{
    ProgramRun run;
    run.WritePage("log('crashing'); testbrowser.crash(1);\n");
    ASSERT_TRUE(run.Start());
    MessageBoxContent box = ReadAndDismissBox(run.ProcessId());
    EXPECT_EQ(EnglishText(FATAL_BROWSER_CRASHED), box.text) << run.LogText();
    DWORD code = 0;
    ASSERT_TRUE(run.Wait(&code));
    EXPECT_EQ(1u, code);
}

// While the crash's box is open its message loop keeps dispatching: a close arriving then
// (here a posted WM_CLOSE, as from the taskbar or the page's ende) must do nothing, so the
// page's hook is not run against the dead browser, no window state is written and the
// controller stays as it is, until the user dismisses the box and the process ends with 1.
TEST_P(BrowserFailure, ACloseBehindTheCrashBoxDoesNothing)
{
    ProgramRun run;
    run.WritePage("function ruhe() { log('ruhe'); }\nlog('crashing');\ntestbrowser.crash(0);\n");
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", L""}}));
    ASSERT_NE("", run.WaitForLog("page crashing")) << run.LogText();
    HWND box = FindMessageBox(run.ProcessId(), E2E_START_TIMEOUT_MS);
    ASSERT_NE(nullptr, box) << "no box for the crash\n" << run.LogText();
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    // Longer than the close's own time-out, so a close under way would have finished.
    Sleep(4000);
    EXPECT_EQ(0u, run.CountLog("ExecuteScript window.ruhe&&ruhe()")) << run.LogText();
    EXPECT_EQ(0u, run.CountLog("Close")) << run.LogText();
    EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\window.txt")));
    EXPECT_TRUE(IsWindow(box) && IsWindowVisible(box)) << "the box went away";
    EXPECT_TRUE(IsWindow(window)) << "the main window went away behind the box";
    MessageBoxContent content = ReadAndDismissBox(run.ProcessId());
    EXPECT_EQ(EnglishText(FATAL_BROWSER_CRASHED), content.text) << run.LogText();
    DWORD code = 0;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(1u, code);
}

// Once the close has begun, a failure does not turn it into a crash: the close completes
// as on its time-out, with the window state written, and the program ends normally.
TEST_P(BrowserFailure, AFailureDuringTheRuheWaitEndsTheProgramNormally)
{
    const struct {
        int kind;
        DWORD minMs, maxMs; // from the close request to the end; below 2900 ms is before the close's timer
    } cases[] = {{0, 0, 2850}, {1, 0, 2850}, {2, 2900, 9000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() { log('ruhe'); testbrowser.crash(" +
                                                std::to_string(c.kind) + "); testbrowser.hold(); }\nlog('ready');\n",
                                            L"", {{L"VANTOREL_TEST", L""}}));
        HWND window = run.MainWindow();
        DWORD requested = run.Elapsed();
        PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code)) << run.LogText();
        DWORD took = run.Elapsed() - requested;
        EXPECT_EQ(0u, code) << run.LogText();
        EXPECT_LE(c.minMs, took);
        EXPECT_GE(c.maxMs, took);
        EXPECT_NE("", run.WaitForLog("process-failed " + std::to_string(c.kind), 0)) << run.LogText();
        EXPECT_EQ("window", ReadTestFile(run.PathOf(L"Saves\\window.txt")));
        EXPECT_EQ(1u, run.CountLog("Close")) << run.LogText();
    }
}

} // namespace
