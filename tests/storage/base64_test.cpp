// Base64 in both directions, against the standard's vectors and a plain reference encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "scratch.h"
#include "storage/base64paths.h"
#include "storage/storage.h"

namespace {

std::wstring Encode(const std::string& bytes)
{
    BSTR text = Base64Encode(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT32>(bytes.size()));
    EXPECT_NE(nullptr, text) << "for " << bytes.size() << " bytes";
    if (text == nullptr)
        return L"<null>";
    std::wstring out(text, SysStringLen(text));
    SysFreeString(text);
    return out;
}

std::string Decode(const std::wstring& text)
{
    UINT32 length = 12345;
    BYTE* bytes = Base64Decode(text.c_str(), &length);
    EXPECT_NE(nullptr, bytes) << "for " << Narrow(text);
    if (bytes == nullptr)
        return "<null>";
    std::string out(reinterpret_cast<char*>(bytes), length);
    free(bytes);
    return out;
}

// A plain, slow encoder written straight from the standard, to compare with.
std::wstring ReferenceEncode(const std::string& bytes)
{
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring out;
    for (size_t k = 0; k < bytes.size(); k += 3) {
        unsigned v = unsigned(static_cast<unsigned char>(bytes[k])) << 16;
        if (k + 1 < bytes.size())
            v |= unsigned(static_cast<unsigned char>(bytes[k + 1])) << 8;
        if (k + 2 < bytes.size())
            v |= static_cast<unsigned char>(bytes[k + 2]);
        out += wchar_t(alphabet[(v >> 18) & 63]);
        out += wchar_t(alphabet[(v >> 12) & 63]);
        out += k + 1 < bytes.size() ? wchar_t(alphabet[(v >> 6) & 63]) : L'=';
        out += k + 2 < bytes.size() ? wchar_t(alphabet[v & 63]) : L'=';
    }
    return out;
}

// Selects a path of the codec while it exists, at most the one the processor allows (a
// processor without it takes its own best path twice); the processor's choice afterwards.
struct CodecPath {
    explicit CodecPath(int path) { g_base64Path = path < Base64ProcessorPath() ? path : Base64ProcessorPath(); }
    ~CodecPath() { g_base64Path = -1; }
};
const int CODEC_PATHS[] = {BASE64_PATH_AVX2, BASE64_PATH_SSSE3, BASE64_PATH_SSE2};

// A random text of length characters: each one, with the chance share in outOf, a foreign
// one drawn from foreign, else one of the alphabet.
template <size_t N>
std::wstring RandomText(std::mt19937& random, size_t length, int share, int outOf, const wchar_t (&foreign)[N])
{
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::wstring text;
    for (size_t i = 0; i < length; ++i) {
        if (int(random() % outOf) < share)
            text += foreign[random() % N];
        else
            text += wchar_t(alphabet[random() % 64]);
    }
    return text;
}

std::string RandomBytes(std::mt19937& random, size_t count)
{
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

TEST(Base64, StandardTestVectors)
{
    struct Case {
        const char* bytes;
        const wchar_t* text;
    } cases[] = {
        {"", L""},         {"f", L"Zg=="},         {"fo", L"Zm8="},         {"foo", L"Zm9v"},
        {"foob", L"Zm9vYg=="}, {"fooba", L"Zm9vYmE="}, {"foobar", L"Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(c.text, Encode(c.bytes));
        EXPECT_EQ(c.bytes, Decode(c.text));
    }
}

TEST(Base64, EncodingNothingGivesAnEmptyStringNotNull)
{
    BSTR text = Base64Encode(nullptr, 0);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0u, SysStringLen(text));
    SysFreeString(text);
}

TEST(Base64, EveryByteValueAndEveryAlphabetPosition)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    for (int path : CODEC_PATHS) {
        CodecPath use(path);
        EXPECT_EQ(ReferenceEncode(all), Encode(all)) << "path " << path;
    }
    // 0x00 0x10 0x83 ... steps through all 64 six-bit values in order.
    EXPECT_EQ(std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97"
                          "\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf"
                          "\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
                          48),
              Decode(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
}

TEST(Base64, TolerantDecodingRules)
{
    struct Case {
        const char* what;
        std::wstring text;
        std::string bytes;
    } cases[] = {
        {"empty text", L"", ""},
        {"padded", L"Zm9vYg==", "foob"},
        {"unpadded", L"Zm9vYg", "foob"},
        {"one pad of two", L"Zm9vYg=", "foob"},
        {"a single character gives nothing", L"Z", ""},
        {"two characters give one byte", L"Zg", "f"},
        {"three characters give two bytes", L"Zm8", "fo"},
        {"a final single character is dropped", L"Zm9vY", "foo"},
        {"CR LF and spaces anywhere", L" Zm\r\n9v\tYm\nFy ", "foobar"},
        {"'=' in the middle does not end the data", L"Zg==Zg==", std::string("f\x06" "`", 3)},
        {"'=' in the middle keeps the bit stream", L"Zm=9v", "foo"},
        {"URL-safe characters are skipped", L"-_Zm9v_-", "foo"},
        {"foreign characters only", L"=== \r\n-_!*\x00E4\x20AC", ""},
        {"non-ASCII units between data", L"Zm\x00C4\x0141\xD83D\xDE00\xFF5A" L"9v", "foo"},
        {"a code unit whose low byte is an alphabet letter", L"Zm\x0141\x015A" L"9v", "foo"},
        {"a label in front is decoded too", L"data:Zm9v", std::string("u\xab" "Zfoo", 6)},
        {"NUL ends the text", std::wstring(L"Zm9v\0Zm9v", 9), "foo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.bytes, Decode(c.text));
    }
}

TEST(Base64, LineBrokenTextDecodesLikeUnbrokenText)
{
    std::mt19937 random(7);
    std::string bytes = RandomBytes(random, 1000);
    std::wstring text = Encode(bytes), broken;
    for (size_t i = 0; i < text.size(); i += 76)
        broken += text.substr(i, 76) + L"\r\n";
    EXPECT_EQ(bytes, Decode(broken));
    // Misaligned breaks, so that the character-by-character path carries the bits across.
    std::wstring odd;
    for (size_t i = 0; i < text.size(); i += 5)
        odd += text.substr(i, 5) + L"=\n";
    EXPECT_EQ(bytes, Decode(odd));
}

TEST(Base64, RoundTripOfEveryLengthUpToFiveHundred)
{
    std::mt19937 random(42);
    for (int path : CODEC_PATHS) {
        CodecPath use(path);
        for (size_t length = 0; length <= 500; ++length) {
            SCOPED_TRACE(testing::Message() << length << " bytes, path " << path);
            std::string bytes = RandomBytes(random, length);
            std::wstring text = Encode(bytes);
            ASSERT_EQ(ReferenceEncode(bytes), text);
            EXPECT_EQ(0u, text.size() % 4);
            EXPECT_EQ(bytes, Decode(text));
        }
    }
}

TEST(Base64, RoundTripOfALargeBuffer)
{
    std::mt19937 random(1);
    std::string bytes = RandomBytes(random, 3 * 1024 * 1024 + 1);
    std::wstring text = Encode(bytes);
    ASSERT_EQ(ReferenceEncode(bytes), text);
    std::string back = Decode(text);
    ASSERT_EQ(bytes.size(), back.size());
    EXPECT_TRUE(bytes == back);
}

} // namespace

namespace {

// A plain bit-by-bit decoder written from the tolerant rules, to compare with.
std::string ReferenceDecode(const std::wstring& text)
{
    std::string out;
    unsigned accumulator = 0;
    int pending = 0;
    for (wchar_t c : text) {
        int value = c >= L'A' && c <= L'Z'   ? c - L'A'
                    : c >= L'a' && c <= L'z' ? c - L'a' + 26
                    : c >= L'0' && c <= L'9' ? c - L'0' + 52
                    : c == L'+'              ? 62
                    : c == L'/'              ? 63
                                             : -1;
        if (value < 0)
            continue;
        accumulator = (accumulator << 6) | unsigned(value);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            out += char((accumulator >> pending) & 0xFF);
        }
    }
    return out;
}

// Bounded random texts mixing alphabet characters with foreign ones (padding, spaces,
// URL-safe characters, non-ASCII units that share a low byte with alphabet characters,
// lone surrogates): the decoder must agree with the plain rules and stay within its bound.
TEST(Base64, RandomTextsDecodeAsThePlainRulesSayWithinTheBound)
{
    std::mt19937 random(6);
    const wchar_t foreign[] = {L'=', L' ', L'\r', L'\n', L'-', L'_', L'.', 0x0141, 0x0100 + L'A', 0xFF0B,
                               0xD800, 0xDFFF, 0x00E4, 0x7F, 0x80, 0xFFFF};
    for (int round = 0; round < 4000; ++round) {
        size_t length = random() % (round < 3900 ? 64 : 70000);
        int foreignShare = int(random() % 5);
        std::wstring text = RandomText(random, length, foreignShare, 4, foreign);
        UINT32 decoded = 0;
        BYTE* bytes = Base64Decode(text.c_str(), &decoded);
        ASSERT_NE(nullptr, bytes);
        ASSERT_LE(decoded, text.size() * 3 / 4) << "beyond the bound for " << text.size() << " characters";
        std::string expected = ReferenceDecode(text);
        ASSERT_EQ(expected, std::string(reinterpret_cast<char*>(bytes), decoded)) << "round " << round;
        free(bytes);
        // And back: the encoder's text of those bytes decodes to the same bytes.
        ASSERT_EQ(expected, Decode(Encode(expected))) << "round " << round;
    }
}

} // namespace

namespace {

// The decoder takes whole runs of alphabet characters at a time: every code unit, at every
// place of such a run and at both alignments of the text, must still follow the plain rules.
// Both fast paths.
TEST(Base64, EveryCodeUnitAtEveryPlaceOfAFastRunFollowsThePlainRules)
{
    const std::wstring run = L"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3";
    std::vector<wchar_t> buffer(run.size() + 2);
    for (int path : CODEC_PATHS) {
        CodecPath use(path);
        for (size_t alignment = 0; alignment < 2; ++alignment) {
            for (size_t place = 0; place < 20; ++place) {
                for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
                    std::wstring text = run;
                    text[place] = wchar_t(unit);
                    std::copy(text.begin(), text.end(), buffer.begin() + long(alignment));
                    buffer[alignment + text.size()] = 0;
                    UINT32 length = 0;
                    BYTE* bytes = Base64Decode(buffer.data() + alignment, &length);
                    ASSERT_NE(nullptr, bytes);
                    std::string decoded(reinterpret_cast<char*>(bytes), length);
                    free(bytes);
                    if (decoded != ReferenceDecode(text)) {
                        ADD_FAILURE() << "unit " << unit << " at " << place << ", alignment " << alignment
                                      << ", path " << path;
                        return;
                    }
                }
            }
        }
    }
}

} // namespace

