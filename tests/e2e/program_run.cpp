/*
 * Runs the program as a child process in a scratch folder of its own and observes it from outside,
 * through its log file, windows and exit code. The constructor lays out the folder, a page is
 * written next, and Start launches the program with environment variables that name the log and
 * the page engine. That engine is file-wide state: the fixture sets it before a test body and
 * resets it afterwards, and Start reads it. Waiting is done by polling: the log is read afresh, or
 * the process's windows are listed again, until a match or the time limit.
 */
#include "program_run.h"

#include <gtest/gtest.h>

#include <utility>

#include "scratch.h"

namespace {

// The test's script in a page of its own, after the prelude.
std::string PageText(const std::string& script)
{
    // The prelude and the test's script share one script element, so an error thrown in the
    // prelude keeps the test's script from running too.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>e2e</title></head><body>\n"
           "<script>\n" +
           PagePrelude() + script + "\n</script>\n</body></html>\n";
}

PageEngine s_engine = PageEngine::JScript;

std::string Variable(const wchar_t* name)
{
    // GetEnvironmentVariableW returns the length without the terminator when the value fits,
    // otherwise the size needed with it. A value of 255 characters gives 255 and is taken; one of
    // 256 gives 257 and is refused. Unset, empty and overlong values therefore all read as empty.
    WCHAR value[256] = {};
    DWORD length = GetEnvironmentVariableW(name, value, 256);
    return length && length < 256 ? Narrow(value) : std::string();
}

} // namespace

PageEngine CurrentPageEngine()
{
    return s_engine;
}

void SelectPageEngine(PageEngine engine)
{
    s_engine = engine;
}

bool ChromiumEngineRequired()
{
    return Variable(L"VANTOREL_TB_REQUIRE_CHROMIUM") == "1";
}

// Writes *why only when it returns false.
bool ChromiumEngineAvailable(std::string* why)
{
    if (!Variable(L"VANTOREL_TB_BRIDGE").empty())
        return true;
    std::string reason = Variable(L"VANTOREL_TB_BRIDGE_UNAVAILABLE");
    *why = "no Chromium bridge runs (VANTOREL_TB_BRIDGE is unset" + (reason.empty() ? "" : ": " + reason) +
           "); scripts/wine-env.sh starts one when Node.js, Chromium and the bridge's packages are there";
    return false;
}

// A skip or a fatal failure here keeps the test body from running, but GoogleTest still calls
// TearDown, so the engine is reset in those cases too.
void EngineTest::SetUp()
{
    s_engine = GetParam();
    std::string why;
    if (s_engine == PageEngine::Chromium && !ChromiumEngineAvailable(&why)) {
        if (ChromiumEngineRequired())
            FAIL() << "VANTOREL_TB_REQUIRE_CHROMIUM=1: " << why;
        GTEST_SKIP() << why;
    }
}

// Without this reset, a plain TEST that runs after a Chromium one would start its page in
// Chromium.
void EngineTest::TearDown()
{
    s_engine = PageEngine::JScript;
}

