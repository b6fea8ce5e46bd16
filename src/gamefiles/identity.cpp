// Which file a path names: the identity of files and folders, and this program's own files.
#include "gamefiles/gamefiles.h"

#include <string.h>
#include <wchar.h>

// Longest ProductName compared; ours is far shorter.
#define PRODUCT_NAME_SIZE 128

void FileIdentityFromIdInfo(const FILE_ID_INFO* information, FileIdentity* identity)
{
    identity->volume = information->VolumeSerialNumber;
    // The id's bytes as a little-endian number: the lower half first.
    memcpy(&identity->idLow, information->FileId.Identifier, 8);
    memcpy(&identity->idHigh, information->FileId.Identifier + 8, 8);
    identity->longId = TRUE;
    identity->finalPath[0] = 0;
}

void FileIdentityFromHandleInformation(const BY_HANDLE_FILE_INFORMATION* information, FileIdentity* identity)
{
    identity->volume = information->dwVolumeSerialNumber;
    identity->idHigh = 0;
    identity->idLow = ((ULONGLONG)information->nFileIndexHigh << 32) | information->nFileIndexLow;
    identity->longId = FALSE;
    identity->finalPath[0] = 0;
}

BOOL FileIdentityOfHandle(HANDLE file, FileIdentity* identity)
{
    // The 64-bit index is not unique on ReFS: the 128-bit id wherever the system has it.
    FILE_ID_INFO idInformation;
    BY_HANDLE_FILE_INFORMATION information;
    BOOL known = TRUE;
    if (GetFileInformationByHandleEx(file, FileIdInfo, &idInformation, sizeof idInformation))
        FileIdentityFromIdInfo(&idInformation, identity);
    else if (GetFileInformationByHandle(file, &information))
        FileIdentityFromHandleInformation(&information, identity);
    else {
        ZeroMemory(identity, sizeof *identity);
        known = FALSE;
    }
    // A volume without a drive letter has no such path; its device name serves as well.
    static const DWORD FORMS[2] = {FILE_NAME_NORMALIZED | VOLUME_NAME_DOS, FILE_NAME_NORMALIZED | VOLUME_NAME_NT};
    for (int i = 0; i < 2; ++i) {
        DWORD length = GetFinalPathNameByHandleW(file, identity->finalPath, FINAL_PATH_SIZE, FORMS[i]);
        if (length > 0 && length < FINAL_PATH_SIZE)
            return TRUE;
    }
    identity->finalPath[0] = 0;
    return known;
}

BOOL FileIdentityOfPath(const WCHAR* path, FileIdentity* identity)
{
    // No access asked and every sharing allowed: this never stands in anyone's way, and a
    // folder opens as well as a file.
    HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    BOOL known = FileIdentityOfHandle(file, identity);
    CloseHandle(file);
    return known;
}

BOOL MayBeSameFile(HANDLE file, const WCHAR* path)
{
    // Size and times are cheap to learn where the id is not: one file under two paths
    // shows the same of both, so a difference settles it.
    WIN32_FILE_ATTRIBUTE_DATA other;
    LARGE_INTEGER size;
    FILETIME written;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &other))
        return GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND;
    if (other.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return TRUE;
    if (!GetFileSizeEx(file, &size) || !GetFileTime(file, NULL, NULL, &written))
        return TRUE;
    return (ULONGLONG)size.QuadPart == (((ULONGLONG)other.nFileSizeHigh << 32) | other.nFileSizeLow) &&
           written.dwLowDateTime == other.ftLastWriteTime.dwLowDateTime &&
           written.dwHighDateTime == other.ftLastWriteTime.dwHighDateTime;
}

static BOOL IdentityKnown(const FileIdentity* identity)
{
    return identity->volume != 0 && (identity->idHigh != 0 || identity->idLow != 0);
}

BOOL SameFileIdentity(const FileIdentity* a, const FileIdentity* b)
{
    if (IdentityKnown(a) && IdentityKnown(b) && a->longId == b->longId)
        return a->volume == b->volume && a->idHigh == b->idHigh && a->idLow == b->idLow;
    // The ids say nothing: one file only under one final path.
    return a->finalPath[0] != 0 && b->finalPath[0] != 0 &&
           CompareStringOrdinal(a->finalPath, -1, b->finalPath, -1, TRUE) == CSTR_EQUAL;
}

static size_t AlignTo4(size_t offset)
{
    return (offset + 3) & ~(size_t)3;
}

// The text of the first node named key in size bytes of version nodes (each: its length,
// its value's length, its type, its key, then the value and its own nodes, every part
// starting on 32 bits). Null when there is none; *count its characters.
static const WCHAR* FindVersionText(const BYTE* nodes, size_t size, const WCHAR* key, size_t* count)
{
    size_t offset = 0;
    while (offset + 6 < size) {
        const WORD* header = (const WORD*)(nodes + offset);
        size_t end = offset + header[0];
        if (header[0] < 6 || end > size)
            return NULL;
        const WCHAR* name = (const WCHAR*)(nodes + offset + 6);
        size_t nameRoom = (end - offset - 6) / sizeof(WCHAR);
        size_t nameLength = wcsnlen(name, nameRoom);
        if (nameLength == nameRoom)
            return NULL;
        size_t value = AlignTo4(offset + 6 + (nameLength + 1) * sizeof(WCHAR));
        // A text's value length counts characters, a binary one's bytes.
        size_t valueBytes = header[2] == 1 ? header[1] * sizeof(WCHAR) : header[1];
        if (value > end)
            value = end;
        if (valueBytes > end - value)
            valueBytes = end - value;
        if (header[2] == 1 && wcscmp(name, key) == 0) {
            *count = wcsnlen((const WCHAR*)(nodes + value), valueBytes / sizeof(WCHAR));
            return (const WCHAR*)(nodes + value);
        }
        size_t children = AlignTo4(value + valueBytes);
        if (children < end) {
            const WCHAR* found = FindVersionText(nodes + children, end - children, key, count);
            if (found)
                return found;
        }
        offset = AlignTo4(end);
    }
    return NULL;
}

