// Base64: standard encoding with "=" padding out, a tolerant reader in.
#include "storage/storage.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "storage/base64paths.h"

static const char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Marks a character outside the alphabet in the decoding tables.
#define BASE64_FOREIGN 0x80000000u

// Encoding: the two characters for each 12-bit value, first character in the low unit.
static uint32_t s_encodePairs[4096];
// Decoding: for each of the four positions of a group, the character's six bits already
// shifted into place, or BASE64_FOREIGN. Only the first 256 code units are looked up.
static uint32_t s_decodeShifted[4][256];
static int s_base64TablesReady;

static void PrepareBase64Tables(void)
{
    if (s_base64TablesReady)
        return;
    for (uint32_t v = 0; v < 4096; ++v)
        s_encodePairs[v] = (uint32_t)(BYTE)BASE64_ALPHABET[v >> 6] | (uint32_t)(BYTE)BASE64_ALPHABET[v & 63] << 16;
    for (int position = 0; position < 4; ++position) {
        for (int c = 0; c < 256; ++c)
            s_decodeShifted[position][c] = BASE64_FOREIGN;
        for (uint32_t value = 0; value < 64; ++value)
            s_decodeShifted[position][(BYTE)BASE64_ALPHABET[value]] = value << (18 - 6 * position);
    }
    s_base64TablesReady = 1;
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

#if (defined(_M_X64) && !defined(_M_ARM64EC)) || defined(__x86_64__)
// SSE2 is part of every x86-64 processor, so these paths need no processor check. (ARM64EC
// code also defines _M_X64 but would only emulate the instructions.) The SSSE3 and AVX2
// paths are taken only when the processor (and, for AVX2, the system) says it has them.
#define BASE64_SSE2 1
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#define BASE64_SSSE3_CODE
#define BASE64_AVX2_CODE
#else
#include <cpuid.h>
#define BASE64_SSSE3_CODE __attribute__((target("ssse3")))
#define BASE64_AVX2_CODE __attribute__((target("avx2")))
#endif
// clang in Microsoft's mode declares AVX2's functions only for a build that targets AVX2.
#if !(defined(_MSC_VER) && defined(__clang__)) || defined(__AVX2__)
#define BASE64_AVX2 1
#endif
#endif

int g_base64Path = -1;

#if BASE64_SSE2
// wcslen, sixteen units per step: the texts reach tens of millions of characters. Every
// load is one aligned 16-byte block, and the next is loaded only when this one held no
// terminator: nothing past the block holding the terminator is read, and an aligned block
// never reaches into another page.
size_t Base64TextLength(const WCHAR* text)
{
    const WCHAR* c = text;
    // An odd address would put the aligned loads across code units; only the plain loop reads it.
    if (((uintptr_t)c & 1) == 0) {
        while (((uintptr_t)c & 15) != 0) {
            if (*c == 0)
                return (size_t)(c - text);
            ++c;
        }
        const __m128i zero = _mm_setzero_si128();
        for (;; c += 16) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128((const __m128i*)c), zero)) != 0)
                break;
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128((const __m128i*)(c + 8)), zero)) != 0) {
                c += 8;
                break;
            }
        }
    }
    while (*c != 0)
        ++c;
    return (size_t)(c - text);
}

// Like Base64TextLength, but looks at no more than limit units: min(length, limit). Aligned loads
// as there; a block is read only when it holds a unit before limit that is not past the
// terminator, so this too stays within the text's last block.
size_t Base64TextLengthAtMost(const WCHAR* text, size_t limit)
{
    // Counted, not compared with text + limit, which may lie far beyond the text.
    size_t length = 0;
    if (((uintptr_t)text & 1) == 0) {
        while (length < limit && ((uintptr_t)(text + length) & 15) != 0) {
            if (text[length] == 0)
                return length;
            ++length;
        }
        const __m128i zero = _mm_setzero_si128();
        while (limit - length >= 8 &&
               _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128((const __m128i*)(text + length)), zero)) == 0)
            length += 8;
    }
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

#if defined(_MSC_VER)
#define BASE64_BSWAP64(x) _byteswap_uint64(x)
#else
#define BASE64_BSWAP64(x) __builtin_bswap64(x)
#endif

