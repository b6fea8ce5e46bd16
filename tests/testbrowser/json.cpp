// A small JSON reader and writer for the Chromium engine's messages: UTF-8 text on the
// wire, UTF-16 strings inside, so that every string (a lone surrogate too) crosses whole.
#include <stdlib.h>

#include "testbrowser.h"

// Parses JSON text into a tree of TbJson values, looks members up by name, and writes strings and
// numbers back as JSON. TbJsonParse runs a recursive descent over a Reader, whose position moves
// forward through the text as ReadValue and ReadString consume it; a failure anywhere ends the
// whole parse. Lookups scan in text order, so the first of two members with the same name wins,
// and a value that is not an object yields NULL. TbJsonQuote is the counterpart of ReadString.
const TbJson* TbJson::Member(const WCHAR* name) const
{
    for (const auto& member : members) {
        if (member.first == name)
            return &member.second;
    }
    return NULL;
}

// A missing member and one of another kind both give an empty string. Callers that must tell these
// from a real empty string need Member.
std::wstring TbJson::Text(const WCHAR* name) const
{
    const TbJson* member = Member(name);
    return member && member->kind == TB_JSON_STRING ? member->text : std::wstring();
}

// A quoted number such as "5" is a string here and gives 0, as a missing member does.
double TbJson::Number(const WCHAR* name) const
{
    const TbJson* member = Member(name);
    return member && member->kind == TB_JSON_NUMBER ? member->number : 0;
}

BOOL TbJson::Truth(const WCHAR* name) const
{
    const TbJson* member = Member(name);
    return member && member->kind == TB_JSON_BOOL && member->truth;
}

// A cursor over bytes it does not own, so the text must outlive it. Reads are checked against end,
// not against a terminating zero.
struct Reader {
    const char* at;
    const char* end;
    // Values currently open; it bounds the recursion of ReadValue.
    int depth;
};

static void SkipSpace(Reader* reader)
{
    while (reader->at < reader->end &&
        (*reader->at == ' ' || *reader->at == '\t' || *reader->at == '\n' || *reader->at == '\r'))
        reader->at++;
}

// Reads four bytes unchecked, so the caller makes sure they exist. For "00e9" the value goes 0, 0,
// 14, 233. Results run from 0 to 65535, which leaves -1 free to mean a bad digit.
static int Hex4(const char* at)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        char c = at[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// One UTF-8 sequence as UTF-16; a malformed byte becomes U+FFFD.
static void AppendUtf8(Reader* reader, std::wstring* out)
{
    unsigned char c = (unsigned char)*reader->at;
    // The leading bits give the sequence length: 110 means two bytes, 1110 three, 11110 four. A
    // stray continuation byte gets 0.
    int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || reader->end - reader->at < length) {
        out->push_back(0xFFFD);
        reader->at++;
        return;
    }
    // The mask strips the length bits from the first byte. For E2 82 AC it is 0x0F, leaving 2; the
    // two following bytes make it 0x82 and then 0x20AC.
    unsigned long code = length == 1 ? c : c & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = (unsigned char)reader->at[i];
        if ((next & 0xC0) != 0x80) {
            out->push_back(0xFFFD);
            // Steps over the first byte alone, so the byte that broke the sequence is read again
            // for itself. A closing quote there still ends the string.
            reader->at++;
            return;
        }
        code = (code << 6) | (next & 0x3F);
    }
    reader->at += length;
    if (code >= 0x10000) {
        // Above 0xFFFF a surrogate pair is needed: 0x1F600 becomes 0xF600, whose upper bits give
        // D83D and lower ten bits DE00.
        code -= 0x10000;
        out->push_back((WCHAR)(0xD800 + (code >> 10)));
        out->push_back((WCHAR)(0xDC00 + (code & 0x3FF)));
    } else {
        out->push_back((WCHAR)code);
    }
}

