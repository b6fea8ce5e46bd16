// The few platform calls of the file primitives, called through a table so that tests
// can make them fail the ways real files rarely do (a short write, a failed flush,
// a refused rename, another program's short hold on a file) and see the waits between
// attempts without waiting. Included by storage's own files (and tests) only: every other
// part reaches files through storage's functions.
#pragma once
#include <windows.h>

typedef struct FilePlatform {
    HANDLE(WINAPI* CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* FlushFileBuffers)(HANDLE);
    BOOL(WINAPI* MoveFileExW)(LPCWSTR, LPCWSTR, DWORD);
    BOOL(WINAPI* ReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* SetFileInformationByHandle)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    BOOL(WINAPI* DeleteFileW)(LPCWSTR);
    VOID(WINAPI* Sleep)(DWORD);
} FilePlatform;

extern FilePlatform g_filePlatform;

// CreateFileW through the table, tried again after another program's short hold on the file
// (RetryAfterTransientRefusal); INVALID_HANDLE_VALUE when it did not open.
HANDLE OpenRetrying(const WCHAR* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);

// The rename by handle of Windows 10 1607 and later (FileRenameInfoEx with its flags), which
// headers for older targets lack. Its information is FILE_RENAME_INFO with Flags in place
// of ReplaceIfExists. With POSIX semantics the target's name goes over to the new file even
// while other handles (opened with delete sharing) keep the old one open.
#define FILE_RENAME_INFO_EX_CLASS ((FILE_INFO_BY_HANDLE_CLASS)22)
#define RENAME_FLAG_REPLACE_IF_EXISTS 0x00000001u
#define RENAME_FLAG_POSIX_SEMANTICS 0x00000002u