// GoogleTest finds this overload by the argument's type and uses it to print parameter values.
void PrintTo(PageEngine engine, std::ostream* out)
{
    *out << (engine == PageEngine::Chromium ? "chromium" : "jscript");
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must differ
// within a suite.
std::string EngineName(const testing::TestParamInfo<PageEngine>& info)
{
    return info.param == PageEngine::Chromium ? "chromium" : "jscript";
}

// Uses EXPECT_TRUE because the ASSERT macros return from the function, which a constructor does
// not allow; a failed copy is reported and the test goes on. Whatever loader is called, its copy
// gets the fixed name WebView2Loader.dll.
ProgramRun::ProgramRun(const std::wstring& loader)
{
    folder_ = MakeScratchFolder(false);
    EXPECT_TRUE(CopyFileW(BesideTestProgram(L"Vantorel.exe").c_str(), PathOf(L"Vantorel.exe").c_str(), FALSE))
        << "copying Vantorel.exe: error " << GetLastError();
    if (!loader.empty()) {
        EXPECT_TRUE(CopyFileW(BesideTestProgram(loader).c_str(), PathOf(L"WebView2Loader.dll").c_str(), FALSE))
            << "copying " << Narrow(loader) << ": error " << GetLastError();
    }
    CreateDirectoryW(PathOf(L"www").c_str(), nullptr);
}

// Also runs when an ASSERT leaves the test early.
ProgramRun::~ProgramRun()
{
    EndChild(&child_);
}

void ProgramRun::WritePage(const std::string& script)
{
    ASSERT_TRUE(WriteTestFile(PathOf(L"www\\index.html"), PageText(script)));
}

bool ProgramRun::Start(const std::wstring& arguments, ChildEnvironment environment, int showCommand)
{
    bool testModeGiven = false;
    bool engineGiven = false;
    // Only the name counts as given, not the value: {L"VANTOREL_TEST", L""} keeps the default "1"
    // from being added.
    for (const auto& variable : environment) {
        testModeGiven = testModeGiven || variable.first == L"VANTOREL_TEST";
        engineGiven = engineGiven || variable.first == L"VANTOREL_TB_ENGINE";
    }
    if (!testModeGiven)
        environment.push_back({L"VANTOREL_TEST", L"1"});
    if (!engineGiven)
        environment.push_back({L"VANTOREL_TB_ENGINE", s_engine == PageEngine::Chromium ? L"chromium" : L"jscript"});
    environment.push_back({L"VANTOREL_TB_LOG", PathOf(L"browser.log")});
    std::wstring line = L"\"" + PathOf(L"Vantorel.exe") + L"\"";
    if (!arguments.empty())
        line += L" " + arguments;
    // Taken before the launch, so that Elapsed includes the time to create the process.
    started_ = GetTickCount();
    return StartChild(line, environment, folder_, &child_, showCommand);
}

testing::AssertionResult ProgramRun::StartAndWaitForPage(const std::string& script, const std::wstring& arguments,
                                                         ChildEnvironment environment, int showCommand)
{
    if (!WriteTestFile(PathOf(L"www\\index.html"), PageText(script)))
        return testing::AssertionFailure() << "the page could not be written";
    if (!Start(arguments, std::move(environment), showCommand))
        return testing::AssertionFailure() << "the program did not start";
    if (!MainWindow())
        return testing::AssertionFailure() << "no main window; log:\n" << LogText();
    if (WaitForLog("page ready").empty())
        return testing::AssertionFailure() << "the page did not get ready; log:\n" << LogText();
    return testing::AssertionSuccess();
}

std::string ProgramRun::LogText() const
{
    return ReadTestFile(PathOf(L"browser.log"));
}

std::vector<std::string> ProgramRun::Log() const
{
    std::vector<std::string> lines;
    std::string text = LogText();
    size_t start = 0;
    // Only lines ended by a line break are returned: "a\r\nb\r\nc" gives "a" and "b", and "c"
    // appears in a later call once its break is written.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            break; // a line still being written
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Lines logged before the call count too, and the first match wins. Also returns empty, without
// using up the time, once the program has ended and a last look found nothing.
std::string ProgramRun::WaitForLog(const std::string& prefix, DWORD timeoutMs) const
{
    DWORD start = GetTickCount();
    for (;;) {
        // Asked before the look, so that a program that has ended gets one last full look.
        bool ended = child_.process && WaitForSingleObject(child_.process, 0) == WAIT_OBJECT_0;
        for (const std::string& line : Log()) {
            if (line.compare(0, prefix.size(), prefix) == 0)
                return line;
        }
        if (ended || GetTickCount() - start >= timeoutMs)
            return std::string();
        Sleep(20);
    }
}

size_t ProgramRun::CountLog(const std::string& prefix) const
{
    size_t count = 0;
    for (const std::string& line : Log())
        count += line.compare(0, prefix.size(), prefix) == 0;
    return count;
}

HWND ProgramRun::MainWindow(DWORD timeoutMs) const
{
    return WaitForWindowOfProcess(child_.id, L"VantorelTouch", false, timeoutMs);
}

bool ProgramRun::Wait(DWORD* exitCode, DWORD timeoutMs)
{
    return WaitChild(&child_, timeoutMs, exitCode);
}

void ProgramRun::CloseAndExpectExitZero()
{
    HWND window = MainWindow();
    ASSERT_NE(nullptr, window) << "no main window; log:\n" << LogText();
    PostMessageW(window, WM_CLOSE, 0, 0);
    // A value other than 0, so that a code never filled in cannot pass for success.
    DWORD code = 12345;
    ASSERT_TRUE(Wait(&code)) << "the program did not end after WM_CLOSE; log:\n" << LogText();
    EXPECT_EQ(0u, code);
}

std::vector<HWND> ProcessDialogs(DWORD processId)
{
    return WindowsOfProcess(processId, L"#32770", true);
}

HWND WaitForDialog(DWORD processId, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> dialogs = ProcessDialogs(processId);
        if (!dialogs.empty())
            return dialogs[0];
        // Checked after the look, so a limit of 0 still looks once. The unsigned difference stays
        // right when the tick count wraps around.
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

// Returns true at once when no dialog has appeared yet, so it shows that a box has gone only if
// the caller saw it before.
bool WaitForNoDialog(DWORD processId, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (!ProcessDialogs(processId).empty()) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(20);
    }
    return true;
}

bool CoversItsMonitor(HWND window)
{
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    RECT rect = {};
    GetWindowRect(window, &rect);
    // rcMonitor includes the taskbar's area: on a 1920 by 1080 monitor, a window 1040 high does
    // not count. WS_CAPTION consists of two style bits, and either one set gives false.
    return EqualRect(&rect, &monitor.rcMonitor) && !(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
}

std::string PagePrelude()
{
    // String() lets a script log numbers or null as well. What the page logs appears in the log
    // after "page ", so log('ready') is what WaitForLog("page ready") finds.
    return ""
           "var geraet = chrome.webview.hostObjects.sync.geraet;\n"
           "function log(text) { testbrowser.log(String(text)); }\n";
}

MessageBoxContent ReadAndDismissBox(DWORD processId, DWORD timeoutMs)
{
    MessageBoxContent content;
    ReadAndPressMessageBox(processId, timeoutMs, PRESS_OK, &content);
    return content;
}
