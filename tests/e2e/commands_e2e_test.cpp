// The page's symbol and bild commands in the real program.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/app.h"
#include "command_call.h"
#include "icon_image.h"
#include "program_run.h"
#include "scratch.h"
#include "storage/storage.h"

namespace {

// Each test runs on both page engines.
ENGINE_SUITE(Symbol);
ENGINE_SUITE(Bild);
ENGINE_SUITE(Dateien);

// A 32-bit icon image in bitmap form, as base64 text for the page.
std::string BitmapIconImageBase64(int size)
{
    return Narrow(ToBase64(BitmapIconImage(size, 0xFFC08040)));
}

HICON WindowIcon(HWND window, WPARAM which)
{
    return reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
}

// Each WM_APP_PICKFOLDER the harness posts makes the program import (an empty folder, in
// test mode) and then run the page's ordnerDa, which here takes the page's next step.
const char kStepper[] = "var schritt = 0;\n"
                        "function ordnerDa() { schritt++; if (schritt == 1) zweites(); else if (schritt == 2) kaputt(); }\n";

std::string SymbolPage()
{
    return std::string(kStepper) +
           "function zweites() { log('zweites ' + geraet.symbol('" + BitmapIconImageBase64(48) + "')); }\n"
           "function kaputt() { log('kaputt ' + geraet.symbol('bm90IGFuIGljb24=') + ' ' + geraet.symbol('') +"
           " ' ' + geraet.symbol()); }\n"
           "log('erstes ' + geraet.symbol('" + BitmapIconImageBase64(32) + "'));\n";
}

// Runs the page's three steps; checkIcons reads the window's icons after each.
void RunSymbolSteps(bool checkIcons)
{
    ProgramRun run;
    CreateDirectoryW(run.PathOf(L"leer").c_str(), nullptr);
    run.WritePage(SymbolPage());
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", run.PathOf(L"leer")}}));
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_EQ("page erstes true", run.WaitForLog("page erstes")) << run.LogText();
    HICON first = WindowIcon(window, ICON_BIG);
    if (checkIcons) {
        EXPECT_NE(nullptr, first);
        EXPECT_EQ(first, WindowIcon(window, ICON_SMALL));
    }

    PostMessageW(window, WM_APP_PICKFOLDER, 0, 0);
    ASSERT_EQ("page zweites true", run.WaitForLog("page zweites")) << run.LogText();
    HICON second = WindowIcon(window, ICON_BIG);
    if (checkIcons) {
        EXPECT_NE(nullptr, second);
        EXPECT_NE(first, second);
        EXPECT_EQ(second, WindowIcon(window, ICON_SMALL));
    }

    PostMessageW(window, WM_APP_PICKFOLDER, 0, 0);
    ASSERT_EQ("page kaputt false false false", run.WaitForLog("page kaputt")) << run.LogText();
    if (checkIcons) {
        EXPECT_EQ(second, WindowIcon(window, ICON_BIG));
        EXPECT_EQ(second, WindowIcon(window, ICON_SMALL));
    }

    run.CloseAndExpectExitZero();
}

TEST_P(Symbol, RealIconImagesSucceedGarbageAndNothingFail)
{
    RunSymbolSteps(false);
}

TEST_P(Symbol, WindowIconsSeenFromAnotherProcess)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine answers WM_GETICON from another process with no icon; Windows gives the "
                        "window's icon (the window's icons are checked in-process by SymbolTest)";
    RunSymbolSteps(true);
}

