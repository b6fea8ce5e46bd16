// The real program's window: the close sequence with the page's ruhe hook, logoff and
// shutdown, fullscreen from the page, minimising, the minimum size and the folder import.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/startup.h"
#include "program_run.h"
#include "scratch.h"

namespace {

const char kCloseHook[] = "ExecuteScript window.ruhe&&ruhe()";

struct CloseCase {
    const char* name;
    const char* page;
    UINT closeMessage;     // posted by the harness; 0: the page closes itself with ende
    int extraCloses;       // further WM_CLOSE while closing
    DWORD minMs, maxMs;    // from the close request to the end of the process
    const char* save;      // content expected in Saves\ruhe.json, or null for none
};

TEST(CloseSequence, RuheHookAndTimeout)
{
    const CloseCase cases[] = {
        {"no ruhe", "log('ready');\n", WM_CLOSE, 0, 0, 2500, nullptr},
        {"the user's close from the system menu", "function ruhe() { geraet.schreibe('ruhe', 'menu'); }\nlog('ready');\n",
         WM_SYSCOMMAND, 0, 0, 2500, "menu"},
        {"ruhe that completes", "function ruhe() { geraet.schreibe('ruhe', 'gespeichert'); log('ruhe'); }\nlog('ready');\n",
         WM_CLOSE, 0, 0, 2500, "gespeichert"},
        {"ruhe that throws", "function ruhe() { throw new Error('kaputt'); }\nlog('ready');\n", WM_CLOSE, 0, 0, 2500,
         nullptr},
        {"ruhe that never completes", "function ruhe() { log('ruhe'); testbrowser.hold(); }\nlog('ready');\n", WM_CLOSE, 0,
         2900, 9000, nullptr},
        {"second and third close while closing",
         "function ruhe() { geraet.schreibe('ruhe', 'einmal'); log('ruhe'); testbrowser.hold(); }\nlog('ready');\n",
         WM_CLOSE, 2, 2900, 9000, "einmal"},
        {"ende from the page",
         "function ruhe() { geraet.schreibe('ruhe', 'ende'); }\nlog('ende ' + geraet.ende());\n", 0, 0, 0, 2500,
         "ende"},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        run.WritePage(c.page);
        ASSERT_TRUE(run.Start());
        // A page that closes itself may be gone before its window is looked for.
        HWND window = nullptr;
        if (c.closeMessage || c.extraCloses) {
            window = run.MainWindow();
            ASSERT_NE(nullptr, window);
        }
        DWORD requested = 0;
        if (c.closeMessage) {
            ASSERT_NE("", run.WaitForLog("page ready")) << run.LogText();
            requested = run.Elapsed();
            if (c.closeMessage == WM_SYSCOMMAND)
                PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            else
                PostMessageW(window, WM_CLOSE, 0, 0);
        } else {
            ASSERT_EQ("page ende true", run.WaitForLog("page ende")) << run.LogText();
            requested = run.Elapsed();
        }
        if (c.extraCloses) {
            ASSERT_NE("", run.WaitForLog(kCloseHook)) << run.LogText();
            for (int i = 0; i < c.extraCloses; ++i)
                PostMessageW(window, WM_CLOSE, 0, 0);
        }
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code)) << run.LogText();
        DWORD took = run.Elapsed() - requested;
        EXPECT_EQ(0u, code);
        EXPECT_LE(c.minMs, took);
        EXPECT_GE(c.maxMs, took);
        EXPECT_EQ(1u, run.CountLog(kCloseHook)) << run.LogText();
        EXPECT_EQ(1u, run.CountLog("Close")) << "the controller is closed once\n" << run.LogText();
        bool ok = false;
        std::string save = ReadTestFile(run.PathOf(L"Saves\\ruhe.json"), &ok);
        if (c.save) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(c.save, save);
        } else {
            EXPECT_FALSE(ok) << save;
        }
        EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\window.txt"))) << "test mode writes no window state";
    }
}

