// Base64: standard encoding with "=" padding out, a tolerant reader in.
#include "storage/storage.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Marks a character outside the alphabet in the decoding tables.
#define BASE64_FOREIGN 0x80000000u

// Encoding: the two characters for each 12-bit value, first character in the low unit.
static uint32_t g_encodePairs[4096];
// Decoding: for each of the four positions of a group, the character's six bits already
// shifted into place, or BASE64_FOREIGN. Only the first 256 code units are looked up.
static uint32_t g_decodeShifted[4][256];
static int g_base64TablesReady;

static void PrepareBase64Tables(void)
{
    if (g_base64TablesReady)
        return;
    for (uint32_t v = 0; v < 4096; ++v)
        g_encodePairs[v] = (uint32_t)(BYTE)BASE64_ALPHABET[v >> 6] | (uint32_t)(BYTE)BASE64_ALPHABET[v & 63] << 16;
    for (int position = 0; position < 4; ++position) {
        for (int c = 0; c < 256; ++c)
            g_decodeShifted[position][c] = BASE64_FOREIGN;
        for (uint32_t value = 0; value < 64; ++value)
            g_decodeShifted[position][(BYTE)BASE64_ALPHABET[value]] = value << (18 - 6 * position);
    }
    g_base64TablesReady = 1;
}

// Six-bit value of an alphabet character, or -1 for any other code unit.
static int Base64Value(WCHAR c)
{
    if (c >= L'A' && c <= L'Z')
        return c - L'A';
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 26;
    if (c >= L'0' && c <= L'9')
        return c - L'0' + 52;
    if (c == L'+')
        return 62;
    if (c == L'/')
        return 63;
    return -1;
}

BSTR Base64Encode(const BYTE* bytes, UINT32 length)
{
    // Computed wide: 4 * ceil(n / 3) overflows 32 bits for the largest lengths, and a
    // BSTR cannot hold more than 2^31 units anyway.
    uint64_t characters = ((uint64_t)length + 2) / 3 * 4;
    if (characters > 0x7FFFFFF0u)
        return NULL;
    BSTR text = SysAllocStringLen(NULL, (UINT)characters);
    if (text == NULL || length == 0)
        return text;
    PrepareBase64Tables();

    WCHAR* out = text;
    const BYTE* in = bytes;
    const BYTE* fullEnd = bytes + (length - length % 3);
    // Four characters per three bytes, written as one 64-bit store of two table pairs.
    while (in < fullEnd) {
        uint32_t v = (uint32_t)in[0] << 16 | (uint32_t)in[1] << 8 | in[2];
        uint64_t four = (uint64_t)g_encodePairs[v >> 12] | (uint64_t)g_encodePairs[v & 4095] << 32;
        memcpy(out, &four, sizeof four);
        out += 4;
        in += 3;
    }
    UINT32 rest = length % 3;
    if (rest != 0) {
        uint32_t v = (uint32_t)in[0] << 16 | (rest == 2 ? (uint32_t)in[1] << 8 : 0);
        out[0] = (WCHAR)BASE64_ALPHABET[v >> 18];
        out[1] = (WCHAR)BASE64_ALPHABET[(v >> 12) & 63];
        out[2] = rest == 2 ? (WCHAR)BASE64_ALPHABET[(v >> 6) & 63] : L'=';
        out[3] = L'=';
    }
    return text;
}

// wcslen, four units per step: the texts reach tens of millions of characters.
static size_t TextLength(const WCHAR* text)
{
    const WCHAR* c = text;
    for (;;) {
        if (c[0] == 0)
            return (size_t)(c - text);
        if (c[1] == 0)
            return (size_t)(c - text) + 1;
        if (c[2] == 0)
            return (size_t)(c - text) + 2;
        if (c[3] == 0)
            return (size_t)(c - text) + 3;
        c += 4;
    }
}

BYTE* Base64Decode(const WCHAR* text, UINT32* decodedLength)
{
    size_t characters = TextLength(text);
    // At most 6 bits per character; the bound is computed wide so that it cannot wrap.
    uint64_t bound = (uint64_t)characters * 3 / 4 + 4;
    if (bound > SIZE_MAX || bound - 4 > 0xFFFFFFFFu)
        return NULL;
    BYTE* bytes = (BYTE*)malloc((size_t)bound);
    if (bytes == NULL)
        return NULL;
    PrepareBase64Tables();

    BYTE* out = bytes;
    const WCHAR* in = text;
    const WCHAR* end = text + characters;
    uint32_t accumulator = 0;
    int pending = 0;
    while (in < end) {
        // Fast path: with no bits pending, four alphabet characters are three whole bytes.
        if (pending == 0) {
            while (end - in >= 4) {
                WCHAR c0 = in[0], c1 = in[1], c2 = in[2], c3 = in[3];
                if ((c0 | c1 | c2 | c3) > 0xFF)
                    break;
                uint32_t v = g_decodeShifted[0][c0] | g_decodeShifted[1][c1] | g_decodeShifted[2][c2] |
                             g_decodeShifted[3][c3];
                if (v & BASE64_FOREIGN)
                    break;
                out[0] = (BYTE)(v >> 16);
                out[1] = (BYTE)(v >> 8);
                out[2] = (BYTE)v;
                out += 3;
                in += 4;
            }
            if (in == end)
                break;
        }
        // One character at a time: foreign ones are skipped without touching the bit stream.
        int value = Base64Value(*in++);
        if (value < 0)
            continue;
        accumulator = accumulator << 6 | (uint32_t)value;
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            *out++ = (BYTE)(accumulator >> pending);
        }
    }
    // Fewer than 8 bits left over (a final single character, or the pad bits) are dropped.
    *decodedLength = (UINT32)(out - bytes);
    return bytes;
}
