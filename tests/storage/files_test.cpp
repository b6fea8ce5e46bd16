// File primitives on real files in a scratch folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"

namespace {

std::wstring Repeat(wchar_t c, size_t n)
{
    return std::wstring(n, c);
}

TEST(JoinPath, ComposesAndTellsWhetherTheWholeTextFit)
{
    struct Case {
        const char* name;
        std::wstring first, second, expected;
        bool fit;
    } cases[] = {
        {"plain", L"C:\\Game", L"Saves", L"C:\\Game\\Saves", true},
        {"empty second part keeps the backslash", L"C:\\Game", L"", L"C:\\Game\\", true},
        {"first part ending in a backslash is not normalised", L"C:\\", L"x", L"C:\\\\x", true},
        {"exactly 259 characters", Repeat(L'a', 250), L"12345678", Repeat(L'a', 250) + L"\\12345678", true},
        {"260 characters are cut to 259", Repeat(L'a', 250), L"123456789", Repeat(L'a', 250) + L"\\12345678",
         false},
        {"250-character folder and window.txt", Repeat(L'b', 250), L"window.txt",
         Repeat(L'b', 250) + L"\\window.t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WCHAR out[MAX_PATH];
        wmemset(out, L'#', MAX_PATH);
        BOOL fit = JoinPath(out, c.first.c_str(), c.second.c_str());
        EXPECT_EQ(c.fit, fit != FALSE);
        EXPECT_EQ(Narrow(c.expected), Narrow(out));
        EXPECT_EQ(L'\0', out[MAX_PATH - 1]);
    }
}

class ReplacingWrite : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeScratchFolder(false);
        target = folder + L"\\save.json";
        temporary = target + L".new";
    }
    void TearDown() override
    {
        g_filePlatform = saved;
    }
    std::wstring folder, target, temporary;
    FILE_PLATFORM saved = g_filePlatform;
};

TEST_F(ReplacingWrite, ReplacesTheWholeContentAndLeavesNoTemporary)
{
    ASSERT_TRUE(WriteTestFile(target, "old content that is longer"));
    ASSERT_TRUE(WriteFileReplacing(target.c_str(), "new", 3));
    EXPECT_EQ("new", ReadTestFile(target));
    EXPECT_FALSE(FileExists(temporary));

    ASSERT_TRUE(WriteFileReplacing(target.c_str(), "", 0)) << "a count of 0 empties the target";
    bool ok = false;
    EXPECT_EQ("", ReadTestFile(target, &ok));
    EXPECT_TRUE(ok);
}

TEST_F(ReplacingWrite, ReusesATemporaryLeftByAnInterruptedWrite)
{
    ASSERT_TRUE(WriteTestFile(target, "old"));
    ASSERT_TRUE(WriteTestFile(temporary, "a much longer half-written temporary from a killed process"));
    ASSERT_TRUE(WriteFileReplacing(target.c_str(), "fresh", 5));
    EXPECT_EQ("fresh", ReadTestFile(target));
    EXPECT_FALSE(FileExists(temporary));
}

TEST_F(ReplacingWrite, TargetHeldOpenWithoutDeleteSharingKeepsItsContent)
{
    ASSERT_TRUE(WriteTestFile(target, "old"));
    HANDLE holder = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_FALSE(WriteFileReplacing(target.c_str(), "new", 3));
    CloseHandle(holder);
    EXPECT_EQ("old", ReadTestFile(target));
    EXPECT_FALSE(FileExists(temporary));
}

TEST_F(ReplacingWrite, ReadOnlyTargetKeepsItsContent)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine's MoveFileExW replaces a read-only target; Windows refuses with access denied";
    ASSERT_TRUE(WriteTestFile(target, "old"));
    ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WriteFileReplacing(target.c_str(), "new", 3));
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("old", ReadTestFile(target));
    EXPECT_FALSE(FileExists(temporary));
}

TEST_F(ReplacingWrite, MissingFolderFailsWithoutTouchingAnything)
{
    std::wstring inMissing = folder + L"\\missing\\save.json";
    EXPECT_FALSE(WriteFileReplacing(inMissing.c_str(), "x", 1));
    EXPECT_FALSE(FileExists(folder + L"\\missing"));
}

