// Files of one folder replaced together through a journal: the failures before and after it,
// and journals that are not wholly of this program's making.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "scratch.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"

namespace {

const wchar_t* const kNames[] = {L"WOKRU.EXE", L"SHARED.DAT", L"LANGUAGE.NDX"};

// Which platform call of the replace fails, counted from 1 (0 never).
struct ReplaceFault {
    int keepCall = 0;    // clearing a temporary's mark
    bool createJournal = false;
    bool shortJournal = false;
    bool flushJournal = false;
    int moveCall = 0;    // this rename (through a handle or by name) and every later one
    int keeps = 0, moves = 0;
    HANDLE journal = INVALID_HANDLE_VALUE;
} s_fault;

bool IsJournalPath(LPCWSTR path)
{
    std::wstring p(path), name(REPLACE_JOURNAL_NAME);
    return p.size() > name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0;
}

HANDLE WINAPI FaultyCreate(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                           DWORD flags, HANDLE templateFile)
{
    bool journal = (access & GENERIC_WRITE) && IsJournalPath(path);
    if (journal && s_fault.createJournal) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = CreateFileW(path, access, share, security, disposition, flags, templateFile);
    if (journal)
        s_fault.journal = file;
    return file;
}

BOOL WINAPI FaultyWrite(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (file == s_fault.journal && s_fault.shortJournal)
        return WriteFile(file, data, count / 2, written, overlapped);
    return WriteFile(file, data, count, written, overlapped);
}

BOOL WINAPI FaultyFlush(HANDLE file)
{
    if (file == s_fault.journal && s_fault.flushJournal) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return FlushFileBuffers(file);
}

// Windows refuses to move a file onto a read-only one (Wine does not): so do these.
bool RefuseRename(const std::wstring& target)
{
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return true;
    }
    if (s_fault.moveCall > 0 && ++s_fault.moves >= s_fault.moveCall) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return true;
    }
    return false;
}

BOOL WINAPI FaultyInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    if (kind == FileRenameInfo) {
        const FILE_RENAME_INFO* rename = static_cast<const FILE_RENAME_INFO*>(information);
        if (RefuseRename(std::wstring(rename->FileName, rename->FileNameLength / sizeof(WCHAR))))
            return FALSE;
    }
    if (kind == FileDispositionInfo && !static_cast<FILE_DISPOSITION_INFO*>(information)->DeleteFile &&
        ++s_fault.keeps == s_fault.keepCall) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return SetFileInformationByHandle(file, kind, information, size);
}

BOOL WINAPI FaultyMove(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (RefuseRename(to))
        return FALSE;
    return MoveFileExW(from, to, flags);
}

class ReplaceTogether : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeScratchFolder(false);
        saved = g_filePlatform;
        s_fault = ReplaceFault();
        g_filePlatform.CreateFileW = FaultyCreate;
        g_filePlatform.WriteFile = FaultyWrite;
        g_filePlatform.FlushFileBuffers = FaultyFlush;
        g_filePlatform.SetFileInformationByHandle = FaultyInformation;
        g_filePlatform.MoveFileExW = FaultyMove;
    }
    void TearDown() override { g_filePlatform = saved; }

    // The three targets with their old contents and a temporary with the new one beside each.
    void Prepare()
    {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(WriteTestFile(folder + L"\\" + kNames[i], "old " + Narrow(kNames[i])));
            wcscpy(files[i].target, (folder + L"\\" + kNames[i]).c_str());
            ASSERT_TRUE(CreateTemporaryBeside(files[i].target, &files[i].temporary));
            std::string content = "new " + Narrow(kNames[i]);
            DWORD written = 0;
            ASSERT_TRUE(WriteFile(files[i].temporary.file, content.data(), (DWORD)content.size(), &written, nullptr));
        }
    }
    // The folder's files as "name=content"; temporaries and the journal by name only.
    std::set<std::string> Folder()
    {
        std::set<std::string> found;
        for (const std::wstring& name : FolderNames(folder)) {
            if (IsTemporaryName(name.c_str()))
                found.insert("<temporary>");
            else if (name == REPLACE_JOURNAL_NAME)
                found.insert("<journal>");
            else
                found.insert(Narrow(name) + "=" + ReadTestFile(folder + L"\\" + name));
        }
        return found;
    }
    std::set<std::string> All(const char* age)
    {
        std::set<std::string> files;
        for (const wchar_t* name : kNames)
            files.insert(Narrow(name) + "=" + age + " " + Narrow(name));
        return files;
    }

    std::wstring folder;
    Replacement files[3];
    FilePlatform saved;
};

