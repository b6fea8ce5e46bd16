// Speed and memory of the game files' hot path: base64 both ways, datei and legeAb on a
// game file of the largest listable size, each against the plain cost of moving its bytes;
// then the waits a player meets (waits.cpp). Prints every figure with its target (some only
// for information); run by hand, never by the tests. Exit code 0 when every target was met,
// 2 when one was not, 1 on a wrong result. The memory of datei and legeAb is measured in a
// fresh copy of this program for each ("--memory datei", "--memory legeAb"), so that their
// peak is not hidden by an earlier one; "--waits" measures the player's waits alone.
#include <windows.h>
#include <oleauto.h>
#include <psapi.h>

#include <algorithm>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <wchar.h>
#include <vector>

#include "bridge/device.h"
#include "gamefiles/gamefiles.h"
#include "storage/base64paths.h"
#include "storage/storage.h"
#include "waits.h"

namespace {

const UINT32 CODEC_BYTES = 30u * 1024 * 1024;
// The largest game file a search lists, one byte less than 30 MiB.
const UINT32 FILE_BYTES = MAX_GAME_FILE_SIZE;
const int REPETITIONS = 25;

// Median time of REPETITIONS runs of work; finish runs untimed after each.
template <class Work, class Finish>
double Time(Work work, Finish finish)
{
    std::vector<double> times;
    for (int i = 0; i < REPETITIONS; ++i) {
        double start = Seconds();
        work();
        times.push_back(Seconds() - start);
        finish();
    }
    return Median(times);
}

uint64_t s_random = 0x9E3779B97F4A7C15ull;
BYTE RandomByte()
{
    s_random ^= s_random << 13;
    s_random ^= s_random >> 7;
    s_random ^= s_random << 17;
    return BYTE(s_random >> 24);
}

bool s_allMet = true;
void Figure(const char* what, double value, double target, const char* unit)
{
    bool met = value <= target;
    s_allMet = s_allMet && met;
    printf("%-64s %8.2f%s  (target at most %.2f%s)  %s\n", what, value, unit, target, unit, met ? "met" : "NOT MET");
}
// A figure printed for information, with no target: it decides nothing of the exit code.
void Information(const char* what, double value, const char* unit)
{
    printf("%-64s %8.2f%s  (information, no target)\n", what, value, unit);
}

struct Memory {
    SIZE_T workingSet, peakWorkingSet, privateBytes, peakPrivateBytes;
};
Memory ProcessMemory()
{
    PROCESS_MEMORY_COUNTERS_EX counters;
    ZeroMemory(&counters, sizeof counters);
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), (PROCESS_MEMORY_COUNTERS*)&counters, sizeof counters);
    return {counters.WorkingSetSize, counters.PeakWorkingSetSize, counters.PrivateUsage, counters.PeakPagefileUsage};
}

