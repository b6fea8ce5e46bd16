// End-to-end test harness: a program folder of its own per test (Vantorel.exe, the test
// browser as WebView2Loader.dll, a www with the test's page), the program started in it as
// a child process, and what it leaves behind: the test browser's log, files, message boxes.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "message_box.h"

// The test browser's page engines: Wine's JScript (its default) and real Chromium, which
// the test browser drives through its bridge (VANTOREL_TB_ENGINE=chromium).
enum class PageEngine { JScript, Chromium };
void PrintTo(PageEngine engine, std::ostream* out);

// The engine every ProgramRun of the running test starts its page in (JScript unless the
// test's fixture selects another).
PageEngine CurrentPageEngine();
void SelectPageEngine(PageEngine engine);

// A suite whose tests run once on each page engine, as Suite.Name/jscript and
// Suite.Name/chromium:
//   ENGINE_SUITE(Suite);
//   TEST_P(Suite, Name) { ProgramRun run; ... }
// On Chromium a test skips, with the reason, where no bridge runs (VANTOREL_TB_BRIDGE is
// unset), and fails instead where the engine must be there (VANTOREL_TB_REQUIRE_CHROMIUM=1).
class EngineTest : public testing::TestWithParam<PageEngine> {
protected:
    void SetUp() override;
    void TearDown() override;
};
std::string EngineName(const testing::TestParamInfo<PageEngine>& info);
// Whether the Chromium engine can run here; the reason in *why when not.
bool ChromiumEngineAvailable(std::string* why);
// True when VANTOREL_TB_REQUIRE_CHROMIUM is 1.
bool ChromiumEngineRequired();
// In a test of an ENGINE_SUITE: skips the Chromium run, naming what its engine does not yet
// do as the runtime does (the JScript run still runs).
#define SKIP_ON_CHROMIUM(what)                                                                                        \
    do {                                                                                                               \
        if (CurrentPageEngine() == PageEngine::Chromium)                                                               \
            GTEST_SKIP() << "the test browser's Chromium engine does not yet " << what;                               \
    } while (0)
#define ENGINE_SUITE(Suite)                                                                                            \
    class Suite : public EngineTest {};                                                                               \
    INSTANTIATE_TEST_SUITE_P(, Suite, testing::Values(PageEngine::JScript, PageEngine::Chromium), EngineName)

// Generous limits: a start under Wine with a cold cache can take seconds.
#define E2E_START_TIMEOUT_MS 20000
#define E2E_EXIT_TIMEOUT_MS 20000

class ProgramRun {
public:
    // Makes the folder, named after the running test. loader: the file copied in as
    // WebView2Loader.dll (empty: none at all).
    explicit ProgramRun(const std::wstring& loader = L"WebView2Loader.dll");
    ~ProgramRun();

    const std::wstring& Folder() const { return folder_; }
    std::wstring PathOf(const std::wstring& relative) const { return folder_ + L"\\" + relative; }

    // www\index.html with a script of the page (the test browser runs every <script>).
    void WritePage(const std::string& script);

    // Starts the program with arguments, VANTOREL_TEST=1 (unless the environment sets it),
    // VANTOREL_TB_LOG, VANTOREL_TB_ENGINE (the test's engine, unless the environment sets
    // it) and the given additions; showCommand, when not negative, as the
    // show command the program is started with (STARTUPINFO's wShowWindow).
    bool Start(const std::wstring& arguments = L"", ChildEnvironment environment = {}, int showCommand = -1);
    DWORD ProcessId() const { return child_.id; }
    // The start most tests begin with: writes the page (its script logs 'ready' once it has
    // run), starts the program as Start does, and waits for the main window and then for the
    // page's "page ready". A failure names the step that failed, with the log; asserted at
    // the caller's line:
    //   ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n", L"", {{L"VANTOREL_TEST", L""}}));
    //   HWND window = run.MainWindow();
    testing::AssertionResult StartAndWaitForPage(const std::string& script, const std::wstring& arguments = L"",
                                                 ChildEnvironment environment = {}, int showCommand = -1);

    // Log lines so far, without their line breaks.
    std::vector<std::string> Log() const;
    // Waits until a log line begins with prefix; the line, or empty on time-out.
    std::string WaitForLog(const std::string& prefix, DWORD timeoutMs = E2E_START_TIMEOUT_MS) const;
    // Number of log lines that begin with prefix.
    size_t CountLog(const std::string& prefix) const;
    // The whole log, for failure messages.
    std::string LogText() const;

    // The program's main window (class VantorelTouch), waiting for it.
    HWND MainWindow(DWORD timeoutMs = E2E_START_TIMEOUT_MS) const;
    // Waits for the program to end; false (and the program ended with 999) on time-out.
    bool Wait(DWORD* exitCode, DWORD timeoutMs = E2E_EXIT_TIMEOUT_MS);
    // Closes the main window as the user would and expects the program to end with 0.
    void CloseAndExpectExitZero();
    // Milliseconds since Start.
    DWORD Elapsed() const { return GetTickCount() - started_; }

private:
    std::wstring folder_;
    ChildProcess child_;
    DWORD started_ = 0;
};

// The visible dialog windows (class #32770) of a process: its message boxes and its
// folder dialog.
std::vector<HWND> ProcessDialogs(DWORD processId);
// Waits for a dialog window of the process; null when none appeared.
HWND WaitForDialog(DWORD processId, DWORD timeoutMs = E2E_START_TIMEOUT_MS);
// Waits until the process shows no dialog window; false on time-out.
bool WaitForNoDialog(DWORD processId, DWORD timeoutMs = 10000);
// True when window is borderless and covers its whole monitor.
bool CoversItsMonitor(HWND window);
// The page's first lines: a global window object and a shortcut to the device.
std::string PagePrelude();
// A message box of the process, read and dismissed with OK; empty caption when none came.
MessageBoxContent ReadAndDismissBox(DWORD processId, DWORD timeoutMs = E2E_START_TIMEOUT_MS);
// The English text of a FATAL_ pair (the tests run with an English UI language):
// EnglishText(FATAL_LOADER_MISSING).
inline std::wstring EnglishText(const wchar_t* german, const wchar_t* english)
{
    (void)german;
    return english;
}
