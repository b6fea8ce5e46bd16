// The fatal error box: the one way the host reports a failure the user has to act on.
#include "app/app.h"

// Shows the German or the English text, chosen by the user's UI language (not by the
// regional format), owned by the main window when it exists, then ends the process
// with exit code 1 whatever the box returned. Nothing is cleaned up on the way out.
void ShowFatalError(const WCHAR* german, const WCHAR* english)
{
    LANGID language = GetUserDefaultUILanguage();
    const WCHAR* text = PRIMARYLANGID(language) == LANG_GERMAN ? german : english;
    MessageBoxW(g_mainWindow, text, L"Vantorel", MB_OK | MB_ICONERROR);
    ExitProcess(1);
}