// The page's later() steps take turns with the program's own messages: a close posted
// while the page keeps queueing work is handled at once, and its timer still fires.
TEST(CloseSequence, CloseWhileThePageLoopsOnLaterCompletesInItsTime)
{
    const struct {
        const char* name;
        const char* ruhe;
        DWORD minMs, maxMs; // from the close request to the end of the process
        const char* save;
    } cases[] = {
        {"ruhe that completes", "function ruhe() { geraet.schreibe('ruhe', 'gespeichert'); }\n", 0, 2500,
         "gespeichert"},
        {"ruhe that never completes", "function ruhe() { log('ruhe'); testbrowser.hold(); }\n", 2900, 4500, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage(std::string(c.ruhe) +
                                            "var schritte = 0;\n"
                                            "function schritt() {\n"
                                            "  if (++schritte == 2000) log('schritte ' + schritte);\n"
                                            "  testbrowser.later(schritt);\n"
                                            "}\n"
                                            "schritt();\nlog('ready');\n"));
        HWND window = run.MainWindow();
        // Long enough for a queue that lets the page's tasks pile up ahead of the host's.
        ASSERT_NE("", run.WaitForLog("page schritte")) << run.LogText();
        DWORD requested = run.Elapsed();
        PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code)) << run.LogText();
        DWORD took = run.Elapsed() - requested;
        EXPECT_EQ(0u, code);
        EXPECT_LE(c.minMs, took);
        EXPECT_GE(c.maxMs, took);
        EXPECT_EQ(1u, run.CountLog("Close")) << run.LogText();
        bool ok = false;
        std::string save = ReadTestFile(run.PathOf(L"Saves\\ruhe.json"), &ok);
        EXPECT_EQ(c.save != nullptr, ok);
        if (c.save) {
            EXPECT_EQ(c.save, save);
        }
    }
}

// The GUI_ flags of the window's thread show the system's modal loop running in it.
bool WaitForModalLoop(HWND window, DWORD flags, DWORD timeoutMs = 10000)
{
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    DWORD start = GetTickCount();
    for (;;) {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(thread, &info) && (info.flags & flags))
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
}

// A close that comes while a modal loop of the system runs inside the program (the
// keyboard move or size after Alt+Space, the system menu): the loop ends with the window,
// the process ends with it, and the folder is free for the next start.
TEST(CloseSequence, CloseInsideASystemModalLoopEndsTheProcess)
{
    const struct {
        const char* name;
        WPARAM command;
        LPARAM key;
        DWORD loopFlag;
    } loops[] = {
        {"keyboard move", SC_MOVE, 0, GUI_INMOVESIZE},
        {"keyboard size", SC_SIZE, 0, GUI_INMOVESIZE},
        {"system menu", SC_KEYMENU, VK_SPACE, GUI_INMENUMODE},
    };
    const struct {
        const char* name;
        bool byEnde;
    } closes[] = {{"WM_CLOSE", false}, {"ende from the page", true}};
    for (const auto& loop : loops) {
        for (const auto& close : closes) {
            SCOPED_TRACE(std::string(loop.name) + ", " + close.name);
            ProgramRun run;
            // The page waits for the test's word (a save named los) to call ende.
            ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() { geraet.schreibe('ruhe', 'gespeichert'); }\n"
                                                "function warte() {\n"
                                                "  if (geraet.lies('los') !== null) log('ende ' + geraet.ende());\n"
                                                "  else testbrowser.later(warte);\n"
                                                "}\n"
                                                "warte();\nlog('ready');\n"));
            HWND window = run.MainWindow();
            ASSERT_TRUE(PostMessageW(window, WM_SYSCOMMAND, loop.command, loop.key));
            ASSERT_TRUE(WaitForModalLoop(window, loop.loopFlag)) << "the modal loop did not begin";
            DWORD requested = run.Elapsed();
            if (close.byEnde)
                ASSERT_TRUE(WriteTestFile(run.PathOf(L"Saves\\los.json"), "\"jetzt\""));
            else
                PostMessageW(window, WM_CLOSE, 0, 0);
            DWORD code = 12345;
            ASSERT_TRUE(run.Wait(&code)) << "the process outlived its window\n" << run.LogText();
            DWORD took = run.Elapsed() - requested;
            EXPECT_EQ(0u, code);
            EXPECT_GE(static_cast<DWORD>(CLOSE_TIMEOUT_MS), took);
            if (close.byEnde) {
                EXPECT_EQ(1u, run.CountLog("page ende true")) << run.LogText();
            }
            EXPECT_EQ(1u, run.CountLog("Close")) << run.LogText();
            EXPECT_EQ("gespeichert", ReadTestFile(run.PathOf(L"Saves\\ruhe.json")));
            // The next start in the folder runs.
            DeleteFileW(run.PathOf(L"Saves\\los.json").c_str());
            ASSERT_TRUE(run.Start());
            DWORD start = GetTickCount();
            while (run.CountLog("page ready") < 2 && GetTickCount() - start < E2E_START_TIMEOUT_MS)
                Sleep(20);
            EXPECT_EQ(2u, run.CountLog("page ready")) << run.LogText();
            run.CloseAndExpectExitZero();
        }
    }
}

