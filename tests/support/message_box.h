// Child processes and their message boxes, for tests that watch a program end.
//
//   ChildProcess child;
//   ASSERT_TRUE(StartChild(L"\"" + folder + L"\\Vantorel.exe\" --window",
//                          {{L"VANTOREL_TEST", L"1"}, {L"LC_ALL", L"de_DE.UTF-8"}}, folder, &child));
//   HWND box = FindMessageBox(child.id, 10000);   // null: no box appeared in time
//   MessageBoxContent content = ReadMessageBox(box); // caption, text, icon, buttons, owner
//   PressMessageBox(box, PRESS_OK);                // or PRESS_ESCAPE, PRESS_CLOSE
//   DWORD code = 0;
//   EXPECT_TRUE(WaitChild(&child, 10000, &code));  // false: still running, now ended
//   EXPECT_EQ(1u, code);
#pragma once
#include <windows.h>
#include <string>
#include <utility>
#include <vector>

// A started child process; StartChild fills it, WaitChild and EndChild close its handle.
struct ChildProcess {
    HANDLE process = nullptr;
    DWORD id = 0;
};

// Environment variables to set (or replace) for a child, on top of the test's own.
typedef std::vector<std::pair<std::wstring, std::wstring>> ChildEnvironment;

// Starts commandLine (the first word is the program, a bare name meaning the program beside
// the test program; double quotes group words) with the test's environment plus additions,
// in folder (empty: the test's own working folder). False, with a test failure naming the
// reason, when it cannot be started.
// Under Wine a process's UI language follows its Unix locale, which CreateProcessW cannot
// give a child; so when the additions set LC_ALL, LANG or LC_MESSAGES the child is started
// through the Unix side instead. It then sees the test process's original environment plus
// the additions (not variables the test changed itself), and is found as the new process
// running that program file: start such a child from a program file no other test runs at
// the same time (for example a copy in the test's scratch folder). On Windows the locale
// variables are plain variables and change nothing.
// showCommand, when not negative, goes to the child as STARTUPINFO's wShowWindow.
bool StartChild(const std::wstring& commandLine, const ChildEnvironment& additions,
                const std::wstring& folder, ChildProcess* child, int showCommand = -1);
// Waits up to timeoutMs for the child to end. True and *exitCode set when it ended;
// false when it is still running (it is then ended with exit code 999).
bool WaitChild(ChildProcess* child, DWORD timeoutMs, DWORD* exitCode);
// Ends the child if it still runs and closes its handle; safe to call twice.
void EndChild(ChildProcess* child);

// The visible message box (class #32770) of the process, waiting up to timeoutMs for it
// to appear. Null when none appeared.
HWND FindMessageBox(DWORD processId, DWORD timeoutMs);

// The top-level windows of a process whose class is className (only the visible ones when
// visibleOnly), in the system's order.
std::vector<HWND> WindowsOfProcess(DWORD processId, const wchar_t* className, bool visibleOnly);
// The first of them, looked for every 20 ms until timeoutMs has passed (at least once);
// null when none came.
HWND WaitForWindowOfProcess(DWORD processId, const wchar_t* className, bool visibleOnly, DWORD timeoutMs);

// The standard icon of a box. Where it is told by its colours (Wine), a question mark reads
// as ICON_INFORMATION: both are blue discs.
enum MessageBoxIcon { ICON_NONE, ICON_ERROR, ICON_WARNING, ICON_INFORMATION, ICON_QUESTION, ICON_OTHER };

struct MessageBoxContent {
    std::wstring caption;
    std::wstring text;
    MessageBoxIcon icon = ICON_NONE;
    std::vector<std::wstring> buttons; // button labels in child order
    HWND owner = nullptr;              // GW_OWNER of the box, read while it exists:
    DWORD ownerProcess = 0;            //   the process it belongs to
    std::wstring ownerText;            //   and its title
    LONG_PTR exStyle = 0;              // for WS_EX_TOPMOST
};
MessageBoxContent ReadMessageBox(HWND box);
const char* MessageBoxIconName(MessageBoxIcon icon);

// The ways a user closes a box: its OK button, the Escape key, the title bar's close button.
enum MessageBoxPress { PRESS_OK, PRESS_ESCAPE, PRESS_CLOSE };
void PressMessageBox(HWND box, MessageBoxPress press);

// FindMessageBox, ReadMessageBox and PressMessageBox in one: false when no box appeared.
bool ReadAndPressMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxPress press, MessageBoxContent* content);

// Full path of a program built beside the test program (for example L"fatal_child.exe").
std::wstring BesideTestProgram(const std::wstring& name);
