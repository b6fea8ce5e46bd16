// Files of one folder replaced together: a journal in the folder names each finished
// temporary and its target before the first rename and goes after the last, so that a kill
// part way leaves the renames for whoever finds the journal to carry to their end.
#include "storage/storage.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "storage/fileplatform.h"

// The journal's text (UTF-16): the first line, then one line "temporary<TAB>target" per
// file, then the last line. A journal that does not end in the last line was cut by a kill
// before any rename began.
#define JOURNAL_FIRST_LINE L"Vantorel replace 1\r\n"
#define JOURNAL_LAST_LINE L"end\r\n"
// Far more than the few files of a replace need; a larger file is not a journal of ours.
#define MAX_JOURNAL_SIZE (64u * 1024u)

static BOOL JournalPath(WCHAR* out, const WCHAR* folder)
{
    return JoinPath(out, folder, REPLACE_JOURNAL_NAME);
}

BOOL ReplacePending(const WCHAR* folder)
{
    WCHAR journal[MAX_PATH];
    return JournalPath(journal, folder) && GetFileAttributesW(journal) != INVALID_FILE_ATTRIBUTES;
}

// A name the journal may give a target: one plain file name directly in the folder, and
// neither the journal nor a temporary.
static BOOL IsPlainTargetName(const WCHAR* name, size_t length)
{
    WCHAR copy[MAX_PATH];
    if (length == 0 || length >= MAX_PATH || !IsFaithfulWindowsName(name, length))
        return FALSE;
    wmemcpy(copy, name, length);
    copy[length] = 0;
    return !IsReservedDeviceName(copy) && !IsTemporaryName(copy) && !SameNameIgnoringCase(copy, REPLACE_JOURNAL_NAME);
}

// A read-only target is replaced all the same: the folder is the program's own (an old copy
// taken over read-only from a source, or set so by hand), and Windows refuses a move onto it.
static void AllowReplacing(const WCHAR* target)
{
    DWORD attributes = GetFileAttributesW(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(target, attributes & ~(DWORD)FILE_ATTRIBUTE_READONLY);
}

// Renames the temporary onto the target, both named in folder, unless that was done before
// (the temporary is gone).
static BOOL RollForwardOne(const WCHAR* folder, const WCHAR* temporaryName, const WCHAR* targetName)
{
    WCHAR temporary[MAX_PATH], target[MAX_PATH];
    if (!JoinPath(temporary, folder, temporaryName) || !JoinPath(target, folder, targetName))
        return FALSE;
    DWORD attributes = GetFileAttributesW(temporary);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    // A folder of that name was never a temporary of a replace.
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return TRUE;
    AllowReplacing(target);
    int retries = 0;
    while (!g_filePlatform.MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING))
        if (!RetryAfterTransientRefusal(&retries))
            return FALSE;
    return TRUE;
}

// Carries out the renames the journal text names, in its order. A text that is not a whole
// journal of valid names renames nothing: it was cut by a kill before any rename began (none
// begins before the whole journal is on disk), or is not this program's. Zero when a rename
// failed: the journal must stay for the rest.
static BOOL RollForward(const WCHAR* folder, const WCHAR* text, size_t length)
{
    size_t first = wcslen(JOURNAL_FIRST_LINE), last = wcslen(JOURNAL_LAST_LINE);
    if (length < first + last || wmemcmp(text, JOURNAL_FIRST_LINE, first) != 0 ||
        wmemcmp(text + length - last, JOURNAL_LAST_LINE, last) != 0)
        return TRUE;
    // Every line is checked before the first rename: a journal of ours holds no other names.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t at = first; at < length - last;) {
            const WCHAR* end = wcsstr(text + at, L"\r\n");
            const WCHAR* tab = wcschr(text + at, L'\t');
            if (end == NULL || (size_t)(end - text) > length - last || tab == NULL || tab > end)
                return TRUE;
            size_t temporaryLength = (size_t)(tab - (text + at)), targetLength = (size_t)(end - tab - 1);
            WCHAR temporaryName[MAX_PATH], targetName[MAX_PATH];
            if (temporaryLength >= MAX_PATH || !IsPlainTargetName(tab + 1, targetLength))
                return TRUE;
            wmemcpy(temporaryName, text + at, temporaryLength);
            temporaryName[temporaryLength] = 0;
            if (!IsTemporaryName(temporaryName))
                return TRUE;
            wmemcpy(targetName, tab + 1, targetLength);
            targetName[targetLength] = 0;
            if (pass == 1 && !RollForwardOne(folder, temporaryName, targetName))
                return FALSE;
            at = (size_t)(end - text) + 2;
        }
    }
    return TRUE;
}

