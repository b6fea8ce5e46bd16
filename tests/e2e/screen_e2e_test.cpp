// The page in Chromium as a user meets it in the real program: the browser's child window
// shows the page's pixels at the window's size, and the child window's clicks, wheel and
// keys reach the page's script as its own events.
#include <gtest/gtest.h>

#include <stdlib.h>

#include "program_run.h"
#include "scratch.h"

namespace {

class ChromiumScreen : public testing::Test {
protected:
    void SetUp() override
    {
        SelectPageEngine(PageEngine::Chromium);
        std::string why;
        if (!ChromiumEngineAvailable(&why)) {
            if (ChromiumEngineRequired())
                FAIL() << "VANTOREL_TB_REQUIRE_CHROMIUM=1: " << why;
            GTEST_SKIP() << why;
        }
    }
    void TearDown() override { SelectPageEngine(PageEngine::JScript); }
};

HWND BrowserWindow(HWND main)
{
    return FindWindowExW(main, nullptr, L"VantorelTestBrowserView", nullptr);
}

// Waits until the save exists and holds what done accepts; its last text.
template <class Done>
std::string WaitForSave(ProgramRun& run, const wchar_t* name, Done done, DWORD timeoutMs = 20000)
{
    DWORD start = GetTickCount();
    std::string text;
    for (;;) {
        text = ReadTestFile(run.PathOf(std::wstring(L"Saves\\") + name + L".json"));
        if (done(text) || GetTickCount() - start >= timeoutMs)
            return text;
        Sleep(50);
    }
}

const char kSizeReport[] = "document.body.style.margin = '0';\n"
                           "document.body.style.background = 'rgb(32, 160, 96)';\n"
                           "document.body.style.height = '100vh';\n"
                           "function melde() { geraet.schreibe('groesse', innerWidth + 'x' + innerHeight); }\n"
                           "window.addEventListener('resize', melde);\n"
                           "melde();\n"
                           "log('ready');\n";

// The page's viewport is the child window's client area (at 96 DPI), after a start and
// after the window changes its size; the screen shows the page's own colour there.
TEST_F(ChromiumScreen, ThePageFillsTheWindowAtItsSize)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage(kSizeReport, L"", {{L"VANTOREL_TEST", L""}}));
    HWND main = run.MainWindow();
    HWND view = BrowserWindow(main);
    ASSERT_NE(nullptr, view);
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step ? "after a new size" : "at the start");
        if (step) {
            RECT frame = {};
            GetWindowRect(main, &frame);
            SetWindowPos(main, nullptr, 0, 0, frame.right - frame.left - 200, frame.bottom - frame.top - 100,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        RECT client = {};
        GetClientRect(view, &client);
        std::string expected = std::to_string(client.right) + "x" + std::to_string(client.bottom);
        EXPECT_EQ(expected, WaitForSave(run, L"groesse", [&](const std::string& t) { return t == expected; }))
            << run.LogText();
        // Other tests' windows share this screen: the program's window is kept above them while
        // its pixel is read. The frames are JPEG: the colour within a few steps.
        SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        POINT centre = {client.right / 2, client.bottom / 2};
        ClientToScreen(view, &centre);
        COLORREF seen = 0;
        DWORD start = GetTickCount();
        for (;;) {
            HDC screen = GetDC(nullptr);
            seen = GetPixel(screen, centre.x, centre.y);
            ReleaseDC(nullptr, screen);
            bool matches = abs(GetRValue(seen) - 32) < 12 && abs(GetGValue(seen) - 160) < 12 && abs(GetBValue(seen) - 96) < 12;
            if (matches || GetTickCount() - start > 10000)
                break;
            Sleep(100);
        }
        EXPECT_NEAR(32, GetRValue(seen), 12);
        EXPECT_NEAR(160, GetGValue(seen), 12);
        EXPECT_NEAR(96, GetBValue(seen), 12);
    }
    run.CloseAndExpectExitZero();
}

// What the child window receives goes to the page: a click where the window's pixel is,
// the wheel, a key down with its character, and its release.
TEST_F(ChromiumScreen, ClicksTheWheelAndKeysReachThePage)
{
    ProgramRun run;
    ASSERT_TRUE(run.StartAndWaitForPage("document.body.style.margin = '0';\n"
                                        "document.body.style.height = '300vh';\n"
                                        "var seen = [];\n"
                                        "function note(text) { seen.push(text); geraet.schreibe('ereignisse', seen.join(' ')); }\n"
                                        "document.addEventListener('click', function(e) {"
                                        " note('click:' + e.clientX + ',' + e.clientY + ',' + e.button); });\n"
                                        "document.addEventListener('wheel', function(e) { note('wheel:' + (e.deltaY > 0)); });\n"
                                        "document.addEventListener('keydown', function(e) { note('down:' + e.keyCode + ':' + e.key); });\n"
                                        "document.addEventListener('keypress', function(e) { note('press:' + e.key); });\n"
                                        "document.addEventListener('keyup', function(e) { note('up:' + e.keyCode); });\n"
                                        "log('ready');\n",
                                        L"", {{L"VANTOREL_TEST", L""}}));
    HWND view = BrowserWindow(run.MainWindow());
    ASSERT_NE(nullptr, view);
    PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 30));
    PostMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(40, 30));
    std::string events =
        WaitForSave(run, L"ereignisse", [](const std::string& t) { return t.find("click") != std::string::npos; });
    EXPECT_EQ("click:40,30,0", events) << run.LogText();

    POINT at = {60, 60};
    ClientToScreen(view, &at);
    PostMessageW(view, WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)-WHEEL_DELTA), MAKELPARAM(at.x, at.y));
    events = WaitForSave(run, L"ereignisse", [](const std::string& t) { return t.find("wheel") != std::string::npos; });
    EXPECT_NE(std::string::npos, events.find("wheel:true")) << events;

    // The program's message loop makes the character of the key down (TranslateMessage),
    // as for a key the user presses.
    PostMessageW(view, WM_KEYDOWN, 'A', 1);
    events = WaitForSave(run, L"ereignisse", [](const std::string& t) { return t.find("press:") != std::string::npos; });
    PostMessageW(view, WM_KEYUP, 'A', 0xC0000001);
    events = WaitForSave(run, L"ereignisse", [](const std::string& t) { return t.find("up:") != std::string::npos; });
    EXPECT_NE(std::string::npos, events.find("down:65:a press:a up:65")) << events;
    run.CloseAndExpectExitZero();
}

} // namespace
