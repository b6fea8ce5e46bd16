// File primitives: the retries after another program's short hold, the replacing write
// through path + ".new", the move through a handle, the whole-file read, and the files
// streamed a block at a time (read as base64, decoded, opened for a copy).
#include "storage/storage.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "storage/fileplatform.h"

FilePlatform g_filePlatform = {CreateFileW, WriteFile, FlushFileBuffers, MoveFileExW, ReadFile,
                                SetFileInformationByHandle, DeleteFileW, Sleep};

// Waited so far by the command under way.
static DWORD s_transientWaited;

void BeginFileCommand(void)
{
    s_transientWaited = 0;
}

BOOL RetryAfterTransientRefusal(int* retries)
{
    DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)
        return FALSE;
    if (*retries >= TRANSIENT_RETRIES || s_transientWaited >= TRANSIENT_WAIT_MS)
        return FALSE;
    DWORD wait = (DWORD)(*retries + 1) * TRANSIENT_RETRY_STEP_MS;
    if (wait > TRANSIENT_WAIT_MS - s_transientWaited)
        wait = TRANSIENT_WAIT_MS - s_transientWaited;
    s_transientWaited += wait;
    ++*retries;
    g_filePlatform.Sleep(wait);
    // The caller may still look at why the attempt failed.
    SetLastError(error);
    return TRUE;
}

BOOL DeleteFileRetrying(const WCHAR* path)
{
    int retries = 0;
    while (!g_filePlatform.DeleteFileW(path)) {
        if (!RetryAfterTransientRefusal(&retries))
            return FALSE;
    }
    return TRUE;
}

HANDLE OpenRetrying(const WCHAR* path, DWORD access, DWORD share, DWORD disposition, DWORD flags)
{
    int retries = 0;
    for (;;) {
        HANDLE file = g_filePlatform.CreateFileW(path, access, share, NULL, disposition, flags, NULL);
        if (file != INVALID_HANDLE_VALUE || !RetryAfterTransientRefusal(&retries))
            return file;
    }
}

BOOL MarkForDeletion(HANDLE file, BOOL deleteOnClose)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = (BOOLEAN)(deleteOnClose ? TRUE : FALSE);
    return g_filePlatform.SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// Moves the file of handle (opened with delete access) onto target, replacing it: with
