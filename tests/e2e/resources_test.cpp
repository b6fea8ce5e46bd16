// The resources linked into Vantorel.exe, read back from the built file: the icon group,
// the version block and the manifest.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "message_box.h"
#include "scratch.h"

namespace {

// FindResourceExW matches this language exactly, so a resource linked under another language
// counts as absent and its test fails.
const WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// Maps the built program as data for each test, so the resources are read without running any of
// its code.
class Resources : public testing::Test {
protected:
    void SetUp() override
    {
        // The image flag lays the sections out at their virtual addresses, which the resource
        // functions need to follow offsets; neither flag runs the entry point or loads the
        // imports.
        module_ = LoadLibraryExW(BesideTestProgram(L"Vantorel.exe").c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(nullptr, module_) << "Vantorel.exe: error " << GetLastError();
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, and module_ is then still null.
        if (module_)
            FreeLibrary(module_);
    }

    // The bytes of a resource in English (United States); empty when there is none.
    std::string Resource(LPCWSTR type, LPCWSTR name)
    {
        HRSRC found = FindResourceExW(module_, type, name, kEnglishUs);
        if (!found)
            return std::string();
        HGLOBAL loaded = LoadResource(module_, found);
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        // Resource memory belongs to the module and needs no release of its own. The copy takes an
        // explicit size because the data may hold zero bytes, and it outlives the mapping.
        return std::string(bytes, SizeofResource(module_, found));
    }

    HMODULE module_ = nullptr;
};

#pragma pack(push, 2)
// Packing to 2 keeps the entry at its stored 14 bytes (4 + 4 + 4 + 2). Default alignment would pad
// it to 16, and every entry after the first would be read from the wrong place.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    // Number of the RT_ICON resource that holds this entry's image.
    WORD id;
};
#pragma pack(pop)

TEST_F(Resources, IconGroupOneHasSevenImages)
{
    std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u) << "no icon group 1 in English (United States)";
    // Three WORDs, 6 bytes in all, come before the entries: reserved, type and image count.
    const WORD* header = reinterpret_cast<const WORD*>(group.data());
    EXPECT_EQ(0, header[0]);
    EXPECT_EQ(1, header[1]) << "an icon, not a cursor";
    ASSERT_EQ(7, header[2]);
    // 6 + 7 * 14 = 104 bytes. Passing this keeps the loop below inside the data.
    ASSERT_EQ(6 + 7 * sizeof(GroupIconEntry), group.size());
    // The pointers lead into group, which must stay unchanged while they are used. A repeated size
    // would overwrite its entry and leave one of the seven expected sizes missing.
    std::map<int, const GroupIconEntry*> bySize;
    for (int i = 0; i < 7; ++i) {
        const GroupIconEntry* entry = reinterpret_cast<const GroupIconEntry*>(group.data() + 6) + i;
        // A width byte cannot hold 256, so the format stores 0 for it.
        bySize[entry->width == 0 ? 256 : entry->width] = entry;
    }
    const int sizes[] = {16, 20, 24, 32, 48, 64, 256};
    for (int size : sizes) {
        SCOPED_TRACE(size);
        ASSERT_EQ(1u, bySize.count(size));
        const GroupIconEntry* entry = bySize[size];
        EXPECT_EQ(entry->width, entry->height);
        EXPECT_EQ(32, entry->bitCount);
        std::string image = Resource(RT_ICON, MAKEINTRESOURCEW(entry->id));
        ASSERT_EQ(entry->bytes, image.size()) << "icon image " << entry->id;
        if (size == 256) {
            // In a PNG the 8 signature bytes, then chunk length, chunk type, width and height at 4
            // bytes each, put the bit depth at offset 24 and the colour type at 25.
            EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), image.substr(0, 8)) << "the 256 image is PNG";
            // IHDR: colour type 6 is RGBA with 8 bits a channel.
            EXPECT_EQ(8, image[24]);
            EXPECT_EQ(6, image[25]);
        } else {
            ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
            const BITMAPINFOHEADER* bitmap = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
            EXPECT_EQ(sizeof(BITMAPINFOHEADER), bitmap->biSize);
            EXPECT_EQ(size, bitmap->biWidth);
            // An icon's bitmap header counts the colour rows and the mask rows together: the 32
            // image has height 64.
            EXPECT_EQ(size * 2, bitmap->biHeight);
            EXPECT_EQ(32, bitmap->biBitCount);
            EXPECT_EQ(static_cast<DWORD>(BI_RGB), bitmap->biCompression);
        }
    }
    HICON icon = LoadIconW(module_, MAKEINTRESOURCEW(1));
    EXPECT_NE(nullptr, icon) << "the window class loads it this way";
}

// One block of a version resource: its key, value and children.
struct VersionBlock {
    std::wstring key;
    // Raw bytes; for a text value these are UTF-16 units, usually with the terminator, which
    // TextValue removes.
    std::string value;
    bool text = false;
    std::vector<VersionBlock> children;
};

// Rounds up to a multiple of four, as 38 to 40, while 40 stays. Version blocks align their parts
// relative to the start of the resource.
size_t Align4(size_t offset)
{
    return (offset + 3) & ~size_t(3);
}

