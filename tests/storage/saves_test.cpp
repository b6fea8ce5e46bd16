// Save slots on real files in a scratch program folder, called as the dispatch calls them.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "bridge/device.h"
#include "command_call.h"
#include "message_box.h"
#include "scratch.h"
#include "script_host.h"
#include "storage/fileplatform.h"
#include "storage/storage.h"

namespace {

class SaveSlots : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeScratchFolder();
        saves = folder + L"\\Saves";
    }
    std::wstring SaveFile(const std::wstring& name) { return saves + L"\\" + name + L".json"; }

    // The three commands, as the dispatch runs them.
    bool Write(const std::wstring& name, const std::wstring& text) { return CallBoolCommand(CommandSchreibe, name, text); }
    std::unique_ptr<std::wstring> Read(const std::wstring& name) { return CallTextCommand(CommandLies, name); }
    bool Delete(const std::wstring& name) { return CallBoolCommand(CommandLoesche, name); }

    std::wstring folder, saves;
};

TEST_F(SaveSlots, NameRules)
{
    struct Case {
        const char* what;
        std::wstring name;
        bool valid;
    } cases[] = {
        {"letters and digits", L"Spielstand1", true},
        {"60 units", std::wstring(30, L'a') + std::wstring(30, L'9'), true},
        {"dots after the first unit, also at the end", L"a.b.", true},
        {"empty", L"", false},
        {"61 units", std::wstring(61, L'x'), false},
        {"leading dot", L".hidden", false},
        {"underscore", L"a_b", false},
        {"hyphen", L"a-b", false},
        {"space", L"a b", false},
        {"slash", L"a/b", false},
        {"backslash", L"a\\b", false},
        {"traversal", L"..\\x", false},
        {"colon (a stream)", L"a:b", false},
        {"umlaut", L"K\x00E4se", false},
        {"sharp s", L"Stra\x00DF" L"e", false},
        {"superscript digit", L"x\x00B2", false},
        {"fullwidth letter", L"\xFF21", false},
        {"reserved device name", L"con", false},
        {"reserved device name with more after a dot", L"COM1.backup", false},
        {"reserved-looking but longer", L"console", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR path[MAX_PATH];
        wmemset(path, L'#', MAX_PATH);
        BOOL valid = SaveSlotPath(path, c.name.c_str());
        EXPECT_EQ(c.valid, valid != FALSE);
        if (valid) {
            EXPECT_EQ(Narrow(SaveFile(c.name)), Narrow(path));
            EXPECT_TRUE(Write(c.name, L"{}"));
            EXPECT_TRUE(Read(c.name) != nullptr);
            EXPECT_TRUE(Delete(c.name));
        } else {
            EXPECT_EQ(L'#', path[0]) << "the path must not be written for an invalid name";
            RemoveDirectoryW(saves.c_str());
            EXPECT_FALSE(Write(c.name, L"{}"));
            EXPECT_EQ(nullptr, Read(c.name));
            EXPECT_FALSE(Delete(c.name));
            EXPECT_FALSE(FileExists(saves)) << "an invalid name must not even create Saves";
        }
    }
}

TEST_F(SaveSlots, RoundTripsTextAsUtf8)
{
    struct Case {
        const char* what;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {"ASCII JSON", L"{\"level\":3}", "{\"level\":3}"},
        {"umlauts and euro", L"\x00E4\x00F6\x00FC\x00DF\x20AC", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xE2\x82\xAC"},
        {"surrogate pair", L"\xD83D\xDE00!", "\xF0\x9F\x98\x80!"},
        {"empty", L"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write(L"slot", c.text));
        EXPECT_EQ(c.bytes, ReadTestFile(SaveFile(L"slot"))) << "no byte-order mark, no terminator";
        auto back = Read(L"slot");
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(Narrow(c.text), Narrow(*back));
        EXPECT_EQ(c.text.size(), back->size());
    }
}

// A text with an unpaired surrogate has no UTF-8 form; stored anyway it would read back as
// another text, so it is refused and the old save stays as it was.
TEST_F(SaveSlots, TextThatWouldNotReadBackIsRefusedAndTheOldSaveKept)
{
    struct Case {
        const char* what;
        std::wstring text;
        bool stored;
    } cases[] = {
        {"lone high surrogate", L"{\"a\":\"\xD800\"}", false},
        {"lone high surrogate at the end", L"ab\xDBFF", false},
        {"lone low surrogate", L"\xDC00" L"ab", false},
        {"pair in reverse order", L"\xDE00\xD83D", false},
        {"high surrogate followed by another high one", L"\xD83D\xD83D\xDE00", false},
        {"valid pair", L"\xD83D\xDE00", true},
        {"lone surrogate after the zero that ends the text", std::wstring(L"ok\0\xD800", 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write(L"slot", L"old \x00E4"));
        EXPECT_EQ(c.stored, Write(L"slot", c.text));
        auto back = Read(L"slot");
        ASSERT_NE(nullptr, back);
        std::wstring expected = c.stored ? std::wstring(c.text.c_str()) : L"old \x00E4";
        EXPECT_EQ(expected, *back);
        EXPECT_FALSE(FileExists(SaveFile(L"slot") + L".new"));
    }
}

TEST_F(SaveSlots, ZeroUnitEndsTheTextAndStoredZerosComeBack)
{
    std::wstring withZero(L"before\0after", 12);
    ASSERT_TRUE(Write(L"z", withZero));
    EXPECT_EQ("before", ReadTestFile(SaveFile(L"z")));

    // A file written by another tool may hold zero bytes; they reach the script.
    ASSERT_TRUE(WriteTestFile(SaveFile(L"z"), std::string("a\0b", 3)));
    auto back = Read(L"z");
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(std::wstring(L"a\0b", 3), *back);
}

TEST_F(SaveSlots, ByteOrderMarkAndMalformedUtf8AreReadNotRefused)
{
    ASSERT_TRUE(WriteTestFile(SaveFile(L"bom"), "\xEF\xBB\xBF{}"));
    auto back = Read(L"bom");
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(std::wstring(L"\xFEFF{}"), *back);

    ASSERT_TRUE(WriteTestFile(SaveFile(L"bad"), "a\xFF" "b"));
    back = Read(L"bad");
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(std::wstring(L"a\xFFFD" L"b"), *back);
}

TEST_F(SaveSlots, MissingEmptyDeletedAndHugeSaves)
{
    EXPECT_EQ(nullptr, Read(L"never"));
    EXPECT_FALSE(Delete(L"never"));

    ASSERT_TRUE(WriteTestFile(SaveFile(L"empty"), ""));
    auto back = Read(L"empty");
    ASSERT_NE(nullptr, back) << "an empty save is an empty string, not null";
    EXPECT_TRUE(back->empty());
    EXPECT_TRUE(Delete(L"empty"));
    EXPECT_EQ(nullptr, Read(L"empty"));

    ASSERT_TRUE(MakeSparseFile(SaveFile(L"huge"), 200ull * 1024 * 1024));
    EXPECT_EQ(nullptr, Read(L"huge")) << "200 MiB is one byte over the read limit";
    DeleteFileW(SaveFile(L"huge").c_str());
}

TEST_F(SaveSlots, FailedWriteKeepsTheOldSaveAndLeftoverTemporaryIsReused)
{
    ASSERT_TRUE(Write(L"keep", L"old"));
    HANDLE holder = CreateFileW(SaveFile(L"keep").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    EXPECT_FALSE(Write(L"keep", L"new"));
    CloseHandle(holder);
    EXPECT_EQ("old", ReadTestFile(SaveFile(L"keep")));
    EXPECT_FALSE(FileExists(SaveFile(L"keep") + L".new"));

    ASSERT_TRUE(WriteTestFile(SaveFile(L"keep") + L".new", "stale half-written temporary"));
    EXPECT_TRUE(Write(L"keep", L"newer"));
    EXPECT_EQ("newer", ReadTestFile(SaveFile(L"keep")));
    EXPECT_FALSE(FileExists(SaveFile(L"keep") + L".new"));
    EXPECT_TRUE(Delete(L"keep"));
}

TEST_F(SaveSlots, ReadOnlySaveIsNeitherReplacedNorDeleted)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine replaces a read-only file with MoveFileExW; Windows refuses";
    ASSERT_TRUE(Write(L"locked", L"old"));
    ASSERT_TRUE(SetFileAttributesW(SaveFile(L"locked").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(Write(L"locked", L"new"));
    EXPECT_FALSE(Delete(L"locked"));
    SetFileAttributesW(SaveFile(L"locked").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("old", ReadTestFile(SaveFile(L"locked")));
}

TEST_F(SaveSlots, UnwritableSavesFolderFailsTheWrite)
{
    // A file where the folder should be: every write below it fails.
    ASSERT_TRUE(WriteTestFile(saves, "not a folder"));
    EXPECT_FALSE(Write(L"slot", L"text"));
    EXPECT_EQ(nullptr, Read(L"slot"));
}

TEST_F(SaveSlots, LongProgramFolderRefusesInsteadOfCutting)
{
    // Two 60-character names that differ only at the end would share one cut path.
    std::wstring longFolder = folder + L"\\" + std::wstring(240 - folder.size(), L'p');
    ASSERT_TRUE(CreateDirectoryW(longFolder.c_str(), nullptr));
    lstrcpynW(g_programDir, longFolder.c_str(), MAX_PATH);
    std::wstring a = std::wstring(59, L'n') + L"a";
    std::wstring b = std::wstring(59, L'n') + L"b";
    EXPECT_FALSE(Write(a, L"first"));
    EXPECT_FALSE(Write(b, L"second"));
    WCHAR path[MAX_PATH] = L"untouched";
    EXPECT_FALSE(SaveSlotPath(path, a.c_str()));
    EXPECT_STREQ(L"untouched", path);
}

// A text whose UTF-8 form is longer than lies reads would be stored and then lost: refused,
// and the old save stays byte for byte. At the limit itself it is stored and read back.
TEST_F(SaveSlots, TextLongerInUtf8ThanLiesReadsIsRefusedAndTheOldSaveKept)
{
    ASSERT_TRUE(Write(L"gross", L"alt"));
    // 69,905,067 euro signs of three bytes each: 209,715,201 bytes, two more than lies reads.
    std::wstring text(69905067, L'\x20AC');
    EXPECT_FALSE(Write(L"gross", text));
    std::string kept = ReadTestFile(SaveFile(L"gross"));
    EXPECT_TRUE(kept == "alt") << "the save now holds " << kept.size() << " bytes";
    EXPECT_EQ((std::set<std::wstring>{L"gross.json"}), FolderNames(saves)) << "nothing else was written";
    // One euro sign less and one letter more: 209,715,199 bytes, the largest save lies reads.
    text.resize(69905066);
    text += L'a';
    ASSERT_TRUE(Write(L"gross", text));
    std::unique_ptr<std::wstring> back = Read(L"gross");
    ASSERT_TRUE(back) << "lies gave null";
    EXPECT_TRUE(*back == text) << back->size() << " units read back";
}

// What the system's own conversion makes of text up to its first zero unit; empty with
// *valid false when it refuses the text (an unpaired surrogate).
std::string SystemUtf8(const std::wstring& text, bool* valid)
{
    std::wstring upToZero(text.c_str());
    *valid = true;
    if (upToZero.empty())
        return "";
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, upToZero.data(), int(upToZero.size()), nullptr, 0,
                                    nullptr, nullptr);
    if (bytes <= 0) {
        *valid = false;
        return "";
    }
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, upToZero.data(), int(upToZero.size()), &out[0], bytes, nullptr,
                        nullptr);
    return out;
}

// The conversion takes sixteen ASCII units at a time and the rest one by one, and it fills
// pieces of SAVE_PIECE_BYTES: every form of a unit, a zero and an unpaired surrogate, at every place
// in and around such a run and across a piece's end, gives the system's bytes or is refused
// as the system refuses it.
TEST_F(SaveSlots, ConversionAgreesWithTheSystemsWhereverAUnitStands)
{
    const std::wstring forms[] = {
        L"\x0080", L"\x00E4", L"\x07FF", L"\x0800", L"\x20AC", L"\xD7FF", L"\xE000", L"\xFFFF",
        L"\xD800\xDC00", L"\xDBFF\xDFFF", L"\xD83D\xDE00",
        std::wstring(1, L'\0'), L"\xD800", L"\xDC00", L"\xDE00\xD83D", L"\x007F",
    };
    std::vector<std::pair<std::string, std::wstring>> texts;
    for (size_t f = 0; f < sizeof forms / sizeof forms[0]; ++f)
        for (size_t at = 0; at <= 34; ++at) {
            std::wstring text(40, L'a');
            for (size_t i = 0; i < text.size(); ++i)
                text[i] = WCHAR(L'0' + i % 40);
            text.insert(at, forms[f]);
            texts.push_back({"form " + std::to_string(f) + " at " + std::to_string(at), text});
        }
    // Across the end of a piece.
    const size_t piece = SAVE_PIECE_BYTES;
    for (size_t shift = 0; shift < 6; ++shift) {
        for (const std::wstring& form : {std::wstring(L"\x20AC"), std::wstring(L"\xD83D\xDE00"), std::wstring(L"\x00E4")}) {
            std::wstring text(piece - 3 + shift, L'x');
            text += form + L"tail";
            texts.push_back({"at a piece's end, shifted " + std::to_string(shift), text});
        }
    }
    texts.push_back({"three-byte forms over several pieces", std::wstring(100000, L'\x20AC') + L"!"});
    std::wstring pairs;
    for (int i = 0; i < 70000; ++i)
        pairs += L"\xD83D\xDE00";
    texts.push_back({"pairs over several pieces", pairs});
    texts.push_back({"unpaired surrogate in a later piece", std::wstring(300000, L'q') + L"\xDC00" + L"end"});
    texts.push_back({"zero in a later piece", std::wstring(300000, L'q') + std::wstring(1, L'\0') + L"\xD800"});
    for (const auto& c : texts) {
        SCOPED_TRACE(c.first);
        ASSERT_TRUE(Write(L"slot", L"old"));
        bool valid = false;
        std::string expected = SystemUtf8(c.second, &valid);
        EXPECT_EQ(valid, Write(L"slot", c.second));
        std::string stored = ReadTestFile(SaveFile(L"slot"));
        EXPECT_TRUE(stored == (valid ? expected : std::string("old")))
            << stored.size() << " bytes stored, " << expected.size() << " expected";
        EXPECT_FALSE(FileExists(SaveFile(L"slot") + L".new"));
    }
}

// Through the dispatch the content's length is its string's own, not counted again: a
// string whose length says three units is stored as those three, and a zero unit within
// the length still ends the text.
TEST_F(SaveSlots, ThroughTheDispatchTheContentsLengthIsItsStrings)
{
    struct Case {
        const char* what;
        std::wstring text;
        UINT saidLength;
        const char* stored; // null: refused
    } cases[] = {
        {"the whole string", L"{\"a\":\"\x00E4\"}", 9, "{\"a\":\"\xC3\xA4\"}"},
        {"shorter than the units before its terminator", L"abcdef", 3, "abc"},
        {"shorter, cutting off an unpaired surrogate", std::wstring(L"ab\xD800", 3), 2, "ab"},
        {"a pair cut in the middle by the length", L"ab\xD83D\xDE00", 3, nullptr},
        {"a zero within the length", std::wstring(L"ok\0\xD800", 4), 4, "ok"},
        {"empty", L"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write(L"slot", L"old"));
        BSTR name = SysAllocString(L"slot");
        BSTR text = SysAllocStringLen(c.text.data(), UINT(c.text.size()));
        ASSERT_NE(nullptr, text);
        // The length lies in the four bytes before the string, in bytes.
        UINT* lengthField = reinterpret_cast<UINT*>(text) - 1;
        *lengthField = c.saidLength * sizeof(WCHAR);
        ASSERT_EQ(c.saidLength, SysStringLen(text));
        VARIANT args[2];
        V_VT(&args[0]) = VT_BSTR;
        V_BSTR(&args[0]) = text;
        V_VT(&args[1]) = VT_BSTR;
        V_BSTR(&args[1]) = name;
        DISPPARAMS params = {args, nullptr, 2, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(S_OK, g_deviceObject.lpVtbl->Invoke(&g_deviceObject, 2, IID_NULL, 0, DISPATCH_METHOD, &params,
                                                      &result, nullptr, nullptr));
        EXPECT_EQ(VT_BOOL, V_VT(&result));
        EXPECT_EQ(c.stored != nullptr, V_BOOL(&result) == VARIANT_TRUE);
        EXPECT_EQ(std::string(c.stored ? c.stored : "old"), ReadTestFile(SaveFile(L"slot")));
        *lengthField = UINT(c.text.size() * sizeof(WCHAR));
        SysFreeString(text);
        SysFreeString(name);
    }
}

// A command's result of the wrong type is reported at the line of the test that called it,
// not inside the helper: lies of a missing save answers null, not a truth value.
void ReadAsTruthValue()
{
    CallBoolCommand(CommandLies, L"missing");
}
const int READ_AS_TRUTH_VALUE_LINE = __LINE__ - 2;

TEST_F(SaveSlots, AWrongResultTypeIsReportedAtTheCallersLine)
{
    EXPECT_NONFATAL_FAILURE(ReadAsTruthValue(), std::string(__FILE__) + ":" + std::to_string(READ_AS_TRUTH_VALUE_LINE) +
                                                    ": called from here");
}

// loesche takes the save and the temporary its own write left when it was killed before its
// replace, and nothing of another save's, however alike the names.
TEST_F(SaveSlots, LoescheRemovesTheSaveAndItsOwnLeftoverOnly)
{
    struct Case {
        const char* what;
        std::set<std::wstring> before;
        bool deleted;
        std::set<std::wstring> after;
    } cases[] = {
        {"a save", {L"slot.json"}, true, {}},
        {"no save", {}, false, {}},
        {"a save and the temporary of its killed write", {L"slot.json", L"slot.json.new"}, true, {}},
        {"only the temporary of a write killed before the first save", {L"slot.json.new"}, false, {}},
        {"other saves and their temporaries stay",
         {L"slot.json", L"other.json", L"other.json.new", L"slot.json.new.json", L"slot.new", L"Slot2.json.new",
          L"slot.json.tmp"},
         true,
         {L"other.json", L"other.json.new", L"slot.json.new.json", L"slot.new", L"Slot2.json.new", L"slot.json.tmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeScratchFolder();
        for (const std::wstring& name : c.before)
            ASSERT_TRUE(WriteTestFile(saves + L"\\" + name, Narrow(name)));
        EXPECT_EQ(c.deleted, Delete(L"slot"));
        EXPECT_EQ(c.after, FolderNames(saves));
        for (const std::wstring& name : c.after)
            EXPECT_EQ(Narrow(name), ReadTestFile(saves + L"\\" + name));
    }
}

// The page's save commands through a real script engine calling the device, as the page's
// script calls them: each call is one command.
class SavePage : public SaveSlots {
protected:
    void SetUp() override
    {
        SaveSlots::SetUp();
        host = ScriptHostCreate(SCRIPT_JSCRIPT);
        ASSERT_NE(nullptr, host);
        ASSERT_TRUE(ScriptHostAddObject(host, L"geraet", &g_deviceObject));
        s_waits.clear();
    }
    void TearDown() override
    {
        g_filePlatform = saved;
        ScriptHostDestroy(host);
    }
    // The expression's value as text: strings as they are, others as JScript's String() gives them.
    std::string Eval(const wchar_t* expression)
    {
        std::wstring code = std::wstring(L"(function(v){return v===null?'<null>':typeof v+':'+String(v);})(") +
                            expression + L")";
        VARIANT value;
        bool ok = ScriptHostEvaluate(host, code.c_str(), &value);
        EXPECT_TRUE(ok) << Narrow(ScriptHostLastError(host));
        std::string text = ok && V_VT(&value) == VT_BSTR ? Narrow(V_BSTR(&value)) : "<not a string>";
        VariantClear(&value);
        return text;
    }
    DWORD Waited() const { return std::accumulate(s_waits.begin(), s_waits.end(), DWORD(0)); }

    // The waits between attempts, each recorded; the first tells a holder that the write met it.
    static VOID WINAPI RecordWait(DWORD milliseconds)
    {
        s_waits.push_back(milliseconds);
        if (s_metHold)
            SetEvent(s_metHold);
        s_realSleep(milliseconds);
    }
    static VOID WINAPI RecordWaitOnly(DWORD milliseconds) { s_waits.push_back(milliseconds); }
    static std::vector<DWORD> s_waits;
    static HANDLE s_metHold;
    static VOID(WINAPI* s_realSleep)(DWORD);

    ScriptHost* host = nullptr;
    FilePlatform saved = g_filePlatform;
};
std::vector<DWORD> SavePage::s_waits;
HANDLE SavePage::s_metHold;
VOID(WINAPI* SavePage::s_realSleep)(DWORD) = Sleep;

// Whether the file system of folder replaces a file with POSIX semantics (Windows 10 1607 and
// later on NTFS); Wine 8 and file systems without it answer ERROR_INVALID_PARAMETER or
// ERROR_NOT_SUPPORTED.
bool PosixRenameAvailable(const std::wstring& folder)
{
    std::wstring from = folder + L"\\posix-probe-from", to = folder + L"\\posix-probe-to";
    if (!WriteTestFile(from, "f") || !WriteTestFile(to, "t"))
        return false;
    HANDLE file = CreateFileW(from.c_str(), DELETE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    bool available = false;
    if (file != INVALID_HANDLE_VALUE) {
        union {
            FILE_RENAME_INFO info;
            BYTE bytes[sizeof(FILE_RENAME_INFO) + MAX_PATH * sizeof(WCHAR)];
        } rename = {};
        DWORD flags = RENAME_FLAG_REPLACE_IF_EXISTS | RENAME_FLAG_POSIX_SEMANTICS;
        memcpy(rename.bytes, &flags, sizeof flags);
        rename.info.FileNameLength = DWORD(to.size() * sizeof(WCHAR));
        memcpy(rename.info.FileName, to.c_str(), (to.size() + 1) * sizeof(WCHAR));
        available = SetFileInformationByHandle(file, FILE_RENAME_INFO_EX_CLASS, &rename, sizeof rename) != FALSE;
        CloseHandle(file);
    }
    DeleteFileW(from.c_str());
    DeleteFileW(to.c_str());
    return available;
}

// A second program (holder_child) holding a file open, as a scanner or an indexer does: it
// holds the file from Start until the given time after the first wait of the write that meets
// it (or after Finish, which waits for its end).
class Holder {
public:
    bool Start(const std::wstring& path, const wchar_t* share, DWORD milliseconds, std::string* why)
    {
        static int s_count;
        std::wstring tag = std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++s_count);
        std::wstring readyName = L"vantorel-holder-ready-" + tag, startName = L"vantorel-holder-start-" + tag;
        ready_ = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
        start_ = CreateEventW(nullptr, TRUE, FALSE, startName.c_str());
        std::wstring commandLine = L"\"" + BesideTestProgram(L"holder_child.exe") + L"\" \"" + path + L"\" " + share +
                                   L" " + std::to_wstring(milliseconds) + L" " + readyName + L" " + startName;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        if (!ready_ || !start_ ||
            !CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_)) {
            *why = "the holder did not start: " + std::to_string(GetLastError());
            return false;
        }
        HANDLE either[2] = {ready_, process_.hProcess};
        if (WaitForMultipleObjects(2, either, FALSE, 30000) != WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process_.hProcess, &code);
            *why = "the holder did not open the file (exit code " + std::to_string(code) + ")";
            return false;
        }
        return true;
    }
    HANDLE MetHold() const { return start_; }
    DWORD Finish()
    {
        DWORD code = 1;
        if (process_.hProcess) {
            SetEvent(start_);
            WaitForSingleObject(process_.hProcess, 60000);
            GetExitCodeProcess(process_.hProcess, &code);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
            process_ = {};
        }
        return code;
    }
    ~Holder()
    {
        if (process_.hProcess)
            TerminateProcess(process_.hProcess, 9);
        Finish();
        if (ready_)
            CloseHandle(ready_);
        if (start_)
            CloseHandle(start_);
    }

private:
    PROCESS_INFORMATION process_ = {};
    HANDLE ready_ = nullptr, start_ = nullptr;
};

// Another program that looks at the save for 300 ms while the page saves (without any sharing,
// or for reading and deleting as scanners open files) delays the save, which then holds the new
// content with nothing left beside it; one that holds it for 3 s outlasts the waits, and the
// save is refused with its old content whole. Where the system replaces with POSIX semantics,
// a holder that lets the file be deleted does not block the save at all.
TEST_F(SavePage, AnotherProgramsShortLookDelaysTheSaveAndALongHoldRefusesIt)
{
    const bool posix = PosixRenameAvailable(saves);
    struct Case {
        const char* what;
        const wchar_t* share;
        DWORD hold;
        bool written, waits;
    } cases[] = {
        {"held without sharing for 300 ms", L"none", 300, true, true},
        {"held without sharing for 3 s", L"none", 3000, false, true},
        {"held for reading and deleting for 300 ms", L"read-delete", 300, true, !posix},
        {"held for reading and deleting for 3 s", L"read-delete", 3000, posix, !posix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ("boolean:true", Eval(L"geraet.schreibe('slot', 'old')"));
        Holder holder;
        std::string why;
        ASSERT_TRUE(holder.Start(SaveFile(L"slot"), c.share, c.hold, &why)) << why;
        s_waits.clear();
        s_metHold = holder.MetHold();
        g_filePlatform.Sleep = RecordWait;
        std::string written = Eval(L"geraet.schreibe('slot', 'new')");
        g_filePlatform = saved;
        s_metHold = nullptr;
        EXPECT_EQ(c.written ? "boolean:true" : "boolean:false", written);
        EXPECT_EQ(c.waits, !s_waits.empty()) << "waited " << Waited() << " ms in " << s_waits.size() << " waits";
        if (!c.written) {
            EXPECT_EQ(size_t(TRANSIENT_RETRIES), s_waits.size());
            EXPECT_EQ(1375u, Waited());
        }
        EXPECT_EQ(0u, holder.Finish()) << "the holder failed";
        EXPECT_EQ(c.written ? "new" : "old", ReadTestFile(SaveFile(L"slot")));
        EXPECT_EQ(c.written ? "string:new" : "string:old", Eval(L"geraet.lies('slot')"));
        EXPECT_EQ(std::set<std::wstring>{L"slot.json"}, FolderNames(saves)) << "something left beside the save";
    }
}

// A scanner or an indexer holding the save open, letting it be read and deleted, does not
// keep the page from saving: the replace goes through at once, while the holder still has it.
TEST_F(SavePage, ASaveHeldForReadingAndDeletingIsReplacedAtOnce)
{
    if (RunningUnderWine())
        GTEST_SKIP() << "Wine 8 has no replace with POSIX semantics (it answers FileRenameInfoEx with "
                        "ERROR_INVALID_PARAMETER), so a save another process holds open blocks the replace "
                        "until it is closed";
    if (!PosixRenameAvailable(saves))
        GTEST_SKIP() << "the file system of " << Narrow(saves) << " has no replace with POSIX semantics";
    ASSERT_EQ("boolean:true", Eval(L"geraet.schreibe('slot', 'old')"));
    Holder holder;
    std::string why;
    ASSERT_TRUE(holder.Start(SaveFile(L"slot"), L"read-delete", 0, &why)) << why;
    g_filePlatform.Sleep = RecordWait;
    EXPECT_EQ("boolean:true", Eval(L"geraet.schreibe('slot', 'new')"));
    g_filePlatform = saved;
    EXPECT_TRUE(s_waits.empty()) << "waited " << Waited() << " ms";
    EXPECT_EQ("new", ReadTestFile(SaveFile(L"slot"))) << "while the holder still has the old one open";
    EXPECT_EQ("string:new", Eval(L"geraet.lies('slot')"));
    EXPECT_EQ(std::set<std::wstring>{L"slot.json"}, FolderNames(saves));
    EXPECT_EQ(0u, holder.Finish());
    EXPECT_EQ(std::set<std::wstring>{L"slot.json"}, FolderNames(saves));
}

// Refuses the first s_openRefusals opens and every replace, as programs holding both the
// temporary and the save would.
int s_openRefusals;
HANDLE WINAPI RefusedOpen(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                          DWORD flags, HANDLE model)
{
    if (s_openRefusals > 0) {
        --s_openRefusals;
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(path, access, share, security, disposition, flags, model);
}
BOOL WINAPI RefusedMove(LPCWSTR, LPCWSTR, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}
BOOL WINAPI RefusedRename(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size)
{
    if (kind == FileRenameInfo || kind == FILE_RENAME_INFO_EX_CLASS) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return SetFileInformationByHandle(file, kind, information, size);
}

// The waits of one command add up to 1.5 s at most, whatever it opens and replaces: an open
// refused ten times and a replace refused for good give up there, and the next command of
// the page has its own time again.
TEST_F(SavePage, OneCommandWaitsASecondAndAHalfAtMost)
{
    ASSERT_EQ("boolean:true", Eval(L"geraet.schreibe('slot', 'old')"));
    g_filePlatform.Sleep = RecordWaitOnly;
    g_filePlatform.CreateFileW = RefusedOpen;
    g_filePlatform.MoveFileExW = RefusedMove;
    g_filePlatform.SetFileInformationByHandle = RefusedRename;
    s_openRefusals = 10;
    EXPECT_EQ("boolean:false", Eval(L"geraet.schreibe('slot', 'new')"));
    EXPECT_EQ(DWORD(TRANSIENT_WAIT_MS), Waited()) << "in " << s_waits.size() << " waits";
    EXPECT_EQ(0, s_openRefusals);
    s_waits.clear();
    s_openRefusals = 10;
    g_filePlatform.MoveFileExW = saved.MoveFileExW;
    g_filePlatform.SetFileInformationByHandle = saved.SetFileInformationByHandle;
    EXPECT_EQ("boolean:true", Eval(L"geraet.schreibe('slot', 'newer')"));
    EXPECT_EQ(1375u, Waited()) << "the second command waited its own ten times";
    g_filePlatform = saved;
    EXPECT_EQ("string:newer", Eval(L"geraet.lies('slot')"));
    EXPECT_EQ(std::set<std::wstring>{L"slot.json"}, FolderNames(saves));
}

} // namespace
