// The real program started in a folder of its own: every start-up check in its order,
// the command-line switches, the window state file and the browser arguments.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/app.h"
#include "app/startup.h"
#include "browser/browser.h"
#include "program_run.h"
#include "scratch.h"
#include "storage/storage.h"

namespace {

const std::string kStartAddress = Narrow(START_PAGE_URL);

// A page that says it runs; the tests then close the program themselves.
const char kReadyPage[] = "log('ready');\n";

struct FatalCase {
    const char* name;
    const wchar_t* loader;      // copied in as WebView2Loader.dll; empty for none
    bool savesIsAFile;          // a file where the Saves folder belongs
    const wchar_t* faults;      // VANTOREL_TB_FAULT
    const char* pageScript;     // page of the case (a browser crash needs one)
    std::wstring expectedText;  // English text of the expected message
    bool beforeWindow;          // the box has no owner: it comes before the window exists
};

void ExpectFatalEnds(const FatalCase* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const FatalCase& c = cases[i];
        SCOPED_TRACE(c.name);
        ProgramRun run(c.loader);
        run.WritePage(c.pageScript);
        if (c.savesIsAFile) {
            ASSERT_TRUE(WriteTestFile(run.PathOf(L"Saves"), "a file, not a folder"));
        }
        ChildEnvironment environment;
        if (*c.faults)
            environment.push_back({L"VANTOREL_TB_FAULT", c.faults});
        ASSERT_TRUE(run.Start(L"", environment));
        MessageBoxContent box = ReadAndDismissBox(run.ProcessId());
        EXPECT_EQ(L"Vantorel", box.caption) << "no message box; log:\n" << run.LogText();
        EXPECT_EQ(c.expectedText, box.text) << Narrow(box.text);
        EXPECT_EQ(ICON_ERROR, box.icon) << MessageBoxIconName(box.icon);
        if (c.beforeWindow)
            EXPECT_EQ(nullptr, box.owner);
        else
            EXPECT_NE(nullptr, box.owner) << "a failure after the window exists is owned by it";
        DWORD code = 12345;
        ASSERT_TRUE(run.Wait(&code));
        EXPECT_EQ(1u, code);
        EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\probe.tmp")));
        EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\window.txt"))) << "a fatal end saves no window state";
    }
}

// The checks before the window exists, in their order: the first failing one decides.
TEST(StartupChecks, EachFailureShowsItsMessageAndEndsWithExitCodeOne)
{
    const FatalCase cases[] = {
        {"Saves is a file", L"WebView2Loader.dll", true, L"", "", EnglishText(FATAL_NO_WRITABLE_FOLDER), true},
        {"Saves is a file and no loader", L"", true, L"", "", EnglishText(FATAL_NO_WRITABLE_FOLDER), true},
        {"no loader", L"", false, L"", "", EnglishText(FATAL_LOADER_MISSING), true},
        {"no loader and no runtime", L"", false, L"no-runtime", "", EnglishText(FATAL_LOADER_MISSING), true},
        {"loader without one export", L"WebView2Loader_noversion.dll", false, L"", "",
         EnglishText(FATAL_LOADER_MISSING), true},
        {"loader without the other export", L"WebView2Loader_noenvironment.dll", false, L"", "",
         EnglishText(FATAL_LOADER_MISSING), true},
        {"no runtime", L"WebView2Loader.dll", false, L"no-runtime", "", EnglishText(FATAL_RUNTIME_MISSING), true},
        {"no version string", L"WebView2Loader.dll", false, L"no-version", "", EnglishText(FATAL_RUNTIME_MISSING),
         true},
    };
    ExpectFatalEnds(cases, sizeof cases / sizeof cases[0]);
}