// posix, in the way that other handles open on target do not block (FileRenameInfoEx),
// otherwise the classic way, which fails while any other handle is open on target.
static BOOL RenameThroughHandle(HANDLE file, const WCHAR* target, BOOL posix)
{
    size_t length = wcslen(target);
    if (length >= MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    // The structure ends in the name, which takes the room behind it. Its first member is
    // ReplaceIfExists for the classic class and the flags for the other.
    union {
        FILE_RENAME_INFO info;
        BYTE bytes[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(WCHAR)];
    } rename;
    ZeroMemory(&rename, sizeof rename);
    DWORD flags = RENAME_FLAG_REPLACE_IF_EXISTS | RENAME_FLAG_POSIX_SEMANTICS;
    if (posix)
        memcpy(rename.bytes, &flags, sizeof flags);
    else
        rename.info.ReplaceIfExists = TRUE;
    rename.info.RootDirectory = NULL;
    rename.info.FileNameLength = (DWORD)(length * sizeof(WCHAR));
    size_t nameOffset = offsetof(FILE_RENAME_INFO, FileName);
    memcpy(rename.bytes + nameOffset, target, (length + 1) * sizeof(WCHAR));
    return g_filePlatform.SetFileInformationByHandle(file, posix ? FILE_RENAME_INFO_EX_CLASS : FileRenameInfo,
                                                     &rename, (DWORD)(nameOffset + (length + 1) * sizeof(WCHAR)));
}

// The answers of a system or a file system that lacks the POSIX-semantics rename.
static BOOL LacksPosixRename(void)
{
    DWORD error = GetLastError();
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED;
}

// The end of a write into path + ".new" (file open with delete access): flushed, then
// renamed onto path through the handle with POSIX semantics, or, where the system lacks
// that, closed and moved onto path by name. On any failure the temporary goes.
static BOOL FinishNewFile(HANDLE file, const WCHAR* temporary, const WCHAR* path, BOOL complete)
{
    if (complete && !g_filePlatform.FlushFileBuffers(file))
        complete = FALSE;
    // The target is touched only here: it holds its old content or the whole new one.
    int retries = 0;
    BOOL posix = TRUE;
    while (complete && posix) {
        if (RenameThroughHandle(file, path, TRUE)) {
            CloseHandle(file);
            return TRUE;
        }
        if (LacksPosixRename())
            posix = FALSE;
        else if (!RetryAfterTransientRefusal(&retries))
            complete = FALSE;
    }
    if (!complete) {
        // Removed through its own handle, which is shared with nobody: no other program's look
        // at the closed file can keep it.
        if (MarkForDeletion(file, TRUE)) {
            CloseHandle(file);
            return FALSE;
        }
        CloseHandle(file);
        DeleteFileRetrying(temporary);
        return FALSE;
    }
    CloseHandle(file);
    while (!g_filePlatform.MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
        if (!RetryAfterTransientRefusal(&retries)) {
            DeleteFileRetrying(temporary);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL WriteFileReplacing(const WCHAR* path, const void* data, DWORD count)
{
    // The temporary must never be the target or a cut of it, which would name another file.
    WCHAR temporary[MAX_PATH];
    if (!ComposeBounded(temporary, MAX_PATH, path, L".new", L""))
        return FALSE;

    // No sharing: nobody reads a half-written temporary. CREATE_ALWAYS empties one left
    // behind by an interrupted earlier write. Delete access for the rename through the handle.
    HANDLE file = OpenRetrying(temporary, GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS, 0);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;

    DWORD written = 0;
    BOOL complete = g_filePlatform.WriteFile(file, data, count, &written, NULL) && written == count;
    return FinishNewFile(file, temporary, path, complete);
}

BOOL WriteFileReplacingInPieces(const WCHAR* path, NextPiece* next, void* context)
{
    WCHAR temporary[MAX_PATH];
    if (!ComposeBounded(temporary, MAX_PATH, path, L".new", L""))
        return FALSE;
    // As WriteFileReplacing: no sharing, an earlier leftover emptied, delete access.
    HANDLE file = OpenRetrying(temporary, GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS, 0);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL complete = TRUE;
    for (;;) {
        const void* data = NULL;
        DWORD count = 0, written = 0;
        if (!next(context, &data, &count)) {
            complete = FALSE;
            break;
        }
        if (count == 0)
            break;
        if (!g_filePlatform.WriteFile(file, data, count, &written, NULL) || written != count) {
            complete = FALSE;
            break;
        }
    }
    return FinishNewFile(file, temporary, path, complete);
}

// Moves the file of handle onto target, replacing it, through the handle itself: with POSIX
// semantics first, the classic way where the system lacks that.
BOOL MoveOntoTarget(HANDLE file, const WCHAR* target)
{
    int retries = 0;
    BOOL posix = TRUE;
    for (;;) {
        if (posix) {
            if (RenameThroughHandle(file, target, TRUE))
                return TRUE;
            posix = !LacksPosixRename();
        }
        if (!posix && RenameThroughHandle(file, target, FALSE))
            return TRUE;
        if (!RetryAfterTransientRefusal(&retries))
            return FALSE;
    }
}

// Writes one decoded block to the end of file, counting it into *total; zero when the write
// fails or the file would pass 32-bit byte counts.
static BOOL WriteDecodedBlock(HANDLE file, const BYTE* block, size_t filled, unsigned long long* total)
{
    *total += filled;
    DWORD written = 0;
    return *total <= 0xFFFFFFFFull &&
           (filled == 0 || (g_filePlatform.WriteFile(file, block, (DWORD)filled, &written, NULL) && written == filled));
}

static_assert(DECODE_BLOCK_BYTES % 3 == 0 && DECODE_BLOCK_BYTES / 3 * 4 % STREAM_PART_CHARACTERS == 0,
              "a decoded block holds whole quanta and whole parts");

BOOL WriteDecodedFileReplacing(const WCHAR* path, const WCHAR* base64Text)
{
    // The text is decoded into one small buffer and each block written once the buffer is
    // full, so the decoded file is never held whole beside its text. The text's end is
    // looked for a part at a time just before the part is decoded, while its characters
    // are still in the processor's nearest cache.
    const size_t blockCharacters = DECODE_BLOCK_BYTES / 3 * 4;
    const size_t partCharacters = STREAM_PART_CHARACTERS;
    size_t first = Base64TextLengthAtMost(base64Text, blockCharacters);
    BYTE* block = (BYTE*)malloc(BASE64_DECODED_BOUND(first));
    if (block == NULL)
        return FALSE;
    TemporaryFile temporary;
    if (!CreateTemporaryBeside(path, &temporary)) {
        free(block);
        return FALSE;
    }
    // Bits of a quantum that a part's end splits carry over into the next part.
    Base64Decoder decoder = {0, 0};
    const WCHAR* at = base64Text;
    unsigned long long total = 0;
    BOOL complete = TRUE, last = FALSE;
    while (complete && !last) {
        // Parts of a multiple of 4 characters: each adds at most 3 bytes per 4 characters,
        // so together they stay within the bound of the block they fill.
        size_t filled = 0;
        for (size_t taken = 0; taken < blockCharacters;) {
            size_t count = Base64TextLengthAtMost(at, partCharacters);
            filled += Base64DecodeBlock(&decoder, at, count, block + filled);
            at += count;
            taken += count;
            // A short part held the terminator.
            if (count < partCharacters) {
                last = TRUE;
                break;
            }
        }
        if (!WriteDecodedBlock(temporary.file, block, filled, &total))
            complete = FALSE;
    }
    free(block);
    return FinishTemporary(&temporary, path, complete);
}

BOOL WriteDecodedTextReplacing(const WCHAR* path, const WCHAR* base64Text, size_t length)
{
    const size_t blockCharacters = DECODE_BLOCK_BYTES / 3 * 4;
    BYTE* block = (BYTE*)malloc(BASE64_DECODED_BOUND(length < blockCharacters ? length : blockCharacters));
    if (block == NULL)
        return FALSE;
    TemporaryFile temporary;
    if (!CreateTemporaryBeside(path, &temporary)) {
        free(block);
        return FALSE;
    }
    // Bits of a quantum that a block's end splits carry over into the next block.
    Base64Decoder decoder = {0, 0};
    unsigned long long total = 0;
    BOOL complete = TRUE, ended = FALSE;
    for (size_t done = 0; complete && !ended && done < length;) {
        size_t count = length - done < blockCharacters ? length - done : blockCharacters;
        size_t filled = Base64DecodeBlockToZero(&decoder, base64Text + done, count, block, &ended);
        done += count;
        if (!WriteDecodedBlock(temporary.file, block, filled, &total))
            complete = FALSE;
    }
    free(block);
    return FinishTemporary(&temporary, path, complete);
}

void* ReadWholeFile(const WCHAR* path, DWORD* size)
{
    HANDLE file = OpenRetrying(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;

    LARGE_INTEGER length;
    BYTE* buffer = NULL;
    if (GetFileSizeEx(file, &length) && length.QuadPart <= MAX_READ_SIZE) {
        DWORD count = (DWORD)length.QuadPart;
        buffer = (BYTE*)malloc((size_t)count + 2);
        DWORD got = 0;
        if (buffer && (!g_filePlatform.ReadFile(file, buffer, count, &got, NULL) || got != count)) {
            free(buffer);
            buffer = NULL;
        }
        if (buffer) {
            buffer[count] = 0;
            buffer[count + 1] = 0;
            *size = count;
        }
    }
    CloseHandle(file);
    return buffer;
}

BOOL FileSizeFollowingLinks(const WCHAR* path, const WIN32_FIND_DATAW* entry, ULONGLONG* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    DWORD attributes, high, low;
    if (entry) {
        attributes = entry->dwFileAttributes;
        high = entry->nFileSizeHigh;
        low = entry->nFileSizeLow;
    } else {
        if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data))
            return FALSE;
        attributes = data.dwFileAttributes;
        high = data.nFileSizeHigh;
        low = data.nFileSizeLow;
    }
    // What a search or the attributes give of a link is the link's own size.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *size = ((ULONGLONG)high << 32) | low;
        return TRUE;
    }
    // Attributes only: reads nothing, so a cloud placeholder is not fetched.
    HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER length;
    BOOL known = GetFileSizeEx(file, &length);
    CloseHandle(file);
    *size = (ULONGLONG)length.QuadPart;
    return known;
}

BOOL ReadFileAsBase64(const WCHAR* path, UINT32 limit, BSTR* text)
{
    HANDLE file = OpenRetrying(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    // The limit holds for what was opened, not for what a search saw: the file may have
    // grown since, and a link opens its target.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > limit) {
        CloseHandle(file);
        return FALSE;
    }
    UINT32 length = (UINT32)size.QuadPart;
    UINT32 blockLength = length < STREAM_BLOCK_BYTES ? length : STREAM_BLOCK_BYTES;
    BSTR encoded = SysAllocStringLen(NULL, (length + 2) / 3 * 4);
    BYTE* block = encoded && length != 0 ? (BYTE*)malloc(blockLength) : NULL;
    if (encoded == NULL || (length != 0 && block == NULL)) {
        SysFreeString(encoded);
        CloseHandle(file);
        *text = NULL;
        return TRUE;
    }
    BOOL whole = TRUE;
    // Every block but the last holds a multiple of 3 bytes: only the last one is padded.
    for (UINT32 done = 0; whole && done < length;) {
        DWORD wanted = length - done < blockLength ? length - done : blockLength, got = 0;
        if (!g_filePlatform.ReadFile(file, block, wanted, &got, NULL) || got != wanted) {
            whole = FALSE;
            break;
        }
        Base64EncodeBlock(block, wanted, encoded + done / 3 * 4);
        done += wanted;
    }
    // The end must be where the size said: a file that grew while it was read is not the
    // file that was measured.
    BYTE beyond;
    DWORD got = 0;
    if (whole && (!g_filePlatform.ReadFile(file, &beyond, 1, &got, NULL) || got != 0))
        whole = FALSE;
    free(block);
    CloseHandle(file);
    if (!whole) {
        SysFreeString(encoded);
        return FALSE;
    }
    *text = encoded;
    return TRUE;
}

BOOL OpenCopySource(const WCHAR* path, HANDLE* file, ULONGLONG* size)
{
    HANDLE in = OpenRetrying(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (in == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER length = {};
    if (!GetFileSizeEx(in, &length)) {
        CloseHandle(in);
        return FALSE;
    }
    *file = in;
    *size = (ULONGLONG)length.QuadPart;
    return TRUE;
}

BOOL CanReplaceFile(const WCHAR* path)
{
    DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return FALSE;
    HANDLE probe = OpenRetrying(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
    if (probe == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(probe);
    return TRUE;
}
