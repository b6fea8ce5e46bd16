// The Chromium page engine, DLL side: one loopback TCP connection per browser to the
// bridge process (chromium/bridge.cjs), which drives a headless Chromium. A reader thread
// takes the bridge's messages (one JSON object a line) and hands them to the UI thread,
// where each waits in the test browser's queue like any other task, so that nothing
// reaches the host while a page's script waits in a host call. Host objects are called
// through the same proxies as the JScript page's (proxy.cpp), synchronously on the UI
// thread; the page's asynchronous proxy is a promise on the page's side.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <math.h>

#include <deque>
#include <map>

#include "testbrowser.h"

#define TB_CHROMIUM_CLASS L"VantorelTestBrowserChromium"
// The message carries no data: it is posted once for each entry put in s_incoming, and the window
// takes one entry for each message.
#define WM_TB_CHROMIUM_LINE (WM_APP + 0x2B1)

// One per browser, made by ChromiumOf and kept from one connection to the next. Its fields are
// used on the UI thread; the reader thread only passes the pointer along and works from the copies
// in ReaderStart.
struct TbChromium {
    TbBrowser* browser;
    SOCKET socket;
    BOOL connected;
    long long generation; // counts connections: lines of an old one are dropped
    BOOL page; // a page of this engine is shown
    std::vector<IDispatch*> proxies; // the page's proxy ids (index + 1), one reference each
    // Each holds one reference too, the one TbCreateProxy returned; ForgetProxies gives it back.
    std::map<std::wstring, IDispatch*> roots; // by host object name
    std::map<long long, IUnknown*> executions; // ExecuteScript handlers waiting, one reference each
    // Raised before use, so the first id is 1. It is not reset by Disconnect, so a later
    // connection does not reuse an id.
    long long nextExecution;
};

// A line of the bridge on its way to the UI thread; an empty line: the connection ended.
struct Incoming {
    TbChromium* chromium;
    // The generation the reader was started with, not the one current when the line arrived;
    // Receive compares the two.
    long long generation;
    std::string line;
    BOOL ended;
};

// Allocated by Connect and deleted by Reader, or by Connect itself when the thread cannot be
// created.
struct ReaderStart {
    TbChromium* chromium;
    SOCKET socket;
    long long generation;
};

// Guards s_incoming, the data both threads change. s_window is set before a reader is started.
static CRITICAL_SECTION s_lock;
static BOOL s_lockReady = FALSE;
static std::deque<Incoming> s_incoming;
static HWND s_window = NULL;

// ---- threads ----

static void Hand(const Incoming& incoming)
{
    // The entry goes in before the message is posted, so the window finds it when the message
    // arrives.
    EnterCriticalSection(&s_lock);
    s_incoming.push_back(incoming);
    LeaveCriticalSection(&s_lock);
    PostMessageW(s_window, WM_TB_CHROMIUM_LINE, 0, 0);
}

// Cuts the byte stream into lines, whatever pieces it comes in. If "ab\ncd" arrives and then
// "e\n", the first piece hands over "ab" and keeps "cd" in partial, and the second completes it to
// "cde".
static DWORD WINAPI Reader(void* parameter)
{
    ReaderStart start = *static_cast<ReaderStart*>(parameter);
    delete static_cast<ReaderStart*>(parameter);
    std::string partial;
    static const int size = 1 << 16;
    char* buffer = new char[size];
    for (;;) {
        int got = recv(start.socket, buffer, size, 0);
        // Zero means the other side closed, a negative value an error. Disconnect's shutdown also
        // ends the wait here, which is how the thread comes to its end.
        if (got <= 0)
            break;
        int from = 0;
        for (int i = 0; i < got; ++i) {
            if (buffer[i] != '\n')
                continue;
            partial.append(buffer + from, i - from);
            Incoming incoming = {start.chromium, start.generation, std::string(), FALSE};
            // The swap leaves partial empty for the next line.
            incoming.line.swap(partial);
            Hand(incoming);
            from = i + 1;
        }
        partial.append(buffer + from, got - from);
    }
    delete[] buffer;
    // Queued after the lines already read, so those are received first. Text without a closing
    // newline is dropped.
    Incoming ended = {start.chromium, start.generation, std::string(), TRUE};
    Hand(ended);
    return 0;
}

static void Receive(const Incoming& incoming);

