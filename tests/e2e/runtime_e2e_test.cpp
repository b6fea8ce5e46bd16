// The real program with Microsoft's WebView2Loader.dll (the one the player's ZIP ships):
// without a runtime it must say so; with one (on Windows) the page reaches every command
// through the runtime's own host-object proxy, the close runs the page's ruhe and the view
// stays on the game's origin. Tests that need a runtime skip, with the reason, where none
// is installed (always under Wine), and fail there when VANTOREL_REQUIRE_RUNTIME is 1.
// The same pages run again (RealRuntime.*/chromium) in the test browser on its Chromium
// engine, a real page engine here too, where its bridge runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "browser/browser.h"
#include "icon_image.h"
#include "program_run.h"
#include "scratch.h"
#include "storage/storage.h"

namespace {

// Microsoft's loader as the build copies it beside the tests (third_party/webview2).
const wchar_t kMicrosoftLoader[] = L"WebView2Loader_microsoft.dll";
// The real runtime starts its browser processes first: generous.
const DWORD kRuntimeTimeoutMs = 90000;

// The installed runtime's version as Microsoft's loader reports it; empty, with the reason
// in *why, when there is none (or the loader cannot be asked).
std::string InstalledRuntimeVersion(std::string* why)
{
    std::wstring path = BesideTestProgram(kMicrosoftLoader);
    HMODULE loader = LoadLibraryW(path.c_str());
    if (!loader) {
        *why = "Microsoft's loader " + Narrow(path) + " does not load: error " + std::to_string(GetLastError());
        return std::string();
    }
    GetAvailableCoreWebView2BrowserVersionStringProc query =
        (GetAvailableCoreWebView2BrowserVersionStringProc)(void*)GetProcAddress(
            loader, "GetAvailableCoreWebView2BrowserVersionString");
    if (!query) {
        *why = "Microsoft's loader lacks GetAvailableCoreWebView2BrowserVersionString";
        return std::string();
    }
    LPWSTR version = nullptr;
    HRESULT hr = query(nullptr, &version);
    if (FAILED(hr) || !version) {
        char code[16];
        snprintf(code, sizeof code, "0x%08lX", (unsigned long)hr);
        *why = std::string("no WebView2 runtime installed (Microsoft's loader reports ") + code +
               (version ? "" : ", no version") + ")";
        CoTaskMemFree(version);
        return std::string();
    }
    std::string text = Narrow(version);
    CoTaskMemFree(version);
    return text;
}

// True when VANTOREL_REQUIRE_RUNTIME is 1: on a machine that must have the runtime (the
// Windows workflow's runner), a missing runtime or a loader that does not load is a fault.
bool RuntimeRequired()
{
    WCHAR value[8] = {};
    DWORD length = GetEnvironmentVariableW(L"VANTOREL_REQUIRE_RUNTIME", value, 8);
    return length == 1 && value[0] == L'1';
}

// Skips, with the reason, where there is no runtime; fails instead where one is required.
#define SKIP_WITHOUT_RUNTIME()                                                                                         \
    do {                                                                                                               \
        std::string why_;                                                                                              \
        if (InstalledRuntimeVersion(&why_).empty()) {                                                                  \
            if (RuntimeRequired())                                                                                     \
                FAIL() << "VANTOREL_REQUIRE_RUNTIME=1: " << why_;                                                      \
            GTEST_SKIP() << why_;                                                                                      \
        }                                                                                                              \
    } while (0)

// Where the page runs: the installed runtime through Microsoft's loader, or the test browser
// on its Chromium engine.
enum class RealEngine { Runtime, Chromium };

void PrintTo(RealEngine engine, std::ostream* out)
{
    *out << (engine == RealEngine::Runtime ? "runtime" : "chromium");
}

class RealRuntime : public testing::TestWithParam<RealEngine> {
protected:
    void SetUp() override
    {
        SelectPageEngine(GetParam() == RealEngine::Chromium ? PageEngine::Chromium : PageEngine::JScript);
        if (GetParam() == RealEngine::Runtime) {
            SKIP_WITHOUT_RUNTIME();
            return;
        }
        std::string why;
        if (!ChromiumEngineAvailable(&why)) {
            if (ChromiumEngineRequired())
                FAIL() << "VANTOREL_TB_REQUIRE_CHROMIUM=1: " << why;
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override { SelectPageEngine(PageEngine::JScript); }
    // The loader copied in as WebView2Loader.dll.
    std::wstring Loader() const { return GetParam() == RealEngine::Runtime ? kMicrosoftLoader : L"WebView2Loader.dll"; }
    // For the tests that need the runtime's own browser, which the Chromium engine does not imitate.
    bool OnChromium() const { return GetParam() == RealEngine::Chromium; }
};

INSTANTIATE_TEST_SUITE_P(, RealRuntime, testing::Values(RealEngine::Runtime, RealEngine::Chromium),
                         [](const testing::TestParamInfo<RealEngine>& info) {
                             return std::string(info.param == RealEngine::Runtime ? "runtime" : "chromium");
                         });

// A page of its own (the real runtime has no testbrowser object): the script, then
// nothing else. Everything it reports goes into saves, which the test reads.
void WriteRuntimePage(ProgramRun& run, const std::string& script)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>e2e</title></head><body>\n"
                       "<script>\n"
                       "var geraet = chrome.webview.hostObjects.sync.geraet;\n" +
                       script + "\n</script>\n</body></html>\n";
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"www\\index.html"), page));
}

