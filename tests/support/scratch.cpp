#include "scratch.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <vector>

#include "storage/storage.h"
#include "unix_shell.h"

namespace {

// The folder that holds the scratch folders: VANTOREL_TEST_SCRATCH when set (the Wine run
// keeps them outside windows-tests, so that the folder stays as the build made it), else
// "scratch" beside the test program.
std::wstring ScratchRoot()
{
    WCHAR value[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"VANTOREL_TEST_SCRATCH", value, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return std::wstring(value, length);
    return TestProgramFolder() + L"\\scratch";
}

// Where files go that cannot be deleted because a running program is started from them (a
// test's link to the running test program): Windows lets such a file be renamed, not deleted.
std::wstring LeftoverFolder()
{
    return ScratchRoot() + L"\\leftovers";
}

// Deletes a file or, when that fails, moves it into the leftover folder under a name of its own.
bool DeleteOrMoveAside(const std::wstring& path)
{
    if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    static LONG s_asideCount;
    std::wstring leftovers = LeftoverFolder();
    CreateDirectoryW(leftovers.c_str(), nullptr);
    std::wstring aside = leftovers + L"\\" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(InterlockedIncrement(&s_asideCount));
    return MoveFileW(path.c_str(), aside.c_str()) != FALSE;
}

// Deletes what an earlier run moved aside, as far as the programs started from it have ended.
void DeleteLeftovers()
{
    std::wstring leftovers = LeftoverFolder();
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((leftovers + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileW((leftovers + L"\\" + entry.cFileName).c_str());
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// True when the folder is gone with everything in it (or was not there).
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
            else
                DeleteOrMoveAside(path);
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
    std::wstring folder = ScratchRoot() + L"\\" + Widen(name);
    DeleteLeftovers();
    // What an earlier run left must go: a test that finds it would see another folder.
    bool removed = RemoveTree(folder);
    DWORD error = GetLastError();
    // Wine deletes the target of a symbolic link made on its Unix side, not the link, which
    // so stays behind: what is left goes through the Unix side.
    if (!removed && RunningUnderWine())
        removed = RunUnixShell("rm -rf " + ShellQuoted(UnixPathOf(folder))) && !FileExists(folder);
    EXPECT_TRUE(removed) << "cannot remove what an earlier run left in " << Narrow(folder) << ", error " << error;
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