static LRESULT CALLBACK ChromiumWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TB_CHROMIUM_LINE) {
        Incoming incoming = {};
        BOOL got = FALSE;
        EnterCriticalSection(&s_lock);
        if (!s_incoming.empty()) {
            incoming = std::move(s_incoming.front());
            s_incoming.pop_front();
            got = TRUE;
        }
        LeaveCriticalSection(&s_lock);
        // Receive runs after the lock is left: it can call into the host, and the reader would be
        // stuck in Hand for as long as that takes.
        if (got)
            Receive(incoming);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Must be called on the UI thread: a window's messages go to the thread that created it, and that
// is what brings the lines over from the reader.
static BOOL MakeWindow(void)
{
    if (!s_lockReady) {
        InitializeCriticalSection(&s_lock);
        s_lockReady = TRUE;
    }
    if (s_window && IsWindow(s_window))
        return TRUE;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ChromiumWindowProc;
    windowClass.hInstance = TbModule();
    windowClass.lpszClassName = TB_CHROMIUM_CLASS;
    // When the window has to be made again the class is already registered; this call then fails
    // without harm and CreateWindowExW uses the existing class.
    RegisterClassW(&windowClass);
    s_window = CreateWindowExW(0, TB_CHROMIUM_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, TbModule(), NULL);
    return s_window != NULL;
}

// ---- the connection ----

BOOL TbChromiumChosen(void)
{
    BOOL present = FALSE;
    return TbVariable(TB_ENGINE_VARIABLE, &present) == L"chromium";
}

BOOL TbChromiumShown(TbBrowser* browser)
{
    return browser->chromium && browser->chromium->page;
}

static TbChromium* ChromiumOf(TbBrowser* browser)
{
    if (!browser->chromium) {
        browser->chromium = new TbChromium();
        browser->chromium->browser = browser;
        // INVALID_SOCKET is not zero, so the zeroed structure needs it set.
        browser->chromium->socket = INVALID_SOCKET;
    }
    return browser->chromium;
}

static std::string Utf8(const std::wstring& text)
{
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), NULL, 0, NULL, NULL);
    std::string out(bytes > 0 ? bytes : 0, '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], bytes, NULL, NULL);
    return out;
}

// Sends one message as one line. The text must hold no raw newline, since the newline added here
// is what ends a message. FALSE means there is no connection or a send failed; the connection's
// state is left as it is.
BOOL TbChromiumSend(TbBrowser* browser, const std::string& jsonLine)
{
    TbChromium* chromium = browser->chromium;
    if (!chromium || !chromium->connected)
        return FALSE;
    std::string line = jsonLine + "\n";
    size_t sent = 0;
    while (sent < line.size()) {
        // send may take fewer bytes than offered, so the loop goes on from what was taken. A piece
        // is at most 1 MiB: a line of 2.5 MiB needs at least three calls.
        int chunk = (int)std::min<size_t>(line.size() - sent, 1 << 20);
        int done = send(chromium->socket, line.data() + sent, chunk, 0);
        if (done <= 0)
            return FALSE;
        sent += (size_t)done;
    }
    return TRUE;
}

// The Unix path of a folder, where the bridge reads the mapped files (Wine's kernel32
// tells it); empty where there is none.
static std::wstring UnixPathOf(const std::wstring& folder)
{
    typedef char*(CDECL * UnixFileName)(LPCWSTR);
    UnixFileName unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName)
        return std::wstring();
    WCHAR full[MAX_PATH * 4];
    DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH * 4, full, NULL);
    // When the full path cannot be had or does not fit the buffer, the folder is passed as it was
    // given.
    char* path = unixFileName(length && length < MAX_PATH * 4 ? full : folder.c_str());
    if (!path)
        return std::wstring();
    // With -1 the size counts the terminating null: "/a" gives 3, and the string gets length 2.
    // The second call writes its null onto the string's own terminator.
    int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, NULL, 0);
    std::wstring text(size > 0 ? size - 1 : 0, L'\0');
    if (size > 1)
        MultiByteToWideChar(CP_UTF8, 0, path, -1, &text[0], size);
    // Wine allocates the path on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, path);
    return text;
}

// What the bridge must know before a page begins: the mapped hosts and the host objects.
static void SendSetup(TbBrowser* browser)
{
    std::string line = "{\"op\":\"setup\",\"mappings\":[";
    BOOL first = TRUE;
    for (const TbMapping& mapping : browser->mappings) {
        std::wstring folder = UnixPathOf(mapping.folder);
        // A folder without a Unix path is left out, since the bridge could not read it. The first
        // flag, not the loop position, decides about the comma, so a skipped entry leaves no stray
        // one.
        if (folder.empty())
            continue;
        line += std::string(first ? "" : ",") + "{\"host\":" + TbJsonQuoted(mapping.host) +
            ",\"folder\":" + TbJsonQuoted(folder) + "}";
        first = FALSE;
    }
    line += "],\"names\":[";
    first = TRUE;
    // With host objects turned off the list stays in the message but is empty.
    if (browser->settingValues[TB_SETTING_HOST_OBJECTS]) {
        for (const TbHostObject& object : browser->hostObjects) {
            line += std::string(first ? "" : ",") + TbJsonQuoted(object.name);
            first = FALSE;
        }
    }
    line += std::string("],\"scripts\":") + (browser->settingValues[TB_SETTING_SCRIPT] ? "true" : "false");
    TbChromiumSend(browser, line + "}");
}