TEST(StartupChecks, EachBrowserFaultShowsItsMessageAndEndsWithExitCodeOne)
{
    const FatalCase cases[] = {
        {"environment fails at once", L"WebView2Loader.dll", false, L"env-sync", "",
         EnglishText(FATAL_BROWSER_NOT_STARTED), false},
        {"environment fails later", L"WebView2Loader.dll", false, L"env-async", "",
         EnglishText(FATAL_BROWSER_NOT_STARTED), false},
        {"environment is null", L"WebView2Loader.dll", false, L"env-null", "",
         EnglishText(FATAL_BROWSER_NOT_STARTED), false},
        {"controller fails", L"WebView2Loader.dll", false, L"controller-async", "",
         EnglishText(FATAL_BROWSER_NOT_STARTED), false},
        {"controller is null", L"WebView2Loader.dll", false, L"controller-null", "",
         EnglishText(FATAL_BROWSER_NOT_STARTED), false},
        {"no ICoreWebView2_3", L"WebView2Loader.dll", false, L"no-webview3", "",
         EnglishText(FATAL_RUNTIME_OUTDATED), false},
        {"mapping refused", L"WebView2Loader.dll", false, L"mapping", "", EnglishText(FATAL_RUNTIME_OUTDATED),
         false},
        {"browser process crashes", L"WebView2Loader.dll", false, L"", "log('crashing'); testbrowser.crash();\n",
         EnglishText(FATAL_BROWSER_CRASHED), false},
    };
    ExpectFatalEnds(cases, sizeof cases / sizeof cases[0]);
}

TEST(StartupChecks, ReadOnlyProbeFileStopsTheStart)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine opens an existing read-only file with CREATE_ALWAYS; Windows refuses it";
    ProgramRun run;
    run.WritePage(kReadyPage);
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Saves\\probe.tmp"), ""));
    ASSERT_TRUE(SetFileAttributesW(run.PathOf(L"Saves\\probe.tmp").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(run.Start());
    MessageBoxContent box = ReadAndDismissBox(run.ProcessId());
    EXPECT_EQ(EnglishText(FATAL_NO_WRITABLE_FOLDER), box.text);
    DWORD code = 0;
    ASSERT_TRUE(run.Wait(&code));
    EXPECT_EQ(1u, code);
}

// A probe file another program holds open (an indexer, a backup tool): the folder takes
// files all the same, and the program starts.
TEST(StartupChecks, ProbeHeldOpenByAnotherProgramStillStarts)
{
    ProgramRun run;
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Saves\\probe.tmp"), ""));
    HANDLE held = CreateFileW(run.PathOf(L"Saves\\probe.tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held) << "error " << GetLastError();
    ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage));
    EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 0));
    run.CloseAndExpectExitZero();
    CloseHandle(held);
}

TEST(StartupChecks, GoodStartLeavesNoProbeAndWithoutController2StillShowsThePage)
{
    const struct {
        const char* name;
        const wchar_t* faults;
        bool colour;
    } cases[] = {{"all interfaces", L"", true}, {"no ICoreWebView2Controller2", L"no-controller2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ChildEnvironment environment;
        if (*c.faults)
            environment.push_back({L"VANTOREL_TB_FAULT", c.faults});
        ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage, L"", environment));
        EXPECT_TRUE(FileExists(run.PathOf(L"Saves")));
        EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\probe.tmp")));
        EXPECT_EQ(c.colour ? 1u : 0u, run.CountLog("put_DefaultBackgroundColor")) << run.LogText();
        EXPECT_EQ(nullptr, FindMessageBox(run.ProcessId(), 0));
        run.CloseAndExpectExitZero();
    }
}

TEST(StartupSwitches, MuteIsACaseSensitiveSubstring)
{
    const struct {
        const wchar_t* arguments;
        bool mute;
    } cases[] = {{L"", false}, {L"--mute", true}, {L"x--muted", true}, {L"--MUTE", false}, {L"--window --mute", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.arguments));
        ProgramRun run;
        run.WritePage("log('search=' + location.search);\n");
        ASSERT_TRUE(run.Start(c.arguments));
        std::string navigate = run.WaitForLog("Navigate ");
        EXPECT_EQ("Navigate " + kStartAddress + (c.mute ? "?stumm" : ""), navigate) << run.LogText();
        EXPECT_EQ(std::string("page search=") + (c.mute ? "?stumm" : ""), run.WaitForLog("page search="))
            << run.LogText();
        run.CloseAndExpectExitZero();
    }
}

