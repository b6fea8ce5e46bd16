#include "unix_shell.h"

#include <windows.h>

#include <stdlib.h>

std::string UnixPathOf(const std::wstring& path)
{
    typedef char*(CDECL * UnixFileName)(const WCHAR*);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    UnixFileName convert = kernel ? (UnixFileName)(void*)GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
    if (!convert)
        return "";
    char* unixPath = convert(path.c_str());
    if (!unixPath)
        return "";
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

bool RunUnixShell(const std::string& command)
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return false;
    // Wine starts a Unix program that CreateProcess is given by its Unix path, but its
    // handle does not tell when it ends: the shell leaves its exit status in a file.
    WCHAR folder[MAX_PATH], status[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"sh", 0, status))
        return false;
    DeleteFileW(status);
    std::string statusPath = UnixPathOf(status);
    // The command line is split by Windows rules: the command goes in double quotes.
    if (statusPath.empty() || command.find('"') != std::string::npos)
        return false;
    std::string script = "(" + command + "); echo $? > " + ShellQuoted(statusPath + ".part") + " && mv " +
                         ShellQuoted(statusPath + ".part") + " " + ShellQuoted(statusPath);
    std::string line = "/bin/sh -c \"" + script + "\"";
    std::wstring wide(line.size() + 1, L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, line.c_str(), -1, &wide[0], int(wide.size())));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &wide[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; waited < 30000 && GetFileAttributesW(status) == INVALID_FILE_ATTRIBUTES; waited += 10)
        Sleep(10);
    HANDLE file = CreateFileW(status, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    char code[8] = {};
    DWORD got = 0;
    bool read = file != INVALID_HANDLE_VALUE && ReadFile(file, code, sizeof code - 1, &got, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    DeleteFileW(status);
    return read && code[0] == '0' && (code[1] == '\n' || code[1] == 0);
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool SmallFileSystem::Mount(const std::wstring& folder, unsigned kibibytes, std::string* why)
{
    Unmount();
    CreateDirectoryW(folder.c_str(), nullptr);
    std::string unixPath = UnixPathOf(folder);
    if (unixPath.empty()) {
        *why = "needs Wine's Unix side to mount a small file system";
        return false;
    }
    // One left by a test that ended without unmounting goes first.
    std::string quoted = ShellQuoted(unixPath);
    RunUnixShell("while mountpoint -q " + quoted + "; do umount -l " + quoted + " || exit 1; done");
    if (!RunUnixShell("mount -t tmpfs -o size=" + std::to_string(kibibytes) + "k tmpfs " + quoted)) {
        *why = "this system lets the test mount no file system (mount -t tmpfs needs root)";
        return false;
    }
    unixPath_ = unixPath;
    return true;
}

void SmallFileSystem::Unmount()
{
    if (unixPath_.empty())
        return;
    // Lazily: a handle a failing test left open must not keep it mounted.
    RunUnixShell("umount -l " + ShellQuoted(unixPath_));
    unixPath_.clear();
}