// The numbering starts again at 1 afterwards. Ids handed out before are void, so this belongs to
// the end of a connection, where no page is left to use them.
static void ForgetProxies(TbChromium* chromium)
{
    for (IDispatch* proxy : chromium->proxies)
        proxy->lpVtbl->Release(proxy);
    chromium->proxies.clear();
    for (auto& root : chromium->roots)
        root.second->lpVtbl->Release(root.second);
    chromium->roots.clear();
}

static void Disconnect(TbChromium* chromium)
{
    if (chromium->connected) {
        // Wakes the reader if it is waiting in recv. The thread is not waited for; it still queues
        // its end entry, which Receive then drops.
        shutdown(chromium->socket, SD_BOTH);
        closesocket(chromium->socket);
    }
    chromium->socket = INVALID_SOCKET;
    chromium->connected = FALSE;
    chromium->page = FALSE;
    // Raised on connecting and again here. With the first connection at 1, this makes it 2, so a
    // line stamped 1 that is still on its way no longer matches.
    chromium->generation++;
    ForgetProxies(chromium);
    // Their completions never come: the page they ran in is gone with its browser.
    for (auto& execution : chromium->executions)
        execution.second->lpVtbl->Release(execution.second);
    // Cleared after the release, so that neither Executed nor a second Disconnect finds these
    // handlers again.
    chromium->executions.clear();
}

// Connects when not connected; on failure logs why (the page does not start).
static BOOL Connect(TbBrowser* browser)
{
    TbChromium* chromium = ChromiumOf(browser);
    if (chromium->connected)
        return TRUE;
    BOOL present = FALSE;
    std::wstring address = TbVariable(TB_BRIDGE_VARIABLE, &present);
    std::wstring reason;
    size_t colon = address.rfind(L':');
    WSADATA data;
    SOCKET connection = INVALID_SOCKET;
    if (!present || address.empty()) {
        reason = L"VANTOREL_TB_BRIDGE is not set";
    } else if (colon == std::wstring::npos || address.substr(0, colon) != L"127.0.0.1" ||
        _wtoi(address.c_str() + colon + 1) <= 0 || _wtoi(address.c_str() + colon + 1) > 65535) {
        reason = L"VANTOREL_TB_BRIDGE is not 127.0.0.1:PORT: " + address;
    } else if (!MakeWindow() || WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        reason = L"no sockets";
    } else {
        // The message window exists by now, as the condition above made it; the reader posts to it
        // from its first line on.
        connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons((u_short)_wtoi(address.c_str() + colon + 1));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connection == INVALID_SOCKET ||
            connect(connection, reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
            reason = L"no bridge at " + address + L" (error " + TbNumber(WSAGetLastError()) + L")";
            if (connection != INVALID_SOCKET)
                closesocket(connection);
            connection = INVALID_SOCKET;
        }
    }
    // Every failure above ends here with its reason, before any field of the connection has been
    // changed.
    if (connection == INVALID_SOCKET) {
        TbLog(L"chromium-unavailable " + reason);
        return FALSE;
    }
    // Small messages both ways, each waited for: no delay for coalescing.
    BOOL noDelay = TRUE;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    chromium->socket = connection;
    chromium->connected = TRUE;
    // Raised before the value is copied for the reader; otherwise Receive would drop all its
    // lines.
    chromium->generation++;
    ReaderStart* start = new ReaderStart{chromium, connection, chromium->generation};
    HANDLE thread = CreateThread(NULL, 0, Reader, start, 0, NULL);
    if (!thread) {
        // No thread took the structure over, so it is deleted here. Disconnect then undoes the
        // fields just set and closes the socket.
        delete start;
        Disconnect(chromium);
        TbLog(L"chromium-unavailable no reader thread");
        return FALSE;
    }
    // Closes the handle only; the thread runs on until its recv ends.
    CloseHandle(thread);
    // A new connection has not been told the view's size. Bounds from (10, 10) to (810, 610) are
    // sent as 800 by 600; an empty rectangle is not sent.
    RECT bounds = browser->bounds;
    if (bounds.right > bounds.left && bounds.bottom > bounds.top)
        TbChromiumSend(browser, "{\"op\":\"resize\",\"width\":" + TbJsonNumber(bounds.right - bounds.left) +
                ",\"height\":" + TbJsonNumber(bounds.bottom - bounds.top) + "}");
    return TRUE;
}