// pair holds two 24-bit groups shifted up by 8 bits, the first group in the high half; one
// byte swap puts the six bytes in text order with a zero byte after each group's three. Two
// overlapping 4-byte stores write them (out[6] too, which the next group overwrites).
static void StoreTwoGroups(BYTE* out, uint64_t pair)
{
    uint64_t bytes = BASE64_BSWAP64(pair);
    uint32_t first = (uint32_t)bytes, second = (uint32_t)(bytes >> 32);
    memcpy(out, &first, sizeof first);
    memcpy(out + 3, &second, sizeof second);
}

// How many steps of characters both bounds allow, when each step keeps kept bytes and its
// stores write stored bytes; counted once instead of tested in every step.
static size_t StepsAllowed(const WCHAR* in, const WCHAR* end, const BYTE* out, const BYTE* outLimit,
                           size_t characters, size_t kept, size_t stored)
{
    size_t blocks = (size_t)(end - in) / characters;
    size_t room = (size_t)(outLimit - out);
    if (room < stored)
        return 0;
    if ((room - (stored - kept)) / kept < blocks)
        blocks = (room - (stored - kept)) / kept;
    return blocks;
}

// Decodes sixteen characters at a time while all of them are in the alphabet, there are
// sixteen before end, and the stores of their twelve bytes (which write a thirteenth) stay
// before outLimit. Returns the new output position and moves *position past what it decoded.
static BYTE* DecodeSixteens(const WCHAR** position, const WCHAR* end, BYTE* out, const BYTE* outLimit)
{
    const WCHAR* in = *position;
    // A range test is one signed compare once its last character has been moved to 127.
    const __m128i upperShift = _mm_set1_epi8(127 - 'Z'), lowerShift = _mm_set1_epi8(127 - 'z');
    const __m128i digitShift = _mm_set1_epi8(127 - '9');
    const __m128i letterRange = _mm_set1_epi8(127 - 26), digitRange = _mm_set1_epi8(127 - 10);
    const __m128i plusChar = _mm_set1_epi8('+'), slashChar = _mm_set1_epi8('/');
    // What each range adds to its characters to give their six-bit values; none is zero, so a
    // zero offset marks a foreign character.
    const __m128i upperOffset = _mm_set1_epi8(-'A'), lowerOffset = _mm_set1_epi8(26 - 'a');
    const __m128i digitOffset = _mm_set1_epi8(52 - '0'), plusOffset = _mm_set1_epi8(62 - '+');
    const __m128i slashOffset = _mm_set1_epi8(63 - '/');
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowByte = _mm_set1_epi16(0xFF), pairWeights = _mm_set1_epi32(0x00011000);
    for (size_t blocks = StepsAllowed(in, end, out, outLimit, 16, 12, 13); blocks != 0; --blocks) {
        // Units above 0xFF saturate to 0xFF and those with the top bit set to 0, both foreign.
        __m128i c = _mm_packus_epi16(_mm_loadu_si128((const __m128i*)in), _mm_loadu_si128((const __m128i*)(in + 8)));
        __m128i upper = _mm_cmpgt_epi8(_mm_add_epi8(c, upperShift), letterRange);
        __m128i lower = _mm_cmpgt_epi8(_mm_add_epi8(c, lowerShift), letterRange);
        __m128i digit = _mm_cmpgt_epi8(_mm_add_epi8(c, digitShift), digitRange);
        __m128i plus = _mm_cmpeq_epi8(c, plusChar);
        __m128i slash = _mm_cmpeq_epi8(c, slashChar);
        __m128i offset = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(upper, upperOffset), _mm_and_si128(lower, lowerOffset)),
            _mm_or_si128(_mm_and_si128(digit, digitOffset),
                         _mm_or_si128(_mm_and_si128(plus, plusOffset), _mm_and_si128(slash, slashOffset))));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(offset, zero)) != 0)
            break;
        __m128i values = _mm_add_epi8(c, offset);
        // Pairs into 12 bits per 16-bit lane, then pairs of those into 24-bit groups per 32-bit lane.
        __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, lowByte), 6), _mm_srli_epi16(values, 8));
        __m128i groups = _mm_madd_epi16(pairs, pairWeights);
        // SSE2 has no byte shuffle: the groups go to the general registers in pairs, swapped so
        // that one byte swap puts each pair's bytes in text order.
        __m128i swapped = _mm_shuffle_epi32(_mm_slli_epi32(groups, 8), _MM_SHUFFLE(2, 3, 0, 1));
        StoreTwoGroups(out, (uint64_t)_mm_cvtsi128_si64(swapped));
        StoreTwoGroups(out + 6, (uint64_t)_mm_cvtsi128_si64(_mm_unpackhi_epi64(swapped, swapped)));
        out += 12;
        in += 16;
    }
    *position = in;
    return out;
}