// The browser reads its extra switches from the environment of the process that hosts it;
// the test browser logs the value it sees there when the environment is requested.
TEST(StartupBrowserArguments, AutoplaySwitchGoesInFrontOfTheUsersOwn)
{
    const struct {
        const char* name;
        const wchar_t* value; // null: unset
        const char* seen;
    } cases[] = {
        {"unset", nullptr, "--autoplay-policy=no-user-gesture-required "},
        {"a switch of the user's", L"--foo", "--autoplay-policy=no-user-gesture-required --foo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", nullptr);
        ChildEnvironment environment;
        if (c.value)
            environment.push_back({L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", c.value});
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage, L"", environment));
        EXPECT_EQ(std::string("env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=") + c.seen,
                  run.WaitForLog("env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"))
            << run.LogText();
        run.CloseAndExpectExitZero();
    }
}

RECT WindowRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

TEST(StartupWindowState, SavedFullscreenRestoredUnlessWindowSwitchAndWrittenOnClose)
{
    const struct {
        const char* name;
        const char* saved; // null: no window.txt
        const wchar_t* arguments;
        bool fullscreen;
        const char* written;
    } cases[] = {
        {"no file", nullptr, L"", false, "window"},
        {"fullscreen", "fullscreen", L"", true, "fullscreen"},
        {"fullscreen with a line break", "fullscreen\r\n", L"", true, "fullscreen"},
        {"Fullscreen", "Fullscreen", L"", false, "window"},
        {"window", "window", L"", false, "window"},
        {"fullscreen but --window", "fullscreen", L"--window", false, "window"},
        {"fullscreen but x--windows", "fullscreen", L"x--windows", false, "window"},
        {"fullscreen and --WINDOW", "fullscreen", L"--WINDOW", true, "fullscreen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        if (c.saved) {
            ASSERT_TRUE(WriteTestFile(run.PathOf(L"Saves\\window.txt"), c.saved));
        }
        // An empty VANTOREL_TEST is a normal start.
        ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage, c.arguments, {{L"VANTOREL_TEST", L""}}));
        HWND window = run.MainWindow();
        EXPECT_EQ(c.fullscreen, CoversItsMonitor(window));
        EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE);
        run.CloseAndExpectExitZero();
        bool ok = false;
        EXPECT_EQ(c.written, ReadTestFile(run.PathOf(L"Saves\\window.txt"), &ok));
        EXPECT_TRUE(ok);
        EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\window.txt.new")));
    }
}

// window.txt is read only as far as its state word, however large the file has grown:
// "fullscreen" followed by 210 MB (sparse, beyond what a whole-file read takes) still says
// fullscreen.
TEST(StartupWindowState, OnlyTheStateWordIsRead)
{
    ProgramRun run;
    std::wstring path = run.PathOf(L"Saves\\window.txt");
    ASSERT_TRUE(WriteTestFile(path, ""));
    ASSERT_TRUE(MakeSparseFile(path, 210000000));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << "error " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "fullscreen", 10, &written, nullptr));
    CloseHandle(file);
    ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage, L"", {{L"VANTOREL_TEST", L""}}));
    HWND window = run.MainWindow();
    EXPECT_TRUE(CoversItsMonitor(window)) << "the state word was not taken from the large file";
    run.CloseAndExpectExitZero();
    EXPECT_EQ("fullscreen", ReadTestFile(path));
}

