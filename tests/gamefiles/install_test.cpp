// Game installation on real folder trees: the import of a chosen folder and legeAb.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "bridge/device.h"
#include "command_call.h"
#include "gamefiles/foundfiles.h"
#include "gamefiles/gamefiles.h"
#include "message_box.h"
#include "scratch.h"
#include "script_host.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"
#include "unix_shell.h"

namespace {

// The device's methods, reached through its table as a script engine reaches them.
const IDispatchVtbl& kDevice = *g_deviceObject.lpVtbl;

class GameInstall : public testing::Test {
protected:
    void SetUp() override
    {
        program = MakeScratchFolder();
        chosen = program + L"\\chosen";
        windows = program + L"\\Game\\windows";
        dos = program + L"\\Game\\dos";
        EmptyFoundFiles();
    }
    void TearDown() override { EmptyFoundFiles(); }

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
    EXPECT_EQ(6, FoundFileCount());
}

std::vector<std::pair<ULONGLONG, ULONGLONG>> s_progress;
void RecordProgress(ULONGLONG copied, ULONGLONG total)
{
    s_progress.push_back({copied, total});
}

TEST_F(GameInstall, ProgressCountsTheBytesOfTheCopiedFilesOnly)
{
    File(chosen + L"\\win\\WOKRU.EXE", "wwww");
    File(chosen + L"\\win\\readme.txt", "not copied");
    File(chosen + L"\\dos\\VANTOREL.EXE", "vv");
    File(chosen + L"\\dos\\SHARED.DAT", "sss");
    s_progress.clear();
    ImportGameFolder(chosen.c_str(), RecordProgress);
    ASSERT_GE(s_progress.size(), 2u);
    EXPECT_EQ(0u, s_progress.front().first) << "told before the first copy";
    ULONGLONG last = 0;
    for (const auto& step : s_progress) {
        EXPECT_EQ(9u, step.second);
        EXPECT_GE(step.first, last) << "progress never goes back";
        last = step.first;
    }
    EXPECT_EQ(9u, s_progress.back().first);
}

// A linked game file is planned with the size of the file it leads to, which is what its
// copy reads: the figures reach their total, and only there.
TEST_F(GameInstall, ProgressPlansALinkedFileWithTheSizeOfItsTarget)
{
    File(chosen + L"\\win\\WOKRU.EXE", "wwww");
    File(program + L"\\elsewhere\\shared.bin", "ssssss");
    std::wstring link = chosen + L"\\win\\SHARED.DAT", target = program + L"\\elsewhere\\shared.bin";
    BOOL made = CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    DWORD attributes = GetFileAttributesW(link.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (RunningUnderWine())
            GTEST_SKIP() << "Wine makes no file a program sees as a link (its Unix links look like their "
                            "targets, with their targets' size)";
        GTEST_SKIP() << "this system lets the test make no symbolic link (Windows without developer mode)";
    }
    s_progress.clear();
    ImportGameFolder(chosen.c_str(), RecordProgress);
    EXPECT_FILES(windows, "WOKRU.EXE=wwww", "SHARED.DAT=ssssss");
    ASSERT_GE(s_progress.size(), 2u);
    ULONGLONG last = 0;
    for (const auto& step : s_progress) {
        EXPECT_EQ(10u, step.second) << "the link is planned with its target's 6 bytes";
        EXPECT_GE(step.first, last) << "progress never goes back";
        EXPECT_LE(step.first, step.second);
        last = step.first;
    }
    EXPECT_EQ(10u, s_progress.back().first);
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
        {L"windows/~vv0000abcd.tmp", false, nullptr}, // a temporary's name, which the next write would delete
        {L"dos/~VV0123ABCD.TMP", false, nullptr},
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

// A backslash is no edition separator, wherever it stands: through the device as the page
// calls it, each such target is refused before anything is created.
TEST_F(GameInstall, LegeAbRefusesBackslashTargetsThroughTheDevice)
{
    const wchar_t* targets[] = {
        L"dos\\VANTOREL.EXE",    L"windows\\WOKRU.EXE",   L"dos\\SHARED.DAT",
        L"windows\\LANGUAGE.DAT", L"\\dos/VANTOREL.EXE",   L"dos/\\VANTOREL.EXE",
        L"dos\\/VANTOREL.EXE",   L"windows/\\WOKRU.EXE",  L"dos/sub\\SHARED.DAT",
        L"windows/..\\dos\\VANTOREL.EXE", L"dos\\..\\windows/WOKRU.EXE",
    };
    for (const wchar_t* target : targets) {
        SCOPED_TRACE(Narrow(target));
        MakeScratchFolder();
        BSTR name = SysAllocString(target);
        BSTR content = SysAllocString(L"Zm9vYmFy");
        VARIANT args[2];
        V_VT(&args[0]) = VT_BSTR;
        V_BSTR(&args[0]) = content;
        V_VT(&args[1]) = VT_BSTR;
        V_BSTR(&args[1]) = name;
        DISPPARAMS params = {args, nullptr, 2, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(S_OK, kDevice.Invoke(&g_deviceObject, 7, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr,
                                      nullptr));
        EXPECT_EQ(VT_BOOL, V_VT(&result));
        EXPECT_EQ(VARIANT_FALSE, V_BOOL(&result));
        EXPECT_FALSE(FileExists(program + L"\\Game")) << "something was created";
        SysFreeString(content);
        SysFreeString(name);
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

// What a failing platform call of the copy does: fails the call at which it is armed.
struct CopyFault {
    int readCall = 0;  // the ReadFile call that fails (1 the first), 0 never
    int writeCall = 0; // the WriteFile call that fails
    bool failFlush = false;
    int flushCall = 0; // the FlushFileBuffers call that fails
    std::wstring grow; // grown past the size limit just before it is opened for reading
    int vanishAt = 0;  // the source opened for reading that is deleted just before (1 the first)
    int reads = 0, writes = 0, flushes = 0, sourceOpens = 0;
} s_fault;

BOOL WINAPI FaultyReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped)
{
    if (++s_fault.reads == s_fault.readCall) {
        *got = 0;
        SetLastError(ERROR_CRC); // what an old CD gives for a bad sector
        return FALSE;
    }
    return ReadFile(file, buffer, count, got, overlapped);
}

BOOL WINAPI FaultyWriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (++s_fault.writes == s_fault.writeCall) {
        // A full disk: part of the piece written, then the failure.
        WriteFile(file, data, count / 2, written, overlapped);
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return WriteFile(file, data, count, written, overlapped);
}

BOOL WINAPI FaultyFlush(HANDLE file)
{
    if (s_fault.failFlush || ++s_fault.flushes == s_fault.flushCall) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return FlushFileBuffers(file);
}

HANDLE WINAPI GrowingCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile)
{
    if ((access & GENERIC_READ) && ++s_fault.sourceOpens == s_fault.vanishAt)
        DeleteFileW(path);
    if (!s_fault.grow.empty() && s_fault.grow == path && (access & GENERIC_READ)) {
        HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        LARGE_INTEGER end;
        end.QuadPart = MAX_GAME_FILE_SIZE + 1ull;
        EXPECT_TRUE(file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) &&
                    SetEndOfFile(file))
            << "growing " << Narrow(path);
        CloseHandle(file);
    }
    return CreateFileW(path, access, share, security, disposition, flags, templateFile);
}

// A read error anywhere but at the start of a large file.
BOOL WINAPI FailReadsPastTheStart(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped)
{
    LARGE_INTEGER size, at, zero = {};
    if (GetFileSizeEx(file, &size) && size.QuadPart > 1000 && SetFilePointerEx(file, zero, &at, FILE_CURRENT) &&
        at.QuadPart > 0) {
        *got = 0;
        SetLastError(ERROR_CRC);
        return FALSE;
    }
    return ReadFile(file, buffer, count, got, overlapped);
}

class FaultyCopies : public GameInstall {
protected:
    void SetUp() override
    {
        GameInstall::SetUp();
        saved = g_filePlatform;
        s_fault = CopyFault();
        g_filePlatform.ReadFile = FaultyReadFile;
        g_filePlatform.WriteFile = FaultyWriteFile;
        g_filePlatform.FlushFileBuffers = FaultyFlush;
        g_filePlatform.CreateFileW = GrowingCreateFile;
    }
    void TearDown() override
    {
        g_filePlatform = saved;
        GameInstall::TearDown();
    }
    FilePlatform saved;
};

// More than one piece of the copy, so that a failure can come part way.
std::string LargeContent(char seed)
{
    std::string bytes(700 * 1024, seed);
    for (size_t i = 0; i < bytes.size(); i += 4096)
        bytes[i] = static_cast<char>(seed + i / 4096);
    return bytes;
}

TEST_F(FaultyCopies, AFailedCopyKeepsTheOldFileAndLeavesNoTemporary)
{
    struct Case {
        const char* what;
        int readCall, writeCall;
        bool failFlush;
        bool lockSource;
    } cases[] = {
        {"read error after the first piece", 2, 0, false, false},
        {"read error at once", 1, 0, false, false},
        {"disk full part way", 0, 2, false, false},
        {"flush fails", 0, 0, true, false},
        {"source held open for writing by another program", 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeScratchFolder();
        std::string old = LargeContent('o'), fresh = LargeContent('n');
        File(windows + L"\\WOKRU.EXE", old);
        File(windows + L"\\SHARED.DAT", "old shared");
        ASSERT_TRUE(SetFileAttributesW((windows + L"\\WOKRU.EXE").c_str(), FILE_ATTRIBUTE_READONLY));
        File(chosen + L"\\WOKRU.EXE", fresh);
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.lockSource) {
            lock = CreateFileW((chosen + L"\\WOKRU.EXE").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, lock) << GetLastError();
        }
        s_fault = CopyFault();
        s_fault.readCall = c.readCall;
        s_fault.writeCall = c.writeCall;
        s_fault.failFlush = c.failFlush;
        ImportGameFolder(chosen.c_str(), NULL);
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);
        bool ok = false;
        EXPECT_TRUE(ReadTestFile(windows + L"\\WOKRU.EXE", &ok) == old) << "the old copy byte for byte";
        EXPECT_TRUE(ok);
        EXPECT_EQ((std::set<std::wstring>{L"WOKRU.EXE", L"SHARED.DAT"}), FolderNames(windows))
            << "no temporary left behind";
        // The old copy's own attributes are not the import's to change.
        EXPECT_NE(0u, GetFileAttributesW((windows + L"\\WOKRU.EXE").c_str()) & FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW((windows + L"\\WOKRU.EXE").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(FaultyCopies, OneFailedFileKeepsItsWholeEditionOldAndTheOtherEditionIsImported)
{
    File(chosen + L"\\win\\WOKRU.EXE", "w");
    File(chosen + L"\\win\\SHARED.DAT", LargeContent('s'));
    File(chosen + L"\\win\\HCEOKRU.DAT", "h");
    File(chosen + L"\\dos\\VANTOREL.EXE", "v");
    File(chosen + L"\\dos\\LANGUAGE.DAT", "l");
    File(windows + L"\\WOKRU.EXE", "old w");
    File(windows + L"\\SHARED.DAT", "old shared");
    File(dos + L"\\VANTOREL.EXE", "old v");
    // SHARED.DAT is the only file of more than one piece: its second read fails, whatever
    // the order of the copies.
    g_filePlatform.ReadFile = FailReadsPastTheStart;
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=old w", "SHARED.DAT=old shared");
    EXPECT_FILES(dos, "VANTOREL.EXE=v", "LANGUAGE.DAT=l");
}

TEST_F(FaultyCopies, AFileGrownPastTheLimitSinceTheSearchIsNotCopied)
{
    File(chosen + L"\\WOKRU.EXE", "w");
    File(chosen + L"\\LANGUAGE.DAT", "small when searched");
    File(windows + L"\\LANGUAGE.DAT", "old");
    s_fault.grow = chosen + L"\\LANGUAGE.DAT";
    ImportGameFolder(chosen.c_str(), NULL);
    // Nor is the rest of its edition.
    EXPECT_EQ((std::set<std::wstring>{L"LANGUAGE.DAT"}), FolderNames(windows));
    std::string language = ReadTestFile(windows + L"\\LANGUAGE.DAT");
    EXPECT_TRUE(language == "old") << "LANGUAGE.DAT now holds " << language.size() << " bytes";
}

TEST_F(GameInstall, FailedAndDoneFilesEndTheProgressAtItsTotal)
{
    File(chosen + L"\\win\\WOKRU.EXE", LargeContent('w'));
    File(chosen + L"\\dos\\VANTOREL.EXE", "sss");
    HANDLE lock = CreateFileW((chosen + L"\\dos\\VANTOREL.EXE").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, lock);
    s_progress.clear();
    ImportGameFolder(chosen.c_str(), RecordProgress);
    CloseHandle(lock);
    ULONGLONG total = 700 * 1024 + 3;
    ASSERT_FALSE(s_progress.empty());
    EXPECT_EQ(0u, s_progress.front().first);
    EXPECT_TRUE(std::any_of(s_progress.begin(), s_progress.end(),
                            [](const std::pair<ULONGLONG, ULONGLONG>& step) {
                                return step.first > 0 && step.first < 700 * 1024;
                            }))
        << "told during the large copy as well";
    ULONGLONG last = 0;
    for (const auto& step : s_progress) {
        EXPECT_EQ(total, step.second);
        EXPECT_GE(step.first, last);
        EXPECT_LE(step.first, total);
        last = step.first;
    }
    EXPECT_EQ(total, s_progress.back().first);
    EXPECT_FILES(windows, "WOKRU.EXE=" + LargeContent('w'));
}

// The tree of the program folder in a folder of its own, so that the folder holding it
// can be chosen too.
class OwnCopies : public GameInstall {
protected:
    void SetUp() override
    {
        GameInstall::SetUp();
        outer = program;
        program = outer + L"\\Vantorel";
        wcscpy(g_programDir, program.c_str());
        windows = program + L"\\Game\\windows";
        dos = program + L"\\Game\\dos";
    }
    FileIdentity IdentityOf(const std::wstring& path)
    {
        FileIdentity identity = {};
        EXPECT_TRUE(FileIdentityOfPath(path.c_str(), &identity)) << Narrow(path);
        return identity;
    }
    std::wstring outer;
};

TEST_F(OwnCopies, ImportingTheProgramFolderNeverTakesItsOwnCopies)
{
    // The player's game lies in a folder named before or after Game in any order.
    for (const wchar_t* folder : {L"Alt", L"Spiel", L"zzz"}) {
        for (bool fromOuter : {false, true}) {
            SCOPED_TRACE(Narrow(folder) + (fromOuter ? " (folder holding the program)" : " (program folder)"));
            MakeScratchFolder();
            wcscpy(g_programDir, program.c_str());
            File(windows + L"\\WOKRU.EXE", "imported earlier");
            File(windows + L"\\SHARED.DAT", "kept");
            File(dos + L"\\VANTOREL.EXE", "dos earlier");
            File(program + L"\\" + folder + L"\\WOKRU.EXE", "new");
            ImportGameFolder((fromOuter ? outer : program).c_str(), NULL);
            EXPECT_FILES(windows, "WOKRU.EXE=new", "SHARED.DAT=kept");
            EXPECT_FILES(dos, "VANTOREL.EXE=dos earlier");
        }
    }
}

TEST_F(OwnCopies, NothingIsCopiedOntoItself)
{
    File(windows + L"\\WOKRU.EXE", "w");
    File(windows + L"\\SHARED.DAT", "s");
    File(dos + L"\\VANTOREL.EXE", "v");
    // Another name of the same file: a second link to it in the chosen folder.
    File(outer + L"\\linked\\readme.txt", "r");
    ASSERT_TRUE(CreateHardLinkW((outer + L"\\linked\\VANTOREL.EXE").c_str(), (dos + L"\\VANTOREL.EXE").c_str(),
                                nullptr));
    FileIdentity before[] = {IdentityOf(windows + L"\\WOKRU.EXE"), IdentityOf(windows + L"\\SHARED.DAT"),
                              IdentityOf(dos + L"\\VANTOREL.EXE")};
    for (const std::wstring& chosenFolder : {program, outer}) {
        SCOPED_TRACE(Narrow(chosenFolder));
        ImportGameFolder(chosenFolder.c_str(), NULL);
        EXPECT_FILES(windows, "WOKRU.EXE=w", "SHARED.DAT=s");
        EXPECT_FILES(dos, "VANTOREL.EXE=v");
        // The very same files, not new copies of them.
        FileIdentity after[] = {IdentityOf(windows + L"\\WOKRU.EXE"), IdentityOf(windows + L"\\SHARED.DAT"),
                                 IdentityOf(dos + L"\\VANTOREL.EXE")};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(SameFileIdentity(&before[i], &after[i])) << i;
    }
}

TEST_F(GameInstall, TheRunningProgramUnderAnotherNameIsNotTheDosEdition)
{
    // A second link to the running program's file, in another folder and spelling.
    WCHAR self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    File(chosen + L"\\a\\readme.txt", "r");
    ASSERT_TRUE(CreateHardLinkW((chosen + L"\\a\\vantorel.exe").c_str(), self, nullptr)) << GetLastError();
    File(chosen + L"\\a\\SHARED.DAT", "not the game's");
    File(chosen + L"\\b\\VANTOREL.EXE", "dos game");
    File(chosen + L"\\b\\SHARED.DAT", "shared");
    ImportGameFolder(chosen.c_str(), NULL);
    // Names only: a copy of the program would not be worth printing.
    EXPECT_EQ((std::set<std::wstring>{L"VANTOREL.EXE", L"SHARED.DAT"}), FolderNames(dos));
    EXPECT_TRUE(ReadTestFile(dos + L"\\VANTOREL.EXE") == "dos game");
    EXPECT_TRUE(ReadTestFile(dos + L"\\SHARED.DAT") == "shared");
    for (int row = 0; row < FoundFileCount(); ++row)
        EXPECT_EQ(nullptr, wcsstr(FoundFile(row), L"vantorel.exe")) << Narrow(FoundFile(row));
}

// Wine's own calls find a folder in any letter case; its Unix file system below holds
// folders whose names differ only in case, as case-sensitive folders and network shares
// on Windows do.
TEST_F(GameInstall, FoldersDifferingInCaseAreNotOneEdition)
{
    if (!RunningUnderWine())
        GTEST_SKIP() << "needs folders that differ only in case, made here through Wine's Unix file system";
    File(chosen + L"\\Spiel\\WOKRU.EXE", "w");
    File(chosen + L"\\Spiel\\SHARED.DAT", "ws");
    std::string upper = UnixPathOf(chosen) + "/SPIEL";
    ASSERT_TRUE(RunUnixShell("mkdir " + ShellQuoted(upper) + " && printf v > " + ShellQuoted(upper + "/VANTOREL.EXE") +
                             " && printf ds > " + ShellQuoted(upper + "/SHARED.DAT") + " && printf dl > " +
                             ShellQuoted(upper + "/LANGUAGE.DAT")));
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=w", "SHARED.DAT=ws");
    EXPECT_FILES(dos, "VANTOREL.EXE=v", "SHARED.DAT=ds", "LANGUAGE.DAT=dl");
}

// An edition of four files, each with an older copy in Game\windows, and a DOS edition of
// its own beside it. A failure anywhere in the Windows edition's copies leaves every old file
// of it byte for byte and no temporary; the DOS edition is decided on its own.
TEST_F(FaultyCopies, AnEditionIsReplacedWholeOrNotAtAll)
{
    struct Case {
        const char* what;
        int vanishAt, readCall, flushCall;
    } cases[] = {
        {"the second source vanished after the first copy", 2, 0, 0},
        {"the last source vanished", 4, 0, 0},
        {"a read error in the first file", 0, 1, 0},
        {"a read error part way through the large file", 0, 0, 0},
        {"the third copy cannot be flushed", 0, 0, 3},
    };
    const wchar_t* const names[] = {L"WOKRU.EXE", L"SHARED.DAT", L"HCEOKRU.DAT", L"LANGUAGE.DAT"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeScratchFolder();
        std::set<std::string> old;
        for (const wchar_t* name : names) {
            std::string content = std::wstring(name) == L"SHARED.DAT" ? LargeContent('n') : "new " + Narrow(name);
            File(chosen + L"\\win\\" + name, content);
            File(windows + L"\\" + name, "old " + Narrow(name));
            old.insert(Narrow(name) + "=old " + Narrow(name));
        }
        File(chosen + L"\\dos\\VANTOREL.EXE", "v");
        File(chosen + L"\\dos\\SHARED.NDX", "n");
        s_fault = CopyFault();
        s_fault.vanishAt = c.vanishAt;
        s_fault.readCall = c.readCall;
        s_fault.flushCall = c.flushCall;
        g_filePlatform.ReadFile = c.vanishAt == 0 && c.readCall == 0 && c.flushCall == 0 ? FailReadsPastTheStart
                                                                                         : FaultyReadFile;
        // The DOS edition comes second: its files are opened after the four.
        ImportGameFolder(chosen.c_str(), NULL);
        g_filePlatform.ReadFile = FaultyReadFile;
        std::set<std::string> got = Contents(windows);
        EXPECT_EQ(old, got) << "Game\\windows holds" << Show(got);
        EXPECT_FILES(dos, "VANTOREL.EXE=v", "SHARED.NDX=n");
    }
}

// With nothing failing, the same import replaces all four: the faults above are what kept them.
TEST_F(FaultyCopies, AnEditionWithoutFailuresIsReplacedWhole)
{
    for (const wchar_t* name : {L"WOKRU.EXE", L"SHARED.DAT"}) {
        File(chosen + L"\\win\\" + name, "new");
        File(windows + L"\\" + name, "old");
    }
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=new", "SHARED.DAT=new");
}

// Another program holding an old copy open without letting it be deleted would refuse its
// replace: then no file of that edition is replaced.
TEST_F(GameInstall, AnOldCopyHeldOpenKeepsItsWholeEditionOld)
{
    for (const wchar_t* name : {L"WOKRU.EXE", L"SHARED.DAT", L"HCEOKRU.DAT"}) {
        File(chosen + L"\\" + name, "new");
        File(windows + L"\\" + name, "old");
    }
    HANDLE holder = CreateFileW((windows + L"\\HCEOKRU.DAT").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    ImportGameFolder(chosen.c_str(), NULL);
    CloseHandle(holder);
    EXPECT_FILES(windows, "WOKRU.EXE=old", "SHARED.DAT=old", "HCEOKRU.DAT=old");
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=new", "SHARED.DAT=new", "HCEOKRU.DAT=new");
}

// Windows refuses to move a file onto a read-only one (Wine does not): the same refusal here.
BOOL WINAPI WindowsLikeRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    if (kind == FileRenameInfo) {
        const FILE_RENAME_INFO* rename = static_cast<const FILE_RENAME_INFO*>(information);
        std::wstring target(rename->FileName, rename->FileNameLength / sizeof(WCHAR));
        DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    return SetFileInformationByHandle(file, kind, information, size);
}

TEST_F(FaultyCopies, AReadOnlyOldCopyIsReplacedToo)
{
    g_filePlatform.SetFileInformationByHandle = WindowsLikeRename;
    File(chosen + L"\\WOKRU.EXE", "new w");
    File(chosen + L"\\SHARED.DAT", "new s");
    File(windows + L"\\WOKRU.EXE", "old w");
    File(windows + L"\\SHARED.DAT", "old s");
    ASSERT_TRUE(SetFileAttributesW((windows + L"\\SHARED.DAT").c_str(), FILE_ATTRIBUTE_READONLY));
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=new w", "SHARED.DAT=new s");
    EXPECT_EQ(0u, GetFileAttributesW((windows + L"\\SHARED.DAT").c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW((windows + L"\\SHARED.DAT").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Game on a small disk of its own: the Windows edition does not fit beside its old copies,
// the DOS edition does once the Windows edition's temporaries are gone.
TEST_F(GameInstall, AFullDiskReplacesNoFileOfTheEdition)
{
    SmallFileSystem disk;
    std::string why;
    if (!disk.Mount(program + L"\\Game", 1024, &why))
        GTEST_SKIP() << why;
    File(windows + L"\\WOKRU.EXE", "old w");
    File(windows + L"\\SHARED.DAT", "old s");
    File(chosen + L"\\win\\WOKRU.EXE", "new w");
    File(chosen + L"\\win\\SHARED.DAT", LargeContent('s'));
    File(chosen + L"\\win\\HCEOKRU.DAT", LargeContent('h'));
    File(chosen + L"\\dos\\VANTOREL.EXE", "v");
    File(chosen + L"\\dos\\SHARED.DAT", LargeContent('d'));
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=old w", "SHARED.DAT=old s");
    EXPECT_FILES(dos, "VANTOREL.EXE=v", "SHARED.DAT=" + LargeContent('d'));
    EXPECT_FILES(windows, "WOKRU.EXE=old w", "SHARED.DAT=old s");
    disk.Unmount();
}

// Game and the chosen folder on two file systems that Wine gives serial 0 and that number
// their folders and files alike: Game\windows and the source folder are both the second
// entry of theirs, each old copy has the index of its source.
TEST_F(GameInstall, EditionsFromAnotherFileSystemNumberedAlikeAreCopied)
{
    SmallFileSystem game, source;
    std::string why;
    if (!game.Mount(program + L"\\Game", 1024, &why) || !source.Mount(chosen, 1024, &why))
        GTEST_SKIP() << why;
    CreateDirectoryW(windows.c_str(), nullptr);
    CreateDirectoryW((chosen + L"\\Spiel").c_str(), nullptr);
    File(windows + L"\\WOKRU.EXE", "old w");
    File(chosen + L"\\Spiel\\WOKRU.EXE", "new w");
    File(windows + L"\\SHARED.DAT", "old s");
    File(chosen + L"\\Spiel\\SHARED.DAT", "new s");
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=new w", "SHARED.DAT=new s");
    game.Unmount();
    source.Unmount();
}

// Temporaries of the pattern left in the folder (by a kill in the instant after a write
// cleared its mark, or by an older version) go with the next write into that folder: unless
// a running write holds one; other names are not the writes' to remove.
TEST_F(GameInstall, LeftoverTemporariesGoWithTheNextWriteIntoTheirFolder)
{
    const wchar_t* const leftovers[] = {L"~vv0123abcd.tmp", L"~VV89ABCDEF.TMP"};
    const wchar_t* const others[] = {L"~vv0123abc.tmp", L"~vv0123abcg.tmp", L"~vv0123abcd.tmp.x",
                                     L"x~vv01234567.tmp", L"~vv01234567.tm", L"~vv0123abcd.tmp "};
    struct Case {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"legeAb", [this] { EXPECT_TRUE(LegeAb(L"windows/SHARED.DAT", L"bmV3")); }},
        {"the import", [this] {
             File(chosen + L"\\WOKRU.EXE", "new");
             ImportGameFolder(chosen.c_str(), NULL);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeScratchFolder();
        std::set<std::wstring> kept;
        for (const wchar_t* name : leftovers)
            File(windows + L"\\" + name, "left");
        for (const wchar_t* name : others) {
            if (std::wstring(name).back() == L' ') {
                // Only a path that Windows takes as it stands keeps the space.
                HANDLE file = CreateFileW((L"\\\\?\\" + windows + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, 0, nullptr);
                if (file != INVALID_HANDLE_VALUE)
                    CloseHandle(file);
                else
                    ASSERT_TRUE(RunUnixShell("printf x > " + ShellQuoted(UnixPathOf(windows) + "/" + Narrow(name))));
                ASSERT_EQ(1u, FolderNames(windows).count(name)) << "no name ending in a space could be made";
            } else {
                File(windows + L"\\" + name, "other");
            }
            kept.insert(name);
        }
        CreateDirectoryW((windows + L"\\~vv22222222.tmp").c_str(), nullptr);
        kept.insert(L"~vv22222222.tmp");
        File(windows + L"\\~vv33333333.tmp", "being written");
        HANDLE writing = CreateFileW((windows + L"\\~vv33333333.tmp").c_str(), GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, writing);
        kept.insert(L"~vv33333333.tmp");
        c.write();
        CloseHandle(writing);
        std::set<std::wstring> names = FolderNames(windows);
        for (const wchar_t* name : leftovers)
            EXPECT_EQ(0u, names.count(name)) << Narrow(name) << " is still there";
        for (const std::wstring& name : kept)
            EXPECT_EQ(1u, names.count(name)) << Narrow(name) << " was removed";
        RemoveDirectoryW((windows + L"\\~vv22222222.tmp").c_str());
        if (!DeleteFileW((L"\\\\?\\" + windows + L"\\~vv0123abcd.tmp ").c_str()))
            RunUnixShell("rm -f " + ShellQuoted(UnixPathOf(windows) + "/~vv0123abcd.tmp "));
    }
}

// A folder "Spiel." beside "Spiel" (made on another system): Windows' path rules would make
// its rows name Spiel's files. It is passed over in a search and refused as the chosen folder.
TEST_F(GameInstall, AFolderWhoseNameEndsInADotIsNoEdition)
{
    File(chosen + L"\\Spiel\\WOKRU.EXE", "right");
    File(chosen + L"\\Spiel\\SHARED.DAT", "right s");
    std::string dotted = UnixPathOf(chosen) + "/Spiel.";
    if (!RunUnixShell("mkdir " + ShellQuoted(dotted) + " && printf wrong > " + ShellQuoted(dotted + "/WOKRU.EXE") +
                      " && printf wrong > " + ShellQuoted(dotted + "/LANGUAGE.DAT")))
        GTEST_SKIP() << "needs Wine's Unix side for a folder name ending in a dot";
    ImportGameFolder((chosen + L"\\Spiel.").c_str(), NULL);
    EXPECT_FALSE(FileExists(windows)) << "Spiel.'s own files are not reachable, Spiel's are not its";
    ImportGameFolder(chosen.c_str(), NULL);
    EXPECT_FILES(windows, "WOKRU.EXE=right", "SHARED.DAT=right s");
    for (int row = 0; row < FoundFileCount(); ++row)
        EXPECT_EQ(nullptr, wcsstr(FoundFile(row), L"Spiel.\\")) << Narrow(FoundFile(row));
    RunUnixShell("rm -rf " + ShellQuoted(dotted));
}

// An import into a program folder whose two editions both have older copies: the Windows
// edition (imported first) of two files, the DOS edition of four.
class InterruptedImport : public GameInstall {
protected:
    void SetUp() override
    {
        GameInstall::SetUp();
        for (const Edition& e : editions) {
            for (const wchar_t* name : e.names) {
                File(chosen + L"\\" + e.sourceFolder + L"\\" + name, "new " + Narrow(name));
                File(program + L"\\Game\\" + e.sourceFolder + L"\\" + name, "old " + Narrow(name));
            }
        }
        File(program + L"\\nothing\\readme.txt", "no game here");
    }
    struct Edition {
        const wchar_t* sourceFolder; // in chosen, and the edition's folder in Game
        std::vector<const wchar_t*> names;
    };
    // The edition's files with their old or new contents, as EXPECT_FILES lists them.
    std::set<std::string> Whole(const Edition& e, const char* age)
    {
        std::set<std::string> files;
        for (const wchar_t* name : e.names)
            files.insert(Narrow(name) + "=" + age + " " + Narrow(name));
        return files;
    }
    int CountNew(const std::wstring& folder)
    {
        int count = 0;
        for (const std::wstring& name : FolderNames(folder))
            count += !IsTemporaryName(name.c_str()) && ReadTestFile(folder + L"\\" + name).rfind("new ", 0) == 0;
        return count;
    }
    int CountTemporaries(const std::wstring& folder)
    {
        int count = 0;
        for (const std::wstring& name : FolderNames(folder))
            count += IsTemporaryName(name.c_str()) != FALSE;
        return count;
    }
    const Edition editions[2] = {{L"windows", {L"WOKRU.EXE", L"SHARED.DAT"}},
                                 {L"dos", {L"VANTOREL.EXE", L"HCEOKRU.DAT", L"SHARED.NDX", L"LANGUAGE.DAT"}}};
};

// The import killed at each step of either edition's replace, then what the next start runs
// (or the next import): each edition holds all its old or all its new files, and nothing else.
TEST_F(InterruptedImport, AKillAtAnyStepLeavesEachEditionOldOrNewOnceFinished)
{
    struct Case {
        const char* what;
        const wchar_t* step;
        int count;
        bool isNew;        // the killed edition after the recovery
        bool journalLeft;  // a journal (whole or cut) lies in its folder after the kill
        int temporariesLeft;
        bool byImport;     // the next import finishes it rather than the start
    };
    for (int edition = 1; edition <= 2; ++edition) {
        const Edition& killed = editions[edition - 1];
        const Edition& other = editions[2 - edition];
        int n = (int)killed.names.size();
        std::vector<Case> cases = {
            {"during the copies", L"copy", n - 1, false, false, 0, false},
            {"before the journal", L"journal", 0, false, false, n, false},
            {"with the journal cut short", L"journal-cut", 0, false, true, n, true},
            {"after the journal, before the first rename", L"rename", 0, true, true, n, false},
        };
        for (int k = 1; k < n; ++k)
            cases.push_back({"after some of the renames", L"rename", k, true, true, n - k, k == 1});
        cases.push_back({"before the journal's removal", L"rename", n, true, true, 0, false});
        cases.push_back({"not at all", L"none", 0, true, false, 0, false});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", step " + Narrow(c.step) + " " + std::to_string(c.count) +
                         " of edition " + std::to_string(edition));
            MakeScratchFolder();
            SetUp();
            std::wstring folder = program + L"\\Game\\" + killed.sourceFolder;
            std::wstring otherFolder = program + L"\\Game\\" + other.sourceFolder;
            ChildProcess child;
            ASSERT_TRUE(StartChild(L"\"" + BesideTestProgram(L"install_child.exe") + L"\" \"" + program + L"\" \"" +
                                       chosen + L"\" " + std::to_wstring(edition) + L" " + c.step + L" " +
                                       std::to_wstring(c.count),
                                   {}, L"", &child));
            DWORD code = 0;
            ASSERT_TRUE(WaitChild(&child, 30000, &code));
            ASSERT_EQ(std::wstring(c.step) == L"none" ? 0u : 9u, code) << "the step was not reached";
            // Where the kill left the edition: the step was the one meant.
            EXPECT_EQ(c.journalLeft, FileExists(folder + L"\\" REPLACE_JOURNAL_NAME));
            EXPECT_EQ(c.temporariesLeft, CountTemporaries(folder));
            if (std::wstring(c.step) == L"rename") {
                EXPECT_EQ(c.count, CountNew(folder)) << "renamed before the kill";
            }
            if (c.byImport)
                ImportGameFolder((program + L"\\nothing").c_str(), NULL);
            else
                FinishInterruptedImports();
            EXPECT_FILES(folder, Whole(killed, c.isNew ? "new" : "old"));
            // The edition imported before the killed one is new, the one after it untouched.
            EXPECT_FILES(otherFolder, Whole(other, edition == 2 || std::wstring(c.step) == L"none" ? "new" : "old"));
        }
    }
}

// Renames (through a handle or by name) from the count-th on are refused, as for a target
// another program holds open without delete sharing.
int s_moves, s_refuseFrom;
bool RefuseRename()
{
    if (s_refuseFrom > 0 && ++s_moves >= s_refuseFrom) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return true;
    }
    return false;
}
BOOL WINAPI RefusingMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    return !RefuseRename() && MoveFileExW(from, to, flags);
}
BOOL WINAPI RefusingRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    return !(kind == FileRenameInfo && RefuseRename()) && SetFileInformationByHandle(file, kind, information, size);
}

// A rename the system refuses (not a kill): the import ends with the DOS edition part
// replaced and its journal kept. While the replace cannot be finished, a legeAb into the
// edition is refused and the journal's temporaries stay (also through the start's sweep);
// once it can, the legeAb first finishes it, so that the replace cannot later overwrite what
// the legeAb stores.
TEST_F(InterruptedImport, AReplaceLeftPendingIsFinishedBeforeAnythingIsStoredThere)
{
    FilePlatform saved = g_filePlatform;
    for (const wchar_t* name : editions[0].names)
        ASSERT_TRUE(DeleteFileW((chosen + L"\\windows\\" + name).c_str()));
    g_filePlatform.MoveFileExW = RefusingMove;
    g_filePlatform.SetFileInformationByHandle = RefusingRename;
    s_moves = 0;
    s_refuseFrom = 2;
    ImportGameFolder(chosen.c_str(), NULL);
    ASSERT_TRUE(FileExists(dos + L"\\" REPLACE_JOURNAL_NAME));
    EXPECT_EQ(1, CountNew(dos));
    EXPECT_EQ(3, CountTemporaries(dos));

    s_moves = 0;
    s_refuseFrom = 1;
    EXPECT_FALSE(LegeAb(L"dos/SHARED.NDX", L"bGVnZUFi"));
    FinishInterruptedImports();
    EXPECT_TRUE(FileExists(dos + L"\\" REPLACE_JOURNAL_NAME));
    EXPECT_EQ(3, CountTemporaries(dos)) << "the journal's temporaries were taken for leftovers";
    EXPECT_EQ(1, CountNew(dos));

    g_filePlatform = saved;
    EXPECT_TRUE(LegeAb(L"dos/SHARED.NDX", L"bGVnZUFi"));
    EXPECT_FILES(dos, "VANTOREL.EXE=new VANTOREL.EXE", "HCEOKRU.DAT=new HCEOKRU.DAT", "SHARED.NDX=legeAb",
                 "LANGUAGE.DAT=new LANGUAGE.DAT");
    EXPECT_FILES(windows, Whole(editions[0], "old"));
}

} // namespace
