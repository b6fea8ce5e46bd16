// Saves\window.txt: what it says at start, and what the close writes into it.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/hostwindow.h"
#include "scratch.h"

namespace {

// Checks both directions of the fullscreen memory: the file's text is turned into a yes or no, and
// g_fullscreen is turned into the file's text. The functions under test take no path, so each test
// calls MakeScratchFolder first and then places or inspects Saves\window.txt below the folder it
// returns. The writing tests change the global g_fullscreen and put it back themselves. In each
// failure case, reading must fall back to windowed.
std::wstring WindowFile(const std::wstring& programDir)
{
    return programDir + L"\\Saves\\window.txt";
}

TEST(WindowState, ReadsFullscreenOnlyFromTheExactWordAtTheStart)
{
    struct Case {
        const char* name;
        // A std::string, since one row has a zero byte inside and a C string would end there.
        std::string content;
        BOOL fullscreen;
    };
    // The zero byte row gives its length, 10, or the text would stop after "fullscr". The
    // byte-order mark is a literal of its own because the f of "fullscreen" is a hex digit and
    // would join the last escape.
    const Case cases[] = {
        {"fullscreen", "fullscreen", TRUE},
        {"fullscreen with CR LF", "fullscreen\r\n", TRUE},
        {"fullscreen with LF", "fullscreen\n", TRUE},
        {"anything behind the word", "fullscreenwindow", TRUE},
        {"capital first letter", "Fullscreen", FALSE},
        {"all capitals", "FULLSCREEN", FALSE},
        {"window", "window", FALSE},
        {"one letter short", "fullscree", FALSE},
        {"empty", "", FALSE},
        {"byte-order mark in front", "\xEF\xBB\xBF" "fullscreen", FALSE},
        {"leading space", " fullscreen", FALSE},
        {"zero byte inside", std::string("fullscr\0en", 10), FALSE},
    };
    std::wstring folder = MakeScratchFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTestFile(WindowFile(folder), c.content));
        EXPECT_EQ(c.fullscreen, WindowStateSaysFullscreen());
    }
}

TEST(WindowState, AMissingOrUnreadableFileMeansWindowed)
{
    std::wstring folder = MakeScratchFolder();
    // The three checks go one level deeper each time: no folder, no file, then something at the
    // file's path that cannot be read.
    EXPECT_FALSE(WindowStateSaysFullscreen()) << "no Saves folder";
    CreateDirectoryW((folder + L"\\Saves").c_str(), nullptr);
    EXPECT_FALSE(WindowStateSaysFullscreen()) << "no window.txt";
    // A folder where the file should be cannot be read as a file.
    CreateDirectoryW(WindowFile(folder).c_str(), nullptr);
    EXPECT_FALSE(WindowStateSaysFullscreen()) << "window.txt is a folder";
}

TEST(WindowState, WritesExactlyTheWordOfTheCurrentState)
{
    struct Case {
        int fullscreen;
        std::string content;
    };
    // Going from 10 letters to 6 matters: writing over the old text without cutting it would leave
    // "windowreen".
    const Case cases[] = {{1, "fullscreen"}, {0, "window"}, {1, "fullscreen"}};
    std::wstring folder = MakeScratchFolder();
    int saved = g_fullscreen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        g_fullscreen = c.fullscreen;
        SaveWindowState();
        bool ok = false;
        std::string written = ReadTestFile(WindowFile(folder), &ok);
        EXPECT_TRUE(ok) << "window.txt was not written";
        EXPECT_EQ(c.content, written) << "length " << written.size();
        EXPECT_FALSE(FileExists(WindowFile(folder) + L".new")) << "temporary left behind";
        // Reads the file back through the start-up function, so the written word and the word
        // looked for cannot drift apart.
        EXPECT_EQ(c.fullscreen != 0, WindowStateSaysFullscreen() != FALSE) << "read back differently";
    }
    g_fullscreen = saved;
}

TEST(WindowState, AFailedWriteLeavesNothingBehindAndReadsAsWindowed)
{
    std::wstring folder = MakeScratchFolder();
    // A file named Saves makes every write below it fail.
    ASSERT_TRUE(WriteTestFile(folder + L"\\Saves", "not a folder"));
    int saved = g_fullscreen;
    // Fullscreen is the state to save, so reading windowed afterwards shows that nothing was
    // stored.
    g_fullscreen = 1;
    SaveWindowState();
    g_fullscreen = saved;
    bool ok = false;
    // The failed save must leave the blocking file's content untouched.
    EXPECT_EQ("not a folder", ReadTestFile(folder + L"\\Saves", &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(WindowStateSaysFullscreen());
}

TEST(WindowState, AnExistingFileIsReplacedWhole)
{
    std::wstring folder = MakeScratchFolder();
    ASSERT_TRUE(WriteTestFile(WindowFile(folder), "fullscreen\r\nand a much longer tail"));
    int saved = g_fullscreen;
    g_fullscreen = 0;
    SaveWindowState();
    g_fullscreen = saved;
    // An exact comparison, because the reader ignores whatever follows its word and would not
    // notice a leftover tail.
    EXPECT_EQ("window", ReadTestFile(WindowFile(folder)));
}

} // namespace