TEST(CloseSequence, WindowStateWrittenOutsideTestMode)
{
    ProgramRun run;
    ASSERT_TRUE(
        run.StartAndWaitForPage("function ruhe() { log('ruhe'); }\nlog('ready');\n", L"", {{L"VANTOREL_TEST", L""}}));
    run.CloseAndExpectExitZero();
    EXPECT_NE("", run.WaitForLog("page ruhe", 0));
    EXPECT_EQ("window", ReadTestFile(run.PathOf(L"Saves\\window.txt")));
}

// A logoff: the page's save in ruhe must be complete when WM_ENDSESSION has been answered.
TEST(EndSession, RuheSaveIsCompleteWhenEndSessionReturns)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() {\n"
                                        "  var text = '';\n"
                                        "  for (var i = 0; i < 20000; i++) text += 'Spielstand ' + i + ';';\n"
                                        "  geraet.schreibe('abmelden', text);\n"
                                        "  log('ruhe ' + text.length);\n"
                                        "}\nlog('ready');\n"));
    HWND window = run.MainWindow();

    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
    EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), answer);
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
    // Read before anything else can run: the program must have finished the save already.
    bool ok = false;
    std::string save = ReadTestFile(run.PathOf(L"Saves\\abmelden.json"), &ok);
    ASSERT_TRUE(ok) << "no save when WM_ENDSESSION returned\n" << run.LogText();
    std::string expected;
    for (int i = 0; i < 20000; i++)
        expected += "Spielstand " + std::to_string(i) + ";";
    EXPECT_EQ(expected.size(), save.size());
    EXPECT_TRUE(expected == save);
    EXPECT_EQ(1u, run.CountLog(kCloseHook)) << run.LogText();
    // The query neither closes the window nor starts the close sequence.
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(0u, run.CountLog("Close")) << run.LogText();
    run.CloseAndExpectExitZero();
}

TEST(EndSession, HookThatNeverCompletesHoldsEndSessionAtMostTheTimeout)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() { log('ruhe'); testbrowser.hold(); }\nlog('ready');\n"));
    HWND window = run.MainWindow();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 10000, &answer));
    EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), answer);
    DWORD before = GetTickCount();
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, 0, SMTO_NORMAL, 20000, &answer));
    DWORD took = GetTickCount() - before;
    EXPECT_NE("", run.WaitForLog("page ruhe", 0)) << run.LogText();
    EXPECT_LE(2500u, took);
    EXPECT_GE(9000u, took);
    // A cancelled end (wParam FALSE) waits for nothing.
    before = GetTickCount();
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, 0, SMTO_NORMAL, 20000, &answer));
    EXPECT_GE(1500u, GetTickCount() - before);
    run.CloseAndExpectExitZero();
}

