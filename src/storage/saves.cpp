// Save slots: the page's saved games as UTF-8 files Saves\<name>.json.
#include "storage/storage.h"

// SSE2 is part of every x86-64 processor; elsewhere every unit goes the one-at-a-time way.
#if (defined(_M_X64) && !defined(_M_ARM64EC)) || defined(__x86_64__)
#define SAVES_SSE2 1
#include <emmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#endif
#else
#define SAVES_SSE2 0
#endif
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

void RemoveLeftoverSaveWrites(void)
{
    static const WCHAR SUFFIX[] = L".json.new";
    const size_t suffixLength = sizeof SUFFIX / sizeof SUFFIX[0] - 1;
    WCHAR folder[MAX_PATH], pattern[MAX_PATH];
    if (!ProgramSubfolder(folder, L"Saves", FALSE) || !JoinPath(pattern, folder, L"*.json.new"))
        return;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // The search also matches short names: only a long name of a save's write counts.
        size_t length = wcslen(entry.cFileName);
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || length <= suffixLength ||
            length - suffixLength > MAX_SAVE_NAME ||
            !EqualIgnoringAsciiCase(entry.cFileName + length - suffixLength, SUFFIX, suffixLength))
            continue;
        WCHAR name[MAX_SAVE_NAME + 1], path[MAX_PATH], leftover[MAX_PATH];
        wmemcpy(name, entry.cFileName, length - suffixLength);
        name[length - suffixLength] = 0;
        if (SaveSlotPath(path, name) && ComposeBounded(leftover, MAX_PATH, path, L".new", L""))
            DeleteFileW(leftover);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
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

// A save's text on its way into UTF-8, a piece at a time.
typedef struct Utf8Pieces {
    const WCHAR* text;
    size_t length; // units, of which those up to the first zero count
    size_t at;     // units converted so far
    size_t total;  // bytes made so far
    BOOL ended;    // the zero that ends the text was met
    BYTE* buffer;  // SAVE_PIECE_BYTES
} Utf8Pieces;

#if SAVES_SSE2
// The index of the lowest set bit of mask, which is not 0.
static unsigned LowestSetBit(unsigned mask)
{
#if defined(_MSC_VER) && !defined(__clang__)
    unsigned long index = 0;
    _BitScanForward(&index, mask);
    return (unsigned)index;
#else
    return (unsigned)__builtin_ctz(mask);
#endif
}
#endif

// Converts from pieces->at on into out while room for the longest form (4 bytes) is left:
// one pass, with runs of ASCII 16 units at a time. Zero when the text holds an unpaired
// surrogate, which has no UTF-8 form; else nonzero with *bytes the bytes made.
static BOOL EncodeUtf8(Utf8Pieces* pieces, BYTE* out, size_t room, size_t* bytes)
{
    const WCHAR* text = pieces->text;
    size_t length = pieces->length;
    size_t i = pieces->at;
    BYTE* at = out;
    BYTE* const end = out + room;
#if SAVES_SSE2
    const __m128i nonAscii = _mm_set1_epi16((short)0xFF80);
    const __m128i zero = _mm_setzero_si128();
#endif
    while (end - at >= 4) {
#if SAVES_SSE2
        while (i + 16 <= length && end - at >= 16) {
            __m128i low = _mm_loadu_si128((const __m128i*)(text + i));
            __m128i high = _mm_loadu_si128((const __m128i*)(text + i + 8));
            // Two bits a unit, set for an ASCII unit other than zero.
            __m128i ascii = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(low, nonAscii), zero),
                                          _mm_cmpeq_epi16(_mm_and_si128(high, nonAscii), zero));
            __m128i zeros = _mm_or_si128(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
            unsigned mask = (unsigned)_mm_movemask_epi8(_mm_andnot_si128(zeros, ascii));
            // All sixteen are stored; only the ASCII ones before the first other unit count.
            _mm_storeu_si128((__m128i*)at, _mm_packus_epi16(low, high));
            if (mask != 0xFFFF) {
                unsigned run = LowestSetBit(~mask & 0xFFFF) / 2;
                at += run;
                i += run;
                break;
            }
            at += 16;
            i += 16;
        }
        if (end - at < 4)
            break;
#endif
        if (i >= length)
            break;
        // One unit (or pair) the fast path did not take; then the fast path again.
        unsigned c = text[i];
        if (c == 0) {
            pieces->ended = TRUE;
            break;
        }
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
    pieces->at = i;
    *bytes = (size_t)(at - out);
    return TRUE;
}

static BOOL NextUtf8Piece(void* context, const void** data, DWORD* count)
{
    Utf8Pieces* pieces = (Utf8Pieces*)context;
    size_t bytes = 0;
    if (!pieces->ended && pieces->at < pieces->length &&
        !EncodeUtf8(pieces, pieces->buffer, SAVE_PIECE_BYTES, &bytes))
        return FALSE;
    // A save is only worth writing when lies can read it back.
    pieces->total += bytes;
    if (pieces->total > MAX_READ_SIZE)
        return FALSE;
    *data = pieces->buffer;
    *count = (DWORD)bytes;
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
    Utf8Pieces pieces = {text, length, 0, 0, FALSE, NULL};
    pieces.buffer = (BYTE*)malloc(SAVE_PIECE_BYTES);
    if (!pieces.buffer)
        return FALSE;
    // An unpaired surrogate would become U+FFFD and lies would give back another text, so
    // such a text is refused, as is one too long in UTF-8: the old save stays as it was.
    BOOL written = WriteFileReplacingInPieces(path, NextUtf8Piece, &pieces);
    free(pieces.buffer);
    return written;
}

BOOL DeleteSave(const WCHAR* name)
{
    WCHAR path[MAX_PATH];
    if (!SaveSlotPath(path, name))
        return FALSE;
    BOOL deleted = DeleteFileRetrying(path);
    // The temporary of this save's own write, left by a process ended before its replace
    // (never another save's file: those end in ".json").
    WCHAR leftover[MAX_PATH];
    if (ComposeBounded(leftover, MAX_PATH, path, L".new", L""))
        DeleteFileRetrying(leftover);
    return deleted;
}
