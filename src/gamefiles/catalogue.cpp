// Game file catalogue: the game's files by name, the folder search, dateien and datei.
#include "gamefiles/gamefiles.h"

#include <stdlib.h>
#include <wchar.h>

#include "app/app.h"
#include "bridge/device.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"

const WCHAR* const GAME_FILE_NAMES[GAME_FILE_NAME_COUNT] = {
    L"WOKRU.EXE",    L"HCEOKRU.DAT",  L"HCEOKRU.NDX",  L"SHARED.DAT",
    L"SHARED.NDX",   L"VANTOREL.EXE", L"LANGUAGE.DAT", L"LANGUAGE.NDX",
};

WCHAR g_foundFiles[MAX_FOUND_FILES][MAX_PATH];
int g_foundCount;

// Composed paths stay at most this long: a folder and a name together at most 252 units.
#define MAX_SCAN_NAME_SUM 252
#define SEARCH_DEPTH_GAME 4
#define SEARCH_DEPTH_PROGRAM 3

int ClassifyGameFile(const WCHAR* name)
{
    for (int i = 0; i < GAME_FILE_NAME_COUNT; ++i) {
        if (SameNameIgnoringCase(name, GAME_FILE_NAMES[i]))
            return FILE_CLASS_GAME;
    }
    size_t length = wcslen(name);
    if (length > 4 && EqualIgnoringAsciiCase(name + length - 4, L".zip", 4))
        return FILE_CLASS_ZIP;
    return FILE_CLASS_OTHER;
}

