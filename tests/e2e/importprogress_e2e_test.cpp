// The real program's folder import as the user sees it: its progress on the taskbar button
// (seen through a recording taskbar list registered in place of the shell's), and nothing
// the page posted runs before the import has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch.h"

namespace {

const wchar_t kTaskbarServer[] = L"Software\\Classes\\CLSID\\{56FDF344-FD6D-11d0-958A-006097C9A090}\\InprocServer32";
const wchar_t kTaskbarClass[] = L"Software\\Classes\\CLSID\\{56FDF344-FD6D-11d0-958A-006097C9A090}";

std::wstring ReadValue(HKEY key, const wchar_t* name, bool* present)
{
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    *present = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
    return value;
}

void WriteValue(HKEY key, const wchar_t* name, const std::wstring& value)
{
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The recording taskbar list in place of the shell's for as long as it lives. Windows lets
// the user's own classes override the machine's; Wine reads only the machine's.
class TaskbarRecorderRegistration {
public:
    TaskbarRecorderRegistration()
    {
        root_ = RunningUnderWine() ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        HKEY existing = nullptr;
        existed_ = RegOpenKeyExW(root_, kTaskbarClass, 0, KEY_READ, &existing) == ERROR_SUCCESS;
        if (existing)
            RegCloseKey(existing);
        ok_ = RegCreateKeyExW(root_, kTaskbarServer, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) ==
              ERROR_SUCCESS;
        if (!ok_)
            return;
        server_ = ReadValue(key_, nullptr, &hadServer_);
        model_ = ReadValue(key_, L"ThreadingModel", &hadModel_);
        WriteValue(key_, nullptr, BesideTestProgram(L"TaskbarRecorder.dll"));
        WriteValue(key_, L"ThreadingModel", L"Apartment");
    }
    ~TaskbarRecorderRegistration()
    {
        if (!ok_)
            return;
        if (!existed_) {
            RegCloseKey(key_);
            RegDeleteTreeW(root_, kTaskbarClass);
            return;
        }
        if (hadServer_)
            WriteValue(key_, nullptr, server_);
        else
            RegDeleteValueW(key_, nullptr);
        if (hadModel_)
            WriteValue(key_, L"ThreadingModel", model_);
        else
            RegDeleteValueW(key_, L"ThreadingModel");
        RegCloseKey(key_);
    }
    bool Ok() const { return ok_; }

private:
    HKEY root_ = nullptr;
    HKEY key_ = nullptr;
    bool ok_ = false;
    bool existed_ = false;
    bool hadServer_ = false;
    bool hadModel_ = false;
    std::wstring server_;
    std::wstring model_;
};

bool StartsWith(const std::string& line, const std::string& prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

TEST(ImportProgress, TaskbarShowsTheBytesCopiedAndNothingPostedRunsMeanwhile)
{
    TaskbarRecorderRegistration registration;
    ASSERT_TRUE(registration.Ok()) << "cannot register the recording taskbar list";
    ProgramRun run;
    std::wstring source = run.PathOf(L"Quelle");
    const wchar_t* names[] = {L"WOKRU.EXE",  L"HCEOKRU.DAT",  L"HCEOKRU.NDX",  L"SHARED.DAT",
                              L"SHARED.NDX", L"VANTOREL.EXE", L"LANGUAGE.DAT", L"LANGUAGE.NDX"};
    ULONGLONG total = 0;
    for (size_t i = 0; i < 8; ++i) {
        // Each file smaller than one piece of the copy, so that it gives one step.
        std::string bytes(30000 * (i + 1), static_cast<char>('a' + i));
        ASSERT_TRUE(WriteTestFile(source + L"\\" + names[i], bytes));
        total += bytes.size();
    }
    // Everything the page asks for right behind ordner is posted while the import runs.
    run.WritePage("function ordnerDa() { log('ordnerDa'); }\n"
                  "log('ordner ' + geraet.ordner() + ' ' + geraet.vollbild() + ' ' + geraet.ende());\n");
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", source}}));
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    DWORD code = 12345;
    ASSERT_TRUE(run.Wait(&code)) << run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_EQ("page ordner true true true", run.WaitForLog("page ordner", 0)) << run.LogText();
    EXPECT_EQ(8u, FolderNames(run.PathOf(L"Game\\windows")).size());

    std::string handle = std::to_string(reinterpret_cast<ULONG_PTR>(window));
    std::vector<std::string> log = run.Log();
    size_t begin = log.size(), end = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i] == "taskbar SetProgressState " + handle + " 2" && begin == log.size())
            begin = i; // TBPF_NORMAL
        if (log[i] == "taskbar SetProgressState " + handle + " 0" && begin < i)
            end = i; // TBPF_NOPROGRESS
    }
    ASSERT_LT(begin, log.size()) << "no progress shown\n" << run.LogText();
    ASSERT_LT(end, log.size()) << "the progress was not taken away\n" << run.LogText();
    std::vector<ULONGLONG> copied;
    for (size_t i = begin + 1; i < end; ++i) {
        const std::string& line = log[i];
        EXPECT_FALSE(StartsWith(line, "put_Bounds")) << "the fullscreen toggle ran during the import: " << line;
        EXPECT_FALSE(StartsWith(line, "ExecuteScript")) << "a script ran during the import: " << line;
        std::string prefix = "taskbar SetProgressValue " + handle + " ";
        if (!StartsWith(line, prefix))
            continue;
        unsigned long long done = 0, of = 0;
        ASSERT_EQ(2, sscanf(line.c_str() + prefix.size(), "%llu %llu", &done, &of)) << line;
        EXPECT_EQ(total, of) << line;
        copied.push_back(done);
    }
    ASSERT_EQ(9u, copied.size()) << "before the first file and after each of the eight\n" << run.LogText();
    EXPECT_EQ(0u, copied.front());
    // Each step adds the size of one file (in the order the search found them), each file once.
    std::vector<ULONGLONG> steps;
    for (size_t i = 1; i < copied.size(); ++i)
        steps.push_back(copied[i] - copied[i - 1]);
    std::sort(steps.begin(), steps.end());
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(30000u * (i + 1), steps[i]);
    EXPECT_EQ(total, copied.back());
    // The import's hook, the toggle and the close all followed it.
    bool hookAfter = false;
    for (size_t i = end; i < log.size(); ++i)
        hookAfter = hookAfter || log[i] == "ExecuteScript window.ordnerDa&&ordnerDa()";
    EXPECT_TRUE(hookAfter) << run.LogText();
}

