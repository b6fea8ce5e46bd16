// The real program at a logoff: WM_ENDSESSION waits for the hook of its own query, no longer
// than the close timeout, runs none of the window's own work meanwhile, and a browser
// failure during it (a crash, or a start that failed) puts up no box.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app.h"
#include "program_run.h"
#include "scratch.h"

namespace {

const char kCloseHook[] = "ExecuteScript window.ruhe&&ruhe()";

// A logoff as the system runs it: the query (answered at once), then the end.
DWORD QueryThenEnd(HWND window, BOOL ending, DWORD endTimeoutMs = 10000, bool* answered = nullptr)
{
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
    EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), answer);
    DWORD before = GetTickCount();
    bool ok = SendMessageTimeoutW(window, WM_ENDSESSION, ending, ENDSESSION_LOGOFF, SMTO_NORMAL, endTimeoutMs,
                                  &answer) != 0;
    if (answered)
        *answered = ok;
    else
        EXPECT_TRUE(ok) << "WM_ENDSESSION was not answered in time";
    return GetTickCount() - before;
}

// A logoff cancelled while its hook never completes; the next logoff's own hook completes
// at once, and its WM_ENDSESSION returns at once.
TEST(EndSessionWait, CancelledLogoffsHookDoesNotHoldTheNext)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage(
        "var calls = 0;\n"
        "function ruhe() { calls++; log('ruhe ' + calls); if (calls == 1) testbrowser.hold(); }\n"
        "log('ready');\n"));
    HWND window = run.MainWindow();
    EXPECT_GE(1000u, QueryThenEnd(window, FALSE)) << "a cancelled end waits for nothing";
    ASSERT_NE("", run.WaitForLog("page ruhe 1")) << run.LogText();
    DWORD took = QueryThenEnd(window, TRUE);
    EXPECT_NE("", run.WaitForLog("page ruhe 2", 0)) << run.LogText();
    EXPECT_GE(1500u, took) << "waited for the cancelled logoff's hook";
    run.CloseAndExpectExitZero();
}

// What the window sees while one sample of it is taken every few milliseconds.
struct WindowWatch {
    std::atomic<bool> stop{false};
    std::atomic<bool> sawDialog{false};
    std::atomic<bool> sawFullscreen{false};
    std::atomic<bool> sawNoWindow{false};
    std::thread thread;

    // Samples until Stop or until the tick count reaches until, whichever comes first.
    WindowWatch(DWORD processId, HWND window, DWORD until)
    {
        thread = std::thread([this, processId, window, until] {
            while (!stop && static_cast<LONG>(GetTickCount() - until) < 0) {
                if (!ProcessDialogs(processId).empty())
                    sawDialog = true;
                if (CoversItsMonitor(window))
                    sawFullscreen = true;
                if (!IsWindow(window))
                    sawNoWindow = true;
                Sleep(5);
            }
        });
    }
    void Stop()
    {
        stop = true;
        thread.join();
    }
};

// A hook that never completes and asks for the folder dialog, fullscreen and the close:
// none of it runs during the wait, which ends at the timeout; afterwards the fullscreen
// toggle and the close follow, the dialog never.
TEST(EndSessionWait, RunsNoDialogFullscreenOrCloseAndKeepsTheLimit)
{
    ProgramRun run;
    // The logoff's hook asks once (the close's own hook, later, only holds); it keeps the
    // thread busy long enough for WM_ENDSESSION to be there when it returns. A normal start:
    // ordner would show the real dialog.
    ASSERT_TRUE(
        run.StartAndWaitForPage("var calls = 0;\n"
                                "function ruhe() {\n"
                                "  calls++;\n"
                                "  if (calls == 1) {\n"
                                "    var start = new Date().getTime();\n"
                                "    while (new Date().getTime() - start < 1000) {}\n"
                                "    log('ruhe ' + geraet.ordner() + ' ' + geraet.vollbild() + ' ' + geraet.ende());\n"
                                "  }\n"
                                "  testbrowser.hold();\n"
                                "}\nlog('ready');\n",
                                L"", {{L"VANTOREL_TEST", L""}}));
    HWND window = run.MainWindow();
    // Watched only while the wait surely lasts: the toggle it held back follows at once when
    // WM_ENDSESSION returns, sooner than a watch stopped afterwards could tell. The wait ends
    // no sooner than 2900 ms after the end was sent (checked below).
    WindowWatch watch(run.ProcessId(), window, GetTickCount() + 2800);
    bool answered = false;
    DWORD took = QueryThenEnd(window, TRUE, 10000, &answered);
    watch.Stop();
    EXPECT_TRUE(answered) << "WM_ENDSESSION was not answered within 10 s";
    EXPECT_EQ("page ruhe true true true", run.WaitForLog("page ruhe", 0)) << run.LogText();
    // The hook's busy second before WM_ENDSESSION is handled, then the timeout.
    EXPECT_LE(2900u, took);
    EXPECT_GE(5500u, took) << "the wait ran past its limit";
    EXPECT_FALSE(watch.sawDialog) << "a folder dialog opened during the wait";
    EXPECT_FALSE(watch.sawFullscreen) << "the window changed to fullscreen during the wait";
    EXPECT_FALSE(watch.sawNoWindow) << "the window was destroyed during the wait";
    // Then the page's ende: its close hook (held too) and the timeout, outside the wait.
    DWORD code = 12345;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_EQ(2u, run.CountLog(kCloseHook)) << "the logoff's hook and the close's\n" << run.LogText();
    EXPECT_EQ("fullscreen", ReadTestFile(run.PathOf(L"Saves\\window.txt"))) << "the toggle followed the wait";
    EXPECT_TRUE(ProcessDialogs(run.ProcessId()).empty());
}