std::string ReadSave(ProgramRun& run, const wchar_t* name, bool* ok)
{
    return ReadTestFile(run.PathOf(std::wstring(L"Saves\\") + name + L".json"), ok);
}

// Waits for the program's own end (the page ends it); the exit code, 999 on time-out.
DWORD WaitForEnd(ProgramRun& run)
{
    DWORD code = 999;
    if (!run.Wait(&code, kRuntimeTimeoutMs))
        return 999;
    return code;
}

TEST(MicrosoftLoader, WithoutARuntimeTheProgramSaysTheRuntimeIsMissingAndEndsWithOne)
{
    std::string why;
    std::string version = InstalledRuntimeVersion(&why);
    if (!version.empty())
        GTEST_SKIP() << "a WebView2 runtime is installed (" << version << "): the start without one cannot be made";
    ASSERT_NE(std::string::npos, why.find("no WebView2 runtime")) << why;

    ProgramRun run(kMicrosoftLoader);
    ASSERT_TRUE(run.Start());
    MessageBoxContent box = ReadAndDismissBox(run.ProcessId());
    EXPECT_EQ(L"Vantorel", box.caption) << "no message box";
    EXPECT_EQ(EnglishText(FATAL_RUNTIME_MISSING), box.text) << Narrow(box.text);
    EXPECT_EQ(ICON_ERROR, box.icon) << MessageBoxIconName(box.icon);
    EXPECT_EQ(nullptr, box.owner) << "the check comes before the window exists";
    DWORD code = 12345;
    ASSERT_TRUE(run.Wait(&code));
    EXPECT_EQ(1u, code);
    EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\Browser"))) << "no browser was started";
}

// Runs the page written for the eleven commands (with an empty folder to import) and checks
// the report its ruhe saved: the same whichever proxy the page called through.
void ExpectTheElevenCommandsReport(ProgramRun& run)
{
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", run.PathOf(L"leer")}}));
    EXPECT_EQ(0u, WaitForEnd(run));
    bool ok = false;
    std::string report = ReadSave(run, L"bericht", &ok);
    ASSERT_TRUE(ok) << "the page wrote no report";
    EXPECT_EQ("schreibe=true\n"
              "lies=\"{\\\"a\\\":1}\"\n"
              "loesche=true\n"
              "lies danach=null\n"
              "legeAb=true\n"
              "dateien=[\"HCEOKRU.NDX\"]\n"
              "datei=\"YWJj\"\n"
              "bild=false\n"
              "symbol=true\n"
              "vollbild=true\n"
              "ordner=true\n"
              "ordnerDa\n"
              "ende=true",
              report);
}

