// Command bild: a picture from the page, stored in the folder "Vantorel" of the user's Pictures.
#include <shlobj.h>
#include <wchar.h>

#include "bridge/device.h"
#include "storage/storage.h"

#define PICTURE_FOLDER_NAME L"Vantorel"

// Nonzero when name can name a file directly inside the picture folder: no path or
// wildcard characters, not a name that Windows opens as a device or as a folder, and
// not the name of another picture's temporary.
static BOOL PictureNameAllowed(const WCHAR* name)
{
    if (wcspbrk(name, L"\\/:*?\"<>|") != NULL)
        return FALSE;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
        return FALSE;
    // The replacing write of "x" goes through "x.new": a picture of that name would be
    // emptied and renamed away, so such names are reserved for the temporaries.
    size_t length = wcslen(name);
    if (length >= 4 && CompareStringOrdinal(name + length - 4, 4, L".new", 4, TRUE) == CSTR_EQUAL)
        return FALSE;
    return !IsReservedDeviceName(name);
}

void CommandBild(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    WCHAR pictures[MAX_PATH];
    WCHAR folder[MAX_PATH];
    WCHAR target[MAX_PATH];
    SetResultBool(result, FALSE);
    if (!second)
        return;
    if (!PictureNameAllowed(first))
        return;
    if (FAILED(SHGetFolderPathW(NULL, CSIDL_MYPICTURES, NULL, SHGFP_TYPE_CURRENT, pictures)))
        return;
    if (!JoinPath(folder, pictures, PICTURE_FOLDER_NAME))
        return;
    CreateDirectoryW(folder, NULL);
    if (!JoinPath(target, folder, first))
        return;
    SetResultBool(result, WriteDecodedFileReplacing(target, second));
}
