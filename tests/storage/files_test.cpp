// File primitives on real files in a scratch folder.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "message_box.h"
#include "scratch.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"

namespace {

std::wstring Repeat(wchar_t c, size_t n)
{
    // Builds path parts of an exact length, so that a case can sit one character on either side of
    // a length limit.
    return std::wstring(n, c);
}

TEST(JoinPath, ComposesAndTellsWhetherTheWholeTextFit)
{
    // The output holds MAX_PATH (260) characters including the terminator, so 259 is the longest
    // text that fits. 250 + 1 backslash + 8 is 259 and fits; with 9 it is 260, the last character
    // is dropped and the result is FALSE. A cut result is still terminated and still written out,
    // so a caller has to look at the return value to know the path is not the one it asked for.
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
        // The buffer starts without any zero in it, so a terminator found afterwards was put there
        // by JoinPath. The last element is expected to be zero for the short results too, not only
        // for those that fill the buffer.
        wmemset(out, L'#', MAX_PATH);
        BOOL fit = JoinPath(out, c.first.c_str(), c.second.c_str());
        EXPECT_EQ(c.fit, fit != FALSE);
        EXPECT_EQ(Narrow(c.expected), Narrow(out));
        EXPECT_EQ(L'\0', out[MAX_PATH - 1]);
    }
}

// Shares one target and the fixed name of its temporary, the target plus ".new".
// WriteFileReplacing writes to that name first and then moves it over the target, so each test
// checks both files: the target for its content and the temporary for being gone.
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
        // TearDown also runs after a fatal assertion has ended the test body early, so hooks put
        // into the global table by one test do not reach the next.
        g_filePlatform = saved;
    }
    std::wstring folder, target, temporary;
    // Copied while the fixture object is built, before SetUp and the test body. Each test gets its
    // own fixture object, so this holds the table as it was before the test changed it.
    FilePlatform saved = g_filePlatform;
};

TEST_F(ReplacingWrite, ReplacesTheWholeContentAndLeavesNoTemporary)
{
    // The old content is longer than the new: writing over it in place without cutting the file
    // would leave its tail behind the 3 new bytes.
    ASSERT_TRUE(WriteTestFile(target, "old content that is longer"));
    ASSERT_TRUE(WriteFileReplacing(target.c_str(), "new", 3));
    EXPECT_EQ("new", ReadTestFile(target));
    EXPECT_FALSE(FileExists(temporary));

    ASSERT_TRUE(WriteFileReplacing(target.c_str(), "", 0)) << "a count of 0 empties the target";
    bool ok = false;
    // An empty string alone could also come from a file that is missing, so the flag is needed to
    // tell an emptied target from a lost one.
    EXPECT_EQ("", ReadTestFile(target, &ok));
    EXPECT_TRUE(ok);
}

TEST_F(ReplacingWrite, ReusesATemporaryLeftByAnInterruptedWrite)
{
    ASSERT_TRUE(WriteTestFile(target, "old"));
    // The leftover is longer than the 5 bytes written next. If it were opened without being
    // emptied, the rest of it would end up in the target after "fresh".
    ASSERT_TRUE(WriteTestFile(temporary, "a much longer half-written temporary from a killed process"));
    ASSERT_TRUE(WriteFileReplacing(target.c_str(), "fresh", 5));
    EXPECT_EQ("fresh", ReadTestFile(target));
    EXPECT_FALSE(FileExists(temporary));
}

TEST_F(ReplacingWrite, TargetHeldOpenWithoutDeleteSharingKeepsItsContent)
{
    ASSERT_TRUE(WriteTestFile(target, "old"));
    // Moving a file over another needs delete access to the one replaced. This handle shares
    // reading and writing but not deleting, so the temporary can be written in full and only the
    // last step is refused. Sleep is not hooked here, so waits between attempts take real time.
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
    // Reached whatever the write returned, because the check before it is not a fatal one. A
    // read-only file cannot be deleted on Windows, so the attribute has to come off for the
    // scratch folder to be removable.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("old", ReadTestFile(target));
    EXPECT_FALSE(FileExists(temporary));
}

TEST_F(ReplacingWrite, MissingFolderFailsWithoutTouchingAnything)
{
    // A write does not create the folders of its target; a missing one is a failure and stays
    // missing.
    std::wstring inMissing = folder + L"\\missing\\save.json";
    EXPECT_FALSE(WriteFileReplacing(inMissing.c_str(), "x", 1));
    EXPECT_FALSE(FileExists(folder + L"\\missing"));
}

// Failures real files rarely produce: each leaves the old content and no temporary.
BOOL WINAPI ShortWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    // Reports success although only half was written: of 11 bytes 5 reach the file. The return
    // value alone does not show this, so the writer has to compare the written count with the one
    // it asked for.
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
    // Access denied is one of the errors taken for another program's short hold, so the move is
    // tried again with waits in between. Tests that use this refusal therefore replace Sleep as
    // well.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
// Refuses every rename through a handle, either way, and passes the rest on.
BOOL WINAPI FailingRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    // A replace can be asked for under either of the two classes, so both have to be refused to
    // block it. Other classes still go to the system, among them the one that changes a
    // temporary's delete mark.
    if (kind == FileRenameInfo || kind == FILE_RENAME_INFO_EX_CLASS) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return SetFileInformationByHandle(file, kind, information, size);
}
// Lets all attempts at a refused replace run through at once. With the real Sleep ten waits of 25,
// 50, ... 250 ms would add 1375 ms to each such case.
VOID WINAPI NoWait(DWORD) {}