// Every command once, through the runtime's synchronous proxy, with the results a direct
// call gives. The report is one "name=JSON value" line per call; ordner's import (test
// mode: the empty folder named by VANTOREL_TEST) ends in ordnerDa, which asks for the rest.
TEST_P(RealRuntime, TheSyncProxyReachesAllElevenCommands)
{
    ProgramRun run(Loader());
    CreateDirectoryW(run.PathOf(L"leer").c_str(), nullptr);
    std::string icon = Narrow(ToBase64(BitmapIconImage(32, 0xFFC08040)));
    WriteRuntimePage(run,
                     "var lines = [];\n"
                     "function call(name, f) {\n"
                     "  var value;\n"
                     "  try { value = JSON.stringify(f()); } catch (e) { value = 'error ' + e.message; }\n"
                     "  lines.push(name + '=' + value);\n"
                     "}\n"
                     "call('schreibe', function() { return geraet.schreibe('probe', '{\"a\":1}'); });\n"
                     "call('lies', function() { return geraet.lies('probe'); });\n"
                     "call('loesche', function() { return geraet.loesche('probe'); });\n"
                     "call('lies danach', function() { return geraet.lies('probe'); });\n"
                     "call('legeAb', function() { return geraet.legeAb('windows/HCEOKRU.NDX', 'YWJj'); });\n"
                     "var found = [];\n"
                     "call('dateien', function() {\n"
                     "  found = JSON.parse(geraet.dateien());\n"
                     "  var names = [];\n"
                     "  for (var i = 0; i < found.length; i++) names.push(found[i].substring(found[i].lastIndexOf('\\\\') + 1));\n"
                     "  return names;\n"
                     "});\n"
                     "call('datei', function() { return found.length ? geraet.datei(found[0]) : 'nichts'; });\n"
                     "call('bild', function() { return geraet.bild('', 'AAAA'); });\n"
                     "call('symbol', function() { return geraet.symbol('" +
                         icon +
                         "'); });\n"
                         "call('vollbild', function() { return geraet.vollbild(); });\n"
                         "window.ordnerDa = function() {\n"
                         "  lines.push('ordnerDa');\n"
                         "  call('ende', function() { return geraet.ende(); });\n"
                         "};\n"
                         "window.ruhe = function() { geraet.schreibe('bericht', lines.join('\\n')); };\n"
                         "call('ordner', function() { return geraet.ordner(); });\n");
    ExpectTheElevenCommandsReport(run);
}

// The same eleven commands through the runtime's asynchronous proxy, with the same report.
// The report is written by ruhe through the synchronous proxy; ende's own answer reaches the
// page before the close's script does (both come from the browser process, in order).
TEST_P(RealRuntime, TheAsyncProxyReachesAllElevenCommandsWithTheSameResults)
{
    ProgramRun run(Loader());
    CreateDirectoryW(run.PathOf(L"leer").c_str(), nullptr);
    std::string icon = Narrow(ToBase64(BitmapIconImage(32, 0xFFC08040)));
    WriteRuntimePage(run,
                     "var g = chrome.webview.hostObjects.geraet;\n"
                     "var lines = [];\n"
                     "async function call(name, f) {\n"
                     "  var value;\n"
                     "  try { value = JSON.stringify(await f()); } catch (e) { value = 'error ' + e.message; }\n"
                     "  lines.push(name + '=' + value);\n"
                     "}\n"
                     "window.ruhe = function() { geraet.schreibe('bericht', lines.join('\\n')); };\n"
                     "window.ordnerDa = async function() {\n"
                     "  lines.push('ordnerDa');\n"
                     "  await call('ende', function() { return g.ende(); });\n"
                     "};\n"
                     "(async function() {\n"
                     "  await call('schreibe', function() { return g.schreibe('probe', '{\"a\":1}'); });\n"
                     "  await call('lies', function() { return g.lies('probe'); });\n"
                     "  await call('loesche', function() { return g.loesche('probe'); });\n"
                     "  await call('lies danach', function() { return g.lies('probe'); });\n"
                     "  await call('legeAb', function() { return g.legeAb('windows/HCEOKRU.NDX', 'YWJj'); });\n"
                     "  var found = [];\n"
                     "  await call('dateien', async function() {\n"
                     "    found = JSON.parse(await g.dateien());\n"
                     "    return found.map(function(f) { return f.substring(f.lastIndexOf('\\\\') + 1); });\n"
                     "  });\n"
                     "  await call('datei', function() { return found.length ? g.datei(found[0]) : 'nichts'; });\n"
                     "  await call('bild', function() { return g.bild('', 'AAAA'); });\n"
                     "  await call('symbol', function() { return g.symbol('" +
                         icon +
                         "'); });\n"
                         "  await call('vollbild', function() { return g.vollbild(); });\n"
                         "  await call('ordner', function() { return g.ordner(); });\n"
                         "})();\n");
    ExpectTheElevenCommandsReport(run);
}

