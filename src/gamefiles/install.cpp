// Game installation: importing a chosen folder's editions, and legeAb.
#include "gamefiles/gamefiles.h"

#include <wchar.h>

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

// A row of the import's search, with what the import knows of it.
typedef struct ImportRow {
    WCHAR path[MAX_PATH];
    // May be copied: not one of the program's own copies in Game\windows or Game\dos, which
    // an import of the program folder (or one holding it) finds as well.
    BOOL isSource;
    // The size to be copied, as measured before the first copy (0 for a row of no edition).
    ULONGLONG plannedSize;
} ImportRow;

// What one import works on. Its rows are its own copy of those its search found: the shared
// table may be refilled while the import runs (a dateien of the page's logoff hook while the
// window paints).
static struct {
    ImportRow rows[MAX_FOUND_FILES];
    int rowCount;
    // The files of the edition being imported that need replacing (not those already in place).
    Replacement editionFiles[GAME_FILE_NAME_COUNT];
} s_import;

static void MarkSources(const WCHAR* game)
{
    static FileIdentity s_editions[2];
    static FileIdentity s_identity;
    int editionCount = 0;
    static const WCHAR* const EDITION_FOLDERS[2] = {L"windows", L"dos"};
    for (int i = 0; i < 2; ++i) {
        WCHAR folder[MAX_PATH];
        if (JoinPath(folder, game, EDITION_FOLDERS[i]) && FileIdentityOfPath(folder, &s_editions[editionCount]))
            ++editionCount;
    }
    // Rows of one folder follow each other: each folder is looked at once.
    WCHAR folder[MAX_PATH] = L"";
    BOOL folderIsSource = TRUE;
    for (int row = 0; row < s_import.rowCount; ++row) {
        const WCHAR* path = s_import.rows[row].path;
        size_t length = FolderLengthOf(path);
        if (row == 0 || wcslen(folder) != length || wcsncmp(folder, path, length) != 0) {
            wmemcpy(folder, path, length);
            folder[length] = 0;
            folderIsSource = TRUE;
            if (editionCount > 0 && FileIdentityOfPath(folder, &s_identity))
                for (int i = 0; i < editionCount; ++i)
                    if (SameFileIdentity(&s_identity, &s_editions[i]))
                        folderIsSource = FALSE;
        }
        s_import.rows[row].isSource = folderIsSource;
    }
}

// First source row named name (any case), or -1; with skipBesideWindows, rows lying in
// the folder of a Windows executable do not count.
static int FirstRowNamed(const WCHAR* name, BOOL skipBesideWindows)
{
    for (int row = 0; row < s_import.rowCount; ++row) {
        const ImportRow* candidate = &s_import.rows[row];
        if (!candidate->isSource || !SameNameIgnoringCase(FileNameOf(candidate->path), name))
            continue;
        if (skipBesideWindows) {
            // A DOS executable beside a Windows one belongs to the Windows edition.
            BOOL beside = FALSE;
            for (int other = 0; other < s_import.rowCount && !beside; ++other)
                beside = SameNameIgnoringCase(FileNameOf(s_import.rows[other].path), WINDOWS_EXECUTABLE) &&
                         InSameFolder(s_import.rows[other].path, candidate->path);
            if (beside)
                continue;
        }
        return row;
    }
    return -1;
}

static BOOL BelongsToEdition(int row, int executableRow)
{
    if (executableRow < 0)
        return FALSE;
    const WCHAR* path = s_import.rows[row].path;
    if (!s_import.rows[row].isSource || ClassifyGameFile(FileNameOf(path)) != FILE_CLASS_GAME ||
        !InSameFolder(path, s_import.rows[executableRow].path))
        return FALSE;
    // Names that differ only in letter case (a case-sensitive folder) have one target: the
    // last of them is copied, as when each replaced the one before.
    for (int later = row + 1; later < s_import.rowCount; ++later)
        if (InSameFolder(s_import.rows[later].path, path) &&
            SameNameIgnoringCase(FileNameOf(s_import.rows[later].path), FileNameOf(path)))
            return FALSE;
    return TRUE;
}

typedef struct ImportCount {
    ImportProgress* progress;
    ULONGLONG copied;   // of the files done, the sizes planned for them
    ULONGLONG told;     // the last figure given to progress
    ULONGLONG total;
    ULONGLONG toldAt;   // GetTickCount64 when it was given
} ImportCount;

