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

// The found-file table, the catalogue's: the rows of the latest search in its order, at most
// MAX_FOUND_FILES paths, refilled by dateien and by the folder import, read by datei.
// Empties the table and fills it from folder as ScanGameFiles does.
void RefillFoundFiles(const WCHAR* folder, int depth);
int FoundFileCount(void);
// The path in row, 0 to FoundFileCount() - 1.
const WCHAR* FoundFile(int row);

// FILE_CLASS_GAME for one of GAME_FILE_NAMES, FILE_CLASS_ZIP for "<something>.zip",
// FILE_CLASS_OTHER else; any letter case.
int ClassifyGameFile(const WCHAR* name);
// Appends to the found-file table the game files and archives in folder and, down to depth
// levels, its subfolders (depth first, in directory order), as long as the table has room.
// Names that a Windows path cannot hold faithfully are passed over, as is a folder whose
// own path holds such a part.
void ScanGameFiles(const WCHAR* folder, int depth);
// Nonzero when both paths have the same folder part (before the last backslash), in
// the same letter case: folders that differ only in case can be two folders.
BOOL InSameFolder(const WCHAR* a, const WCHAR* b);

// Which file a handle or path names, whatever the path's spelling: the volume's serial
// number and the file's id on it, and the file's final path for when those say nothing.
// From FileIdInfo: the 64-bit serial and the 128-bit id (idHigh its upper, idLow its lower
// half). From the older call, where the system does not answer that: the 32-bit serial and
// the 64-bit index in idLow. A zero serial or a zero id is unknown (two file systems may
// both give zero and overlapping ids), and so is an id of the other kind.
#define FINAL_PATH_SIZE (2 * MAX_PATH)
typedef struct FileIdentity {
    ULONGLONG volume;
    ULONGLONG idHigh;
    ULONGLONG idLow;
    BOOL longId;
    WCHAR finalPath[FINAL_PATH_SIZE]; // empty when the system gave none that fit
} FileIdentity;
// The id parts from what either call answered (the final path left empty).
void FileIdentityFromIdInfo(const FILE_ID_INFO* information, FileIdentity* identity);
void FileIdentityFromHandleInformation(const BY_HANDLE_FILE_INFORMATION* information, FileIdentity* identity);
// Zero when the system tells nothing of the file at all.
BOOL FileIdentityOfHandle(HANDLE file, FileIdentity* identity);
// Also for folders. Zero when path cannot be opened.
BOOL FileIdentityOfPath(const WCHAR* path, FileIdentity* identity);
// The same file: the same serial and id, both known and of one kind; otherwise the same
// final path, letter case ignored. Two unknown identities without a final path are never one.
BOOL SameFileIdentity(const FileIdentity* a, const FileIdentity* b);
// Zero when the open file and the file at path are surely two files (nothing is at path,
// or the two differ in size or last write time), told without their ids; nonzero else.
BOOL MayBeSameFile(HANDLE file, const WCHAR* path);
// Nonzero when path, a file of size bytes (as a search measured it, following links), is
// the running program's own file or any other copy of this program (a file of the running
// program's size carrying its product name in its version block). With the file's
// directory entry, the verdict is remembered for the run while the entry shows the same
// path, creation time, last write time and size (a link's is judged each time).
BOOL IsThisProgram(const WCHAR* path, const WIN32_FIND_DATAW* entry, ULONGLONG size);
// Told how far an import has come: bytes copied so far of the bytes it means to copy.
// Called once before the first copy, after each file's first piece and after the file,
// and between them when the figure has grown by a thousandth of the total and 50 ms have
// passed since the last call; may be null. A file that could not be copied counts as
// done, so that the figures end at the total.
typedef void ImportProgress(ULONGLONG copied, ULONGLONG total);
// Refills the table from folder and copies the Windows and DOS editions found there
// into Game\windows and Game\dos, telling progress how far it is. Reports nothing else.
// Each edition's files are replaced together: a kill part way leaves a journal in the edition's
// folder, and the next import (or FinishInterruptedImports) carries the replace to its end.
void ImportGameFolder(const WCHAR* folder, ImportProgress* progress);
// Finishes the replaces an import killed part way left in Game\windows and Game\dos, and
// removes the temporaries left there. What cannot be finished now (a target held open by
// another program) stays, temporaries and all, for the next start or import.
void FinishInterruptedImports(void);

// The found-file table as dateien gives it: a JSON array of the paths in table order,
// every character escaped that a JSON string needs escaped. Null when out of memory.
BSTR FoundFilesAsJson(void);

// Refills the table by the search dateien makes (Game, else the program folder) and gives
// it as FoundFilesAsJson does. Null when out of memory.
BSTR ListGameFiles(void);
// Reads a file the last search listed, path compared exactly as the list gave it, as
// base64. Zero when it is not listed or cannot be read as it is; nonzero with *text null
// when there is no memory for the text.
BOOL ReadListedGameFile(const WCHAR* path, BSTR* text);
// Stores base64Text (its length units, or fewer up to its first zero unit) decoded as
// "windows/NAME" or "dos/NAME" (NAME one of the game's file names) in Game\windows or
// Game\dos, replacing the file whole. Nonzero when it is stored.
BOOL StoreGameFile(const WCHAR* target, const WCHAR* base64Text, size_t length);
