#include "message_box.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <map>
#include <set>

#include "scratch.h"

std::wstring BesideTestProgram(const std::wstring& name)
{
    return TestProgramFolder() + L"\\" + name;
}

namespace {

// The test's environment with the additions applied, as a sorted block for CreateProcessW.
std::vector<WCHAR> EnvironmentBlock(const ChildEnvironment& additions)
{
    // Windows compares variable names without regard to case.
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const
        {
            return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) ==
                   CSTR_LESS_THAN;
        }
    };
    std::map<std::wstring, std::wstring, NoCase> variables;
    WCHAR* own = GetEnvironmentStringsW();
    for (const WCHAR* entry = own; *entry; entry += lstrlenW(entry) + 1) {
        std::wstring text = entry;
        // Entries like "=C:=C:\..." keep their leading '='.
        size_t equals = text.find(L'=', 1);
        if (equals != std::wstring::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(own);
    for (const auto& addition : additions)
        variables[addition.first] = addition.second;
    std::vector<WCHAR> block;
    for (const auto& variable : variables) {
        std::wstring entry = variable.first + L"=" + variable.second;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

std::wstring TextOf(HWND window)
{
    WCHAR text[4096];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, sizeof text / sizeof text[0], (LPARAM)text,
                             SMTO_ABORTIFHUNG, 5000, &length))
        return std::wstring();
    return std::wstring(text, size_t(length));
}

std::wstring ClassOf(HWND window)
{
    WCHAR name[64];
    int length = GetClassNameW(window, name, 64);
    return std::wstring(name, size_t(length > 0 ? length : 0));
}

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindowOfProcess(HWND window, LPARAM parameter)
{
    WindowSearch* search = (WindowSearch*)parameter;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && (!search->visibleOnly || IsWindowVisible(window)) &&
        ClassOf(window) == search->className)
        search->found.push_back(window);
    return TRUE;
}

