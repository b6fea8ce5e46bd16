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

int ClassifyGameFile(const WCHAR* name);
void ScanGameFiles(const WCHAR* folder, int depth);
BOOL InSameFolder(const WCHAR* a, const WCHAR* b);
void ImportGameFolder(const WCHAR* folder);

void CommandDateien(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandDatei(const WCHAR* first, const WCHAR* second, VARIANT* result);
void CommandLegeAb(const WCHAR* first, const WCHAR* second, VARIANT* result);