// The same with the byte shuffle of SSSE3, which looks up each character's class and value
// offset by its two halves (bits 7-4 and 3-0) in 16-entry tables instead of testing each
// range, and puts the twelve bytes in text order for one 16-byte store (four bytes of
// which the next step overwrites).
static BASE64_SSSE3_CODE BYTE* DecodeSixteensShuffled(const WCHAR** position, const WCHAR* end, BYTE* out,
                                                      const BYTE* outLimit)
{
    const WCHAR* in = *position;
    // A character is in the alphabet when its entries share no bit: each bit of a high-half
    // entry names a set of high halves, and the low-half entry sets it for the low halves
    // that are not in the alphabet with those high halves. Bit 0x10 marks high halves that
    // have no alphabet character at all (0x00-0x1F, 0x80-0xFF).
    const __m128i lowClass = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                           0x1B, 0x1B, 0x1B, 0x1A);
    const __m128i highClass = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10);
    // What a character adds to give its value, by its high half; "/" (the only alphabet
    // character with its high half that is not "+") is moved to entry 1.
    const __m128i offsetByHigh = _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i lowHalf = _mm_set1_epi8(0x0F), slashChar = _mm_set1_epi8('/');
    const __m128i pairWeights16 = _mm_set1_epi32(0x01400140), pairWeights = _mm_set1_epi32(0x00011000);
    const __m128i textOrder = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    for (size_t blocks = StepsAllowed(in, end, out, outLimit, 16, 12, 16); blocks != 0; --blocks) {
        // Units above 0xFF saturate to 0xFF and those with the top bit set to 0, both foreign.
        __m128i c = _mm_packus_epi16(_mm_loadu_si128((const __m128i*)in), _mm_loadu_si128((const __m128i*)(in + 8)));
        __m128i high = _mm_and_si128(_mm_srli_epi32(c, 4), lowHalf);
        __m128i classes =
            _mm_and_si128(_mm_shuffle_epi8(lowClass, _mm_and_si128(c, lowHalf)), _mm_shuffle_epi8(highClass, high));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(classes, _mm_setzero_si128())) != 0xFFFF)
            break;
        __m128i values = _mm_add_epi8(
            c, _mm_shuffle_epi8(offsetByHigh, _mm_add_epi8(high, _mm_cmpeq_epi8(c, slashChar))));
        // First character times 64 plus the second in each 16-bit lane, then two of those
        // into a 24-bit group in each 32-bit lane, then the groups' bytes in text order.
        __m128i groups = _mm_madd_epi16(_mm_maddubs_epi16(values, pairWeights16), pairWeights);
        _mm_storeu_si128((__m128i*)out, _mm_shuffle_epi8(groups, textOrder));
        out += 12;
        in += 16;
    }
    *position = in;
    return out;
}

#if BASE64_AVX2
// DecodeSixteensShuffled's steps for thirty-two characters at a time, in the two halves of
// AVX2's registers: the two halves of the packed characters are put back in text order
// first, and the two halves' twelve bytes next to each other last, for one 32-byte store
// (eight bytes of which the next step overwrites).
static BASE64_AVX2_CODE BYTE* DecodeThirtyTwos(const WCHAR** position, const WCHAR* end, BYTE* out,
                                               const BYTE* outLimit)
{
    const WCHAR* in = *position;
    const __m256i lowClass = _mm256_broadcastsi128_si256(_mm_setr_epi8(
        0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A));
    const __m256i highClass = _mm256_broadcastsi128_si256(_mm_setr_epi8(
        0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10));
    const __m256i offsetByHigh =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m256i lowHalf = _mm256_set1_epi8(0x0F), slashChar = _mm256_set1_epi8('/');
    const __m256i pairWeights16 = _mm256_set1_epi32(0x01400140), pairWeights = _mm256_set1_epi32(0x00011000);
    const __m256i textOrder = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    const __m256i halvesTogether = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    for (size_t blocks = StepsAllowed(in, end, out, outLimit, 32, 24, 32); blocks != 0; --blocks) {
        // Packing works in each half: units 0-7 and 16-23, then 8-15 and 24-31.
        __m256i c = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_loadu_si256((const __m256i*)in),
                                                                 _mm256_loadu_si256((const __m256i*)(in + 16))),
                                             0xD8);
        __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), lowHalf);
        __m256i classes = _mm256_and_si256(_mm256_shuffle_epi8(lowClass, _mm256_and_si256(c, lowHalf)),
                                           _mm256_shuffle_epi8(highClass, high));
        if (!_mm256_testz_si256(classes, classes))
            break;
        __m256i values = _mm256_add_epi8(
            c, _mm256_shuffle_epi8(offsetByHigh, _mm256_add_epi8(high, _mm256_cmpeq_epi8(c, slashChar))));
        __m256i groups = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairWeights16), pairWeights);
        _mm256_storeu_si256((__m256i*)out,
                            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, textOrder), halvesTogether));
        out += 24;
        in += 32;
    }
    // The SSE code after this one would otherwise pay for the registers' upper halves.
    _mm256_zeroupper();
    *position = in;
    return out;
}