// A logoff during the import reaches the window through the import's painting, and the
// logoff's wait runs the page's hook, whose dateien searches again: the import still copies
// every file of both editions from what its own search found, and ordnerDa sees them all.
TEST(ImportProgress, ALogoffDuringTheImportLeavesTheCopyWhole)
{
    TaskbarRecorderRegistration registration;
    ASSERT_TRUE(registration.Ok()) << "cannot register the recording taskbar list";
    ProgramRun run;
    // Beside the program folder, so that the page's own searches do not list the sources.
    std::wstring source = run.Folder() + L"-Quelle";
    const wchar_t* shared[] = {L"HCEOKRU.DAT", L"HCEOKRU.NDX", L"SHARED.DAT",
                               L"SHARED.NDX",  L"LANGUAGE.DAT", L"LANGUAGE.NDX"};
    const struct {
        const wchar_t* folder;
        const wchar_t* executable;
        const wchar_t* edition;
    } editions[] = {{L"Win", L"WOKRU.EXE", L"windows"}, {L"Dos", L"VANTOREL.EXE", L"dos"}};
    for (const auto& e : editions) {
        ASSERT_TRUE(WriteTestFile(source + L"\\" + e.folder + L"\\" + e.executable, Narrow(e.edition)));
        for (const wchar_t* name : shared)
            ASSERT_TRUE(WriteTestFile(source + L"\\" + e.folder + L"\\" + name, Narrow(e.edition) + Narrow(name)));
    }
    run.WritePage("function ruhe() { log('ruhe ' + geraet.dateien()); }\n"
                  "function ordnerDa() { log('ordnerDa ' + geraet.dateien()); }\n"
                  "log('ordner ' + geraet.ordner());\n");
    // The first two progress values wait for the query and the end sent below.
    ASSERT_TRUE(run.Start(L"", {{L"VANTOREL_TEST", source}, {L"VANTOREL_TB_TASKBAR_AWAIT_SENT", L"2"}}));
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_NE("", run.WaitForLog("taskbar SetProgressValue")) << run.LogText();
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
    // The end only once the second value waits for it: sent at once, it could be delivered by
    // the same painting as the query, and the second value would wait in vain.
    DWORD waitStart = GetTickCount();
    while (run.CountLog("taskbar SetProgressValue") < 2 && GetTickCount() - waitStart < E2E_START_TIMEOUT_MS)
        Sleep(10);
    ASSERT_LE(2u, run.CountLog("taskbar SetProgressValue")) << run.LogText();
    EXPECT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
    std::string done = run.WaitForLog("page ordnerDa");
    ASSERT_NE("", done) << run.LogText();
    EXPECT_NE("", run.WaitForLog("page ruhe", 0)) << "the hook ran during the import\n" << run.LogText();
    EXPECT_EQ(2u, run.CountLog("taskbar sent-message-pending")) << run.LogText();
    for (const auto& e : editions) {
        std::wstring game = run.PathOf(L"Game\\") + e.edition;
        EXPECT_EQ(7u, FolderNames(game).size()) << Narrow(e.edition) << "\n" << run.LogText();
        EXPECT_EQ(Narrow(e.edition), ReadTestFile(game + L"\\" + e.executable));
        for (const wchar_t* name : shared) {
            EXPECT_EQ(Narrow(e.edition) + Narrow(name), ReadTestFile(game + L"\\" + name)) << Narrow(name);
            EXPECT_NE(std::string::npos, done.find("Game\\\\" + Narrow(e.edition) + "\\\\" + Narrow(name)))
                << "ordnerDa misses " << Narrow(name) << ": " << done;
        }
    }
    run.CloseAndExpectExitZero();
}

} // namespace
