// Fullscreen: a borderless window covering its whole monitor, and back to its placement.
#include "app/app.h"
#include "app/hostwindow.h"

int g_fullscreen = 0;
// Only the length is set here; every entry into fullscreen fills in the rest.
WINDOWPLACEMENT g_savedPlacement = {sizeof(WINDOWPLACEMENT), 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}};

static void QueryMonitor(HMONITOR handle, MONITORINFO* monitor)
{
    ZeroMemory(monitor, sizeof *monitor);
    monitor->cbSize = sizeof *monitor;
    GetMonitorInfoW(handle, monitor);
}

// How far a placement's restored rectangle lies from screen coordinates on monitor: it is
// in workspace coordinates, which start at the work area, except for a tool window.
static POINT WorkspaceOffset(const MONITORINFO* monitor)
{
    POINT offset = {0, 0};
    if (!(GetWindowLongPtrW(g_mainWindow, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
        offset.x = monitor->rcWork.left - monitor->rcMonitor.left;
        offset.y = monitor->rcWork.top - monitor->rcMonitor.top;
    }
    return offset;
}

// A minimised window (a start from a shortcut set to "Minimized") stays minimised: the
// monitor becomes the rectangle it is restored to, and leaving fullscreen returns to its
// normal placement rather than to the minimised one saved from it.
static void CoverMonitorMinimised(const MONITORINFO* monitor)
{
    WINDOWPLACEMENT placement = g_savedPlacement;
    GetWindowPlacement(g_mainWindow, &placement);
    POINT offset = WorkspaceOffset(monitor);
    placement.rcNormalPosition = monitor->rcMonitor;
    OffsetRect(&placement.rcNormalPosition, -offset.x, -offset.y);
    placement.flags &= ~(UINT)WPF_RESTORETOMAXIMIZED;
    placement.showCmd = SW_SHOWMINNOACTIVE;
    SetWindowPlacement(g_mainWindow, &placement);
    SetWindowPos(g_mainWindow, NULL, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

static void EnterFullscreenMinimised(const MONITORINFO* monitor)
{
    g_savedPlacement.showCmd = (g_savedPlacement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    CoverMonitorMinimised(monitor);
}

// The restored rectangle shrunk and moved into the work area of the monitor it comes back
// on: the screen may have become smaller, or the monitor gone, since fullscreen began.
static void FitIntoWorkArea(RECT* restored)
{
    MONITORINFO monitor;
    QueryMonitor(MonitorFromRect(restored, MONITOR_DEFAULTTONEAREST), &monitor);
    POINT offset = WorkspaceOffset(&monitor);
    RECT rect = *restored;
    OffsetRect(&rect, offset.x, offset.y);
    const RECT* work = &monitor.rcWork;
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (width > work->right - work->left)
        width = work->right - work->left;
    if (height > work->bottom - work->top)
        height = work->bottom - work->top;
    int left = rect.left;
    int top = rect.top;
    if (left + width > work->right)
        left = work->right - width;
    if (left < work->left)
        left = work->left;
    if (top + height > work->bottom)
        top = work->bottom - height;
    if (top < work->top)
        top = work->top;
    SetRect(restored, left - offset.x, top - offset.y, left - offset.x + width, top - offset.y + height);
}

static void LeaveFullscreen(void)
{
    WINDOWPLACEMENT placement = g_savedPlacement;
    FitIntoWorkArea(&placement.rcNormalPosition);
    UINT activation = 0;
    // Left while minimised (a toggle from the page meanwhile): it stays minimised, and is
    // the normal window once the user restores it.
    if (IsIconic(g_mainWindow)) {
        if (placement.showCmd == SW_SHOWMAXIMIZED)
            placement.flags |= WPF_RESTORETOMAXIMIZED;
        else
            placement.flags &= ~(UINT)WPF_RESTORETOMAXIMIZED;
        placement.showCmd = SW_SHOWMINNOACTIVE;
        activation = SWP_NOACTIVATE;
    }
    SetWindowPlacement(g_mainWindow, &placement);
    // Only makes the frame change take effect.
    SetWindowPos(g_mainWindow, NULL, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | activation);
}

void SetFullscreen(int on)
{
    LONG_PTR style = GetWindowLongPtrW(g_mainWindow, GWL_STYLE);
    on = on ? 1 : 0;
    // A second entry must not overwrite the placement saved by the first.
    if (on == g_fullscreen)
        return;
    g_fullscreen = on;
    if (on) {
        GetWindowPlacement(g_mainWindow, &g_savedPlacement);
        MONITORINFO monitor;
        QueryMonitor(MonitorFromWindow(g_mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
        SetWindowLongPtrW(g_mainWindow, GWL_STYLE, style & ~(LONG_PTR)WS_OVERLAPPEDWINDOW);
        if (IsIconic(g_mainWindow))
            EnterFullscreenMinimised(&monitor);
        else
            // The whole monitor, taskbar included; no NOZORDER, so the window also comes to the top.
            SetWindowPos(g_mainWindow, HWND_TOP, monitor.rcMonitor.left, monitor.rcMonitor.top,
                         monitor.rcMonitor.right - monitor.rcMonitor.left,
                         monitor.rcMonitor.bottom - monitor.rcMonitor.top, SWP_FRAMECHANGED);
    } else {
        SetWindowLongPtrW(g_mainWindow, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
        LeaveFullscreen();
    }
}

void FitFullscreenToMonitor(void)
{
    if (!g_fullscreen)
        return;
    MONITORINFO monitor;
    QueryMonitor(MonitorFromWindow(g_mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
    if (IsIconic(g_mainWindow))
        CoverMonitorMinimised(&monitor);
    else
        SetWindowPos(g_mainWindow, NULL, monitor.rcMonitor.left, monitor.rcMonitor.top,
                     monitor.rcMonitor.right - monitor.rcMonitor.left,
                     monitor.rcMonitor.bottom - monitor.rcMonitor.top, SWP_NOZORDER | SWP_NOACTIVATE);
}