TEST_F(ReplacingWrite, EveryFailedStepKeepsTheOldContentAndRemovesTheTemporary)
{
    // The lambdas capture nothing and so convert to plain function pointers. Each one changes only
    // the entries its fault needs; the rest of the table stays the real system calls.
    struct Case {
        const char* name;
        void (*arrange)(FilePlatform*);
    } cases[] = {
        {"short write", [](FilePlatform* p) { p->WriteFile = ShortWrite; }},
        {"failed write", [](FilePlatform* p) { p->WriteFile = FailingWrite; }},
        {"failed flush", [](FilePlatform* p) { p->FlushFileBuffers = FailingFlush; }},
        {"failed move",
         [](FilePlatform* p) {
             // Both ways of replacing are refused, the move by name and the rename through the
             // handle, so whichever one the write chooses, the target cannot change.
             p->MoveFileExW = FailingMove;
             p->SetFileInformationByHandle = FailingRename;
             p->Sleep = NoWait;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteTestFile(target, "old"));
        c.arrange(&g_filePlatform);
        EXPECT_FALSE(WriteFileReplacing(target.c_str(), "new content", 11));
        // Restored before the checks and before the next case arranges its own fault, so that
        // faults do not add up from case to case.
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
        // Fills the path up to exactly the wanted length: the folder, one backslash, then the
        // name. The folder has to be shorter than length - 1, as the subtraction is unsigned and
        // would wrap.
        std::wstring name = Repeat(L'n', length - folder.size() - 1);
        std::wstring longTarget = folder + L"\\" + name;
        ASSERT_EQ(length, longTarget.size());
        // 255 + 4 is 259 and just fits into MAX_PATH with its terminator; 256 + 4 is 260 and does
        // not.
        BOOL fits = length + 4 <= MAX_PATH - 1;
        // Compares the two BOOL values directly, so success has to be exactly TRUE here and not
        // just any value other than zero.
        EXPECT_EQ(fits, WriteFileReplacing(longTarget.c_str(), "x", 1));
        // Whatever the platform allows for long names, a cut temporary must never appear.
        std::wstring cut = (longTarget + L".new").substr(0, MAX_PATH - 1);
        // For 255 characters the cut leaves the name whole, so only the two longer targets are
        // checked. With 256 the cut name ends in ".ne"; with 259 nothing of ".new" is left and it
        // is the target's own path, so the check then also shows that the target was not created.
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
    // The length is given explicitly because the content has a zero byte in it, at which a plain C
    // string would end.
    std::string content("a\0b\xff", 4);
    std::wstring path = folder + L"\\file.bin";
    ASSERT_TRUE(WriteTestFile(path, content));
    DWORD size = 77;
    BYTE* buffer = static_cast<BYTE*>(ReadWholeFile(path.c_str(), &size));
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(content, std::string(reinterpret_cast<char*>(buffer), 4));
    // The two bytes behind the content are not counted in the size. Together they make one UTF-16
    // terminator, so the buffer can be read as narrow or as wide text without being copied. The
    // caller owns the buffer and releases it with free.
    EXPECT_EQ(0, buffer[4]);
    EXPECT_EQ(0, buffer[5]);
    free(buffer);

    std::wstring empty = folder + L"\\empty";
    ASSERT_TRUE(WriteTestFile(empty, ""));
    buffer = static_cast<BYTE*>(ReadWholeFile(empty.c_str(), &size));
    // An empty file gives a buffer holding just the two zero bytes and a size of 0. Null is kept
    // for failure, so a caller must not take a size of 0 for an error.
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(0, buffer[0]);
    EXPECT_EQ(0, buffer[1]);
    free(buffer);
}

TEST_F(WholeFileRead, RefusesMissingFilesFilesBeingWrittenAndFilesOver200MiB)
{
    // An arbitrary mark: a failed read must not write to size, so the value has to survive each
    // refusal below.
    DWORD size = 77;
    EXPECT_EQ(nullptr, ReadWholeFile((folder + L"\\missing").c_str(), &size));
    EXPECT_EQ(77u, size) << "size must stay as it was";

    std::wstring busy = folder + L"\\busy";
    ASSERT_TRUE(WriteTestFile(busy, "data"));
    // The writer itself allows others to read, so the refusal has to come from the reader: its own
    // share mode does not admit a handle that is open for writing. That keeps a half-written file
    // from being read.
    HANDLE writer = CreateFileW(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writer);
    EXPECT_EQ(nullptr, ReadWholeFile(busy.c_str(), &size)) << "a file held open for writing is not read";
    CloseHandle(writer);
    EXPECT_EQ(77u, size);

    std::wstring largest = folder + L"\\largest";
    // The limit is inclusive: a file of exactly MAX_READ_SIZE bytes is read and one more byte is
    // refused. The files are sparse, so they have the full length without that much data being
    // written.
    ASSERT_TRUE(MakeSparseFile(largest, MAX_READ_SIZE));
    void* buffer = ReadWholeFile(largest.c_str(), &size);
    EXPECT_NE(nullptr, buffer);
    EXPECT_EQ(MAX_READ_SIZE, size);
    free(buffer);
    DeleteFileW(largest.c_str());

    std::wstring tooLarge = folder + L"\\too-large";
    ASSERT_TRUE(MakeSparseFile(tooLarge, ULONGLONG(MAX_READ_SIZE) + 1));
    // The successful read before this one changed size, so the mark is set again for the last
    // refusal.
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
    std::vector<HANDLE> held;
    // The handles stay open through all twenty rounds. Each call also looks for leftovers in the
    // folder, so later rounds show that it spares temporaries which are still in use, and that it
    // finds a new name while they occupy theirs.
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        std::set<std::wstring> before = FolderNames(folder);
        TemporaryFile temporary;
        ASSERT_TRUE(CreateTemporaryBeside(target.c_str(), &temporary));
        ASSERT_NE(INVALID_HANDLE_VALUE, temporary.file);
        std::wstring name = temporary.path;
        // Fatal, because the following lines cut the folder off the front of the name and would
        // otherwise look at the wrong part of it.
        ASSERT_EQ(folder + L"\\", name.substr(0, folder.size() + 1)) << Narrow(name);
        EXPECT_TRUE(IsTemporaryName(name.substr(folder.size() + 1).c_str())) << Narrow(name);
        EXPECT_EQ(0u, before.count(name.substr(folder.size() + 1))) << "an existing file was reused";
        EXPECT_TRUE(seen.insert(name).second) << "a name was handed out twice";
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(temporary.file, "x", 1, &written, NULL));
        held.push_back(temporary.file);
    }
    // Still being written, so none of them was taken for a leftover by the next call.
    EXPECT_EQ(seen.size(), FolderNames(folder).size());
    for (HANDLE file : held)
        CloseHandle(file);
    // The test deletes nothing itself. The files carry the system's delete mark from their
    // creation, so closing the last handle removes them; a temporary that is not finished needs no
    // clean-up by name.
    EXPECT_TRUE(FolderNames(folder).empty()) << "an unfinished temporary outlived its handle";
    EXPECT_FALSE(FileExists(target));
}

