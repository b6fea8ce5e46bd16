// Three things a player waits for, each against the least the same work costs done by
// hand in the same run: the folder import (ordner, with its progress, wait cursor and
// painting) against a crash-safe copy by hand, schreibe of 1 MB against the replace by hand
// of the same bytes, and dateien over 100 files against a walk of the same folders by hand.
#include "waits.h"

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/hostwindow.h"
#include "bridge/device.h"
#include "gamefiles/gamefiles.h"
#include "storage/storage.h"

double Seconds()
{
    static LARGE_INTEGER frequency;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

namespace {

const double TARGET = 1.2;

void Nothing() {}

uint64_t s_state = 0x2545F4914F6CDD1Dull;
uint64_t Next()
{
    s_state ^= s_state << 13;
    s_state ^= s_state >> 7;
    s_state ^= s_state << 17;
    return s_state;
}

// A file of size bytes, from a random piece of 1 MiB varied by seed.
bool MakeFile(const std::wstring& path, DWORD size, uint64_t seed)
{
    static std::vector<uint64_t> piece;
    if (piece.empty()) {
        piece.resize(1 << 17);
        for (uint64_t& word : piece)
            word = Next();
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint64_t> varied(piece.size());
    bool ok = true;
    for (DWORD done = 0; ok && done < size;) {
        for (size_t i = 0; i < piece.size(); ++i)
            varied[i] = piece[i] ^ (seed * 0x9E3779B97F4A7C15ull + done);
        DWORD count = std::min<DWORD>(DWORD(piece.size() * 8), size - done), written = 0;
        ok = WriteFile(file, varied.data(), count, &written, nullptr) && written == count;
        done += count;
    }
    CloseHandle(file);
    return ok;
}

bool SameContent(const std::wstring& a, const std::wstring& b)
{
    DWORD sizeA = 0, sizeB = 0;
    BYTE* bytesA = (BYTE*)ReadWholeFile(a.c_str(), &sizeA);
    BYTE* bytesB = (BYTE*)ReadWholeFile(b.c_str(), &sizeB);
    bool same = bytesA && bytesB && sizeA == sizeB && memcmp(bytesA, bytesB, sizeA) == 0;
    free(bytesA);
    free(bytesB);
    return same;
}

std::wstring MakeFolder(const std::wstring& path)
{
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

// Removes folder and everything below it.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// ---- the import ----

const wchar_t* const NAMES[8] = {L"WOKRU.EXE",  L"HCEOKRU.DAT",  L"HCEOKRU.NDX",  L"SHARED.DAT",
                                 L"SHARED.NDX", L"VANTOREL.EXE", L"LANGUAGE.DAT", L"LANGUAGE.NDX"};

// The crash-safe copy by hand: each file into a temporary beside its target in 256 KiB
// pieces, flushed, then moved over the target.
bool CopyByHand(const std::wstring& from, const std::wstring& to)
{
    static BYTE buffer[256 * 1024];
    HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    std::wstring temporary = to + L".tmp";
    HANDLE out = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        CloseHandle(in);
        return false;
    }
    bool ok = true;
    for (;;) {
        DWORD got = 0, put = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!WriteFile(out, buffer, got, &put, nullptr) || put != got) {
            ok = false;
            break;
        }
    }
    CloseHandle(in);
    ok = ok && FlushFileBuffers(out);
    CloseHandle(out);
    return ok && MoveFileExW(temporary.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

// A shown window off the screen, as the program's in test mode: the import paints it.
HWND MakeWindow()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantorelBench";
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"VantorelBench", L"Vantorel", WS_POPUP,
                                  -20000, 0, 1280, 840, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    UpdateWindow(window);
    return window;
}

struct Edition {
    const wchar_t* folder; // below the source folder
    const wchar_t* target; // below Game: windows, or dos (whose folder has no WOKRU.EXE)
};

// One import of source (its editions as listed) against the same files copied by hand.
bool MeasureImport(const char* what, const std::wstring& scratch, const Edition* editions, int editionCount,
                   DWORD fileSize, int runs)
{
    std::wstring source = MakeFolder(scratch + L"\\source");
    std::wstring hand = MakeFolder(scratch + L"\\hand");
    std::vector<std::wstring> from, to, imported;
    ULONGLONG total = 0;
    for (int e = 0; e < editionCount; ++e) {
        std::wstring folder = MakeFolder(source + L"\\" + editions[e].folder);
        std::wstring handFolder = MakeFolder(hand + L"\\" + editions[e].folder);
        bool dos = wcscmp(editions[e].target, L"dos") == 0;
        for (const wchar_t* name : NAMES) {
            if (dos && wcscmp(name, L"WOKRU.EXE") == 0)
                continue;
            std::wstring path = folder + L"\\" + name;
            if (!MakeFile(path, fileSize, uint64_t(from.size()) + 1))
                return false;
            from.push_back(path);
            to.push_back(handFolder + L"\\" + name);
            imported.push_back(std::wstring(g_programDir) + L"\\Game\\" + editions[e].target + L"\\" + name);
            total += fileSize;
        }
    }
    double import = 0, byHand = 0;
    bool right = true;
    double ratio = PairedRatio(
        runs, [&] { ImportWithProgress(source.c_str()); }, Nothing,
        [&] {
            for (size_t i = 0; i < from.size(); ++i)
                right = CopyByHand(from[i], to[i]) && right;
        },
        Nothing, &import, &byHand);
    for (size_t i = 0; i < from.size(); ++i)
        right = right && SameContent(from[i], imported[i]);
    char label[128];
    printf("  %s: %zu files, %.0f MB; ordner %.1f ms, crash-safe copy by hand %.1f ms (medians of %d)\n", what,
           from.size(), double(total) / 1e6, import * 1e3, byHand * 1e3, runs);
    snprintf(label, sizeof label, "ordner of %.0f MB / crash-safe copy by hand", double(total) / 1e6);
    BenchFigure(label, ratio, TARGET);
    RemoveTree(source);
    RemoveTree(hand);
    RemoveTree(std::wstring(g_programDir) + L"\\Game\\windows");
    RemoveTree(std::wstring(g_programDir) + L"\\Game\\dos");
    return right;
}

// ---- schreibe ----

bool ReplaceByHand(const std::wstring& path, const void* data, DWORD count)
{
    std::wstring temporary = path + L".new";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = WriteFile(file, data, count, &written, nullptr) && written == count && FlushFileBuffers(file);
    CloseHandle(file);
    return ok && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// schreibe through the device's dispatch, as the browser calls it.
bool Schreibe(BSTR name, BSTR text)
{
    VARIANT arguments[2];
    V_VT(&arguments[0]) = VT_BSTR;
    V_BSTR(&arguments[0]) = text;
    V_VT(&arguments[1]) = VT_BSTR;
    V_BSTR(&arguments[1]) = name;
    DISPPARAMS params = {arguments, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = g_deviceObject.lpVtbl->Invoke(&g_deviceObject, 2, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                               nullptr, nullptr);
    return hr == S_OK && V_VT(&result) == VT_BOOL && V_BOOL(&result) == VARIANT_TRUE;
}

// A save of units units: JSON text, ASCII but for every 64th unit when mixed is set.
bool MeasureSchreibe(bool mixed, int runs)
{
    const UINT units = 1000000;
    BSTR text = SysAllocStringLen(nullptr, units);
    const char* json = "{\"ort\":\"Hafen\",\"gold\":1234,\"flaggen\":[1,0,1,1],\"name\":\"Spieler\"},";
    size_t jsonLength = strlen(json);
    for (UINT i = 0; i < units; ++i)
        text[i] = WCHAR(mixed && i % 64 == 63 ? (i % 128 == 127 ? 0x20AC : 0x00E4) : json[i % jsonLength]);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(units), nullptr, 0, nullptr, nullptr);
    std::vector<char> utf8(size_t(bytes) + 1);
    WideCharToMultiByte(CP_UTF8, 0, text, int(units), utf8.data(), bytes, nullptr, nullptr);
    BSTR name = SysAllocString(mixed ? L"bench2" : L"bench1");
    std::wstring saves = MakeFolder(std::wstring(g_programDir) + L"\\Saves");
    std::wstring save = saves + L"\\" + name + L".json";
    std::wstring byHand = saves + L"\\hand.json";
    bool right = true;
    double schreibe = 0, replace = 0;
    double ratio = PairedRatio(
        runs, [&] { right = Schreibe(name, text) && right; }, Nothing,
        [&] { right = ReplaceByHand(byHand, utf8.data(), DWORD(bytes)) && right; }, Nothing, &schreibe, &replace);
    right = right && SameContent(save, byHand);
    char label[128];
    snprintf(label, sizeof label, "schreibe of %u units (%s) / replace by hand of its %d bytes", units,
             mixed ? "1 in 64 not ASCII" : "ASCII", bytes);
    printf("  schreibe %.3f ms, replace by hand %.3f ms (medians of %d)\n", schreibe * 1e3, replace * 1e3, runs);
    // A save is the page's JSON, ASCII but for what the player named; the mixed text shows
    // what each other unit costs (it leaves the fast path), for information.
    if (mixed)
        BenchInformation(label, ratio);
    else
        BenchFigure(label, ratio, TARGET);
    DeleteFileW(save.c_str());
    DeleteFileW(byHand.c_str());
    SysFreeString(name);
    SysFreeString(text);
    return right;
}

// ---- dateien ----

bool IsListedName(const wchar_t* name)
{
    for (const wchar_t* game : NAMES)
        if (lstrcmpiW(name, game) == 0)
            return true;
    size_t length = wcslen(name);
    return length > 4 && lstrcmpiW(name + length - 4, L".zip") == 0;
}

// The walk by hand: every folder below folder down to depth levels, the listed names'
// paths collected.
void WalkByHand(const std::wstring& folder, int depth, std::vector<std::wstring>* found)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (entry.cFileName[0] == L'.')
            continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (depth > 0)
                WalkByHand(folder + L"\\" + entry.cFileName, depth - 1, found);
        } else if (IsListedName(entry.cFileName)) {
            found->push_back(folder + L"\\" + entry.cFileName);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

// 100 files in Game: twelve installations of the eight game files (each with its DOS
// executable), three archives and one copy of this program under the DOS executable's name.
bool MeasureDateien(int runs)
{
    std::wstring game = MakeFolder(std::wstring(g_programDir) + L"\\Game");
    int made = 0;
    for (int folder = 0; folder < 12; ++folder) {
        std::wstring path = MakeFolder(game + L"\\Spiel" + std::to_wstring(folder));
        for (const wchar_t* name : NAMES)
            made += MakeFile(path + L"\\" + name, 2000 + 300 * folder, uint64_t(made)) ? 1 : 0;
    }
    std::wstring archives = MakeFolder(game + L"\\Archiv");
    for (int i = 0; i < 3; ++i)
        made += MakeFile(archives + L"\\spiel" + std::to_wstring(i) + L".zip", 5000, uint64_t(made)) ? 1 : 0;
    WCHAR self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring copy = MakeFolder(game + L"\\Kopie") + L"\\VANTOREL.EXE";
    made += CopyFileW(self, copy.c_str(), FALSE) ? 1 : 0;
    if (made != 100)
        return false;
    VARIANT result;
    VariantInit(&result);
    // The first search of the run learns what the copy is; the player's later ones are timed.
    CommandDateien(L"", L"", &result);
    VariantClear(&result);
    std::vector<std::wstring> found;
    bool right = true;
    double dateien = 0, walk = 0;
    double ratio = PairedRatio(
        runs,
        [&] {
            CommandDateien(L"", L"", &result);
            right = right && V_VT(&result) == VT_BSTR && FoundFileCount() == 99;
            VariantClear(&result);
        },
        Nothing,
        [&] {
            found.clear();
            WalkByHand(game, 4, &found);
        },
        Nothing, &dateien, &walk);
    right = right && found.size() == 100;
    printf("  dateien %.3f ms, walk by hand %.3f ms (medians of %d; 100 files, 13 named VANTOREL.EXE, one a copy "
           "of this program)\n",
           dateien * 1e3, walk * 1e3, runs);
    BenchFigure("dateien over 100 files / the walk of its folders by hand", ratio, TARGET);
    RemoveTree(game);
    return right;
}

} // namespace

bool MeasurePlayerWaits(const std::wstring& scratch)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::wstring program = MakeFolder(scratch + L"\\waits");
    lstrcpynW(g_programDir, program.c_str(), MAX_PATH);
    g_mainWindow = MakeWindow();
    printf("waits: each a median of paired ratios against the work by hand in the same run\n");
    // A pair of these takes milliseconds, most of it the disk's flush, whose time varies
    // most: many pairs give a steady median.
    bool right = MeasureSchreibe(false, 101);
    right = MeasureSchreibe(true, 101) && right;
    right = MeasureDateien(61) && right;
    // 100 MB in one edition; and 472 MB, the most an import can meet in two editions: the
    // fifteen game files of both at the largest size a search lists.
    static const Edition one[] = {{L"Spiel", L"windows"}};
    right = MeasureImport("one edition", program, one, 1, 100u * 1000 * 1000 / 8, 15) && right;
    static const Edition both[] = {{L"Win", L"windows"}, {L"Dos", L"dos"}};
    right = MeasureImport("both editions", program, both, 2, MAX_GAME_FILE_SIZE, 9) && right;
    RemoveTree(program);
    return right;
}