// The ProductName of module's version block into name. Zero when it has none.
static BOOL ProductNameOfModule(HMODULE module, WCHAR* name)
{
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(module, found) : NULL;
    const BYTE* block = loaded ? (const BYTE*)LockResource(loaded) : NULL;
    if (block == NULL)
        return FALSE;
    size_t count = 0;
    const WCHAR* text = FindVersionText(block, SizeofResource(module, found), L"ProductName", &count);
    if (text == NULL || count == 0 || count >= PRODUCT_NAME_SIZE)
        return FALSE;
    wmemcpy(name, text, count);
    name[count] = 0;
    return TRUE;
}

// Nonzero when the program file at path has the ProductName name in its version block;
// zero when it has another or none (a DOS program has none) or is no program at all.
static BOOL ProductNameMatches(const WCHAR* path, const WCHAR* name)
{
    // Mapped as data: nothing of the file runs.
    HMODULE module = LoadLibraryExW(path, NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == NULL)
        return FALSE;
    WCHAR found[PRODUCT_NAME_SIZE];
    BOOL matches = ProductNameOfModule(module, found) && wcscmp(found, name) == 0;
    FreeLibrary(module);
    return matches;
}

// What the searches learnt of files that might be this program, for the rest of the run:
// a file keeps its verdict while its directory entry says it is the same file with the
// same content (the same path, creation time, last write time and size). Telling that
// from the entry opens nothing, where the file's id costs more than the verdict saves.
#define PROGRAM_VERDICTS 32
typedef struct ProgramVerdict {
    WCHAR path[MAX_PATH];
    FILETIME created;
    FILETIME lastWrite;
    ULONGLONG size;
    BOOL isThisProgram;
} ProgramVerdict;
static ProgramVerdict s_verdicts[PROGRAM_VERDICTS];
static int s_verdictCount;
static int s_nextVerdict; // the oldest, replaced first once all are in use

static BOOL SameTime(const FILETIME* a, const FILETIME* b)
{
    return a->dwLowDateTime == b->dwLowDateTime && a->dwHighDateTime == b->dwHighDateTime;
}

static const ProgramVerdict* VerdictFor(const WCHAR* path, const WIN32_FIND_DATAW* entry, ULONGLONG size)
{
    for (int i = 0; i < s_verdictCount; ++i) {
        const ProgramVerdict* verdict = &s_verdicts[i];
        if (verdict->size == size && SameTime(&verdict->lastWrite, &entry->ftLastWriteTime) &&
            SameTime(&verdict->created, &entry->ftCreationTime) && wcscmp(verdict->path, path) == 0)
            return verdict;
    }
    return NULL;
}

static void RememberVerdict(const WCHAR* path, const WIN32_FIND_DATAW* entry, ULONGLONG size, BOOL isThisProgram)
{
    if (wcslen(path) >= MAX_PATH)
        return;
    ProgramVerdict* verdict = &s_verdicts[s_nextVerdict];
    s_nextVerdict = (s_nextVerdict + 1) % PROGRAM_VERDICTS;
    if (s_verdictCount < PROGRAM_VERDICTS)
        ++s_verdictCount;
    wcscpy(verdict->path, path);
    verdict->created = entry->ftCreationTime;
    verdict->lastWrite = entry->ftLastWriteTime;
    verdict->size = size;
    verdict->isThisProgram = isThisProgram;
}

BOOL IsThisProgram(const WCHAR* path, const WIN32_FIND_DATAW* entry, ULONGLONG size)
{
    // What the running program is, learnt once: its file's identity, size and product name.
    static BOOL s_known;
    static BOOL s_hasIdentity, s_hasSize, s_hasName;
    static FileIdentity s_identity;
    static ULONGLONG s_size;
    static WCHAR s_name[PRODUCT_NAME_SIZE];
    if (!s_known) {
        WCHAR own[MAX_PATH];
        DWORD length = GetModuleFileNameW(NULL, own, MAX_PATH);
        HANDLE file = length > 0 && length < MAX_PATH
                          ? CreateFileW(own, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                        OPEN_EXISTING, 0, NULL)
                          : INVALID_HANDLE_VALUE;
        if (file != INVALID_HANDLE_VALUE) {
            s_hasIdentity = FileIdentityOfHandle(file, &s_identity);
            LARGE_INTEGER ownSize;
            s_hasSize = GetFileSizeEx(file, &ownSize);
            s_size = (ULONGLONG)ownSize.QuadPart;
            CloseHandle(file);
        }
        s_hasName = ProductNameOfModule(GetModuleHandleW(NULL), s_name);
        s_known = TRUE;
    }
    // The running file and every copy of it have its size: no other file is opened.
    if (s_hasSize && size != s_size)
        return FALSE;
    // A link's own entry stays the same when the file it leads to changes.
    BOOL remember = entry && !(entry->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (remember) {
        const ProgramVerdict* verdict = VerdictFor(path, entry, size);
        if (verdict)
            return verdict->isThisProgram;
    }
    // The running file itself, under any spelling of its path or a further link to it; any
    // other copy of this program carries its version block.
    static FileIdentity s_candidate;
    BOOL isThisProgram =
        (s_hasIdentity && FileIdentityOfPath(path, &s_candidate) && SameFileIdentity(&s_candidate, &s_identity)) ||
        (s_hasName && ProductNameMatches(path, s_name));
    if (remember)
        RememberVerdict(path, entry, size, isThisProgram);
    return isThisProgram;
}
