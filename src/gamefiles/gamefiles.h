// Game files: recognising, searching, listing, reading, storing and importing them.
#pragma once
#include <windows.h>
#include <oleauto.h>

#define GAME_FILE_NAME_COUNT 8
// Largest game file taken by a search: one byte less than 30 MiB.
#define MAX_GAME_FILE_SIZE 0x1DFFFFFu
#define MAX_FOUND_FILES 400

// File classes of ClassifyGameFile.
#define FILE_CLASS_OTHER 0
#define FILE_CLASS_GAME 1
#define FILE_CLASS_ZIP 2

extern const WCHAR* const GAME_FILE_NAMES[GAME_FILE_NAME_COUNT];
extern WCHAR g_foundFiles[MAX_FOUND_FILES][MAX_PATH];
extern int g_foundCount;

// FILE_CLASS_GAME for one of GAME_FILE_NAMES, FILE_CLASS_ZIP for "<something>.zip",
// FILE_CLASS_OTHER else; any letter case.
int ClassifyGameFile(const WCHAR* name);
// Appends to g_foundFiles the game files and archives in folder and, down to depth
// levels, its subfolders (depth first, in directory order). Does not reset g_foundCount.
void ScanGameFiles(const WCHAR* folder, int depth);
// Nonzero when both paths have the same folder part (before the last backslash), in
// the same letter case: folders that differ only in case can be two folders.
BOOL InSameFolder(const WCHAR* a, const WCHAR* b);

// Which file a handle or path names, whatever the path's spelling: the volume and the
// file's index on it.
typedef struct FILE_IDENTITY {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
} FILE_IDENTITY;
BOOL FileIdentityOfHandle(HANDLE file, FILE_IDENTITY* identity);
// Also for folders. Zero when path cannot be opened.
BOOL FileIdentityOfPath(const WCHAR* path, FILE_IDENTITY* identity);
BOOL SameFileIdentity(const FILE_IDENTITY* a, const FILE_IDENTITY* b);
// Nonzero when path is the running program's own file or any other copy of this program
// (a file carrying the running program's product name in its version block).
BOOL IsThisProgram(const WCHAR* path);
// Told how far an import has come: bytes copied so far of the bytes it means to copy.
// Called once before the first copy and again after each step of it; may be null. A file
// that could not be copied counts as done, so that the figures end at the total.
typedef void IMPORT_PROGRESS(ULONGLONG copied, ULONGLONG total);
// Refills the table from folder and copies the Windows and DOS editions found there
// into Game\windows and Game\dos, telling progress how far it is. Reports nothing else.
void ImportGameFolder(const WCHAR* folder, IMPORT_PROGRESS* progress);

void CommandDateien(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandDatei(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandLegeAb(const WCHAR* first, const WCHAR* second, VARIANT* result);
