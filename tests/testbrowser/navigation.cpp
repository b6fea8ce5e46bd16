// Navigation: the NavigationStarting handlers first (a cancelled navigation loads
// nothing), then the page. An address inside a mapped virtual host names a file of the
// mapped folder (the query is not part of the path); every <script> element of it runs,
// in order, in the page's engine.
#include <wctype.h>

#include "testbrowser.h"

// The pieces of an address that decide which mapped file it names; SplitAddress drops the query
// and the fragment. With "host/a/b.html?x=1#y" behind the scheme, host is "host" and path is
// "/a/b.html".
struct AddressParts {
    std::wstring scheme;
    std::wstring host;
    std::wstring path; // still percent-encoded, begins with "/" when not empty
};

// Without "://" all three fields stay empty, which callers notice by the scheme. A port, when
// there is one, stays part of host.
static AddressParts SplitAddress(const std::wstring& address)
{
    AddressParts parts;
    size_t schemeEnd = address.find(L"://");
    if (schemeEnd == std::wstring::npos)
        return parts;
    parts.scheme = address.substr(0, schemeEnd);
    size_t hostStart = schemeEnd + 3;
    // The host may be followed directly by a query or a fragment, not just by a slash. For
    // "host?x=1" both searches stop at the question mark and path is empty.
    size_t hostEnd = address.find_first_of(L"/?#", hostStart);
    if (hostEnd == std::wstring::npos)
        hostEnd = address.size();
    parts.host = address.substr(hostStart, hostEnd - hostStart);
    size_t pathEnd = address.find_first_of(L"?#", hostEnd);
    if (pathEnd == std::wstring::npos)
        pathEnd = address.size();
    parts.path = address.substr(hostEnd, pathEnd - hostEnd);
    return parts;
}

// Ordinal comparison without regard to case, so the result does not depend on the user's locale.
static BOOL SameText(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), (int)a.size(), b.c_str(), (int)b.size(), TRUE) == CSTR_EQUAL;
}

// The -1 for a character that is no hex digit lets DecodeSegment test an escape before it uses it.
static int HexValue(WCHAR c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Percent-decoding of one path segment (the escapes are UTF-8 bytes).
static std::wstring DecodeSegment(const std::wstring& segment)
{
    // Bytes are gathered first and turned into UTF-16 once at the end, because one character can
    // take several escapes: "%C3%A9" gives the bytes C3 and A9, which together are a single
    // letter.
    std::string bytes;
    for (size_t i = 0; i < segment.size(); ++i) {
        WCHAR c = segment[i];
        // Both digits must exist and be hex. Otherwise the percent sign is kept as plain text, so
        // "%4" and "%zz" come out unchanged.
        if (c == L'%' && i + 2 < segment.size() && HexValue(segment[i + 1]) >= 0 && HexValue(segment[i + 2]) >= 0) {
            bytes += (char)(HexValue(segment[i + 1]) * 16 + HexValue(segment[i + 2]));
            i += 2;
        } else {
            char utf8[8];
            int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8, sizeof utf8, NULL, NULL);
            bytes.append(utf8, n > 0 ? n : 0);
        }
    }
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), NULL, 0);
    std::wstring text(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), (int)bytes.size(), &text[0], length);
    return text;
}

// The file an address names inside its mapped folder; empty when it names none. Dot
// segments are resolved as a browser does, so a path never leaves the folder.
static std::wstring MappedFile(TbBrowser* browser, const std::wstring& address)
{
    AddressParts parts = SplitAddress(address);
    if (!SameText(parts.scheme, L"https") && !SameText(parts.scheme, L"http"))
        return std::wstring();
    const TbMapping* mapping = NULL;
    // The loop does not stop at a match, so when several mappings carry the same host the last one
    // wins. The pointer leads into browser->mappings and holds only while that list is unchanged.
    for (const TbMapping& candidate : browser->mappings) {
        if (SameText(candidate.host, parts.host))
            mapping = &candidate;
    }
    if (!mapping)
        return std::wstring();
    std::vector<std::wstring> segments;
    // Skips the leading slash. An empty path starts at 0, yields one empty segment and so names no
    // file.
    size_t start = parts.path.empty() ? 0 : 1;
    // The comparison includes the end position so that the text after the last slash is handled
    // too; start then becomes size + 1 and the loop ends.
    while (start <= parts.path.size()) {
        size_t end = parts.path.find(L'/', start);
        if (end == std::wstring::npos)
            end = parts.path.size();
        // Decoding comes before the dot tests, so "%2e%2e" counts as "..": "/a/%2e%2e/b.js" pushes
        // "a", pops it again and leaves just "b.js".
        std::wstring segment = DecodeSegment(parts.path.substr(start, end - start));
        if (segment == L"..") {
            // A ".." with nothing left to pop is ignored, as browsers do at the root.
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != L"." && !segment.empty()) {
            // Windows would read a backslash as a separator and a colon as a drive or stream mark,
            // so either one refuses the whole address.
            if (segment.find_first_of(L"\\:") != std::wstring::npos)
                return std::wstring();
            segments.push_back(segment);
        }
        start = end + 1;
    }
    // The root of a host has no default document here; it names no file.
    if (segments.empty())
        return std::wstring();
    std::wstring file = mapping->folder;
    for (const std::wstring& segment : segments)
        file += L"\\" + segment;
    return file;
}

