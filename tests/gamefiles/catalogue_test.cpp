// The game file catalogue on real folder trees in a scratch program folder: names,
// search rules, the found-file table, dateien and datei, also through a script engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "bridge/device.h"
#include "command_call.h"
#include "gamefiles/foundfiles.h"
#include "gamefiles/gamefiles.h"
#include "scratch.h"
#include "script_host.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"
#include "unix_shell.h"

namespace {

// The JSON list of dateien back into paths; fails the test on any other form.
std::vector<std::wstring> ParseList(const std::wstring& json)
{
    std::vector<std::wstring> paths;
    EXPECT_GE(json.size(), 2u) << Narrow(json);
    if (json.size() < 2 || json.front() != L'[' || json.back() != L']') {
        ADD_FAILURE() << "not a list: " << Narrow(json);
        return paths;
    }
    size_t i = 1;
    while (i < json.size() - 1) {
        if (!paths.empty()) {
            EXPECT_EQ(L',', json[i]) << "at " << i << " of " << Narrow(json);
            ++i;
        }
        EXPECT_EQ(L'"', json[i]) << "at " << i << " of " << Narrow(json);
        std::wstring path;
        for (++i; i < json.size() && json[i] != L'"'; ++i) {
            if (json[i] == L'\\') {
                ++i;
                EXPECT_EQ(L'\\', json[i]) << "lone backslash in " << Narrow(json);
            }
            path += json[i];
        }
        ++i;
        paths.push_back(path);
    }
    return paths;
}

std::set<std::wstring> AsSet(const std::vector<std::wstring>& paths)
{
    return std::set<std::wstring>(paths.begin(), paths.end());
}

std::string Show(const std::set<std::wstring>& paths)
{
    std::string text;
    for (const std::wstring& p : paths)
        text += "\n  " + Narrow(p);
    return text.empty() ? " (none)" : text;
}

class GameCatalogue : public testing::Test {
protected:
    void SetUp() override
    {
        program = MakeScratchFolder();
        game = program + L"\\Game";
        EmptyFoundFiles();
    }
    void TearDown() override { EmptyFoundFiles(); }

    std::wstring File(const std::wstring& path, const std::string& bytes = "data")
    {
        EXPECT_TRUE(WriteTestFile(path, bytes)) << Narrow(path);
        return path;
    }
    // dateien as the dispatch runs it, parsed.
    std::vector<std::wstring> Dateien(std::wstring* json = nullptr)
    {
        std::unique_ptr<std::wstring> text = CallTextCommand(CommandDateien, L"");
        EXPECT_TRUE(text) << "dateien gave null";
        if (!text)
            return {};
        if (json)
            *json = *text;
        return ParseList(*text);
    }
    // datei as the dispatch runs it: null as nullptr, otherwise the text.
    std::unique_ptr<std::wstring> Datei(const std::wstring& path) { return CallTextCommand(CommandDatei, path); }
    std::set<std::wstring> Table()
    {
        std::set<std::wstring> rows;
        for (int i = 0; i < FoundFileCount(); ++i)
            rows.insert(FoundFile(i));
        return rows;
    }

