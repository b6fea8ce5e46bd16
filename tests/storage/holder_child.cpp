// Another program looking at a file for a moment, as a virus scanner or an indexer does:
// holder_child <path> <none|read-delete> <milliseconds> <ready event> <start event>.
// Opens path for reading, shared with nobody or for reading and deleting, sets the ready
// event, and keeps the file open until the given time has passed after the start event
// (or after 30 s without it).
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 6)
        return 2;
    DWORD share = wcscmp(argv[2], L"read-delete") == 0 ? FILE_SHARE_READ | FILE_SHARE_DELETE : 0;
    DWORD hold = (DWORD)wcstoul(argv[3], NULL, 10);
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[4]);
    HANDLE start = OpenEventW(SYNCHRONIZE, FALSE, argv[5]);
    if (!ready || !start)
        return 3;
    HANDLE file = CreateFileW(argv[1], GENERIC_READ, share, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 4;
    SetEvent(ready);
    WaitForSingleObject(start, 30000);
    Sleep(hold);
    CloseHandle(file);
    return 0;
}