// Reads a whole file as UTF-8. On FALSE the text is left untouched; an empty file is a success
// with empty text.
static BOOL ReadTextFile(const std::wstring& path, std::wstring* text)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    BOOL ok = TRUE;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop with ok still
    // TRUE. A failed read leaves ok FALSE, and that is tested once the handle is closed.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, NULL)) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    if (!ok)
        return FALSE;
    // A byte order mark is not part of the text; left in, it would become the first character of a
    // script. The comparison also works for files shorter than three bytes.
    size_t skip = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, (int)(bytes.size() - skip), NULL, 0);
    text->assign(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + skip, (int)(bytes.size() - skip), &(*text)[0], length);
    return TRUE;
}

// Returns npos when nothing matches, also when from lies beyond the end. Adding length to i,
// rather than subtracting it from the size, avoids unsigned underflow on short texts.
static size_t FindNoCase(const std::wstring& text, const WCHAR* what, size_t from)
{
    size_t length = wcslen(what);
    for (size_t i = from; i + length <= text.size(); ++i) {
        if (CompareStringOrdinal(text.c_str() + i, (int)length, what, (int)length, TRUE) == CSTR_EQUAL)
            return i;
    }
    return std::wstring::npos;
}

// The value of attribute name inside a start tag, quoted or not; empty when absent.
static std::wstring Attribute(const std::wstring& tag, const WCHAR* name)
{
    size_t length = wcslen(name);
    for (size_t at = FindNoCase(tag, name, 0); at != std::wstring::npos; at = FindNoCase(tag, name, at + 1)) {
        // A hit inside another name does not count. In a tag with data-src="a" src="b" the first
        // hit follows a hyphen and is passed over, and the second gives "b".
        if (at == 0 || !iswspace(tag[at - 1]))
            continue;
        size_t i = at + length;
        while (i < tag.size() && iswspace(tag[i]))
            ++i;
        if (i >= tag.size() || tag[i] != L'=')
            continue;
        ++i;
        while (i < tag.size() && iswspace(tag[i]))
            ++i;
        // The value ends at the same kind of quote that opened it; without a closing quote it runs
        // to the end of the tag.
        if (i < tag.size() && (tag[i] == L'"' || tag[i] == L'\'')) {
            size_t end = tag.find(tag[i], i + 1);
            return tag.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
        }
        size_t end = tag.find_first_of(L" \t\r\n>", i);
        return tag.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
    }
    return std::wstring();
}

// A reference containing a colon is taken as absolute and returned as it is. On a page with path
// "/a/b.html", "c.js" becomes "/a/c.js" on the page's host, and "/c.js" replaces the whole path.
// Dot segments stay in; MappedFile resolves them.
std::wstring TbResolveAddress(const std::wstring& page, const std::wstring& reference)
{
    AddressParts parts = SplitAddress(page);
    if (reference.find(L':') != std::wstring::npos || parts.scheme.empty())
        return reference;
    std::wstring origin = parts.scheme + L"://" + parts.host;
    if (!reference.empty() && reference[0] == L'/')
        return origin + reference;
    size_t lastSlash = parts.path.rfind(L'/');
    std::wstring folder = lastSlash == std::wstring::npos ? L"/" : parts.path.substr(0, lastSlash + 1);
    return origin + folder + reference;
}

// Only one of the two is filled by ScriptsOf; the code of a script with a source is read later by
// LoadPage.
struct PageScript {
    std::wstring code;
    std::wstring source; // for a script with src: its address
};

