// A stand-in for a test program of the windows-tests folder, for the tests of
// run-tests.cmd. Copied in under a test program's name, it ends as the variable
// STANDIN_<its own name> says: "crash" (an access violation: the way a crashed program
// ends, with a negative exit code), a number (that exit code), nothing (0). It first
// appends its name and command line to standin.log in the current folder.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static LONG WINAPI EndWithTheExceptionCode(EXCEPTION_POINTERS*)
{
    return EXCEPTION_EXECUTE_HANDLER;
}

int wmain(int, wchar_t**)
{
    WCHAR path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    WCHAR* name = wcsrchr(path, L'\\');
    name = name ? name + 1 : path;
    WCHAR* dot = wcsrchr(name, L'.');
    if (dot)
        *dot = 0;

    FILE* log = _wfopen(L"standin.log", L"a");
    if (log) {
        fwprintf(log, L"%ls %ls\n", name, GetCommandLineW());
        fclose(log);
    }

    WCHAR variable[MAX_PATH + 16];
    swprintf(variable, MAX_PATH + 16, L"STANDIN_%ls", name);
    WCHAR how[32] = {};
    GetEnvironmentVariableW(variable, how, 32);
    if (wcscmp(how, L"crash") == 0) {
        // A real unhandled access violation, without the error report or debugger that
        // would wait for someone: the process ends with the exception's code, as a
        // crashed program does on Windows.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        SetUnhandledExceptionFilter(EndWithTheExceptionCode);
        volatile int* nowhere = nullptr;
        *nowhere = 1;
    }
    return (int)wcstol(how, nullptr, 10);
}