std::wstring Folder(const std::wstring& path)
{
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

std::wstring SelfPath()
{
    WCHAR self[MAX_PATH];
    DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::wstring(self, selfLength);
}

double InMiB(double bytes)
{
    return bytes / 1048576.0;
}

// legeAb through the device's dispatch with the page's two strings, as the browser calls it.
void LegeAbAsTheBrowserCalls(BSTR target, BSTR text, VARIANT* result)
{
    VARIANT arguments[2];
    V_VT(&arguments[0]) = VT_BSTR;
    V_BSTR(&arguments[0]) = text;
    V_VT(&arguments[1]) = VT_BSTR;
    V_BSTR(&arguments[1]) = target;
    DISPPARAMS params = {arguments, nullptr, 2, 0};
    g_deviceObject.lpVtbl->Invoke(&g_deviceObject, 7, IID_NULL, 0, DISPATCH_METHOD, &params, result, nullptr,
                                  nullptr);
}

// In a fresh process: the peak working set of one call beyond what it must hold (the
// argument, in memory before the call, or the result). Nothing large has been freed
// before the call, so the peak so far is about the working set before it, and the peak
// after the call is the call's own. (Trimming the working set first would not lower the
// peak on Windows, only make the call fault its argument back in; Wine reports no
// private bytes.) Exit code 0 when the target is met, 2 when not, 1 on a failure.
int MeasureMemory(const std::wstring& which, const std::wstring& program)
{
    lstrcpynW(g_programDir, program.c_str(), MAX_PATH);
    std::wstring gameFile = program + L"\\Game\\windows\\HCEOKRU.DAT";
    VARIANT result;
    VariantInit(&result);
    if (which == L"datei") {
        CommandDateien(L"", L"", &result);
        VariantClear(&result);
        Memory before = ProcessMemory();
        CommandDatei(gameFile.c_str(), L"", &result);
        Memory after = ProcessMemory();
        if (V_VT(&result) != VT_BSTR || V_BSTR(&result) == nullptr) {
            fprintf(stderr, "datei failed\n");
            return 1;
        }
        double resultBytes = double(SysStringLen(V_BSTR(&result))) * 2 + 6;
        double extra = double(after.peakWorkingSet) - double(before.workingSet) - resultBytes;
        printf("  datei: working set before %.2f MiB (peak so far %.2f MiB), peak %.2f MiB, result %.2f MiB\n",
               InMiB(double(before.workingSet)), InMiB(double(before.peakWorkingSet)),
               InMiB(double(after.peakWorkingSet)), InMiB(resultBytes));
        Figure("extra memory of datei at its peak, beyond its result", InMiB(extra), 2.0, " MiB");
    } else if (which == L"legeAb") {
        // The page's argument: the base64 text of a game file of the largest size, here
        // random characters that decode to that many bytes.
        UINT32 characters = (FILE_BYTES + 2) / 3 * 4;
        BSTR text = SysAllocStringLen(nullptr, characters);
        if (text == nullptr)
            return 1;
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (UINT32 i = 0; i < characters; ++i)
            text[i] = WCHAR(alphabet[RandomByte() & 63]);
        for (UINT32 i = FILE_BYTES % 3 == 0 ? 0 : 3 - FILE_BYTES % 3; i > 0; --i)
            text[characters - i] = L'=';
        BSTR target = SysAllocString(L"windows/SHARED.DAT");
        Memory before = ProcessMemory();
        LegeAbAsTheBrowserCalls(target, text, &result);
        Memory after = ProcessMemory();
        if (V_VT(&result) != VT_BOOL || V_BOOL(&result) != VARIANT_TRUE) {
            fprintf(stderr, "legeAb failed\n");
            return 1;
        }
        double extra = double(after.peakWorkingSet) - double(before.workingSet);
        printf("  legeAb: working set before %.2f MiB with its argument (peak so far %.2f MiB), peak %.2f MiB\n",
               InMiB(double(before.workingSet)), InMiB(double(before.peakWorkingSet)),
               InMiB(double(after.peakWorkingSet)));
        Figure("extra memory of legeAb at its peak, beyond its argument", InMiB(extra), 2.0, " MiB");
        DeleteFileW((program + L"\\Game\\windows\\SHARED.DAT").c_str());
    } else {
        return 1;
    }
    fflush(stdout);
    return s_allMet ? 0 : 2;
}

// Runs MeasureMemory in a fresh copy of this program, which prints into the same output.
// Returns its exit code.
DWORD MemoryInChild(const wchar_t* which)
{
    fflush(stdout);
    std::wstring commandLine = L"\"" + SelfPath() + L"\" --memory " + which;
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                        &process))
        return 1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

} // namespace

void BenchFigure(const char* what, double value, double target)
{
    Figure(what, value, target, "");
}

void BenchInformation(const char* what, double value)
{
    Information(what, value, "");
}