// The scripts of a page in document order; comments are skipped.
static std::vector<PageScript> ScriptsOf(const std::wstring& page)
{
    std::vector<PageScript> scripts;
    size_t at = 0;
    for (;;) {
        // Both searches start at the same place and the nearer hit decides, so a script element
        // inside a comment is jumped over together with the comment.
        size_t script = FindNoCase(page, L"<script", at);
        size_t comment = page.find(L"<!--", at);
        if (comment != std::wstring::npos && (script == std::wstring::npos || comment < script)) {
            // An unclosed comment swallows the rest of the page; the scripts found before it are
            // kept.
            size_t end = page.find(L"-->", comment + 4);
            if (end == std::wstring::npos)
                break;
            at = end + 3;
            continue;
        }
        if (script == std::wstring::npos)
            break;
        size_t after = script + 7;
        if (after < page.size() && !iswspace(page[after]) && page[after] != L'>' && page[after] != L'/') {
            at = after; // another element, for example <scripts>
            continue;
        }
        size_t tagEnd = page.find(L'>', after);
        if (tagEnd == std::wstring::npos)
            break;
        std::wstring tag = page.substr(script, tagEnd - script);
        // A script without an end tag runs to the end of the page, and the scan then stops there.
        size_t close = FindNoCase(page, L"</script", tagEnd + 1);
        if (close == std::wstring::npos)
            close = page.size();
        PageScript entry;
        entry.source = Attribute(tag, L"src");
        // As in a browser, text inside an element that has a source is ignored.
        if (entry.source.empty())
            entry.code = page.substr(tagEnd + 1, close - tagEnd - 1);
        scripts.push_back(entry);
        size_t closeEnd = page.find(L'>', close);
        at = closeEnd == std::wstring::npos ? page.size() : closeEnd + 1;
    }
    return scripts;
}

static void LoadPage(TbBrowser* browser, const std::wstring& address)
{
    if (TbChromiumChosen()) {
        TbChromiumLoad(browser, address);
        return;
    }
    // Comes before the file is looked up, so the previous page is gone even when the new one
    // cannot be loaded.
    TbStartPage(browser, address);
    std::wstring file = MappedFile(browser, address);
    std::wstring page;
    if (file.empty() || !ReadTextFile(file, &page)) {
        TbLog(L"navigation-completed " + address + L" 0");
        return;
    }
    if (browser->settingValues[TB_SETTING_SCRIPT]) {
        for (const PageScript& script : ScriptsOf(page)) {
            // A script can close the browser or cause another navigation before it returns. The
            // remaining scripts belong to this address and must not run in another page's engine.
            if (browser->closed || browser->address != address)
                return; // closed by a call from the page
            std::wstring code = script.code;
            if (!script.source.empty()) {
                // Script sources pass through the same mapping as pages, so one on an unmapped
                // host counts as missing. It is logged and the next script still runs.
                std::wstring source = MappedFile(browser, TbResolveAddress(address, script.source));
                if (source.empty() || !ReadTextFile(source, &code)) {
                    TbLog(L"script-missing " + script.source);
                    continue;
                }
            }
            TbRunScript(browser, code, NULL);
        }
    }
    TbLog(L"navigation-completed " + address + L" 1");
}

void TbNavigate(TbBrowser* browser, const std::wstring& address, BOOL userInitiated, COREWEBVIEW2_NAVIGATION_KIND kind)
{
    // The number grows for cancelled navigations too, so no two navigations of a browser share
    // one.
    UINT64 id = ++browser->lastNavigationId;
    TbLog(L"navigation-starting " + address + L" " + TbNumber(userInitiated ? 1 : 0));
    ICoreWebView2NavigationStartingEventArgs* args = TbCreateNavigationArgs(address, userInitiated, id, kind);
    TbRaise<ICoreWebView2NavigationStartingEventHandler>(browser->navigationHandlers, TbViewOf(browser), args);
    // Read before Release, which may destroy the arguments.
    BOOL cancelled = TbNavigationCancelled(args);
    args->lpVtbl->Release(args);
    if (cancelled) {
        TbLog(L"navigation-cancelled " + address);
        return;
    }
    // A handler may have closed the browser during the raise; loading would then start a page in a
    // closed one.
    if (browser->closed)
        return;
    LoadPage(browser, address);
}

// Opens nothing itself: the handlers decide, and the outcome is only logged. The decision is read
// before the arguments are released.
void TbRequestNewWindow(TbBrowser* browser, const std::wstring& address, BOOL userInitiated)
{
    ICoreWebView2NewWindowRequestedEventArgs* args = TbCreateNewWindowArgs(address, userInitiated);
    TbRaise<ICoreWebView2NewWindowRequestedEventHandler>(browser->newWindowHandlers, TbViewOf(browser), args);
    BOOL taken = TbNewWindowTaken(args);
    args->lpVtbl->Release(args);
    // Untaken, the runtime would open the address in a popup window of its own.
    TbLog(L"new-window " + address + (taken ? L" handled" : L" popup"));
}

// Only tells the handlers; the browser is not closed here.
void TbRequestWindowClose(TbBrowser* browser)
{
    TbLog(L"window-close-requested");
    // The runtime's arguments are a bare IUnknown that tells nothing; none here.
    TbRaise<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2, IUnknown>(
        browser->windowCloseHandlers, TbViewOf(browser), NULL);
}