struct CreateRecord {
    std::wstring name;
    DWORD disposition;
};
// The hooks are plain function pointers without a context argument, so what they record has to
// live at namespace scope and be cleared by each test that uses it.
std::vector<CreateRecord> s_creates;

// Answers the first open as if the name were taken by a file of the user's.
HANDLE WINAPI CreateTakenOnce(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templ)
{
    s_creates.push_back({name, disposition});
    if (s_creates.size() == 1) {
        // The error CREATE_NEW reports for a name that exists. It means that another name should
        // be tried, unlike a missing folder, which fails the call.
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(name, access, share, security, disposition, flags, templ);
}

TEST(TemporaryBeside, NeverOpensOverAFileAndTriesAnotherNameWhenOneIsTaken)
{
    std::wstring folder = MakeScratchFolder(false);
    FilePlatform saved = g_filePlatform;
    s_creates.clear();
    g_filePlatform.CreateFileW = CreateTakenOnce;
    TemporaryFile temporary;
    BOOL created = CreateTemporaryBeside((folder + L"\\x.png").c_str(), &temporary);
    // Put back before the first fatal assertion: this test has no fixture, and an early return
    // would leave the hook in place for the tests after it.
    g_filePlatform = saved;
    ASSERT_TRUE(created);
    CloseHandle(temporary.file);
    // The refused open and the one that followed it. Any other open made through the table during
    // the call would be counted here too.
    ASSERT_EQ(2u, s_creates.size());
    // CREATE_NEW fails when the name exists, and the system checks and creates in one step. A
    // disposition that opens or empties an existing file could destroy one that appeared between a
    // separate check and the open.
    for (const CreateRecord& r : s_creates)
        EXPECT_EQ((DWORD)CREATE_NEW, r.disposition) << Narrow(r.name);
    EXPECT_NE(s_creates[0].name, s_creates[1].name);
    EXPECT_EQ(s_creates[1].name, std::wstring(temporary.path));
}

TEST(TemporaryBeside, FailsWithoutAFolderOrRoomForTheName)
{
    std::wstring folder = MakeScratchFolder(false);
    // Filled beforehand to show that a failed call writes neither the path nor the handle, so a
    // caller keeps what it had in the structure.
    TemporaryFile temporary = {INVALID_HANDLE_VALUE, L"untouched"};
    EXPECT_FALSE(CreateTemporaryBeside((folder + L"\\missing\\x.png").c_str(), &temporary));
    EXPECT_FALSE(CreateTemporaryBeside(L"no-folder.png", &temporary));
    // The target itself is 253 characters long and fits. Its folder with the backslash takes 252,
    // and the 15 characters of a temporary's name would bring the path to 267, beyond the 259 that
    // MAX_PATH leaves.
    std::wstring deep = folder + L"\\" + Repeat(L'd', MAX_PATH - folder.size() - 10) + L"\\x";
    EXPECT_FALSE(CreateTemporaryBeside(deep.c_str(), &temporary));
    EXPECT_EQ(std::wstring(L"untouched"), std::wstring(temporary.path));
    EXPECT_EQ(INVALID_HANDLE_VALUE, temporary.file);
}

// Refuses one information class (a rename, a change of the mark) and answers the others;
// the refused rename is either way of renaming.
FILE_INFO_BY_HANDLE_CLASS s_refusedClass;
BOOL WINAPI RefusingSetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    if (kind == s_refusedClass || (s_refusedClass == FileRenameInfo && kind == FILE_RENAME_INFO_EX_CLASS)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return SetFileInformationByHandle(file, kind, information, size);
}

// FinishTemporary flushes the data, clears the delete mark and then renames over the target. A
// failure at any of these steps, or a write given up by the caller, has to end the same way:
// FALSE, the old content in place and the temporary gone. On success the temporary has become the
// target.
TEST(FinishTemporary, ReplacesTheTargetOnlyWhenTheWholeWriteSucceeded)
{
    struct Case {
        const char* what;
        BOOL complete;
        BOOL(WINAPI* flush)(HANDLE);
        FILE_INFO_BY_HANDLE_CLASS refused; // the information class the system refuses, or none
        bool replaced;
    } cases[] = {
        {"complete", TRUE, nullptr, MaximumFileInfoByHandleClass, true},
        {"abandoned", FALSE, nullptr, MaximumFileInfoByHandleClass, false},
        {"flush fails", TRUE, FailingFlush, MaximumFileInfoByHandleClass, false},
        {"move fails", TRUE, nullptr, FileRenameInfo, false},
        {"clearing the mark fails", TRUE, nullptr, FileDispositionInfo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = MakeScratchFolder(false);
        std::wstring target = folder + L"\\game.dat";
        ASSERT_TRUE(WriteTestFile(target, "old"));
        TemporaryFile temporary;
        ASSERT_TRUE(CreateTemporaryBeside(target.c_str(), &temporary));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(temporary.file, "new", 3, &written, NULL));
        // The hooks go in only after the temporary has been created and filled, so that the
        // refusals meet FinishTemporary and not the steps before it.
        FilePlatform saved = g_filePlatform;
        if (c.flush)
            g_filePlatform.FlushFileBuffers = c.flush;
        // MaximumFileInfoByHandleClass is the end marker of the enumeration and not a class to
        // pass in a call, so with it the hook refuses nothing.
        s_refusedClass = c.refused;
        g_filePlatform.SetFileInformationByHandle = RefusingSetInformation;
        g_filePlatform.Sleep = NoWait;
        BOOL finished = FinishTemporary(&temporary, target.c_str(), c.complete);
        g_filePlatform = saved;
        EXPECT_EQ(c.replaced, finished != FALSE);
        EXPECT_EQ(c.replaced ? "new" : "old", ReadTestFile(target));
        // The listing covers every outcome: the handle has been given up as well, since a marked
        // temporary would stay in the folder for as long as it was open.
        EXPECT_EQ(std::set<std::wstring>{L"game.dat"}, FolderNames(folder)) << "a temporary left behind";
    }
}

// The decode-and-replace write streams the text in blocks of this many characters.
const size_t BLOCK_CHARACTERS = DECODE_BLOCK_BYTES / 3 * 4;

// Gives the expected bytes by decoding the text in one piece. A null result is recorded as a
// failure and turned into an empty string, so the comparison that follows still runs.
std::string WholeDecode(const std::wstring& text)
{
    UINT32 length = 0;
    BYTE* bytes = Base64Decode(text.c_str(), &length);
    EXPECT_NE(nullptr, bytes);
    std::string out(bytes ? reinterpret_cast<char*>(bytes) : "", bytes ? length : 0);
    free(bytes);
    return out;
}

std::wstring AlphabetText(size_t length, unsigned seed)
{
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring text(length, L'A');
    for (size_t i = 0; i < length; ++i) {
        // A linear congruential step that wraps at 32 bits, which is well defined for unsigned
        // values, so a seed gives the same text on every run. The low bits of such a sequence
        // repeat after short periods, hence the shift: seed 1 becomes 1103527590, its upper half
        // is 16838, and 16838 % 64 is 6, the letter G.
        seed = seed * 1103515245u + 12345u;
        text[i] = wchar_t(alphabet[(seed >> 16) % 64]);
    }
    return text;
}

// Texts whose blocks end inside a quantum, with padding, line breaks and other foreign
// characters just before, on and after a block boundary, and decoded sizes of 0 to 3
// bytes and of one block and one block plus one: the file holds what the whole-buffer
// decoder gives, and nothing else is left in the folder.
TEST(DecodedWrite, StreamedBlocksGiveWhatTheWholeTextDecodesTo)
{
    const size_t block = BLOCK_CHARACTERS;
    // A block is a multiple of 4 characters, so one block of alphabet characters decodes to whole
    // groups of 3 bytes. Two characters more carry 12 bits and give one further byte, three carry
    // 18 bits and give two, and a single one carries 6 bits, less than a byte. Foreign characters
    // shift the groups against the block boundary, so a group begun in one block has to be
    // finished in the next.
    struct Case {
        const char* what;
        std::wstring text;
    } cases[] = {
        {"empty", L""},
        {"one byte", L"QQ=="},
        {"two bytes", L"QUI="},
        {"three bytes", L"QUJD"},
        {"only foreign characters", L"==\r\n-_"},
        {"exactly one block", AlphabetText(block, 1)},
        {"one block plus one byte", AlphabetText(block + 2, 2)},
        {"one block plus two bytes, padded", AlphabetText(block + 3, 3) + L"="},
        {"a quantum split by the boundary", AlphabetText(block - 2, 4) + L"QUJD" + AlphabetText(100, 5)},
        {"padding on the boundary", AlphabetText(block - 2, 6) + L"==" + AlphabetText(block + 1, 7)},
        {"line break across the boundary", AlphabetText(block - 1, 8) + L"\r\n" + AlphabetText(6, 9)},
        {"foreign units around the boundary",
         AlphabetText(block - 3, 10) + L"\x0141=\xD800 " + AlphabetText(block, 11) + L"-" + AlphabetText(7, 12)},
        {"three blocks and a single character", AlphabetText(3 * block + 1, 13)},
    };
    std::wstring folder = MakeScratchFolder(false);
    std::wstring target = folder + L"\\HCEOKRU.DAT";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteTestFile(target, "old content"));
        ASSERT_TRUE(WriteDecodedFileReplacing(target.c_str(), c.text.c_str()));
        bool ok = false;
        std::string written = ReadTestFile(target, &ok);
        EXPECT_TRUE(ok);
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not blocks of binary
        // data.
        EXPECT_TRUE(WholeDecode(c.text) == written) << written.size() << " bytes written";
        EXPECT_EQ(std::set<std::wstring>{L"HCEOKRU.DAT"}, FolderNames(folder)) << "a temporary left behind";
    }
}

