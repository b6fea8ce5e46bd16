// The fatal error box, shown by a child process and read and closed from here.
#include <gtest/gtest.h>

#include <string>

#include "message_box.h"
#include "scratch.h"

namespace {

const DWORD BOX_TIMEOUT_MS = 15000;

struct Message {
    const char* name;
    const char* german;
    const char* english;
};

// The texts as the user must see them, typed out here independently of the program's constants.
const Message MESSAGES[] = {
    {"FATAL_NO_WRITABLE_FOLDER",
     u8"Das Programm braucht einen Ordner, in den es schreiben darf. Bitte entpacken Sie es zum Beispiel unter „Dokumente“.",
     "The program needs a folder it can write to. Please unpack it, for example, in Documents."},
    {"FATAL_LOADER_MISSING", "WebView2Loader.dll fehlt. Bitte entpacken Sie das ganze ZIP.",
     "WebView2Loader.dll is missing. Please unpack the whole ZIP."},
    {"FATAL_RUNTIME_MISSING",
     u8"Es fehlt die „Microsoft Edge WebView2 Runtime“. Sie gehört zu Windows 11; für Windows 10 gibt es sie kostenlos bei Microsoft.",
     "The \"Microsoft Edge WebView2 Runtime\" is missing. It is part of Windows 11; for Windows 10 it is a free "
     "download from Microsoft."},
    {"FATAL_BROWSER_NOT_STARTED", u8"Die Anzeige (WebView2) ließ sich nicht starten.",
     "The display (WebView2) could not be started."},
    {"FATAL_RUNTIME_OUTDATED", "Bitte aktualisieren Sie die Microsoft Edge WebView2 Runtime.",
     "Please update the Microsoft Edge WebView2 Runtime."},
    {"FATAL_BROWSER_CRASHED", u8"Die Anzeige ist abgestürzt. Bitte starten Sie das Programm neu.",
     "The display has crashed. Please start the program again."},
    {"FATAL_PAGE_MISSING",
     u8"Die Seite des Spiels fehlt: www\\index.html. Bitte legen Sie den Ordner „www“ der Browser-Ausgabe des Spiels "
     u8"neben das Programm.",
     "The game's page is missing: www\\index.html. Please put the folder \"www\" of the game's browser edition beside "
     "the program."},
};

// A copy of fatal_child in the test's own scratch folder: a child started with a locale of
// its own is recognised by its program file, which no other test may run at the same time.
std::wstring ChildProgram()
{
    static std::wstring copy;
    if (copy.empty()) {
        copy = MakeScratchFolder(false) + L"\\fatal_child.exe";
        EXPECT_TRUE(CopyFileW(BesideTestProgram(L"fatal_child.exe").c_str(), copy.c_str(), FALSE))
            << "error " << GetLastError();
    }
    return copy;
}

// Windows takes the UI language from the user's settings, not from a process's environment:
// there only the cases of the machine's own language can run.
bool UiLanguageCanBeChosen()
{
    return RunningUnderWine();
}

bool MachineIsGerman()
{
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN;
}

struct Outcome {
    DWORD childId = 0;
    bool boxFound = false;
    MessageBoxContent box;
    bool ended = false;
    DWORD exitCode = 0;
};

// Runs fatal_child with the pair and the Unix locale (Wine's UI language follows it),
// reads the box, closes it the given way and waits for the end.
Outcome RunFatalChild(const std::string& pair, const std::wstring& locale, MessageBoxPress press,
                      bool owned = false)
{
    Outcome outcome;
    ChildProcess child;
    std::wstring line = L"\"" + ChildProgram() + L"\" " + Widen(pair) + (owned ? L" owned" : L"");
    if (!StartChild(line, {{L"LC_ALL", locale}, {L"LANG", locale}}, L"", &child))
        return outcome;
    outcome.childId = child.id;
    outcome.boxFound = ReadAndPressMessageBox(child.id, BOX_TIMEOUT_MS, press, &outcome.box);
    outcome.ended = WaitChild(&child, BOX_TIMEOUT_MS, &outcome.exitCode);
    return outcome;
}

void ExpectFatalBox(const Outcome& outcome, const std::string& text)
{
    ASSERT_TRUE(outcome.boxFound) << "no message box appeared";
    EXPECT_EQ("Vantorel", Narrow(outcome.box.caption));
    EXPECT_EQ(text, Narrow(outcome.box.text));
    EXPECT_EQ(ICON_ERROR, outcome.box.icon) << "icon seen: " << MessageBoxIconName(outcome.box.icon);
    ASSERT_EQ(1u, outcome.box.buttons.size()) << "buttons: " << outcome.box.buttons.size();
    EXPECT_EQ("OK", Narrow(outcome.box.buttons[0]));
    EXPECT_FALSE(outcome.box.exStyle & WS_EX_TOPMOST) << "extended style " << std::hex << outcome.box.exStyle;
    EXPECT_TRUE(outcome.ended) << "the process did not end after the box was closed";
    EXPECT_EQ(1u, outcome.exitCode);
}

TEST(FatalError, ShowsEveryMessageInGermanForAGermanUiLanguage)
{
    if (!UiLanguageCanBeChosen() && !MachineIsGerman())
        GTEST_SKIP() << "the UI language of this Windows is not German and cannot be changed for one process";
    for (const Message& message : MESSAGES) {
        SCOPED_TRACE(message.name);
        ExpectFatalBox(RunFatalChild(message.name, L"de_DE.UTF-8", PRESS_OK), message.german);
    }
}

TEST(FatalError, ShowsEveryMessageInEnglishForAnyOtherUiLanguage)
{
    if (!UiLanguageCanBeChosen() && MachineIsGerman())
        GTEST_SKIP() << "the UI language of this Windows is German and cannot be changed for one process";
    for (const Message& message : MESSAGES) {
        SCOPED_TRACE(message.name);
        ExpectFatalBox(RunFatalChild(message.name, L"en_US.UTF-8", PRESS_OK), message.english);
    }
}

TEST(FatalError, TheUiLanguageDecidesForEveryRegion)
{
    if (!UiLanguageCanBeChosen())
        GTEST_SKIP() << "Windows cannot give one process another UI language";
    struct Case {
        const wchar_t* locale;
        DWORD uiLanguage; // what the child must see, to prove the locale took effect
        bool german;
    };
    const Case cases[] = {
        {L"de_DE.UTF-8", 0x0407, true}, {L"de_AT.UTF-8", 0x0C07, true}, {L"de_CH.UTF-8", 0x0807, true},
        {L"fr_FR.UTF-8", 0x040C, false}, {L"en_US.UTF-8", 0x0409, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.locale));
        ChildProcess probe;
        ASSERT_TRUE(StartChild(L"\"" + ChildProgram() + L"\" language", {{L"LC_ALL", c.locale}, {L"LANG", c.locale}}, L"",
                               &probe));
        WCHAR seenName[64];
        wsprintfW(seenName, L"VantorelLanguageProbe-%lu", probe.id);
        HANDLE seen = CreateEventW(nullptr, TRUE, FALSE, seenName);
        ASSERT_NE(nullptr, seen);
        SetEvent(seen);
        DWORD language = 0;
        ASSERT_TRUE(WaitChild(&probe, BOX_TIMEOUT_MS, &language));
        CloseHandle(seen);
        EXPECT_EQ(c.uiLanguage, language) << "UI language seen by the child: 0x" << std::hex << language;
        const Message& message = MESSAGES[5];
        ExpectFatalBox(RunFatalChild(message.name, c.locale, PRESS_OK), c.german ? message.german : message.english);
    }
}