// A read-only old copy is replaced too: the folder is the program's own.
TEST_F(ReplaceTogether, EveryTargetNewAndNothingLeft)
{
    Prepare();
    ASSERT_TRUE(SetFileAttributesW(files[1].target, FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(ReplaceFilesTogether(files, 3, TRUE));
    EXPECT_EQ(All("new"), Folder());
    for (const Replacement& file : files)
        EXPECT_EQ(INVALID_HANDLE_VALUE, file.temporary.file);
}

// Before the journal is on disk nothing is renamed: every old file stays, and nothing of
// the replace is left behind.
TEST_F(ReplaceTogether, AFailureBeforeTheJournalKeepsEveryOldFile)
{
    struct Case {
        const char* what;
        int keepCall;
        bool createJournal, shortJournal, flushJournal, complete, twoFolders;
    } cases[] = {
        {"not complete", 0, false, false, false, false, false},
        {"the second mark cannot be cleared", 2, false, false, false, true, false},
        {"the journal cannot be created", 0, true, false, false, true, false},
        {"the journal is written short", 0, false, true, false, true, false},
        {"the journal cannot be flushed", 0, false, false, true, true, false},
        {"a target in another folder", 0, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder = MakeScratchFolder(false);
        Prepare();
        s_fault = ReplaceFault();
        s_fault.keepCall = c.keepCall;
        s_fault.createJournal = c.createJournal;
        s_fault.shortJournal = c.shortJournal;
        s_fault.flushJournal = c.flushJournal;
        if (c.twoFolders) {
            CreateDirectoryW((folder + L"\\sub").c_str(), nullptr);
            wcscpy(files[2].target, (folder + L"\\sub\\LANGUAGE.NDX").c_str());
        }
        EXPECT_FALSE(ReplaceFilesTogether(files, 3, c.complete));
        std::set<std::string> expected = All("old");
        if (c.twoFolders)
            expected.insert("sub=");
        EXPECT_EQ(expected, Folder());
        if (c.twoFolders) {
            EXPECT_TRUE(FolderNames(folder + L"\\sub").empty());
        }
    }
}

// A rename refused once the journal is on disk: the targets renamed so far are new, the
// journal keeps the rest with their temporaries, which no sweep takes, and the next finish
// that can rename them completes the replace.
TEST_F(ReplaceTogether, AFailedRenameLeavesTheRestToTheNextFinish)
{
    for (int refused = 1; refused <= 3; ++refused) {
        SCOPED_TRACE("rename " + std::to_string(refused) + " refused");
        folder = MakeScratchFolder(false);
        Prepare();
        s_fault = ReplaceFault();
        s_fault.moveCall = refused;
        EXPECT_FALSE(ReplaceFilesTogether(files, 3, TRUE));
        std::set<std::string> during = Folder();
        EXPECT_EQ(1u, during.count("<journal>"));
        EXPECT_EQ(1u, during.count("<temporary>"));
        RemoveLeftoverTemporaries(folder.c_str());
        s_fault.moves = 0;
        s_fault.moveCall = 1;
        EXPECT_FALSE(FinishPendingReplace(folder.c_str()));
        EXPECT_EQ(during, Folder()) << "touched while the renames are refused";
        int temporaries = 0;
        for (const std::wstring& name : FolderNames(folder))
            temporaries += IsTemporaryName(name.c_str()) != FALSE;
        EXPECT_EQ(3 - (refused - 1), temporaries);

        s_fault.moveCall = 0;
        EXPECT_TRUE(FinishPendingReplace(folder.c_str()));
        EXPECT_EQ(All("new"), Folder());
        EXPECT_TRUE(FinishPendingReplace(folder.c_str())) << "nothing pending";
    }
}

// Writes text as the journal's UTF-16 bytes (bytes cut to size when size is not npos).
void WriteJournalText(const std::wstring& path, const std::wstring& text, size_t size = std::string::npos)
{
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    if (size != std::string::npos)
        bytes.resize(size);
    ASSERT_TRUE(WriteTestFile(path, bytes));
}

const std::wstring kFirst = L"Vantorel replace 1\r\n", kLast = L"end\r\n";

// A journal that a kill cut short, or that holds anything but plain names in its folder,
// began no rename: it is removed alone, and its temporaries are left to the sweep. The last
// row is one of this form, carried out.
TEST_F(ReplaceTogether, AJournalNotWhollyOfThisFormBeganNoRename)
{
    const std::wstring entry = L"~vv00000001.tmp\tT.DAT\r\n";
    struct Case {
        const char* what;
        std::wstring text;
        size_t size;
        bool renamed;
    } cases[] = {
        {"empty", L"", std::string::npos, false},
        {"cut before its last line", kFirst + entry, std::string::npos, false},
        {"cut inside a character", kFirst + entry + kLast, (kFirst + entry + kLast).size() * 2 - 1, false},
        {"another first line", L"Vantorel replace 2\r\n" + entry + kLast, std::string::npos, false},
        {"no tab", kFirst + L"~vv00000001.tmp T.DAT\r\n" + kLast, std::string::npos, false},
        {"a temporary of another pattern", kFirst + L"x00000001.tmp\tT.DAT\r\n" + kLast, std::string::npos, false},
        {"a temporary in another folder", kFirst + L"..\\~vv00000001.tmp\tT.DAT\r\n" + kLast, std::string::npos,
         false},
        {"a target in a subfolder", kFirst + L"~vv00000001.tmp\tsub\\T.DAT\r\n" + kLast, std::string::npos, false},
        {"a target on a drive", kFirst + L"~vv00000001.tmp\tC:T.DAT\r\n" + kLast, std::string::npos, false},
        {"a target one level up", kFirst + L"~vv00000001.tmp\t..\r\n" + kLast, std::string::npos, false},
        {"a device as target", kFirst + L"~vv00000001.tmp\tNUL.DAT\r\n" + kLast, std::string::npos, false},
        {"the journal as target", kFirst + L"~vv00000001.tmp\treplace.journal\r\n" + kLast, std::string::npos,
         false},
        {"a temporary as target", kFirst + L"~vv00000001.tmp\t~vv00000002.tmp\r\n" + kLast, std::string::npos,
         false},
        {"a good line, then a bad one", kFirst + entry + L"~vv00000001.tmp\tx/y\r\n" + kLast, std::string::npos,
         false},
        {"too large", kFirst + entry + std::wstring(40000, L' ') + L"\r\n" + kLast, std::string::npos, false},
        {"of this form", kFirst + entry + kLast, std::string::npos, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder = MakeScratchFolder(false);
        ASSERT_TRUE(WriteTestFile(folder + L"\\T.DAT", "old"));
        ASSERT_TRUE(WriteTestFile(folder + L"\\~vv00000001.tmp", "new"));
        ASSERT_TRUE(WriteTestFile(folder + L"\\~vv00000002.tmp", "other"));
        WriteJournalText(folder + L"\\" REPLACE_JOURNAL_NAME, c.text, c.size);
        EXPECT_TRUE(FinishPendingReplace(folder.c_str()));
        if (c.renamed) {
            EXPECT_EQ((std::set<std::string>{"T.DAT=new", "<temporary>"}), Folder());
        } else {
            EXPECT_EQ((std::set<std::string>{"T.DAT=old", "<temporary>"}), Folder());
            EXPECT_EQ(3u, FolderNames(folder).size());
        }
        RemoveLeftoverTemporaries(folder.c_str());
        EXPECT_EQ(std::set<std::string>{c.renamed ? "T.DAT=new" : "T.DAT=old"}, Folder());
    }
}

// The journal names files by name alone: a program folder moved or renamed between the kill
// and the next start finishes its replace where it is now. What was renamed before the kill
// (its temporary gone) is not renamed again; a read-only old copy is replaced.
TEST_F(ReplaceTogether, TheReplaceIsFinishedWhereverItsFolderIsNow)
{
    std::wstring before = MakeScratchFolder(false) + L"\\before", after = folder + L"\\after";
    ASSERT_TRUE(WriteTestFile(before + L"\\A.DAT", "new a"));
    ASSERT_TRUE(WriteTestFile(before + L"\\B.DAT", "old b"));
    ASSERT_TRUE(WriteTestFile(before + L"\\~vv0000000b.tmp", "new b"));
    WriteJournalText(before + L"\\" REPLACE_JOURNAL_NAME,
                     kFirst + L"~vv0000000a.tmp\tA.DAT\r\n~vv0000000b.tmp\tB.DAT\r\n" + kLast);
    ASSERT_TRUE(SetFileAttributesW((before + L"\\B.DAT").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(MoveFileW(before.c_str(), after.c_str()));
    EXPECT_TRUE(ReplacePending(after.c_str()));
    EXPECT_TRUE(FinishPendingReplace(after.c_str()));
    EXPECT_FALSE(ReplacePending(after.c_str()));
    EXPECT_EQ((std::set<std::wstring>{L"A.DAT", L"B.DAT"}), FolderNames(after));
    EXPECT_EQ("new a", ReadTestFile(after + L"\\A.DAT"));
    EXPECT_EQ("new b", ReadTestFile(after + L"\\B.DAT"));
}

} // namespace
