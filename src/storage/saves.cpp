// Save slots: the page's saved games as UTF-8 files Saves\<name>.json.
#include "storage/storage.h"

#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>


BOOL SaveSlotPath(WCHAR* out, const WCHAR* name)
{
    size_t length = wcslen(name);
    if (length == 0 || length > MAX_SAVE_NAME || name[0] == L'.')
        return FALSE;
    for (size_t i = 0; i < length; ++i) {
        WCHAR c = name[i];
        // The classification accepts letters and digits beyond ASCII (umlauts, superscripts);
        // only the ASCII ones make names that every file system and the page agree on.
        BOOL passes = iswalnum(c) ? c < 0x80 : c == L'.';
        if (!passes)
            return FALSE;
    }
    if (IsReservedDeviceName(name))
        return FALSE;

    WCHAR fileName[SAVE_FILE_NAME_SIZE];
    ComposeBounded(fileName, SAVE_FILE_NAME_SIZE, name, L".json", L"");
    WCHAR folder[MAX_PATH];
    if (!ProgramSubfolder(folder, L"Saves", TRUE))
        return FALSE;
    WCHAR path[MAX_PATH];
    if (!JoinPath(path, folder, fileName))
        return FALSE;
    wcscpy(out, path);
    return TRUE;
}

BOOL ReadSave(const WCHAR* name, BSTR* text)
{
    WCHAR path[MAX_PATH];
    if (!SaveSlotPath(path, name))
        return FALSE;
    DWORD size = 0;
    char* content = (char*)ReadWholeFile(path, &size);
    if (!content)
        return FALSE;
    int units = MultiByteToWideChar(CP_UTF8, 0, content, (int)size, NULL, 0);
    *text = SysAllocStringLen(NULL, (UINT)units);
    if (*text && units > 0)
        MultiByteToWideChar(CP_UTF8, 0, content, (int)size, *text, units);
    free(content);
    return TRUE;
}

BOOL WriteSave(const WCHAR* name, const WCHAR* text)
{
    WCHAR path[MAX_PATH];
    if (!SaveSlotPath(path, name))
        return FALSE;
    // Every unit gives at least one byte: a longer text could never be read back by lies.
    size_t length = wcslen(text);
    if (length > MAX_READ_SIZE)
        return FALSE;
    // An unpaired surrogate has no UTF-8 form: converted the default way it would become
    // U+FFFD and lies would give back another text, so such a text is refused instead.
    int bytes = 0;
    if (length > 0) {
        bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, (int)length, NULL, 0, NULL, NULL);
        // A save is only worth writing when lies can read it back.
        if (bytes <= 0 || (DWORD)bytes > MAX_READ_SIZE)
            return FALSE;
    }
    // At least one byte, so that an empty text is not mistaken for a failed allocation.
    char* buffer = (char*)malloc((size_t)bytes + 1);
    if (!buffer)
        return FALSE;
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, (int)length, buffer, bytes, NULL, NULL);
    BOOL written = WriteFileReplacing(path, buffer, (DWORD)bytes);
    free(buffer);
    return written;
}

BOOL DeleteSave(const WCHAR* name)
{
    WCHAR path[MAX_PATH];
    if (!SaveSlotPath(path, name))
        return FALSE;
    BOOL deleted = DeleteFileRetrying(path);
    // The temporary of this save's own write, left by a process ended before its replace
    // (never another save's file: those end in ".json").
    WCHAR leftover[MAX_PATH];
    if (ComposeBounded(leftover, MAX_PATH, path, L".new", L""))
        DeleteFileRetrying(leftover);
    return deleted;
}
