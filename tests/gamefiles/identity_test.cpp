// File identities: the comparison over what either of the system's calls answers, and real
// files on one file system and on two small ones that number their files alike.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "gamefiles/gamefiles.h"
#include "scratch.h"
#include "unix_shell.h"

namespace {

// What FileIdInfo answers: a 64-bit serial and a 128-bit id in two halves.
FileIdentity FromIdInfo(ULONGLONG serial, ULONGLONG high, ULONGLONG low, const wchar_t* finalPath = L"")
{
    FILE_ID_INFO information;
    information.VolumeSerialNumber = serial;
    memcpy(information.FileId.Identifier, &low, 8);
    memcpy(information.FileId.Identifier + 8, &high, 8);
    FileIdentity identity;
    FileIdentityFromIdInfo(&information, &identity);
    wcscpy(identity.finalPath, finalPath);
    return identity;
}

// What the older call answers: a 32-bit serial and a 64-bit index in two halves.
FileIdentity FromHandleInformation(DWORD serial, DWORD high, DWORD low, const wchar_t* finalPath = L"")
{
    BY_HANDLE_FILE_INFORMATION information = {};
    information.dwVolumeSerialNumber = serial;
    information.nFileIndexHigh = high;
    information.nFileIndexLow = low;
    FileIdentity identity;
    FileIdentityFromHandleInformation(&information, &identity);
    wcscpy(identity.finalPath, finalPath);
    return identity;
}

const ULONGLONG SERIAL = 0x1122334455667788ull, HIGH = 0x0102030405060708ull, LOW = 0x1112131415161718ull;

TEST(FileIdentity, SameOnlyWithTheSameSerialAndBothHalvesOfTheId)
{
    struct Case {
        const char* what;
        FileIdentity a, b;
        bool same;
    } cases[] = {
        {"128-bit: same", FromIdInfo(SERIAL, HIGH, LOW), FromIdInfo(SERIAL, HIGH, LOW), true},
        {"128-bit: other volume", FromIdInfo(SERIAL, HIGH, LOW), FromIdInfo(SERIAL + 1, HIGH, LOW), false},
        {"128-bit: other volume, upper half of the serial", FromIdInfo(SERIAL, HIGH, LOW),
         FromIdInfo(SERIAL ^ (1ull << 63), HIGH, LOW), false},
        {"128-bit: other high half", FromIdInfo(SERIAL, HIGH, LOW), FromIdInfo(SERIAL, HIGH ^ 1, LOW), false},
        {"128-bit: other low half", FromIdInfo(SERIAL, HIGH, LOW), FromIdInfo(SERIAL, HIGH, LOW ^ 1), false},
        {"128-bit: ReFS ids alike in the low half only", FromIdInfo(SERIAL, 1, LOW), FromIdInfo(SERIAL, 2, LOW),
         false},
        {"64-bit: same", FromHandleInformation(0x55667788, 7, 9), FromHandleInformation(0x55667788, 7, 9), true},
        {"64-bit: other volume", FromHandleInformation(0x55667788, 7, 9), FromHandleInformation(0x55667789, 7, 9),
         false},
        {"64-bit: other high index", FromHandleInformation(0x55667788, 7, 9),
         FromHandleInformation(0x55667788, 8, 9), false},
        {"64-bit: other low index", FromHandleInformation(0x55667788, 7, 9),
         FromHandleInformation(0x55667788, 7, 10), false},
        // Two file systems that both give serial 0 and number their files alike (Wine's
        // mounts, volumes without a serial), or a redirector that gives id 0: unknown.
        {"128-bit: zero serial, same id, other paths", FromIdInfo(0, HIGH, LOW, L"\\\\?\\Z:\\a\\x"),
         FromIdInfo(0, HIGH, LOW, L"\\\\?\\Z:\\b\\x"), false},
        {"128-bit: zero id, other paths", FromIdInfo(SERIAL, 0, 0, L"\\\\?\\Z:\\a\\x"),
         FromIdInfo(SERIAL, 0, 0, L"\\\\?\\Z:\\b\\x"), false},
        {"64-bit: zero serial, same index, other paths", FromHandleInformation(0, 0, 3, L"\\\\?\\Z:\\a\\x"),
         FromHandleInformation(0, 0, 3, L"\\\\?\\Z:\\b\\x"), false},
        {"64-bit: zero index, other paths", FromHandleInformation(5, 0, 0, L"\\\\?\\Z:\\a\\x"),
         FromHandleInformation(5, 0, 0, L"\\\\?\\Z:\\b\\x"), false},
        {"unknown without a final path", FromIdInfo(0, HIGH, LOW), FromIdInfo(0, HIGH, LOW), false},
        {"unknown beside known, no final paths", FromIdInfo(0, HIGH, LOW), FromIdInfo(SERIAL, HIGH, LOW), false},
        // Then only the final path tells, letter case ignored.
        {"unknown, one final path in other letter case", FromIdInfo(0, 3, 4, L"\\\\?\\Z:\\Game\\windows"),
         FromIdInfo(0, 5, 6, L"\\\\?\\z:\\GAME\\Windows"), true},
        {"unknown beside known, one final path", FromIdInfo(0, HIGH, LOW, L"\\\\?\\C:\\x"),
         FromIdInfo(SERIAL, HIGH, LOW, L"\\\\?\\C:\\x"), true},
        // Ids of the two kinds do not compare (the serials differ in width): the paths tell.
        {"two kinds, alike numbers, other paths", FromIdInfo(9, 0, 3, L"\\\\?\\C:\\a"),
         FromHandleInformation(9, 0, 3, L"\\\\?\\C:\\b"), false},
        {"two kinds, one final path", FromIdInfo(SERIAL, HIGH, LOW, L"\\\\?\\C:\\a"),
         FromHandleInformation(9, 0, 3, L"\\\\?\\C:\\a"), true},
        // Known ids decide, whatever the paths say (two links of one file).
        {"known, same id, other paths", FromIdInfo(SERIAL, HIGH, LOW, L"\\\\?\\C:\\a"),
         FromIdInfo(SERIAL, HIGH, LOW, L"\\\\?\\C:\\b"), true},
        {"known, other id, same path", FromIdInfo(SERIAL, HIGH, LOW, L"\\\\?\\C:\\a"),
         FromIdInfo(SERIAL, HIGH, LOW + 1, L"\\\\?\\C:\\a"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.same, SameFileIdentity(&c.a, &c.b) != FALSE);
        EXPECT_EQ(c.same, SameFileIdentity(&c.b, &c.a) != FALSE) << "the other way round";
    }
}

FileIdentity IdentityOf(const std::wstring& path)
{
    FileIdentity identity = {};
    EXPECT_TRUE(FileIdentityOfPath(path.c_str(), &identity)) << Narrow(path);
    return identity;
}

TEST(FileIdentity, RealFilesOnOneFileSystem)
{
    std::wstring folder = MakeScratchFolder(false);
    ASSERT_TRUE(WriteTestFile(folder + L"\\a\\x", "x"));
    ASSERT_TRUE(WriteTestFile(folder + L"\\a\\y", "y"));
    ASSERT_TRUE(CreateHardLinkW((folder + L"\\link").c_str(), (folder + L"\\a\\x").c_str(), nullptr));
    FileIdentity x = IdentityOf(folder + L"\\a\\x"), y = IdentityOf(folder + L"\\a\\y");
    FileIdentity otherSpelling = IdentityOf(folder + L"\\A\\.\\X"), link = IdentityOf(folder + L"\\link");
    FileIdentity a = IdentityOf(folder + L"\\a");
    EXPECT_TRUE(SameFileIdentity(&x, &otherSpelling));
    EXPECT_TRUE(SameFileIdentity(&x, &link)) << "a second link to one file";
    EXPECT_FALSE(SameFileIdentity(&x, &y));
    EXPECT_FALSE(SameFileIdentity(&x, &a));
    EXPECT_NE(L'\0', x.finalPath[0]) << "the final path is kept";
}

// With Wine, two mounted file systems give serial 0 and the same indexes to their first
// folders and files: neither is taken for the other, and each still is itself.
TEST(FileIdentity, FilesOfTwoFileSystemsNumberedAlikeAreNotOne)
{
    std::wstring folder = MakeScratchFolder(false);
    SmallFileSystem first, second;
    std::string why;
    if (!first.Mount(folder + L"\\one", 256, &why) || !second.Mount(folder + L"\\two", 256, &why))
        GTEST_SKIP() << why;
    ASSERT_TRUE(WriteTestFile(folder + L"\\one\\d\\f", "1"));
    ASSERT_TRUE(WriteTestFile(folder + L"\\two\\d\\f", "2"));
    struct Pair {
        const char* what;
        std::wstring a, b;
        bool same;
    } pairs[] = {
        {"folders", folder + L"\\one\\d", folder + L"\\two\\d", false},
        {"files", folder + L"\\one\\d\\f", folder + L"\\two\\d\\f", false},
        {"a file under two spellings", folder + L"\\one\\d\\f", folder + L"\\ONE\\D\\.\\F", true},
        {"a folder under two spellings", folder + L"\\two\\d", folder + L"\\two\\D\\", true},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        FileIdentity a = IdentityOf(p.a), b = IdentityOf(p.b);
        EXPECT_EQ(p.same, SameFileIdentity(&a, &b) != FALSE);
        EXPECT_EQ(p.same, SameFileIdentity(&b, &a) != FALSE);
    }
    first.Unmount();
    second.Unmount();
}

} // namespace
