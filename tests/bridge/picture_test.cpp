// Command bild against the user's real Pictures folder (inside the test's own Wine prefix).
// The tests that write pictures hold a lock of the test run, so none of them runs while
// another one changes the folder.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bridge/device.h"
#include "scratch.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"

namespace {

VARIANT Bild(const std::wstring& name, const std::wstring& data)
{
    VARIANT result;
    VariantInit(&result);
    CommandBild(name.c_str(), data.c_str(), &result);
    return result;
}

// Every file the primitives create, open or move onto while one lives, by path: a refused
// name must not even be tried, whatever the platform would make of the attempt.
class AttemptRecorder {
public:
    AttemptRecorder()
    {
        s_real = g_filePlatform;
        s_attempts.clear();
        g_filePlatform.CreateFileW = Create;
        g_filePlatform.MoveFileExW = Move;
        g_filePlatform.SetFileInformationByHandle = SetInformation;
    }
    ~AttemptRecorder() { g_filePlatform = s_real; }
    std::vector<std::wstring> Take()
    {
        std::vector<std::wstring> attempts;
        attempts.swap(s_attempts);
        return attempts;
    }

private:
    static HANDLE WINAPI Create(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE model)
    {
        s_attempts.push_back(path);
        return s_real.CreateFileW(path, access, share, security, disposition, flags, model);
    }
    static BOOL WINAPI Move(LPCWSTR from, LPCWSTR to, DWORD flags)
    {
        s_attempts.push_back(to);
        return s_real.MoveFileExW(from, to, flags);
    }
    // A move through a temporary's own handle, either way.
    static BOOL WINAPI SetInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
    {
        if (kind == FileRenameInfo || kind == FILE_RENAME_INFO_EX_CLASS) {
            const FILE_RENAME_INFO* rename = static_cast<const FILE_RENAME_INFO*>(information);
            s_attempts.push_back(std::wstring(rename->FileName, rename->FileNameLength / sizeof(WCHAR)));
        }
        return s_real.SetFileInformationByHandle(file, kind, information, size);
    }
    static FilePlatform s_real;
    static std::vector<std::wstring> s_attempts;
};
FilePlatform AttemptRecorder::s_real;
std::vector<std::wstring> AttemptRecorder::s_attempts;

// Names in a folder in upper case: a replaced file may keep the letter case of either name.
std::set<std::wstring> UpperNames(const std::wstring& folder)
{
    std::set<std::wstring> names;
    for (std::wstring name : FolderNames(folder)) {
        CharUpperW(&name[0]);
        names.insert(name);
    }
    return names;
}

std::string Joined(const std::vector<std::wstring>& paths)
{
    std::string text;
    for (const std::wstring& path : paths)
        text += " " + Narrow(path);
    return text;
}

// A picture named like a temporary would be deleted by the next write into the folder, which
// first removes what temporaries were left; one named like another's temporary of earlier
// versions ("x.new") would be emptied and renamed away by their next write of that other
// picture. So the page cannot make such pictures, and the earlier pictures survive.
TEST(BildTest, NamesOfTemporariesAreRefusedSoNoPictureIsLostToAnother)
{
    std::wstring picture = PictureFolder() + L"\\temporaries.png";
    VARIANT written = Bild(L"temporaries.png", L"QUJD");
    EXPECT_EQ(VARIANT_TRUE, written.boolVal);
    VARIANT refused = Bild(L"temporaries.png.new", L"REVG");
    EXPECT_EQ(VARIANT_FALSE, refused.boolVal);
    EXPECT_FALSE(FileExists(picture + L".new"));
    for (const wchar_t* temporary : {L"~vv0000abcd.tmp", L"~VV89ABCDEF.TMP"}) {
        SCOPED_TRACE(Narrow(temporary));
        refused = Bild(temporary, L"REVG");
        EXPECT_EQ(VARIANT_FALSE, refused.boolVal);
        EXPECT_FALSE(FileExists(PictureFolder() + L"\\" + temporary));
    }
    written = Bild(L"temporaries.png", L"R0hJ");
    EXPECT_EQ(VARIANT_TRUE, written.boolVal);
    EXPECT_EQ("GHI", ReadTestFile(picture));
    EXPECT_FALSE(FileExists(picture + L".new"));
    // A name that only begins like a temporary's is a picture like any other: it and the
    // earlier picture outlive the next picture's write.
    std::wstring alike = PictureFolder() + L"\\~vv0000abcd.tmp.png", next = PictureFolder() + L"\\next.png";
    written = Bild(L"~vv0000abcd.tmp.png", L"QUJD");
    EXPECT_EQ(VARIANT_TRUE, written.boolVal);
    written = Bild(L"next.png", L"SktM");
    EXPECT_EQ(VARIANT_TRUE, written.boolVal);
    EXPECT_EQ("ABC", ReadTestFile(alike));
    EXPECT_EQ("GHI", ReadTestFile(picture));
    EXPECT_EQ("JKL", ReadTestFile(next));
    for (const std::wstring& name : FolderNames(PictureFolder()))
        EXPECT_FALSE(IsTemporaryName(name.c_str())) << Narrow(name) << " left behind";
    DeleteFileW(alike.c_str());
    DeleteFileW(next.c_str());
    DeleteFileW(picture.c_str());
}

// The creation is shown only when the folder is really missing first: a folder left by an
// earlier run (or holding the user's pictures) is moved aside for the test and put back.
class BildFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = PictureFolder();
        std::string why;
        ASSERT_TRUE(aside.Begin(&why)) << why << ", so its creation cannot be tested";
        ASSERT_FALSE(FileExists(folder)) << "the folder must be missing before bild";
    }
    void TearDown() override { aside.End(); }
    std::wstring folder;
    PictureFolderAside aside;
};

