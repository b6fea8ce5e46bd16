// Command bild against the user's real Pictures folder (inside the test's own Wine prefix).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bridge/device.h"
#include "scratch.h"

namespace {

VARIANT Bild(const std::wstring& name, const std::wstring& data)
{
    VARIANT result;
    VariantInit(&result);
    CommandBild(name.c_str(), data.c_str(), &result);
    return result;
}

// A picture named like another one's temporary would be emptied and renamed away by the
// next write of that other picture, so the page cannot make such pictures.
TEST(BildTest, NamesOfTemporariesAreRefusedSoNoPictureIsLostToAnother)
{
    std::wstring picture = PictureFolder() + L"\\temporaries.png";
    VARIANT written = Bild(L"temporaries.png", L"QUJD");
    EXPECT_EQ(VARIANT_TRUE, written.boolVal);
    VARIANT refused = Bild(L"temporaries.png.new", L"REVG");
    EXPECT_EQ(VARIANT_FALSE, refused.boolVal);
    EXPECT_FALSE(FileExists(picture + L".new"));
    written = Bild(L"temporaries.png", L"R0hJ");
    EXPECT_EQ(VARIANT_TRUE, written.boolVal);
    EXPECT_EQ("GHI", ReadTestFile(picture));
    EXPECT_FALSE(FileExists(picture + L".new"));
    DeleteFileW(picture.c_str());
}

// Other tests (here and end-to-end) may write into the same folder at the same time, so
// each removes only its own files, and the folder only when it is empty.
TEST(BildTest, CreatesTheFolderWritesReplacesAndStoresEmptyData)
{
    DeleteFileW((PictureFolder() + L"\\Bildschirm 1.png").c_str());
    DeleteFileW((PictureFolder() + L"\\leer").c_str());
    bool folderRemoved = RemoveDirectoryW(PictureFolder().c_str()) != FALSE;

    VARIANT result = Bild(L"Bildschirm 1.png", L"iVBORw0KGgo=");
    ASSERT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    bool ok = false;
    std::string content = ReadTestFile(PictureFolder() + L"\\Bildschirm 1.png", &ok);
    ASSERT_TRUE(ok) << "no picture in " << Narrow(PictureFolder()) << (folderRemoved ? ", which bild had to create" : "");
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"), content);

    // Same name again: the picture is replaced.
    result = Bild(L"Bildschirm 1.png", L"/9j/4A==");
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    EXPECT_EQ(std::string("\xff\xd8\xff\xe0"), ReadTestFile(PictureFolder() + L"\\Bildschirm 1.png"));

    // No extension is needed, and empty data gives an empty file.
    result = Bild(L"leer", L"");
    ASSERT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    content = ReadTestFile(PictureFolder() + L"\\leer", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(0u, content.size());

    std::set<std::wstring> listing = FolderNames(PictureFolder());
    EXPECT_EQ(0u, listing.count(L"Bildschirm 1.png.new")) << "a temporary left behind";
    EXPECT_EQ(0u, listing.count(L"leer.new")) << "a temporary left behind";
    DeleteFileW((PictureFolder() + L"\\Bildschirm 1.png").c_str());
    DeleteFileW((PictureFolder() + L"\\leer").c_str());
}

TEST(BildTest, RefusesNamesOutsideThePictureFolder)
{
    const wchar_t* names[] = {
        L"a\\b.png", L"a/b.png", L"..\\up.png", L"../up.png", L"c:x.png", L"st*r.png", L"frage?.png",
        L"zit\"at.png", L"klein<.png", L"gross>.png", L"stich|.png", L".", L"..", L"CON", L"nul.png",
        L"Com1.png", L"lpt9", L"aux.tar.gz", L"", L"bild.png.new", L"x.NEW", L".new",
    };
    std::set<std::wstring> picturesBefore = FolderNames(PicturesFolder());
    std::set<std::wstring> folderBefore = FolderNames(PictureFolder());
    for (const wchar_t* name : names) {
        SCOPED_TRACE(Narrow(std::wstring(L"name \"") + name + L"\""));
        VARIANT result = Bild(name, L"iVBORw0KGgo=");
        ASSERT_EQ(VT_BOOL, result.vt);
        EXPECT_EQ(VARIANT_FALSE, result.boolVal);
    }
    // The writing tests may run at the same time; only their names may appear.
    const std::set<std::wstring> writtenElsewhere = {L"Vantorel", L"Bildschirm 1.png", L"leer",
                                                     L"e2e-bild.png", L"e2e-leer", L"temporaries.png"};
    // Their writes go through temporaries, which may be seen for a moment too.
    auto elsewhere = [&](const std::wstring& name) {
        std::wstring written = name.size() > 4 && name.compare(name.size() - 4, 4, L".new") == 0
                                   ? name.substr(0, name.size() - 4)
                                   : name;
        return writtenElsewhere.count(written) != 0;
    };
    for (const std::wstring& name : FolderNames(PicturesFolder()))
        EXPECT_TRUE(picturesBefore.count(name) || elsewhere(name)) << "new in Pictures: " << Narrow(name);
    for (const std::wstring& name : FolderNames(PictureFolder()))
        EXPECT_TRUE(folderBefore.count(name) || elsewhere(name)) << "new in Vantorel: " << Narrow(name);
}

} // namespace
