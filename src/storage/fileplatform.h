// The few platform calls of the file primitives, called through a table so that tests
// can make them fail the ways real files rarely do (a short write, a failed flush,
// a refused rename). Included by storage's own files (and tests) only: every other part
// reaches files through storage's functions.
#pragma once
#include <windows.h>

typedef struct FILE_PLATFORM {
    HANDLE(WINAPI* CreateFileW)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* WriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* FlushFileBuffers)(HANDLE);
    BOOL(WINAPI* MoveFileExW)(LPCWSTR, LPCWSTR, DWORD);
    BOOL(WINAPI* ReadFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* SetFileInformationByHandle)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
} FILE_PLATFORM;

extern FILE_PLATFORM g_filePlatform;