BOOL FinishPendingReplace(const WCHAR* folder)
{
    WCHAR journal[MAX_PATH];
    if (!JournalPath(journal, folder))
        return FALSE;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(journal, GetFileExInfoStandard, &data)) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // Anything larger is not a journal of ours, and began no rename either.
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.nFileSizeHigh == 0 &&
        data.nFileSizeLow <= MAX_JOURNAL_SIZE) {
        DWORD size = 0;
        // Two zero bytes follow the content: the text ends there whatever it holds.
        WCHAR* text = (WCHAR*)ReadWholeFile(journal, &size);
        // Unreadable now (held by another program): it is left for the next time.
        if (text == NULL)
            return FALSE;
        // An odd size is a journal cut inside a character.
        BOOL done = size % sizeof(WCHAR) != 0 || RollForward(folder, text, size / sizeof(WCHAR));
        free(text);
        if (!done)
            return FALSE;
    }
    // Once its renames are done, or when it began none, the journal goes; the temporaries of
    // one that began none are leftovers like any other.
    DeleteFileRetrying(journal);
    return TRUE;
}

// Writes and flushes the journal naming each temporary and its target (all in folder).
static BOOL WriteJournal(const WCHAR* folder, const Replacement* files, int count)
{
    size_t capacity = wcslen(JOURNAL_FIRST_LINE) + wcslen(JOURNAL_LAST_LINE) + (size_t)count * (2 * MAX_PATH + 3) + 1;
    WCHAR* text = (WCHAR*)malloc(capacity * sizeof(WCHAR));
    WCHAR journal[MAX_PATH];
    if (text == NULL || !JournalPath(journal, folder)) {
        free(text);
        return FALSE;
    }
    wcscpy(text, JOURNAL_FIRST_LINE);
    size_t length = wcslen(text);
    for (int i = 0; i < count; ++i) {
        const WCHAR* names[2] = {wcsrchr(files[i].temporary.path, L'\\') + 1, wcsrchr(files[i].target, L'\\') + 1};
        for (int n = 0; n < 2; ++n) {
            size_t nameLength = wcslen(names[n]);
            wmemcpy(text + length, names[n], nameLength);
            length += nameLength;
            text[length++] = n == 0 ? L'\t' : L'\r';
        }
        text[length++] = L'\n';
    }
    wcscpy(text + length, JOURNAL_LAST_LINE);
    length += wcslen(JOURNAL_LAST_LINE);
    // A journal already there is one that could not be finished: it is never overwritten.
    HANDLE file = g_filePlatform.CreateFileW(journal, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    BOOL written = FALSE;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD bytes = (DWORD)(length * sizeof(WCHAR)), done = 0;
        written = g_filePlatform.WriteFile(file, text, bytes, &done, NULL) && done == bytes &&
                  g_filePlatform.FlushFileBuffers(file);
        CloseHandle(file);
        if (!written)
            DeleteFileW(journal);
    }
    free(text);
    return written;
}

// The folder part of path (up to its last backslash), compared in its exact spelling.
static BOOL InFolder(const WCHAR* path, const WCHAR* folder, size_t folderLength)
{
    const WCHAR* slash = wcsrchr(path, L'\\');
    return slash && (size_t)(slash - path) == folderLength && wcsncmp(path, folder, folderLength) == 0;
}

BOOL ReplaceFilesTogether(Replacement* files, int count, BOOL complete)
{
    if (count <= 0)
        return complete;
    WCHAR folder[MAX_PATH] = L"";
    const WCHAR* slash = wcsrchr(files[0].target, L'\\');
    size_t folderLength = slash ? (size_t)(slash - files[0].target) : 0;
    if (slash == NULL)
        complete = FALSE;
    else {
        wmemcpy(folder, files[0].target, folderLength);
        folder[folderLength] = 0;
    }
    // The journal names files by their names alone, so that it holds wherever the folder is
    // found later: every temporary and target must lie in the one folder.
    for (int i = 0; i < count && complete; ++i)
        complete = InFolder(files[i].target, folder, folderLength) &&
                   InFolder(files[i].temporary.path, folder, folderLength) &&
                   IsPlainTargetName(files[i].target + folderLength + 1, wcslen(files[i].target + folderLength + 1));
    // A journal left by an earlier replace is finished first: its renames come before these.
    if (complete)
        complete = FinishPendingReplace(folder);
    for (int i = 0; i < count && complete; ++i)
        complete = g_filePlatform.FlushFileBuffers(files[i].temporary.file) &&
                   MarkForDeletion(files[i].temporary.file, FALSE);
    // Only once every temporary outlives the process may the journal name them: a journal on
    // disk means each of its temporaries is there until it has been renamed.
    if (complete)
        complete = WriteJournal(folder, files, count);
    // Each is renamed through its own handle, which shares it with nobody, so that no other
    // program (a scanner looking at a new file) can hold it between its close and its rename.
    // A refused rename leaves it and those after it, marks cleared, to the journal.
    BOOL renamed = complete;
    for (int i = 0; i < count; ++i) {
        if (renamed) {
            AllowReplacing(files[i].target);
            renamed = MoveOntoTarget(files[i].temporary.file, files[i].target);
        }
        CloseHandle(files[i].temporary.file);
        files[i].temporary.file = INVALID_HANDLE_VALUE;
        // Those whose mark was cleared stay when closed; without a journal none is wanted.
        if (!complete)
            DeleteFileW(files[i].temporary.path);
    }
    WCHAR journal[MAX_PATH];
    if (!renamed || !JournalPath(journal, folder))
        return FALSE;
    DeleteFileRetrying(journal);
    return TRUE;
}
