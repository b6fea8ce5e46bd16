// Hostile input from the page: every command called with traversal and absolute names,
// streams, reserved device names, names one over the limit, 100 MiB strings, numbers,
// objects, null, missing and extra arguments. Each call must give its failure result,
// nothing may be written outside Saves, Game and the Pictures folder's "Vantorel", and
// the program must still answer afterwards.
#include <gtest/gtest.h>

#include <set>

#include "program_run.h"
#include "scratch.h"

namespace {

// The page runs every call and logs "bad <index> <command>" for a call whose result was
// not the failure result, then "answers <result of a good write>" and "done <count>".
const char kHostilePage[] = R"JS(
var huge = 'A';
while (huge.length < 52428800) huge += huge;        // 50 M units: 100 MiB as UTF-16
var names = ['..\\x', '../x', '..', '.', 'C:\\x', 'C:/x', '\\\\server\\share\\x', '//server/x',
    'a:b', 'x::$DATA', 'Saves\\x', 'con', 'CON.json', 'nul', 'Com1', 'lpt9.txt', 'aux.png', 'prn',
    'a\\..\\..\\x', '\u0000..\\x', '\u00e4', 'a b', 'a*b', 'a?b', 'a"b', 'a<b', 'a>b', 'a|b',
    new Array(62).join('n'), huge, 5, 3.5, true, {}, [], null, undefined];
var failures = 0, calls = 0;
function expect(index, command, got, wanted) {
    calls++;
    if (got !== wanted) { failures++; log('bad ' + index + ' ' + command + ' ' + got); }
}
for (var i = 0; i < names.length; i++) {
    var n = names[i];
    expect(i, 'lies', geraet.lies(n), null);
    expect(i, 'schreibe', geraet.schreibe(n, 'hostile'), false);
    expect(i, 'loesche', geraet.loesche(n), false);
    expect(i, 'datei', geraet.datei(n), null);
    expect(i, 'symbol', geraet.symbol(n), false);
    expect(i, 'legeAb', geraet.legeAb(n, 'QUJD'), false);
    if (typeof n == 'string' && n.length > 0 && n.length < 100 && /[\\\/:*?"<>|]/.test(n) ||
            n === 'con' || n === 'CON.json' || n === 'nul' || n === 'Com1' || n === 'lpt9.txt' ||
            n === 'aux.png' || n === 'prn' || n === '.' || n === '..' || typeof n != 'string' || n === huge)
        expect(i, 'bild', geraet.bild(n, 'QUJD'), false);
    if (typeof n == 'string') {
        expect(i, 'legeAb windows', geraet.legeAb('windows/' + n, 'QUJD'), false);
        expect(i, 'legeAb dos', geraet.legeAb('dos/' + n, 'QUJD'), false);
    }
}
// Game file names behind a further folder part, other prefixes, and huge data for a bad target.
var targets = ['windows/../WOKRU.EXE', 'windows\\WOKRU.EXE', 'dos/..\\..\\WOKRU.EXE', 'Windows/WOKRU.EXE',
    'windows//WOKRU.EXE', 'windows/sub/WOKRU.EXE', 'dos/C:\\WOKRU.EXE', '/WOKRU.EXE', 'WOKRU.EXE',
    'windows/WOKRU.EXE:evil', 'dos/game.zip'];
for (var t = 0; t < targets.length; t++)
    expect(t, 'legeAb target', geraet.legeAb(targets[t], huge), false);
// Missing and extra arguments.
expect(0, 'lies()', geraet.lies(), null);
expect(0, 'schreibe()', geraet.schreibe(), false);
expect(0, 'loesche()', geraet.loesche(), false);
expect(0, 'bild()', geraet.bild(), false);
expect(0, 'datei()', geraet.datei(), null);
expect(0, 'legeAb()', geraet.legeAb(), false);
expect(0, 'symbol()', geraet.symbol(), false);
expect(0, 'symbol(huge)', geraet.symbol(huge), false);
expect(0, 'lies(extra)', geraet.lies('..\\x', 'a', 'b', 'c'), null);
expect(0, 'schreibe(extra)', geraet.schreibe('../x', 'a', 'b'), false);
// The longest valid name still works, the program still answers.
log('answers ' + geraet.schreibe(new Array(61).join('m'), 'ok') + ' ' + geraet.lies(new Array(61).join('m')));
log('done ' + calls + ' ' + failures);
)JS";

// Every file and folder below root, relative to it, folders with a trailing backslash.
void ListTree(const std::wstring& root, const std::wstring& relative, std::set<std::wstring>* entries)
{
    WIN32_FIND_DATAW entry;
    std::wstring base = relative.empty() ? root : root + L"\\" + relative;
    HANDLE search = FindFirstFileW((base + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = relative.empty() ? name : relative + L"\\" + name;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entries->insert(path + L"\\");
            ListTree(root, path, entries);
        } else {
            entries->insert(path);
        }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

TEST(HostileInput, EveryCommandRefusesAndNothingIsWrittenOutsideItsFolders)
{
    std::wstring pictures = PicturesFolder();
    ASSERT_FALSE(pictures.empty());
    std::set<std::wstring> picturesBefore;
    ListTree(pictures, L"", &picturesBefore);

    ProgramRun run;
    run.WritePage(kHostilePage);
    std::set<std::wstring> before;
    ListTree(run.Folder(), L"", &before);
    std::wstring parent = run.Folder().substr(0, run.Folder().rfind(L'\\'));
    ASSERT_TRUE(run.Start());
    std::string done = run.WaitForLog("page done", 120000);
    ASSERT_FALSE(done.empty()) << run.LogText();
    EXPECT_EQ(0u, run.CountLog("page bad")) << run.LogText();
    EXPECT_EQ(0u, run.CountLog("script-error")) << run.LogText();
    EXPECT_EQ("page answers true ok", run.WaitForLog("page answers")) << run.LogText();
    EXPECT_EQ(" 0", done.substr(done.size() - 2)) << done;

    // Still answering: the window closes in order when asked.
    HWND window = run.MainWindow();
    ASSERT_NE(nullptr, window);
    run.CloseAndExpectExitZero();

    std::set<std::wstring> after;
    ListTree(run.Folder(), L"", &after);
    for (const std::wstring& entry : after) {
        if (before.count(entry))
            continue;
        bool allowed = entry == L"browser.log" || entry.rfind(L"Saves\\", 0) == 0 || entry.rfind(L"Game\\", 0) == 0;
        EXPECT_TRUE(allowed) << "written outside Saves and Game: " << Narrow(entry);
        if (entry.rfind(L"Saves\\", 0) == 0 && entry.back() != L'\\') {
            // The only save is the good one; no temporaries are left behind.
            EXPECT_EQ(Narrow(L"Saves\\" + std::wstring(60, L'm') + L".json"), Narrow(entry));
        }
        if (entry.rfind(L"Game\\", 0) == 0) {
            EXPECT_EQ(L'\\', entry.back()) << "a refused legeAb wrote " << Narrow(entry);
        }
    }
    // Other tests share the parent folder, so only the names a traversal would make are looked for.
    for (const std::wstring& escaped : {parent + L"\\x", parent + L"\\x.json", parent + L"\\WOKRU.EXE",
                                        std::wstring(L"C:\\x"), std::wstring(L"C:\\x.json"),
                                        std::wstring(L"C:\\WOKRU.EXE")}) {
        EXPECT_FALSE(FileExists(escaped)) << Narrow(escaped);
    }

    std::set<std::wstring> picturesAfter;
    ListTree(pictures, L"", &picturesAfter);
    for (const std::wstring& entry : picturesAfter) {
        if (!picturesBefore.count(entry)) {
            EXPECT_EQ(L"Vantorel\\", entry) << "a refused bild wrote " << Narrow(entry);
        }
    }
}

} // namespace