// The unit tests of bild use the same folder at the same time: only this test's own
// names are removed, and the folder only when it is empty.
TEST_P(Bild, PageStoresPicturesInThePicturesFolder)
{
    std::wstring folder = PictureFolder();
    DeleteFileW((folder + L"\\e2e-bild.png").c_str());
    DeleteFileW((folder + L"\\e2e-leer").c_str());
    RemoveDirectoryW(folder.c_str());
    ProgramRun run;
    run.WritePage("function b(name, data) { return geraet.bild(name, data) ? 'T' : 'F'; }\n"
                  "log('bild ' + b('e2e-bild.png', 'AAECAw==') + b('e2e-bild.png', 'BAUG') + b('e2e-leer', '') +"
                  " b('', 'AAE=') + b('a/e2e.png', 'AAE=') + b('..\\\\e2e.png', 'AAE=') + b('CON', 'AAE=') +"
                  " b('nul.png', 'AAE=') + b('.', 'AAE=') + b('..', 'AAE=') + b('e2e?.png', 'AAE=') +"
                  " b('e2e-bild.png.', 'AAE=') + b('e2e-bild.png ', 'AAE='));\n");
    ASSERT_TRUE(run.Start());
    EXPECT_EQ("page bild TTTFFFFFFFFFF", run.WaitForLog("page bild")) << run.LogText();
    bool ok = false;
    EXPECT_EQ(std::string("\x04\x05\x06"), ReadTestFile(folder + L"\\e2e-bild.png", &ok))
        << "replaced, and not again under the name with a dot or a space at the end";
    EXPECT_TRUE(ok);
    std::string empty = ReadTestFile(folder + L"\\e2e-leer", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(0u, empty.size());
    EXPECT_FALSE(FileExists(folder + L"\\e2e-bild.png.new"));
    EXPECT_FALSE(FileExists(folder + L"\\a"));
    EXPECT_FALSE(FileExists(folder + L"\\..\\e2e.png"));
    run.CloseAndExpectExitZero();
    DeleteFileW((folder + L"\\e2e-bild.png").c_str());
    DeleteFileW((folder + L"\\e2e-leer").c_str());
}

} // namespace

namespace {

// The DOS edition's executable has the host's own file name: the running program must
// never be listed or imported as the game, while the game's own copy is.
TEST_P(Dateien, TheRunningProgramIsNotTakenForTheDosEdition)
{
    ProgramRun run;
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Spiel\\VANTOREL.EXE"), "dos game"));
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Spiel\\SHARED.DAT"), "shared"));
    run.WritePage("function ordnerDa() { log('nachher ' + geraet.dateien()); }\n"
                  "log('vorher ' + geraet.dateien());\n");
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", run.Folder()}}));
    std::string before = run.WaitForLog("page vorher");
    std::string escaped = Narrow(JsonPath(run.Folder()));
    // Both finds, in whatever order the folder search gives them, and not the host itself.
    EXPECT_NE(std::string::npos, before.find("\"" + escaped + "\\\\Spiel\\\\SHARED.DAT\"")) << run.LogText();
    EXPECT_NE(std::string::npos, before.find("\"" + escaped + "\\\\Spiel\\\\VANTOREL.EXE\"")) << run.LogText();
    EXPECT_EQ(std::string::npos, before.find("\"" + escaped + "\\\\Vantorel.exe\"")) << run.LogText();
    EXPECT_EQ(2, std::count(before.begin(), before.end(), ',') + 1) << before;

    // Importing the program folder itself takes the game's copy, not the host.
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_APP_PICKFOLDER, 0, 0);
    std::string after = run.WaitForLog("page nachher");
    EXPECT_NE(std::string::npos, after.find("Game\\\\dos\\\\VANTOREL.EXE")) << after;
    EXPECT_EQ("dos game", ReadTestFile(run.PathOf(L"Game\\dos\\VANTOREL.EXE")));
    run.CloseAndExpectExitZero();
}

} // namespace