bool WaitUntil(bool (*condition)(HWND), HWND window, DWORD timeoutMs = 5000)
{
    DWORD start = GetTickCount();
    while (!condition(window)) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

TEST(Vollbild, OnceEntersTwiceReturnsToThePlacement)
{
    const struct {
        const char* name;
        int toggles;
    } cases[] = {{"once", 1}, {"twice", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        std::string page = "log('ready');\n";
        for (int i = 0; i < c.toggles; ++i)
            page = "log('vollbild ' + geraet.vollbild());\n" + page;
        // A normal start: the system moves a window that is wholly off-screen (as in test
        // mode) back onto the screen when its placement is restored.
        ASSERT_TRUE(run.StartAndWaitForPage(page, L"", {{L"VANTOREL_TEST", L""}}));
        HWND window = run.MainWindow();
        // The default geometry the window opened with, in physical pixels as the program sees it.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        WindowGeometry geometry = {};
        ComputeWindowGeometry(GetDpiForSystem(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0,
                              &geometry);
        RECT before = {geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height};
        EXPECT_EQ(static_cast<size_t>(c.toggles), run.CountLog("page vollbild true"));
        // The toggles are posted; a close posted now runs after them.
        Sleep(300);
        if (c.toggles == 1) {
            EXPECT_TRUE(WaitUntil(CoversItsMonitor, window));
        } else {
            RECT after = {};
            GetWindowRect(window, &after);
            EXPECT_TRUE(EqualRect(&before, &after))
                << after.left << "," << after.top << " " << after.right << "," << after.bottom;
            EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
        }
        run.CloseAndExpectExitZero();
    }
}

TEST(WindowBrowser, MinimisingHidesTheBrowserAndRestoringShowsItWithNewBounds)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n"));
    HWND window = run.MainWindow();
    size_t hiddenBefore = run.CountLog("put_IsVisible 0");
    ShowWindow(window, SW_MINIMIZE);
    EXPECT_NE("", run.WaitForLog("put_IsVisible 0", 5000)) << run.LogText();
    EXPECT_EQ(hiddenBefore + 1, run.CountLog("put_IsVisible 0"));
    size_t shownBefore = run.CountLog("put_IsVisible 1");
    ShowWindow(window, SW_RESTORE);
    DWORD start = GetTickCount();
    while (run.CountLog("put_IsVisible 1") == shownBefore && GetTickCount() - start < 5000)
        Sleep(20);
    EXPECT_LT(shownBefore, run.CountLog("put_IsVisible 1")) << run.LogText();
    RECT client = {};
    GetClientRect(window, &client);
    std::string bounds = "put_Bounds 0 0 " + std::to_string(client.right) + " " + std::to_string(client.bottom);
    std::vector<std::string> log = run.Log();
    std::string lastBounds;
    for (const std::string& line : log) {
        if (line.compare(0, 11, "put_Bounds ") == 0)
            lastBounds = line;
    }
    EXPECT_EQ(bounds, lastBounds);
    run.CloseAndExpectExitZero();
}

TEST(WindowBrowser, MinimumTrackingSize)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n"));
    HWND window = run.MainWindow();
    MINMAXINFO info = {};
    info.ptMinTrackSize.x = 1;
    info.ptMinTrackSize.y = 1;
    info.ptMaxTrackSize.x = 4321;
    DWORD_PTR answer = 1;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info), SMTO_NORMAL, 5000,
                                    &answer));
    EXPECT_EQ(0u, answer);
    EXPECT_EQ(800, info.ptMinTrackSize.x);
    EXPECT_EQ(540, info.ptMinTrackSize.y);
    EXPECT_EQ(4321, info.ptMaxTrackSize.x) << "other members are left as they were";
    run.CloseAndExpectExitZero();
}