    std::wstring program, game;
};

TEST(GameFileNames, Classes)
{
    struct Case {
        const wchar_t* name;
        int fileClass;
    } cases[] = {
        {L"WOKRU.EXE", FILE_CLASS_GAME},     {L"wokru.exe", FILE_CLASS_GAME},
        {L"HceOkru.Dat", FILE_CLASS_GAME},   {L"hceokru.ndx", FILE_CLASS_GAME},
        {L"shared.dat", FILE_CLASS_GAME},    {L"SHARED.ndx", FILE_CLASS_GAME},
        {L"Vantorel.exe", FILE_CLASS_GAME},  {L"language.DAT", FILE_CLASS_GAME},
        {L"LANGUAGE.NDX", FILE_CLASS_GAME},  {L"a.zip", FILE_CLASS_ZIP},
        {L"Game.ZIP", FILE_CLASS_ZIP},       {L"x.Zip", FILE_CLASS_ZIP},
        {L".zip", FILE_CLASS_OTHER},         {L"zip", FILE_CLASS_OTHER},
        {L"a.zipx", FILE_CLASS_OTHER},       {L"WOKRU.EXE.bak", FILE_CLASS_OTHER},
        {L"WOKRU.EX", FILE_CLASS_OTHER},     {L"", FILE_CLASS_OTHER},
        {L"WOKRU", FILE_CLASS_OTHER},        {L"sub\\WOKRU.EXE", FILE_CLASS_OTHER},
        // Only ASCII letters fold: a dotless i (U+0131) or a fullwidth letter is another name.
        {L"WOKRU.EX\x0130", FILE_CLASS_OTHER}, {L"shared.dat\x00A0", FILE_CLASS_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        EXPECT_EQ(c.fileClass, ClassifyGameFile(c.name));
    }
    ASSERT_EQ(8, GAME_FILE_NAME_COUNT);
    EXPECT_STREQ(L"WOKRU.EXE", GAME_FILE_NAMES[0]);
    EXPECT_STREQ(L"VANTOREL.EXE", GAME_FILE_NAMES[5]);
}

TEST(GameFileNames, FoldersCompareByTheirFolderPart)
{
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {L"C:\\g\\WOKRU.EXE", L"C:\\g\\shared.dat", true},
        // Rows of one folder share its spelling; other letter case is another folder.
        {L"C:\\G\\x", L"c:\\g\\y", false},
        {L"C:\\g\\Spiel\\x", L"C:\\g\\SPIEL\\y", false},
        {L"C:\\g\\x", L"C:\\g\\sub\\x", false},
        {L"C:\\g1\\x", L"C:\\g2\\x", false},
        {L"C:\\gg\\x", L"C:\\g\\x", false},
        {L"C:\\\x00C4\\x", L"C:\\\x00E4\\x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.a) + " / " + Narrow(c.b));
        EXPECT_EQ(c.same, InSameFolder(c.a, c.b) != FALSE);
        EXPECT_EQ(c.same, InSameFolder(c.b, c.a) != FALSE);
    }
}

TEST_F(GameCatalogue, SearchRulesOnARealTree)
{
    std::set<std::wstring> expected = {
        File(game + L"\\windows\\WOKRU.EXE"),
        File(game + L"\\windows\\shared.dat"),
        File(game + L"\\old.zip"),
        File(game + L"\\1\\2\\3\\4\\HCEOKRU.NDX"),
        File(game + L"\\savesx\\LANGUAGE.DAT"),
        File(game + L"\\wwwx\\LANGUAGE.NDX"),
    };
    // Not taken: too deep, in skipped folders (any letter case, any level), leading dots,
    // other names.
    File(game + L"\\1\\2\\3\\4\\5\\SHARED.NDX");
    File(game + L"\\SAVES\\WOKRU.EXE");
    File(game + L"\\1\\saves\\a.zip");
    File(game + L"\\wWw\\WOKRU.EXE");
    File(game + L"\\1\\2\\WWW\\b.zip");
    File(game + L"\\.hidden\\WOKRU.EXE");
    File(game + L"\\.WOKRU.EXE");
    File(game + L"\\.old.zip");
    File(game + L"\\.zip");
    File(game + L"\\readme.txt");
    File(game + L"\\WOKRU.EXE.bak");
    // A folder named like a game file is entered, never listed.
    CreateDirectoryW((game + L"\\SHARED.NDX").c_str(), nullptr);
    expected.insert(File(game + L"\\SHARED.NDX\\VANTOREL.EXE"));

    std::wstring json;
    std::vector<std::wstring> listed = Dateien(&json);
    EXPECT_EQ(expected, AsSet(listed)) << "listed:" << Show(AsSet(listed)) << "\nexpected:" << Show(expected);
    EXPECT_EQ(listed.size(), AsSet(listed).size()) << Narrow(json);
    EXPECT_EQ(int(listed.size()), FoundFileCount());
}

TEST_F(GameCatalogue, TableIsDepthFirstInDirectoryOrder)
{
    File(game + L"\\a\\x\\a.zip");
    File(game + L"\\a\\b.zip");
    File(game + L"\\b\\c.zip");
    File(game + L"\\d.zip");
    // The order the directory search gives, followed by hand.
    std::vector<std::wstring> order;
    std::function<void(const std::wstring&)> walk = [&](const std::wstring& folder) {
        WIN32_FIND_DATAW entry;
        HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        ASSERT_NE(INVALID_HANDLE_VALUE, search);
        do {
            std::wstring name = entry.cFileName;
            if (name[0] == L'.')
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                walk(folder + L"\\" + name);
            else
                order.push_back(folder + L"\\" + name);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    };
    walk(game);
    EXPECT_EQ(order, Dateien());
}

TEST_F(GameCatalogue, SizeLimit)
{
    CreateDirectoryW(game.c_str(), nullptr);
    CreateDirectoryW((game + L"\\fits").c_str(), nullptr);
    CreateDirectoryW((game + L"\\over").c_str(), nullptr);
    CreateDirectoryW((game + L"\\huge").c_str(), nullptr);
    ASSERT_TRUE(MakeSparseFile(game + L"\\fits\\HCEOKRU.DAT", 31457279));
    ASSERT_TRUE(MakeSparseFile(game + L"\\over\\HCEOKRU.DAT", 31457280));
    // Beyond 4 GiB only the high half of the size is set.
    ASSERT_TRUE(MakeSparseFile(game + L"\\huge\\SHARED.DAT", 0x100000000ull + 10));
    std::set<std::wstring> expected = {game + L"\\fits\\HCEOKRU.DAT"};
    EXPECT_EQ(expected, AsSet(Dateien()));
}

TEST_F(GameCatalogue, PathLengthBoundary)
{
    // A folder of exactly 200 units below Game; names of 52 units reach the limit, 53 pass it.
    std::wstring folder = game + L"\\";
    ASSERT_LT(folder.size(), 150u) << "scratch folder too long for this test";
    folder += std::wstring(200 - folder.size(), L'f');
    ASSERT_EQ(200u, folder.size());
    std::wstring examined = folder + L"\\" + std::wstring(48, L'a') + L".zip";
    std::wstring skipped = folder + L"\\" + std::wstring(49, L'b') + L".zip";
    File(examined);
    File(skipped);
    std::set<std::wstring> expected = {examined};
    std::set<std::wstring> listed = AsSet(Dateien());
    EXPECT_EQ(expected, listed) << Show(listed);
    EXPECT_EQ(253u, examined.size());
}

TEST_F(GameCatalogue, FourHundredRowsAtMost)
{
    for (int i = 0; i < 401; ++i)
        File(game + L"\\many\\" + std::to_wstring(i) + L".zip");
    // The first 400 in the order the directory search gives them are kept, the last dropped.
    std::vector<std::wstring> order;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((game + L"\\many\\*").c_str(), &entry);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    do {
        if (entry.cFileName[0] != L'.')
            order.push_back(game + L"\\many\\" + entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    ASSERT_EQ(401u, order.size());
    order.pop_back();
    EXPECT_EQ(order, Dateien());
    EXPECT_EQ(400, FoundFileCount());
    // A full table does not end a search early for its caller, and appending stops.
    ScanGameFiles(game.c_str(), 4);
    EXPECT_EQ(400, FoundFileCount());
    EXPECT_EQ(order.back(), std::wstring(FoundFile(399)));
}

// Creates a file of that name on disk even where the name opens a device: through a path
// that Windows takes literally, or else through Wine's Unix file system. False on failure.
bool MakeFileUnderDeviceName(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        bool disk = GetFileType(file) == FILE_TYPE_DISK;
        DWORD written = 0;
        bool ok = disk && WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
        CloseHandle(file);
        if (disk)
            return ok;
    }
    // The folder's Unix path: Wine gives none for a name that opens a device.
    size_t slash = path.rfind(L'\\');
    std::string folder = UnixPathOf(path.substr(0, slash));
    return !folder.empty() && RunUnixShell("printf %s " + ShellQuoted(bytes) + " > " +
                                           ShellQuoted(folder + "/" + Narrow(path.substr(slash + 1))));
}

TEST_F(GameCatalogue, NamesThatOpenDevicesAreNotListed)
{
    CreateDirectoryW(game.c_str(), nullptr);
    CreateDirectoryW((game + L"\\dos").c_str(), nullptr);
    const wchar_t* const devices[] = {L"aux.zip", L"com1.zip", L"nul.zip", L"CON.ZIP", L"Prn.zip", L"lpt9.zip",
                                      L"nul.tar.zip", L"com\x00B9.zip", L"CONIN$.zip", L"conout$.ZIP",
                                      L"Conin$ .zip"};
    for (const wchar_t* name : devices)
        ASSERT_TRUE(MakeFileUnderDeviceName(game + L"\\dos\\" + name, "zip")) << Narrow(name);
    // Names that only begin like a device are files.
    std::set<std::wstring> expected = {File(game + L"\\dos\\auxiliary.zip"), File(game + L"\\dos\\com10.zip"),
                                       File(game + L"\\dos\\nul_.zip"), File(game + L"\\dos\\SHARED.DAT")};
    std::set<std::wstring> listed = AsSet(Dateien());
    EXPECT_EQ(expected, listed) << Show(listed);
    EXPECT_EQ(nullptr, Datei(game + L"\\dos\\aux.zip"));
    // The scratch folder's removal would meet the devices instead of these files.
    for (const wchar_t* name : devices)
        if (!DeleteFileW((L"\\\\?\\" + game + L"\\dos\\" + name).c_str()))
            RunUnixShell("rm -f " + ShellQuoted(UnixPathOf(game + L"\\dos") + "/" + Narrow(name)));
}

// A symbolic link to a file: Windows's own, or (under Wine, whose call makes none) a Unix
// link, which Wine lists with its target's size.
bool MakeFileLink(const std::wstring& link, const std::wstring& target)
{
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    std::string unixLink = UnixPathOf(link), unixTarget = UnixPathOf(target);
    return !unixLink.empty() && RunUnixShell("ln -sf " + ShellQuoted(unixTarget) + " " + ShellQuoted(unixLink));
}

TEST_F(GameCatalogue, LinksAreListedWithTheSizeOfTheirTarget)
{
    std::wstring small = File(program + L"\\elsewhere\\small", "data");
    std::wstring big = program + L"\\elsewhere\\big";
    ASSERT_TRUE(MakeSparseFile(big, MAX_GAME_FILE_SIZE + 1ull));
    CreateDirectoryW(game.c_str(), nullptr);
    for (const wchar_t* folder : {L"\\a", L"\\b", L"\\c"})
        CreateDirectoryW((game + folder).c_str(), nullptr);
    std::wstring toSmall = game + L"\\a\\SHARED.DAT";
    if (!MakeFileLink(toSmall, small))
        GTEST_SKIP() << "this system lets the test make no symbolic link (Windows without developer mode)";
    ASSERT_TRUE(MakeFileLink(game + L"\\b\\SHARED.DAT", big));
    ASSERT_TRUE(MakeFileLink(game + L"\\c\\SHARED.DAT", program + L"\\elsewhere\\missing"));
    std::set<std::wstring> expected = {toSmall};
    std::set<std::wstring> listed = AsSet(Dateien());
    EXPECT_EQ(expected, listed) << Show(listed);
    std::unique_ptr<std::wstring> text = Datei(toSmall);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(L"ZGF0YQ==", *text);
}

TEST_F(GameCatalogue, ProgramFolderIsTheFallback)
{
    std::wstring inProgram = File(program + L"\\Spiel\\1\\2\\WOKRU.EXE");
    File(program + L"\\Spiel\\1\\2\\3\\SHARED.DAT"); // four levels below the program folder
    File(program + L"\\Saves\\a.zip");
    File(program + L"\\www\\b.zip");
    std::wstring topLevel = File(program + L"\\c.zip");

    // No Game at all, then an empty Game: the program folder is searched down to three levels.
    std::set<std::wstring> fallback = {inProgram, topLevel};
    EXPECT_EQ(fallback, AsSet(Dateien()));
    File(game + L"\\windows\\readme.txt");
    EXPECT_EQ(fallback, AsSet(Dateien()));

    // Any find in Game, and the program folder is not looked at.
    std::wstring inGame = File(game + L"\\windows\\shared.ndx");
    std::set<std::wstring> fromGame = {inGame};
    EXPECT_EQ(fromGame, AsSet(Dateien()));
}

TEST_F(GameCatalogue, JsonDoublesEveryBackslash)
{
    std::wstring json;
    EXPECT_TRUE(Dateien(&json).empty());
    EXPECT_EQ(L"[]", json);

    std::wstring one = File(game + L"\\windows\\WOKRU.EXE");
    Dateien(&json);
    EXPECT_EQ(L"[\"" + JsonPath(one) + L"\"]", json);
    EXPECT_NE(std::wstring::npos, json.find(L"\\\\Game\\\\windows\\\\WOKRU.EXE\""));

    File(game + L"\\dos\\VANTOREL.EXE");
    Dateien(&json);
    EXPECT_EQ(std::wstring::npos, json.find(L' '));
    EXPECT_EQ(4, int(std::count(json.begin(), json.end(), L'"'))) << Narrow(json);
    EXPECT_NE(std::wstring::npos, json.find(L"\",\""));
}

TEST_F(GameCatalogue, DateiReadsOnlyListedFiles)
{
    std::wstring listed = File(game + L"\\windows\\SHARED.DAT", "foobar");
    std::wstring empty = File(game + L"\\windows\\SHARED.NDX", "");
    std::wstring unlisted = File(game + L"\\windows\\notes.txt", "foobar");
    std::wstring tooDeep = File(game + L"\\1\\2\\3\\4\\5\\a.zip", "foobar");

    EXPECT_EQ(nullptr, Datei(listed)) << "before any search";
    Dateien();
    struct Case {
        const char* what;
        std::wstring path;
        const wchar_t* text; // null: a null result
    } cases[] = {
        {"listed", listed, L"Zm9vYmFy"},
        {"empty game file", empty, L""},
        {"unlisted file", unlisted, nullptr},
        {"file the search did not reach", tooDeep, nullptr},
        {"listed path in lower case", game + L"\\windows\\shared.dat", nullptr},
        {"listed folder in upper case", game + L"\\WINDOWS\\SHARED.DAT", nullptr},
        {"listed path with a trailing space", listed + L" ", nullptr},
        {"empty argument", L"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<std::wstring> text = Datei(c.path);
        if (c.text == nullptr)
            EXPECT_EQ(nullptr, text) << Narrow(*text);
        else if (text == nullptr)
            ADD_FAILURE() << "null result";
        else
            EXPECT_EQ(c.text, *text);
    }

    // A listed file that went away since the search gives null.
    ASSERT_TRUE(DeleteFileW(listed.c_str()));
    EXPECT_EQ(nullptr, Datei(listed));
}

TEST_F(GameCatalogue, DateiGivesTheWholeFileAsBase64)
{
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += static_cast<char>((i * 7919) >> 3);
    std::wstring path = File(game + L"\\dos\\LANGUAGE.DAT", bytes);
    Dateien();
    std::unique_ptr<std::wstring> text = Datei(path);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ((bytes.size() + 2) / 3 * 4, text->size());
    UINT32 length = 0;
    BYTE* back = Base64Decode(text->c_str(), &length);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(back), length) == bytes);
    free(back);
}

// datei reads in blocks: sizes around the block boundaries give exactly the text of the
// whole-buffer encoder.
TEST_F(GameCatalogue, DateiOfEverySizeAroundItsBlocksIsTheWholeFilesBase64)
{
    const UINT32 block = STREAM_BLOCK_BYTES;
    const UINT32 sizes[] = {0, 1, 2, 3, 4, block - 1, block, block + 1, block + 2, 2 * block + 3};
    std::string bytes;
    for (UINT32 i = 0; i < 2 * block + 3; ++i)
        bytes += static_cast<char>((i * 2654435761u) >> 13);
    for (UINT32 size : sizes) {
        SCOPED_TRACE(size);
        std::wstring path = File(game + L"\\windows\\SHARED.DAT", bytes.substr(0, size));
        Dateien();
        std::unique_ptr<std::wstring> text = Datei(path);
        ASSERT_NE(nullptr, text);
        BSTR expected = Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), size);
        ASSERT_NE(nullptr, expected);
        EXPECT_TRUE(std::wstring(expected, SysStringLen(expected)) == *text);
        SysFreeString(expected);
    }
}

// The size limit holds for the file that datei opens, not for what the search saw.
TEST_F(GameCatalogue, DateiRefusesAListedFileThatIsNowAboveTheLimit)
{
    std::wstring path = File(game + L"\\windows\\HCEOKRU.DAT", "x");
    Dateien();
    ASSERT_EQ(1, FoundFileCount());
    ASSERT_TRUE(MakeSparseFile(path, 40ull * 1024 * 1024));
    EXPECT_TRUE(Datei(path) == nullptr) << "a file grown to 40 MiB since the search";
    ASSERT_TRUE(MakeSparseFile(path, MAX_GAME_FILE_SIZE + 1ull));
    EXPECT_TRUE(Datei(path) == nullptr) << "one byte above the limit";
    ASSERT_TRUE(MakeSparseFile(path, MAX_GAME_FILE_SIZE));
    std::unique_ptr<std::wstring> text = Datei(path);
    ASSERT_NE(nullptr, text) << "exactly at the limit";
    EXPECT_EQ((MAX_GAME_FILE_SIZE + 2ull) / 3 * 4, text->size());

    // A link is read as its target: a larger target gives null.
    std::wstring target = program + L"\\big.bin", link = game + L"\\windows\\SHARED.DAT";
    ASSERT_TRUE(MakeSparseFile(target, MAX_GAME_FILE_SIZE + 1ull));
    if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    EmptyFoundFiles();
    AddFoundFile(link.c_str());
    EXPECT_TRUE(Datei(link) == nullptr);
}

// A file that changes size while datei reads it (another writer sharing it) gives null,
// never a text of the wrong length or content. The change is made for real, from inside
// the read: datei's open is widened to let a writer in, and the Nth read changes the file.
struct ChangingRead {
    std::wstring path;
    int changeAt;        // which ReadFile call (1 = first) finds the file changed
    LONGLONG changedSize; // the size the file has from then on
    int reads;
};
ChangingRead s_changing;
FilePlatform s_realPlatform;

HANDLE WINAPI OpenSharedWithWriters(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE templateFile)
{
    return s_realPlatform.CreateFileW(path, access, share | FILE_SHARE_WRITE, security, disposition, flags,
                                      templateFile);
}

BOOL WINAPI ReadOfAChangingFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped)
{
    if (++s_changing.reads == s_changing.changeAt) {
        HANDLE writer = CreateFileW(s_changing.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, writer);
        FILE_END_OF_FILE_INFO end;
        end.EndOfFile.QuadPart = s_changing.changedSize;
        EXPECT_TRUE(SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end));
        CloseHandle(writer);
    }
    return s_realPlatform.ReadFile(file, buffer, count, got, overlapped);
}

