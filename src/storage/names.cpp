// Names compared without the case of ASCII letters, the names Windows 10 turns into
// devices instead of files, and the names a Windows path cannot name faithfully.
#include "storage/storage.h"

#include <wchar.h>

static WCHAR AsciiUpper(WCHAR c)
{
    return c >= L'a' && c <= L'z' ? (WCHAR)(c - L'a' + L'A') : c;
}

BOOL EqualIgnoringAsciiCase(const WCHAR* a, const WCHAR* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return FALSE;
    }
    return TRUE;
}

BOOL SameNameIgnoringCase(const WCHAR* a, const WCHAR* b)
{
    size_t length = wcslen(a);
    return length == wcslen(b) && EqualIgnoringAsciiCase(a, b, length);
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
    // The console's own two names take the stem rule as well ("conin$.zip" is the console).
    if (stem == 6)
        return EqualIgnoringAsciiCase(name, L"CONIN$", 6);
    if (stem == 7)
        return EqualIgnoringAsciiCase(name, L"CONOUT$", 7);
    static const WCHAR* const threeLetter[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    if (stem == 3) {
        for (int i = 0; i < 4; ++i) {
            if (EqualIgnoringAsciiCase(name, threeLetter[i], 3))
                return TRUE;
        }
        return FALSE;
    }
    if (stem != 4)
        return FALSE;
    // Windows also counts the superscript digits one to three as digits of COM and LPT.
    WCHAR digit = name[3];
    BOOL isDigit = (digit >= L'1' && digit <= L'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
    return isDigit && (EqualIgnoringAsciiCase(name, L"COM", 3) || EqualIgnoringAsciiCase(name, L"LPT", 3));
}

BOOL IsFaithfulWindowsName(const WCHAR* name, size_t length)
{
    if (length == 0 || name[length - 1] == L'.' || name[length - 1] == L' ')
        return FALSE;
    for (size_t i = 0; i < length; ++i) {
        WCHAR c = name[i];
        if (c < 0x20 || wcschr(L"\\/:\"*?<>|", c) != NULL)
            return FALSE;
    }
    return TRUE;
}
