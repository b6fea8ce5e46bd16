// The browser host: its callback objects in this process, and the whole road from the
// environment to the page in a child process driving the test browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "browser/browser.h"
#include "message_box.h"
#include "scratch.h"

namespace {

// This bounds each wait in RunHost separately. A run that expects a box may take up to 20 s until
// the box appears and up to another 20 s until the child ends, so a hanging case can cost 40 s.
const DWORD RUN_TIMEOUT_MS = 20000;

// These three texts are compared with the whole text of the box, not with a part of it, so any
// change of wording in the host has to be made here as well. A start that fails or never completes
// gives the first, a runtime lacking a needed interface or the folder mapping gives the second,
// and process failures of kind 0 or 1 give the third.
const char* const NOT_STARTED = "The display (WebView2) could not be started.";
const char* const OUTDATED = "Please update the Microsoft Edge WebView2 Runtime.";
const char* const CRASHED = "The display has crashed. Please start the program again.";

// ---- the callback objects themselves ----

struct CallbackObject {
    const char* name;
    IUnknown* object;
    // The one interface id, besides IUnknown, that the object has to accept. The ids of all
    // entries also serve as refusals for one another, so two entries must not share an id.
    const IID* own;
};

// The casts to IUnknown rely on the COM layout: an interface begins with its table pointer, and
// the table begins with QueryInterface, AddRef and Release. A callback object that is missing from
// this list is not covered by the identity and reference count checks below.
std::vector<CallbackObject> CallbackObjects()
{
    return {
        {"environment handler", (IUnknown*)&g_environmentHandler,
         &IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler},
        {"controller handler", (IUnknown*)&g_controllerHandler,
         &IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler},
        {"close script handler", (IUnknown*)&g_closeScriptHandler, &IID_ICoreWebView2ExecuteScriptCompletedHandler},
        {"process failed handler", (IUnknown*)&g_processFailedHandler, &IID_ICoreWebView2ProcessFailedEventHandler},
        {"navigation handler", (IUnknown*)&g_navigationHandler, &IID_ICoreWebView2NavigationStartingEventHandler},
        {"new window handler", (IUnknown*)&g_newWindowHandler, &IID_ICoreWebView2NewWindowRequestedEventHandler},
        {"accelerator key handler", (IUnknown*)&g_acceleratorKeyHandler,
         &IID_ICoreWebView2AcceleratorKeyPressedEventHandler},
        {"window close handler", (IUnknown*)&g_windowCloseHandler, &IID_ICoreWebView2WindowCloseRequestedEventHandler},
    };
}

const IID IID_IDispatchEx_ = {0xa6ef9860, 0xc720, 0x11d0, {0x93, 0x37, 0x00, 0xa0, 0xc9, 0x0d, 0xca, 0xa9}};

TEST(BrowserHost, EachCallbackObjectAnswersOnlyForIUnknownAndItsOwnInterface)
{
    // For both accepted ids the object must hand back its own address, so the caller gets the same
    // pointer whichever of the two it asks for.
    std::vector<CallbackObject> objects = CallbackObjects();
    for (const CallbackObject& object : objects) {
        SCOPED_TRACE(object.name);
        void* out = nullptr;
        EXPECT_EQ(S_OK, object.object->lpVtbl->QueryInterface(object.object, IID_IUnknown, &out));
        EXPECT_EQ((void*)object.object, out);
        out = nullptr;
        EXPECT_EQ(S_OK, object.object->lpVtbl->QueryInterface(object.object, *object.own, &out));
        EXPECT_EQ((void*)object.object, out);

        // Six ids that belong to none of the objects are joined by the own ids of the seven other
        // objects, which makes thirteen refusals for each of the eight. A handler that answered
        // for a neighbour's interface would be called through the wrong table, with other
        // parameters.
        std::vector<const IID*> others = {&IID_IDispatch, &IID_IDispatchEx_, &IID_IMarshal, &IID_IAgileObject,
                                          &IID_ICoreWebView2, &IID_ICoreWebView2Controller};
        for (const CallbackObject& other : objects) {
            if (other.own != object.own)
                others.push_back(other.own);
        }
        for (const IID* iid : others) {
            // The pointer starts out as something other than null, so that a QueryInterface which
            // refuses but leaves the pointer untouched is caught. COM demands null together with
            // E_NOINTERFACE.
            out = (void*)0x1;
            HRESULT hr = object.object->lpVtbl->QueryInterface(object.object, *iid, &out);
            EXPECT_EQ(E_NOINTERFACE, hr) << "hr 0x" << std::hex << hr;
            EXPECT_EQ(nullptr, out) << "the out pointer must be cleared";
        }
        // The objects are globals and nothing frees them, so their count stays at 1. A counting
        // object would answer 2, 1 and 0 to these three calls, and the 0 would be the point at
        // which it destroys itself.
        EXPECT_EQ(1u, object.object->lpVtbl->AddRef(object.object));
        EXPECT_EQ(1u, object.object->lpVtbl->Release(object.object));
        EXPECT_EQ(1u, object.object->lpVtbl->Release(object.object)) << "a second release changes nothing";
    }
}

TEST(BrowserHost, TheStartAddressIsTheIndexPageOfTheVirtualHostWithRoomForTheMuteQuery)
{
    EXPECT_EQ("https://vantorel.example/index.html", Narrow(g_startUrl));
    // The array must have room for the query to be added in place. The address has 35 characters,
    // "?stumm" has 6 and the terminator takes 1, so at least 42 wide characters are needed. The
    // sum holds because the line above has established that no query is attached yet.
    EXPECT_GE(sizeof g_startUrl / sizeof g_startUrl[0], wcslen(g_startUrl) + wcslen(L"?stumm") + 1);
}

TEST(BrowserHost, OnlyAddressesBelowTheVirtualHostAreTheGame)
{
    struct Case {
        const wchar_t* address;
        BOOL game;
        BOOL web;
    };
    const Case cases[] = {
        {L"https://vantorel.example/index.html", TRUE, TRUE},
        {L"https://vantorel.example/index.html?stumm", TRUE, TRUE},
        {L"https://vantorel.example/", TRUE, TRUE},
        {L"https://vantorel.example", FALSE, TRUE},
        {L"https://vantorel.example.evil.test/", FALSE, TRUE},
        {L"https://vantorel.example@evil.test/", FALSE, TRUE},
        {L"http://vantorel.example/index.html", FALSE, TRUE},
        {L"https://example.com/", FALSE, TRUE},
        {L"HTTPS://example.com/", FALSE, TRUE},
        {L"Http://example.com/", FALSE, TRUE},
        {L"file:///C:/windows/win.ini", FALSE, FALSE},
        {L"javascript:alert(1)", FALSE, FALSE},
        {L"ms-settings:", FALSE, FALSE},
        {L"httpx://example.com/", FALSE, FALSE},
        {L"about:blank", FALSE, FALSE},
        {L"", FALSE, FALSE},
        {nullptr, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address ? Narrow(c.address) : "(null)");
        // The two answers are checked independently, because the host needs both: an address that
        // is web but not game is one that may go to the default browser.
        EXPECT_EQ(c.game, IsGameAddress(c.address));
        EXPECT_EQ(c.web, IsWebAddress(c.address));
    }
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The procedure has no part in the test's outcome. The posted message is taken from the queue
    // by PeekMessage and never dispatched, so it does not arrive here.
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST(BrowserHost, TheCloseScriptFinishesTheCloseHoweverItEnded)
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"HostTestWindow";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"HostTestWindow", L"Vantorel", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    // The window has to belong to this thread, since PeekMessage returns messages only for windows
    // of the calling thread. It is never made visible.
    ASSERT_NE(nullptr, window);
    HWND saved = g_mainWindow;
    // The handler is given no window by its caller, so the message is looked for on the host's
    // global main window. The global must therefore be set before the first Invoke.
    g_mainWindow = window;
    struct Case {
        const char* name;
        HRESULT error;
        const wchar_t* result;
    };
    // The error code and the result must make no difference. A script that failed or was cancelled
    // still has to lead to the message, otherwise the window would wait for its close forever. The
    // failure case also passes a null result, which the handler must accept.
    const Case cases[] = {{"success", S_OK, L"null"}, {"a value", S_OK, L"\"fertig\""},
                          {"failure", E_FAIL, nullptr}, {"aborted", HRESULT_FROM_WIN32(ERROR_CANCELLED), L""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(S_OK, g_closeScriptHandler.lpVtbl->Invoke(&g_closeScriptHandler, c.error, c.result));
        MSG message;
        // The filter lets through this one message, and PM_REMOVE takes it out of the queue, so
        // the second peek below can find nothing but a second post. Each case thus leaves an empty
        // queue to the next. The values 1 and 0 are the pair that the child's event line
        // "finish-close 1 0" carries in the close hook test.
        ASSERT_TRUE(PeekMessageW(&message, window, WM_APP_FINISHCLOSE, WM_APP_FINISHCLOSE, PM_REMOVE))
            << "nothing posted";
        EXPECT_EQ(1u, message.wParam);
        EXPECT_EQ(0, message.lParam);
        EXPECT_FALSE(PeekMessageW(&message, window, WM_APP_FINISHCLOSE, WM_APP_FINISHCLOSE, PM_REMOVE))
            << "posted more than once";
    }
    g_mainWindow = saved;
    DestroyWindow(window);
}

// ---- the host against the test browser, in a child process ----

std::vector<std::string> ReadLines(const std::wstring& path)
{
    // Splitting at the line feed leaves the carriage return of Windows line ends in place, and
    // whole-line comparisons would then fail, so one is removed from the end. Empty lines are
    // kept, and a final line feed does not produce an extra empty line.
    std::vector<std::string> lines;
    std::istringstream text(ReadTestFile(path));
    std::string line;
    while (std::getline(text, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines)
        all += "  " + line + "\n";
    return all;
}

// The defaults describe a run that never started: no box, not ended, empty logs. The default exit
// code is 0, which looks like success, so a test has to check ended before it reads anything into
// the code.
struct HostRun {
    std::wstring folder;
    std::vector<std::string> log;    // the test browser's
    std::vector<std::string> events; // the child's own
    bool boxFound = false;
    MessageBoxContent box;
    bool ended = false;
    DWORD exitCode = 0;

    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    bool HasPrefix(const std::string& prefix) const
    {
        // With 0 as its starting position rfind can match at the beginning of the line only, so
        // text further along the line does not count.
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    size_t Count(const std::string& line) const { return size_t(std::count(log.begin(), log.end(), line)); }
    std::string Describe() const { return "browser log:\n" + Joined(log) + "host events:\n" + Joined(events); }
};

// Starts host_child in a fresh program folder holding the given files of www, with the
// test browser playing faults, presses OK on a fatal box if one comes, and waits for the end.
HostRun RunHost(const std::map<std::string, std::string>& www, const std::wstring& faults,
                const std::wstring& flags = L"", bool expectBox = false, int run = 0)
{
    HostRun outcome;
    // A test that starts several children has to pass a different number for each, because the
    // pages, both logs and the saved slots live in this folder. In the history test, for example,
    // a slot "schritt" left by an earlier case would make the first load take the branch meant for
    // the second.
    outcome.folder = MakeScratchFolder(false) + L"\\run" + std::to_wstring(run);
    CreateDirectoryW(outcome.folder.c_str(), nullptr);
    for (const auto& file : www)
        EXPECT_TRUE(WriteTestFile(outcome.folder + L"\\www\\" + Widen(file.first), file.second));
    std::wstring browserLog = outcome.folder + L"\\browser.log";
    std::wstring events = outcome.folder + L"\\events.log";
    ChildProcess child;
    // The two paths are quoted because they may contain spaces. The flags are not, so that "test
    // quick-timers" reaches the child as two arguments. The faults travel another way, through the
    // environment, since they are addressed to the test browser and not to the host.
    std::wstring line = L"host_child.exe \"" + outcome.folder + L"\" \"" + events + L"\" " + flags;
    if (!StartChild(line, {{L"VANTOREL_TB_LOG", browserLog}, {L"VANTOREL_TB_FAULT", faults}}, outcome.folder,
                    &child))
        return outcome;
    // The box has to be answered before the wait below, because the child cannot end while it is
    // open. A box that comes when none is expected is pressed by nobody: the wait then runs into
    // its timeout and the test fails on ended.
    if (expectBox)
        outcome.boxFound = ReadAndPressMessageBox(child.id, RUN_TIMEOUT_MS, PRESS_OK, &outcome.box);
    outcome.ended = WaitChild(&child, RUN_TIMEOUT_MS, &outcome.exitCode);
    // The logs are read after the wait, so those of an ended child are complete. After a timeout
    // they hold what had been written by then, which is what Describe prints for the failing test.
    outcome.log = ReadLines(browserLog);
    outcome.events = ReadLines(events);
    return outcome;
}

// A page of script elements; the last one ends the program through the device's close.
std::string Page(const std::string& script)
{
    return "<!DOCTYPE html><html><body><script>\n" + script + "\n</script></body></html>\n";
}
// A page that lacks this call needs another end, such as Alt+F4, a crash or a fatal box, or the
// run lasts until the timeout. It starts the ordinary close, so the page's ruhe and the close
// script run here as well.
const char* const END_PAGE = "chrome.webview.hostObjects.sync.geraet.ende();";

// Expects the lines in this order in the log, others allowed between them.
void ExpectInOrder(const HostRun& run, const std::vector<std::string>& expected)
{
    // The search continues behind the line found last, so a line named twice in the expectation
    // must occur twice in the log. The ASSERT leaves this helper only; the calling test goes on
    // with its next statement.
    size_t at = 0;
    for (const std::string& line : expected) {
        auto found = std::find(run.log.begin() + long(at), run.log.end(), line);
        ASSERT_NE(run.log.end(), found) << "missing, or out of order: " << line << "\n" << run.Describe();
        at = size_t(found - run.log.begin()) + 1;
    }
}

std::string Unix(const std::wstring& windowsPath)
{
    // Only the character type changes. The backslashes stay as they are, and the mapping line is
    // expected with them.
    return Narrow(windowsPath);
}

TEST(BrowserHost, ConfiguresTheViewPublishesTheDeviceAndShowsTheStartPage)
{
    // This run has no test flag, because in test mode the host leaves the focus alone and the
    // MoveFocus line expected below would be missing.
    HostRun run = RunHost({{"index.html", Page("testbrowser.log('loaded ' + location.href);\n" +
                                               std::string(END_PAGE))}},
                          L"");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << run.Describe();
    ASSERT_FALSE(run.events.empty());
    // The child's first event states the client area of its window, and the text after "client "
    // must return unchanged in put_Bounds. With "client 0 0 784 561" the expected line would be
    // "put_Bounds 0 0 784 561", so the view fills the window exactly.
    std::string client = run.events[0].substr(std::string("client ").size());
    // The order matters up to Navigate. The device, the event handlers and the folder mapping must
    // be in place before the page is requested: its address resolves through the mapping, and its
    // first script already calls the device. Settings apply from the next navigation, so a later
    // change would miss the start page.
    ExpectInOrder(run, {
                           "CreateCoreWebView2Controller",
                           "get_CoreWebView2",
                           "put_DefaultBackgroundColor 255 0 0 0",
                           "get_Settings",
                           "put_IsStatusBarEnabled 0",
                           "put_AreDefaultContextMenusEnabled 0",
                           "put_IsZoomControlEnabled 0",
                           "put_AreDevToolsEnabled 0",
                           "put_AreBrowserAcceleratorKeysEnabled 0",
                           "put_IsGeneralAutofillEnabled 0",
                           "put_IsPasswordAutosaveEnabled 0",
                           "put_IsPinchZoomEnabled 0",
                           "put_IsSwipeNavigationEnabled 0",
                           "AddHostObjectToScript geraet 9",
                           "add_ProcessFailed",
                           "add_NavigationStarting",
                           "add_NewWindowRequested",
                           "add_WindowCloseRequested",
                           "add_AcceleratorKeyPressed",
                           "SetVirtualHostNameToFolderMapping vantorel.example " + Unix(run.folder) + "\\www 1",
                           "put_Bounds " + client,
                           "Navigate https://vantorel.example/index.html",
                           "MoveFocus 0",
                           "page loaded https://vantorel.example/index.html",
                       });
    // ExpectInOrder tolerates extra lines, so repeated calls have to be ruled out by counting.
    EXPECT_EQ(1u, run.Count("MoveFocus 0")) << run.Describe();
    // Every other setting keeps the component's default.
    for (const std::string& line : run.log) {
        // The two prefixes pick out the settings, but they also match put_IsVisible, which belongs
        // to the controller and is therefore let through with either value.
        if (line.rfind("put_Is", 0) == 0 || line.rfind("put_Are", 0) == 0) {
            EXPECT_TRUE(line == "put_IsStatusBarEnabled 0" || line == "put_AreDefaultContextMenusEnabled 0" ||
                        line == "put_IsZoomControlEnabled 0" || line == "put_AreDevToolsEnabled 0" ||
                        line == "put_AreBrowserAcceleratorKeysEnabled 0" || line == "put_IsGeneralAutofillEnabled 0" ||
                        line == "put_IsPasswordAutosaveEnabled 0" || line == "put_IsPinchZoomEnabled 0" ||
                        line == "put_IsSwipeNavigationEnabled 0" || line.rfind("put_IsVisible", 0) == 0)
                << "unexpected setting: " << line;
        }
    }
    EXPECT_EQ(1u, run.Count("Navigate https://vantorel.example/index.html")) << run.Describe();
    // These five come from later versions of the settings interface, each reached by a separate
    // query, and each must be set exactly once. They are the same five that must be absent when
    // the runtime lacks those versions.
    for (const char* setting : {"put_AreBrowserAcceleratorKeysEnabled 0", "put_IsGeneralAutofillEnabled 0",
                                "put_IsPasswordAutosaveEnabled 0", "put_IsPinchZoomEnabled 0",
                                "put_IsSwipeNavigationEnabled 0"})
        EXPECT_EQ(1u, run.Count(setting)) << setting << "\n" << run.Describe();
}

TEST(BrowserHost, ARuntimeWithoutTheLaterSettingsKeepsTheirDefaultsAndShowsThePage)
{
    HostRun run = RunHost({{"index.html", Page("testbrowser.log('loaded');\n" + std::string(END_PAGE))}},
                          L"old-settings", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << run.Describe();
    // The first group of settings and the rest of the start are unaffected by the fault. The
    // missing interfaces are not a failure: no box appears and the page loads.
    ExpectInOrder(run, {"put_AreDevToolsEnabled 0", "AddHostObjectToScript geraet 9", "page loaded"});
    for (const char* setting : {"put_AreBrowserAcceleratorKeysEnabled", "put_IsGeneralAutofillEnabled",
                                "put_IsPasswordAutosaveEnabled", "put_IsPinchZoomEnabled",
                                "put_IsSwipeNavigationEnabled"})
        EXPECT_FALSE(run.HasPrefix(setting)) << setting << "\n" << run.Describe();
}

// Every request for a new window is handled, so the runtime opens none of its own; only
// a user's web address outside the game reaches the default browser, after the handler.
TEST(BrowserHost, NoPopupWindowEverAndUserWebAddressesGoToTheDefaultBrowser)
{
    struct Case {
        const char* address;
        bool user;
        bool opened;
    };
    // Two conditions have to hold for an opening: the user asked for it, and the address is a web
    // address outside the game. The case ending in /d fails the first, the file, script and blank
    // addresses fail the second, and the game's own page is web but not outside. The host that
    // merely begins like the game's is foreign and is opened.
    const Case cases[] = {
        {"https://example.com/a", true, true},
        {"http://example.com/b", true, true},
        {"HTTPS://example.com/c", true, true},
        {"https://example.com/d", false, false},
        {"file:///C:/windows/win.ini", true, false},
        {"javascript:alert(1)", true, false},
        {"about:blank", true, false},
        {"https://vantorel.example/index.html", true, false},
        {"https://vantorel.example.evil.test/e", true, true},
    };
    std::string script;
    for (const Case& c : cases)
        script += std::string("testbrowser.openWindow('") + c.address + "', " + (c.user ? "true" : "false") + ");\n";
    // The end is put off with later, so that the requests and the openings that follow from them
    // are dealt with before the close begins.
    script += "testbrowser.later(function() { testbrowser.log('opened all'); " + std::string(END_PAGE) + " });\n";
    HostRun run = RunHost({{"index.html", Page(script)}}, L"", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << run.Describe();
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Each request must be marked handled, opened or not, because an unhandled one makes the
        // runtime create a window of its own.
        EXPECT_TRUE(run.Has(std::string("new-window ") + c.address + " handled")) << run.Describe();
        if (c.opened) {
            expected.push_back(c.address);
            // The host-open line stands in the browser's log, which makes its place relative to
            // the handler's end visible. The child's own event log has no common order with it.
            ExpectInOrder(run, {std::string("new-window ") + c.address + " handled", std::string("host-open ") + c.address});
        }
    }
    // Handing over a window through put_NewWindow would be another way to answer the request, and
    // the host must not take it.
    EXPECT_FALSE(run.HasPrefix("put_NewWindow")) << run.Describe();
    for (const std::string& line : run.log)
        EXPECT_EQ(std::string::npos, line.find(" popup")) << line;
    std::vector<std::string> opened;
    for (const std::string& event : run.events) {
        if (event.rfind("open ", 0) == 0)
            opened.push_back(event.substr(5));
    }
    // Comparing the whole lists catches a missing, an additional and a reordered opening alike.
    // Four addresses are expected: those ending in /a, /b, /c and /e, with the capitals of HTTPS
    // preserved.
    EXPECT_EQ(expected, opened) << run.Describe();
}

// The browser's own keys are turned off for the browser, key by key (the runtime fault
// old-settings leaves the setting on, so that the browser's answer shows each decision);
// keys of movement and editing stay the browser's, and the page gets every key but the
// window's own two.
TEST(BrowserHost, TheBrowsersOwnKeysAreKeptFromTheBrowserOnly)
{
    struct Case {
        int key;
        bool alt, control, shift;
        bool browserKey;
    };
    // The modifiers decide as much as the key. G is the browser's with Control, with or without
    // Shift, but not alone; C with Control is copying and stays enabled, while C with Control and
    // Shift is turned off; the left arrow moves the caret alone and goes back in the history with
    // Alt. Of the 40 cases, 27 are the browser's own keys.
    const Case cases[] = {
        {VK_F5, false, false, false, true},     {'R', false, true, false, true},
        {'F', false, true, false, true},        {VK_F3, false, false, false, true},
        {'P', false, true, false, true},        {VK_OEM_PLUS, false, true, false, true},
        {VK_ADD, false, true, false, true},     {VK_OEM_MINUS, false, true, false, true},
        {VK_SUBTRACT, false, true, false, true}, {'0', false, true, false, true},
        {VK_NUMPAD0, false, true, false, true}, {VK_F7, false, false, false, true},
        {VK_F12, false, false, false, true},    {'I', false, true, true, true},
        {'J', false, true, true, true},         {'C', false, true, true, true},
        {'U', false, true, false, true},        {VK_LEFT, true, false, false, true},
        {VK_RIGHT, true, false, false, true},   {VK_BROWSER_BACK, false, false, false, true},
        {VK_BROWSER_FORWARD, false, false, false, true}, {VK_BROWSER_REFRESH, false, false, false, true},
        {VK_BROWSER_SEARCH, false, false, false, true},  {VK_BROWSER_HOME, false, false, false, true},
        {VK_F11, false, false, false, true},    {'G', false, true, false, true},
        {'G', false, true, true, true},         {'G', false, false, false, false},
        {'C', false, true, false, false},       {'V', false, true, false, false},
        {'X', false, true, false, false},       {'A', false, true, false, false},
        {'Z', false, true, false, false},       {VK_LEFT, false, false, false, false},
        {VK_RIGHT, false, false, false, false}, {VK_HOME, false, false, false, false},
        {VK_END, false, false, false, false},   {'R', false, false, false, false},
        {VK_F4, false, false, false, false},    {VK_ESCAPE, false, false, false, false},
    };
    // The first run shows the decision for each key, as the browser still acts on those left to
    // it. For Control+C, key 67, the line ends in "browser 1" in the first run and "browser 0" in
    // the second; for F5, key 116, it ends in "browser 0" in both.
    for (const char* faults : {"old-settings", ""}) {
        SCOPED_TRACE(faults);
        std::string script;
        for (const Case& c : cases)
            script += "testbrowser.key(" + std::to_string(c.key) + ", " + (c.alt ? "true" : "false") + ", " +
                      (c.control ? "true" : "false") + ", " + (c.shift ? "true" : "false") + ");\n";
        script += "testbrowser.later(function() { " + std::string(END_PAGE) + " });\n";
        HostRun run = RunHost({{"index.html", Page(script)}}, Widen(faults), L"test", false, *faults ? 0 : 1);
        ASSERT_TRUE(run.ended) << run.Describe();
        EXPECT_EQ(0u, run.exitCode) << run.Describe();
        std::vector<std::string> outcomes;
        std::vector<std::string> expected;
        for (const std::string& line : run.log) {
            if (line.rfind("accelerator ", 0) == 0)
                outcomes.push_back(line);
        }
        for (const Case& c : cases) {
            // With the setting off (no fault) the browser acts on none of them.
            bool browserActs = *faults && !c.browserKey;
            // "handled 0" is expected throughout, because marking a key as handled would keep it
            // from the page as well. That is the difference between turning a key off for the
            // browser and swallowing it.
            expected.push_back("accelerator " + std::to_string(c.key) + " handled 0 browser " + (browserActs ? "1" : "0"));
        }
        EXPECT_EQ(expected, outcomes) << run.Describe();
        size_t browserKeys = 0;
        for (const Case& c : cases)
            browserKeys += c.browserKey;
        // The host turns the keys off one by one even when the general setting has already done
        // so, hence the same 27 calls are expected in both runs.
        EXPECT_EQ(browserKeys, run.Count("put_IsBrowserAcceleratorKeyEnabled 0")) << run.Describe();
        EXPECT_FALSE(run.HasPrefix("put_Handled")) << run.Describe();
    }
}

// Alt+F4 with the focus in the page closes the window as its title bar does: ruhe first.
TEST(BrowserHost, AltF4FromThePageClosesTheWindowThroughRuhe)
{
    // The page never calls the device's end, so Alt+F4 alone must bring the program to its close.
    // Key 115 is F4, and the second argument says whether Alt is down.
    HostRun run = RunHost({{"index.html", Page("window.ruhe = function() { testbrowser.log('ruhe'); };\n"
                                               "testbrowser.key(115, true);\n")}},
                          L"", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << run.Describe();
    // put_Handled comes first because the browser writes its accelerator line after the handler
    // has returned. The page's ruhe must have run before the controller is closed, since no script
    // can run after that.
    ExpectInOrder(run, {"put_Handled 1", "accelerator 115 handled 1 browser 0", "ExecuteScript window.ruhe&&ruhe()",
                        "page ruhe", "Close"});
    // F4 without Alt, and Alt with another key, close nothing.
    HostRun other = RunHost({{"index.html", Page("testbrowser.key(115, false);\ntestbrowser.key(88, true);\n"
                                                 "testbrowser.later(function() { testbrowser.log('still here'); " +
                                                 std::string(END_PAGE) + " });\n")}},
                            L"", L"test", false, 1);
    ASSERT_TRUE(other.ended) << other.Describe();
    // "handled 0" says that both keys went on to the page, and "still here" that the window was
    // open after them. "browser 0" follows from the general setting, which is off in this run.
    ExpectInOrder(other, {"accelerator 115 handled 0 browser 0", "accelerator 88 handled 0 browser 0", "page still here"});
    EXPECT_FALSE(other.HasPrefix("put_Handled")) << other.Describe();
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

// A busy profile, answered by the environment's creation or by the controller's (in its
// completion or at once), is tried again with a new environment request 500 ms after each
// busy answer, for 10 s from the first request; the deadline for the controller runs from
// the first request too. The timers run a hundred times faster here; the figures are those
// the host asked for.
TEST(BrowserHost, ABusyProfileIsTriedAgainAndAControllerThatNeverComesIsFatal)
{
    // The largest size_t serves as a mark, as no real count can reach it.
    const size_t ANY = size_t(-1);
    struct Case {
        const wchar_t* faults;
        size_t environments; // requests; ANY: as many as the 10 s allow
        size_t controllers;  // requests; ANY: one after each environment
        bool starts;
    };
    // "env-busy" gives two busy answers before it succeeds, hence three environments and one
    // controller. A busy controller sends the host back to the environment, so "controller-busy"
    // needs three of each. With both faults, environments 1 and 2 are busy, 3 and 4 lead to busy
    // controllers, and 5 succeeds: five environments and three controllers. "env-async" fails for
    // another reason than a busy profile and gets no second attempt.
    const Case cases[] = {
        {L"env-busy", 3, 1, true},
        {L"env-busy-always", ANY, 0, false},
        {L"env-busy-sync", ANY, 0, false},
        {L"env-async", 1, 0, false},
        {L"controller-hang", 1, 1, false},
        {L"env-busy, controller-hang", 3, 1, false},
        {L"controller-busy", 3, 3, true},
        {L"controller-busy-always", ANY, ANY, false},
        {L"controller-busy-sync", ANY, ANY, false},
        // One count across both steps: two busy environments, then two busy controllers.
        {L"env-busy, controller-busy", 5, 3, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.faults));
        // Only a start that fails puts up a box. Waiting for one in the other cases would use up
        // the whole timeout.
        HostRun run = RunHost({{"index.html", Page("testbrowser.log('loaded');\n" + std::string(END_PAGE))}},
                              c.faults, L"test quick-timers", !c.starts, number++);
        ASSERT_TRUE(run.ended) << run.Describe();
        size_t environments = CountPrefix(run.log, "CreateCoreWebView2EnvironmentWithOptions ");
        size_t controllers = CountPrefix(run.log, "CreateCoreWebView2Controller");
        if (c.environments != ANY) {
            EXPECT_EQ(c.environments, environments) << run.Describe();
        }
        EXPECT_LE(1u, environments) << run.Describe();
        if (c.controllers != ANY) {
            EXPECT_EQ(c.controllers, controllers) << run.Describe();
        } else {
            // The number of attempts that fit into the period depends on the machine, so only the
            // relation is checked. An old environment used again for a second controller would
            // make the two counts differ.
            EXPECT_EQ(environments, controllers) << "a new environment before each controller\n" << run.Describe();
        }
        auto timers = [&](const std::string& event) {
            return size_t(std::count(run.events.begin(), run.events.end(), event));
        };
        // The event lines carry the timer's number and its period in milliseconds as requested.
        // Setting the deadline again at each attempt would move it further away every time, and a
        // profile that stays busy would postpone the failure without end.
        EXPECT_EQ(1u, timers("timer 3 60000")) << "one deadline, from the first request\n" << run.Describe();
        EXPECT_EQ(1u, timers("timer 4 10000")) << "one period of retries, from the first request\n"
                                                << run.Describe();
        // Every attempt but the first follows a busy answer by 500 ms.
        EXPECT_EQ(environments - 1, timers("timer 2 500")) << run.Describe();
        if (c.starts) {
            EXPECT_EQ(0u, run.exitCode) << run.Describe();
            EXPECT_TRUE(run.Has("page loaded")) << run.Describe();
        } else {
            // The box must have been found before its text means anything, so this check ends the
            // test when it fails.
            ASSERT_TRUE(run.boxFound) << run.Describe();
            EXPECT_EQ(NOT_STARTED, Narrow(run.box.text));
            EXPECT_EQ(1u, run.exitCode) << run.Describe();
            EXPECT_FALSE(run.HasPrefix("Navigate")) << run.Describe();
        }
    }
}

// A start that fails while a logoff is agreed puts up no box, which would hold the session's
// end; when the logoff is cancelled the box comes, with the start's own message.
TEST(BrowserHost, AStartThatFailsDuringALogoffShowsItsOwnBoxOnceTheLogoffIsCancelled)
{
    struct Case {
        const char* name;
        const wchar_t* faults;
        const char* text;
    };
    // The start can fail in a direct call, in a completion, in a retry or by a timer, and each of
    // these ways must hold its box back. The last case expects the other text, which shows that
    // the message of the failure itself is remembered and not a general one.
    const Case cases[] = {
        {"the environment request", L"env-sync", NOT_STARTED},
        {"the environment", L"env-async", NOT_STARTED},
        {"the controller", L"controller-async", NOT_STARTED},
        {"the retry's request", L"env-busy-sync", NOT_STARTED},
        {"the deadline", L"controller-hang", NOT_STARTED},
        {"a runtime too old", L"no-webview3", OUTDATED},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun run = RunHost({{"index.html", Page("testbrowser.log('loaded');")}}, c.faults,
                              L"test quick-timers logoff", true, number++);
        ASSERT_TRUE(run.boxFound) << run.Describe();
        EXPECT_EQ(c.text, Narrow(run.box.text));
        EXPECT_EQ(1u, run.exitCode) << run.Describe();
        // Pressing OK ends the program. A box shown during the logoff would be answered before the
        // cancellation is recorded, and this line would then be missing.
        EXPECT_NE(run.events.end(), std::find(run.events.begin(), run.events.end(), "logoff-cancelled"))
            << "the box came during the logoff\n" << run.Describe();
        EXPECT_FALSE(run.HasPrefix("Navigate")) << run.Describe();
    }
}

// Alt+F4 and Alt+Space held down: the window's command once, for the first press; every
// repeat is kept from the page all the same.
TEST(BrowserHost, AHeldWindowKeyPostsItsCommandOnce)
{
    // The fifth argument marks a repeat. The first key is a repeat of Alt+F4 without a press
    // before it: it is handled but posts nothing, which proves that the close does not come from
    // there. Alt+Space, key 32, then has one press and two repeats, and Alt+F4 one press and one
    // repeat. Six keys are handled and two commands result.
    HostRun run = RunHost({{"index.html", Page("window.ruhe = function() { testbrowser.log('ruhe'); };\n"
                                               "testbrowser.key(115, true, false, false, true);\n"
                                               "testbrowser.key(32, true);\n"
                                               "testbrowser.key(32, true, false, false, true);\n"
                                               "testbrowser.key(32, true, false, false, true);\n"
                                               "testbrowser.key(115, true);\n"
                                               "testbrowser.key(115, true, false, false, true);\n")}},
                          L"", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << run.Describe();
    std::vector<std::string> commands;
    for (const std::string& event : run.events) {
        if (event.rfind("syscommand ", 0) == 0)
            commands.push_back(event);
    }
    // The expected events are "syscommand 61696" and "syscommand 61536", in the order of the two
    // first presses.
    const std::vector<std::string> expected = {"syscommand " + std::to_string(SC_KEYMENU),
                                               "syscommand " + std::to_string(SC_CLOSE)};
    EXPECT_EQ(expected, commands) << run.Describe();
    // Each of the two keys was sent three times, and the repeats must be marked handled too, or
    // the page would receive them as ordinary keys.
    EXPECT_EQ(3u, run.Count("accelerator 115 handled 1 browser 0")) << run.Describe();
    EXPECT_EQ(3u, run.Count("accelerator 32 handled 1 browser 0")) << run.Describe();
    ExpectInOrder(run, {"page ruhe", "Close"});
}

// Back and forward, and a reload the user asks for, would start the game again without its
// ruhe; the page's own reload and its own addresses load. A runtime without the kinds lets
// everything through, as before.
TEST(BrowserHost, HistoryAndTheUsersReloadAreCancelled)
{
    struct Case {
        const char* name;
        const char* step;
        const wchar_t* faults;
        bool loads;
    };
    // Going back is cancelled whoever asks for it, whereas a reload is cancelled for the user but
    // not for the page. A new address loads even when the user starts it, as it is within the
    // game. With the old arguments the handler cannot learn the kind of navigation, so the same
    // step back loads.
    const Case cases[] = {
        {"back by the user", "testbrowser.history('back', true);", L"", false},
        {"forward by the user", "testbrowser.history('forward', true);", L"", false},
        {"reload by the user", "testbrowser.history('reload', true);", L"", false},
        {"back by the page", "testbrowser.history('back', false);", L"", false},
        {"reload by the page", "testbrowser.history('reload', false);", L"", true},
        {"a new game address by the user", "testbrowser.navigate('index.html?neu', true);", L"", true},
        {"back, on a runtime without the kinds", "testbrowser.history('back', true);", L"old-navigation-args", true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first load takes the step, the second ends the program; a cancelled step
        // leaves the first page, which ends it a little later.
        std::string script = "var geraet = chrome.webview.hostObjects.sync.geraet;\n"
                             "if (geraet.lies('schritt') === null) {\n"
                             "  geraet.schreibe('schritt', '1');\n"
                             "  testbrowser.log('first');\n  " +
                             std::string(c.step) +
                             "\n  testbrowser.later(function() { testbrowser.later(function() {"
                             " testbrowser.log('stayed'); geraet.ende(); }); });\n"
                             "} else {\n  testbrowser.log('again');\n  geraet.ende();\n}\n";
        // The saved slot "schritt" tells the two loads apart, because it outlives the page. The
        // first load finds null, writes 1 and takes the step; a step that loads finds the 1, logs
        // "again" and ends. After a cancelled step the first page is still there and logs
        // "stayed". The two nested calls of later give a loading step time to replace the page
        // before that.
        HostRun run = RunHost({{"index.html", Page(script)}}, c.faults, L"test", false, number++);
        ASSERT_TRUE(run.ended) << run.Describe();
        EXPECT_EQ(0u, run.exitCode) << run.Describe();
        EXPECT_TRUE(run.Has("page first")) << run.Describe();
        // Exactly one of the two lines may appear. Checking both distinguishes a cancelled step
        // from a page that was loaded and then ran on in its old copy.
        EXPECT_EQ(c.loads, run.Has("page again")) << run.Describe();
        EXPECT_EQ(!c.loads, run.Has("page stayed")) << run.Describe();
        // The prefix leaves room for a query behind the page's name. One cancelled step must cause
        // one cancellation, and a step that loads none.
        EXPECT_EQ(c.loads ? 0u : 1u, CountPrefix(run.log, "navigation-cancelled https://vantorel.example/index.html"))
            << run.Describe();
        EXPECT_EQ(0u, CountPrefix(run.events, "open "))
            << "nothing goes to the default browser\n" << run.Describe();
    }
}

TEST(BrowserHost, InTestModeTheViewDoesNotTakeTheFocus)
{
    HostRun run = RunHost({{"index.html", Page(END_PAGE)}}, L"", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode);
    // The page was shown as usual, so the missing MoveFocus below cannot be explained by a start
    // that broke off earlier.
    EXPECT_TRUE(run.Has("Navigate https://vantorel.example/index.html")) << run.Describe();
    EXPECT_FALSE(run.HasPrefix("MoveFocus")) << run.Describe();
}

TEST(BrowserHost, TheMuteQueryReachesThePage)
{
    HostRun run = RunHost({{"index.html", Page("testbrowser.log('search ' + location.search);\n" +
                                               std::string(END_PAGE))}},
                          L"", L"test mute");
    ASSERT_TRUE(run.ended) << run.Describe();
    // The query appears in the address requested and again in what the page reads from its
    // location. The mapping to the folder still finds index.html, since a query is no part of the
    // file name.
    ExpectInOrder(run, {"Navigate https://vantorel.example/index.html?stumm", "page search ?stumm"});
}

TEST(BrowserHost, EveryFailureOnTheWayToThePageIsFatal)
{
    struct Case {
        const wchar_t* faults;
        const wchar_t* flags;
        const char* text;
    };
    // A request can be refused at once or fail in its completion, and it can complete without an
    // object; all of these have to be noticed. The case with empty faults uses a flag of the child
    // instead, so the failure there arises on the host's side. The last two concern an interface
    // and a call that an old runtime does not offer, hence the advice to update.
    const Case cases[] = {
        {L"env-sync", L"test", NOT_STARTED},
        {L"env-async", L"test", NOT_STARTED},
        {L"env-null", L"test", NOT_STARTED},
        {L"controller-async", L"test", NOT_STARTED},
        {L"controller-null", L"test", NOT_STARTED},
        {L"", L"test refused-controller", NOT_STARTED},
        {L"no-webview3", L"test", OUTDATED},
        {L"mapping", L"test", OUTDATED},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.faults) + " " + Narrow(c.flags));
        HostRun run = RunHost({{"index.html", Page("testbrowser.log('loaded');")}}, c.faults, c.flags, true,
                              number++);
        ASSERT_TRUE(run.boxFound) << run.Describe();
        EXPECT_EQ("Vantorel", Narrow(run.box.caption));
        EXPECT_EQ(c.text, Narrow(run.box.text));
        // Windows disables the owner while the box is open, so the user cannot go on working in a
        // window whose start has failed.
        EXPECT_NE(nullptr, run.box.owner) << "the box belongs to the main window";
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(1u, run.exitCode) << run.Describe();
        // A failure has to stop the start at the point where it occurs. Neither the request for
        // the page nor a line from the page itself may follow it.
        EXPECT_FALSE(run.HasPrefix("Navigate")) << "navigated after a fatal failure\n" << run.Describe();
        EXPECT_FALSE(run.Has("page loaded")) << run.Describe();
    }
}

TEST(BrowserHost, ABrowserArrivingAfterTheWindowWasClosedIsIgnored)
{
    // The page contains no call that would end the program, so the run can end only through the
    // window that was closed.
    HostRun run = RunHost({{"index.html", Page("testbrowser.log('loaded');")}}, L"", L"test closing");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << "no fatal box for a browser nobody waits for\n" << run.Describe();
    EXPECT_EQ(run.events.end(), std::find(run.events.begin(), run.events.end(), "controller-refused"))
        << "a controller was requested for a closed window\n" << run.Describe();
    EXPECT_NE(run.events.end(), std::find(run.events.begin(), run.events.end(), "end")) << run.Describe();
}

TEST(BrowserHost, WithoutTheSecondControllerThePageStillShowsOnTheDefaultBackground)
{
    HostRun run = RunHost({{"index.html", Page("testbrowser.log('loaded');\n" + std::string(END_PAGE))}},
                          L"no-controller2", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << run.Describe();
    // The background colour belongs to the second controller interface, which the host can do
    // without. This differs from the missing interface of the "no-webview3" fault, which is fatal.
    EXPECT_FALSE(run.HasPrefix("put_DefaultBackgroundColor")) << run.Describe();
    ExpectInOrder(run, {"put_AreDevToolsEnabled 0", "Navigate https://vantorel.example/index.html", "page loaded"});
}

TEST(BrowserHost, ThePageCallsTheDeviceThroughTheSynchronousProxy)
{
    HostRun run = RunHost({{"index.html", Page("var geraet = chrome.webview.hostObjects.sync.geraet;\n"
                                               "testbrowser.log('schreibe ' + geraet.schreibe('stand1', '{\"x\":1}'));\n"
                                               "testbrowser.log('lies ' + geraet.lies('stand1'));\n"
                                               "testbrowser.log('fehlt ' + geraet.lies('fehlt'));\n" +
                                               std::string(END_PAGE))}},
                          L"", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode);
    // Results must arrive as real script values: the write gives a boolean, the read gives the
    // text unchanged, and a slot that does not exist gives null rather than an empty text, which a
    // page could mistake for saved content.
    ExpectInOrder(run, {"page schreibe true", "page lies {\"x\":1}", "page fehlt null"});
    // The file holds the page's text and nothing else: no byte order mark, no added line end.
    EXPECT_EQ("{\"x\":1}", ReadTestFile(run.folder + L"\\Saves\\stand1.json"));
}

TEST(BrowserHost, TheBrowserOrThePagesRendererGoneIsFatal)
{
    // In WebView2's enumeration 0 is the end of the browser process and 1 the end of the process
    // that renders the page. After either there is nothing left to show the game, so the host can
    // only report it and exit with 1.
    const int kinds[] = {0, 1};
    int number = 0;
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        HostRun run = RunHost({{"index.html", Page("testbrowser.log('before');\ntestbrowser.crash(" +
                                                   std::to_string(kind) + ");\ntestbrowser.log('after');")}},
                              L"", L"test", true, number++);
        ASSERT_TRUE(run.boxFound) << run.Describe();
        EXPECT_EQ(CRASHED, Narrow(run.box.text));
        EXPECT_EQ(1u, run.exitCode);
        // This line proves that the page was running when the failure came, so the box is not one
        // from the start. Nothing is demanded of the line "after".
        EXPECT_TRUE(run.Has("page before")) << run.Describe();
        EXPECT_TRUE(run.Has("process-failed " + std::to_string(kind))) << run.Describe();
    }
}

// The runtime recovers from these itself (or they concern no process of the page): the
// page goes on, here with a second page that ends the program normally.
TEST(BrowserHost, OtherProcessFailuresLeaveThePageRunning)
{
    // The list ends with -1, which is no kind of the enumeration, so a value the host does not
    // know must count as harmless and not as a crash.
    const int kinds[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, -1};
    int number = 0;
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        std::string first = "<!DOCTYPE html><html><body><script>testbrowser.crash(" + std::to_string(kind) +
                            ");</script>\n<script>testbrowser.navigate('second.html');</script></body></html>\n";
        // The failure comes from one script element and the navigation from the next, so the page
        // has to survive the first to reach the second. A fatal box would leave the run hanging,
        // as none is expected here.
        HostRun run = RunHost({{"index.html", first},
                               {"second.html", Page("testbrowser.log('still here');\n" + std::string(END_PAGE))}},
                              L"", L"test", false, number++);
        ASSERT_TRUE(run.ended) << run.Describe();
        EXPECT_EQ(0u, run.exitCode) << run.Describe();
        ExpectInOrder(run, {"process-failed " + std::to_string(kind), "page still here", "Close"});
        EXPECT_NE(run.events.end(), std::find(run.events.begin(), run.events.end(), "end")) << run.Describe();
    }
}

TEST(BrowserHost, AFailureDuringTheCloseCompletesTheClose)
{
    const int kinds[] = {0, 1};
    int number = 0;
    for (int kind : kinds) {
        SCOPED_TRACE(kind);
        // hold keeps the completion of the close script from arriving, so the handler that
        // normally finishes the close is never called. The process failure has to finish it
        // instead, without a box and with exit code 0, although the same kinds are fatal while the
        // game is running.
        HostRun run = RunHost({{"index.html", Page("window.ruhe = function() { testbrowser.log('ruhe'); "
                                                   "testbrowser.crash(" + std::to_string(kind) +
                                                   "); testbrowser.hold(); };\n" + END_PAGE)}},
                              L"", L"test", false, number++);
        ASSERT_TRUE(run.ended) << run.Describe();
        EXPECT_EQ(0u, run.exitCode) << run.Describe();
        ExpectInOrder(run, {"page ruhe", "execute-script-held", "process-failed " + std::to_string(kind), "Close"});
        EXPECT_NE(run.events.end(), std::find(run.events.begin(), run.events.end(), "end")) << run.Describe();
    }
}

TEST(BrowserHost, TheCloseHookCompletesTheCloseWhateverThePageDoes)
{
    struct Case {
        const char* name;
        std::string script;
        const char* hookLine; // a page line the hook must have written, or null
    };
    // The script "window.ruhe&&ruhe()" yields undefined on a page without the hook and does not
    // throw. A hook that throws has already written its line, and the close must go on from there
    // just as after a normal return.
    const Case cases[] = {
        {"hook", "window.ruhe = function() { testbrowser.log('ruhe'); };", "page ruhe"},
        {"no hook", "", nullptr},
        {"hook that throws", "window.ruhe = function() { testbrowser.log('ruhe'); throw new Error('kaputt'); };",
         "page ruhe"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostRun run = RunHost({{"index.html", Page(c.script + "\n" + END_PAGE)}}, L"", L"test", false, number++);
        ASSERT_TRUE(run.ended) << run.Describe();
        EXPECT_EQ(0u, run.exitCode) << run.Describe();
        EXPECT_TRUE(run.Has("ExecuteScript window.ruhe&&ruhe()")) << run.Describe();
        if (c.hookLine)
            ExpectInOrder(run, {"ExecuteScript window.ruhe&&ruhe()", c.hookLine, "Close"});
        // The close is finished by the message that the script's completion posts, and the child
        // records its two parameters. Without this check a close that finished by some other way
        // would pass unnoticed.
        EXPECT_NE(run.events.end(), std::find(run.events.begin(), run.events.end(), "finish-close 1 0"))
            << run.Describe();
    }
}

TEST(BrowserHost, TheViewNeverLeavesTheGameAndHandsUserLinksToTheDefaultBrowser)
{
    // The navigation that is allowed stands last, because it replaces the page and with it the
    // script that takes the other steps. The second argument says whether the user started the
    // navigation. The address ending in /e has the game's host but plain http, so it is outside
    // the game.
    const char* const script =
        "testbrowser.navigate('https://example.com/a', true);\n"
        "testbrowser.navigate('http://example.com/b', true);\n"
        "testbrowser.navigate('https://example.com/c', false);\n"
        "testbrowser.navigate('file:///C:/windows/win.ini', true);\n"
        "testbrowser.navigate('javascript:alert(1)', true);\n"
        "testbrowser.navigate('https://vantorel.example.evil.test/d', true);\n"
        "testbrowser.navigate('http://vantorel.example/e', false);\n"
        "testbrowser.navigate('https://vantorel.example/second.html?x', false);\n";
    HostRun run = RunHost({{"index.html", Page(script)},
                           {"second.html", Page("testbrowser.log('second ' + location.search);\n" +
                                                std::string(END_PAGE))}},
                          L"", L"test");
    ASSERT_TRUE(run.ended) << run.Describe();
    EXPECT_EQ(0u, run.exitCode) << run.Describe();
    for (const char* address : {"https://example.com/a", "http://example.com/b", "https://example.com/c",
                                "file:///C:/windows/win.ini", "javascript:alert(1)",
                                "https://vantorel.example.evil.test/d", "http://vantorel.example/e"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(run.Has(std::string("navigation-cancelled ") + address)) << run.Describe();
    }
    // The start page and the second page go through the same handler, so the host has to recognise
    // its own addresses, with a query or without.
    EXPECT_FALSE(run.Has("navigation-cancelled https://vantorel.example/index.html")) << run.Describe();
    EXPECT_FALSE(run.Has("navigation-cancelled https://vantorel.example/second.html?x")) << run.Describe();
    EXPECT_TRUE(run.Has("page second ?x")) << run.Describe();
    // Only user-initiated web addresses are opened outside, in the order asked.
    std::vector<std::string> opened;
    for (const std::string& event : run.events) {
        if (event.rfind("open ", 0) == 0)
            opened.push_back(event.substr(5));
    }
    // Seven navigations are cancelled and three of them opened. Those ending in /c and /e were not
    // started by the user, and the file and script addresses are no web addresses, so they are
    // dropped without a trace outside.
    std::vector<std::string> expected = {"https://example.com/a", "http://example.com/b",
                                         "https://vantorel.example.evil.test/d"};
    EXPECT_EQ(expected, opened) << run.Describe();
    // Opened only after the browser's handler has returned (the browser logs the cancel
    // when its handlers are done), never inside it.
    for (const std::string& address : expected) {
        SCOPED_TRACE(address);
        ExpectInOrder(run, {"navigation-cancelled " + address, "host-open " + address});
    }
}

} // namespace
