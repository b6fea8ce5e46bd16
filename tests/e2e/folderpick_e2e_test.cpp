// The real program's folder dialog (Wine's own Common Item Dialog here), driven from the
// test as a user would: cancel, a chosen folder, a second ordner, a close while it is open.
#include <gtest/gtest.h>

#include <vector>

#include "program_run.h"
#include "scratch.h"

namespace {

// Each test runs on both page engines.
ENGINE_SUITE(FolderDialog);

// The name box of the dialog (the number the system's file dialogs give it).
const int kFileNameEdit = 1152;
const char kFolderHook[] = "ExecuteScript window.ordnerDa&&ordnerDa()";
const char kCloseHook[] = "ExecuteScript window.ruhe&&ruhe()";

void Press(HWND dialog, int button)
{
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

// Types a folder path into the dialog's name box, as a user picks a folder by its path.
void TypePath(HWND dialog, const std::wstring& path)
{
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(GetDlgItem(dialog, kFileNameEdit), WM_SETTEXT, 0,
                                    reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, 5000, &answer));
}

// A game folder for the dialog to choose, and the page that asks for it.
struct DialogRun {
    ProgramRun run;
    std::wstring source;

    explicit DialogRun(const std::string& page, const char* ruhe = "function ruhe() { log('ruhe'); }\n")
    {
        source = run.PathOf(L"Quelle");
        EXPECT_TRUE(WriteTestFile(source + L"\\WOKRU.EXE", "MZ windows edition"));
        EXPECT_TRUE(WriteTestFile(source + L"\\SHARED.DAT", "shared data"));
        run.WritePage("function ordnerDa() { log('ordnerDa ' + geraet.dateien()); }\n" + std::string(ruhe) + page);
    }
    // A normal start (not test mode), so that ordner shows the real dialog.
    bool Start() { return run.Start(L"", {{L"VANTOREL_TEST", L""}}); }
    bool Imported() const { return FileExists(run.PathOf(L"Game\\windows\\WOKRU.EXE")); }
};

TEST_P(FolderDialog, CancelImportsNothingAndRunsNoOrdnerDa)
{
    DialogRun d("log('ordner ' + geraet.ordner());\n");
    ASSERT_TRUE(d.Start());
    EXPECT_EQ("page ordner true", d.run.WaitForLog("page ordner ")) << d.run.LogText();
    HWND dialog = WaitForDialog(d.run.ProcessId());
    ASSERT_NE(nullptr, dialog) << d.run.LogText();
    EXPECT_EQ(d.run.MainWindow(), GetWindow(dialog, GW_OWNER)) << "the main window owns the dialog";
    TypePath(dialog, d.source);
    Press(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForNoDialog(d.run.ProcessId()));
    Sleep(500);
    EXPECT_EQ(0u, d.run.CountLog(kFolderHook)) << d.run.LogText();
    EXPECT_FALSE(d.Imported());
    d.run.CloseAndExpectExitZero();
}

TEST_P(FolderDialog, ChosenFolderIsImportedThenOrdnerDaRuns)
{
    DialogRun d("geraet.ordner();\n");
    ASSERT_TRUE(d.Start());
    HWND dialog = WaitForDialog(d.run.ProcessId());
    ASSERT_NE(nullptr, dialog) << d.run.LogText();
    TypePath(dialog, d.source);
    Press(dialog, IDOK);
    std::string done = d.run.WaitForLog("page ordnerDa");
    ASSERT_NE("", done) << d.run.LogText();
    EXPECT_NE(std::string::npos, done.find("WOKRU.EXE")) << done;
    EXPECT_EQ("MZ windows edition", ReadTestFile(d.run.PathOf(L"Game\\windows\\WOKRU.EXE")));
    EXPECT_EQ("shared data", ReadTestFile(d.run.PathOf(L"Game\\windows\\SHARED.DAT")));
    EXPECT_EQ(1u, d.run.CountLog(kFolderHook)) << d.run.LogText();
    EXPECT_TRUE(WaitForNoDialog(d.run.ProcessId()));
    d.run.CloseAndExpectExitZero();
}

// A double click on the page's import button: the second ordner answers true and opens nothing.
TEST_P(FolderDialog, SecondOrdnerWhileOpenOpensNothing)
{
    DialogRun d("log('ordner ' + geraet.ordner() + ' ' + geraet.ordner());\n");
    ASSERT_TRUE(d.Start());
    EXPECT_EQ("page ordner true true", d.run.WaitForLog("page ordner ")) << d.run.LogText();
    HWND dialog = WaitForDialog(d.run.ProcessId());
    ASSERT_NE(nullptr, dialog) << d.run.LogText();
    Sleep(1000);
    EXPECT_EQ(1u, ProcessDialogs(d.run.ProcessId()).size()) << "one dialog at a time";
    Press(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForNoDialog(d.run.ProcessId()));
    Sleep(1000);
    EXPECT_TRUE(ProcessDialogs(d.run.ProcessId()).empty()) << "the second ordner was not kept for later";
    EXPECT_EQ(0u, d.run.CountLog(kFolderHook)) << d.run.LogText();
    d.run.CloseAndExpectExitZero();
}

// ordner behind ende: the close has begun, and a dialog now would have its owner destroyed
// under it by the close timer.
TEST_P(FolderDialog, OrdnerWhileClosingOpensNothing)
{
    DialogRun d("log('ende ' + geraet.ende() + ' ordner ' + geraet.ordner());\n",
                "function ruhe() { log('ruhe'); testbrowser.hold(); }\n");
    ASSERT_TRUE(d.Start());
    EXPECT_EQ("page ende true ordner true", d.run.WaitForLog("page ende")) << d.run.LogText();
    ASSERT_NE("", d.run.WaitForLog("page ruhe")) << d.run.LogText();
    HWND dialog = WaitForDialog(d.run.ProcessId(), 2000);
    EXPECT_EQ(nullptr, dialog) << "a folder dialog opened while the window was closing";
    DWORD code = 12345;
    ASSERT_TRUE(d.run.Wait(&code)) << d.run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_EQ(0u, d.run.CountLog(kFolderHook)) << d.run.LogText();
}

// A close while the dialog is open, from the page (ende) or the user: the dialog ends as
// cancelled, then the close runs as usual; no import and no ordnerDa after it.
TEST_P(FolderDialog, CloseWhileOpenCancelsTheDialogThenCloses)
{
    const struct {
        const char* name;
        const char* page;
        bool userCloses; // else the page's ende, posted right behind its ordner
    } cases[] = {
        {"ende from the page", "geraet.ordner();\ngeraet.ende();\n", false},
        {"the user's close", "geraet.ordner();\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook holds the close for the whole timeout: time to see whether the dialog
        // is still open while the close runs.
        DialogRun d(c.page, "function ruhe() { log('ruhe'); testbrowser.hold(); }\n");
        ASSERT_TRUE(d.Start());
        if (c.userCloses) {
            HWND dialog = WaitForDialog(d.run.ProcessId());
            ASSERT_NE(nullptr, dialog) << d.run.LogText();
            // What OK would import now, had the close not cancelled the dialog.
            TypePath(dialog, d.source);
            HWND window = d.run.MainWindow();
            ASSERT_NE(nullptr, window);
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        ASSERT_NE("", d.run.WaitForLog("page ruhe")) << d.run.LogText();
        Sleep(300);
        EXPECT_TRUE(ProcessDialogs(d.run.ProcessId()).empty()) << "the dialog is still open while the window closes";
        DWORD code = 12345;
        ASSERT_TRUE(d.run.Wait(&code)) << d.run.LogText();
        EXPECT_EQ(0u, code);
        EXPECT_EQ(1u, d.run.CountLog(kCloseHook)) << d.run.LogText();
        EXPECT_EQ(1u, d.run.CountLog("page ruhe")) << d.run.LogText();
        EXPECT_EQ(0u, d.run.CountLog(kFolderHook)) << d.run.LogText();
        EXPECT_EQ(1u, d.run.CountLog("Close")) << d.run.LogText();
        EXPECT_FALSE(d.Imported());
    }
}

// A logoff while the dialog is open: the page's hook saves, the dialog ends as cancelled,
// and nothing is imported.
TEST_P(FolderDialog, LogoffWhileOpenCancelsTheDialog)
{
    DialogRun d("geraet.ordner();\n", "function ruhe() { log('ruhe ' + geraet.schreibe('abmelden', 'ja')); }\n");
    ASSERT_TRUE(d.Start());
    HWND dialog = WaitForDialog(d.run.ProcessId());
    ASSERT_NE(nullptr, dialog) << d.run.LogText();
    TypePath(dialog, d.source);
    HWND window = d.run.MainWindow();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000, &answer));
    EXPECT_EQ(static_cast<DWORD_PTR>(TRUE), answer);
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer));
    EXPECT_EQ("page ruhe true", d.run.WaitForLog("page ruhe", 0)) << d.run.LogText();
    EXPECT_EQ("ja", ReadTestFile(d.run.PathOf(L"Saves\\abmelden.json")));
    EXPECT_TRUE(WaitForNoDialog(d.run.ProcessId(), 3000)) << "the dialog stays open after the logoff";
    Sleep(500);
    EXPECT_EQ(0u, d.run.CountLog(kFolderHook)) << d.run.LogText();
    EXPECT_FALSE(d.Imported());
}

