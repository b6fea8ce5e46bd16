#include "scratch.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <vector>

#include "app/app.h"

namespace {

// A file that cannot be deleted because it is a link to a running program (a test links
// to its own image, which stays mapped while it runs) can still be renamed: it goes into
// scratch\leftovers, so that the test's folder can be made anew in the next run.
void MoveAside(const std::wstring& path)
{
    static unsigned s_moved = 0;
    std::wstring aside = TestProgramFolder() + L"\\scratch\\leftovers";
    CreateDirectoryW(aside.c_str(), nullptr);
    aside += L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) + L"-" +
             std::to_wstring(++s_moved);
    MoveFileExW(path.c_str(), aside.c_str(), 0);
}

bool RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else if (!DeleteFileW(path.c_str()))
                MoveAside(path);
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    return RemoveDirectoryW(folder.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ||
           GetLastError() == ERROR_PATH_NOT_FOUND;
}

void MakeFolders(const std::wstring& path)
{
    for (size_t i = 3; i < path.size(); ++i) {
        if (path[i] == L'\\')
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }
    CreateDirectoryW(path.c_str(), nullptr);
}

} // namespace

std::wstring TestProgramFolder()
{
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring MakeScratchFolder(bool asProgramDir)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "scratch";
    for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.')
            c = '_';
    }
    std::wstring folder = TestProgramFolder() + L"\\scratch\\" + Widen(name);
    RemoveTree(folder);
    MakeFolders(folder);
    if (asProgramDir) {
        EXPECT_LT(folder.size(), size_t(MAX_PATH));
        lstrcpynW(g_programDir, folder.c_str(), MAX_PATH);
    }
    return folder;
}

bool WriteTestFile(const std::wstring& path, const std::string& bytes)
{
    size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos)
        MakeFolders(path.substr(0, slash));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

std::string ReadTestFile(const std::wstring& path, bool* ok)
{
    if (ok)
        *ok = false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string bytes;
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(file);
    if (ok)
        *ok = true;
    return bytes;
}

bool FileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::set<std::wstring> FolderNames(const std::wstring& folder)
{
    std::set<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(entry.cFileName, L".") != 0 && wcscmp(entry.cFileName, L"..") != 0)
            names.insert(entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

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

bool PictureFolderAside::Begin(std::string* why)
{
    std::wstring folder = PictureFolder();
    begun_ = true;
    if (!RemoveDirectoryW(folder.c_str()) && FileExists(folder)) {
        std::wstring aside = folder + L" (aside during test " + std::to_wstring(GetCurrentProcessId()) + L")";
        if (!MoveFileW(folder.c_str(), aside.c_str())) {
            *why = "the folder " + Narrow(folder) + " can be neither removed nor moved aside, error " +
                   std::to_string(GetLastError());
            begun_ = false;
            return false;
        }
        aside_ = aside;
    }
    return true;
}

void PictureFolderAside::End()
{
    if (!begun_)
        return;
    begun_ = false;
    std::wstring folder = PictureFolder();
    // Only the test wrote into this folder: it did not exist when the test began.
    EXPECT_TRUE(RemoveTree(folder)) << "cannot remove " << Narrow(folder);
    if (!aside_.empty()) {
        EXPECT_TRUE(MoveFileW(aside_.c_str(), folder.c_str()))
            << "the earlier folder is left as " << Narrow(aside_) << ", error " << GetLastError();
    }
    aside_.clear();
}

bool MakeSparseFile(const std::wstring& path, ULONGLONG size)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD unused = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    BOOL ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return ok != FALSE;
}

std::string Narrow(const std::wstring& text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring Widen(const std::string& text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], size);
    return out;
}

bool RunningUnderWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
