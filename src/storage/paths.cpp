// Paths: the program folder, and every path composed within MAX_PATH.
#include "storage/storage.h"

#include <wchar.h>

WCHAR g_programDir[MAX_PATH];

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

BOOL ProgramSubfolder(WCHAR* out, const WCHAR* subfolder, BOOL create)
{
    if (!JoinPath(out, g_programDir, subfolder))
        return FALSE;
    if (create) {
        // Each folder along the way, outermost first: the last one is the whole path.
        size_t start = wcslen(g_programDir) + 1;
        for (size_t i = start; out[i]; ++i) {
            if (out[i] != L'\\')
                continue;
            out[i] = 0;
            CreateDirectoryW(out, NULL);
            out[i] = L'\\';
        }
        CreateDirectoryW(out, NULL);
    }
    return TRUE;
}
