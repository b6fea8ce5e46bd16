// Command bild against the user's real Pictures folder (inside the test's own Wine prefix).
#include <gtest/gtest.h>

#include <shlobj.h>

#include <set>
#include <string>

#include "bridge/device.h"
#include "scratch.h"

namespace {

std::wstring PicturesFolder()
{
    WCHAR path[MAX_PATH] = {};
    HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, path);
    EXPECT_EQ(S_OK, hr) << "SHGetFolderPathW: 0x" << std::hex << hr;
    return path;
}

std::wstring PictureFolder()
{
    return PicturesFolder() + L"\\Vantorel";
}

// Names in a folder, without "." and "..".
std::set<std::wstring> Listing(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0)
            names.insert(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

void RemoveFolderTree(const std::wstring& folder)
{
    for (const std::wstring& name : Listing(folder)) {
        std::wstring path = folder + L"\\" + name;
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            RemoveFolderTree(path);
        else
            DeleteFileW(path.c_str());
    }
    RemoveDirectoryW(folder.c_str());
}

VARIANT Bild(const std::wstring& name, const std::wstring& data)
{
    VARIANT result;
    VariantInit(&result);
    CommandBild(name.c_str(), data.c_str(), &result);
    return result;
}

// The only test that writes pictures, so that the folder can be removed without racing
// another test of this file running at the same time.
TEST(BildTest, CreatesTheFolderWritesReplacesAndStoresEmptyData)
{
    RemoveFolderTree(PictureFolder());
    ASSERT_FALSE(FileExists(PictureFolder())) << Narrow(PictureFolder());

    VARIANT result = Bild(L"Bildschirm 1.png", L"iVBORw0KGgo=");
    ASSERT_EQ(VT_BOOL, result.vt);
    EXPECT_EQ(VARIANT_TRUE, result.boolVal);
    bool ok = false;
    std::string content = ReadTestFile(PictureFolder() + L"\\Bildschirm 1.png", &ok);
    ASSERT_TRUE(ok) << "no picture in " << Narrow(PictureFolder());
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"), content);

    // Same name again: the picture is replaced, nothing else is left beside it.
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

    std::set<std::wstring> expected = {L"Bildschirm 1.png", L"leer"};
    EXPECT_EQ(expected, Listing(PictureFolder()));
}

TEST(BildTest, RefusesNamesOutsideThePictureFolder)
{
    const wchar_t* names[] = {
        L"a\\b.png", L"a/b.png", L"..\\up.png", L"../up.png", L"c:x.png", L"st*r.png", L"frage?.png",
        L"zit\"at.png", L"klein<.png", L"gross>.png", L"stich|.png", L".", L"..", L"CON", L"nul.png",
        L"Com1.png", L"lpt9", L"aux.tar.gz", L"",
    };
    std::set<std::wstring> picturesBefore = Listing(PicturesFolder());
    std::set<std::wstring> folderBefore = Listing(PictureFolder());
    for (const wchar_t* name : names) {
        SCOPED_TRACE(Narrow(std::wstring(L"name \"") + name + L"\""));
        VARIANT result = Bild(name, L"iVBORw0KGgo=");
        ASSERT_EQ(VT_BOOL, result.vt);
        EXPECT_EQ(VARIANT_FALSE, result.boolVal);
    }
    // The writing test above may run at the same time; only its own names may appear.
    const std::set<std::wstring> writtenElsewhere = {L"Vantorel", L"Bildschirm 1.png", L"leer"};
    for (const std::wstring& name : Listing(PicturesFolder()))
        EXPECT_TRUE(picturesBefore.count(name) || writtenElsewhere.count(name)) << "new in Pictures: " << Narrow(name);
    for (const std::wstring& name : Listing(PictureFolder()))
        EXPECT_TRUE(folderBefore.count(name) || writtenElsewhere.count(name)) << "new in Vantorel: " << Narrow(name);
}

} // namespace