// Many random texts with foreign characters, of lengths around one and two blocks.
TEST(DecodedWrite, RandomTextsAroundTheBlockSizeMatchTheWholeDecoder)
{
    std::wstring folder = MakeScratchFolder(false);
    std::wstring target = folder + L"\\SHARED.DAT";
    // The seed is fixed and the generator's output is laid down by the C++ standard, so a failing
    // round can be repeated by its number.
    std::mt19937 random(21);
    // The last value is 0x0141, whose low byte is that of the letter A: a decoder that cut each
    // unit to 8 bits would take it for a valid character. 0xD800 is half of a surrogate pair
    // standing alone.
    const wchar_t foreign[] = {L'=', L' ', L'\r', L'\n', L'-', 0x0141, 0xD800, 0x0100 + L'A'};
    for (int round = 0; round < 12; ++round) {
        // Even rounds give one block and odd rounds two, each less 40 characters plus 0 to 79, so
        // lengths fall from 40 below the boundary to 39 above it.
        size_t length = BLOCK_CHARACTERS * (1 + round % 2) - 40 + random() % 80;
        std::wstring text = AlphabetText(length, unsigned(random()));
        for (int i = 0; i < 200; ++i) {
            // The first hundred places lie within 50 characters of the first block boundary and
            // the others anywhere. The remainder keeps them inside short texts: in a text of
            // BLOCK_CHARACTERS - 40, the place BLOCK_CHARACTERS + 10 becomes 50.
            size_t place = (i < 100 ? BLOCK_CHARACTERS - 50 + random() % 100 : random()) % text.size();
            text[place] = foreign[random() % (sizeof foreign / sizeof foreign[0])];
        }
        ASSERT_TRUE(WriteDecodedFileReplacing(target.c_str(), text.c_str()));
        ASSERT_TRUE(WholeDecode(text) == ReadTestFile(target)) << "round " << round;
    }
}