TEST(StartupWindowState, TestModeNeitherReadsNorWritesTheFile)
{
    ProgramRun run;
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Saves\\window.txt"), "fullscreen"));
    ASSERT_TRUE(run.StartAndWaitForPage("geraet.vollbild(); log('ready');\n", L"", {{L"VANTOREL_TEST", L"ja"}}));
    HWND window = run.MainWindow();
    // Leaves fullscreen (entered by the page's toggle, not by the file).
    PostMessageW(window, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    run.CloseAndExpectExitZero();
    EXPECT_EQ("fullscreen", ReadTestFile(run.PathOf(L"Saves\\window.txt")));
    EXPECT_FALSE(FileExists(run.PathOf(L"Saves\\window.txt.new")));
}

TEST(StartupTestMode, OffScreenNonActivatingToolWindow)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage));
    HWND window = run.MainWindow();
    RECT rect = WindowRect(window);
    EXPECT_EQ(-20000, rect.left);
    EXPECT_EQ(0, rect.top);
    LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW) << std::hex << exStyle;
    EXPECT_TRUE(exStyle & WS_EX_NOACTIVATE) << std::hex << exStyle;
    EXPECT_NE(window, GetForegroundWindow());
    WCHAR title[32] = {};
    GetWindowTextW(window, title, 32);
    EXPECT_EQ(std::wstring(L"Vantorel"), title);
    EXPECT_EQ(static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW), GetWindowLongPtrW(window, GWL_STYLE) & WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(0u, run.CountLog("MoveFocus")) << "no browser focus in test mode";
    run.CloseAndExpectExitZero();
}

// Started minimised (a shortcut set to "Minimized") while window.txt says fullscreen: the
// window stays minimised, is fullscreen once restored from the taskbar, and leaving
// fullscreen gives the normal window, not a minimised one.
TEST(StartupShowCommand, MinimisedStartEntersFullscreenFromTheNormalPlacement)
{
    ProgramRun run;
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Saves\\window.txt"), "fullscreen"));
    ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage, L"", {{L"VANTOREL_TEST", L""}}, SW_SHOWMINIMIZED));
    HWND window = run.MainWindow();
    EXPECT_TRUE(IsIconic(window)) << "the show command it was started with";
    ShowWindow(window, SW_RESTORE);
    DWORD start = GetTickCount();
    while ((IsIconic(window) || !CoversItsMonitor(window)) && GetTickCount() - start < 5000)
        Sleep(20);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(CoversItsMonitor(window)) << "restored, it does not cover the monitor";

    // Leaving fullscreen returns to the default geometry, in physical pixels as the program sees it.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    WindowGeometry geometry = {};
    ComputeWindowGeometry(GetDpiForSystem(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0,
                          &geometry);
    RECT normal = {geometry.x, geometry.y, geometry.x + geometry.width, geometry.y + geometry.height};
    PostMessageW(window, WM_APP_TOGGLEFULLSCREEN, 0, 0);
    start = GetTickCount();
    while (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION) && GetTickCount() - start < 5000)
        Sleep(20);
    Sleep(200);
    EXPECT_FALSE(IsIconic(window)) << "leaving fullscreen minimised the window again";
    RECT rect = WindowRect(window);
    EXPECT_TRUE(EqualRect(&normal, &rect)) << rect.left << "," << rect.top << " " << rect.right << "," << rect.bottom;
    run.CloseAndExpectExitZero();
    EXPECT_EQ("window", ReadTestFile(run.PathOf(L"Saves\\window.txt")));
}

// Seen from outside the running program: it is shown with the show command it was started with.
TEST(StartupOutside, ShownWithTheShowCommandItWasStartedWith)
{
    const struct {
        const char* name;
        int showCommand;
        bool minimised, maximised;
    } cases[] = {
        {"normal", SW_SHOWNORMAL, false, false},
        {"minimised", SW_SHOWMINNOACTIVE, true, false},
        {"maximised", SW_SHOWMAXIMIZED, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage, L"", {{L"VANTOREL_TEST", L""}}, c.showCommand));
        HWND window = run.MainWindow();
        EXPECT_EQ(c.minimised, IsIconic(window) != FALSE);
        EXPECT_EQ(c.maximised, IsZoomed(window) != FALSE);
        EXPECT_TRUE(IsWindowVisible(window));
        run.CloseAndExpectExitZero();
    }
}

