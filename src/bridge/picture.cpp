// Command bild: a picture from the page, stored in the folder "Vantorel" of the user's Pictures.
#include <shlobj.h>
#include <stdlib.h>
#include <wchar.h>

#include "bridge/device.h"
#include "storage/storage.h"

#define PICTURE_FOLDER_NAME L"Vantorel"

// Nonzero when name can name a file directly inside the picture folder: no path or
// wildcard characters, and not a name that Windows opens as a device or as a folder.
static BOOL PictureNameAllowed(const WCHAR* name)
{
    if (wcspbrk(name, L"\\/:*?\"<>|") != NULL)
        return FALSE;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
        return FALSE;
    return !IsReservedDeviceName(name);
}

void CommandBild(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    WCHAR pictures[MAX_PATH];
    WCHAR folder[MAX_PATH];
    WCHAR target[MAX_PATH];
    SetResultBool(result, FALSE);
    if (!PictureNameAllowed(first))
        return;
    if (FAILED(SHGetFolderPathW(NULL, CSIDL_MYPICTURES, NULL, SHGFP_TYPE_CURRENT, pictures)))
        return;
    if (!JoinPath(folder, pictures, PICTURE_FOLDER_NAME))
        return;
    CreateDirectoryW(folder, NULL);
    if (!JoinPath(target, folder, first))
        return;
    UINT32 length = 0;
    BYTE* bytes = Base64Decode(second, &length);
    if (bytes == NULL)
        return;
    BOOL written = WriteFileReplacing(target, bytes, length);
    free(bytes);
    SetResultBool(result, written);
}
