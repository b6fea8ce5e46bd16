// Window geometry for one screen size and system DPI. Run by screen_geometry.sh, which
// starts a display of that size and a Wine server with that DPI for it; it passes what it
// set up in E2E_SCREEN ("W H DPI") and the expected window in E2E_EXPECT ("X Y W H").
#include <gtest/gtest.h>

#include <sstream>

#include "program_run.h"
#include "scratch.h"

namespace {

std::string Variable(const char* name)
{
    WCHAR value[256] = {};
    GetEnvironmentVariableW(Widen(name).c_str(), value, 256);
    return Narrow(value);
}

TEST(ScreenGeometry, WindowIsScaledClampedAndCentredAndOffScreenInTestMode)
{
    int screenWidth = 0, screenHeight = 0, dpi = 0, x = 0, y = 0, width = 0, height = 0;
    std::istringstream screen(Variable("E2E_SCREEN"));
    std::istringstream expect(Variable("E2E_EXPECT"));
    ASSERT_TRUE(screen >> screenWidth >> screenHeight >> dpi) << "run through screen_geometry.sh";
    ASSERT_TRUE(expect >> x >> y >> width >> height);
    // Physical pixels, as the program sees them.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ASSERT_EQ(screenWidth, GetSystemMetrics(SM_CXSCREEN)) << "the display was not set up";
    ASSERT_EQ(screenHeight, GetSystemMetrics(SM_CYSCREEN));
    ASSERT_EQ(static_cast<UINT>(dpi), GetDpiForSystem()) << "the Wine server does not use the DPI";

    const struct {
        const char* name;
        const wchar_t* testMode;
        int x, y;
    } cases[] = {{"normal start", L"", x, y}, {"test mode", L"1", -20000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run;
        ASSERT_TRUE(run.StartAndWaitForPage("log('ready');\n", L"", {{L"VANTOREL_TEST", c.testMode}}));
        HWND window = run.MainWindow();
        RECT rect = {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(c.x, rect.left);
        EXPECT_EQ(c.y, rect.top);
        EXPECT_EQ(width, rect.right - rect.left);
        EXPECT_EQ(height, rect.bottom - rect.top);
        RECT client = {};
        GetClientRect(window, &client);
        std::string bounds = "put_Bounds 0 0 " + std::to_string(client.right) + " " + std::to_string(client.bottom);
        EXPECT_EQ(bounds, run.WaitForLog("put_Bounds")) << "the browser fills the client area";
        run.CloseAndExpectExitZero();
    }
}

} // namespace