// Per-monitor DPI awareness, second version (Windows 10 1703 and later), seen on its window
// from outside. Wine 8 makes every process per-monitor aware from the start and knows no
// second version, so there an unaware program would look the same.
TEST(StartupOutside, PerMonitorDpiAwareV2)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "known to differ under Wine: every window is per-monitor aware (context 0x12), none V2";
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage(kReadyPage, L"", {{L"VANTOREL_TEST", L""}}));
    HWND window = run.MainWindow();
    DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
    EXPECT_EQ(DPI_AWARENESS_PER_MONITOR_AWARE, GetAwarenessFromDpiAwarenessContext(context));
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    run.CloseAndExpectExitZero();
}

// The shell groups the program's windows and its pinned shortcut by this id. No outside
// call reads it for a process that is not packaged, so the test browser, loaded into the
// process, reports it when the program asks for the browser.
TEST(StartupOutside, ApplicationUserModelId)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "known to differ under Wine: GetCurrentProcessExplicitAppUserModelID answers E_NOTIMPL";
    ProgramRun run;
    run.WritePage(kReadyPage);
    ASSERT_TRUE(run.Start());
    EXPECT_EQ("appusermodelid VantorelTouch", run.WaitForLog("appusermodelid")) << run.LogText();
    run.CloseAndExpectExitZero();
}

