// Game installation: importing a chosen folder's editions, and legeAb.
#include "gamefiles/gamefiles.h"

#include <wchar.h>

#include "app/app.h"
#include "bridge/device.h"
#include "storage/fileplatform.h"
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
    // Rows of one search that lie in one folder share its spelling exactly; two names that
    // differ only in case are two folders wherever folders are case-sensitive.
    size_t length = FolderLengthOf(a);
    return length == FolderLengthOf(b) && wcsncmp(a, b, length) == 0;
}

// The import's own copy of the rows its search found.
static WCHAR s_rows[MAX_FOUND_FILES][MAX_PATH];
static int s_rowCount;

// Rows of the table that may be copied: not the program's own copies in Game\windows or
// Game\dos, which an import of the program folder (or one holding it) finds as well.
static BOOL s_isSource[MAX_FOUND_FILES];

static void MarkSources(const WCHAR* game)
{
    FILE_IDENTITY editions[2];
    int editionCount = 0;
    static const WCHAR* const EDITION_FOLDERS[2] = {L"windows", L"dos"};
    for (int i = 0; i < 2; ++i) {
        WCHAR folder[MAX_PATH];
        if (JoinPath(folder, game, EDITION_FOLDERS[i]) && FileIdentityOfPath(folder, &editions[editionCount]))
            ++editionCount;
    }
    // Rows of one folder follow each other: each folder is looked at once.
    WCHAR folder[MAX_PATH] = L"";
    BOOL folderIsSource = TRUE;
    for (int row = 0; row < s_rowCount; ++row) {
        const WCHAR* path = s_rows[row];
        size_t length = FolderLengthOf(path);
        if (row == 0 || wcslen(folder) != length || wcsncmp(folder, path, length) != 0) {
            wmemcpy(folder, path, length);
            folder[length] = 0;
            FILE_IDENTITY identity;
            folderIsSource = TRUE;
            if (editionCount > 0 && FileIdentityOfPath(folder, &identity))
                for (int i = 0; i < editionCount; ++i)
                    if (SameFileIdentity(&identity, &editions[i]))
                        folderIsSource = FALSE;
        }
        s_isSource[row] = folderIsSource;
    }
}

// First source row named name (any case), or -1; with skipBesideWindows, rows lying in
// the folder of a Windows executable do not count.
static int FirstRowNamed(const WCHAR* name, BOOL skipBesideWindows)
{
    for (int row = 0; row < s_rowCount; ++row) {
        if (!s_isSource[row] || !SameNameIgnoringCase(FileNameOf(s_rows[row]), name))
            continue;
        if (skipBesideWindows) {
            // A DOS executable beside a Windows one belongs to the Windows edition.
            BOOL beside = FALSE;
            for (int other = 0; other < s_rowCount && !beside; ++other)
                beside = SameNameIgnoringCase(FileNameOf(s_rows[other]), WINDOWS_EXECUTABLE) &&
                         InSameFolder(s_rows[other], s_rows[row]);
            if (beside)
                continue;
        }
        return row;
    }
    return -1;
}

static BOOL BelongsToEdition(int row, int executableRow)
{
    return executableRow >= 0 && s_isSource[row] &&
           ClassifyGameFile(FileNameOf(s_rows[row])) == FILE_CLASS_GAME &&
           InSameFolder(s_rows[row], s_rows[executableRow]);
}

