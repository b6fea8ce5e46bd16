// Command bild: a picture from the page, stored in the folder "Vantorel" of the user's Pictures.
#include <shlobj.h>
#include <wchar.h>

#include "bridge/device.h"
#include "storage/storage.h"

#define PICTURE_FOLDER_NAME L"Vantorel"

// Nonzero when name can name a file directly inside the picture folder: no path or
// wildcard characters, not a name that Windows opens as a device or as a folder, not one
// it would store under another name, and not one a write takes for a temporary.
static BOOL PictureNameAllowed(const WCHAR* name)
{
    if (wcspbrk(name, L"\\/:*?\"<>|") != NULL)
        return FALSE;
    // Windows drops dots and spaces at the end of a name, so "a.png." would replace "a.png";
    // this also refuses the folder itself ("") and its links "." and "..".
    size_t length = wcslen(name);
    if (length == 0 || name[length - 1] == L'.' || name[length - 1] == L' ')
        return FALSE;
    // Each write into the folder first deletes the files named like its temporaries, which
    // a picture of such a name would be. Earlier versions, which may share the folder with
    // this one, wrote "x" through "x.new", emptying and renaming away a picture of that name.
    if (IsTemporaryName(name))
        return FALSE;
    if (length >= 4 && CompareStringOrdinal(name + length - 4, 4, L".new", 4, TRUE) == CSTR_EQUAL)
        return FALSE;
    return !IsReservedDeviceName(name);
}

// Nonzero when target (the folder joined with name) reaches no entry of another name. A
// lookup also matches short 8.3 names, so "BILDSC~1.PNG" finds "Bildschirm 1.png", and
// writing under that name would replace the other picture; the letter case alone may
// differ, as the file system ignores it. No entry at all is the normal case of a new picture.
static BOOL ReachesOnlyItself(const WCHAR* target, const WCHAR* name)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(target, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    FindClose(search);
    return CompareStringOrdinal(entry.cFileName, -1, name, -1, TRUE) == CSTR_EQUAL;
}

BOOL PictureFolderPath(WCHAR* folder)
{
    WCHAR pictures[MAX_PATH];
    return SUCCEEDED(SHGetFolderPathW(NULL, CSIDL_MYPICTURES, NULL, SHGFP_TYPE_CURRENT, pictures)) &&
           JoinPath(folder, pictures, PICTURE_FOLDER_NAME);
}

void CommandBild(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    WCHAR folder[MAX_PATH];
    WCHAR target[MAX_PATH];
    SetResultBool(result, FALSE);
    if (!second)
        return;
    if (!PictureNameAllowed(first))
        return;
    if (!PictureFolderPath(folder))
        return;
    CreateDirectoryW(folder, NULL);
    if (!JoinPath(target, folder, first) || !ReachesOnlyItself(target, first))
        return;
    SetResultBool(result, WriteDecodedFileReplacing(target, second));
}