// A game file at the size limit (MAX_GAME_FILE_SIZE bytes) through both proxies: base64 of
// 41,943,040 characters each time.
TEST_P(RealRuntime, DateiAtTheSizeLimitThroughBothProxies)
{
    ProgramRun run(Loader());
    std::wstring big = run.PathOf(L"Game\\windows\\SHARED.DAT");
    CreateDirectoryW(run.PathOf(L"Game").c_str(), nullptr);
    CreateDirectoryW(run.PathOf(L"Game\\windows").c_str(), nullptr);
    HANDLE file = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    LARGE_INTEGER size;
    size.QuadPart = 0x1DFFFFF;
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    WriteRuntimePage(run, "var found = JSON.parse(geraet.dateien());\n"
                          "var lengths = [String(geraet.datei(found[0]).length)];\n"
                          "chrome.webview.hostObjects.geraet.datei(found[0]).then(function(text) {\n"
                          "  lengths.push(String(text.length));\n"
                          "}, function(e) { lengths.push('error ' + e.message); }).then(function() {\n"
                          "  geraet.schreibe('laengen', JSON.stringify(lengths.join(' ')));\n"
                          "  geraet.ende();\n"
                          "});\n");
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(0u, WaitForEnd(run));
    bool ok = false;
    EXPECT_EQ("\"41943040 41943040\"", ReadSave(run, L"laengen", &ok));
    EXPECT_TRUE(ok) << "the page wrote no lengths";
}

// The window in front, so that SendInput reaches the page; false when this desktop does not
// let a test program do that (no interactive session).
bool BringToFront(HWND window)
{
    for (int attempt = 0; attempt < 50 && GetForegroundWindow() != window; ++attempt) {
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
        Sleep(100);
    }
    return GetForegroundWindow() == window;
}

void SendKeys(const std::vector<std::pair<WORD, bool>>& keys)
{
    std::vector<INPUT> inputs;
    for (const auto& key : keys) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key.first;
        input.ki.dwFlags = key.second ? 0 : KEYEVENTF_KEYUP;
        inputs.push_back(input);
    }
    SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

// A normal start (not test mode: the window is on screen and the page has the focus) that
// waits for the page's first save; the main window, or null.
HWND StartAndWaitForSave(ProgramRun& run, const wchar_t* readySave)
{
    if (!run.Start(L"", {{L"VANTOREL_TEST", L""}}))
        return nullptr;
    DWORD start = GetTickCount();
    while (!FileExists(run.PathOf(std::wstring(L"Saves\\") + readySave + L".json")) &&
           GetTickCount() - start < kRuntimeTimeoutMs)
        Sleep(100);
    if (!FileExists(run.PathOf(std::wstring(L"Saves\\") + readySave + L".json")))
        return nullptr;
    return run.MainWindow();
}