// Fails the WriteFile call numbered s_failAt (1 = first), as a full disk would part way.
int s_writeCalls, s_failAt;
BOOL WINAPI WriteFailingOnce(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    // Only the call with that number fails and later ones go through. A writer that ignored the
    // failure and carried on would complete the file with a gap in it, which the test would
    // notice.
    if (++s_writeCalls == s_failAt) {
        *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return WriteFile(file, data, count, written, overlapped);
}
BOOL WINAPI WriteShortOnce(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    // Reports success with one byte too few, so only the written count gives it away. The count
    // has to be at least 1 here.
    if (++s_writeCalls == s_failAt)
        return WriteFile(file, data, count - 1, written, overlapped);
    return WriteFile(file, data, count, written, overlapped);
}

// A write that fails part way, at any block: the target keeps its old content (or stays
// missing) and no temporary is left.
TEST(DecodedWrite, AWriteFailingPartWayKeepsTheTargetAndLeavesNoTemporary)
{
    // Seven characters short of three blocks, so the text takes three writes and the last is a
    // partial one. That makes failAt 3 the final block.
    std::wstring text = AlphabetText(3 * BLOCK_CHARACTERS - 7, 31);
    struct Case {
        const char* what;
        BOOL(WINAPI* write)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
        int failAt;
        bool targetExists;
    } cases[] = {
        {"first block fails", WriteFailingOnce, 1, true},
        {"second block fails", WriteFailingOnce, 2, true},
        {"last block fails", WriteFailingOnce, 3, true},
        {"second block short", WriteShortOnce, 2, true},
        {"last block short, no earlier target", WriteShortOnce, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = MakeScratchFolder(false);
        std::wstring target = folder + L"\\WOKRU.EXE";
        if (c.targetExists) {
            ASSERT_TRUE(WriteTestFile(target, "old"));
        }
        FilePlatform saved = g_filePlatform;
        g_filePlatform.WriteFile = c.write;
        s_writeCalls = 0;
        s_failAt = c.failAt;
        BOOL written = WriteDecodedFileReplacing(target.c_str(), text.c_str());
        g_filePlatform = saved;
        EXPECT_FALSE(written);
        // Without this a write that failed early for some other reason would pass as the failure
        // the case is about.
        EXPECT_GE(s_writeCalls, c.failAt) << "the failing write was never reached";
        if (c.targetExists) {
            EXPECT_EQ("old", ReadTestFile(target));
            EXPECT_EQ(std::set<std::wstring>{L"WOKRU.EXE"}, FolderNames(folder)) << "a temporary left behind";
        } else {
            EXPECT_EQ(std::set<std::wstring>{}, FolderNames(folder)) << "a temporary left behind";
        }
    }
}

// The temporary is never a file that existed: one named like the target's old temporary
// is a file of the user's and keeps its content.
TEST(DecodedWrite, NeverTouchesAnotherFileOfTheFolder)
{
    std::wstring folder = MakeScratchFolder(false);
    std::wstring target = folder + L"\\Bild.png";
    // This is the very name WriteFileReplacing uses for its own temporary and would overwrite and
    // then remove. The decoded write picks a new name instead, so here the same file has to
    // survive.
    ASSERT_TRUE(WriteTestFile(target + L".new", "another picture"));
    ASSERT_TRUE(WriteTestFile(folder + L"\\Bild.png.tmp", "and another"));
    ASSERT_TRUE(WriteDecodedFileReplacing(target.c_str(), L"QUJD"));
    EXPECT_EQ("ABC", ReadTestFile(target));
    EXPECT_EQ("another picture", ReadTestFile(target + L".new"));
    EXPECT_EQ("and another", ReadTestFile(folder + L"\\Bild.png.tmp"));
    EXPECT_EQ((std::set<std::wstring>{L"Bild.png", L"Bild.png.new", L"Bild.png.tmp"}), FolderNames(folder));
}

TEST(ReservedDeviceName, RecognisesTheStemsWindows10Reserves)
{
    // Only the part before the first dot counts, without regard to case or to spaces at its end,
    // so "nul .png" is reserved and "a.CON" is not. COM and LPT need exactly one digit from 1 to 9
    // after them. The superscript digits one to three count as such digits, at 0x00B9, 0x00B2 and
    // 0x00B3, while 0x00B4 does not.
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

// A process killed while it writes a temporary, or after its write is complete and flushed
// but before the replace, leaves nothing behind: the system removes a marked temporary.
TEST(TemporaryBeside, AKillBeforeTheReplaceLeavesNothing)
{
    struct Case {
        const char* what;
        const wchar_t* arguments;
    } cases[] = {
        {"killed while writing", L" 3145728"},
        {"killed with the write complete and flushed", L" 65536 flushed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = MakeScratchFolder(false);
        std::wstring target = folder + L"\\WOKRU.EXE";
        ASSERT_TRUE(WriteTestFile(target, "old"));
        // Program and target are quoted because either path may contain spaces; the child would
        // otherwise see them as several arguments.
        std::wstring commandLine = L"\"" + BesideTestProgram(L"files_child.exe") + L"\" \"" + target + L"\"" +
                                   c.arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        // CreateProcessW may write into the command line it is given, so it gets the string's own
        // buffer and not a constant pointer.
        ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process))
            << GetLastError();
        // Until it is ready or ends on its own (a failure it reports by its exit code).
        while (!FileExists(target + L".ready") && WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        }
        bool ready = FileExists(target + L".ready");
        // Taken while the child sleeps with its temporary open. It should show three names: the
        // target, the marker and the temporary.
        std::set<std::wstring> during = FolderNames(folder);
        TerminateProcess(process.hProcess, 9);
        // TerminateProcess only starts the end of the process. The temporary goes when the system
        // closes the dead process's handles, so the folder is listed only after this wait.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // Comes after both handles are closed, since it can leave the test. If the child had
        // already ended on its own, its exit code from 2 to 7 tells the step that failed.
        ASSERT_TRUE(ready) << "the child ended with " << code;
        EXPECT_EQ(3u, during.size()) << "the temporary existed while it was written";
        EXPECT_EQ((std::set<std::wstring>{L"WOKRU.EXE", L"WOKRU.EXE.ready"}), FolderNames(folder));
        EXPECT_EQ("old", ReadTestFile(target));
    }
}

// Leftovers of the pattern go with the next write of a temporary into their folder, not
// one that a running write holds, and no file of another name.
TEST(TemporaryBeside, LeftoversOfThePatternGoBeforeTheNextWriteThere)
{
    std::wstring folder = MakeScratchFolder(false);
    // Only the first two are leftovers to remove, the second showing that case does not matter.
    // The next five each miss the pattern by one detail: seven digits, a letter that is not
    // hexadecimal, something added after or before, a shortened ending. The last fits the pattern
    // but is held open below.
    for (const wchar_t* name : {L"~vv0123abcd.tmp", L"~VV89ABCDEF.TMP", L"~vv0123abc.tmp", L"~vv0123abcg.tmp",
                                L"~vv0123abcd.tmp.x", L"x~vv01234567.tmp", L"~vv01234567.tm", L"~vv33333333.tmp"})
        ASSERT_TRUE(WriteTestFile(folder + L"\\" + name, "x"));
    // A folder whose name fits the pattern has to stay: only files are leftovers.
    CreateDirectoryW((folder + L"\\~vv22222222.tmp").c_str(), nullptr);
    // Opened with no sharing at all, so deleting it is refused as for a temporary that is being
    // written. It was created as an ordinary file without the delete mark, so it is still there
    // once this handle is closed.
    HANDLE writing = CreateFileW((folder + L"\\~vv33333333.tmp").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, writing);
    ASSERT_TRUE(WriteDecodedFileReplacing((folder + L"\\Bild.png").c_str(), L"QUJD"));
    CloseHandle(writing);
    EXPECT_EQ((std::set<std::wstring>{L"Bild.png", L"~vv0123abc.tmp", L"~vv0123abcg.tmp", L"~vv0123abcd.tmp.x",
                                      L"x~vv01234567.tmp", L"~vv01234567.tm", L"~vv33333333.tmp", L"~vv22222222.tmp"}),
              FolderNames(folder));
    RemoveDirectoryW((folder + L"\\~vv22222222.tmp").c_str());
}

TEST(TemporaryBeside, NamesOfThePattern)
{
    // The whole name has to be "~vv", eight hexadecimal digits and ".tmp", 15 characters in all
    // and in either case. Anything looser would let the removal of leftovers reach files that
    // belong to the user.
    struct Case {
        const wchar_t* name;
        bool temporary;
    } cases[] = {
        {L"~vv0123abcd.tmp", true}, {L"~VV0123ABCD.TMP", true}, {L"~vv00000000.tmp", true},
        {L"~vv0123abc.tmp", false}, {L"~vv0123abcde.tmp", false}, {L"~vv0123abcg.tmp", false},
        {L"~vv0123abcd.tmpx", false}, {L"~vv0123abcd.tm", false}, {L"vv0123abcd.tmp", false},
        {L"~vw0123abcd.tmp", false}, {L"~vv0123 bcd.tmp", false}, {L"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        EXPECT_EQ(c.temporary, IsTemporaryName(c.name) != FALSE);
    }
}

// Each replace, one entry per call: "posix" (the rename through the handle with POSIX
// semantics), "classic" (the rename through the handle that an open target blocks) or
// "move" (MoveFileExW by name, once the temporary is closed).
std::vector<std::string> s_replaceCalls;
DWORD s_posixAnswer; // 0: the POSIX rename is accepted; otherwise the error it fails with
std::vector<DWORD> s_waits;

// Returns at once and keeps the length asked for, so a schedule of waits can be compared exactly
// without the time passing.
VOID WINAPI RecordWait(DWORD milliseconds)
{
    s_waits.push_back(milliseconds);
}

BOOL WINAPI AnsweringRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    if (kind == FILE_RENAME_INFO_EX_CLASS) {
        s_replaceCalls.push_back("posix");
        DWORD flags = 0;
        // The flags lie at the very start of the structure, in the same place as ReplaceIfExists
        // in the classic form, so they are read from its first four bytes.
        memcpy(&flags, information, sizeof flags);
        EXPECT_EQ(RENAME_FLAG_REPLACE_IF_EXISTS | RENAME_FLAG_POSIX_SEMANTICS, flags);
        if (s_posixAnswer != 0) {
            SetLastError(s_posixAnswer);
            return FALSE;
        }
        // Accepted: carried out the classic way, which a target nobody holds allows on any system.
        DWORD classic = 0;
        // The rest of the structure has the same layout for both classes, so it can be passed on
        // once its start is rewritten. ReplaceIfExists is a single byte: the whole DWORD is
        // cleared first so that no bit of the old flags remains beside it.
        memcpy(information, &classic, sizeof classic);
        static_cast<FILE_RENAME_INFO*>(information)->ReplaceIfExists = TRUE;
        // Goes straight to the system, so an accepted POSIX rename leaves only its own entry and
        // not a "classic" one as well.
        return SetFileInformationByHandle(file, FileRenameInfo, information, size);
    }
    if (kind == FileRenameInfo)
        s_replaceCalls.push_back("classic");
    return SetFileInformationByHandle(file, kind, information, size);
}

BOOL WINAPI RecordedMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    s_replaceCalls.push_back("move");
    return MoveFileExW(from, to, flags);
}

std::string Calls(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls)
        text += " " + call;
    return text;
}