// ---- the page ----

void TbChromiumLoad(TbBrowser* browser, const std::wstring& address)
{
    if (browser->engine)
        TbClosePage(browser); // the JScript page's
    // Set before connecting, so the address shown is the new one even when no page can start.
    browser->address = address;
    browser->lastPageLine.clear();
    TbRepaint(browser);
    if (!Connect(browser))
        return;
    // Set only once connected, so after a failure TbChromiumShown stays false. The setup goes out
    // before the navigation that depends on it.
    browser->chromium->page = TRUE;
    SendSetup(browser);
    TbChromiumSend(browser, "{\"op\":\"navigate\",\"url\":" + TbJsonQuoted(address) + "}");
}

void TbChromiumExecute(TbBrowser* browser, TbTask* task)
{
    // A script may come before any navigation. It then gets a blank page: the browser's address is
    // set to about:blank and the setup is sent, but no navigate message.
    if (!TbChromiumShown(browser)) {
        if (browser->engine)
            TbClosePage(browser);
        if (!Connect(browser)) {
            // No page to run in: the script gives nothing.
            if (task->handler) {
                ICoreWebView2ExecuteScriptCompletedHandler* handler =
                    reinterpret_cast<ICoreWebView2ExecuteScriptCompletedHandler*>(task->handler);
                handler->lpVtbl->Invoke(handler, S_OK, L"null");
            }
            return;
        }
        browser->chromium->page = TRUE;
        browser->address = L"about:blank";
        browser->lastPageLine.clear();
        TbRepaint(browser);
        SendSetup(browser);
    }
    TbChromium* chromium = browser->chromium;
    long long id = ++chromium->nextExecution;
    // The map's own reference keeps the handler alive after the task is done, until Executed or
    // Disconnect releases it. It is entered before the script is sent. A script without a handler
    // still gets an id, which Executed will simply not find.
    if (task->handler) {
        task->handler->lpVtbl->AddRef(task->handler);
        chromium->executions[id] = task->handler;
    }
    TbChromiumSend(browser,
        "{\"op\":\"execute\",\"id\":" + TbJsonNumber((double)id) + ",\"script\":" + TbJsonQuoted(task->text) + "}");
}

void TbChromiumClosePage(TbBrowser* browser)
{
    TbChromium* chromium = browser->chromium;
    if (!chromium || !chromium->connected)
        return;
    // Only a closed browser gives up its connection. Otherwise the page is blanked and the
    // connection kept, so that the next load finds Connect already done.
    if (browser->closed) {
        Disconnect(chromium);
        return;
    }
    if (chromium->page)
        TbChromiumSend(browser, "{\"op\":\"blank\"}");
    chromium->page = FALSE;
}

void TbChromiumPublish(TbBrowser* browser)
{
    // Without a page there is nothing to update: the next load or script sends the setup with the
    // objects as they are then.
    if (TbChromiumShown(browser))
        SendSetup(browser);
}

// ---- host calls ----

static void Reply(TbBrowser* browser, double id, const std::string& body)
{
    TbChromiumSend(browser, "{\"op\":\"reply\",\"id\":" + TbJsonNumber(id) + ",\"body\":" + body + "}");
}

// Finds the proxy for an id of the page: a number for one handed out by FromVariant, a string for
// a host object's name. The pointer is borrowed; a caller that keeps or passes it on must add a
// reference.
static IDispatch* ProxyOf(TbBrowser* browser, const TbJson* id)
{
    TbChromium* chromium = browser->chromium;
    if (!id)
        return NULL;
    if (id->kind == TB_JSON_NUMBER) {
        size_t index = (size_t)id->number;
        // Ids start at 1: with two proxies, id 2 gives proxies[1], while 0 and 3 give none.
        return index >= 1 && index <= chromium->proxies.size() ? chromium->proxies[index - 1] : NULL;
    }
    if (id->kind != TB_JSON_STRING)
        return NULL;
    // The first use of a name makes its proxy and later ones find it here, so a host object has
    // one root proxy until ForgetProxies.
    auto known = chromium->roots.find(id->text);
    if (known != chromium->roots.end())
        return known->second;
    for (const TbHostObject& object : browser->hostObjects) {
        IDispatch* target = NULL;
        // Passes over entries with another name, with no object, or whose object does not offer
        // IDispatch.
        if (object.name != id->text || !V_UNKNOWN(&object.value) ||
            FAILED(V_UNKNOWN(&object.value)
                       ->lpVtbl->QueryInterface(V_UNKNOWN(&object.value), IID_IDispatch,
                           reinterpret_cast<void**>(&target))) ||
            !target)
            continue;
        IDispatch* proxy = TbCreateProxy(browser, target, object.name, FALSE);
        target->lpVtbl->Release(target);
        chromium->roots[object.name] = proxy;
        return proxy;
    }
    return NULL;
}