// F5 and Ctrl+R reach the page (it sees them) and reload nothing: the page's counter in
// sessionStorage, which a reload would raise, stays at one.
TEST_P(RealRuntime, F5AndCtrlRReloadNothing)
{
    if (OnChromium())
        GTEST_SKIP() << "the runtime's own browser keys are not imitated by the test browser's Chromium engine";
    ProgramRun run(Loader());
    WriteRuntimePage(run, "var n = Number(sessionStorage.getItem('laden') || 0) + 1;\n"
                          "sessionStorage.setItem('laden', String(n));\n"
                          "var keys = [];\n"
                          "document.addEventListener('keydown', function(e) { keys.push(e.keyCode); });\n"
                          "window.ruhe = function() {\n"
                          "  geraet.schreibe('bericht', JSON.stringify({laden: n, tasten: keys}));\n"
                          "};\n"
                          "geraet.schreibe('bereit' + n, '1');\n");
    HWND window = StartAndWaitForSave(run, L"bereit1");
    ASSERT_NE(nullptr, window) << "the page did not come up";
    if (!BringToFront(window))
        GTEST_SKIP() << "this desktop does not let the test bring the window to the front for SendInput";
    SendKeys({{VK_F5, true}, {VK_F5, false}});
    Sleep(1500);
    SendKeys({{VK_CONTROL, true}, {'R', true}, {'R', false}, {VK_CONTROL, false}});
    Sleep(3000);
    EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\bereit2.json"))) << "the page was loaded again";
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, WaitForEnd(run));
    bool ok = false;
    std::string report = ReadSave(run, L"bericht", &ok);
    ASSERT_TRUE(ok) << "ruhe wrote no report";
    EXPECT_NE(std::string::npos, report.find("\"laden\":1,")) << report;
    EXPECT_NE(std::string::npos, report.find("116")) << "the page did not get F5: " << report;
    EXPECT_NE(std::string::npos, report.find("82")) << "the page did not get R: " << report;
}

// Alt+F4 with the focus in the page closes the program as the title bar's button does.
TEST_P(RealRuntime, AltF4FromThePageRunsRuheAndEndsWithZero)
{
    if (OnChromium())
        GTEST_SKIP() << "the runtime's accelerator keys from its own input are not imitated by the test browser's "
                        "Chromium engine (FrameKeys.* covers the host's side)";
    ProgramRun run(Loader());
    WriteRuntimePage(run, "window.ruhe = function() { geraet.schreibe('ruhe', '\"gesichert\"'); };\n"
                          "geraet.schreibe('bereit', '1');\n");
    HWND window = StartAndWaitForSave(run, L"bereit");
    ASSERT_NE(nullptr, window) << "the page did not come up";
    if (!BringToFront(window))
        GTEST_SKIP() << "this desktop does not let the test bring the window to the front for SendInput";
    SendKeys({{VK_MENU, true}, {VK_F4, true}, {VK_F4, false}, {VK_MENU, false}});
    EXPECT_EQ(0u, WaitForEnd(run));
    bool ok = false;
    EXPECT_EQ("\"gesichert\"", ReadSave(run, L"ruhe", &ok));
    EXPECT_TRUE(ok) << "ruhe did not run";
}