// Within a file, a step after its first piece is told only when the taskbar can show it
// (a thousandth of the total) and no sooner than this after the last one: each telling
// paints the window and sets the taskbar, which would otherwise cost more than the copy
// of the piece.
#define PROGRESS_PACE_MS 50
#define PROGRESS_SHOWN_STEPS 1000

static void TellProgress(ImportCount* count, ULONGLONG copied)
{
    if (copied == count->told)
        return;
    count->told = copied;
    count->toldAt = GetTickCount64();
    if (count->progress)
        count->progress(copied, count->total);
}

static BOOL ProgressDue(const ImportCount* count, ULONGLONG copied)
{
    if (count->total == 0 || copied * PROGRESS_SHOWN_STEPS / count->total ==
                                 count->told * PROGRESS_SHOWN_STEPS / count->total)
        return FALSE;
    return GetTickCount64() - count->toldAt >= PROGRESS_PACE_MS;
}

// Where a copy's progress is told: the import's count and the size planned for the file.
typedef struct CopyCount {
    ImportCount* count;
    ULONGLONG planned;
    BOOL begun; // its first piece has been told
} CopyCount;

static void TellCopyProgress(void* context, ULONGLONG done)
{
    CopyCount* copy = (CopyCount*)context;
    ULONGLONG copied = copy->count->copied + (done < copy->planned ? done : copy->planned);
    // A file's first piece shows at once that the copy goes on; the rest at the pace.
    if (!copy->begun || ProgressDue(copy->count, copied))
        TellProgress(copy->count, copied);
    copy->begun = TRUE;
}

// Copies source into a new temporary beside file->target, left open for the edition's
// replace. Nonzero: file->temporary holds exactly what source held when it was opened, a
// game file of at most MAX_GAME_FILE_SIZE bytes, or *inPlace is set (and no temporary made)
// because source is the target itself under another path. Zero: nothing is left behind and
// the target is as it was.
static BOOL CopyEditionFile(const WCHAR* source, Replacement* file, BOOL* inPlace, ULONGLONG planned,
                            ImportCount* count)
{
    *inPlace = FALSE;
    HANDLE in;
    ULONGLONG size = 0;
    if (!OpenCopySource(source, &in, &size))
        return FALSE;
    // The size that counts is the one of the file opened, not the one the search saw. The
    // ids, which cost more than a small file's copy, only when the two may be one file.
    static FileIdentity s_sourceIdentity, s_targetIdentity;
    BOOL ok = size <= MAX_GAME_FILE_SIZE;
    BOOL maybeInPlace = ok && MayBeSameFile(in, file->target);
    if (maybeInPlace)
        ok = FileIdentityOfHandle(in, &s_sourceIdentity);
    if (ok && maybeInPlace && FileIdentityOfPath(file->target, &s_targetIdentity) &&
        SameFileIdentity(&s_sourceIdentity, &s_targetIdentity)) {
        CloseHandle(in);
        *inPlace = TRUE;
        return TRUE;
    }
    if (ok)
        ok = CreateTemporaryBeside(file->target, &file->temporary);
    if (!ok) {
        CloseHandle(in);
        return FALSE;
    }
    CopyCount copy = {count, planned, FALSE};
    if (CopyIntoTemporary(in, size, &file->temporary, TellCopyProgress, &copy))
        return TRUE;
    FinishTemporary(&file->temporary, file->target, FALSE);
    return FALSE;
}