// A value of the page (JSON) as the page's engine would hand it to a proxy.
static void ToVariant(TbBrowser* browser, const TbJson& value, VARIANT* out)
{
    // Anything that cannot be converted, such as an unknown proxy id, stays VT_EMPTY. The caller
    // must clear the result.
    VariantInit(out);
    switch (value.kind) {
    case TB_JSON_BOOL:
        V_VT(out) = VT_BOOL;
        V_BOOL(out) = value.truth ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case TB_JSON_NUMBER:
        V_VT(out) = VT_R8;
        V_R8(out) = value.number;
        break;
    case TB_JSON_STRING:
        V_VT(out) = VT_BSTR;
        // The length is given, so null characters inside the text are kept.
        V_BSTR(out) = SysAllocStringLen(value.text.data(), (UINT)value.text.size());
        break;
    case TB_JSON_OBJECT: {
        // An object stands for what JSON cannot write: {"$p":2} is the proxy with id 2,
        // {"$n":"-Infinity"} a special number. An object with neither member gives VT_EMPTY.
        const TbJson* proxy = value.Member(L"$p");
        const TbJson* number = value.Member(L"$n");
        if (proxy) {
            IDispatch* object = ProxyOf(browser, proxy);
            if (object) {
                // The variant needs a reference of its own, because HostCall clears its arguments
                // after the call.
                object->lpVtbl->AddRef(object);
                V_VT(out) = VT_DISPATCH;
                V_DISPATCH(out) = object;
            }
        } else if (number) {
            V_VT(out) = VT_R8;
            // Only the text "NaN" and a leading minus sign are looked at; any other text gives
            // positive infinity.
            V_R8(out) = number->text == L"NaN" ? NAN : number->text[0] == L'-' ? -INFINITY : INFINITY;
        }
        break;
    }
    default:
        break; // null, undefined and what the page cannot lend: VT_EMPTY
    }
}

// A proxy's result (script form) as JSON for the page.
static std::string FromVariant(TbBrowser* browser, VARIANT* value)
{
    switch (V_VT(value)) {
    case VT_EMPTY:
    case VT_NULL:
        return "null";
    case VT_BOOL:
        return V_BOOL(value) ? "true" : "false";
    case VT_BSTR: {
        std::string out;
        // A null BSTR is an empty string, and SysStringLen gives 0 for it.
        TbJsonQuote(V_BSTR(value) ? V_BSTR(value) : L"", SysStringLen(V_BSTR(value)), &out);
        return out;
    }
    case VT_DISPATCH:
        if (!V_DISPATCH(value))
            return "null";
        // The list keeps this reference after HostCall has cleared the value. A third entry is
        // sent as {"$p":3}, which ProxyOf finds at index 2. The same object returned twice gets
        // two ids.
        V_DISPATCH(value)->lpVtbl->AddRef(V_DISPATCH(value));
        browser->chromium->proxies.push_back(V_DISPATCH(value));
        return "{\"$p\":" + TbJsonNumber((double)browser->chromium->proxies.size()) + "}";
    default: {
        VARIANT number;
        VariantInit(&number);
        // All other types go through a double, so the integer 7 is sent as a number like any
        // other. What cannot be converted becomes null.
        if (FAILED(VariantChangeType(&number, value, 0, VT_R8)))
            return "null";
        // JSON has no form for NaN or the infinities; ToVariant reads the same form back.
        if (isnan(V_R8(&number)))
            return "{\"$n\":\"NaN\"}";
        if (isinf(V_R8(&number)))
            return V_R8(&number) < 0 ? "{\"$n\":\"-Infinity\"}" : "{\"$n\":\"Infinity\"}";
        return TbJsonNumber(V_R8(&number));
    }
    }
}

