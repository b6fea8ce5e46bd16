// Game file catalogue: the game's files by name, the folder search, dateien and datei.
#include "gamefiles/gamefiles.h"

#include <stdlib.h>
#include <wchar.h>

#include "gamefiles/foundfiles.h"
#include "storage/storage.h"

const WCHAR* const GAME_FILE_NAMES[GAME_FILE_NAME_COUNT] = {
    L"WOKRU.EXE",    L"HCEOKRU.DAT",  L"HCEOKRU.NDX",  L"SHARED.DAT",
    L"SHARED.NDX",   L"VANTOREL.EXE", L"LANGUAGE.DAT", L"LANGUAGE.NDX",
};

static WCHAR s_foundFiles[MAX_FOUND_FILES][MAX_PATH];
static int s_foundCount;

// Composed paths stay at most this long: a folder and a name together at most 252 units.
#define MAX_SCAN_NAME_SUM 252
#define SEARCH_DEPTH_GAME 4
#define SEARCH_DEPTH_PROGRAM 3

void EmptyFoundFiles(void)
{
    s_foundCount = 0;
}

BOOL AddFoundFile(const WCHAR* path)
{
    if (s_foundCount >= MAX_FOUND_FILES || wcslen(path) >= MAX_PATH)
        return FALSE;
    wcscpy(s_foundFiles[s_foundCount], path);
    ++s_foundCount;
    return TRUE;
}

void RefillFoundFiles(const WCHAR* folder, int depth)
{
    EmptyFoundFiles();
    ScanGameFiles(folder, depth);
}

int FoundFileCount(void)
{
    return s_foundCount;
}

const WCHAR* FoundFile(int row)
{
    return s_foundFiles[row];
}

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

// A found game file or archive worth listing.
static BOOL TakeFound(const WCHAR* path, const WIN32_FIND_DATAW* entry)
{
    const WCHAR* name = entry->cFileName;
    if (ClassifyGameFile(name) == FILE_CLASS_OTHER || s_foundCount >= MAX_FOUND_FILES)
        return FALSE;
    // Such a name opens a device, not the file on disk that another system may have made.
    if (IsReservedDeviceName(name))
        return FALSE;
    ULONGLONG size = 0;
    if (!FileSizeFollowingLinks(path, entry, &size) || size > MAX_GAME_FILE_SIZE)
        return FALSE;
    // The DOS edition's executable has this program's file name: a copy of this program
    // is never taken for it.
    return !SameNameIgnoringCase(name, L"VANTOREL.EXE") || !IsThisProgram(path, entry, size);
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
        if (TakeFound(path, &entry))
            AddFoundFile(path);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

BSTR FoundFilesAsJson(void)
{
    // Worst case: every character escaped as \uXXXX, plus quotes and comma.
    size_t capacity = 3;
    for (int row = 0; row < s_foundCount; ++row)
        capacity += 6 * wcslen(s_foundFiles[row]) + 3;
    WCHAR* json = (WCHAR*)malloc(capacity * sizeof(WCHAR));
    if (json == NULL)
        return NULL;
    WCHAR* out = json;
    *out++ = L'[';
    for (int row = 0; row < s_foundCount; ++row) {
        if (row > 0)
            *out++ = L',';
        *out++ = L'"';
        // What a JSON string cannot hold as it is (and the two line separators, which a
        // script's own string literal cannot). The search takes no name with a quote or a
        // control character, but the folder it started in is not its to choose.
        for (const WCHAR* c = s_foundFiles[row]; *c; ++c) {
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

BSTR ListGameFiles(void)
{
    EmptyFoundFiles();
    WCHAR game[MAX_PATH];
    if (ProgramSubfolder(game, L"Game", FALSE))
        ScanGameFiles(game, SEARCH_DEPTH_GAME);
    if (s_foundCount == 0)
        ScanGameFiles(g_programDir, SEARCH_DEPTH_PROGRAM);
    return FoundFilesAsJson();
}

BOOL ReadListedGameFile(const WCHAR* path, BSTR* text)
{
    // Only what the last search listed is read, compared exactly as the page got it.
    for (int row = 0; row < s_foundCount; ++row) {
        if (wcscmp(s_foundFiles[row], path) == 0 && ReadFileAsBase64(s_foundFiles[row], MAX_GAME_FILE_SIZE, text))
            return TRUE;
    }
    return FALSE;
}