// A machine whose regional format is of another language than its UI (an English Windows set
// to German formats, say) shows the UI language's text. Wine takes both from the one Unix
// locale and cannot set them apart, so only such a Windows machine runs this case.
TEST(FatalError, TheUiLanguageDecidesWhereTheRegionalFormatDiffers)
{
    LANGID ui = PRIMARYLANGID(GetUserDefaultUILanguage());
    LANGID region = PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID()));
    WCHAR regionName[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(GetUserDefaultLocaleName(regionName, LOCALE_NAME_MAX_LENGTH), 0);
    LANGID regionByName = PRIMARYLANGID(LANGIDFROMLCID(LocaleNameToLCID(regionName, 0)));
    if (ui == region && ui == regionByName)
        GTEST_SKIP() << "the UI language and the regional format (" << Narrow(regionName)
                     << ") are of one language here" << (RunningUnderWine() ? "; Wine cannot set them apart" : "");
    bool german = ui == LANG_GERMAN;
    const Message& message = MESSAGES[1];
    ExpectFatalBox(RunFatalChild(message.name, L"", PRESS_OK), german ? message.german : message.english);
}

TEST(FatalError, EndsWithExitCodeOneHoweverTheBoxIsClosed)
{
    struct Case {
        const char* name;
        MessageBoxPress press;
    };
    const Case cases[] = {{"OK button", PRESS_OK}, {"Escape", PRESS_ESCAPE}, {"close button", PRESS_CLOSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = RunFatalChild("FATAL_LOADER_MISSING", L"en_US.UTF-8", c.press);
        ASSERT_TRUE(outcome.boxFound);
        EXPECT_TRUE(outcome.ended) << "the process did not end";
        EXPECT_EQ(1u, outcome.exitCode);
    }
}

TEST(FatalError, TheBoxIsOwnedByTheMainWindowOnceItExists)
{
    Outcome before = RunFatalChild("FATAL_LOADER_MISSING", L"en_US.UTF-8", PRESS_OK);
    ASSERT_TRUE(before.boxFound);
    EXPECT_EQ(nullptr, before.box.owner) << "a box before the main window has no owner";

    Outcome after = RunFatalChild("FATAL_BROWSER_CRASHED", L"en_US.UTF-8", PRESS_OK, true);
    ASSERT_TRUE(after.boxFound);
    ASSERT_NE(nullptr, after.box.owner) << "a box after the main window exists is owned by it";
    EXPECT_EQ(after.childId, after.box.ownerProcess) << "the owner belongs to another process";
    EXPECT_EQ("Vantorel", Narrow(after.box.ownerText)) << "owner is not the child's main window";
    EXPECT_EQ(1u, after.exitCode);
}

} // namespace