TEST_F(GameCatalogue, DateiOfAFileThatChangesSizeWhileReadGivesNull)
{
    const LONGLONG block = STREAM_BLOCK_BYTES;
    struct Case {
        const char* what;
        LONGLONG size;
        int changeAt;
        LONGLONG changedSize;
    } cases[] = {
        {"shrinks before the only block", 10, 1, 9},
        {"grows before the only block", 10, 1, 11},
        {"empty file grows", 0, 1, 5},
        {"shrinks before the second block", block + 1, 2, block},
        {"grows after the last block", block + 1, 3, block + 2},
        {"grows by a whole block after the last", block, 2, 2 * block},
        {"shrinks to nothing", 2 * block, 1, 0},
    };
    s_realPlatform = g_filePlatform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring path = File(game + L"\\windows\\SHARED.NDX", std::string(size_t(c.size), 'v'));
        Dateien();
        ASSERT_EQ(1, FoundFileCount());
        // Unchanged, the same file reads whole through the same hooks.
        s_changing = {path, 1000, 0, 0};
        g_filePlatform.CreateFileW = OpenSharedWithWriters;
        g_filePlatform.ReadFile = ReadOfAChangingFile;
        std::unique_ptr<std::wstring> unchanged = Datei(path);
        s_changing = {path, c.changeAt, c.changedSize, 0};
        std::unique_ptr<std::wstring> changed = Datei(path);
        int reads = s_changing.reads;
        g_filePlatform = s_realPlatform;
        ASSERT_NE(nullptr, unchanged);
        EXPECT_EQ(size_t((c.size + 2) / 3 * 4), unchanged->size());
        EXPECT_GE(reads, c.changeAt) << "the file was not changed during the read";
        EXPECT_TRUE(changed == nullptr) << "a text of " << changed->size() << " characters";
    }
}

