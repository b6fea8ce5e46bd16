// Window work held back while a message loop runs nested inside the window's own work:
// the folder dialog's modal loop, the logoff's wait for the page's hook, the import's
// painting. Each loop has one rule: which messages it takes from the queue, and which of
// the window's requests it drops or keeps. The window procedure asks once before acting,
// and what a loop kept is posted again when it is over.
#include "app/app.h"
#include "app/hostwindow.h"

// The requests a loop can keep, in the order they are posted again: the order in which
// the window would have carried them out.
#define KEPT_TOGGLE 0
#define KEPT_CLOSE 1
#define KEPT_FINISH 2
#define KEPT_KINDS 3
// A request the loop drops for good.
#define DROPPED (-1)

typedef struct Replay {
    UINT message;
    WPARAM wParam;
    int each; // every one kept is posted again (else one for all)
} Replay;

static const Replay s_replays[KEPT_KINDS] = {
    {WM_APP_TOGGLEFULLSCREEN, 0, 1},
    {WM_CLOSE, 0, 0},
    {WM_APP_FINISHCLOSE, 1, 0},
};

typedef struct HoldRule {
    UINT message;
    UINT_PTR timer;     // for WM_TIMER: the one timer it names (0 for other messages)
    int keptAs;         // KEPT_*, or DROPPED
    void (*also)(void); // run as well when the request is held back, or null
} HoldRule;

typedef struct NestedLoop {
    UINT takes; // PeekMessage's flags for the loops the host runs itself (0: not the host's)
    const HoldRule* rules;
    int ruleCount;
} NestedLoop;

// The session is ending: no dialog, now or later. The page's other requests and the
// close's steps follow the wait, which the browser alone may use to complete the hook.
static const HoldRule s_endSessionRules[] = {
    {WM_APP_PICKFOLDER, 0, DROPPED, NULL},
    {WM_APP_TOGGLEFULLSCREEN, 0, KEPT_TOGGLE, NULL},
    {WM_CLOSE, 0, KEPT_CLOSE, NULL},
    {WM_TIMER, CLOSE_TIMER_ID, KEPT_FINISH, NULL},
    {WM_APP_FINISHCLOSE, 0, KEPT_FINISH, NULL},
};

// A second ordner while the dialog is open opens nothing. Changing the owner's frame
// under its modal dialog waits until the dialog has closed; and the owner must outlive
// the dialog's Show, so a close ends the dialog first and starts only after it.
static const HoldRule s_folderDialogRules[] = {
    {WM_APP_PICKFOLDER, 0, DROPPED, NULL},
    {WM_APP_TOGGLEFULLSCREEN, 0, KEPT_TOGGLE, NULL},
    {WM_CLOSE, 0, KEPT_CLOSE, EndFolderDialog},
};

// Asked in this order: the logoff's wait can run inside the dialog's loop (a logoff while
// it is open), and then decides. The import takes nothing but paint messages from the
// queue, so no request reaches the window through it and it holds none back; messages
// sent from other threads are still delivered, as by any PeekMessage.
static const NestedLoop s_loops[NESTED_LOOPS] = {
    {PM_REMOVE, s_endSessionRules, sizeof s_endSessionRules / sizeof s_endSessionRules[0]},
    {0, s_folderDialogRules, sizeof s_folderDialogRules / sizeof s_folderDialogRules[0]},
    {PM_REMOVE | PM_QS_PAINT, NULL, 0},
};

static int s_running[NESTED_LOOPS];
static int s_kept[NESTED_LOOPS][KEPT_KINDS];

void EnterNestedLoop(int loop)
{
    s_running[loop] = 1;
}

void LeaveNestedLoop(int loop)
{
    s_running[loop] = 0;
}

void ReplayNestedLoop(int loop)
{
    for (int kind = 0; kind < KEPT_KINDS; ++kind)
        for (; s_kept[loop][kind] > 0; --s_kept[loop][kind])
            PostMessageW(g_mainWindow, s_replays[kind].message, s_replays[kind].wParam, 0);
}

static const HoldRule* RuleFor(int loop, UINT message, WPARAM wParam)
{
    for (int i = 0; i < s_loops[loop].ruleCount; ++i) {
        const HoldRule* rule = &s_loops[loop].rules[i];
        if (rule->message == message && (message != WM_TIMER || rule->timer == wParam))
            return rule;
    }
    return NULL;
}

BOOL HeldBackByNestedLoop(UINT message, WPARAM wParam)
{
    for (int loop = 0; loop < NESTED_LOOPS; ++loop) {
        if (!s_running[loop])
            continue;
        const HoldRule* rule = RuleFor(loop, message, wParam);
        if (!rule)
            continue;
        if (rule->keptAs != DROPPED && (s_replays[rule->keptAs].each || s_kept[loop][rule->keptAs] == 0))
            ++s_kept[loop][rule->keptAs];
        if (rule->also)
            rule->also();
        return TRUE;
    }
    return FALSE;
}

BOOL TakeNestedLoopMessage(int loop, MSG* message, BOOL* quit)
{
    *quit = FALSE;
    if (!PeekMessageW(message, NULL, 0, 0, s_loops[loop].takes))
        return FALSE;
    if (message->message == WM_QUIT) {
        PostQuitMessage((int)message->wParam);
        *quit = TRUE;
        return FALSE;
    }
    return TRUE;
}
