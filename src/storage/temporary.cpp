// Temporaries beside their targets: "~vv" + eight hex digits + ".tmp", removed by the system
// when their handle closes unless they replaced their target, and the leftovers a kill left.
#include "storage/storage.h"

#include <wchar.h>

#include "storage/fileplatform.h"

#define TEMPORARY_NAME_LENGTH 15

static BOOL IsHexDigit(WCHAR c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

BOOL IsTemporaryName(const WCHAR* name)
{
    if (wcslen(name) != TEMPORARY_NAME_LENGTH || !EqualIgnoringAsciiCase(name, L"~vv", 3) ||
        !EqualIgnoringAsciiCase(name + 11, L".tmp", 4))
        return FALSE;
    for (int i = 3; i < 11; ++i) {
        if (!IsHexDigit(name[i]))
            return FALSE;
    }
    return TRUE;
}

void RemoveLeftoverTemporaries(const WCHAR* folder)
{
    WCHAR pattern[MAX_PATH];
    if (ReplacePending(folder) || !JoinPath(pattern, folder, L"~vv*.tmp"))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // The search also matches short names: only the long name counts.
        WCHAR path[MAX_PATH];
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsTemporaryName(entry.cFileName) &&
            JoinPath(path, folder, entry.cFileName))
            DeleteFileW(path);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

BOOL CreateTemporaryBeside(const WCHAR* target, TemporaryFile* temporary)
{
    const WCHAR* slash = wcsrchr(target, L'\\');
    if (!slash || (size_t)(slash - target) + 1 + TEMPORARY_NAME_LENGTH >= MAX_PATH)
        return FALSE;
    size_t folderLength = (size_t)(slash - target) + 1;
    WCHAR folder[MAX_PATH];
    wmemcpy(folder, target, folderLength - 1);
    folder[folderLength - 1] = 0;
    RemoveLeftoverTemporaries(folder);
    // Unique among this process's calls by the counter, among processes by the id and
    // time; CREATE_NEW settles any remaining clash, which is then tried under the next name.
    static LONG s_counter;
    DWORD seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    for (int attempt = 0; attempt < 64; ++attempt) {
        DWORD unique = seed + (DWORD)InterlockedIncrement(&s_counter) * 0x9E3779B9u;
        WCHAR name[TEMPORARY_NAME_LENGTH + 1] = L"~vv00000000.tmp";
        for (int digit = 0; digit < 8; ++digit)
            name[10 - digit] = L"0123456789abcdef"[(unique >> (4 * digit)) & 15];
        WCHAR candidate[MAX_PATH];
        wmemcpy(candidate, target, folderLength);
        wmemcpy(candidate + folderLength, name, TEMPORARY_NAME_LENGTH + 1);
        // Delete access for the mark and for the move through this handle.
        HANDLE created = OpenRetrying(candidate, GENERIC_WRITE | DELETE, 0, CREATE_NEW, 0);
        if (created != INVALID_HANDLE_VALUE) {
            // From here on the system removes it whenever the handle closes, a kill included.
            if (!MarkForDeletion(created, TRUE)) {
                CloseHandle(created);
                DeleteFileW(candidate);
                return FALSE;
            }
            temporary->file = created;
            wmemcpy(temporary->path, candidate, MAX_PATH);
            return TRUE;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return FALSE;
    }
    return FALSE;
}

BOOL FinishTemporary(TemporaryFile* temporary, const WCHAR* target, BOOL complete)
{
    HANDLE file = temporary->file;
    temporary->file = INVALID_HANDLE_VALUE;
    if (complete && !g_filePlatform.FlushFileBuffers(file))
        complete = FALSE;
    // A kill from here to the close can leave the temporary: the next start, or the next
    // write into this folder, removes it.
    if (complete && !MarkForDeletion(file, FALSE))
        complete = FALSE;
    // The target is touched only here: it holds its old content or the whole new one.
    if (complete && !MoveOntoTarget(file, target)) {
        complete = FALSE;
        if (!MarkForDeletion(file, TRUE)) {
            CloseHandle(file);
            DeleteFileW(temporary->path);
            return FALSE;
        }
    }
    // Closing a temporary still marked removes it.
    CloseHandle(file);
    return complete;
}

// Copies are read and written in pieces of this size.
#define COPY_CHUNK_SIZE (256 * 1024)
static BYTE s_copyBuffer[COPY_CHUNK_SIZE];

BOOL CopyIntoTemporary(HANDLE source, ULONGLONG size, TemporaryFile* temporary, CopyProgress* progress,
                       void* context)
{
    BOOL ok = TRUE;
    ULONGLONG done = 0;
    for (;;) {
        DWORD got = 0;
        if (!g_filePlatform.ReadFile(source, s_copyBuffer, COPY_CHUNK_SIZE, &got, NULL)) {
            ok = FALSE;
            break;
        }
        if (got == 0)
            break;
        done += got;
        // A file that grows while it is read is not the file that was measured.
        DWORD written = 0;
        if (done > size || !g_filePlatform.WriteFile(temporary->file, s_copyBuffer, got, &written, NULL) ||
            written != got) {
            ok = FALSE;
            break;
        }
        if (progress)
            progress(context, done);
    }
    CloseHandle(source);
    // Flushed now, so that a disk that fails here fails the copy, before any target is replaced.
    return ok && done == size && g_filePlatform.FlushFileBuffers(temporary->file);
}