// Starts on the opening quote and stops just past the closing one. On failure the text read so far
// stays in out.
static BOOL ReadString(Reader* reader, std::wstring* out)
{
    if (reader->at >= reader->end || *reader->at != '"')
        return FALSE;
    reader->at++;
    for (;;) {
        // A run without escapes and without non-ASCII bytes goes in one step.
        const char* run = reader->at;
        // The cast matters where char is signed: a non-ASCII byte would be negative there and pass
        // as less than 0x80.
        while (run < reader->end && *run != '"' && *run != '\\' && (unsigned char)*run < 0x80)
            run++;
        out->append(reader->at, run);
        reader->at = run;
        if (reader->at >= reader->end)
            return FALSE;
        char c = *reader->at;
        if (c == '"') {
            reader->at++;
            return TRUE;
        }
        if (c != '\\') {
            AppendUtf8(reader, out);
            continue;
        }
        if (reader->end - reader->at < 2)
            return FALSE;
        char escape = reader->at[1];
        reader->at += 2;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out->push_back((WCHAR)escape);
            break;
        case 'b':
            out->push_back(L'\b');
            break;
        case 'f':
            out->push_back(L'\f');
            break;
        case 'n':
            out->push_back(L'\n');
            break;
        case 'r':
            out->push_back(L'\r');
            break;
        case 't':
            out->push_back(L'\t');
            break;
        case 'u': {
            int code = reader->end - reader->at >= 4 ? Hex4(reader->at) : -1;
            if (code < 0)
                return FALSE;
            // Each escape adds one UTF-16 unit. A pair written as two escapes joins up by itself,
            // and a lone surrogate is kept.
            out->push_back((WCHAR)code);
            reader->at += 4;
            break;
        }
        default:
            return FALSE;
        }
    }
}

static BOOL ReadValue(Reader* reader, TbJson* out)
{
    SkipSpace(reader);
    // Counts this value as open: 200 nested levels pass and the next one fails, before the
    // recursion can exhaust the stack. Early failures leave the count raised, which is harmless
    // because the parse is then abandoned.
    if (reader->at >= reader->end || ++reader->depth > 200)
        return FALSE;
    char c = *reader->at;
    BOOL ok = TRUE;
    if (c == '{') {
        out->kind = TB_JSON_OBJECT;
        reader->at++;
        SkipSpace(reader);
        if (reader->at < reader->end && *reader->at == '}') {
            reader->at++;
        } else {
            for (;;) {
                SkipSpace(reader);
                std::pair<std::wstring, TbJson> member;
                if (!ReadString(reader, &member.first))
                    return FALSE;
                SkipSpace(reader);
                if (reader->at >= reader->end || *reader->at != ':')
                    return FALSE;
                reader->at++;
                if (!ReadValue(reader, &member.second))
                    return FALSE;
                // Added without looking for an equal name, so duplicates are all kept in text
                // order.
                out->members.push_back(std::move(member));
                SkipSpace(reader);
                if (reader->at < reader->end && *reader->at == ',') {
                    reader->at++;
                    continue;
                }
                if (reader->at < reader->end && *reader->at == '}') {
                    reader->at++;
                    break;
                }
                return FALSE;
            }
        }
    } else if (c == '[') {
        out->kind = TB_JSON_ARRAY;
        reader->at++;
        SkipSpace(reader);
        if (reader->at < reader->end && *reader->at == ']') {
            reader->at++;
        } else {
            for (;;) {
                // The item is read in place at the end of the list. In "[1,]" the bracket after
                // the comma reaches the number branch, matches no digit and fails the parse.
                out->items.emplace_back();
                if (!ReadValue(reader, &out->items.back()))
                    return FALSE;
                SkipSpace(reader);
                if (reader->at < reader->end && *reader->at == ',') {
                    reader->at++;
                    continue;
                }
                if (reader->at < reader->end && *reader->at == ']') {
                    reader->at++;
                    break;
                }
                return FALSE;
            }
        }
    } else if (c == '"') {
        out->kind = TB_JSON_STRING;
        ok = ReadString(reader, &out->text);
    } else if (reader->end - reader->at >= 4 && strncmp(reader->at, "true", 4) == 0) {
        out->kind = TB_JSON_BOOL;
        out->truth = TRUE;
        reader->at += 4;
    } else if (reader->end - reader->at >= 5 && strncmp(reader->at, "false", 5) == 0) {
        out->kind = TB_JSON_BOOL;
        out->truth = FALSE;
        reader->at += 5;
    } else if (reader->end - reader->at >= 4 && strncmp(reader->at, "null", 4) == 0) {
        out->kind = TB_JSON_NULL;
        reader->at += 4;
    } else {
        // Anything not recognised above lands here too and fails with empty text. The test for a
        // zero byte is needed because strchr also finds its string's terminator.
        const char* start = reader->at;
        while (reader->at < reader->end && *reader->at && strchr("+-0123456789.eE", *reader->at))
            reader->at++;
        std::string number(start, reader->at);
        char* stop = NULL;
        out->kind = TB_JSON_NUMBER;
        out->number = strtod(number.c_str(), &stop);
        // strtod must consume everything collected: "1-2" stops at the minus and is refused.
        ok = !number.empty() && stop && *stop == '\0';
    }
    reader->depth--;
    return ok;
}