namespace {

// Copies of the program under the DOS executable's name, in any spelling and folder, are
// recognised by their version block and never listed or imported as the game.
TEST_P(Dateien, CopiesOfTheProgramAreNotTakenForTheDosEdition)
{
    ProgramRun run;
    const wchar_t* const copies[] = {L"Alt\\VANTOREL.EXE", L"kopie\\vantorel.exe", L"Spiele\\tief\\Vantorel.Exe"};
    for (const wchar_t* copy : copies) {
        std::wstring path = run.PathOf(copy);
        ASSERT_TRUE(WriteTestFile(path, "")) << Narrow(path);
        ASSERT_TRUE(CopyFileW(run.PathOf(L"Vantorel.exe").c_str(), path.c_str(), FALSE)) << Narrow(path);
    }
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"kopie\\SHARED.DAT"), "beside a copy"));
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Echt\\VANTOREL.EXE"), "dos game"));
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Echt\\LANGUAGE.DAT"), "language"));
    run.WritePage("function ordnerDa() { log('nachher ' + geraet.dateien()); }\n"
                  "log('vorher ' + geraet.dateien());\n");
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", run.Folder()}}));
    std::string before = run.WaitForLog("page vorher");
    std::string escaped = Narrow(JsonPath(run.Folder()));
    for (const char* found : {"Echt\\\\VANTOREL.EXE", "Echt\\\\LANGUAGE.DAT", "kopie\\\\SHARED.DAT"})
        EXPECT_NE(std::string::npos, before.find("\"" + escaped + "\\\\" + found + "\"")) << found << "\n" << before;
    EXPECT_EQ(3, std::count(before.begin(), before.end(), ',') + 1) << before;

    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    PostMessageW(window, WM_APP_PICKFOLDER, 0, 0);
    std::string after = run.WaitForLog("page nachher");
    EXPECT_EQ((std::set<std::wstring>{L"VANTOREL.EXE", L"LANGUAGE.DAT"}), FolderNames(run.PathOf(L"Game\\dos")))
        << after;
    EXPECT_TRUE(ReadTestFile(run.PathOf(L"Game\\dos\\VANTOREL.EXE")) == "dos game");
    EXPECT_FALSE(FileExists(run.PathOf(L"Game\\windows")));
    run.CloseAndExpectExitZero();
}

} // namespace

namespace {

// Writes bytes over the file at path in place (the same file, the same size when bytes has
// its size) and gives it the last write time written.
bool OverwriteInPlace(const std::wstring& path, const std::string& bytes, const FILETIME& written)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size() &&
              SetEndOfFile(file) && SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    return ok;
}

// A search remembers whether a file is a copy of the program, but only for as long as the
// file stays the same: changed in place (same file, same size, another last write time),
// it is judged again, either way.
TEST_P(Dateien, AFileChangedSinceTheLastSearchIsJudgedAgain)
{
    ProgramRun run;
    bool ok = false;
    std::string program = ReadTestFile(run.PathOf(L"Vantorel.exe"), &ok);
    ASSERT_TRUE(ok);
    std::string game(program.size(), 'g');
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Kopie\\VANTOREL.EXE"), program));
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Spiel\\VANTOREL.EXE"), game)) << "the game's, of the program's size";
    ASSERT_TRUE(WriteTestFile(run.PathOf(L"Bleibt\\VANTOREL.EXE"), program));
    // Each WM_APP_PICKFOLDER imports the empty folder and searches again.
    run.WritePage("var schritt = 0;\n"
                  "function ordnerDa() { schritt++; log('suche' + schritt + ' ' + geraet.dateien()); }\n"
                  "log('suche0 ' + geraet.dateien());\n");
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", run.PathOf(L"leer")}}));
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    std::string escaped = Narrow(JsonPath(run.Folder()));
    auto listed = [&](const std::string& found, const char* folder) {
        return found.find("\"" + escaped + "\\\\" + folder + "\\\\VANTOREL.EXE\"") != std::string::npos;
    };
    struct Step {
        const char* what;
        bool copyListed, gameListed;
    } steps[] = {
        {"as made", false, true},
        {"searched again, nothing changed", false, true},
        {"the copy and the game's file swapped their bytes in place", true, false},
    };
    SYSTEMTIME later = {2031, 5, 0, 7, 12, 0, 0, 0};
    FILETIME changed;
    ASSERT_TRUE(SystemTimeToFileTime(&later, &changed));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(steps[i].what);
        if (i == 2) {
            ASSERT_TRUE(OverwriteInPlace(run.PathOf(L"Kopie\\VANTOREL.EXE"), game, changed));
            ASSERT_TRUE(OverwriteInPlace(run.PathOf(L"Spiel\\VANTOREL.EXE"), program, changed));
        }
        if (i > 0)
            PostMessageW(window, WM_APP_PICKFOLDER, 0, 0);
        std::string found = run.WaitForLog("page suche" + std::to_string(i));
        ASSERT_NE("", found) << run.LogText();
        EXPECT_EQ(steps[i].copyListed, listed(found, "Kopie")) << found;
        EXPECT_EQ(steps[i].gameListed, listed(found, "Spiel")) << found;
        EXPECT_FALSE(listed(found, "Bleibt")) << found;
    }
    run.CloseAndExpectExitZero();
}

} // namespace