// The browser fails while the logoff waits for the hook: no box holds the session's end,
// and WM_ENDSESSION returns without waiting for a hook that can no longer complete.
TEST(EndSessionWait, BrowserFailureDuringTheWaitPutsUpNoBox)
{
    ProgramRun run;
    // The hook's script keeps the thread busy long enough for WM_ENDSESSION to be there
    // when it returns; the failure is reported after it, inside the wait.
    ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() {\n"
                                        "  log('ruhe');\n"
                                        "  var start = new Date().getTime();\n"
                                        "  while (new Date().getTime() - start < 1000) {}\n"
                                        "  testbrowser.crash();\n"
                                        "  testbrowser.hold();\n"
                                        "}\nlog('ready');\n"));
    HWND window = run.MainWindow();
    bool answered = false;
    DWORD took = QueryThenEnd(window, TRUE, 10000, &answered);
    EXPECT_TRUE(answered) << "WM_ENDSESSION was not answered within 10 s";
    EXPECT_NE("", run.WaitForLog("process-failed", 0)) << run.LogText();
    EXPECT_GE(2500u, took) << "waited for a hook the failure had ended";
    EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 1000)) << "a box holds the logoff";
}

// Waits until a start that stays busy has given up: 10 s after the first request, and no
// new environment request for a while (they come 500 ms apart while it tries).
void WaitForTheStartToGiveUp(const ProgramRun& run)
{
    size_t requests = run.CountLog("CreateCoreWebView2EnvironmentWithOptions ");
    DWORD unchangedSince = GetTickCount();
    while (run.Elapsed() < 60000) {
        Sleep(100);
        size_t now = run.CountLog("CreateCoreWebView2EnvironmentWithOptions ");
        if (now != requests) {
            requests = now;
            unchangedSince = GetTickCount();
        } else if (run.Elapsed() >= 10500 && GetTickCount() - unchangedSince >= 2000) {
            return;
        }
    }
}

// A browser failure after the query was agreed and before WM_ENDSESSION, the page's crash or
// a start that failed: no box while the session may be ending; the end then waits for
// nothing, a cancelled end shows the failure's own box.
TEST(EndSessionWait, BrowserFailureBetweenQueryAndEndWaitsForTheAnswer)
{
    const struct {
        const char* name;
        const wchar_t* faults; // a start that stays busy and fails; none: the page's renderer goes
        BOOL ending;
        std::wstring text; // the box after a cancelled logoff
    } cases[] = {
        {"a crash, the session ends", L"", TRUE, EnglishText(FATAL_BROWSER_CRASHED)},
        {"a crash, the logoff is cancelled", L"", FALSE, EnglishText(FATAL_BROWSER_CRASHED)},
        {"the environment, the logoff is cancelled", L"env-busy-always", FALSE, EnglishText(FATAL_BROWSER_NOT_STARTED)},
        {"the retry's request, the logoff is cancelled", L"env-busy-sync", FALSE,
         EnglishText(FATAL_BROWSER_NOT_STARTED)},
        {"the controller, the logoff is cancelled", L"controller-busy-always", FALSE,
         EnglishText(FATAL_BROWSER_NOT_STARTED)},
        {"the controller, the session ends", L"controller-busy-always", TRUE, EnglishText(FATAL_BROWSER_NOT_STARTED)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        HWND window = nullptr;
        if (*c.faults) {
            // The query comes while the start is still being tried.
            run.WritePage("log('ready');\n");
            ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TB_FAULT", c.faults}}));
            window = run.MainWindow();
            ASSERT_NE(nullptr, window);
        } else {
            // The page's renderer goes as the logoff's hook runs, before the session's end is known.
            ASSERT_TRUE(
                run.StartAndWaitForPage("function ruhe() { log('ruhe'); testbrowser.crash(1); }\nlog('ready');\n"));
            window = run.MainWindow();
        }
        DWORD_PTR answer = 0;
        ASSERT_TRUE(
            SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
        EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), answer);
        if (*c.faults)
            WaitForTheStartToGiveUp(run);
        else
            ASSERT_NE("", run.WaitForLog("process-failed")) << run.LogText();
        EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 1000)) << "a box holds the logoff\n" << run.LogText();
        DWORD before = GetTickCount();
        bool answered = SendMessageTimeoutW(window, WM_ENDSESSION, c.ending, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                            c.ending ? 10000 : 1000, &answer) != 0;
        DWORD took = GetTickCount() - before;
        if (c.ending) {
            EXPECT_TRUE(answered);
            EXPECT_GE(2500u, took) << "waited for a hook the failure had ended";
            EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 1000)) << "a box holds the logoff";
        } else {
            MessageBoxContent box = ReadAndDismissBox(run.ProcessId());
            EXPECT_EQ(L"Vantorel", box.caption);
            EXPECT_EQ(c.text, box.text) << Narrow(box.text);
            DWORD code = 12345;
            ASSERT_TRUE(run.Wait(&code)) << run.LogText();
            EXPECT_EQ(1u, code);
        }
    }
}

