// Scratch folders and files for tests that work on real files.
#pragma once
#include <windows.h>
#include <set>
#include <string>

// A fresh, empty folder named after the running test, below the test program's folder.
// Sets g_programDir to it when asProgramDir is true.
std::wstring MakeScratchFolder(bool asProgramDir = true);
// Writes bytes to a file (creating folders on the way). False on failure.
bool WriteTestFile(const std::wstring& path, const std::string& bytes);
// Reads a whole file; sets *ok to false when it cannot be read.
std::string ReadTestFile(const std::wstring& path, bool* ok = nullptr);
bool FileExists(const std::wstring& path);
// Names in a folder, without "." and "..", sorted; empty when it cannot be listed.
std::set<std::wstring> FolderNames(const std::wstring& folder);
// Creates a sparse file of the given size (no data written).
bool MakeSparseFile(const std::wstring& path, ULONGLONG size);
// The user's Pictures folder (in the tests' own Wine prefix and home folder) and the
// folder "Vantorel" in it, where bild stores pictures.
std::wstring PicturesFolder();
std::wstring PictureFolder();
// For a test that needs the picture folder missing, or writes names of its own choosing
// there: Begin moves an existing folder aside (false, with the reason, when it can be neither
// removed nor moved); End removes the folder the test made, with everything in it, and puts
// the earlier one back. Tests that use it take the test run's "pictures" lock.
class PictureFolderAside {
public:
    bool Begin(std::string* why);
    void End();
    ~PictureFolderAside() { End(); }

private:
    std::wstring aside_;
    bool begun_ = false;
};
// Folder of the running test program, without a trailing backslash.
std::wstring TestProgramFolder();
// UTF-8 and wide conversions for test messages.
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);
// True when running under Wine (for tests of behaviour Wine does not reproduce).
bool RunningUnderWine();
