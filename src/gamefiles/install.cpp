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

// Copies every game file lying beside the executable of executableRow into game\edition.
static void CopyEdition(const WCHAR* game, const WCHAR* edition, int executableRow)
{
    WCHAR target[MAX_PATH];
    if (!JoinPath(target, game, edition))
        return;
    CreateDirectoryW(target, NULL);
    for (int row = 0; row < g_foundCount; ++row) {
        const WCHAR* source = g_foundFiles[row];
        const WCHAR* name = FileNameOf(source);
        if (ClassifyGameFile(name) != FILE_CLASS_GAME || !InSameFolder(source, g_foundFiles[executableRow]))
            continue;
        WCHAR copy[MAX_PATH];
        if (!JoinPath(copy, target, name))
            continue;
        CopyFileW(source, copy, FALSE);
        // A read-only source gives a read-only copy, which the next import could not replace.
        SetFileAttributesW(copy, FILE_ATTRIBUTE_NORMAL);
    }
}

void ImportGameFolder(const WCHAR* folder)
{
    g_foundCount = 0;
    ScanGameFiles(folder, IMPORT_SEARCH_DEPTH);
    WCHAR game[MAX_PATH];
    if (!JoinPath(game, g_programDir, L"Game"))
        return;
    CreateDirectoryW(game, NULL);
    int windowsRow = FirstRowNamed(WINDOWS_EXECUTABLE, FALSE);
    int dosRow = FirstRowNamed(DOS_EXECUTABLE, TRUE);
    if (windowsRow >= 0)
        CopyEdition(game, L"windows", windowsRow);
    if (dosRow >= 0)
        CopyEdition(game, L"dos", dosRow);
}

void CommandLegeAb(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    SetResultBool(result, FALSE);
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