// The Restart Manager's close while the dialog is open: the dialog is cancelled, then the
// program closes in order, with the one ruhe of the close.
TEST_P(FolderDialog, RestartManagerCloseWhileOpenCancelsTheDialogThenCloses)
{
    DialogRun d("geraet.ordner();\n");
    ASSERT_TRUE(d.Start());
    HWND dialog = WaitForDialog(d.run.ProcessId());
    ASSERT_NE(nullptr, dialog) << d.run.LogText();
    TypePath(dialog, d.source);
    HWND window = d.run.MainWindow();
    DWORD_PTR answer = 0;
    ASSERT_TRUE(
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 5000, &answer));
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_NORMAL, 10000, &answer);
    DWORD code = 12345;
    ASSERT_TRUE(d.run.Wait(&code)) << d.run.LogText();
    EXPECT_EQ(0u, code);
    EXPECT_EQ(1u, d.run.CountLog(kCloseHook)) << d.run.LogText();
    EXPECT_EQ(1u, d.run.CountLog("Close")) << d.run.LogText();
    EXPECT_EQ(0u, d.run.CountLog(kFolderHook)) << d.run.LogText();
    EXPECT_FALSE(d.Imported());
    EXPECT_EQ("window", ReadTestFile(d.run.PathOf(L"Saves\\window.txt")));
}

// vollbild while the dialog is open changes the window only after the dialog has closed.
TEST_P(FolderDialog, FullscreenToggleWhileOpenWaitsForTheDialog)
{
    DialogRun d("geraet.ordner();\nlog('vollbild ' + geraet.vollbild());\n");
    ASSERT_TRUE(d.Start());
    EXPECT_EQ("page vollbild true", d.run.WaitForLog("page vollbild")) << d.run.LogText();
    HWND dialog = WaitForDialog(d.run.ProcessId());
    ASSERT_NE(nullptr, dialog) << d.run.LogText();
    HWND window = d.run.MainWindow();
    Sleep(1000);
    EXPECT_FALSE(CoversItsMonitor(window)) << "the owner changed under its dialog";
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CAPTION);
    Press(dialog, IDCANCEL);
    ASSERT_TRUE(WaitForNoDialog(d.run.ProcessId()));
    DWORD start = GetTickCount();
    while (!CoversItsMonitor(window) && GetTickCount() - start < 5000)
        Sleep(20);
    EXPECT_TRUE(CoversItsMonitor(window)) << "the toggle takes effect after the dialog";
    d.run.CloseAndExpectExitZero();
}

} // namespace
