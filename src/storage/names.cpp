// Names that Windows 10 turns into devices instead of files.
#include "storage/storage.h"

static WCHAR UpperAscii(WCHAR c)
{
    return (c >= L'a' && c <= L'z') ? (WCHAR)(c - L'a' + L'A') : c;
}

BOOL IsReservedDeviceName(const WCHAR* name)
{
    // Windows 10 reserves the stem whatever extension follows ("nul.json" is the null device).
    size_t stem = 0;
    while (name[stem] && name[stem] != L'.')
        ++stem;
    // Spaces at the end of the stem are dropped as well ("nul .png" is the null device).
    while (stem > 0 && name[stem - 1] == L' ')
        --stem;
    static const WCHAR* const threeLetter[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (stem == 3) {
        for (int i = 0; i < 4; ++i) {
            if (UpperAscii(name[0]) == threeLetter[i][0] && UpperAscii(name[1]) == threeLetter[i][1] &&
                UpperAscii(name[2]) == threeLetter[i][2])
                return TRUE;
        }
        return FALSE;
    }
    if (stem != 4)
        return FALSE;
    // Windows also counts the superscript digits one to three as digits of COM and LPT.
    WCHAR digit = name[3];
    if ((digit >= L'1' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3) {
        WCHAR a = UpperAscii(name[0]), b = UpperAscii(name[1]), c = UpperAscii(name[2]);
        return (a == L'C' && b == L'O' && c == L'M') || (a == L'L' && b == L'P' && c == L'T');
    }
    return FALSE;
}
