// Game installation on real folder trees: the import of a chosen folder and legeAb.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "bridge/device.h"
#include "command_call.h"
#include "gamefiles/gamefiles.h"
#include "scratch.h"
#include "script_host.h"

namespace {

class GameInstall : public testing::Test {
protected:
    void SetUp() override
    {
        program = MakeScratchFolder();
        chosen = program + L"\\chosen";
        windows = program + L"\\Game\\windows";
        dos = program + L"\\Game\\dos";
        g_foundCount = 0;
    }
    void TearDown() override { g_foundCount = 0; }

    void File(const std::wstring& path, const std::string& bytes)
    {
        ASSERT_TRUE(WriteTestFile(path, bytes)) << Narrow(path);
    }
    // Names and contents of the files in folder; "<missing>" when the folder does not exist.
    std::set<std::string> Contents(const std::wstring& folder)
    {
        std::set<std::string> files;
        if (GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            return {"<missing>"};
        for (const std::wstring& name : FolderNames(folder))
            files.insert(Narrow(name) + "=" + ReadTestFile(folder + L"\\" + name));
        return files;
    }
    bool LegeAb(const std::wstring& first, const std::wstring& second)
    {
        return CallBoolCommand(CommandLegeAb, first, second);
    }

    std::wstring program, chosen, windows, dos;
};

std::string Show(const std::set<std::string>& files)
{
    std::string text;
    for (const std::string& f : files)
        text += " [" + f + "]";
    return text.empty() ? " (empty)" : text;
}

// The folder holds exactly the files given as "name=content".
#define EXPECT_FILES(folder, ...)                                                                      \
    do {                                                                                               \
        std::set<std::string> got_ = Contents(folder);                                                 \
        EXPECT_EQ(std::set<std::string>({__VA_ARGS__}), got_) << Narrow(folder) << " holds" << Show(got_); \
    } while (0)

TEST_F(GameInstall, BothExecutablesSideBySideAreTheWindowsEdition)
{
    File(chosen + L"\\Spiel\\WOKRU.EXE", "w");
    File(chosen + L"\\Spiel\\vantorel.exe", "v");
    File(chosen + L"\\Spiel\\Shared.Dat", "s");
    File(chosen + L"\\Spiel\\HCEOKRU.NDX", "h");
    File(chosen + L"\\Spiel\\extra.zip", "z");   // archives are listed, never copied
    File(chosen + L"\\Spiel\\readme.txt", "r");
    File(chosen + L"\\Spiel\\sub\\LANGUAGE.DAT", "l"); // not beside the executable
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=w", "vantorel.exe=v", "Shared.Dat=s", "HCEOKRU.NDX=h");
    EXPECT_FALSE(FileExists(dos));
    // The table now holds the chosen folder's finds, which datei reads.
    EXPECT_EQ(6, g_foundCount);
}

std::vector<std::pair<ULONGLONG, ULONGLONG>> g_progress;
void RecordProgress(ULONGLONG copied, ULONGLONG total)
{
    g_progress.push_back({copied, total});
}

TEST_F(GameInstall, ProgressCountsTheBytesOfTheCopiedFilesOnly)
{
    File(chosen + L"\\win\\WOKRU.EXE", "wwww");
    File(chosen + L"\\win\\readme.txt", "not copied");
    File(chosen + L"\\dos\\VANTOREL.EXE", "vv");
    File(chosen + L"\\dos\\SHARED.DAT", "sss");
    g_progress.clear();
    ImportGameFolder(chosen.c_str(), RecordProgress);
    ASSERT_GE(g_progress.size(), 2u);
    EXPECT_EQ(0u, g_progress.front().first) << "told before the first copy";
    ULONGLONG last = 0;
    for (const auto& step : g_progress) {
        EXPECT_EQ(9u, step.second);
        EXPECT_GE(step.first, last) << "progress never goes back";
        last = step.first;
    }
    EXPECT_EQ(9u, g_progress.back().first);
}

TEST_F(GameInstall, EditionsInTwoSubfoldersGiveBothPasses)
{
    File(chosen + L"\\win\\wokru.exe", "w");
    File(chosen + L"\\win\\LANGUAGE.NDX", "wl");
    File(chosen + L"\\dos\\VANTOREL.EXE", "v");
    File(chosen + L"\\dos\\LANGUAGE.NDX", "dl");
    File(chosen + L"\\dos\\SHARED.NDX", "ds");
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "wokru.exe=w", "LANGUAGE.NDX=wl");
    EXPECT_FILES(dos, "VANTOREL.EXE=v", "LANGUAGE.NDX=dl", "SHARED.NDX=ds");
}

TEST_F(GameInstall, OfTwoWindowsExecutablesTheFirstFoundIsTaken)
{
    File(chosen + L"\\a\\WOKRU.EXE", "a");
    File(chosen + L"\\a\\SHARED.DAT", "as");
    File(chosen + L"\\b\\WOKRU.EXE", "b");
    File(chosen + L"\\b\\HCEOKRU.DAT", "bh");
    // A DOS executable beside either Windows one is never the DOS edition.
    File(chosen + L"\\b\\VANTOREL.EXE", "bv");
    ImportGameFolder(chosen.c_str(), NULL);
    // Which of a and b comes first is the directory search's order.
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((chosen + L"\\*").c_str(), &entry);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    std::wstring first;
    do {
        if (entry.cFileName[0] != L'.' && first.empty())
            first = entry.cFileName;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    if (first == L"a")
        EXPECT_FILES(windows, "WOKRU.EXE=a", "SHARED.DAT=as");
    else
        EXPECT_FILES(windows, "WOKRU.EXE=b", "HCEOKRU.DAT=bh", "VANTOREL.EXE=bv");
    EXPECT_FALSE(FileExists(dos));
}

TEST_F(GameInstall, ReadOnlySourcesGiveWritableCopies)
{
    File(chosen + L"\\WOKRU.EXE", "one");
    File(chosen + L"\\SHARED.DAT", "one");
    for (const wchar_t* name : {L"\\WOKRU.EXE", L"\\SHARED.DAT"})
        ASSERT_TRUE(SetFileAttributesW((chosen + name).c_str(), FILE_ATTRIBUTE_READONLY));
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=one", "SHARED.DAT=one");
    for (const wchar_t* name : {L"\\WOKRU.EXE", L"\\SHARED.DAT"}) {
        DWORD attributes = GetFileAttributesW((windows + name).c_str());
        EXPECT_EQ(0u, attributes & FILE_ATTRIBUTE_READONLY) << Narrow(name) << " attributes " << attributes;
    }

    // A second import of the changed folder replaces every copy; what else is there stays.
    for (const wchar_t* name : {L"\\WOKRU.EXE", L"\\SHARED.DAT"}) {
        SetFileAttributesW((chosen + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        File(chosen + name, "two");
        SetFileAttributesW((chosen + name).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    File(windows + L"\\LANGUAGE.DAT", "kept");
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=two", "SHARED.DAT=two", "LANGUAGE.DAT=kept");
    for (const wchar_t* name : {L"\\WOKRU.EXE", L"\\SHARED.DAT"})
        SetFileAttributesW((chosen + name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(GameInstall, NothingToImport)
{
    struct Case {
        const char* what;
        std::wstring file; // empty: an empty folder
    } cases[] = {
        {"only archives", L"\\game.zip"},
        {"only data files", L"\\SHARED.DAT"},
        {"executable too deep", L"\\1\\2\\3\\4\\5\\WOKRU.EXE"},
        {"executable in Saves", L"\\Saves\\WOKRU.EXE"},
        {"missing folder", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeScratchFolder();
        if (!c.file.empty())
            File(chosen + c.file, "x");
        ImportGameFolder(chosen.c_str(), NULL);
        EXPECT_TRUE(FileExists(program + L"\\Game"));
        EXPECT_FALSE(FileExists(windows));
        EXPECT_FALSE(FileExists(dos));
    }
}

TEST_F(GameInstall, ImportedFilesAreWhatDateienFindsFirst)
{
    File(chosen + L"\\WOKRU.EXE", "Zm9v");
    ImportGameFolder(chosen.c_str(), NULL);
    ASSERT_TRUE(CallTextCommand(CommandDatei, chosen + L"\\WOKRU.EXE")) << "the import's table is read by datei";
    std::unique_ptr<std::wstring> listed = CallTextCommand(CommandDateien, L"");
    ASSERT_TRUE(listed);
    std::wstring json = *listed;
    EXPECT_EQ(L"[\"" + JsonPath(program + L"\\Game\\windows\\WOKRU.EXE") + L"\"]", json);
}

TEST_F(GameInstall, LegeAbPrefixesAndNames)
{
    struct Case {
        const wchar_t* first;
        bool stored;
        const wchar_t* file; // relative to Game
    } cases[] = {
        {L"windows/WOKRU.EXE", true, L"windows\\WOKRU.EXE"},
        {L"windows/shared.dat", true, L"windows\\shared.dat"},
        {L"dos/VANTOREL.EXE", true, L"dos\\VANTOREL.EXE"},
        {L"dos/Language.Ndx", true, L"dos\\Language.Ndx"},
        {L"Windows/WOKRU.EXE", false, nullptr},
        {L"DOS/VANTOREL.EXE", false, nullptr},
        {L"windows\\WOKRU.EXE", false, nullptr},
        {L"WOKRU.EXE", false, nullptr},
        {L"dos/game.zip", false, nullptr},
        {L"dos/sub/SHARED.DAT", false, nullptr},
        {L"dos/..\\SHARED.DAT", false, nullptr},
        {L"windows/", false, nullptr},
        {L"windows/readme.txt", false, nullptr},
        {L"", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.first));
        MakeScratchFolder();
        EXPECT_EQ(c.stored, LegeAb(c.first, L"Zm9v\r\nYmFy"));
        if (c.stored) {
            bool ok = false;
            EXPECT_EQ("foobar", ReadTestFile(program + L"\\Game\\" + c.file, &ok));
            EXPECT_TRUE(ok);
            // Exactly that name, in the letter case of the call.
            std::wstring folder = program + L"\\Game\\" + std::wstring(c.file).substr(0, std::wstring(c.file).find(L'\\'));
            std::wstring name = std::wstring(c.file).substr(std::wstring(c.file).find(L'\\') + 1);
            EXPECT_FILES(folder, Narrow(name) + "=foobar");
        } else {
            // Refused before anything is created.
            EXPECT_FALSE(FileExists(program + L"\\Game"));
        }
    }
}

TEST_F(GameInstall, LegeAbData)
{
    // An empty text stores an empty file; a second call replaces the first.
    EXPECT_TRUE(LegeAb(L"dos/SHARED.DAT", L""));
    EXPECT_FILES(dos, "SHARED.DAT=");
    EXPECT_TRUE(LegeAb(L"dos/SHARED.DAT", L"Zg=="));
    EXPECT_FILES(dos, "SHARED.DAT=f");
    // Text without alphabet characters is no data, not a failure.
    EXPECT_TRUE(LegeAb(L"windows/HCEOKRU.DAT", L"!"));
    EXPECT_FILES(windows, "HCEOKRU.DAT=");
}

TEST_F(GameInstall, LegeAbFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(LegeAb(L"windows/WOKRU.EXE", L"b2xk"));
    // A target held open by another program without delete sharing cannot be replaced.
    HANDLE holder = CreateFileW((windows + L"\\WOKRU.EXE").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_FALSE(LegeAb(L"windows/WOKRU.EXE", L"bmV3"));
    CloseHandle(holder);
    EXPECT_EQ("old", ReadTestFile(windows + L"\\WOKRU.EXE"));
    EXPECT_EQ(std::set<std::wstring>{L"WOKRU.EXE"}, FolderNames(windows)) << "a temporary left behind";
    // A file where Game should be: nothing can be stored.
    MakeScratchFolder();
    File(program + L"\\Game", "in the way");
    EXPECT_FALSE(LegeAb(L"dos/SHARED.DAT", L"Zm9v"));
}

TEST_F(GameInstall, LegeAbFromScript)
{
    ScriptHost* host = ScriptHostCreate(SCRIPT_JSCRIPT);
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(ScriptHostAddObject(host, L"geraet", &g_deviceObject));
    VARIANT value;
    ASSERT_TRUE(ScriptHostEvaluate(host, L"geraet.legeAb('windows/WOKRU.EXE', 'Zm9vYmFy') && "
                                         L"!geraet.legeAb('windows/x.zip', 'Zm9v') && "
                                         // A page's slip must not empty a game file.
                                         L"!geraet.legeAb('windows/WOKRU.EXE') && "
                                         L"!geraet.legeAb('windows/WOKRU.EXE', 5) && "
                                         L"!geraet.legeAb('windows/WOKRU.EXE', null)",
                                   &value))
        << Narrow(ScriptHostLastError(host));
    EXPECT_EQ(VT_BOOL, V_VT(&value));
    EXPECT_EQ(VARIANT_TRUE, V_BOOL(&value));
    EXPECT_FILES(windows, "WOKRU.EXE=foobar");
    ScriptHostDestroy(host);
}

} // namespace
