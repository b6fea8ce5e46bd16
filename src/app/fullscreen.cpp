// Fullscreen: a borderless window covering its whole monitor, and back to its placement.
#include "app/app.h"

int g_fullscreen = 0;
// Only the length is set here; every entry into fullscreen fills in the rest.
WINDOWPLACEMENT g_savedPlacement = {sizeof(WINDOWPLACEMENT), 0, 0, {0, 0}, {0, 0}, {0, 0, 0, 0}};

// A minimised window (a start from a shortcut set to "Minimized") stays minimised: the
// monitor becomes the rectangle it is restored to, and leaving fullscreen returns to its
// normal placement rather than to the minimised one saved from it.
static void EnterFullscreenMinimised(const MONITORINFO* monitor)
{
    WINDOWPLACEMENT placement = g_savedPlacement;
    g_savedPlacement.showCmd = (g_savedPlacement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    // The restored rectangle is in workspace coordinates, which start at the work area.
    int offsetX = monitor->rcWork.left - monitor->rcMonitor.left;
    int offsetY = monitor->rcWork.top - monitor->rcMonitor.top;
    placement.rcNormalPosition = monitor->rcMonitor;
    OffsetRect(&placement.rcNormalPosition, -offsetX, -offsetY);
    placement.flags &= ~(UINT)WPF_RESTORETOMAXIMIZED;
    placement.showCmd = SW_SHOWMINNOACTIVE;
    SetWindowPlacement(g_mainWindow, &placement);
    SetWindowPos(g_mainWindow, NULL, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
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
        ZeroMemory(&monitor, sizeof monitor);
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(g_mainWindow, MONITOR_DEFAULTTONEAREST), &monitor);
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
        SetWindowPlacement(g_mainWindow, &g_savedPlacement);
        // Only makes the frame change take effect.
        SetWindowPos(g_mainWindow, NULL, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
}