static ULONGLONG SizeOfFile(const WCHAR* path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
        return 0;
    return ((ULONGLONG)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// The size of each row to be copied, as measured before the first copy.
static ULONGLONG s_plannedSize[MAX_FOUND_FILES];

typedef struct IMPORT_COUNT {
    IMPORT_PROGRESS* progress;
    ULONGLONG copied;   // of the files done, the sizes planned for them
    ULONGLONG told;     // the last figure given to progress
    ULONGLONG total;
} IMPORT_COUNT;

static void TellProgress(IMPORT_COUNT* count, ULONGLONG copied)
{
    if (copied == count->told)
        return;
    count->told = copied;
    if (count->progress)
        count->progress(copied, count->total);
}

// Copies are read and written in pieces of this size.
#define COPY_CHUNK_SIZE (256 * 1024)
static BYTE s_copyBuffer[COPY_CHUNK_SIZE];

// Copies source onto target through a new temporary beside target. Nonzero: target holds
// exactly what source held when it was opened, a game file of at most MAX_GAME_FILE_SIZE
// bytes. Zero: target is as it was and no temporary is left. A source that is target
// itself under another path is not copied. The new copy has plain attributes, never the
// source's read-only one; the old target's attributes are not touched.
static BOOL CopyGameFile(const WCHAR* source, const WCHAR* target, ULONGLONG planned, IMPORT_COUNT* count)
{
    // Shared for reading only: a file someone is still writing is not copied half done.
    HANDLE in = g_filePlatform.CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                           FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (in == INVALID_HANDLE_VALUE)
        return FALSE;
    // The size that counts is the one of the file opened, not the one the search saw.
    LARGE_INTEGER size = {};
    FILE_IDENTITY sourceIdentity, targetIdentity;
    BOOL ok = GetFileSizeEx(in, &size) && size.QuadPart <= MAX_GAME_FILE_SIZE &&
              FileIdentityOfHandle(in, &sourceIdentity) &&
              !(FileIdentityOfPath(target, &targetIdentity) && SameFileIdentity(&sourceIdentity, &targetIdentity));
    WCHAR temporary[MAX_PATH];
    HANDLE out = INVALID_HANDLE_VALUE;
    if (ok)
        ok = CreateTemporaryBeside(target, temporary, &out);
    ULONGLONG done = 0;
    while (ok) {
        DWORD got = 0;
        if (!g_filePlatform.ReadFile(in, s_copyBuffer, COPY_CHUNK_SIZE, &got, NULL)) {
            ok = FALSE;
            break;
        }
        if (got == 0)
            break;
        done += got;
        // A file that grows while it is read is not the file that was measured.
        DWORD written = 0;
        if (done > (ULONGLONG)size.QuadPart ||
            !g_filePlatform.WriteFile(out, s_copyBuffer, got, &written, NULL) || written != got) {
            ok = FALSE;
            break;
        }
        TellProgress(count, count->copied + (done < planned ? done : planned));
    }
    CloseHandle(in);
    if (out == INVALID_HANDLE_VALUE)
        return FALSE;
    return FinishTemporary(out, temporary, target, ok && done == (ULONGLONG)size.QuadPart);
}

// Copies every game file lying beside the executable of executableRow into game\edition.
static void CopyEdition(const WCHAR* game, const WCHAR* edition, int executableRow, IMPORT_COUNT* count)
{
    WCHAR target[MAX_PATH];
    if (!JoinPath(target, game, edition))
        return;
    CreateDirectoryW(target, NULL);
    for (int row = 0; row < s_rowCount; ++row) {
        if (!BelongsToEdition(row, executableRow))
            continue;
        const WCHAR* source = s_rows[row];
        ULONGLONG planned = s_plannedSize[row];
        WCHAR copy[MAX_PATH];
        if (JoinPath(copy, target, FileNameOf(source)))
            CopyGameFile(source, copy, planned, count);
        // A file that could not be copied, or changed its size, still counts as planned, so
        // that the figures end at the total.
        count->copied += planned;
        TellProgress(count, count->copied);
    }
}

void ImportGameFolder(const WCHAR* folder, IMPORT_PROGRESS* progress)
{
    g_foundCount = 0;
    ScanGameFiles(folder, IMPORT_SEARCH_DEPTH);
    // The copy works from rows of its own: the progress callback paints, and the messages
    // delivered meanwhile (a logoff's wait runs the page's hook) may refill the table.
    s_rowCount = g_foundCount;
    for (int row = 0; row < s_rowCount; ++row)
        wcscpy(s_rows[row], g_foundFiles[row]);
    WCHAR game[MAX_PATH];
    if (!JoinPath(game, g_programDir, L"Game"))
        return;
    CreateDirectoryW(game, NULL);
    MarkSources(game);
    int windowsRow = FirstRowNamed(WINDOWS_EXECUTABLE, FALSE);
    int dosRow = FirstRowNamed(DOS_EXECUTABLE, TRUE);
    IMPORT_COUNT count = {progress, 0, 0, 0};
    for (int row = 0; row < s_rowCount; ++row) {
        s_plannedSize[row] = 0;
        if (BelongsToEdition(row, windowsRow) || BelongsToEdition(row, dosRow))
            s_plannedSize[row] = SizeOfFile(s_rows[row]);
        count.total += s_plannedSize[row];
    }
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