// Both replaces, the save's ".new" and a temporary's, try the POSIX-semantics rename first;
// only a system or a file system that lacks it gets the classic replace, and any other
// refusal of it fails the write without a second way.
TEST(ReplaceByHandle, ThePosixRenameFirstAndTheClassicReplaceOnlyWhereItIsMissing)
{
    // The two replaces differ in what they fall back to: the save's temporary is closed and moved
    // by name, while the picture's is renamed again through the handle that is still open.
    struct Case {
        const char* what;
        DWORD answer;
        bool replaced;
        std::vector<std::string> newFile, temporary; // the calls of each replace
    } cases[] = {
        {"accepted", 0, true, {"posix"}, {"posix"}},
        {"missing: invalid parameter (older Windows 10, Wine 8)", ERROR_INVALID_PARAMETER, true, {"posix", "move"},
         {"posix", "classic"}},
        {"missing: not supported (a file system without it)", ERROR_NOT_SUPPORTED, true, {"posix", "move"},
         {"posix", "classic"}},
        {"refused for good (a write-protected medium)", ERROR_WRITE_PROTECT, false, {"posix"}, {"posix"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::wstring folder = MakeScratchFolder(false);
        std::wstring save = folder + L"\\save.json", picture = folder + L"\\Bild.png";
        ASSERT_TRUE(WriteTestFile(save, "old"));
        ASSERT_TRUE(WriteTestFile(picture, "old"));
        FilePlatform saved = g_filePlatform;
        g_filePlatform.SetFileInformationByHandle = AnsweringRename;
        g_filePlatform.MoveFileExW = RecordedMove;
        g_filePlatform.Sleep = RecordWait;
        s_posixAnswer = c.answer;
        s_waits.clear();

        s_replaceCalls.clear();
        BeginFileCommand();
        BOOL written = WriteFileReplacing(save.c_str(), "new", 3);
        // Copied before the list is cleared, so that the calls of the two replaces are judged
        // apart. The waits are not cleared in between, so the check for none covers both writes.
        std::vector<std::string> newFileCalls = s_replaceCalls;
        s_replaceCalls.clear();
        BeginFileCommand();
        // The text is Base64 for "new", so both files are expected to hold the same content
        // afterwards.
        BOOL decoded = WriteDecodedFileReplacing(picture.c_str(), L"bmV3");
        std::vector<std::string> temporaryCalls = s_replaceCalls;
        g_filePlatform = saved;

        EXPECT_EQ(c.replaced, written != FALSE);
        EXPECT_EQ(c.newFile, newFileCalls) << "the save's replace called" << Calls(newFileCalls);
        EXPECT_EQ(c.replaced ? "new" : "old", ReadTestFile(save));
        EXPECT_EQ(c.replaced, decoded != FALSE);
        EXPECT_EQ(c.temporary, temporaryCalls) << "the temporary's replace called" << Calls(temporaryCalls);
        EXPECT_EQ(c.replaced ? "new" : "old", ReadTestFile(picture));
        EXPECT_TRUE(s_waits.empty()) << "none of these answers is worth another attempt";
        EXPECT_EQ((std::set<std::wstring>{L"Bild.png", L"save.json"}), FolderNames(folder)) << "a temporary left behind";
    }
}

// Another program's short hold on a file, played through the hooks: the first calls of one
// kind are refused with one error; the waits between attempts are recorded, not waited.
enum HeldOperation { HELD_OPEN, HELD_REPLACE, HELD_DELETE };
// Armed before each run. The first count falls with every refusal and the second rises, so the
// test can see afterwards how many refusals the operation really met.
struct Refusal {
    HeldOperation operation;
    DWORD error;
    int remaining, refused;
};
Refusal s_refusal;

bool Refused(HeldOperation operation)
{
    // Calls of another kind leave the counts alone, so one armed refusal can stay in place while
    // all hooks are installed. Once the count reaches 0 the call goes to the system.
    if (s_refusal.operation != operation || s_refusal.remaining == 0)
        return false;
    --s_refusal.remaining;
    ++s_refusal.refused;
    SetLastError(s_refusal.error);
    return true;
}
HANDLE WINAPI HeldCreate(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                         DWORD flags, HANDLE model)
{
    if (Refused(HELD_OPEN))
        return INVALID_HANDLE_VALUE;
    return CreateFileW(path, access, share, security, disposition, flags, model);
}
BOOL WINAPI HeldMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    // A refused move is not carried out, because the second operand is then not evaluated. The
    // files stay as they were, as with a real hold.
    return !Refused(HELD_REPLACE) && MoveFileExW(from, to, flags);
}
BOOL WINAPI HeldSetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    // The class is tested first because asking Refused uses up a refusal. In the other order,
    // setting or clearing a delete mark would consume one that is meant for a rename.
    if ((kind == FileRenameInfo || kind == FILE_RENAME_INFO_EX_CLASS) && Refused(HELD_REPLACE))
        return FALSE;
    return SetFileInformationByHandle(file, kind, information, size);
}
// Only the save itself is held, not the leftover loesche looks for beside it.
BOOL WINAPI HeldDelete(LPCWSTR path)
{
    size_t length = wcslen(path);
    // The length test keeps the pointer from going before the start of a short path. The ending is
    // compared before Refused is asked, so deleting any other file does not use up a refusal.
    if (length > 5 && wcscmp(path + length - 5, L".json") == 0 && Refused(HELD_DELETE))
        return FALSE;
    return DeleteFileW(path);
}

