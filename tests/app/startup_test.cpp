// The start-up's steps one by one: geometry, switches, test mode, write probe, browser
// arguments, program folder and loader.
#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "app/startup.h"
#include "scratch.h"
#include "storage/storage.h"

namespace {

// Checks each start-up step on its own, mostly from tables of inputs and expected results, with
// SCOPED_TRACE naming the row that fails. The tests share one process, so those that change an
// environment variable hold a guard that captures it first and puts it back at scope exit. The
// program-folder test saves and restores the global path by hand for the same reason. File probes
// work below a scratch folder, while geometry, switches and argument composition depend on their
// arguments alone.
std::wstring Variable(const wchar_t* name, bool* present)
{
    // The first call returns the size with the terminator, so a variable set to nothing gives 1
    // and an unset one 0. The error code matters only on 0, where it tells a missing variable from
    // another failure.
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    *present = size != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (size == 0)
        return L"";
    std::wstring value(size, L'\0');
    // With a buffer the call returns the length without the terminator: "--foo" gives 6 above and
    // 5 here, and the resize drops the spare null.
    DWORD length = GetEnvironmentVariableW(name, &value[0], size);
    value.resize(length);
    return value;
}

// Restores an environment variable of the test process when the test ends.
class VariableGuard {
public:
    // The body fills value_ because present_ receives its default after value_ is initialised. In
    // the initializer list, that default would overwrite the flag just read.
    explicit VariableGuard(const wchar_t* name) : name_(name) { value_ = Variable(name, &present_); }
    // A null value removes the variable, so one that was unset does not come back as an empty one.
    ~VariableGuard() { SetEnvironmentVariableW(name_, present_ ? value_.c_str() : nullptr); }

private:
    // Kept without a copy, so the name must outlive the guard, as a string literal does.
    const wchar_t* name_;
    std::wstring value_;
    bool present_ = false;
};

TEST(StartupGeometry, ScreenAndDpiCases)
{
    // The expected size is 1280x840 scaled by dpi/96 and held to nine tenths of the screen. At 110
    // dpi, 1466.67 and 962.5 round to 1467 and 963. A 1366 wide screen clamps to 1229, and half
    // the leftover 137 truncates to 68.
    struct Case {
        const char* name;
        UINT dpi;
        int screenWidth, screenHeight;
        int x, y, width, height;
    } cases[] = {
        {"1920x1080 at 96", 96, 1920, 1080, 320, 120, 1280, 840},
        {"1366x768 at 96", 96, 1366, 768, 68, 38, 1229, 691},
        {"1920x1080 at 144", 144, 1920, 1080, 96, 54, 1728, 972},
        {"2560x1440 at 144", 144, 2560, 1440, 320, 90, 1920, 1260},
        {"3840x2160 at 110, MulDiv rounds", 110, 3840, 2160, 1186, 598, 1467, 963},
        {"1024x768 at 192, both clamped", 192, 1024, 768, 51, 38, 921, 691},
        {"odd leftovers, halves truncate", 96, 1281, 841, 64, 42, 1152, 756},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ones in the fields expose one that the call leaves unwritten, above all exStyle, which
        // must become 0.
        WindowGeometry geometry = {1, 1, 1, 1, 1};
        ComputeWindowGeometry(c.dpi, c.screenWidth, c.screenHeight, 0, &geometry);
        EXPECT_EQ(c.width, geometry.width);
        EXPECT_EQ(c.height, geometry.height);
        EXPECT_EQ(c.x, geometry.x);
        EXPECT_EQ(c.y, geometry.y);
        EXPECT_EQ(0u, geometry.exStyle);
    }
}

TEST(StartupGeometry, TestModeIsOffScreenAsNonActivatingToolWindow)
{
    WindowGeometry geometry = {};
    ComputeWindowGeometry(144, 1920, 1080, 1, &geometry);
    EXPECT_EQ(-20000, geometry.x);
    EXPECT_EQ(0, geometry.y);
    EXPECT_EQ(1728, geometry.width);
    EXPECT_EQ(972, geometry.height);
    EXPECT_EQ(static_cast<DWORD>(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW), geometry.exStyle);
    EXPECT_EQ(0x8000080u, geometry.exStyle);
}

TEST(StartupSwitches, CaseSensitiveSubstringAnywhere)
{
    // A match needs no word boundary: the quoted path holding --window turns that switch on, while
    // a missing last letter or other capitals do not.
    struct Case {
        const wchar_t* commandLine;
        bool mute, window;
    } cases[] = {
        {L"", false, false},
        {L"--mute", true, false},
        {L"x--muted", true, false},
        {L"--MUTE", false, false},
        {L"-mute --windo", false, false},
        {L"\"C:\\games\\--window\\save\" --mute", true, true},
        {L"--window--mute", true, true},
        {L"--Window", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.commandLine));
        EXPECT_EQ(c.mute, CommandLineHas(c.commandLine, MUTE_SWITCH) != FALSE);
        EXPECT_EQ(c.window, CommandLineHas(c.commandLine, WINDOW_SWITCH) != FALSE);
    }
    EXPECT_FALSE(CommandLineHas(nullptr, MUTE_SWITCH));
}

