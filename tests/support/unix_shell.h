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
