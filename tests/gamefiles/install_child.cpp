// Imports a folder into a program folder and is killed at a chosen step of the replace of one
// edition, as a kill from outside would end it there (the system closes its handles):
//   install_child <program folder> <chosen folder> <edition> <step> [count]
// edition: which edition's replace the step belongs to (1 the first imported, 2 the second).
// step: "copy" (at its count-th write into a temporary), "journal" (as its journal is
// created), "journal-cut" (half of its journal written), "rename" (once count of its renames
// are done: 0 before the first, all of them before the journal's removal), "none" (not killed). Exit code 9 when killed, 0 when the
// import ended without reaching the step, 2 on bad arguments.
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

#include "gamefiles/gamefiles.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"

static int s_edition;            // the edition the step belongs to
static const wchar_t* s_step;
static int s_count;
static int s_journals;           // journals created so far
static HANDLE s_journal = INVALID_HANDLE_VALUE;
static int s_writes, s_renames;  // of the current edition

static void Die(void)
{
    TerminateProcess(GetCurrentProcess(), 9);
}

static BOOL IsStep(const wchar_t* step)
{
    return wcscmp(s_step, step) == 0;
}

static BOOL IsJournal(LPCWSTR path)
{
    size_t length = wcslen(path), name = wcslen(REPLACE_JOURNAL_NAME);
    return length > name && path[length - name - 1] == L'\\' && _wcsicmp(path + length - name, REPLACE_JOURNAL_NAME) == 0;
}

static HANDLE WINAPI StepCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                    DWORD disposition, DWORD flags, HANDLE templateFile)
{
    BOOL journal = (access & GENERIC_WRITE) && IsJournal(path);
    if (journal && ++s_journals == s_edition && IsStep(L"journal"))
        Die();
    HANDLE file = CreateFileW(path, access, share, security, disposition, flags, templateFile);
    if (journal)
        s_journal = file;
    return file;
}

static BOOL WINAPI StepWriteFile(HANDLE file, LPCVOID data, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (file == s_journal && s_journals == s_edition && IsStep(L"journal-cut")) {
        WriteFile(file, data, count / 2, written, overlapped);
        Die();
    }
    // Writes into temporaries: those of the edition before its journal.
    if (file != s_journal && s_journals == s_edition - 1 && IsStep(L"copy") && ++s_writes == s_count)
        Die();
    return WriteFile(file, data, count, written, overlapped);
}

// The renames of the import (through the temporaries' handles): killed before the first one
// (count 0) or just after the count-th; after the last one, what remains is the journal's removal.
static BOOL WINAPI StepInformation(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    BOOL armed = kind == FileRenameInfo && s_journals == s_edition && IsStep(L"rename");
    if (armed && s_count == 0)
        Die();
    BOOL done = SetFileInformationByHandle(file, kind, information, size);
    if (armed && ++s_renames == s_count)
        Die();
    return done;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 5)
        return 2;
    wcscpy(g_programDir, argv[1]);
    s_edition = _wtoi(argv[3]);
    s_step = argv[4];
    s_count = argc > 5 ? _wtoi(argv[5]) : 0;
    g_filePlatform.CreateFileW = StepCreateFile;
    g_filePlatform.WriteFile = StepWriteFile;
    g_filePlatform.SetFileInformationByHandle = StepInformation;
    ImportGameFolder(argv[2], NULL);
    return 0;
}