TEST_F(BildFolderTest, CreatesTheFolderWritesReplacesAndStoresEmptyData)
{
    VARIANT result = Bild(L"Bildschirm 1.png", L"iVBORw0KGgo=");
    ASSERT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    bool ok = false;
    std::string content = ReadTestFile(folder + L"\\Bildschirm 1.png", &ok);
    ASSERT_TRUE(ok) << "no picture in " << Narrow(folder) << ", which bild had to create";
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"), content);

    // Same name again: the picture is replaced.
    result = Bild(L"Bildschirm 1.png", L"/9j/4A==");
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    EXPECT_EQ(std::string("\xff\xd8\xff\xe0"), ReadTestFile(folder + L"\\Bildschirm 1.png"));

    // No extension is needed, and empty data gives an empty file.
    result = Bild(L"leer", L"");
    ASSERT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    content = ReadTestFile(folder + L"\\leer", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(0u, content.size());

    EXPECT_EQ((std::set<std::wstring>{L"Bildschirm 1.png", L"leer"}), FolderNames(folder))
        << "nothing but the two pictures, no temporary left behind";
}

TEST(BildTest, RefusesNamesOutsideThePictureFolder)
{
    const wchar_t* names[] = {
        L"a\\b.png", L"a/b.png", L"..\\up.png", L"../up.png", L"c:x.png", L"st*r.png", L"frage?.png",
        L"zit\"at.png", L"klein<.png", L"gross>.png", L"stich|.png", L".", L"..", L"...", L"CON", L"nul.png",
        L"Com1.png", L"lpt9", L"aux.tar.gz", L"nul .png", L"", L" ", L"bild.png.new", L"x.NEW", L".new",
        L"~vv0000abcd.tmp", L"~VV0123ABCD.TMP", L"~vvffffffff.Tmp",
    };
    std::set<std::wstring> picturesBefore = FolderNames(PicturesFolder());
    std::set<std::wstring> folderBefore = FolderNames(PictureFolder());
    for (const wchar_t* name : names) {
        SCOPED_TRACE(Narrow(std::wstring(L"name \"") + name + L"\""));
        AttemptRecorder recorder;
        VARIANT result = Bild(name, L"iVBORw0KGgo=");
        ASSERT_EQ(VT_BOOL, result.vt);
        EXPECT_EQ(VARIANT_FALSE, result.boolVal);
        std::vector<std::wstring> attempts = recorder.Take();
        EXPECT_TRUE(attempts.empty()) << "tried:" << Joined(attempts);
    }
    EXPECT_EQ(picturesBefore, FolderNames(PicturesFolder()));
    EXPECT_EQ(folderBefore, FolderNames(PictureFolder()));
}

// Windows drops dots and spaces at the end of a name and finds a file by its short 8.3 name
// as well: under such names a picture would be stored as another one. Only the named file
// may change, and only a name Windows keeps as it is may be written.
TEST(BildTest, NamesThatReachAnotherFileAreRefusedAndChangeNothing)
{
    const std::wstring folder = PictureFolder();
    const std::wstring longName = L"Kurzname fehlt.png", dotted = L"punkt.png";
    auto arrange = [&]() {
        DeleteFileW((folder + L"\\Punkt~1.png").c_str());
        DeleteFileW((folder + L"\\fehlt.png").c_str());
        ASSERT_TRUE(WriteTestFile(folder + L"\\" + longName, "long"));
        ASSERT_TRUE(WriteTestFile(folder + L"\\" + dotted, "dotted"));
    };
    arrange();
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\" + longName).c_str(), &entry);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    FindClose(search);
    std::wstring alias = entry.cAlternateFileName;
    std::wstring lowerAlias = alias;
    CharLowerW(&lowerAlias[0]);

    struct Case {
        std::wstring name;
        bool written;
        std::wstring changed; // the one file that may change, "" for none
    };
    std::vector<Case> cases = {
        {dotted + L".", false, L""},
        {dotted + L" ", false, L""},
        {dotted + L". .", false, L""},
        {L"fehlt.png.", false, L""}, // would be stored as "fehlt.png"
        {L"PUNKT.PNG", true, dotted}, // the same file: the letter case of a name does not count
        {L"Punkt~1.png", true, L"Punkt~1.png"}, // the short form of no file: a name of its own
    };
    // A volume may be made without short names; then no name reaches a file that way.
    if (!alias.empty()) {
        cases.push_back({alias, false, L""});
        cases.push_back({lowerAlias, false, L""});
    } else {
        RecordProperty("short_names", "none on this volume, the short-name cases did not run");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(L"name \"" + c.name + L"\""));
        arrange();
        std::set<std::wstring> before = UpperNames(folder);
        AttemptRecorder recorder;
        VARIANT result = Bild(c.name, L"bmV3");
        std::vector<std::wstring> attempts = recorder.Take();
        ASSERT_EQ(VT_BOOL, result.vt);
        EXPECT_EQ(c.written ? VARIANT_TRUE : VARIANT_FALSE, result.boolVal);
        if (!c.written) {
            EXPECT_TRUE(attempts.empty()) << "tried:" << Joined(attempts);
        }
        EXPECT_EQ(c.changed == longName ? "new" : "long", ReadTestFile(folder + L"\\" + longName));
        EXPECT_EQ(c.changed == dotted ? "new" : "dotted", ReadTestFile(folder + L"\\" + dotted));
        std::set<std::wstring> after = UpperNames(folder);
        if (c.changed == L"Punkt~1.png") {
            EXPECT_EQ("new", ReadTestFile(folder + L"\\" + c.changed));
            before.insert(L"PUNKT~1.PNG");
        }
        EXPECT_EQ(before, after);
    }
    DeleteFileW((folder + L"\\" + longName).c_str());
    DeleteFileW((folder + L"\\" + dotted).c_str());
    DeleteFileW((folder + L"\\Punkt~1.png").c_str());
}

} // namespace