// Failures real files rarely produce: each leaves the old content and no temporary.
BOOL WINAPI ShortWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    return WriteFile(file, data, count / 2, written, overlapped);
}
BOOL WINAPI FailingWrite(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED)
{
    *written = 0;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
BOOL WINAPI FailingFlush(HANDLE)
{
    SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}
BOOL WINAPI FailingMove(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(ReplacingWrite, EveryFailedStepKeepsTheOldContentAndRemovesTheTemporary)
{
    struct Case {
        const char* name;
        void (*arrange)(FILE_PLATFORM*);
    } cases[] = {
        {"short write", [](FILE_PLATFORM* p) { p->WriteFile = ShortWrite; }},
        {"failed write", [](FILE_PLATFORM* p) { p->WriteFile = FailingWrite; }},
        {"failed flush", [](FILE_PLATFORM* p) { p->FlushFileBuffers = FailingFlush; }},
        {"failed move", [](FILE_PLATFORM* p) { p->MoveFileExW = FailingMove; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTestFile(target, "old"));
        c.arrange(&g_filePlatform);
        EXPECT_FALSE(WriteFileReplacing(target.c_str(), "new content", 11));
        g_filePlatform = saved;
        EXPECT_EQ("old", ReadTestFile(target));
        EXPECT_FALSE(FileExists(temporary));
    }
}

TEST_F(ReplacingWrite, TargetWhoseTemporaryWouldBeCutFailsAndTouchesNothing)
{
    // 252 + ".new" = 256 fits; a target of 256 or more characters would need a cut temporary.
    for (size_t length : {size_t(255), size_t(256), size_t(259)}) {
        SCOPED_TRACE(length);
        std::wstring name = Repeat(L'n', length - folder.size() - 1);
        std::wstring longTarget = folder + L"\\" + name;
        ASSERT_EQ(length, longTarget.size());
        BOOL fits = length + 4 <= MAX_PATH - 1;
        EXPECT_EQ(fits, WriteFileReplacing(longTarget.c_str(), "x", 1));
        // Whatever the platform allows for long names, a cut temporary must never appear.
        std::wstring cut = (longTarget + L".new").substr(0, MAX_PATH - 1);
        if (!fits) {
            EXPECT_FALSE(FileExists(cut)) << "a cut temporary was created";
        }
        DeleteFileW(longTarget.c_str());
    }
}

class WholeFileRead : public testing::Test {
protected:
    void SetUp() override { folder = MakeScratchFolder(false); }
    std::wstring folder;
};

TEST_F(WholeFileRead, ReadsContentWithTwoZeroBytesBehind)
{
    std::string content("a\0b\xff", 4);
    std::wstring path = folder + L"\\file.bin";
    ASSERT_TRUE(WriteTestFile(path, content));
    DWORD size = 77;
    BYTE* buffer = static_cast<BYTE*>(ReadWholeFile(path.c_str(), &size));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(content, std::string(reinterpret_cast<char*>(buffer), 4));
    EXPECT_EQ(0, buffer[4]);
    EXPECT_EQ(0, buffer[5]);
    free(buffer);

    std::wstring empty = folder + L"\\empty";
    ASSERT_TRUE(WriteTestFile(empty, ""));
    buffer = static_cast<BYTE*>(ReadWholeFile(empty.c_str(), &size));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(0, buffer[1]);
    free(buffer);
}

TEST_F(WholeFileRead, RefusesMissingFilesFilesBeingWrittenAndFilesOver200MiB)
{
    DWORD size = 77;
    EXPECT_EQ(nullptr, ReadWholeFile((folder + L"\\missing").c_str(), &size));
    EXPECT_EQ(77u, size) << "size must stay as it was";

    std::wstring busy = folder + L"\\busy";
    ASSERT_TRUE(WriteTestFile(busy, "data"));
    HANDLE writer = CreateFileW(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(nullptr, ReadWholeFile(busy.c_str(), &size)) << "a file held open for writing is not read";
    CloseHandle(writer);
    EXPECT_EQ(77u, size);

    std::wstring largest = folder + L"\\largest";
    ASSERT_TRUE(MakeSparseFile(largest, MAX_READ_SIZE));
    void* buffer = ReadWholeFile(largest.c_str(), &size);
    EXPECT_NE(nullptr, buffer);
    EXPECT_EQ(MAX_READ_SIZE, size);
    free(buffer);
    DeleteFileW(largest.c_str());

    std::wstring tooLarge = folder + L"\\too-large";
    ASSERT_TRUE(MakeSparseFile(tooLarge, ULONGLONG(MAX_READ_SIZE) + 1));
    size = 77;
    EXPECT_EQ(nullptr, ReadWholeFile(tooLarge.c_str(), &size));
    EXPECT_EQ(77u, size);
    DeleteFileW(tooLarge.c_str());
}

TEST(TemporaryBeside, IsANewFileInTheTargetsFolderNeverOneThatExisted)
{
    std::wstring folder = MakeScratchFolder(false);
    std::wstring target = folder + L"\\picture.png";
    std::set<std::wstring> seen;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        std::set<std::wstring> before = FolderNames(folder);
        WCHAR temporary[MAX_PATH];
        HANDLE file = INVALID_HANDLE_VALUE;
        ASSERT_TRUE(CreateTemporaryBeside(target.c_str(), temporary, &file));
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        std::wstring name = temporary;
        ASSERT_EQ(folder + L"\\", name.substr(0, folder.size() + 1)) << Narrow(name);
        EXPECT_EQ(0u, before.count(name.substr(folder.size() + 1))) << "an existing file was reused";
        EXPECT_TRUE(seen.insert(name).second) << "a name was handed out twice";
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(file, "x", 1, &written, NULL));
        CloseHandle(file);
        // Kept, so the next call must find a name beside all the earlier ones.
        EXPECT_EQ("x", ReadTestFile(name));
    }
    EXPECT_FALSE(FileExists(target));
}

struct CreateRecord {
    std::wstring name;
    DWORD disposition;
};
std::vector<CreateRecord> g_creates;

// Answers the first open as if the name were taken by a file of the user's.
HANDLE WINAPI CreateTakenOnce(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templ)
{
    g_creates.push_back({name, disposition});
    if (g_creates.size() == 1) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, templ);
}

TEST(TemporaryBeside, NeverOpensOverAFileAndTriesAnotherNameWhenOneIsTaken)
{
    std::wstring folder = MakeScratchFolder(false);
    FILE_PLATFORM saved = g_filePlatform;
    g_creates.clear();
    g_filePlatform.CreateFileW = CreateTakenOnce;
    WCHAR temporary[MAX_PATH];
    HANDLE file = INVALID_HANDLE_VALUE;
    BOOL created = CreateTemporaryBeside((folder + L"\\x.png").c_str(), temporary, &file);
    g_filePlatform = saved;
    ASSERT_TRUE(created);
    CloseHandle(file);
    ASSERT_EQ(2u, g_creates.size());
    for (const CreateRecord& r : g_creates)
        EXPECT_EQ((DWORD)CREATE_NEW, r.disposition) << Narrow(r.name);
    EXPECT_NE(g_creates[0].name, g_creates[1].name);
    EXPECT_EQ(g_creates[1].name, std::wstring(temporary));
}

TEST(TemporaryBeside, FailsWithoutAFolderOrRoomForTheName)
{
    std::wstring folder = MakeScratchFolder(false);
    WCHAR temporary[MAX_PATH] = L"untouched";
    HANDLE file = INVALID_HANDLE_VALUE;
    EXPECT_FALSE(CreateTemporaryBeside((folder + L"\\missing\\x.png").c_str(), temporary, &file));
    EXPECT_FALSE(CreateTemporaryBeside(L"no-folder.png", temporary, &file));
    std::wstring deep = folder + L"\\" + Repeat(L'd', MAX_PATH - folder.size() - 10) + L"\\x";
    EXPECT_FALSE(CreateTemporaryBeside(deep.c_str(), temporary, &file));
    EXPECT_EQ(std::wstring(L"untouched"), std::wstring(temporary));
    EXPECT_EQ(INVALID_HANDLE_VALUE, file);
}

BOOL WINAPI FlushFails(HANDLE)
{
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI MoveFails(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST(FinishTemporary, ReplacesTheTargetOnlyWhenTheWholeWriteSucceeded)
{
    struct Case {
        const char* what;
        BOOL complete;
        BOOL(WINAPI* flush)(HANDLE);
        BOOL(WINAPI* move)(LPCWSTR, LPCWSTR, DWORD);
        bool replaced;
    } cases[] = {
        {"complete", TRUE, nullptr, nullptr, true},
        {"abandoned", FALSE, nullptr, nullptr, false},
        {"flush fails", TRUE, FlushFails, nullptr, false},
        {"move fails", TRUE, nullptr, MoveFails, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = MakeScratchFolder(false);
        std::wstring target = folder + L"\\game.dat";
        ASSERT_TRUE(WriteTestFile(target, "old"));
        WCHAR temporary[MAX_PATH];
        HANDLE file = INVALID_HANDLE_VALUE;
        ASSERT_TRUE(CreateTemporaryBeside(target.c_str(), temporary, &file));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "new", 3, &written, NULL));
        FILE_PLATFORM saved = g_filePlatform;
        if (c.flush)
            g_filePlatform.FlushFileBuffers = c.flush;
        if (c.move)
            g_filePlatform.MoveFileExW = c.move;
        BOOL finished = FinishTemporary(file, temporary, target.c_str(), c.complete);
        g_filePlatform = saved;
        EXPECT_EQ(c.replaced, finished != FALSE);
        EXPECT_EQ(c.replaced ? "new" : "old", ReadTestFile(target));
        EXPECT_EQ(std::set<std::wstring>{L"game.dat"}, FolderNames(folder)) << "a temporary left behind";
    }
}

TEST(ReservedDeviceName, RecognisesTheStemsWindows10Reserves)
{
    struct Case {
        const wchar_t* name;
        bool reserved;
    } cases[] = {
        {L"CON", true},       {L"con", true},        {L"Prn.json", true}, {L"aux.tar.gz", true},
        {L"NUL.", true},      {L"COM1", true},       {L"com9.png", true}, {L"LPT1", true},
        {L"lpt9.x", true},    {L"COM0", false},      {L"LPT10", false},   {L"COM", false},
        {L"console", false},  {L"nulx.json", false}, {L"xnul", false},    {L"CO", false},
        {L"", false},         {L".con", false},      {L"a.CON", false},   {L"COM\x00B9", true},     {L"lpt\x00B3.txt", true}, {L"COM\x00B4", false}, {L"nul .png", true}, {L"n ul", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        EXPECT_EQ(c.reserved, IsReservedDeviceName(c.name) != FALSE);
    }
}

} // namespace