#endif

// Encodes twelve bytes into sixteen characters a step with the byte shuffle of SSSE3, while
// the sixteen-byte load of a step stays before end. Returns the new output position and
// moves *position past what it encoded.
static BASE64_SSSE3_CODE WCHAR* EncodeTwelves(const BYTE** position, const BYTE* end, WCHAR* out)
{
    const BYTE* in = *position;
    // Each 32-bit lane gets the bytes b1, b0, b2, b1 of its group (b0 first in the text), so
    // that each six-bit value can be moved into a byte of its own by masks and multiplies.
    const __m128i spread = _mm_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
    const __m128i firstAndThird = _mm_set1_epi32(0x0FC0FC00), firstAndThirdShift = _mm_set1_epi32(0x04000040);
    const __m128i secondAndFourth = _mm_set1_epi32(0x003F03F0), secondAndFourthShift = _mm_set1_epi32(0x01000010);
    // Values 0-25 are moved to entry 13 of the table, 26-51 to entry 0, 52-63 to entries
    // 1-12; each entry is what its values add to give their characters.
    const __m128i alphabetShift = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                                '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    const __m128i above51 = _mm_set1_epi8(51), twentySix = _mm_set1_epi8(26), thirteen = _mm_set1_epi8(13);
    const __m128i zero = _mm_setzero_si128();
    while (end - in >= 16) {
        __m128i groups = _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)in), spread);
        __m128i values =
            _mm_or_si128(_mm_mulhi_epu16(_mm_and_si128(groups, firstAndThird), firstAndThirdShift),
                         _mm_mullo_epi16(_mm_and_si128(groups, secondAndFourth), secondAndFourthShift));
        __m128i entry = _mm_or_si128(_mm_subs_epu8(values, above51),
                                     _mm_and_si128(_mm_cmpgt_epi8(twentySix, values), thirteen));
        __m128i characters = _mm_add_epi8(values, _mm_shuffle_epi8(alphabetShift, entry));
        _mm_storeu_si128((__m128i*)out, _mm_unpacklo_epi8(characters, zero));
        _mm_storeu_si128((__m128i*)(out + 8), _mm_unpackhi_epi8(characters, zero));
        out += 16;
        in += 12;
    }
    *position = in;
    return out;
}

// The fastest path the processor and the system allow: AVX2 needs the system to keep the
// registers' upper halves (OSXSAVE, and XCR0's SSE and AVX state), besides the instructions.
static int ProcessorPath(void)
{
#if defined(_MSC_VER) && !defined(__clang__)
    int registers[4];
    __cpuid(registers, 1);
    unsigned ecx = (unsigned)registers[2];
    if (!((ecx >> 9) & 1))
        return BASE64_PATH_SSE2;
    if (!((ecx >> 27) & 1) || !((ecx >> 28) & 1) || (_xgetbv(0) & 6) != 6)
        return BASE64_PATH_SSSE3;
    __cpuidex(registers, 7, 0);
    return ((unsigned)registers[1] >> 5) & 1 ? BASE64_PATH_AVX2 : BASE64_PATH_SSSE3;
#elif !BASE64_AVX2
    unsigned eax, ebx, ecx, edx;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSSE3) ? BASE64_PATH_SSSE3 : BASE64_PATH_SSE2;
#else
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_SSSE3))
        return BASE64_PATH_SSE2;
    if (!(ecx & bit_OSXSAVE) || !(ecx & bit_AVX))
        return BASE64_PATH_SSSE3;
    unsigned low, high;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    (void)high;
    if ((low & 6) != 6 || !__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        return BASE64_PATH_SSSE3;
    return ebx & bit_AVX2 ? BASE64_PATH_AVX2 : BASE64_PATH_SSSE3;
#endif
}

