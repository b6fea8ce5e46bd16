// One copy per program folder: two would share the saves, window.txt and the browser
// profile, write over each other's saves, and the second could hang creating its browser.
// The first copy holds a named shared block for its folder, named after the folder's
// identity, so that every spelling of its path (another drive letter, a link) names the
// same block; in it the copy tells later starts who it is, how far it has come and its
// window.
#include <stdio.h>

#include "app/app.h"
#include "app/startup.h"
#include "gamefiles/gamefiles.h"
#include "storage/storage.h"

// How long a second start waits for a starting copy's window (or its box).
#define OTHER_WINDOW_WAIT_MS 5000
#define OTHER_WINDOW_POLL_MS 50
// A closing copy is gone within its close's time; the rest leaves room for its browser.
#define CLOSING_COPY_WAIT_MS (CLOSE_TIMEOUT_MS + 5000)

// How far the holder has come, in the lowest two bits of ClaimBlock.holder.
#define COPY_STATE_MASK 3ull
#define COPY_STARTING 1ull
#define COPY_RUNNING 2ull
#define COPY_CLOSING 3ull

typedef struct ClaimBlock {
    // Who holds the folder and its state, in one value, so that a start taking the folder
    // over from a copy that has ended changes both at once: the process id in the upper 32
    // bits, 30 bits of its creation time (an id alone may name another process by now)
    // and the state. Zero: no one yet.
    volatile LONG64 holder;
    // The holder's main window, set before its state becomes COPY_RUNNING. Window handles
    // have 32 significant bits, on 64-bit Windows too.
    volatile LONG window;
} ClaimBlock;

// Held until the process ends, never closed.
static HANDLE s_folderClaim;
// Set while this copy holds the folder.
static ClaimBlock* s_ownBlock;
static ULONGLONG s_ownHolder; // without the state bits
// What a start that ends brings forward: the holder's window, or the box it shows before it.
static HWND s_otherWindow;
static HWND s_otherBox;

// The name of a path's block, hashed (FNV-1a, 64 bits), since a path may be longer than
// an object name may be and holds backslashes.
static void PathClaimName(const WCHAR* folder, WCHAR* name, size_t size)
{
    WCHAR upper[MAX_PATH];
    int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, folder, -1, upper, MAX_PATH, NULL, NULL, 0);
    if (length <= 0)
        lstrcpynW(upper, folder, MAX_PATH);
    unsigned long long hash = 14695981039346656037ull;
    for (const WCHAR* c = upper; *c; ++c) {
        hash ^= (unsigned long long)*c;
        hash *= 1099511628211ull;
    }
    swprintf(name, size, L"Local\\VantorelVadud-%016llx", hash);
}

void ClaimNameOf(const WCHAR* folder, WCHAR* name, size_t size)
{
    FileIdentity identity;
    // A zero serial or id tells nothing (see FileIdentity); the path, in any letter case,
    // is the next best.
    if (FileIdentityOfPath(folder, &identity) && identity.volume != 0 && (identity.idHigh != 0 || identity.idLow != 0))
        swprintf(name, size, L"Local\\VantorelVadud-%c%016llx-%016llx%016llx", identity.longId ? L'F' : L'I',
                 identity.volume, identity.idHigh, identity.idLow);
    else
        PathClaimName(folder, name, size);
}

// 30 bits of the process's creation time in milliseconds (they repeat after 12 days).
static BOOL CreationMark(HANDLE process, ULONGLONG* mark)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return FALSE;
    ULONGLONG time = ((ULONGLONG)created.dwHighDateTime << 32) | created.dwLowDateTime;
    *mark = (time / 10000) & 0x3FFFFFFFull;
    return TRUE;
}

static ULONGLONG HolderOf(DWORD processId, ULONGLONG mark)
{
    return ((ULONGLONG)processId << 32) | (mark << 2);
}

static DWORD HolderProcessId(ULONGLONG holder)
{
    return (DWORD)(holder >> 32);
}

// Nonzero while the holder's process runs; *process is then a handle to wait for it by
// (null where this start may not open it: it is taken to run on).
static BOOL HolderRuns(ULONGLONG holder, HANDLE* process)
{
    *process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, HolderProcessId(holder));
    if (*process == NULL)
        return GetLastError() == ERROR_ACCESS_DENIED;
    ULONGLONG mark = 0;
    if (WaitForSingleObject(*process, 0) == WAIT_OBJECT_0 || !CreationMark(*process, &mark) ||
        HolderOf(HolderProcessId(holder), mark) != (holder & ~COPY_STATE_MASK)) {
        CloseHandle(*process);
        *process = NULL;
        return FALSE;
    }
    return TRUE;
}

// Waits up to milliseconds for the process to end (or, without a handle, simply as long).
static void WaitForProcess(HANDLE process, DWORD milliseconds)
{
    if (process)
        WaitForSingleObject(process, milliseconds);
    else
        Sleep(milliseconds);
}

static BOOL IsClass(HWND window, const WCHAR* className)
{
    WCHAR name[64];
    return GetClassNameW(window, name, 64) && lstrcmpW(name, className) == 0;
}

static BOOL IsWindowOf(HWND window, DWORD processId)
{
    DWORD owner = 0;
    return window && IsWindow(window) && GetWindowThreadProcessId(window, &owner) && owner == processId;
}

typedef struct BoxSearch {
    DWORD processId;
    HWND found;
} BoxSearch;