// Once a logoff has been cancelled, a browser failure is a failure like any other.
TEST(EndSessionWait, AfterACancelledLogoffABrowserFailureShowsTheBox)
{
    ProgramRun run;
    ASSERT_TRUE(
        run.StartAndWaitForPage("function ruhe() { log('ruhe'); }\n"
                                "function ordnerDa() { log('ordnerDa'); testbrowser.crash(1); }\nlog('ready');\n"));
    HWND window = run.MainWindow();
    QueryThenEnd(window, FALSE);
    ASSERT_NE("", run.WaitForLog("page ruhe")) << run.LogText();
    // What the page's ordner would ask for; its ordnerDa ends the renderer.
    PostMessageW(window, WM_APP_PICKFOLDER, 0, 0);
    ASSERT_NE("", run.WaitForLog("page ordnerDa")) << run.LogText();
    MessageBoxContent box = ReadAndDismissBox(run.ProcessId());
    EXPECT_EQ(EnglishText(FATAL_BROWSER_CRASHED), box.text) << run.LogText();
    DWORD code = 12345;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(1u, code);
}

// The page saves at every logoff: also when the end comes without a query (a forced
// shutdown), or after a cancelled query whose hook has long ended. The save is complete
// when WM_ENDSESSION returns, and a hook that already ran for this logoff does not run again.
TEST(EndSessionWait, EveryEndingSessionRunsTheHookOnce)
{
    const struct {
        const char* name;
        bool cancelledBefore; // a query and a cancelled end first
        bool query;           // the ending logoff's own query
        int hooks;            // ruhe calls in all
    } cases[] = {
        {"no query", false, false, 1},
        {"after a cancelled logoff, no query", true, false, 2},
        {"after a cancelled logoff, with its query", true, true, 2},
        {"a query", false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage(
            "var calls = 0;\n"
            "function ruhe() { calls++; geraet.schreibe('abmelden', 'stand ' + calls); log('ruhe ' + calls); }\n"
            "log('ready');\n"));
        HWND window = run.MainWindow();
        if (c.cancelledBefore) {
            QueryThenEnd(window, FALSE);
            ASSERT_NE("", run.WaitForLog("page ruhe 1")) << run.LogText();
        }
        DWORD_PTR answer = 0;
        if (c.query) {
            ASSERT_TRUE(
                SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
        }
        ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
        // Read before anything else can run: the save must be on the disk already.
        EXPECT_EQ("stand " + std::to_string(c.hooks), ReadTestFile(run.PathOf(L"Saves\\abmelden.json")))
            << run.LogText();
        EXPECT_EQ(static_cast<size_t>(c.hooks), run.CountLog(kCloseHook)) << run.LogText();
    }
}

// The Restart Manager's close (ENDSESSION_CLOSEAPP): after the hook the program closes in
// order, without a second ruhe: window state written, controller closed, exit code 0.
TEST(EndSessionWait, RestartManagerCloseClosesTheProgram)
{
    const struct {
        const char* name;
        bool query;
    } cases[] = {{"with its query", true}, {"without a query", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        // A normal start, which writes the window state at its close.
        ASSERT_TRUE(
            run.StartAndWaitForPage("function ruhe() { geraet.schreibe('neustart', 'gespeichert'); log('ruhe'); }\n"
                                    "log('ready');\n",
                                    L"", {{L"VANTOREL_TEST", L""}}));
        HWND window = run.MainWindow();
        DWORD_PTR answer = 0;
        if (c.query) {
            ASSERT_TRUE(
                SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 5000, &answer));
            EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), answer);
        }
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 10000, &answer);
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code)) << "the program kept running\n" << run.LogText();
        EXPECT_EQ(0u, code);
        EXPECT_EQ("gespeichert", ReadTestFile(run.PathOf(L"Saves\\neustart.json")));
        EXPECT_EQ(1u, run.CountLog(kCloseHook)) << "ruhe runs once\n" << run.LogText();
        EXPECT_EQ(1u, run.CountLog("Close")) << run.LogText();
        EXPECT_EQ("window", ReadTestFile(run.PathOf(L"Saves\\window.txt")));
        EXPECT_TRUE(ProcessDialogs(run.ProcessId()).empty());
    }
}

} // namespace