int Base64ProcessorPath(void)
{
    static int s_path = -1;
    if (s_path < 0)
        s_path = ProcessorPath();
    return s_path;
}
#else
int Base64ProcessorPath(void)
{
    return BASE64_PATH_SSE2;
}

// wcslen, four units per step: the texts reach tens of millions of characters.
size_t Base64TextLength(const WCHAR* text)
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

size_t Base64TextLengthAtMost(const WCHAR* text, size_t limit)
{
    size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}
#endif

void Base64EncodeBlock(const BYTE* bytes, UINT32 length, WCHAR* out)
{
    PrepareBase64Tables();
    const BYTE* in = bytes;
    const BYTE* fullEnd = bytes + (length - length % 3);
#if BASE64_SSE2
    if (g_base64Path < 0)
        g_base64Path = Base64ProcessorPath();
    if (g_base64Path >= BASE64_PATH_SSSE3)
        out = EncodeTwelves(&in, fullEnd, out);
#endif
    // Four characters per three bytes, written as one 64-bit store of two table pairs.
    while (in < fullEnd) {
        uint32_t v = (uint32_t)in[0] << 16 | (uint32_t)in[1] << 8 | in[2];
        uint64_t four = (uint64_t)s_encodePairs[v >> 12] | (uint64_t)s_encodePairs[v & 4095] << 32;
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
    Base64EncodeBlock(bytes, length, text);
    return text;
}

// Base64DecodeBlock; with ended, a zero unit ends the text there and sets *ended.
static size_t DecodeBlock(Base64Decoder* decoder, const WCHAR* text, size_t count, BYTE* out, BOOL* ended)
{
    PrepareBase64Tables();
    BYTE* start = out;
    const WCHAR* in = text;
    const WCHAR* end = text + count;
#if BASE64_SSE2
    const BYTE* outLimit = out + BASE64_DECODED_BOUND(count);
    if (g_base64Path < 0)
        g_base64Path = Base64ProcessorPath();
    int path = g_base64Path;
#endif
    uint32_t accumulator = decoder->accumulator;
    int pending = decoder->pending;
    while (in < end) {
        // Fast path: with no bits pending, four alphabet characters are three whole bytes.
        if (pending == 0) {
#if BASE64_SSE2
#if BASE64_AVX2
            if (path >= BASE64_PATH_AVX2)
                out = DecodeThirtyTwos(&in, end, out, outLimit);
#endif
            out = path >= BASE64_PATH_SSSE3 ? DecodeSixteensShuffled(&in, end, out, outLimit)
                                            : DecodeSixteens(&in, end, out, outLimit);
#endif
            while (end - in >= 4) {
                WCHAR c0 = in[0], c1 = in[1], c2 = in[2], c3 = in[3];
                if ((c0 | c1 | c2 | c3) > 0xFF)
                    break;
                uint32_t v = s_decodeShifted[0][c0] | s_decodeShifted[1][c1] | s_decodeShifted[2][c2] |
                             s_decodeShifted[3][c3];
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
        // The fast paths take no zero, so it is met here.
        if (*in == 0 && ended) {
            *ended = TRUE;
            break;
        }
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
    decoder->accumulator = accumulator;
    decoder->pending = pending;
    return (size_t)(out - start);
}

size_t Base64DecodeBlock(Base64Decoder* decoder, const WCHAR* text, size_t count, BYTE* out)
{
    return DecodeBlock(decoder, text, count, out, NULL);
}

size_t Base64DecodeBlockToZero(Base64Decoder* decoder, const WCHAR* text, size_t count, BYTE* out, BOOL* ended)
{
    return DecodeBlock(decoder, text, count, out, ended);
}

BYTE* Base64Decode(const WCHAR* text, UINT32* decodedLength)
{
    size_t characters = Base64TextLength(text);
    // At most 6 bits per character; the bound is computed wide so that it cannot wrap.
    uint64_t bound = BASE64_DECODED_BOUND((uint64_t)characters);
    if (bound > SIZE_MAX || bound - 4 > 0xFFFFFFFFu)
        return NULL;
    BYTE* bytes = (BYTE*)malloc((size_t)bound);
    if (bytes == NULL)
        return NULL;
    Base64Decoder decoder = {0, 0};
    // Fewer than 8 bits left over (a final single character, or the pad bits) are dropped.
    *decodedLength = (UINT32)Base64DecodeBlock(&decoder, text, characters, bytes);
    return bytes;
}
