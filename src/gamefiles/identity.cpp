// Which file a path names: the identity of files and folders, and this program's own files.
#include "gamefiles/gamefiles.h"

#include <wchar.h>

// Longest ProductName compared; ours is far shorter.
#define PRODUCT_NAME_SIZE 128

BOOL FileIdentityOfHandle(HANDLE file, FILE_IDENTITY* identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information))
        return FALSE;
    identity->volume = information.dwVolumeSerialNumber;
    identity->indexHigh = information.nFileIndexHigh;
    identity->indexLow = information.nFileIndexLow;
    return TRUE;
}

BOOL FileIdentityOfPath(const WCHAR* path, FILE_IDENTITY* identity)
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

BOOL SameFileIdentity(const FILE_IDENTITY* a, const FILE_IDENTITY* b)
{
    return a->volume == b->volume && a->indexHigh == b->indexHigh && a->indexLow == b->indexLow;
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

// The ProductName of the program file at path. Zero when the file has no version block
// (a DOS program has none) or is no program at all.
static BOOL ProductNameOf(const WCHAR* path, WCHAR* name)
{
    // Mapped as data: nothing of the file runs.
    HMODULE module = LoadLibraryExW(path, NULL, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == NULL)
        return FALSE;
    BOOL found = ProductNameOfModule(module, name);
    FreeLibrary(module);
    return found;
}

BOOL IsThisProgram(const WCHAR* path)
{
    // What the running program is, learnt once: its file's identity and its product name.
    static BOOL s_known;
    static BOOL s_hasIdentity, s_hasName;
    static FILE_IDENTITY s_identity;
    static WCHAR s_name[PRODUCT_NAME_SIZE];
    if (!s_known) {
        WCHAR own[MAX_PATH];
        DWORD length = GetModuleFileNameW(NULL, own, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            s_hasIdentity = FileIdentityOfPath(own, &s_identity);
        s_hasName = ProductNameOfModule(GetModuleHandleW(NULL), s_name);
        s_known = TRUE;
    }
    // The running file itself, under any spelling of its path or a further link to it.
    FILE_IDENTITY identity;
    if (s_hasIdentity && FileIdentityOfPath(path, &identity) && SameFileIdentity(&identity, &s_identity))
        return TRUE;
    // Any other copy of this program carries its version block.
    WCHAR name[PRODUCT_NAME_SIZE];
    return s_hasName && ProductNameOf(path, name) && wcscmp(name, s_name) == 0;
}