// One use of a proxy by the member's name (none: the proxy itself called).
static HRESULT Use(IDispatch* proxy, const std::wstring* member, WORD flags, std::vector<VARIANT>& arguments,
    VARIANT* result, std::wstring* message)
{
    // DISPID_VALUE is the object's default member, used when the object itself is called.
    DISPID id = DISPID_VALUE;
    if (member) {
        LPOLESTR names[1] = {const_cast<LPOLESTR>(member->c_str())};
        HRESULT named = proxy->lpVtbl->GetIDsOfNames(proxy, IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
        // Returns before result is touched, so what the caller had in it stays.
        if (FAILED(named)) {
            *message = TbErrorText(named);
            return named;
        }
    }
    DISPPARAMS params = {arguments.empty() ? NULL : arguments.data(), NULL, (UINT)arguments.size(), 0};
    EXCEPINFO info = {};
    // This does not free an earlier content, so the caller clears the variant before each use.
    VariantInit(result);
    HRESULT hr = proxy->lpVtbl->Invoke(proxy, id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, &info, NULL);
    if (FAILED(hr)) {
        // DISP_E_EXCEPTION only says that the object raised an error; its own code is in scode.
        // That replaces it when it is a failure code, otherwise the general one stays.
        if (hr == DISP_E_EXCEPTION && FAILED(info.scode))
            hr = info.scode;
        *message = info.bstrDescription ? std::wstring(info.bstrDescription) : TbErrorText(hr);
    }
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return hr;
}

// A host object use of the page: {"k":"get"|"set"|"call","id":..,"path":[names],...}.
static std::string HostCall(TbBrowser* browser, const TbJson& request)
{
    // Walks the path from the object, then does the last step by kind. For the path a, b: a "get"
    // reads a and then b, whose value is the answer; a "call" reads a and calls b on it; a "set"
    // reads a and b and puts the member given by "name" on b. An empty path with "call" calls the
    // object itself.
    std::wstring kind = request.Text(L"k");
    IDispatch* object = ProxyOf(browser, request.Member(L"id"));
    const TbJson* pathValue = request.Member(L"path");
    std::vector<std::wstring> path;
    if (pathValue) {
        for (const TbJson& name : pathValue->items)
            path.push_back(name.text);
    }
    std::wstring message;
    // With no object the failure code skips the reads and the last step, and the page gets an
    // error reply.
    HRESULT hr = object ? S_OK : DISP_E_MEMBERNOTFOUND;
    if (!object)
        message = TbErrorText(hr);
    std::vector<VARIANT> none;
    // The names before the last one used (all of them for a read) are reads.
    size_t reads = kind == L"get" ? path.size() : kind == L"call" && !path.empty() ? path.size() - 1 : path.size();
    VARIANT value;
    VariantInit(&value);
    // held has a reference of its own at each step. The host code called may bring the connection
    // down, and ForgetProxies would then release the page's references while this one is in use.
    IDispatch* held = object;
    if (held)
        held->lpVtbl->AddRef(held);
    for (size_t i = 0; SUCCEEDED(hr) && i < reads; ++i) {
        VariantClear(&value);
        hr = Use(held, &path[i], DISPATCH_PROPERTYGET, none, &value, &message);
        // For a "get" of two names the bound is 2: the first value must be an object and the
        // second may be anything. For the other kinds the bound is one higher, so every value read
        // must be an object, as the last step still uses it.
        if (SUCCEEDED(hr) && i + 1 < reads + (kind == L"get" ? 0 : 1)) {
            // More to use: what was read must be an object.
            held->lpVtbl->Release(held);
            // Stays null when the value is no object, which the release at the end allows for.
            held = NULL;
            if (V_VT(&value) == VT_DISPATCH && V_DISPATCH(&value)) {
                held = V_DISPATCH(&value);
                held->lpVtbl->AddRef(held);
            } else {
                hr = DISP_E_TYPEMISMATCH;
                message = TbErrorText(hr);
            }
        }
    }
    if (SUCCEEDED(hr) && kind != L"get") {
        std::vector<VARIANT> arguments;
        if (kind == L"set") {
            arguments.emplace_back();
            const TbJson* given = request.Member(L"value");
            ToVariant(browser, given ? *given : TbJson(), &arguments.back());
        } else if (const TbJson* list = request.Member(L"args")) {
            // Last one first, as COM has them.
            for (size_t i = list->items.size(); i-- > 0;) {
                arguments.emplace_back();
                ToVariant(browser, list->items[i], &arguments.back());
            }
        }
        // An empty name is passed to Use as none, which selects the object itself.
        std::wstring name = kind == L"set" ? request.Text(L"name") : path.empty() ? std::wstring() : path.back();
        VariantClear(&value);
        hr = Use(held, name.empty() ? NULL : &name, kind == L"set" ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD, arguments,
            &value, &message);
        // Frees the strings and gives back the references ToVariant added; this is needed after a
        // failed call as well.
        for (VARIANT& argument : arguments)
            VariantClear(&argument);
    }
    if (held)
        held->lpVtbl->Release(held);
    std::string body;
    if (SUCCEEDED(hr)) {
        // The result is converted before it is cleared, so a returned object has its reference in
        // proxies by the time the variant lets go.
        body = "{\"ok\":true,\"value\":" + FromVariant(browser, &value) + "}";
    } else {
        // The code goes out as a signed number: DISP_E_TYPEMISMATCH, 0x80020005, is -2147352571.
        body = "{\"ok\":false,\"message\":" + TbJsonQuoted(message) + ",\"code\":" + TbJsonNumber((double)hr) + "}";
    }
    VariantClear(&value);
    return body;
}

// testbrowser.* of the page, as the JScript page has them.
static std::string PageCall(TbBrowser* browser, const TbJson& request)
{
    std::wstring what = request.Text(L"what");
    if (what == L"log") {
        std::wstring text = request.Text(L"text");
        TbLog(L"page " + text);
        browser->lastPageLine = text;
        TbRepaint(browser);
    } else if (what == L"navigate" || what == L"open") {
        // Only queued, because the page is still inside this call and waits for its reply. An
        // address not marked absolute is resolved against the page's current one.
        TbQueuePageNavigation(browser, what != L"navigate",
                              request.Truth(L"absolute") ? request.Text(L"url")
                                                         : TbResolveAddress(browser->address, request.Text(L"url")),
                              request.Truth(L"user"));
    } else if (what == L"key") {
        TbQueueKey(browser, (long long)request.Number(L"key"), request.Truth(L"alt"), request.Truth(L"control"),
                   request.Truth(L"shift"), request.Truth(L"repeat"));
    } else if (what == L"history") {
        HRESULT queued = TbQueueHistory(browser, request.Text(L"kind"), request.Truth(L"user"));
        // A step that cannot be queued is reported to the page as a failed call, in the same form
        // as HostCall's errors.
        if (FAILED(queued))
            return "{\"ok\":false,\"message\":" + TbJsonQuoted(TbErrorText(queued)) +
                ",\"code\":" + TbJsonNumber((double)queued) + "}";
    } else if (what == L"closeWindow") {
        TbQueueWindowClose(browser);
    } else if (what == L"crash") {
        int kind = (int)request.Number(L"kind");
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            // The browser gone: the connection drops, which reports it.
            shutdown(browser->chromium->socket, SD_BOTH);
            // Empty tells Run to send no reply. The reader sees the connection end, and Receive
            // then queues the failure.
            return std::string();
        }
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) {
            // The renderer really dies; the bridge reports it.
            TbChromiumSend(browser, "{\"op\":\"crash\"}");
        } else {
            // For the remaining kinds no process is ended; the failure is only queued to be
            // reported.
            TbTask task = {};
            task.kind = TB_TASK_PROCESS_FAILED;
            task.browser = browser;
            task.number = kind;
            TbQueue(task);
        }
    }
    // Also the answer for a name not handled above.
    return "{\"ok\":true,\"value\":null}";
}

