// File primitives: bounded path composition, the replacing write, the whole-file read.
#include "storage/storage.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "storage/fileplatform.h"

FILE_PLATFORM g_filePlatform = {CreateFileW, WriteFile, FlushFileBuffers, MoveFileExW, ReadFile};

BOOL ComposeBounded(WCHAR* out, size_t capacity, const WCHAR* first, const WCHAR* middle, const WCHAR* second)
{
    const WCHAR* parts[3] = {first, middle, second};
    size_t used = 0;
    BOOL fit = TRUE;
    for (int i = 0; i < 3; ++i) {
        for (const WCHAR* c = parts[i]; *c; ++c) {
            if (used == capacity - 1) {
                fit = FALSE;
                break;
            }
            out[used++] = *c;
        }
    }
    out[used] = 0;
    out[capacity - 1] = 0;
    return fit;
}

BOOL JoinPath(WCHAR* out, const WCHAR* first, const WCHAR* second)
{
    return ComposeBounded(out, MAX_PATH, first, L"\\", second);
}

BOOL WriteFileReplacing(const WCHAR* path, const void* data, DWORD count)
{
    // The temporary must never be the target or a cut of it, which would name another file.
    WCHAR temporary[MAX_PATH];
    if (!ComposeBounded(temporary, MAX_PATH, path, L".new", L""))
        return FALSE;

    // No sharing: nobody reads a half-written temporary. CREATE_ALWAYS empties one left
    // behind by an interrupted earlier write.
    HANDLE file = g_filePlatform.CreateFileW(temporary, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;

    DWORD written = 0;
    BOOL complete = g_filePlatform.WriteFile(file, data, count, &written, NULL) && written == count;
    return FinishTemporary(file, temporary, path, complete);
}

BOOL CreateTemporaryBeside(const WCHAR* target, WCHAR* temporary, HANDLE* file)
{
    const WCHAR* slash = wcsrchr(target, L'\\');
    if (!slash || (size_t)(slash - target) + 1 + 15 >= MAX_PATH)
        return FALSE;
    size_t folderLength = (size_t)(slash - target) + 1;
    // Unique among this process's calls by the counter, among processes by the id and
    // time; CREATE_NEW settles any remaining clash, which is then tried under the next name.
    static LONG s_counter;
    DWORD seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    for (int attempt = 0; attempt < 64; ++attempt) {
        DWORD unique = seed + (DWORD)InterlockedIncrement(&s_counter) * 0x9E3779B9u;
        WCHAR name[16] = L"~vv00000000.tmp";
        for (int digit = 0; digit < 8; ++digit)
            name[10 - digit] = L"0123456789abcdef"[(unique >> (4 * digit)) & 15];
        WCHAR candidate[MAX_PATH];
        wmemcpy(candidate, target, folderLength);
        wmemcpy(candidate + folderLength, name, 16);
        HANDLE created =
            g_filePlatform.CreateFileW(candidate, GENERIC_WRITE | DELETE, 0, NULL, CREATE_NEW, 0, NULL);
        if (created != INVALID_HANDLE_VALUE) {
            wmemcpy(temporary, candidate, MAX_PATH);
            *file = created;
            return TRUE;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return FALSE;
    }
    return FALSE;
}

BOOL FinishTemporary(HANDLE file, const WCHAR* temporary, const WCHAR* target, BOOL complete)
{
    if (complete && !g_filePlatform.FlushFileBuffers(file))
        complete = FALSE;
    CloseHandle(file);
    // The target is touched only here: it holds its old content or the whole new one.
    if (complete && g_filePlatform.MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING))
        return TRUE;
    DeleteFileW(temporary);
    return FALSE;
}

BOOL WriteDecodedFileReplacing(const WCHAR* path, const WCHAR* base64Text)
{
    // The text is decoded into one small buffer and each block written once the buffer is
    // full, so the decoded file is never held whole beside its text. The text's end is
    // looked for a part at a time just before the part is decoded, while its characters
    // are still in the processor's nearest cache.
    const size_t blockCharacters = STREAM_BLOCK_BYTES / 3 * 4;
    const size_t partCharacters = STREAM_PART_CHARACTERS;
    size_t first = Base64TextLengthAtMost(base64Text, blockCharacters);
    BYTE* block = (BYTE*)malloc(BASE64_DECODED_BOUND(first));
    if (block == NULL)
        return FALSE;
    WCHAR temporary[MAX_PATH];
    HANDLE file;
    if (!CreateTemporaryBeside(path, temporary, &file)) {
        free(block);
        return FALSE;
    }
    // Bits of a quantum that a part's end splits carry over into the next part.
    BASE64_DECODER decoder = {0, 0};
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
        DWORD written = 0;
        total += filled;
        // Byte counts of files are 32-bit.
        if (total > 0xFFFFFFFFull ||
            (filled != 0 && (!g_filePlatform.WriteFile(file, block, (DWORD)filled, &written, NULL) ||
                             written != filled)))
            complete = FALSE;
    }
    free(block);
    return FinishTemporary(file, temporary, path, complete);
}

void* ReadWholeFile(const WCHAR* path, DWORD* size)
{
    HANDLE file = g_filePlatform.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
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
