// Game installation: importing a chosen folder's editions, and legeAb.
#include "gamefiles/gamefiles.h"

#include <wchar.h>

#include "app/app.h"
#include "bridge/device.h"
#include "storage/storage.h"

#define IMPORT_SEARCH_DEPTH 4
#define WINDOWS_EXECUTABLE L"WOKRU.EXE"
#define DOS_EXECUTABLE L"VANTOREL.EXE"

// The part after the last backslash (the whole path when it has none).
static const WCHAR* FileNameOf(const WCHAR* path)
{
    const WCHAR* slash = wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

static size_t FolderLengthOf(const WCHAR* path)
{
    const WCHAR* slash = wcsrchr(path, L'\\');
    return slash ? (size_t)(slash - path) : 0;
}

BOOL InSameFolder(const WCHAR* a, const WCHAR* b)
{
    size_t length = FolderLengthOf(a);
    return length == FolderLengthOf(b) && EqualIgnoringAsciiCase(a, b, length);
}

// First row named name (any case), or -1; with skipBesideWindows, rows lying in the
// folder of a Windows executable do not count.
static int FirstRowNamed(const WCHAR* name, BOOL skipBesideWindows)
{
    for (int row = 0; row < g_foundCount; ++row) {
        if (!SameNameIgnoringCase(FileNameOf(g_foundFiles[row]), name))
            continue;
        if (skipBesideWindows) {
            // A DOS executable beside a Windows one belongs to the Windows edition.
            BOOL beside = FALSE;
            for (int other = 0; other < g_foundCount && !beside; ++other)
                beside = SameNameIgnoringCase(FileNameOf(g_foundFiles[other]), WINDOWS_EXECUTABLE) &&
                         InSameFolder(g_foundFiles[other], g_foundFiles[row]);
            if (beside)
                continue;
        }
        return row;
    }
    return -1;
}

static BOOL BelongsToEdition(int row, int executableRow)
{
    return executableRow >= 0 && ClassifyGameFile(FileNameOf(g_foundFiles[row])) == FILE_CLASS_GAME &&
           InSameFolder(g_foundFiles[row], g_foundFiles[executableRow]);
}

static ULONGLONG SizeOfFile(const WCHAR* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    return ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

typedef struct IMPORT_COUNT {
    IMPORT_PROGRESS* progress;
    ULONGLONG copied;
    ULONGLONG total;
} IMPORT_COUNT;

// Copies every game file lying beside the executable of executableRow into game\edition.
static void CopyEdition(const WCHAR* game, const WCHAR* edition, int executableRow, IMPORT_COUNT* count)
{
    WCHAR target[MAX_PATH];
    if (!JoinPath(target, game, edition))
        return;
    CreateDirectoryW(target, NULL);
    for (int row = 0; row < g_foundCount; ++row) {
        if (!BelongsToEdition(row, executableRow))
            continue;
        const WCHAR* source = g_foundFiles[row];
        const WCHAR* name = FileNameOf(source);
        WCHAR copy[MAX_PATH];
        if (!JoinPath(copy, target, name))
            continue;
        CopyFileW(source, copy, FALSE);
        // A read-only source gives a read-only copy, which the next import could not replace.
        SetFileAttributesW(copy, FILE_ATTRIBUTE_NORMAL);
        count->copied += SizeOfFile(copy);
        if (count->progress)
            count->progress(count->copied, count->total);
    }
}

void ImportGameFolder(const WCHAR* folder, IMPORT_PROGRESS* progress)
{
    g_foundCount = 0;
    ScanGameFiles(folder, IMPORT_SEARCH_DEPTH);
    WCHAR game[MAX_PATH];
    if (!JoinPath(game, g_programDir, L"Game"))
        return;
    CreateDirectoryW(game, NULL);
    int windowsRow = FirstRowNamed(WINDOWS_EXECUTABLE, FALSE);
    int dosRow = FirstRowNamed(DOS_EXECUTABLE, TRUE);
    IMPORT_COUNT count = {progress, 0, 0};
    for (int row = 0; row < g_foundCount; ++row)
        if (BelongsToEdition(row, windowsRow) || BelongsToEdition(row, dosRow))
            count.total += SizeOfFile(g_foundFiles[row]);
    if (progress)
        progress(0, count.total);
    if (windowsRow >= 0)
        CopyEdition(game, L"windows", windowsRow, &count);
    if (dosRow >= 0)
        CopyEdition(game, L"dos", dosRow, &count);
}

void CommandLegeAb(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    SetResultBool(result, FALSE);
    if (!second)
        return;
    const WCHAR* edition;
    const WCHAR* name;
    if (wcsncmp(first, L"windows/", 8) == 0) {
        edition = L"windows";
        name = first + 8;
    } else if (wcsncmp(first, L"dos/", 4) == 0) {
        edition = L"dos";
        name = first + 4;
    } else {
        return;
    }
    // Only the game's own plain names: no archive, no further folder, nothing empty.
    if (ClassifyGameFile(name) != FILE_CLASS_GAME)
        return;

    WCHAR game[MAX_PATH], folder[MAX_PATH], path[MAX_PATH];
    if (!JoinPath(game, g_programDir, L"Game"))
        return;
    CreateDirectoryW(game, NULL);
    if (!JoinPath(folder, game, edition))
        return;
    CreateDirectoryW(folder, NULL);
    if (!JoinPath(path, folder, name))
        return;
    SetResultBool(result, WriteDecodedFileReplacing(path, second));
}