// ---- the bridge's messages ----

static void Navigation(TbBrowser* browser, const TbJson& message)
{
    std::wstring address = message.Text(L"url");
    BOOL user = message.Truth(L"user");
    // The host's navigation id, counted per browser. It is not the id in the message, which goes
    // back in the answer so that the bridge can match it.
    UINT64 id = ++browser->lastNavigationId;
    TbLog(L"navigation-starting " + address + L" " + TbNumber(user ? 1 : 0));
    ICoreWebView2NavigationStartingEventArgs* args = TbCreateNavigationArgs(address, user, id, COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT);
    TbRaise<ICoreWebView2NavigationStartingEventHandler>(browser->navigationHandlers, TbViewOf(browser), args);
    // Read after the handlers have run and before the arguments are released.
    BOOL cancelled = TbNavigationCancelled(args);
    args->lpVtbl->Release(args);
    if (cancelled)
        TbLog(L"navigation-cancelled " + address);
    // Sent whether cancelled or not, as the bridge needs the verdict either way.
    TbChromiumSend(browser, "{\"op\":\"navigation-answer\",\"id\":" + TbJsonNumber(message.Number(L"id")) +
            ",\"cancel\":" + (cancelled ? "true" : "false") + "}");
}

static void Executed(TbBrowser* browser, const TbJson& message)
{
    TbChromium* chromium = browser->chromium;
    long long id = (long long)message.Number(L"id");
    auto waiting = chromium->executions.find(id);
    IUnknown* handler = waiting == chromium->executions.end() ? NULL : waiting->second;
    // Taken out before the handler is invoked: if the handler closes the browser, Disconnect must
    // not release the same reference a second time.
    if (waiting != chromium->executions.end())
        chromium->executions.erase(waiting);
    if (message.Truth(L"held")) {
        // Never completes: the handler's reference is kept for good.
        TbLog(L"execute-script-held");
        return;
    }
    if (handler) {
        ICoreWebView2ExecuteScriptCompletedHandler* completed =
            reinterpret_cast<ICoreWebView2ExecuteScriptCompletedHandler*>(handler);
        completed->lpVtbl->Invoke(completed, S_OK, message.Text(L"json").c_str());
        handler->lpVtbl->Release(handler);
    }
}