// What runs ended by a kill leave, each kind in each folder the program writes to: temporaries
// of a write killed before its mark was set (empty) or after it was cleared (whole), a save's
// and the window state's ".new", and an import's replace left pending in Game\dos. The next
// start removes them (finishing the replace) before the page runs; files of other names, other
// folders and a temporary that a write still holds open (another copy's, in the shared
// picture folder) stay as they were.
TEST(StartLeftovers, TheNextStartRemovesWhatKilledRunsLeftAndNothingElse)
{
    PictureFolderAside aside;
    std::string why;
    ASSERT_TRUE(aside.Begin(&why)) << why;
    ProgramRun run;
    std::wstring pictures = PictureFolder();
    const std::string whole(31000, 'w');
    // Relative to the program folder, or (starting with "*") to the picture folder.
    const std::map<std::wstring, std::string> leftovers = {
        {L"Saves\\~vv0123abcd.tmp", ""},
        {L"Saves\\~VV89ABCDEF.TMP", whole},
        {L"Saves\\s1.json.new", "{\"half\":"},
        {L"Saves\\Mein.Spiel.json.new", ""},
        {L"Saves\\window.txt.new", "full"},
        {L"Game\\windows\\~vv00000001.tmp", ""},
        {L"Game\\windows\\~vv00000002.tmp", std::string(3001000, 'x')},
        {L"Game\\dos\\~vv11111111.tmp", whole},
        {L"*~vv22222222.tmp", ""},
        {L"*~vv33333333.tmp", whole},
    };
    const std::map<std::wstring, std::string> kept = {
        {L"Saves\\s1.json", "{\"saved\":1}"},
        {L"Saves\\window.txt", "fullscreen"},
        {L"Saves\\notes.new", "not a save's"},
        {L"Saves\\.json.new", "no save's name"},
        {L"Saves\\s1.json.new.txt", "another name"},
        {L"Saves\\~vv0123abc.tmp", "seven digits"},
        {L"Saves\\Browser\\~vv55555555.tmp", "the browser's folder"},
        {L"Saves\\Browser\\s2.json.new", "the browser's folder"},
        {L"Game\\windows\\WOKRU.EXE", "w"},
        {L"Game\\windows\\s1.json.new", "not in Saves"},
        {L"Game\\windows\\~vv0123abcg.tmp", "not hexadecimal"},
        {L"Game\\dos\\VANTOREL.EXE", "new v"},
        {L"Game\\dos\\SHARED.DAT", "new s"},
        {L"Game\\~vv77777777.tmp", "Game itself"},
        {L"~vv66666666.tmp", "the program folder itself"},
        {L"*Bild.png", "picture"},
        {L"*~vv0123abcd.tmp.x", "another name"},
        {L"*~vv44444444.tmp", "being written"},
    };
    auto pathOf = [&](const std::wstring& name) {
        return name[0] == L'*' ? pictures + L"\\" + name.substr(1) : run.PathOf(name);
    };
    for (const auto& file : leftovers)
        ASSERT_TRUE(WriteTestFile(pathOf(file.first), file.second)) << Narrow(file.first);
    for (const auto& file : kept)
        ASSERT_TRUE(WriteTestFile(pathOf(file.first), file.second)) << Narrow(file.first);
    // The import's replace: VANTOREL.EXE renamed before the kill, SHARED.DAT not yet.
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Game\\dos\\SHARED.DAT"), "old s"));
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Game\\dos\\~vv0000000b.tmp"), "new s"));
    std::wstring journal = L"Vantorel replace 1\r\n~vv0000000a.tmp\tVANTOREL.EXE\r\n~vv0000000b.tmp\tSHARED.DAT\r\nend\r\n";
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Game\\dos\\" REPLACE_JOURNAL_NAME),
                              std::string(reinterpret_cast<const char*>(journal.data()), journal.size() * 2)));
    // Every program the other tests start sweeps the shared picture folder too: the file "being
    // written" is made again through the handle that holds it, in case one took it meanwhile.
    HANDLE writing = CreateFileW(pathOf(L"*~vv44444444.tmp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                 nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writing);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writing, "being written", 13, &written, nullptr));

    ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n"));
    CloseHandle(writing);
    for (const auto& file : leftovers)
        EXPECT_FALSE(FileExists(pathOf(file.first))) << Narrow(file.first) << " is still there";
    for (const auto& file : kept) {
        bool ok = false;
        EXPECT_EQ(file.second.substr(0, 40), ReadTestFile(pathOf(file.first), &ok).substr(0, 40)) << Narrow(file.first);
        EXPECT_TRUE(ok) << Narrow(file.first) << " is gone";
    }
    // Nothing else is left in the folders that were swept (Saves\Browser is the browser's own).
    std::set<std::wstring> saves = FolderNames(run.PathOf(L"Saves"));
    saves.erase(L"Browser");
    EXPECT_EQ((std::set<std::wstring>{L"s1.json", L"window.txt", L"notes.new", L".json.new", L"s1.json.new.txt",
                                      L"~vv0123abc.tmp"}),
              saves);
    EXPECT_EQ((std::set<std::wstring>{L"WOKRU.EXE", L"s1.json.new", L"~vv0123abcg.tmp"}),
              FolderNames(run.PathOf(L"Game\\windows")));
    EXPECT_EQ((std::set<std::wstring>{L"VANTOREL.EXE", L"SHARED.DAT"}), FolderNames(run.PathOf(L"Game\\dos")));
    EXPECT_EQ((std::set<std::wstring>{L"Bild.png", L"~vv0123abcd.tmp.x", L"~vv44444444.tmp"}), FolderNames(pictures));

    // A second start while this copy runs has no claim on the folder: it removes nothing there.
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Game\\windows\\~vv99999999.tmp"), whole));
    ChildProcess second;
    ASSERT_TRUE(StartChild(L"\"" + run.PathOf(L"Vantorel.exe") + L"\"", {{L"VANTOREL_TEST", L"1"}}, run.Folder(),
                           &second));
    DWORD code = 12345;
    EXPECT_TRUE(WaitChild(&second, E2E_EXIT_TIMEOUT_MS, &code));
    EXPECT_EQ(0u, code);
    EXPECT_TRUE(FileExists(run.PathOf(L"Game\\windows\\~vv99999999.tmp")));
    run.CloseAndExpectExitZero();
}

} // namespace
