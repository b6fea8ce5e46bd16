// Command symbol: the window icon from an icon image the page supplies.
#include <stdlib.h>

#include "app/app.h"
#include "bridge/device.h"
#include "storage/storage.h"

// The window icon set last, null before: destroyed once the next one shows.
static HICON s_windowIcon;

// Icon-resource format version that CreateIconFromResourceEx expects.
#define ICON_RESOURCE_VERSION 0x30000

void CommandSymbol(const WCHAR* first, const WCHAR* second, VARIANT* result)
{
    (void)second;
    UINT32 length = 0;
    BYTE* bytes = Base64Decode(first, &length);
    if (bytes == NULL) {
        SetResultBool(result, FALSE);
        return;
    }
    // A desired size of 0 without LR_DEFAULTSIZE keeps the image's own size.
    HICON icon = length == 0 ? NULL
                             : CreateIconFromResourceEx(bytes, length, TRUE, ICON_RESOURCE_VERSION,
                                                        0, 0, LR_DEFAULTCOLOR);
    free(bytes);
    if (icon == NULL) {
        SetResultBool(result, FALSE);
        return;
    }
    // One icon serves both sizes; the previous one goes only once neither size shows it.
    SendMessageW(g_mainWindow, WM_SETICON, ICON_BIG, (LPARAM)icon);
    SendMessageW(g_mainWindow, WM_SETICON, ICON_SMALL, (LPARAM)icon);
    if (s_windowIcon != NULL)
        DestroyIcon(s_windowIcon);
    s_windowIcon = icon;
    SetResultBool(result, TRUE);
}
