// Speed and memory of the game files' hot path: base64 both ways, datei and legeAb on a
// game file of the largest listable size, each against the plain cost of moving its bytes.
// Prints every figure with its target; run by hand, never by the tests.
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

#include "app/app.h"
#include "bridge/device.h"
#include "gamefiles/gamefiles.h"
#include "storage/storage.h"

namespace {

const UINT32 CODEC_BYTES = 30u * 1024 * 1024;
// The largest game file a search lists, one byte less than 30 MiB.
const UINT32 FILE_BYTES = MAX_GAME_FILE_SIZE;
const int REPETITIONS = 9;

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

uint64_t g_random = 0x9E3779B97F4A7C15ull;
BYTE RandomByte()
{
    g_random ^= g_random << 13;
    g_random ^= g_random >> 7;
    g_random ^= g_random << 17;
    return BYTE(g_random >> 24);
}

bool g_allMet = true;
void Figure(const char* what, double value, double target, const char* unit)
{
    bool met = value <= target;
    g_allMet = g_allMet && met;
    printf("%-58s %8.2f%s  (target at most %.2f%s)  %s\n", what, value, unit, target, unit, met ? "met" : "NOT MET");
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

} // namespace

int wmain()
{
    // A scratch program folder beside the benchmark, with the game file in Game\windows.
    WCHAR self[MAX_PATH];
    DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring program(self, selfLength);
    program = Folder(program.substr(0, program.rfind(L'\\')) + L"\\bench_scratch");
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
    if (g_foundCount != 1 || wcscmp(g_foundFiles[0], gameFile.c_str()) != 0) {
        fprintf(stderr, "dateien did not list the game file\n");
        return 1;
    }

    // Peak memory of one datei call: what the process held at its peak beyond what it
    // held before, less the file's bytes (with the read's two zero bytes) and the result.
    Memory before = ProcessMemory();
    CommandDatei(gameFile.c_str(), L"", &result);
    Memory after = ProcessMemory();
    if (V_VT(&result) != VT_BSTR || V_BSTR(&result) == nullptr) {
        fprintf(stderr, "datei failed\n");
        return 1;
    }
    UINT32 textLength = SysStringLen(V_BSTR(&result));
    double necessary = double(FILE_BYTES) + 2 + double(textLength) * 2 + 6;
    double extraWorkingSet = (double(after.peakWorkingSet) - double(before.workingSet) - necessary) / 1048576.0;
    double extraPrivate = (double(after.peakPrivateBytes) - double(before.privateBytes) - necessary) / 1048576.0;
    VariantClear(&result);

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
    double copyEncodedFresh = Time(
        [&] {
            fresh = (BYTE*)malloc(encodedBytes);
            memcpy(fresh, copySource.data(), encodedBytes);
        },
        [&] { free(fresh); });
    BSTR text = nullptr;
    double encode = Time([&] { text = Base64Encode(data.data(), CODEC_BYTES); }, [&] { SysFreeString(text); });
    double allocateText = Time([&] { text = SysAllocStringLen(nullptr, UINT(encodedBytes / 2)); },
                               [&] { SysFreeString(text); });
    text = Base64Encode(data.data(), CODEC_BYTES);
    size_t textBytes = size_t(SysStringLen(text)) * 2;
    double copyText = Time([&] { memcpy(copyTarget.data(), text, textBytes); }, nothing);
    double copyTextFresh = Time(
        [&] {
            fresh = (BYTE*)malloc(textBytes);
            memcpy(fresh, text, textBytes);
        },
        [&] { free(fresh); });
    BYTE* decoded = nullptr;
    UINT32 decodedLength = 0;
    double decode = Time([&] { decoded = Base64Decode(text, &decodedLength); }, [&] { free(decoded); });
    // The decoder's result buffer, allocated and each of its pages touched once.
    double allocateDecoded = Time(
        [&] {
            fresh = (BYTE*)malloc(textBytes / 2 * 3 / 4 + 4);
            for (size_t i = 0; i < textBytes / 2 * 3 / 4; i += 4096)
                fresh[i] = 1;
        },
        [&] { free(fresh); });
    decoded = Base64Decode(text, &decodedLength);
    bool codecRight = decodedLength == CODEC_BYTES && memcmp(decoded, data.data(), CODEC_BYTES) == 0;
    free(decoded);
    SysFreeString(text);

    // datei against reading the file and filling a string of the result's length.
    double datei = Time([&] { CommandDatei(gameFile.c_str(), L"", &result); }, [&] { VariantClear(&result); });
    double readAndFill = Time(
        [&] {
            DWORD size = 0;
            void* bytes = ReadWholeFile(gameFile.c_str(), &size);
            BSTR filled = SysAllocStringLen(nullptr, textLength);
            wmemset(filled, L'A', textLength);
            free(bytes);
            text = filled;
        },
        [&] { SysFreeString(text); });

    // legeAb against the replacing write of the decoded bytes.
    DWORD fileSize = 0;
    BYTE* fileBytes = (BYTE*)ReadWholeFile(gameFile.c_str(), &fileSize);
    BSTR fileText = Base64Encode(fileBytes, fileSize);
    double legeAb = Time([&] { CommandLegeAb(L"windows/SHARED.DAT", fileText, &result); }, nothing);
    bool legeAbRight = V_VT(&result) == VT_BOOL && V_BOOL(&result) == VARIANT_TRUE;
    double write = Time([&] { WriteFileReplacing(written.c_str(), fileBytes, fileSize); }, nothing);
    DWORD storedSize = 0;
    BYTE* storedBytes = (BYTE*)ReadWholeFile(stored.c_str(), &storedSize);
    legeAbRight = legeAbRight && storedBytes && storedSize == fileSize && memcmp(storedBytes, fileBytes, fileSize) == 0;
    free(storedBytes);
    free(fileBytes);
    SysFreeString(fileText);
    for (const std::wstring& path : {gameFile, stored, written})
        DeleteFileW(path.c_str());

    printf("base64_bench: %u random bytes for the codec, a game file of %u bytes, median of %d runs\n",
           CODEC_BYTES, FILE_BYTES, REPETITIONS);
    printf("  encode %.2f ms, of which allocating its string %.2f ms; memcpy of %zu bytes %.2f ms, into new memory %.2f ms\n",
           encode * 1e3, allocateText * 1e3, encodedBytes, copyEncoded * 1e3, copyEncodedFresh * 1e3);
    printf("  decode %.2f ms, of which allocating and touching its buffer %.2f ms; memcpy of %zu bytes %.2f ms, into new memory %.2f ms\n",
           decode * 1e3, allocateDecoded * 1e3, textBytes, copyText * 1e3, copyTextFresh * 1e3);
    printf("  datei %.2f ms; read + allocate + fill %.2f ms; legeAb %.2f ms; replacing write %.2f ms\n",
           datei * 1e3, readAndFill * 1e3, legeAb * 1e3, write * 1e3);
    printf("  datei: working set %.2f MiB before, peak %.2f MiB; private bytes %.2f MiB before, peak %.2f MiB\n",
           before.workingSet / 1048576.0, after.peakWorkingSet / 1048576.0, before.privateBytes / 1048576.0,
           after.peakPrivateBytes / 1048576.0);
    Figure("Base64Encode / memcpy of its output's bytes", encode / copyEncoded, 2.0, "");
    Figure("  same, the copy also into new memory", encode / copyEncodedFresh, 2.0, "");
    Figure("  same, both without allocating their output", (encode - allocateText) / copyEncoded, 2.0, "");
    Figure("Base64Decode / memcpy of the text's bytes", decode / copyText, 3.5, "");
    Figure("  same, the copy also into new memory", decode / copyTextFresh, 3.5, "");
    Figure("  same, both without allocating their output", (decode - allocateDecoded) / copyText, 3.5, "");
    Figure("datei / (ReadWholeFile + SysAllocStringLen + fill)", datei / readAndFill, 1.3, "");
    Figure("legeAb / WriteFileReplacing of the decoded bytes", legeAb / write, 1.3, "");
    Figure("extra memory of datei at its peak, by working set", extraWorkingSet, 1.0, " MiB");
    // Wine 8 reports no private bytes (0 before the call), so this one counts only on Windows.
    printf("  extra memory of datei at its peak by private bytes %.2f MiB (meaningful on Windows only)\n",
           extraPrivate);
    if (!codecRight || !legeAbRight) {
        printf("WRONG RESULT: codec %s, legeAb %s\n", codecRight ? "right" : "wrong", legeAbRight ? "right" : "wrong");
        return 1;
    }
    return g_allMet ? 0 : 2;
}
