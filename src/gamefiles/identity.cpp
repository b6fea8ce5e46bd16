// Which file a path names: the identity of files and folders, and this program's own files.
#include "gamefiles/gamefiles.h"

#include <stdlib.h>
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

// The ProductName of path's version block, in its first translation. Zero when the file
// has no version block (a DOS program has none) or no such string.
static BOOL ProductNameOf(const WCHAR* path, WCHAR* name)
{
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return FALSE;
    void* block = malloc(size);
    if (block == NULL)
        return FALSE;
    BOOL found = FALSE;
    WORD* translation = NULL;
    UINT length = 0;
    if (GetFileVersionInfoW(path, 0, size, block) &&
        VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void**)&translation, &length) &&
        length >= 2 * sizeof(WORD)) {
        WCHAR query[64];
        swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
        WCHAR* value = NULL;
        if (VerQueryValueW(block, query, (void**)&value, &length) && length > 0) {
            // The length counts characters, with the terminator or without it.
            size_t count = wcsnlen(value, length);
            if (count > 0 && count < PRODUCT_NAME_SIZE) {
                wmemcpy(name, value, count);
                name[count] = 0;
                found = TRUE;
            }
        }
    }
    free(block);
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
        if (length > 0 && length < MAX_PATH) {
            s_hasIdentity = FileIdentityOfPath(own, &s_identity);
            s_hasName = ProductNameOf(own, s_name);
        }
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