namespace {

// The length scan and the decoder read whole aligned blocks: a text whose terminator lies
// just before a page that may not be read must be decoded without touching that page, for
// every length and every place of the terminator within the last blocks of its page.
TEST(Base64, TextEndingJustBeforeAPageWithoutAccessIsDecodedWithoutReadingIt)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    BYTE* pages = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD previous = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &previous));
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    WCHAR* pageEnd = reinterpret_cast<WCHAR*>(pages + page);
    for (size_t length = 0; length <= 100; ++length) {
        // The terminator in each of the last 48 units of the page: all places within a
        // 16-byte block and within a pair of blocks, at every alignment of the text's start.
        for (size_t back = 1; back <= 48; ++back) {
            WCHAR* terminator = pageEnd - back;
            WCHAR* text = terminator - length;
            std::wstring expected;
            for (size_t i = 0; i < length; ++i) {
                text[i] = wchar_t(i % 7 == 6 ? L'=' : alphabet[(i * 37 + back) % 64]);
                expected += text[i];
            }
            *terminator = 0;
            // The units after the terminator are not text: make them look like some.
            for (WCHAR* after = terminator + 1; after < pageEnd; ++after)
                *after = L'Q';
            ASSERT_EQ(length, Base64TextLength(text));
            // The bounded scan, with its bound before, at and past the terminator.
            for (size_t limit : {length / 2, length, length + 1, length + 17, size_t(1) << 40})
                ASSERT_EQ(std::min(length, limit), Base64TextLengthAtMost(text, limit)) << "limit " << limit;
            UINT32 decoded = 0;
            BYTE* bytes = Base64Decode(text, &decoded);
            ASSERT_NE(nullptr, bytes);
            ASSERT_EQ(ReferenceDecode(expected), std::string(reinterpret_cast<char*>(bytes), decoded))
                << length << " characters ending " << back << " units before the page";
            free(bytes);
        }
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

// The encoder loads sixteen bytes a step on its SSSE3 path and whole groups on the plain one:
// bytes that end just before a page that may not be read must be encoded without touching
// that page, for every length up to several steps, on both paths.
TEST(Base64, BytesEndingJustBeforeAPageWithoutAccessAreEncodedWithoutReadingIt)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    BYTE* pages = static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD previous = 0;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &previous));
    BYTE* pageEnd = pages + page;
    for (int path : CODEC_PATHS) {
        CodecPath chosen(path);
        SCOPED_TRACE(path < 0 ? "the processor's path" : "the plain path");
        for (size_t length = 0; length <= 100; ++length) {
            BYTE* bytes = pageEnd - length;
            for (size_t i = 0; i < length; ++i)
                bytes[i] = BYTE(i * 73 + length);
            std::string expected(reinterpret_cast<char*>(bytes), length);
            BSTR text = Base64Encode(bytes, UINT32(length));
            ASSERT_NE(nullptr, text) << length << " bytes";
            EXPECT_EQ(Narrow(ReferenceEncode(expected)), Narrow(std::wstring(text, SysStringLen(text))))
                << length << " bytes ending at the page";
            SysFreeString(text);
        }
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

// Decodes text in blocks of the given sizes (cycled), carrying the decoder between them.
std::string DecodeInBlocks(const std::wstring& text, const std::vector<size_t>& sizes)
{
    std::string out;
    Base64Decoder decoder = {0, 0};
    std::vector<BYTE> block;
    for (size_t done = 0, turn = 0; done < text.size(); ++turn) {
        size_t count = std::min(sizes[turn % sizes.size()], text.size() - done);
        block.assign(BASE64_DECODED_BOUND(count), 0xCC);
        size_t written = Base64DecodeBlock(&decoder, text.c_str() + done, count, block.data());
        EXPECT_LE(written, count * 3 / 4 + 1);
        out.append(reinterpret_cast<char*>(block.data()), written);
        done += count;
    }
    return out;
}

// A quantum split between blocks, foreign characters and padding on either side of a
// boundary, a boundary at every place of a short text: the blocks give what the whole does.
TEST(Base64, DecodingInBlocksCarriesTheBitStreamAcrossEveryBoundary)
{
    const std::wstring texts[] = {
        L"QUJD", L"QUI=", L"QQ==", L"QQ==QQ", L"Q U\r\nJ D=", L"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3ODk=",
        L"==QUJ\x0141" L"DRE-VG_R0\xD800hJS ktM\r\nTU5=PUF", L"a", L"ab", L"abc", L"",
    };
    for (const std::wstring& text : texts) {
        std::string whole = Decode(text);
        for (size_t first = 1; first <= text.size(); ++first) {
            for (size_t second = 1; second <= 5; ++second) {
                ASSERT_EQ(whole, DecodeInBlocks(text, {first, second}))
                    << Narrow(text) << " in blocks of " << first << " and " << second;
            }
        }
    }
    std::mt19937 random(12);
    const wchar_t foreign[] = {L'=', L' ', L'\r', L'\n', L'-', 0x0141, 0xD800, 0x0100 + L'A'};
    for (int round = 0; round < 600; ++round) {
        size_t length = random() % (round < 500 ? 300 : 40000);
        int foreignShare = int(random() % 4);
        std::wstring text = RandomText(random, length, foreignShare, 8, foreign);
        std::vector<size_t> sizes;
        for (int i = 0; i < 4; ++i)
            sizes.push_back(1 + random() % (round < 500 ? 40 : 5000));
        ASSERT_EQ(Decode(text), DecodeInBlocks(text, sizes)) << "round " << round;
    }
}

// Blocks of whole groups, then a last one of any length, give the whole text's encoding.
// A text whose length is known may still end earlier: a zero unit anywhere, in a run the
// fast paths take or among characters taken one at a time, ends it there, in whatever block
// it lies, and says so; a text without one is decoded whole and says nothing.
TEST(Base64, DecodingToAZeroEndsTheTextAtTheZero)
{
    const std::wstring run = L"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo0NTY3QUJDREVGR0hJSktMTU5P";
    for (int path : CODEC_PATHS) {
        CodecPath use(path);
        for (size_t place = 0; place <= run.size(); ++place) {
            std::wstring text = run;
            if (place < run.size())
                text[place] = 0;
            for (size_t first : {size_t(0), size_t(7), size_t(16), size_t(33)}) {
                SCOPED_TRACE("zero at " + std::to_string(place) + ", first block " + std::to_string(first) +
                             ", path " + std::to_string(path));
                Base64Decoder decoder = {0, 0};
                BOOL ended = FALSE;
                std::vector<BYTE> out(BASE64_DECODED_BOUND(text.size()) + 8, 0xCC);
                size_t written = Base64DecodeBlockToZero(&decoder, text.data(), first, out.data(), &ended);
                if (!ended)
                    written += Base64DecodeBlockToZero(&decoder, text.data() + first, text.size() - first,
                                                       out.data() + written, &ended);
                EXPECT_EQ(place < run.size(), ended != FALSE);
                EXPECT_EQ(Decode(text.c_str()), std::string(reinterpret_cast<char*>(out.data()), written));
            }
        }
    }
}

TEST(Base64, EncodingInBlocksOfWholeGroupsGivesTheWholeText)
{
    std::mt19937 random(13);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = RandomBytes(random, random() % (round < 300 ? 100 : 50000));
        size_t block = 3 * (1 + random() % (round < 300 ? 6 : 2000));
        std::wstring text(4 * ((bytes.size() + 2) / 3), L'#');
        for (size_t done = 0; done < bytes.size(); done += block) {
            size_t count = std::min(block, bytes.size() - done);
            Base64EncodeBlock(reinterpret_cast<const BYTE*>(bytes.data()) + done, UINT32(count),
                              &text[done / 3 * 4]);
        }
        ASSERT_EQ(ReferenceEncode(bytes), text) << bytes.size() << " bytes in blocks of " << block;
    }
}

} // namespace