static BOOL CALLBACK FindBox(HWND window, LPARAM context)
{
    BoxSearch* search = (BoxSearch*)context;
    if (IsWindowOf(window, search->processId) && IsWindowVisible(window) && IsClass(window, L"#32770"))
        search->found = window;
    return search->found == NULL;
}

// The box a copy shows before its window exists (a fatal error): its only dialog then.
// Looking at windows of another process asks nothing of it, so a hung one cannot hold this.
static HWND BoxOf(DWORD processId)
{
    BoxSearch search = {processId, NULL};
    EnumWindows(FindBox, (LPARAM)&search);
    return search.found;
}

// Makes this process the holder in place of expected; zero when another start came first.
static BOOL TakeOver(ClaimBlock* block, ULONGLONG own, ULONGLONG expected)
{
    if ((ULONGLONG)InterlockedCompareExchange64(&block->holder, (LONG64)(own | COPY_STARTING), (LONG64)expected) !=
        expected)
        return FALSE;
    s_ownBlock = block;
    s_ownHolder = own;
    return TRUE;
}

// Decides, from what the holder published, whether this start goes on (nonzero: the
// holder is gone, or was closing and has had its time) or ends, bringing forward what
// the holder shows.
static BOOL ClaimFrom(ClaimBlock* block, ULONGLONG own)
{
    ULONGLONG waitedFor = 0;
    DWORD waitStart = GetTickCount();
    for (;;) {
        ULONGLONG holder = (ULONGLONG)InterlockedCompareExchange64(&block->holder, 0, 0);
        if (holder == 0) {
            if (TakeOver(block, own, 0))
                return TRUE;
            continue;
        }
        // Each new holder gets the whole wait for its window.
        if ((holder & ~COPY_STATE_MASK) != waitedFor) {
            waitedFor = holder & ~COPY_STATE_MASK;
            waitStart = GetTickCount();
        }
        HANDLE process = NULL;
        if (!HolderRuns(holder, &process)) {
            // Ended, killed or crashed: nothing holds the folder any more.
            if (TakeOver(block, own, holder))
                return TRUE;
            continue;
        }
        DWORD processId = HolderProcessId(holder);
        ULONGLONG state = holder & COPY_STATE_MASK;
        if (state == COPY_CLOSING) {
            WaitForProcess(process, CLOSING_COPY_WAIT_MS);
            if (process)
                CloseHandle(process);
            if (TakeOver(block, own, holder))
                return TRUE;
            continue;
        }
        if (state == COPY_RUNNING) {
            if (process)
                CloseHandle(process);
            HWND window = (HWND)(LONG_PTR)InterlockedCompareExchange(&block->window, 0, 0);
            if (IsWindowOf(window, processId) && IsClass(window, WINDOW_CLASS_NAME))
                s_otherWindow = window;
            return FALSE;
        }
        s_otherBox = BoxOf(processId);
        DWORD waited = GetTickCount() - waitStart;
        if (s_otherBox || waited >= OTHER_WINDOW_WAIT_MS) {
            if (process)
                CloseHandle(process);
            return FALSE;
        }
        // Still on its way to its window; its end is noticed at once.
        WaitForProcess(process, OTHER_WINDOW_POLL_MS);
        if (process)
            CloseHandle(process);
    }
}

BOOL ClaimProgramFolder(void)
{
    WCHAR name[80];
    ClaimNameOf(g_programDir, name, sizeof name / sizeof name[0]);
    s_folderClaim = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(ClaimBlock), name);
    // Without the block nothing can be told apart: the start goes on as it would have.
    if (s_folderClaim == NULL)
        return TRUE;
    ClaimBlock* block = (ClaimBlock*)MapViewOfFile(s_folderClaim, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ClaimBlock));
    ULONGLONG mark = 0;
    if (block == NULL || !CreationMark(GetCurrentProcess(), &mark))
        return TRUE;
    return ClaimFrom(block, HolderOf(GetCurrentProcessId(), mark));
}

// Sets this copy's state, unless another start has taken the folder over meanwhile.
static void PublishState(ULONGLONG state)
{
    if (!s_ownBlock)
        return;
    for (;;) {
        ULONGLONG holder = (ULONGLONG)InterlockedCompareExchange64(&s_ownBlock->holder, 0, 0);
        if ((holder & ~COPY_STATE_MASK) != s_ownHolder)
            return;
        if ((ULONGLONG)InterlockedCompareExchange64(&s_ownBlock->holder, (LONG64)(s_ownHolder | state),
                                                    (LONG64)holder) == holder)
            return;
    }
}

void PublishMainWindow(HWND window)
{
    if (!s_ownBlock)
        return;
    InterlockedExchange(&s_ownBlock->window, (LONG)(LONG_PTR)window);
    PublishState(COPY_RUNNING);
}

void PublishClosing(void)
{
    PublishState(COPY_CLOSING);
}

void BringOtherCopyForward(void)
{
    // Allowed: this process was just started by the user, so it may hand on the foreground.
    // Neither call waits for the other process: a hung copy cannot hold this start.
    if (s_otherBox) {
        SetForegroundWindow(s_otherBox);
        return;
    }
    if (!s_otherWindow)
        return;
    if (IsIconic(s_otherWindow))
        ShowWindowAsync(s_otherWindow, SW_RESTORE);
    SetForegroundWindow(s_otherWindow);
}