TEST(FolderImport, TestModeImportsTheVariablesFolderThenCallsOrdnerDa)
{
    ProgramRun run;
    std::wstring source = run.PathOf(L"Quelle\\Spiel");
    ASSERT_TRUE(WriteTestFile(source + L"\\WOKRU.EXE", "MZ windows edition"));
    ASSERT_TRUE(WriteTestFile(source + L"\\SHARED.DAT", "shared data"));
    ASSERT_TRUE(WriteTestFile(source + L"\\readme.txt", "not a game file"));
    run.WritePage("function ordnerDa() { log('ordnerDa ' + geraet.dateien()); }\n"
                  "log('ordner ' + geraet.ordner());\n");
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", source}}));
    EXPECT_EQ("page ordner true", run.WaitForLog("page ordner ")) << run.LogText();
    std::string done = run.WaitForLog("page ordnerDa");
    EXPECT_NE("", done) << run.LogText();
    EXPECT_NE(std::string::npos, done.find("WOKRU.EXE")) << done;
    EXPECT_EQ("MZ windows edition", ReadTestFile(run.PathOf(L"Game\\windows\\WOKRU.EXE")));
    EXPECT_EQ("shared data", ReadTestFile(run.PathOf(L"Game\\windows\\SHARED.DAT")));
    EXPECT_FALSE(FileExists(run.PathOf(L"Game\\windows\\readme.txt")));
    EXPECT_EQ(1u, run.CountLog("ExecuteScript window.ordnerDa&&ordnerDa()")) << run.LogText();
    run.CloseAndExpectExitZero();
}

// Messages any program on the desktop can post: a DPI change without its rectangle and a
// WM_DESTROY do no harm, and the close that follows is the whole orderly one.
TEST(OutsideMessages, PostedDpiChangeAndDestroyLeaveTheProgramRunning)
{
    ProgramRun run;
    ASSERT_TRUE(
        run.StartAndWaitForPage("function ruhe() { log('ruhe'); }\nlog('ready');\n", L"", {{L"VANTOREL_TEST", L""}}));
    HWND window = run.MainWindow();
    ASSERT_TRUE(PostMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), 0));
    ASSERT_TRUE(PostMessageW(window, WM_DESTROY, 0, 0));
    // Posted behind them: runs only once they have been handled.
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    DWORD code = 12345;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_EQ(1u, run.CountLog("page ruhe")) << "the close ran its hook\n" << run.LogText();
    EXPECT_EQ(1u, run.CountLog("Close")) << run.LogText();
    EXPECT_EQ("window", ReadTestFile(run.PathOf(L"Saves\\window.txt")));
}

// The system sends WM_DPICHANGED with its rectangle; one posted by another program carries
// whatever lParam it likes, and is dropped, in the program's loop and in the system's.
TEST(OutsideMessages, PostedDpiChangeWithAWildPointerIsDropped)
{
    const struct {
        const char* name;
        LPARAM lParam;
        WPARAM modalLoop; // posted while this system command's loop runs (0: none)
    } cases[] = {
        {"0x1234", static_cast<LPARAM>(0x1234), 0},
        {"0x7ff000000000", static_cast<LPARAM>(0x7ff000000000ll), 0},
        {"0x1234 during the keyboard move", static_cast<LPARAM>(0x1234), SC_MOVE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() { geraet.schreibe('ruhe', 'gespeichert'); }\n"
                                            "log('ready');\n"));
        HWND window = run.MainWindow();
        RECT before = {};
        GetWindowRect(window, &before);
        if (c.modalLoop) {
            ASSERT_TRUE(PostMessageW(window, WM_SYSCOMMAND, c.modalLoop, 0));
            ASSERT_TRUE(WaitForModalLoop(window, GUI_INMOVESIZE)) << "the modal loop did not begin";
        }
        ASSERT_TRUE(PostMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), c.lParam));
        // Answered only once everything posted before it has been handled.
        DWORD_PTR answer = 0;
        ASSERT_TRUE(PostMessageW(window, WM_NULL, 0, 0));
        EXPECT_TRUE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer));
        Sleep(200);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, run.ProcessId());
        ASSERT_NE(nullptr, process);
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(process, 0)) << "the program ended";
        CloseHandle(process);
        if (!c.modalLoop) {
            RECT after = {};
            GetWindowRect(window, &after);
            EXPECT_TRUE(EqualRect(&before, &after)) << "the window followed a posted DPI change";
        }
        PostMessageW(window, WM_CLOSE, 0, 0);
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code)) << run.LogText();
        EXPECT_EQ(0u, code);
        EXPECT_EQ("gespeichert", ReadTestFile(run.PathOf(L"Saves\\ruhe.json")));
    }
}

