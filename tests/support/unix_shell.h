// Under Wine, a Unix shell for what Windows calls cannot make on the Unix file system
// beneath (folders whose names differ only in case, names Windows opens as devices,
// symbolic links).
#pragma once
#include <string>

// The Unix path of a Windows path, or empty when not under Wine.
std::string UnixPathOf(const std::wstring& path);
// Runs command with /bin/sh and waits for it; true when it ended with 0. False when not
// under Wine.
bool RunUnixShell(const std::string& command);
// text quoted for the shell (in single quotes).
std::string ShellQuoted(const std::string& text);

// A small file system of its own (a tmpfs of the given size) mounted over a folder, made
// where it is missing: a disk that fills up, or a second file system beside the first (its
// own volume, which Wine gives serial number 0 and file indexes that start again at 1).
// Mount gives false, with the reason, when not under Wine or when this system lets nothing
// be mounted (not run as root); the file system goes away with the object.
class SmallFileSystem {
public:
    bool Mount(const std::wstring& folder, unsigned kibibytes, std::string* why);
    void Unmount();
    ~SmallFileSystem() { Unmount(); }

private:
    std::string unixPath_;
};
