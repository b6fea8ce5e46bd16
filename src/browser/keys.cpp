// Keys pressed while the focus is in the page: the browser's own keys are kept from the
// browser (never from the page), and Alt+F4 and Alt+Space work the window as they would
// with the focus in the window itself.
#include "browser/browser.h"

#include "app/app.h"

// Ctrl held, and Shift; the browser's child window shares this thread's keyboard state.
static BOOL KeyHeld(int virtualKey)
{
    return GetKeyState(virtualKey) < 0;
}

BOOL IsBrowserOwnKey(UINT virtualKey, BOOL control, BOOL shift, BOOL alt)
{
    if (virtualKey >= VK_BROWSER_BACK && virtualKey <= VK_BROWSER_HOME)
        return TRUE;
    switch (virtualKey) {
    case VK_F5:  // reload
    case VK_F3:  // find next
    case VK_F7:  // caret browsing
    case VK_F12: // developer tools
    case VK_F11: // the browser's own fullscreen
        return TRUE;
    case VK_LEFT: // back and forward with Alt; the arrows themselves belong to the page
    case VK_RIGHT:
        return alt && !control;
    case 'R': // reload
    case 'F': // find
    case 'G': // find next, and with Shift find previous
    case 'P': // print
    case 'U': // page source
    case '0': // zoom back
    case VK_NUMPAD0:
    case VK_OEM_PLUS: // zoom in and out
    case VK_ADD:
    case VK_OEM_MINUS:
    case VK_SUBTRACT:
        return control;
    case 'I': // developer tools, console, element picker
    case 'J':
    case 'C':
        return control && shift;
    }
    return FALSE;
}

// Alt+F4 and Alt+Space, which the window acts on as from its own keyboard handling.
static BOOL IsWindowKey(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtualKey, BOOL alt)
{
    return kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN && alt && (virtualKey == VK_F4 || virtualKey == VK_SPACE);
}

// Posted: the close and the system menu's modal loop must not run inside the browser's handler.
static void PostWindowCommand(UINT virtualKey)
{
    if (virtualKey == VK_F4)
        PostMessageW(g_mainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
        PostMessageW(g_mainWindow, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
}

HRESULT STDMETHODCALLTYPE OnAcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* self,
                                                  ICoreWebView2Controller* sender,
                                                  ICoreWebView2AcceleratorKeyPressedEventArgs* args)
{
    (void)self;
    (void)sender;
    COREWEBVIEW2_KEY_EVENT_KIND kind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP;
    UINT virtualKey = 0;
    COREWEBVIEW2_PHYSICAL_KEY_STATUS status;
    ZeroMemory(&status, sizeof status);
    args->lpVtbl->get_KeyEventKind(args, &kind);
    args->lpVtbl->get_VirtualKey(args, &virtualKey);
    args->lpVtbl->get_PhysicalKeyStatus(args, &status);
    if (kind != COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN && kind != COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN)
        return S_OK;
    BOOL alt = status.IsMenuKeyDown;
    // Only these two are kept from the page: the window acts on them instead, once for a
    // key held down (its repeats come with the key's previous state set).
    if (IsWindowKey(kind, virtualKey, alt)) {
        if (!status.WasKeyDown)
            PostWindowCommand(virtualKey);
        args->lpVtbl->put_Handled(args, TRUE);
        return S_OK;
    }
    // Runtimes have ignored the setting in Win32 hosts; per key the browser is told again.
    if (!IsBrowserOwnKey(virtualKey, KeyHeld(VK_CONTROL), KeyHeld(VK_SHIFT), alt))
        return S_OK;
    ICoreWebView2AcceleratorKeyPressedEventArgs2* args2 = NULL;
    if (SUCCEEDED(args->lpVtbl->QueryInterface(args, IID_ICoreWebView2AcceleratorKeyPressedEventArgs2,
                                               (void**)&args2)) &&
        args2) {
        args2->lpVtbl->put_IsBrowserAcceleratorKeyEnabled(args2, FALSE);
        args2->lpVtbl->Release(args2);
    }
    return S_OK;
}