struct TopWindows {
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopWindow(HWND window, LPARAM context)
{
    if (IsWindowVisible(window))
        reinterpret_cast<TopWindows*>(context)->windows.push_back(window);
    return TRUE;
}

std::vector<HWND> VisibleTopWindows()
{
    TopWindows found;
    EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

// A user's click that runs window.open (the game's own address, which nothing outside may
// open) makes no second top-level window: no popup of the runtime's.
TEST_P(RealRuntime, WindowOpenMakesNoSecondTopLevelWindow)
{
    ProgramRun run(Loader());
    WriteRuntimePage(run, "document.body.style.margin = '0';\n"
                          "var area = document.createElement('div');\n"
                          "area.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%';\n"
                          "document.body.appendChild(area);\n"
                          "area.addEventListener('click', function() {\n"
                          "  var opened = window.open('index.html?neu', '_blank');\n"
                          "  geraet.schreibe('geklickt', JSON.stringify(opened === null));\n"
                          "});\n"
                          "geraet.schreibe('bereit', '1');\n");
    HWND window = StartAndWaitForSave(run, L"bereit");
    ASSERT_NE(nullptr, window) << "the page did not come up";
    if (!BringToFront(window))
        GTEST_SKIP() << "this desktop does not let the test bring the window to the front for SendInput";
    // Other tests' windows may share this screen: the click must land on this one.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    std::vector<HWND> before = VisibleTopWindows();
    RECT client = {};
    GetClientRect(window, &client);
    POINT centre = {(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    ClientToScreen(window, &centre);
    SetCursorPos(centre.x, centre.y);
    INPUT clicks[2] = {};
    clicks[0].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].type = INPUT_MOUSE;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // On a busy machine the first click can come before the page is ready for it: up to
    // three clicks, each given its time (a second window.open opens no more than the first).
    for (int click = 0; click < 3 && !FileExists(run.PathOf(L"Saves\\geklickt.json")); ++click) {
        SendInput(2, clicks, sizeof(INPUT));
        DWORD start = GetTickCount();
        while (!FileExists(run.PathOf(L"Saves\\geklickt.json")) && GetTickCount() - start < 5000)
            Sleep(100);
    }
    ASSERT_TRUE(FileExists(run.PathOf(L"Saves\\geklickt.json"))) << "the click did not reach the page";
    Sleep(3000);
    for (HWND after : VisibleTopWindows()) {
        if (std::find(before.begin(), before.end(), after) != before.end())
            continue;
        WCHAR className[64] = {};
        GetClassNameW(after, className, 64);
        EXPECT_NE(0, wcsncmp(className, L"Chrome_WidgetWin", 16)) << "a browser window appeared";
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, WaitForEnd(run));
}

// The user's close: the page's ruhe runs (and may still save) before the program ends with 0.
TEST_P(RealRuntime, TheCloseRunsThePagesRuheFirst)
{
    ProgramRun run(Loader());
    WriteRuntimePage(run, "window.ruhe = function() { geraet.schreibe('ruhe', '\"gesichert\"'); };\n"
                          "geraet.schreibe('bereit', location.href);\n");
    ASSERT_TRUE(run.Start());
    bool ready = false;
    DWORD start = GetTickCount();
    while (!ready && GetTickCount() - start < kRuntimeTimeoutMs) {
        ready = FileExists(run.PathOf(L"Saves\\bereit.json"));
        Sleep(100);
    }
    ASSERT_TRUE(ready) << "the page did not come up";
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(0u, WaitForEnd(run));
    bool ok = false;
    EXPECT_EQ("\"gesichert\"", ReadSave(run, L"ruhe", &ok));
    EXPECT_TRUE(ok) << "ruhe did not save";
}

// Navigations the page's script makes (not the user's) to another origin or to a file
// are cancelled: the page that made them is still there afterwards.
TEST_P(RealRuntime, TheViewStaysOnTheGamesOrigin)
{
    ProgramRun run(Loader());
    WriteRuntimePage(run, "if (!sessionStorage.getItem('gesehen')) {\n"
                          "  sessionStorage.setItem('gesehen', '1');\n"
                          "  location.href = 'https://example.com/';\n"
                          "  setTimeout(function() { location.href = 'file:///C:/Windows/win.ini'; }, 500);\n"
                          "  setTimeout(function() {\n"
                          "    geraet.schreibe('nachher', JSON.stringify(location.href));\n"
                          "    geraet.ende();\n"
                          "  }, 2500);\n"
                          "} else {\n"
                          "  geraet.schreibe('zweimal', '\"neu geladen\"');\n"
                          "}\n");
    ASSERT_TRUE(run.Start());
    EXPECT_EQ(0u, WaitForEnd(run));
    bool ok = false;
    EXPECT_EQ("\"" + Narrow(START_PAGE_URL) + "\"", ReadSave(run, L"nachher", &ok));
    EXPECT_TRUE(ok) << "the page did not report where it was";
    EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\zweimal.json"))) << "the page was loaded again";
}

} // namespace