static void Run(TbBrowser* browser, const TbJson& message)
{
    std::wstring op = message.Text(L"op");
    if (op == L"call") {
        const TbJson* request = message.Member(L"request");
        // The page waits in its script meanwhile: no other task runs.
        g_tbScriptsRunning++;
        std::string body = !request                         ? std::string("{\"ok\":true,\"value\":null}")
                           : request->Text(L"k") == L"tb" ? PageCall(browser, *request)
                                                          : HostCall(browser, *request);
        g_tbScriptsRunning--;
        // PageCall's crash of the browser process gives an empty body, as nobody is left to
        // answer.
        if (!body.empty())
            Reply(browser, message.Number(L"id"), body);
        // Calls can nest when a host call lets further messages in. Only the outermost brings the
        // count back to 0 and reports that scripts are idle.
        if (g_tbScriptsRunning == 0)
            TbScriptsIdle();
    } else if (op == L"navigation") {
        Navigation(browser, message);
    } else if (op == L"loaded") {
        std::wstring address = message.Text(L"url");
        browser->address = address;
        TbRepaint(browser);
        TbLog(L"navigation-completed " + address + (message.Truth(L"found") ? L" 1" : L" 0"));
    } else if (op == L"executed") {
        Executed(browser, message);
    } else if (op == L"console") {
        TbLog(L"console " + message.Text(L"text"));
    } else if (op == L"error") {
        TbLog(L"script-error " + message.Text(L"text"));
        browser->errorsReported++;
    } else if (op == L"process-failed") {
        TbTask task = {};
        task.kind = TB_TASK_PROCESS_FAILED;
        task.browser = browser;
        task.number = (long long)message.Number(L"kind");
        // Queued rather than raised here, so it takes its turn behind the tasks already waiting.
        TbQueue(task);
    } else if (op == L"frame") {
        TbScreenFrame(browser, Utf8(message.Text(L"data")), (int)message.Number(L"width"),
            (int)message.Number(L"height"));
    }
}

// Owns the parsed message and deletes it even when run is false, so a task that is discarded must
// still pass through here. Clearing task->call keeps the pointer from being used again.
void TbChromiumRunTask(TbTask* task, BOOL run)
{
    TbJson* message = static_cast<TbJson*>(task->call);
    task->call = NULL;
    TbBrowser* browser = task->browser;
    // Only the connection that sent it: a dropped one's messages are not acted on.
    if (run && browser->chromium && browser->chromium->connected && browser->chromium->generation == task->number)
        Run(browser, *message);
    delete message;
}

static void Receive(const Incoming& incoming)
{
    TbChromium* chromium = incoming.chromium;
    // Reads the generation through the pointer in the entry, so the TbChromium must stay allocated
    // while lines may still be on their way.
    if (incoming.generation != chromium->generation)
        return; // of a connection already closed
    TbBrowser* browser = chromium->browser;
    if (incoming.ended) {
        // Comes before the failure is queued. It raises the generation, so messages of this
        // connection still in the queue are deleted by TbChromiumRunTask without being acted on.
        Disconnect(chromium);
        // The browser process gone, as the runtime reports it.
        if (!browser->closed) {
            TbTask task = {};
            task.kind = TB_TASK_PROCESS_FAILED;
            task.browser = browser;
            task.number = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
            TbQueue(task);
        }
        return;
    }
    TbJson* message = new TbJson();
    if (!TbJsonParse(incoming.line, message)) {
        // A line that is not valid JSON is dropped and the connection goes on.
        delete message;
        return;
    }
    TbTask task = {};
    task.kind = TB_TASK_CHROMIUM;
    task.browser = browser;
    // Checked again when the task runs, since the connection may end while it waits in the queue.
    task.number = chromium->generation;
    task.call = message;
    // With nothing before it and no script running, it may run now: the page is waiting.
    if (g_tbScriptsRunning == 0 && TbQueueEmpty())
        TbChromiumRunTask(&task, !browser->closed);
    else
        TbQueue(task);
}

// Where the screen is not built in, frames are not shown.
__attribute__((weak)) void TbScreenFrame(TbBrowser*, const std::string&, int, int)
{
}