// During the close only the program's own hook completion and its timer finish it: a
// posted WM_APP_FINISHCLOSE or WM_TIMER does not cut a running ruhe short.
TEST(OutsideMessages, PostedCloseCompletionDoesNotCutRuheShort)
{
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
    } cases[] = {{"WM_APP_FINISHCLOSE", WM_APP_FINISHCLOSE, 1}, {"WM_TIMER", WM_TIMER, CLOSE_TIMER_ID}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage("function ruhe() { log('ruhe'); testbrowser.hold(); }\nlog('ready');\n"));
        HWND window = run.MainWindow();
        DWORD requested = run.Elapsed();
        PostMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_NE("", run.WaitForLog("page ruhe")) << run.LogText();
        PostMessageW(window, c.message, c.wParam, 0);
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code)) << run.LogText();
        EXPECT_EQ(0u, code);
        EXPECT_LE(2900u, run.Elapsed() - requested) << "the close finished before its timeout";
        EXPECT_EQ(1u, run.CountLog("Close")) << run.LogText();
    }
}

// In fullscreen a DPI change (a move to another monitor) or a display change makes the
// window cover its monitor again, whatever rectangle it was left with.
TEST(Vollbild, DpiAndDisplayChangesCoverTheMonitorAgain)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n", L"", {{L"VANTOREL_TEST", L""}}));
    HWND window = run.MainWindow();
    PostMessageW(window, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    ASSERT_TRUE(WaitUntil(CoversItsMonitor, window));
    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {"WM_DPICHANGED", WM_DPICHANGED, MAKEWPARAM(96, 96), 0},
        {"WM_DISPLAYCHANGE", WM_DISPLAYCHANGE, 32,
         MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rectangle a mode change or a move between monitors leaves behind.
        ASSERT_TRUE(SetWindowPos(window, nullptr, 100, 100, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE));
        ASSERT_FALSE(CoversItsMonitor(window));
        DWORD_PTR answer = 0;
        EXPECT_TRUE(SendMessageTimeoutW(window, c.message, c.wParam, c.lParam, SMTO_NORMAL, 5000, &answer));
        EXPECT_TRUE(WaitUntil(CoversItsMonitor, window));
    }
    run.CloseAndExpectExitZero();
}

// A toggle out of fullscreen while the window is minimised: it stays minimised and is the
// normal window, with its frame and placement, once the user restores it.
TEST(Vollbild, LeavingWhileMinimisedStaysMinimised)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n", L"", {{L"VANTOREL_TEST", L""}}));
    HWND window = run.MainWindow();
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    RECT normal = {};
    GetWindowRect(window, &normal);
    PostMessageW(window, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    ASSERT_TRUE(WaitUntil(CoversItsMonitor, window));
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(WaitUntil([](HWND w) { return IsIconic(w) != FALSE; }, window));
    // Wine may leave the minimised window the foreground one; only a change counts.
    HWND foregroundBefore = GetForegroundWindow();
    PostMessageW(window, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    EXPECT_TRUE(WaitUntil([](HWND w) { return (GetWindowLongPtrW(w, GWL_STYLE) & WS_CAPTION) != 0; }, window));
    // Handled: anything the toggle did to the window has been done.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
    EXPECT_TRUE(IsIconic(window)) << "the toggle restored the minimised window";
    if (foregroundBefore != window) {
        EXPECT_NE(window, GetForegroundWindow()) << "the toggle activated the minimised window";
    }
    ShowWindow(window, SW_RESTORE);
    ASSERT_TRUE(WaitUntil([](HWND w) { return IsIconic(w) == FALSE; }, window));
    RECT restored = {};
    GetWindowRect(window, &restored);
    EXPECT_TRUE(EqualRect(&normal, &restored)) << restored.left << "," << restored.top << " " << restored.right
                                               << "," << restored.bottom;
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
    run.CloseAndExpectExitZero();
}

} // namespace