// Opening to read and to write, both replaces and the delete of a save, each refused with
// each of the three errors of a short hold: once and ten times the operation succeeds after
// as many waits of 25 ms times the attempt's number; eleven times it fails with every file as
// it was and no temporary left. Any other error fails at once.
TEST(TransientRefusal, IsTriedAgainTenTimesOnScheduleAndNoOtherErrorIs)
{
    struct Operation {
        const char* what;
        HeldOperation held;
        // Runs it on a save "slot" holding "old" and a picture Bild.png holding "old", and
        // checks what its success or failure left.
        void (*run)(const std::wstring& program, bool succeeds);
    } operations[] = {
        {"schreibe opens its temporary", HELD_OPEN,
         [](const std::wstring& program, bool succeeds) {
             EXPECT_EQ(succeeds, WriteSave(L"slot", L"new", 3) != FALSE);
             EXPECT_EQ(succeeds ? "new" : "old", ReadTestFile(program + L"\\Saves\\slot.json"));
         }},
        {"lies opens the save", HELD_OPEN,
         [](const std::wstring&, bool succeeds) {
             // Stays null when the read fails, and SysFreeString accepts null, so both outcomes
             // end in the same call.
             BSTR text = nullptr;
             EXPECT_EQ(succeeds, ReadSave(L"slot", &text) != FALSE);
             EXPECT_EQ(succeeds ? "old" : "", text ? Narrow(text) : "");
             SysFreeString(text);
         }},
        {"schreibe replaces the save", HELD_REPLACE,
         [](const std::wstring& program, bool succeeds) {
             EXPECT_EQ(succeeds, WriteSave(L"slot", L"new", 3) != FALSE);
             EXPECT_EQ(succeeds ? "new" : "old", ReadTestFile(program + L"\\Saves\\slot.json"));
         }},
        {"a picture's temporary is opened", HELD_OPEN,
         [](const std::wstring& program, bool succeeds) {
             std::wstring picture = program + L"\\Pictures\\Bild.png";
             EXPECT_EQ(succeeds, WriteDecodedFileReplacing(picture.c_str(), L"bmV3") != FALSE);
             EXPECT_EQ(succeeds ? "new" : "old", ReadTestFile(picture));
         }},
        {"a picture's temporary replaces it", HELD_REPLACE,
         [](const std::wstring& program, bool succeeds) {
             std::wstring picture = program + L"\\Pictures\\Bild.png";
             EXPECT_EQ(succeeds, WriteDecodedFileReplacing(picture.c_str(), L"bmV3") != FALSE);
             EXPECT_EQ(succeeds ? "new" : "old", ReadTestFile(picture));
         }},
        {"loesche deletes the save", HELD_DELETE,
         [](const std::wstring& program, bool succeeds) {
             EXPECT_EQ(succeeds, DeleteSave(L"slot") != FALSE);
             // The flag separates a deleted save from one that is still there but empty.
             bool there = false;
             std::string kept = ReadTestFile(program + L"\\Saves\\slot.json", &there);
             EXPECT_EQ(!succeeds, there);
             EXPECT_EQ(succeeds ? "" : "old", kept);
         }},
    };
    // Ten refusals allow an eleventh attempt, which succeeds after 25 + 50 + ... + 250 = 1375 ms
    // of waits. With eleven, that attempt is refused too and no further wait follows, hence 10
    // waits in both rows. A twelfth attempt would get through, so the failure shows that the
    // operation gave up in time. The errors with no waits end it at the first refusal.
    struct Hold {
        DWORD error;
        int refusals;
        bool succeeds;
        int waits; // 25, 50, ... ms, as many
    } holds[] = {
        {ERROR_ACCESS_DENIED, 1, true, 1},      {ERROR_ACCESS_DENIED, 10, true, 10},
        {ERROR_ACCESS_DENIED, 11, false, 10},   {ERROR_SHARING_VIOLATION, 1, true, 1},
        {ERROR_SHARING_VIOLATION, 10, true, 10}, {ERROR_SHARING_VIOLATION, 11, false, 10},
        {ERROR_LOCK_VIOLATION, 1, true, 1},     {ERROR_LOCK_VIOLATION, 10, true, 10},
        {ERROR_LOCK_VIOLATION, 11, false, 10},  {ERROR_WRITE_PROTECT, 1, false, 0},
        {ERROR_NETNAME_DELETED, 1, false, 0},   {ERROR_FILE_CORRUPT, 1, false, 0},
    };
    for (const Operation& operation : operations) {
        for (const Hold& hold : holds) {
            SCOPED_TRACE(std::string(operation.what) + ", error " + std::to_string(hold.error) + " " +
                         std::to_string(hold.refusals) + " times");
            // A new folder for every pair of operation and hold, as a successful run changes or
            // deletes the files the next one starts from.
            std::wstring program = MakeScratchFolder();
            ASSERT_TRUE(WriteTestFile(program + L"\\Saves\\slot.json", "old"));
            ASSERT_TRUE(WriteTestFile(program + L"\\Pictures\\Bild.png", "old"));
            FilePlatform saved = g_filePlatform;
            // All hooks are installed for every operation; the kind set in s_refusal decides which
            // of them refuses.
            g_filePlatform.CreateFileW = HeldCreate;
            g_filePlatform.MoveFileExW = HeldMove;
            g_filePlatform.SetFileInformationByHandle = HeldSetInformation;
            g_filePlatform.DeleteFileW = HeldDelete;
            g_filePlatform.Sleep = RecordWait;
            s_refusal = {operation.held, hold.error, hold.refusals, 0};
            s_waits.clear();
            BeginFileCommand();
            operation.run(program, hold.succeeds);
            g_filePlatform = saved;
            EXPECT_EQ(hold.refusals, s_refusal.refused) << "refusals the operation met";
            std::vector<DWORD> schedule;
            for (int n = 1; n <= hold.waits; ++n)
                schedule.push_back(DWORD(25 * n));
            EXPECT_EQ(schedule, s_waits);
            std::set<std::wstring> saves = FolderNames(program + L"\\Saves");
            // Taken out because it may or may not be there, depending on the operation, whose own
            // check covers it. What is left in the set has to be a forgotten temporary.
            saves.erase(L"slot.json");
            // The message is built from the first name only when there is one, as an empty set has
            // no first element to read.
            EXPECT_TRUE(saves.empty()) << "left in Saves: " << Narrow(saves.empty() ? L"" : *saves.begin());
            EXPECT_EQ(std::set<std::wstring>{L"Bild.png"}, FolderNames(program + L"\\Pictures"));
        }
    }
}

} // namespace