struct Children {
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectChild(HWND window, LPARAM parameter)
{
    ((Children*)parameter)->windows.push_back(window);
    return TRUE;
}

// The pixels of a screen rectangle, top row first.
std::vector<COLORREF> CaptureScreen(const RECT& area)
{
    int width = area.right - area.left, height = area.bottom - area.top;
    std::vector<COLORREF> pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(GetPixel(memory, x, y));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The standard icon a picture shows, told by its colours: the error icon is a red disc,
// the warning a yellow triangle, information and question a blue disc (on Windows and in
// Wine alike). ICON_OTHER when no colour covers a sixth of the picture.
MessageBoxIcon ClassifyByColour(const std::vector<COLORREF>& pixels)
{
    size_t red = 0, yellow = 0, blue = 0;
    for (COLORREF pixel : pixels) {
        int r = GetRValue(pixel), g = GetGValue(pixel), b = GetBValue(pixel);
        if (r > 150 && g < 110 && b < 110)
            ++red;
        else if (r > 150 && g > 120 && b < 100)
            ++yellow;
        else if (b > 130 && r < 110)
            ++blue;
    }
    size_t enough = pixels.size() / 6;
    if (red >= enough && red >= yellow && red >= blue)
        return ICON_ERROR;
    if (yellow >= enough && yellow >= blue)
        return ICON_WARNING;
    if (blue >= enough)
        return ICON_INFORMATION;
    return ICON_OTHER;
}

struct StandardIcon {
    MessageBoxIcon kind;
    LPCWSTR resource;
};
const StandardIcon STANDARD_ICONS[] = {
    {ICON_ERROR, IDI_HAND},
    {ICON_WARNING, IDI_EXCLAMATION},
    {ICON_INFORMATION, IDI_ASTERISK},
    {ICON_QUESTION, IDI_QUESTION},
};

// Which standard icon the static control shows. The system's shared icons have the same
// handle in every process on Windows; where they do not (Wine loads its own copy per
// process), the control's pixels on screen tell.
MessageBoxIcon IdentifyIcon(HWND box, HWND control)
{
    HICON shown = (HICON)SendMessageW(control, STM_GETICON, 0, 0);
    if (!shown)
        return ICON_NONE;
    for (const StandardIcon& standard : STANDARD_ICONS) {
        if (LoadIconW(nullptr, standard.resource) == shown)
            return standard.kind;
    }
    // Bring the box above everything else for the capture, then put it back. The box may
    // still be painting, or another process may have shown a window over it since, so a
    // capture that matches nothing is taken again a few times. Each attempt leaves the top
    // and comes back: a box already topmost would not be raised again. Tests running side
    // by side take turns, so that their boxes do not cover each other.
    HANDLE turn = CreateMutexW(nullptr, FALSE, L"Local\\VantorelTestMessageBoxCapture");
    WaitForSingleObject(turn, 30000);
    LONG_PTR exStyle = GetWindowLongPtrW(box, GWL_EXSTYLE);
    MessageBoxIcon best = ICON_OTHER;
    for (int attempt = 0; attempt < 15 && best == ICON_OTHER; ++attempt) {
        SetWindowPos(box, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        Sleep(200);
        RECT area;
        GetWindowRect(control, &area);
        if (area.right <= area.left || area.bottom <= area.top)
            continue;
        best = ClassifyByColour(CaptureScreen(area));
    }
    if (!(exStyle & WS_EX_TOPMOST))
        SetWindowPos(box, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ReleaseMutex(turn);
    CloseHandle(turn);
    return best;
}

} // namespace

namespace {

bool IsLocaleVariable(const std::wstring& name)
{
    return name == L"LC_ALL" || name == L"LANG" || name == L"LC_MESSAGES";
}

// Splits a command line into words; double quotes group, and are removed.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line)
{
    std::vector<std::wstring> words;
    std::wstring word;
    bool quoted = false, any = false;
    for (WCHAR c : line) {
        if (c == L'"') {
            quoted = !quoted;
            any = true;
        } else if (c == L' ' && !quoted) {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any)
        words.push_back(word);
    return words;
}

std::set<DWORD> ProcessIds()
{
    std::set<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        ids.insert(entry.th32ProcessID);
    CloseHandle(snapshot);
    return ids;
}

// Wine takes a process's UI language from its Unix locale, which a child inherits from the
// Unix side of its parent, not from the environment block CreateProcessW passes. So a child
// with a locale of its own is started through the Unix env program, and found afterwards as
// the one new process running the program's file.
bool StartWineChildWithLocale(const std::vector<std::wstring>& words, const ChildEnvironment& additions,
                              const std::wstring& folder, ChildProcess* child)
{
    typedef NTSTATUS(CDECL * SpawnProc)(char* const argv[], int wait);
    typedef char*(CDECL * UnixNameProc)(LPCWSTR);
    SpawnProc spawn = (SpawnProc)(void*)GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp");
    UnixNameProc unixName =
        (UnixNameProc)(void*)GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!spawn || !unixName) {
        ADD_FAILURE() << "Wine's process start functions are missing";
        return false;
    }
    WCHAR full[MAX_PATH];
    GetFullPathNameW(words[0].c_str(), MAX_PATH, full, nullptr);
    WCHAR current[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, current);
    char* unixFolder = unixName(folder.empty() ? current : folder.c_str());
    if (!unixFolder) {
        ADD_FAILURE() << "no Unix path for the folder " << Narrow(folder);
        return false;
    }
    const char* loader = getenv("WINELOADER");
    // sh changes to the folder, env sets the variables, the loader runs the program.
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", unixFolder, "/usr/bin/env"};
    HeapFree(GetProcessHeap(), 0, unixFolder);
    for (const auto& addition : additions)
        argv.push_back(Narrow(addition.first) + "=" + Narrow(addition.second));
    argv.push_back(loader && *loader ? loader : "/usr/bin/wine");
    argv.push_back(Narrow(full));
    for (size_t i = 1; i < words.size(); ++i)
        argv.push_back(Narrow(words[i]));
    std::vector<char*> pointers;
    for (std::string& word : argv)
        pointers.push_back(&word[0]);
    pointers.push_back(nullptr);

    std::set<DWORD> before = ProcessIds();
    NTSTATUS status = spawn(pointers.data(), 0);
    if (status != 0) {
        ADD_FAILURE() << "__wine_unix_spawnvp failed with status 0x" << std::hex << status;
        return false;
    }
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 20000) {
        for (DWORD id : ProcessIds()) {
            if (before.count(id))
                continue;
            HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, id);
            if (!process)
                continue;
            WCHAR image[MAX_PATH];
            DWORD size = MAX_PATH;
            if (QueryFullProcessImageNameW(process, 0, image, &size) && lstrcmpiW(image, full) == 0) {
                child->process = process;
                child->id = id;
                return true;
            }
            CloseHandle(process);
        }
        Sleep(20);
    }
    ADD_FAILURE() << "the child " << Narrow(full) << " did not appear";
    return false;
}

} // namespace

bool StartChild(const std::wstring& commandLine, const ChildEnvironment& additions,
                const std::wstring& folder, ChildProcess* child, int showCommand)
{
    std::vector<std::wstring> words = SplitCommandLine(commandLine);
    if (words.empty()) {
        ADD_FAILURE() << "empty command line";
        return false;
    }
    // A bare program name means the program beside the test program.
    if (words[0].find(L'\\') == std::wstring::npos)
        words[0] = BesideTestProgram(words[0]);
    if (RunningUnderWine()) {
        for (const auto& addition : additions) {
            if (IsLocaleVariable(addition.first))
                return StartWineChildWithLocale(words, additions, folder, child);
        }
    }
    std::wstring line;
    for (const std::wstring& word : words)
        line += (line.empty() ? L"" : L" ") + (word.find(L' ') != std::wstring::npos ? L"\"" + word + L"\"" : word);
    std::vector<WCHAR> environment = EnvironmentBlock(additions);
    std::vector<WCHAR> mutableLine(line.begin(), line.end());
    mutableLine.push_back(L'\0');
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (showCommand >= 0) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(showCommand);
    }
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    // Wine's server, when the machine is busy, now and then refuses a start with
    // ERROR_INTERNAL_ERROR; the same start a moment later succeeds. That one error is
    // retried a few times; any other fails at once.
    const int attempts = 5;
    for (int attempt = 1;; attempt++) {
        if (CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                           environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup, &info))
            break;
        DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == attempts) {
            ADD_FAILURE() << "CreateProcessW failed with error " << error << " (attempt " << attempt << " of "
                          << attempts << ") for " << Narrow(line);
            return false;
        }
        Sleep(200);
    }
    CloseHandle(info.hThread);
    child->process = info.hProcess;
    child->id = info.dwProcessId;
    return true;
}