// The page's way: JScript lists the files and reads one it was given.
TEST_F(GameCatalogue, FromScript)
{
    std::wstring path = File(game + L"\\windows\\WOKRU.EXE", "foob");
    File(game + L"\\windows\\x.zip", "z");
    ScriptHost* host = ScriptHostCreate(SCRIPT_JSCRIPT);
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(ScriptHostAddObject(host, L"geraet", &g_deviceObject));
    ASSERT_TRUE(ScriptHostExecute(host,
                                  L"var liste = eval('(' + geraet.dateien() + ')');\n"
                                  L"var exe = null;\n"
                                  L"for (var i = 0; i < liste.length; i++)\n"
                                  L"  if (/WOKRU\\.EXE$/.test(liste[i])) exe = liste[i];\n"
                                  L"var inhalt = geraet.datei(exe);\n"
                                  L"var fremd = geraet.datei(exe.toLowerCase());\n"))
        << Narrow(ScriptHostLastError(host));
    struct Case {
        const wchar_t* expression;
        std::wstring value;
    } cases[] = {
        {L"String(liste.length)", L"2"},
        {L"exe", path},
        {L"inhalt", L"Zm9vYg=="},
        {L"String(fremd === null)", L"true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.expression));
        VARIANT value;
        ASSERT_TRUE(ScriptHostEvaluate(host, c.expression, &value)) << Narrow(ScriptHostLastError(host));
        ASSERT_EQ(VT_BSTR, V_VT(&value));
        EXPECT_EQ(c.value, std::wstring(V_BSTR(&value)));
        VariantClear(&value);
    }
    ScriptHostDestroy(host);
}

// Names that other systems write (a share, Linux, old media) and that a Windows path cannot
// hold faithfully, made here from the Unix side: not listed, so the list stays valid JSON and
// no row names another file. Folders with such names are not entered.
TEST_F(GameCatalogue, NamesAWindowsPathCannotHoldAreNotListed)
{
    std::set<std::wstring> expected = {File(game + L"\\Spiel\\SHARED.DAT", "right"), File(game + L"\\ok.zip"),
                                       File(game + L"\\Spiel \x00E4\\LANGUAGE.DAT"), File(game + L"\\a.b.zip")};
    std::string unixGame = UnixPathOf(game);
    if (unixGame.empty())
        GTEST_SKIP() << "needs Wine's Unix side to make names Windows cannot";
    // A script of its own: the shell helper's command line holds no double quote. Every
    // name is spelt in octal, so that it reaches the file system byte for byte.
    auto octal = [](const std::string& name) {
        std::string spelt = "\"$(printf '";
        for (unsigned char c : name) {
            char code[8];
            snprintf(code, sizeof code, "\\%03o", c);
            spelt += code;
        }
        return spelt + "')\"";
    };
    std::string script = "set -e\ncd " + ShellQuoted(unixGame) + "\n";
    for (const char* name : {"quo\"te.zip", "st*r.zip", "q?.zip", "lt<.zip", "gt>.zip", "pi|pe.zip", "tab\t.zip",
                             "line\nbreak.zip", "back\\slash.zip", "co:lon.zip", "dot.zip.", "space.zip ", "\x1f.zip"})
        script += "printf x > " + octal(name) + "\n";
    for (const char* folder : {"Spiel.", "Spiel ", "Sp\"iel", "Sp\\iel"})
        script += "mkdir -p " + octal(folder) + "\nprintf wrong > " + octal(std::string(folder) + "/SHARED.DAT") +
                  "\nprintf wrong > " + octal(std::string(folder) + "/WOKRU.EXE") + "\n";
    ASSERT_TRUE(WriteTestFile(program + L"\\names.sh", script));
    ASSERT_TRUE(RunUnixShell("sh " + ShellQuoted(UnixPathOf(program + L"\\names.sh")))) << script;
    std::wstring json;
    std::set<std::wstring> listed = AsSet(Dateien(&json));
    EXPECT_EQ(expected, listed) << Show(listed);
    EXPECT_EQ(nullptr, Datei(game + L"\\Spiel.\\SHARED.DAT")) << "a row of Spiel. would read Spiel's file";
    // The page's way: the list is one the script engine reads whole.
    ScriptHost* host = ScriptHostCreate(SCRIPT_JSCRIPT);
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(ScriptHostAddObject(host, L"geraet", &g_deviceObject));
    VARIANT value;
    ASSERT_TRUE(ScriptHostEvaluate(host, L"String(eval('(' + geraet.dateien() + ')').length)", &value))
        << Narrow(ScriptHostLastError(host));
    ASSERT_EQ(VT_BSTR, V_VT(&value));
    EXPECT_EQ(std::to_wstring(expected.size()), std::wstring(V_BSTR(&value)));
    VariantClear(&value);
    ScriptHostDestroy(host);
    RunUnixShell("rm -rf " + ShellQuoted(unixGame));
}

// The list escapes what a JSON string cannot hold as it is, wherever a row has it (the
// search takes no such name, but the folder it starts in is not its choice).
TEST_F(GameCatalogue, TheListEscapesWhatJsonNeeds)
{
    const wchar_t* const rows[] = {L"C:\\a\"b\\x.zip", L"C:\\tab\there\\y.zip", L"C:\\\x001f\x0001\\z.zip",
                                   L"C:\\\x00E4\x2028\\SHARED.DAT", L"C:\\Spiel\x2029Ordner\\LANGUAGE.DAT"};
    EmptyFoundFiles();
    for (const wchar_t* row : rows)
        AddFoundFile(row);
    BSTR text = FoundFilesAsJson();
    ASSERT_NE(nullptr, text);
    std::wstring json(text, SysStringLen(text));
    SysFreeString(text);
    EXPECT_EQ(L"[\"C:\\\\a\\\"b\\\\x.zip\",\"C:\\\\tab\\u0009here\\\\y.zip\",\"C:\\\\\\u001f\\u0001\\\\z.zip\","
              L"\"C:\\\\\x00E4\\u2028\\\\SHARED.DAT\",\"C:\\\\Spiel\\u2029Ordner\\\\LANGUAGE.DAT\"]",
              json);
    // A script engine reads it back as the very rows, also as a script's own text.
    ScriptHost* host = ScriptHostCreate(SCRIPT_JSCRIPT);
    ASSERT_NE(nullptr, host);
    ASSERT_TRUE(ScriptHostExecute(host, (L"var liste = " + json + L";").c_str())) << Narrow(ScriptHostLastError(host));
    for (int i = 0; i < int(sizeof rows / sizeof rows[0]); ++i) {
        SCOPED_TRACE(i);
        VARIANT value;
        ASSERT_TRUE(ScriptHostEvaluate(host, (L"liste[" + std::to_wstring(i) + L"]").c_str(), &value))
            << Narrow(ScriptHostLastError(host));
        ASSERT_EQ(VT_BSTR, V_VT(&value));
        EXPECT_EQ(std::wstring(rows[i]), std::wstring(V_BSTR(&value)));
        VariantClear(&value);
    }
    ScriptHostDestroy(host);
    EmptyFoundFiles();
}

} // namespace
