// Writes into a temporary beside a target and waits there to be killed:
// files_child <target> <bytes> [flushed]. Once the bytes are written (and, with "flushed",
// flushed: all a write does before it clears the mark), it creates <target>.ready.
#include <windows.h>

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "storage/storage.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    TemporaryFile temporary;
    if (!CreateTemporaryBeside(argv[1], &temporary))
        return 3;
    DWORD count = (DWORD)wcstoul(argv[2], NULL, 10), written = 0;
    BYTE* bytes = (BYTE*)calloc(count ? count : 1, 1);
    if (!bytes || !WriteFile(temporary.file, bytes, count, &written, NULL) || written != count)
        return 4;
    if (argc > 3 && wcscmp(argv[3], L"flushed") == 0 && !FlushFileBuffers(temporary.file))
        return 5;
    WCHAR ready[MAX_PATH];
    if (!ComposeBounded(ready, MAX_PATH, argv[1], L".ready", L""))
        return 6;
    HANDLE marker = CreateFileW(ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (marker == INVALID_HANDLE_VALUE)
        return 7;
    CloseHandle(marker);
    Sleep(INFINITE);
    return 0;
}