// The size of a found file: for a link (a reparse point), that of the file it leads to,
// since the entry gives the link's own size. Zero when a link leads nowhere.
static BOOL FoundFileSize(const WCHAR* path, const WIN32_FIND_DATAW* entry, ULONGLONG* size)
{
    if (!(entry->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        *size = ((ULONGLONG)entry->nFileSizeHigh << 32) | entry->nFileSizeLow;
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

// A found game file or archive worth listing.
static BOOL TakeFound(const WCHAR* path, const WIN32_FIND_DATAW* entry)
{
    const WCHAR* name = entry->cFileName;
    if (ClassifyGameFile(name) == FILE_CLASS_OTHER || g_foundCount >= MAX_FOUND_FILES)
        return FALSE;
    // Such a name opens a device, not the file on disk that another system may have made.
    if (IsReservedDeviceName(name))
        return FALSE;
    ULONGLONG size = 0;
    if (!FoundFileSize(path, entry, &size) || size > MAX_GAME_FILE_SIZE)
        return FALSE;
    // The DOS edition's executable has this program's file name: a copy of this program
    // is never taken for it.
    return !SameNameIgnoringCase(name, L"VANTOREL.EXE") || !IsThisProgram(path);
}

// Nonzero when every part of path is a name Windows keeps as it is (".." and "." aside): a
// folder "Spiel." is searched as "Spiel", so its rows would name the other folder's files.
static BOOL PathNamesItself(const WCHAR* path)
{
    for (const WCHAR* part = path; *part;) {
        size_t length = wcscspn(part, L"\\");
        BOOL link = (length == 1 && part[0] == L'.') || (length == 2 && part[0] == L'.' && part[1] == L'.');
        if (length > 0 && !link && (part[length - 1] == L'.' || part[length - 1] == L' '))
            return FALSE;
        part += length;
        if (*part)
            ++part;
    }
    return TRUE;
}

void ScanGameFiles(const WCHAR* folder, int depth)
{
    // A cut pattern would search another folder, and so would a folder whose name Windows
    // changes: such a folder adds nothing.
    if (!PathNamesItself(folder))
        return;
    WCHAR pattern[MAX_PATH];
    if (!JoinPath(pattern, folder, L"*"))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    size_t folderLength = wcslen(folder);
    do {
        const WCHAR* name = entry.cFileName;
        if (name[0] == L'.')
            continue;
        size_t nameLength = wcslen(name);
        if (folderLength + nameLength > MAX_SCAN_NAME_SUM)
            continue;
        // Names from other systems (a share, Linux, old media) that a Windows path cannot
        // hold, or would name another file by: their rows would read the wrong bytes or
        // break the list's text.
        if (!IsFaithfulWindowsName(name, nameLength))
            continue;
        WCHAR path[MAX_PATH];
        if (!JoinPath(path, folder, name))
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The host's own save and page folders never hold the game.
            if (depth > 0 && !SameNameIgnoringCase(name, L"Saves") && !SameNameIgnoringCase(name, L"www"))
                ScanGameFiles(path, depth - 1);
            continue;
        }
        if (TakeFound(path, &entry)) {
            wcscpy(g_foundFiles[g_foundCount], path);
            ++g_foundCount;
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

BSTR FoundFilesAsJson(void)
{
    // Worst case: every character escaped as \uXXXX, plus quotes and comma.
    size_t capacity = 3;
    for (int row = 0; row < g_foundCount; ++row)
        capacity += 6 * wcslen(g_foundFiles[row]) + 3;
    WCHAR* json = (WCHAR*)malloc(capacity * sizeof(WCHAR));
    if (json == NULL)
        return NULL;
    WCHAR* out = json;
    *out++ = L'[';
    for (int row = 0; row < g_foundCount; ++row) {
        if (row > 0)
            *out++ = L',';
        *out++ = L'"';
        // What a JSON string cannot hold as it is (and the two line separators, which a
        // script's own string literal cannot). The search takes no name with a quote or a
        // control character, but the folder it started in is not its to choose.
        for (const WCHAR* c = g_foundFiles[row]; *c; ++c) {
            if (*c == L'\\' || *c == L'"') {
                *out++ = L'\\';
                *out++ = *c;
            } else if (*c < 0x20 || *c == 0x2028 || *c == 0x2029) {
                *out++ = L'\\';
                *out++ = L'u';
                for (int shift = 12; shift >= 0; shift -= 4)
                    *out++ = L"0123456789abcdef"[(*c >> shift) & 15];
            } else {
                *out++ = *c;
            }
        }
        *out++ = L'"';
    }
    *out++ = L']';
    *out = 0;
    BSTR text = SysAllocString(json);
    free(json);
    return text;
}

void CommandDateien(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)first;
    (void)second;
    g_foundCount = 0;
    WCHAR game[MAX_PATH];
    if (JoinPath(game, g_programDir, L"Game"))
        ScanGameFiles(game, SEARCH_DEPTH_GAME);
    if (g_foundCount == 0)
        ScanGameFiles(g_programDir, SEARCH_DEPTH_PROGRAM);
    // No list rather than a wrong one when out of memory: an empty text would read as
    // "nothing found".
    BSTR text = FoundFilesAsJson();
    if (text == NULL)
        SetResultNull(result);
    else
        SetResultString(result, text);
}

// Reads the game file at path in blocks, each encoded straight into its place in the
// base64 text, so the file is never held whole beside its text. Zero when the file cannot
// be read as it is when opened: missing, above the size limit, or changed in size while it
// is read. Nonzero with *text null when there is no memory for the text.
static BOOL ReadGameFileAsBase64(const WCHAR* path, BSTR* text)
{
    HANDLE file = g_filePlatform.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                             FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    // The limit holds for what was opened, not for what the search saw: the file may have
    // grown since, and a link opens its target.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > MAX_GAME_FILE_SIZE) {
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

void CommandDatei(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)second;
    SetResultNull(result);
    // Only what the last search listed is read, compared exactly as the page got it.
    for (int row = 0; row < g_foundCount; ++row) {
        if (wcscmp(g_foundFiles[row], first) != 0)
            continue;
        BSTR text = NULL;
        if (!ReadGameFileAsBase64(g_foundFiles[row], &text))
            continue;
        SetResultString(result, text);
        return;
    }
}