bool WaitChild(ChildProcess* child, DWORD timeoutMs, DWORD* exitCode)
{
    if (!child->process)
        return false;
    if (WaitForSingleObject(child->process, timeoutMs) != WAIT_OBJECT_0) {
        EndChild(child);
        return false;
    }
    DWORD code = 0;
    GetExitCodeProcess(child->process, &code);
    if (exitCode)
        *exitCode = code;
    CloseHandle(child->process);
    child->process = nullptr;
    return true;
}

void EndChild(ChildProcess* child)
{
    if (!child->process)
        return;
    if (WaitForSingleObject(child->process, 0) != WAIT_OBJECT_0) {
        TerminateProcess(child->process, 999);
        WaitForSingleObject(child->process, 5000);
    }
    CloseHandle(child->process);
    child->process = nullptr;
}

std::vector<HWND> WindowsOfProcess(DWORD processId, const wchar_t* className, bool visibleOnly)
{
    WindowSearch search = {processId, className, visibleOnly, {}};
    EnumWindows(CollectWindowOfProcess, (LPARAM)&search);
    return search.found;
}

HWND WaitForWindowOfProcess(DWORD processId, const wchar_t* className, bool visibleOnly, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<HWND> found = WindowsOfProcess(processId, className, visibleOnly);
        if (!found.empty())
            return found[0];
        if (GetTickCount() - start >= timeoutMs)
            return nullptr;
        Sleep(20);
    }
}

HWND FindMessageBox(DWORD processId, DWORD timeoutMs)
{
    HWND box = WaitForWindowOfProcess(processId, L"#32770", true, timeoutMs);
    // Let the box finish laying itself out before it is read.
    if (box)
        Sleep(100);
    return box;
}

MessageBoxContent ReadMessageBox(HWND box)
{
    MessageBoxContent content;
    content.caption = TextOf(box);
    content.owner = GetWindow(box, GW_OWNER);
    if (content.owner) {
        GetWindowThreadProcessId(content.owner, &content.ownerProcess);
        content.ownerText = TextOf(content.owner);
    }
    content.exStyle = GetWindowLongPtrW(box, GWL_EXSTYLE);
    Children children;
    EnumChildWindows(box, CollectChild, (LPARAM)&children);
    // The text is the static control 0xFFFF on Windows and Wine alike; otherwise the
    // first visible static control that is not the icon.
    HWND textControl = GetDlgItem(box, 0xFFFF);
    if (textControl)
        content.text = TextOf(textControl);
    for (HWND child : children.windows) {
        std::wstring name = ClassOf(child);
        LONG_PTR style = GetWindowLongPtrW(child, GWL_STYLE);
        if (lstrcmpiW(name.c_str(), L"Button") == 0)
            content.buttons.push_back(TextOf(child));
        else if (lstrcmpiW(name.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON)
            content.icon = IdentifyIcon(box, child);
        else if (!textControl && lstrcmpiW(name.c_str(), L"Static") == 0 && IsWindowVisible(child) &&
                 content.text.empty())
            content.text = TextOf(child);
    }
    return content;
}

bool ReadAndPressMessageBox(DWORD processId, DWORD timeoutMs, MessageBoxPress press, MessageBoxContent* content)
{
    HWND box = FindMessageBox(processId, timeoutMs);
    if (!box)
        return false;
    *content = ReadMessageBox(box);
    PressMessageBox(box, press);
    return true;
}

const char* MessageBoxIconName(MessageBoxIcon icon)
{
    switch (icon) {
    case ICON_NONE: return "none";
    case ICON_ERROR: return "error";
    case ICON_WARNING: return "warning";
    case ICON_INFORMATION: return "information";
    case ICON_QUESTION: return "question";
    default: return "other";
    }
}

void PressMessageBox(HWND box, MessageBoxPress press)
{
    switch (press) {
    case PRESS_OK:
        // A click on the button, as the mouse gives it.
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        break;
    case PRESS_ESCAPE: {
        // The key goes to the control that has the focus, the default button; the box's
        // own dialog loop turns it into IDCANCEL.
        HWND focus = GetDlgItem(box, IDOK);
        PostMessageW(focus ? focus : box, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        PostMessageW(focus ? focus : box, WM_KEYUP, VK_ESCAPE, 0xC0010001);
        break;
    }
    case PRESS_CLOSE:
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}
