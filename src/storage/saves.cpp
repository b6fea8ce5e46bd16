// Save slots: the page's saved games as UTF-8 files Saves\<name>.json.
#include "storage/storage.h"

#include <emmintrin.h>
#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>


BOOL SaveSlotPath(WCHAR* out, const WCHAR* name)
{
    size_t length = wcslen(name);
    if (length == 0 || length > MAX_SAVE_NAME || name[0] == L'.')
        return FALSE;
    for (size_t i = 0; i < length; ++i) {
        WCHAR c = name[i];
        // The classification accepts letters and digits beyond ASCII (umlauts, superscripts);
        // only the ASCII ones make names that every file system and the page agree on.
        BOOL passes = iswalnum(c) ? c < 0x80 : c == L'.';
        if (!passes)
            return FALSE;
    }
    if (IsReservedDeviceName(name))
        return FALSE;

    WCHAR fileName[SAVE_FILE_NAME_SIZE];
    ComposeBounded(fileName, SAVE_FILE_NAME_SIZE, name, L".json", L"");
    WCHAR folder[MAX_PATH];
    if (!ProgramSubfolder(folder, L"Saves", TRUE))
        return FALSE;
    WCHAR path[MAX_PATH];
    if (!JoinPath(path, folder, fileName))
        return FALSE;
    wcscpy(out, path);
    return TRUE;
}

BOOL ReadSave(const WCHAR* name, BSTR* text)
{
    WCHAR path[MAX_PATH];
    if (!SaveSlotPath(path, name))
        return FALSE;
    DWORD size = 0;
    char* content = (char*)ReadWholeFile(path, &size);
    if (!content)
        return FALSE;
    int units = MultiByteToWideChar(CP_UTF8, 0, content, (int)size, NULL, 0);
    *text = SysAllocStringLen(NULL, (UINT)units);
    if (*text && units > 0)
        MultiByteToWideChar(CP_UTF8, 0, content, (int)size, *text, units);
    free(content);
    return TRUE;
}

// The UTF-8 form of the units at text, at most length of them and up to the first zero,
// into out, which has room for 3 bytes a unit (a pair of surrogates gives 4 bytes for two).
// Zero when the text holds an unpaired surrogate, which has no UTF-8 form; else nonzero
// with *bytes the byte count. One pass: runs of ASCII go 16 units at a time.
static BOOL EncodeUtf8(const WCHAR* text, size_t length, BYTE* out, size_t* bytes)
{
    BYTE* at = out;
    size_t i = 0;
    const __m128i nonAscii = _mm_set1_epi16((short)0xFF80);
    const __m128i zero = _mm_setzero_si128();
    for (;;) {
        while (i + 16 <= length) {
            __m128i low = _mm_loadu_si128((const __m128i*)(text + i));
            __m128i high = _mm_loadu_si128((const __m128i*)(text + i + 8));
            // A unit at or above U+0080, or a zero, ends the run.
            __m128i ascii = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(low, nonAscii), zero),
                                          _mm_cmpeq_epi16(_mm_and_si128(high, nonAscii), zero));
            __m128i zeros = _mm_or_si128(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
            if (_mm_movemask_epi8(_mm_andnot_si128(zeros, ascii)) != 0xFFFF)
                break;
            _mm_storeu_si128((__m128i*)at, _mm_packus_epi16(low, high));
            at += 16;
            i += 16;
        }
        if (i >= length)
            break;
        unsigned c = text[i];
        if (c == 0)
            break;
        if (c < 0x80) {
            *at++ = (BYTE)c;
            ++i;
        } else if (c < 0x800) {
            *at++ = (BYTE)(0xC0 | (c >> 6));
            *at++ = (BYTE)(0x80 | (c & 0x3F));
            ++i;
        } else if (c < 0xD800 || c > 0xDFFF) {
            *at++ = (BYTE)(0xE0 | (c >> 12));
            *at++ = (BYTE)(0x80 | ((c >> 6) & 0x3F));
            *at++ = (BYTE)(0x80 | (c & 0x3F));
            ++i;
        } else {
            unsigned next = i + 1 < length ? text[i + 1] : 0;
            if (c > 0xDBFF || next < 0xDC00 || next > 0xDFFF)
                return FALSE;
            unsigned point = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            *at++ = (BYTE)(0xF0 | (point >> 18));
            *at++ = (BYTE)(0x80 | ((point >> 12) & 0x3F));
            *at++ = (BYTE)(0x80 | ((point >> 6) & 0x3F));
            *at++ = (BYTE)(0x80 | (point & 0x3F));
            i += 2;
        }
    }
    *bytes = (size_t)(at - out);
    return TRUE;
}

BOOL WriteSave(const WCHAR* name, const WCHAR* text, size_t length)
{
    WCHAR path[MAX_PATH];
    if (!SaveSlotPath(path, name))
        return FALSE;
    // Every unit gives at least one byte: a longer text could never be read back by lies.
    // Only a string that long is looked through for an earlier end.
    if (length > MAX_READ_SIZE)
        length = wcsnlen(text, (size_t)MAX_READ_SIZE + 1);
    if (length > MAX_READ_SIZE)
        return FALSE;
    // Room for the worst case, so that the text is converted in one pass; at least one
    // byte, so that an empty text is not mistaken for a failed allocation.
    BYTE* buffer = (BYTE*)malloc(length * 3 + 1);
    if (!buffer)
        return FALSE;
    // An unpaired surrogate would become U+FFFD and lies would give back another text, so
    // such a text is refused; and a save is only worth writing when lies can read it back.
    size_t bytes = 0;
    BOOL written = EncodeUtf8(text, length, buffer, &bytes) && bytes <= MAX_READ_SIZE &&
                   WriteFileReplacing(path, buffer, (DWORD)bytes);
    free(buffer);
    return written;
}

BOOL DeleteSave(const WCHAR* name)
{
    WCHAR path[MAX_PATH];
    return SaveSlotPath(path, name) && DeleteFileW(path);
}