TEST(StartupTestMode, NonEmptyValueOfAnyLength)
{
    VariableGuard guard(L"VANTOREL_TEST");
    struct Case {
        const char* name;
        const wchar_t* value; // null: unset
        int expected;
    } cases[] = {
        {"unset", nullptr, 0}, {"empty", L"", 0}, {"one character", L"1", 1}, {"a folder", L"C:\\spiel", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value unsets the variable, and the call's result is ignored for that row because
        // the variable may already be absent.
        ASSERT_TRUE(SetEnvironmentVariableW(L"VANTOREL_TEST", c.value) || c.value == nullptr);
        EXPECT_EQ(c.expected, ReadTestMode());
    }
    std::wstring longValue(700, L'x');
    SetEnvironmentVariableW(L"VANTOREL_TEST", longValue.c_str());
    EXPECT_EQ(1, ReadTestMode()) << "a value longer than the buffer still turns test mode on";
}

TEST(StartupProbe, WritableFolderLeavesNoProbe)
{
    std::wstring folder = MakeScratchFolder() + L"\\Saves";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    EXPECT_TRUE(ProbeWritable(folder.c_str()));
    EXPECT_FALSE(FileExists(folder + L"\\probe.tmp"));
}

TEST(StartupProbe, SavesThatIsAFileFails)
{
    std::wstring folder = MakeScratchFolder() + L"\\Saves";
    // The file takes the name Saves, so no probe can be created below it.
    ASSERT_TRUE(WriteTestFile(folder, "not a folder"));
    EXPECT_FALSE(ProbeWritable(folder.c_str()));
    EXPECT_FALSE(FileExists(folder + L"\\probe.tmp"));
}

TEST(StartupProbe, ReadOnlyProbeFileFails)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine opens an existing read-only file with CREATE_ALWAYS; Windows refuses it";
    std::wstring folder = MakeScratchFolder() + L"\\Saves";
    std::wstring probe = folder + L"\\probe.tmp";
    ASSERT_TRUE(WriteTestFile(probe, ""));
    // The attribute makes Windows refuse to overwrite the existing probe, so the test fails the
    // write although the folder itself exists.
    ASSERT_TRUE(SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(ProbeWritable(folder.c_str()));
    EXPECT_TRUE(FileExists(probe)) << "the probe of someone else's is left alone";
}

TEST(StartupBrowserArguments, Composition)
{
    struct Case {
        const wchar_t* previous;
        const wchar_t* expected;
    } cases[] = {
        {L"", L"--autoplay-policy=no-user-gesture-required "},
        {L"--foo", L"--autoplay-policy=no-user-gesture-required --foo"},
        {L"--a --b=\"c d\"", L"--autoplay-policy=no-user-gesture-required --a --b=\"c d\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.previous));
        WCHAR* text = ComposeBrowserArguments(c.previous);
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(std::wstring(c.expected), std::wstring(text));
        // The composed text belongs to the caller and comes from the C heap, hence free and not
        // delete.
        free(text);
    }
    // 42 is the length without the separating space, which stays at the end even when nothing
    // follows it.
    EXPECT_EQ(42u, wcslen(AUTOPLAY_SWITCH));
}

TEST(StartupBrowserArguments, EnvironmentRewrittenWhateverItsLength)
{
    VariableGuard guard(BROWSER_ARGUMENTS_VARIABLE);
    const std::wstring prefix = L"--autoplay-policy=no-user-gesture-required ";
    struct Case {
        const char* name;
        bool set;
        std::wstring value;
    } cases[] = {
        {"unset", false, L""},
        {"empty", true, L""},
        {"a switch", true, L"--foo"},
        {"999 characters", true, std::wstring(999, L'a')},
        {"1000 characters", true, std::wstring(1000, L'b')},
        {"5000 characters", true, L"--x=" + std::wstring(4996, L'c')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row because the call below rewrites the variable; otherwise the
        // prefixes would pile up from row to row.
        SetEnvironmentVariableW(BROWSER_ARGUMENTS_VARIABLE, c.set ? c.value.c_str() : nullptr);
        ASSERT_TRUE(PrepareBrowserArguments());
        bool present = false;
        std::wstring now = Variable(BROWSER_ARGUMENTS_VARIABLE, &present);
        EXPECT_TRUE(present);
        // The separating space makes the prefix 43 characters, so the 5000 character row must come
        // back as 5043, uncut.
        EXPECT_EQ(prefix.size() + c.value.size(), now.size());
        EXPECT_TRUE(now == prefix + c.value) << "begins with " << Narrow(now.substr(0, 60));
    }
}

TEST(StartupProgramFolder, FolderOfTheExecutableWithoutBackslash)
{
    WCHAR saved[MAX_PATH];
    wcscpy(saved, g_programDir);
    ASSERT_TRUE(SetProgramDirFromModule());
    std::wstring folder = g_programDir;
    // The global goes back before the comparisons, so a failed one cannot leave later tests with
    // this path.
    wcscpy(g_programDir, saved);
    EXPECT_EQ(TestProgramFolder(), folder);
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(L'\\', folder.back());
}

TEST(StartupLoader, MissingLoaderFails)
{
    MakeScratchFolder();
    // Non-null starting values prove that a failed load clears both pointers.
    FARPROC create = reinterpret_cast<FARPROC>(1);
    FARPROC version = reinterpret_cast<FARPROC>(1);
    EXPECT_FALSE(LoadBrowserLoader(&create, &version));
    EXPECT_EQ(nullptr, create);
    EXPECT_EQ(nullptr, version);
}

} // namespace
