// The found-file table's writing side, for the catalogue (catalogue.cpp) and the tests that
// need rows no search would find; everyone else refills it by a search (RefillFoundFiles).
#pragma once
#include <windows.h>

// Empties the table.
void EmptyFoundFiles(void);
// Appends path as the next row. Zero, changing nothing, when the table is full or path is
// not shorter than MAX_PATH.
BOOL AddFoundFile(const WCHAR* path);
