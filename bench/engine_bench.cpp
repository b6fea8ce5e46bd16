// The page's synchronous calls on each of the test browser's page engines: the real
// program in a program folder of its own, with the test browser as its loader, runs a page
// that times a trivial command (lies of a save that does not exist) through
// chrome.webview.hostObjects.sync and one datei of a game file at the size limit, and
// saves the figures, which this prints. Run by hand with the Chromium bridge started
// (scripts/wine-env.sh), never by the tests:
//   engine_bench.exe WINDOWS_TESTS_FOLDER
// Exit code 0 when the Chromium engine's trivial call met its target, 2 when it did not
// (or the engine is missing), 1 when a run failed.
#include <windows.h>

#include <stdio.h>
#include <string>

#include "gamefiles/gamefiles.h"

namespace {

const int CALLS = 500;
const double CALL_TARGET_MS = 2.0;
const DWORD RUN_TIMEOUT_MS = 180000;

const char kPage[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>bench</title></head><body>\n<script>\n"
    "var geraet = chrome.webview.hostObjects.sync.geraet;\n"
    "function now() { return typeof performance !== 'undefined' ? performance.now() : new Date().getTime(); }\n"
    "var i;\n"
    "for (i = 0; i < 20; i++) geraet.lies('fehlt');\n"
    "var t0 = now();\n"
    "for (i = 0; i < CALLS; i++) geraet.lies('fehlt');\n"
    "var t1 = now();\n"
    "var found = JSON.parse(geraet.dateien());\n"
    "var t2 = now();\n"
    "var text = geraet.datei(found[0]);\n"
    "var t3 = now();\n"
    "geraet.schreibe('messung', '{\"call\":' + ((t1 - t0) / CALLS) + ',\"datei\":' + (t3 - t2) +\n"
    "  ',\"length\":' + text.length + '}');\n"
    "geraet.ende();\n"
    "</script>\n</body></html>\n";

bool WriteFileText(const std::wstring& path, const std::string& text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return ok;
}

std::string ReadFileText(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    char buffer[4096];
    DWORD got = 0;
    std::string text;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// A number after "\"name\":" in the page's JSON; negative when absent.
double Member(const std::string& json, const char* name)
{
    std::string key = std::string("\"") + name + "\":";
    size_t at = json.find(key);
    return at == std::string::npos ? -1.0 : atof(json.c_str() + at + key.size());
}

// Runs the page once on engine in its own folder below tests; the page's JSON, or empty.
std::string RunOn(const std::wstring& tests, const wchar_t* engine)
{
    std::wstring folder = tests + L"\\scratch\\engine-bench-" + engine;
    CreateDirectoryW((tests + L"\\scratch").c_str(), nullptr);
    CreateDirectoryW(folder.c_str(), nullptr);
    for (const wchar_t* sub : {L"\\www", L"\\Game", L"\\Game\\windows", L"\\Saves"})
        CreateDirectoryW((folder + sub).c_str(), nullptr);
    DeleteFileW((folder + L"\\Saves\\messung.json").c_str());
    if (!CopyFileW((tests + L"\\Vantorel.exe").c_str(), (folder + L"\\Vantorel.exe").c_str(), FALSE) ||
        !CopyFileW((tests + L"\\WebView2Loader.dll").c_str(), (folder + L"\\WebView2Loader.dll").c_str(), FALSE)) {
        fprintf(stderr, "engine_bench: Vantorel.exe and WebView2Loader.dll are not in the folder given\n");
        return std::string();
    }
    std::string page = kPage;
    size_t at;
    while ((at = page.find("CALLS")) != std::string::npos)
        page.replace(at, 5, std::to_string(CALLS));
    // A game file of the largest listed size (sparse: its bytes are zeros).
    std::wstring big = folder + L"\\Game\\windows\\SHARED.DAT";
    HANDLE file = CreateFileW(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = MAX_GAME_FILE_SIZE;
    bool made = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!made || !WriteFileText(folder + L"\\www\\index.html", page))
        return std::string();

    SetEnvironmentVariableW(L"VANTOREL_TB_ENGINE", engine);
    SetEnvironmentVariableW(L"VANTOREL_TEST", L"1");
    SetEnvironmentVariableW(L"VANTOREL_TB_LOG", nullptr);
    std::wstring line = L"\"" + folder + L"\\Vantorel.exe\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
        return std::string();
    DWORD code = 1;
    if (WaitForSingleObject(process.hProcess, RUN_TIMEOUT_MS) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 999);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string figures = ReadFileText(folder + L"\\Saves\\messung.json");
    if (figures.empty())
        fprintf(stderr, "engine_bench: the page on %ls saved no figures (exit code %lu)\n", engine, code);
    return figures;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: engine_bench.exe WINDOWS_TESTS_FOLDER\n");
        return 1;
    }
    std::wstring tests = argv[1];
    WCHAR bridge[64] = {};
    bool haveBridge = GetEnvironmentVariableW(L"VANTOREL_TB_BRIDGE", bridge, 64) > 0;
    printf("Synchronous calls through chrome.webview.hostObjects.sync (%d trivial calls, each lies of a missing "
           "save, then one datei of %u bytes, base64 of %u characters):\n",
        CALLS, MAX_GAME_FILE_SIZE, (MAX_GAME_FILE_SIZE + 2) / 3 * 4);
    int result = 0;
    for (const wchar_t* engine : {L"jscript", L"chromium"}) {
        bool chromium = engine[0] == L'c';
        if (chromium && !haveBridge) {
            printf("  chromium: not measured, no bridge runs (VANTOREL_TB_BRIDGE is unset)\n");
            result = result ? result : 2;
            continue;
        }
        std::string figures = RunOn(tests, engine);
        double call = Member(figures, "call"), datei = Member(figures, "datei"), length = Member(figures, "length");
        if (figures.empty() || call < 0 || length != (double)((MAX_GAME_FILE_SIZE + 2) / 3 * 4)) {
            printf("  %-8ls: failed (%s)\n", engine, figures.c_str());
            result = 1;
            continue;
        }
        bool met = !chromium || call <= CALL_TARGET_MS;
        printf("  %-8ls: trivial call %.3f ms%s, datei %.0f ms\n", engine, call,
            chromium ? (met ? " (target 2 ms: met)" : " (target 2 ms: NOT met)") : "", datei);
        if (!met && !result)
            result = 2;
    }
    return result;
}