int wmain(int argc, wchar_t** argv)
{
    // A scratch program folder beside the benchmark, with the game file in Game\windows.
    std::wstring program = SelfPath();
    program = Folder(program.substr(0, program.rfind(L'\\')) + L"\\bench_scratch");
    if (argc == 3 && wcscmp(argv[1], L"--memory") == 0)
        return MeasureMemory(argv[2], program);
    // The player's waits alone.
    if (argc == 2 && wcscmp(argv[1], L"--waits") == 0) {
        if (!MeasurePlayerWaits(program))
            return 1;
        return s_allMet ? 0 : 2;
    }
    lstrcpynW(g_programDir, program.c_str(), MAX_PATH);
    std::wstring windows = Folder(Folder(program + L"\\Game") + L"\\windows");
    std::wstring gameFile = windows + L"\\HCEOKRU.DAT";
    std::wstring stored = windows + L"\\SHARED.DAT";
    std::wstring written = windows + L"\\LANGUAGE.DAT";
    // Left by an earlier run that did not finish.
    DeleteFileW(stored.c_str());
    DeleteFileW(written.c_str());

    // Written in small pieces, so that nothing large has been allocated before the
    // memory of datei is measured.
    {
        HANDLE file = CreateFileW(gameFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            fprintf(stderr, "cannot write the game file\n");
            return 1;
        }
        static BYTE chunk[65536];
        for (UINT32 done = 0; done < FILE_BYTES;) {
            DWORD count = DWORD(std::min<UINT32>(sizeof chunk, FILE_BYTES - done)), written = 0;
            for (DWORD i = 0; i < count; ++i)
                chunk[i] = RandomByte();
            WriteFile(file, chunk, count, &written, nullptr);
            done += count;
        }
        CloseHandle(file);
    }
    VARIANT result;
    VariantInit(&result);
    CommandDateien(L"", L"", &result);
    VariantClear(&result);
    if (FoundFileCount() != 1 || wcscmp(FoundFile(0), gameFile.c_str()) != 0) {
        fprintf(stderr, "dateien did not list the game file\n");
        return 1;
    }

    // The codec on 30 MiB of random bytes.
    std::vector<BYTE> data(CODEC_BYTES);
    for (BYTE& b : data)
        b = RandomByte();
    size_t encodedBytes = size_t(4) * ((CODEC_BYTES + 2) / 3) * 2;
    std::vector<BYTE> copySource(encodedBytes, 1), copyTarget(encodedBytes, 2);
    auto nothing = [] {};
    double copyEncoded = Time([&] { memcpy(copyTarget.data(), copySource.data(), encodedBytes); }, nothing);

    // A copy into new memory pays what the codec pays for its new result: the first
    // touch of every page (and, under Wine, the zero fill of SysAllocStringLen).
    BYTE* fresh = nullptr;
    BSTR text = nullptr;
    double encode = 0, copyEncodedFresh = 0;
    double encodeFresh = PairedRatio(REPETITIONS, [&] { text = Base64Encode(data.data(), CODEC_BYTES); }, [&] { SysFreeString(text); },
                                   [&] {
                                       fresh = (BYTE*)malloc(encodedBytes);
                                       memcpy(fresh, copySource.data(), encodedBytes);
                                   },
                                   [&] { free(fresh); }, &encode, &copyEncodedFresh);
    double allocateText = Time([&] { text = SysAllocStringLen(nullptr, UINT(encodedBytes / 2)); },
                               [&] { SysFreeString(text); });
    text = Base64Encode(data.data(), CODEC_BYTES);
    size_t textBytes = size_t(SysStringLen(text)) * 2;
    double copyText = Time([&] { memcpy(copyTarget.data(), text, textBytes); }, nothing);
    BYTE* decoded = nullptr;
    UINT32 decodedLength = 0;
    double decode = 0, copyTextFresh = 0;
    double decodeFresh = PairedRatio(REPETITIONS, [&] { decoded = Base64Decode(text, &decodedLength); }, [&] { free(decoded); },
                                   [&] {
                                       fresh = (BYTE*)malloc(textBytes);
                                       memcpy(fresh, text, textBytes);
                                   },
                                   [&] { free(fresh); }, &decode, &copyTextFresh);
    // The decoder's result buffer, allocated and each of its pages touched once.
    double allocateDecoded = Time(
        [&] {
            fresh = (BYTE*)malloc(textBytes / 2 * 3 / 4 + 4);
            for (size_t i = 0; i < textBytes / 2 * 3 / 4; i += 4096)
                fresh[i] = 1;
        },
        [&] { free(fresh); });
    // The decoder's own work: finding the text's end, and decoding it block by block into
    // one small buffer, as legeAb does.
    size_t foundLength = 0;
    double findEnd = Time([&] { foundLength = Base64TextLength(text); }, nothing);
    std::vector<BYTE> smallBlock(BASE64_DECODED_BOUND(size_t(DECODE_BLOCK_BYTES) / 3 * 4));
    double decodeBlocks = Time(
        [&] {
            Base64Decoder decoder = {0, 0};
            size_t blockCharacters = DECODE_BLOCK_BYTES / 3 * 4;
            for (size_t done = 0; done < foundLength; done += blockCharacters)
                Base64DecodeBlock(&decoder, text + done, std::min(blockCharacters, foundLength - done),
                                  smallBlock.data());
        },
        nothing);
    decoded = Base64Decode(text, &decodedLength);
    bool codecRight = decodedLength == CODEC_BYTES && memcmp(decoded, data.data(), CODEC_BYTES) == 0;
    free(decoded);
    SysFreeString(text);

    // datei against making a string of its result's length and writing every unit.
    CommandDatei(gameFile.c_str(), L"", &result);
    UINT32 textLength = V_VT(&result) == VT_BSTR && V_BSTR(&result) ? SysStringLen(V_BSTR(&result)) : 0;
    VariantClear(&result);
    double datei = 0, allocateAndFill = 0;
    double dateiRatio = PairedRatio(REPETITIONS, [&] { CommandDatei(gameFile.c_str(), L"", &result); },
                                  [&] { VariantClear(&result); },
                                  [&] {
                                      text = SysAllocStringLen(nullptr, textLength);
                                      wmemset(text, L'A', textLength);
                                  },
                                  [&] { SysFreeString(text); }, &datei, &allocateAndFill);

    // legeAb against the replacing write of the decoded bytes.
    DWORD fileSize = 0;
    BYTE* fileBytes = (BYTE*)ReadWholeFile(gameFile.c_str(), &fileSize);
    BSTR fileText = Base64Encode(fileBytes, fileSize);
    bool dateiRight = false;
    CommandDatei(gameFile.c_str(), L"", &result);
    dateiRight = V_VT(&result) == VT_BSTR && V_BSTR(&result) && SysStringLen(V_BSTR(&result)) == textLength &&
                 textLength == SysStringLen(fileText) &&
                 memcmp(V_BSTR(&result), fileText, size_t(textLength) * 2) == 0;
    VariantClear(&result);
    bool legeAbRight = true;
    BSTR legeAbTarget = SysAllocString(L"windows/SHARED.DAT");
    double legeAb = 0, write = 0;
    double legeAbRatio = PairedRatio(REPETITIONS, 
        [&] {
            LegeAbAsTheBrowserCalls(legeAbTarget, fileText, &result);
            legeAbRight = legeAbRight && V_VT(&result) == VT_BOOL && V_BOOL(&result) == VARIANT_TRUE;
        },
        nothing, [&] { WriteFileReplacing(written.c_str(), fileBytes, fileSize); }, nothing, &legeAb, &write);
    // Where legeAb's time goes: the same bytes written a block at a time through a temporary
    // of its kind (marked, moved through its handle), without decoding anything; the rest is
    // the decoding, measured above (the blocks).
    double blockWrite = Time(
        [&] {
            TemporaryFile temporary;
            if (!CreateTemporaryBeside(written.c_str(), &temporary))
                return;
            BOOL complete = TRUE;
            for (DWORD done = 0; complete && done < fileSize;) {
                DWORD count = std::min<DWORD>(DECODE_BLOCK_BYTES, fileSize - done), put = 0;
                complete = WriteFile(temporary.file, fileBytes + done, count, &put, nullptr) && put == count;
                done += count;
            }
            FinishTemporary(&temporary, written.c_str(), complete);
        },
        nothing);
    DWORD storedSize = 0;
    BYTE* storedBytes = (BYTE*)ReadWholeFile(stored.c_str(), &storedSize);
    legeAbRight = legeAbRight && storedBytes && storedSize == fileSize && memcmp(storedBytes, fileBytes, fileSize) == 0;
    free(storedBytes);
    free(fileBytes);
    SysFreeString(fileText);
    SysFreeString(legeAbTarget);
    DeleteFileW(stored.c_str());
    DeleteFileW(written.c_str());

    static const char* const PATHS[] = {"SSE2", "SSSE3", "AVX2 (decoding) and SSSE3"};
    printf("base64_bench: %u random bytes for the codec, a game file of %u bytes, medians of %d runs; %s used\n",
           CODEC_BYTES, FILE_BYTES, REPETITIONS, g_base64Path >= 0 ? PATHS[g_base64Path] : "no vector path");
    printf("  encode %.2f ms, of which allocating its string %.2f ms; memcpy of %zu bytes %.2f ms, into new memory %.2f ms\n",
           encode * 1e3, allocateText * 1e3, encodedBytes, copyEncoded * 1e3, copyEncodedFresh * 1e3);
    printf("  decode %.2f ms, of which allocating and touching its buffer %.2f ms; memcpy of %zu bytes %.2f ms, into new memory %.2f ms\n",
           decode * 1e3, allocateDecoded * 1e3, textBytes, copyText * 1e3, copyTextFresh * 1e3);
    printf("  finding the text's end %.2f ms; decoding it in blocks into one small buffer %.2f ms\n", findEnd * 1e3,
           decodeBlocks * 1e3);
    printf("  datei %.2f ms; allocate + fill its result %.2f ms; legeAb %.2f ms; replacing write %.2f ms\n",
           datei * 1e3, allocateAndFill * 1e3, legeAb * 1e3, write * 1e3);
    printf("  legeAb's parts: writing its bytes in blocks through a marked temporary %.2f ms, decoding %.2f ms "
           "(its text's end is the string's, not looked for)\n",
           blockWrite * 1e3, decodeBlocks * 1e3);
    // A fresh result costs more to allocate than a copy into memory already held costs in
    // all: against such a copy the codec can only be slower, so these two only inform.
    Information("Base64Encode / memcpy of its output's bytes into memory held", encode / copyEncoded, "");
    Figure("Base64Encode / memcpy of its output's bytes into new memory", encodeFresh, 1.10, "");
    Figure("  same, both without allocating their output", (encode - allocateText) / copyEncoded, 2.0, "");
    Information("Base64Decode / memcpy of the text's bytes into memory held", decode / copyText, "");
    Figure("Base64Decode / memcpy of the text's bytes into new memory", decodeFresh, 0.58, "");
    Figure("  same, both without allocating their output", (decode - allocateDecoded) / copyText, 3.5, "");
    Figure("datei / (SysAllocStringLen of its length + writing every unit)", dateiRatio, 1.3, "");
    // legeAb pays the decoding of about 40 MiB of text on top of the write, whose time
    // follows the disk's: some 5 ms against a write near 25 ms. Its text's length is the
    // string's, so its end is not looked for apart (3 ms more, which was most of the rest),
    // and the write through a marked temporary costs about 1 ms more than the plain one.
    Figure("legeAb / WriteFileReplacing of the decoded bytes", legeAbRatio, 1.3, "");
    bool waitsRight = MeasurePlayerWaits(program);
    lstrcpynW(g_programDir, program.c_str(), MAX_PATH);
    // Each in a fresh process of its own, printing its figure here.
    DWORD dateiMemory = MemoryInChild(L"datei");
    DWORD legeAbMemory = MemoryInChild(L"legeAb");
    DeleteFileW(gameFile.c_str());
    if (dateiMemory == 2 || legeAbMemory == 2)
        s_allMet = false;
    if (!codecRight || !dateiRight || !legeAbRight || !waitsRight || dateiMemory == 1 || legeAbMemory == 1) {
        printf("WRONG RESULT: codec %s, datei %s, legeAb %s, waits %s, memory runs %s\n", codecRight ? "right" : "wrong",
               dateiRight ? "right" : "wrong", legeAbRight ? "right" : "wrong", waitsRight ? "right" : "wrong",
               dateiMemory == 1 || legeAbMemory == 1 ? "failed" : "ran");
        return 1;
    }
    return s_allMet ? 0 : 2;
}
