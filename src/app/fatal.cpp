// The fatal error box: the one way the host reports a failure the user has to act on.
#include "app/app.h"

int g_fatalErrorShown;

// Shows the German or the English text, chosen by the user's UI language (not by the
// regional format), owned by the main window when it exists, then ends the process
// with exit code 1 whatever the box returned. Nothing is cleaned up on the way out.
void ShowFatalError(const WCHAR* german, const WCHAR* english)
{
    LANGID language = GetUserDefaultUILanguage();
    const WCHAR* text = PRIMARYLANGID(language) == LANG_GERMAN ? german : english;
    // The box's own message loop keeps dispatching: nothing may close the window, write
    // the window state or open a second box behind the user's back meanwhile.
    g_fatalErrorShown = 1;
    MessageBoxW(g_mainWindow, text, L"Vantorel", MB_OK | MB_ICONERROR);
    ExitProcess(1);
}