// Copies every game file lying beside the executable of executableRow into the program
// folder's edition subfolder (Game\windows or Game\dos), all of them or none: each first
// into a temporary, and only when every copy succeeded are the targets replaced, together
// (ReplaceFilesTogether), so that even a kill leaves the edition old or, once the next start
// has finished the replace, new. Otherwise the old files stay as they were.
static void ImportEdition(const WCHAR* edition, int executableRow, ImportCount* count)
{
    ULONGLONG planned = 0;
    for (int row = 0; row < s_import.rowCount; ++row)
        if (BelongsToEdition(row, executableRow))
            planned += s_import.rows[row].plannedSize;
    // Whatever happens, the edition's files count as done, so that the figures end at the total.
    ULONGLONG end = count->copied + planned;
    WCHAR folder[MAX_PATH];
    int prepared = 0;
    // An earlier import's replace that cannot be finished keeps the folder as it is: copies
    // made now would be overtaken by it.
    BOOL whole = ProgramSubfolder(folder, edition, TRUE) && FinishPendingReplace(folder);
    for (int row = 0; row < s_import.rowCount && whole; ++row) {
        if (!BelongsToEdition(row, executableRow))
            continue;
        const ImportRow* source = &s_import.rows[row];
        // One row per game file name at most, so the table of the edition's files suffices.
        Replacement* file = &s_import.editionFiles[prepared];
        BOOL inPlace = FALSE;
        whole = prepared < GAME_FILE_NAME_COUNT && JoinPath(file->target, folder, FileNameOf(source->path)) &&
                CopyEditionFile(source->path, file, &inPlace, source->plannedSize, count);
        if (whole && !inPlace)
            ++prepared;
        count->copied += source->plannedSize;
        TellProgress(count, count->copied);
    }
    for (int i = 0; i < prepared && whole; ++i)
        whole = CanReplaceFile(s_import.editionFiles[i].target);
    ReplaceFilesTogether(s_import.editionFiles, prepared, whole);
    count->copied = end;
    TellProgress(count, count->copied);
}

void FinishInterruptedImports(void)
{
    static const WCHAR* const EDITIONS[2] = {L"Game\\windows", L"Game\\dos"};
    for (int i = 0; i < 2; ++i) {
        WCHAR folder[MAX_PATH];
        // Nothing is created: a folder that is not there holds nothing to finish.
        if (ProgramSubfolder(folder, EDITIONS[i], FALSE) && FinishPendingReplace(folder))
            RemoveLeftoverTemporaries(folder);
    }
}

void ImportGameFolder(const WCHAR* folder, ImportProgress* progress)
{
    BeginFileCommand();
    RefillFoundFiles(folder, IMPORT_SEARCH_DEPTH);
    // The finds stay in the shared table for datei, as after any search; the import itself
    // works on its own copy of them.
    s_import.rowCount = FoundFileCount();
    for (int row = 0; row < s_import.rowCount; ++row)
        wcscpy(s_import.rows[row].path, FoundFile(row));
    WCHAR game[MAX_PATH];
    if (!ProgramSubfolder(game, L"Game", TRUE))
        return;
    FinishInterruptedImports();
    MarkSources(game);
    int windowsRow = FirstRowNamed(WINDOWS_EXECUTABLE, FALSE);
    int dosRow = FirstRowNamed(DOS_EXECUTABLE, TRUE);
    ImportCount count = {progress, 0, 0, 0, GetTickCount64()};
    for (int row = 0; row < s_import.rowCount; ++row) {
        ImportRow* planned = &s_import.rows[row];
        planned->plannedSize = 0;
        if (BelongsToEdition(row, windowsRow) || BelongsToEdition(row, dosRow))
            if (!FileSizeFollowingLinks(planned->path, NULL, &planned->plannedSize))
                planned->plannedSize = 0;
        count.total += planned->plannedSize;
    }
    if (progress)
        progress(0, count.total);
    if (windowsRow >= 0)
        ImportEdition(L"Game\\windows", windowsRow, &count);
    if (dosRow >= 0)
        ImportEdition(L"Game\\dos", dosRow, &count);
}

BOOL StoreGameFile(const WCHAR* target, const WCHAR* base64Text, size_t length)
{
    const WCHAR* edition;
    const WCHAR* name;
    if (wcsncmp(target, L"windows/", 8) == 0) {
        edition = L"Game\\windows";
        name = target + 8;
    } else if (wcsncmp(target, L"dos/", 4) == 0) {
        edition = L"Game\\dos";
        name = target + 4;
    } else {
        return FALSE;
    }
    // Only the game's own plain names: no archive, no further folder, nothing empty.
    if (ClassifyGameFile(name) != FILE_CLASS_GAME)
        return FALSE;
    WCHAR folder[MAX_PATH], path[MAX_PATH];
    // An import's replace still pending there would later overwrite what is stored now.
    return ProgramSubfolder(folder, edition, TRUE) && FinishPendingReplace(folder) && JoinPath(path, folder, name) &&
           WriteDecodedTextReplacing(path, base64Text, length);
}