// Reads the block at offset and, recursively, its children. The block passed in must be new, since
// key and children are appended to. On success *end is the block's end without the padding that
// follows; on failure *end is not set and the block may be partly filled.
bool ParseBlock(const std::string& data, size_t offset, VersionBlock* block, size_t* end)
{
    if (offset + 6 > data.size())
        return false;
    const WORD* words = reinterpret_cast<const WORD*>(data.data() + offset);
    size_t length = words[0];
    size_t valueLength = words[1];
    block->text = words[2] == 1;
    // A length of at least 6 also guarantees that each child moves the parent's loop forward.
    if (length < 6 || offset + length > data.size())
        return false;
    size_t position = offset + 6;
    while (position + 2 <= offset + length) {
        WCHAR c = *reinterpret_cast<const WCHAR*>(data.data() + position);
        position += 2;
        if (!c)
            break;
        block->key += c;
    }
    // For the root, 6 header bytes and 32 for "VS_VERSION_INFO" with its terminator make 38, so
    // the value starts at 40.
    position = Align4(position);
    // The stored length counts WCHARs for text but bytes for binary values.
    size_t valueBytes = block->text ? valueLength * 2 : valueLength;
    if (position + valueBytes > offset + length)
        return false;
    block->value = data.substr(position, valueBytes);
    position = Align4(position + valueBytes);
    while (position < offset + length) {
        VersionBlock child;
        size_t childEnd = 0;
        if (!ParseBlock(data, position, &child, &childEnd))
            return false;
        block->children.push_back(child);
        // The next sibling starts on a four-byte boundary, which childEnd need not be.
        position = Align4(childEnd);
    }
    *end = offset + length;
    return true;
}

std::wstring TextValue(const VersionBlock& block)
{
    std::wstring text(reinterpret_cast<const WCHAR*>(block.value.data()), block.value.size() / 2);
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return text;
}

TEST_F(Resources, VersionBlockHasExactlyItsFourStrings)
{
    std::string data = Resource(RT_VERSION, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(data.empty()) << "no version resource 1 in English (United States)";
    VersionBlock root;
    size_t end = 0;
    ASSERT_TRUE(ParseBlock(data, 0, &root, &end));
    EXPECT_EQ(L"VS_VERSION_INFO", root.key);
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), root.value.size());
    const VS_FIXEDFILEINFO* fixed = reinterpret_cast<const VS_FIXEDFILEINFO*>(root.value.data());
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    // The high word is the major number and the low word the minor.
    EXPECT_EQ(0x00000003u, fixed->dwFileVersionMS) << "0.3";
    EXPECT_EQ(0x00000000u, fixed->dwFileVersionLS) << ".0.0";
    EXPECT_EQ(0x00000003u, fixed->dwProductVersionMS);
    EXPECT_EQ(0x00000000u, fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
    EXPECT_EQ(static_cast<DWORD>(VOS_NT_WINDOWS32), fixed->dwFileOS);
    EXPECT_EQ(0u, fixed->dwFileFlags & fixed->dwFileFlagsMask);
    EXPECT_EQ(0u, fixed->dwFileFlags);

    std::map<std::wstring, std::wstring> strings;
    int tables = 0;
    std::string translation;
    for (const VersionBlock& child : root.children) {
        if (child.key == L"StringFileInfo") {
            for (const VersionBlock& table : child.children) {
                ++tables;
                EXPECT_EQ(L"040904B0", table.key) << "language 0x0409, code page 1200";
                for (const VersionBlock& entry : table.children)
                    strings[entry.key] = TextValue(entry);
            }
        } else if (child.key == L"VarFileInfo") {
            for (const VersionBlock& var : child.children) {
                if (var.key == L"Translation")
                    translation = var.value;
            }
        }
    }
    EXPECT_EQ(1, tables);
    std::map<std::wstring, std::wstring> expected = {
        {L"FileDescription", L"Vantorel Vadud (unofficial, needs the original game)"},
        {L"ProductName", L"Vantorel Vadud"},
        {L"FileVersion", L"0.3.0"},
        {L"ProductVersion", L"0.3.0"},
    };
    // Compared before the loop, because strings[...] inserts an empty entry for a missing key and
    // would change the count. Together with the loop this rules out extra strings as well as
    // missing ones.
    EXPECT_EQ(expected.size(), strings.size());
    for (const auto& entry : expected) {
        SCOPED_TRACE(Narrow(entry.first));
        EXPECT_EQ(entry.second, strings[entry.first]) << Narrow(strings[entry.first]);
    }
    // Four bytes are exactly one pair of language and code page. It has to agree with the table's
    // key, where 04B0 is hexadecimal for 1200.
    ASSERT_EQ(4u, translation.size());
    const WORD* pair = reinterpret_cast<const WORD*>(translation.data());
    EXPECT_EQ(0x0409, pair[0]);
    EXPECT_EQ(1200, pair[1]);
}

// Searches the manifest as plain text, not as parsed XML, so a change of quotes or spacing inside
// these attributes fails the test too.
TEST_F(Resources, ManifestRunsAsInvokerWithCommonControlsSixOnWindowsTenAndEleven)
{
    std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest 1 in English (United States)";
    const char* required[] = {
        "level=\"asInvoker\"",
        "uiAccess=\"false\"",
        "name=\"Microsoft.Windows.Common-Controls\"",
        "version=\"6.0.0.0\"",
        "processorArchitecture=\"*\"",
        "publicKeyToken=\"6595b64144ccf1df\"",
        "language=\"*\"",
        "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
    };
    for (const char* text : required)
        EXPECT_NE(std::string::npos, manifest.find(text)) << text;
    // A DPI setting in the manifest applies before the program's code runs, and a later call to
    // set the process's awareness would then fail.
    EXPECT_EQ(std::string::npos, manifest.find("dpiAware")) << "DPI awareness is set at run time";
    EXPECT_EQ(std::string::npos, manifest.find("dpiAwareness"));
}

} // namespace