BOOL TbJsonParse(const std::string& text, TbJson* out)
{
    Reader reader = {text.data(), text.data() + text.size(), 0};
    *out = TbJson();
    // On failure out may hold a partly read tree, so use it only after TRUE.
    if (!ReadValue(&reader, out))
        return FALSE;
    SkipSpace(&reader);
    // Only white space may follow the value; "{} x" is refused.
    return reader.at == reader.end;
}

// Appends to out, keeping what is there. The length is explicit, so a zero unit inside the text is
// written as an escape and does not end it.
void TbJsonQuote(const WCHAR* text, size_t length, std::string* out)
{
    out->reserve(out->size() + length + 2);
    out->push_back('"');
    for (size_t i = 0; i < length; ++i) {
        unsigned int c = text[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            out->push_back((char)c);
            continue;
        }
        char escape[8];
        // Each continue moves on to the next unit of the loop; units without a short escape fall
        // out of the switch to the range tests below.
        switch (c) {
        case '"':
            out->append("\\\"");
            continue;
        case '\\':
            out->append("\\\\");
            continue;
        case '\n':
            out->append("\\n");
            continue;
        case '\r':
            out->append("\\r");
            continue;
        case '\t':
            out->append("\\t");
            continue;
        }
        if (c < 0x20) {
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out->append(escape);
        } else if (c < 0x800) {
            out->push_back((char)(0xC0 | (c >> 6)));
            out->push_back((char)(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins the pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F
            // 98 80.
            unsigned long code = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out->push_back((char)(0xF0 | (code >> 18)));
            out->push_back((char)(0x80 | ((code >> 12) & 0x3F)));
            out->push_back((char)(0x80 | ((code >> 6) & 0x3F)));
            out->push_back((char)(0x80 | (code & 0x3F)));
            // The low half has been written with the high one, so it is skipped.
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A lone surrogate: escaped, so that it arrives as it was.
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out->append(escape);
        } else {
            out->push_back((char)(0xE0 | (c >> 12)));
            out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
            out->push_back((char)(0x80 | (c & 0x3F)));
        }
    }
    out->push_back('"');
}

std::string TbJsonQuoted(const std::wstring& text)
{
    std::string out;
    TbJsonQuote(text.data(), text.size(), &out);
    return out;
}

std::string TbJsonNumber(double value)
{
    std::wstring text = TbDouble(value);
    // Narrows unit by unit, which is exact as long as TbDouble yields ASCII characters.
    return std::string(text.begin(), text.end());
}
