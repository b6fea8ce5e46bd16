// The page's pixels in the child window while Chromium shows the page, and the child
// window's input for that page: the frames the bridge sends (JPEG or PNG, base64) are
// decoded with WIC and painted at the window's size; its mouse, wheel and keys go to the
// bridge as the DevTools protocol's input events ("mouse", "key"), its size as "resize".
#include "testbrowser.h"

#include <wincodec.h>

#include <algorithm>

// WIC's identifiers, here so that no import library needs to carry them.
static const CLSID s_clsidWicFactory = {0xcacaf262, 0x9370, 0x4615, {0xa1, 0x3b, 0x9f, 0x55, 0x39, 0xda, 0x4c, 0x0a}};
// The interface that DecodeImage asks CoCreateInstance for. It has to be the one s_factory is
// declared as, because the result comes back through a void** that the compiler cannot check.
static const IID s_iidWicFactory = {0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};
// Four bytes per pixel. DecodeImage's stride of w * 4 and its 32-bit DIB both depend on this
// format, so the three change together.
static const GUID s_formatPbgra = {0x6fddc324, 0x4e03, 0x4bfe, {0xb1, 0x85, 0x3d, 0x77, 0x76, 0x8d, 0xc9, 0x10}};

// DevTools' modifier bits.
#define TB_MODIFIER_ALT 1
// DevTools gives the value 4 between these two to the Meta key, which is not reported here. Ctrl
// with Shift is sent as 2 | 8 = 10.
#define TB_MODIFIER_CONTROL 2
#define TB_MODIFIER_SHIFT 8

// The last frame of one browser's page.
struct TbScreen {
    // The key of the entry; ScreenOf adds an entry only when no other has this browser.
    TbBrowser* browser;
    // Owned by the entry: TbScreenFrame deletes it when a newer frame replaces it, ForgetScreen
    // when the window is destroyed. It is NULL while only typed characters have made the entry.
    HBITMAP bitmap; // top-down 32-bit, premultiplied
    int width;
    int height;
    // Zero when no half is waiting.
    WCHAR highSurrogate; // of a character whose second half comes in the next WM_CHAR
};

// A pointer from ScreenOf points into this vector, so it holds only until the next entry is added
// or erased. Fetch it again rather than keep it.
static std::vector<TbScreen> s_screens;
// Made by the first decode that needs it and kept for the later ones. A failed creation leaves it
// NULL, so the next frame tries again.
static IWICImagingFactory* s_factory;

// With create FALSE an unknown browser gives NULL, which lets painting look without adding an
// entry. With create TRUE the result is never NULL.
static TbScreen* ScreenOf(TbBrowser* browser, BOOL create)
{
    for (TbScreen& screen : s_screens) {
        if (screen.browser == browser)
            return &screen;
    }
    if (!create)
        return NULL;
    s_screens.push_back(TbScreen {browser, NULL, 0, 0, 0});
    return &s_screens.back();
}

static void ForgetScreen(TbBrowser* browser)
{
    for (size_t i = 0; i < s_screens.size(); ++i) {
        if (s_screens[i].browser == browser) {
            if (s_screens[i].bitmap)
                DeleteObject(s_screens[i].bitmap);
            // The erase moves the later entries down and makes i stale, hence the return straight
            // after it.
            s_screens.erase(s_screens.begin() + (long)i);
            return;
        }
    }
}

static int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Collects six bits per character and emits a byte as soon as eight are there. "TWFu" starts with
// T = 19 and W = 22: bits is 19 * 64 + 22 = 1238 and count 12, so 1238 >> 4 = 77, the byte 'M',
// goes out and four bits stay for the next one.
static std::string Base64Bytes(const std::string& text)
{
    std::string bytes;
    // An estimate from four characters to three bytes; line breaks and padding only make it a
    // little too large.
    bytes.reserve(text.size() / 4 * 3);
    unsigned int bits = 0;
    int count = 0;
    for (char c : text) {
        int value = Base64Value(c);
        if (value < 0)
            continue; // padding and line breaks
        // Bits already written are not cleared. They move up and fall off the unsigned value, and
        // the 0xFF mask below hides those still there.
        bits = (bits << 6) | (unsigned int)value;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back((char)((bits >> count) & 0xFF));
        }
    }
    // Fewer than eight bits left over are dropped: "TQ==" gives one byte and leaves four zero
    // bits.
    return bytes;
}

// The image as a top-down 32-bit DIB section; null when WIC cannot read it.
static HBITMAP DecodeImage(const std::string& bytes, int* width, int* height)
{
    // COM must already be initialized on the calling thread, or the creation fails and no frame is
    // ever shown.
    if (!s_factory && FAILED(CoCreateInstance(s_clsidWicFactory, NULL, CLSCTX_INPROC_SERVER, s_iidWicFactory,
                          reinterpret_cast<void**>(&s_factory))))
        return NULL;
    IWICStream* stream = NULL;
    IWICBitmapDecoder* decoder = NULL;
    IWICBitmapFrameDecode* frame = NULL;
    IWICFormatConverter* converter = NULL;
    HBITMAP bitmap = NULL;
    UINT w = 0, h = 0;
    // Each step needs the object of the one before. The first failure ends the chain with the
    // later pointers still NULL, which the releases below test for. The stream reads the caller's
    // bytes in place, which works because all reading is done and the stream released before the
    // return. The size limit keeps w * h * 4 within 32 bits: 16383 * 16383 * 4 is 1,073,610,756.
    if (SUCCEEDED(IWICImagingFactory_CreateStream(s_factory, &stream)) &&
        SUCCEEDED(IWICStream_InitializeFromMemory(
            stream, reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), (DWORD)bytes.size())) &&
        SUCCEEDED(IWICImagingFactory_CreateDecoderFromStream(
            s_factory, reinterpret_cast<IStream*>(stream), NULL, WICDecodeMetadataCacheOnDemand, &decoder)) &&
        SUCCEEDED(IWICBitmapDecoder_GetFrame(decoder, 0, &frame)) &&
        SUCCEEDED(IWICImagingFactory_CreateFormatConverter(s_factory, &converter)) &&
        SUCCEEDED(IWICFormatConverter_Initialize(converter, reinterpret_cast<IWICBitmapSource*>(frame), s_formatPbgra,
            WICBitmapDitherTypeNone, NULL, 0.0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(IWICFormatConverter_GetSize(converter, &w, &h)) && w > 0 && h > 0 && w < 16384 && h < 16384) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = (LONG)w;
        // Negative makes the DIB top-down, the row order in which WIC copies; a positive height
        // would show the page upside down.
        info.bmiHeader.biHeight = -(LONG)h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = NULL;
        bitmap = CreateDIBSection(NULL, &info, DIB_RGB_COLORS, &bits, NULL, 0);
        // Rows of four-byte pixels are already DWORD aligned, so the stride needs no padding. A
        // bitmap whose copy failed is deleted, so the caller gets a complete image or NULL.
        if (bitmap && FAILED(IWICFormatConverter_CopyPixels(converter, NULL, w * 4, w * h * 4, (BYTE*)bits))) {
            DeleteObject(bitmap);
            bitmap = NULL;
        }
    }
    if (converter)
        IWICFormatConverter_Release(converter);
    if (frame)
        IWICBitmapFrameDecode_Release(frame);
    if (decoder)
        IWICBitmapDecoder_Release(decoder);
    if (stream)
        IWICStream_Release(stream);
    *width = (int)w;
    *height = (int)h;
    return bitmap;
}

void TbScreenFrame(TbBrowser* browser, const std::string& base64, int width, int height)
{
    (void)width; // the page's size in CSS pixels; the image has its own
    (void)height;
    // Without this, a frame arriving after the close would make a new entry for the browser
    // through ScreenOf.
    if (browser->closed)
        return;
    int w = 0, h = 0;
    // Decoded before the old bitmap is touched, so an unreadable frame leaves the last good one on
    // the screen.
    HBITMAP bitmap = DecodeImage(Base64Bytes(base64), &w, &h);
    if (!bitmap)
        return;
    TbScreen* screen = ScreenOf(browser, TRUE);
    if (screen->bitmap)
        DeleteObject(screen->bitmap);
    screen->bitmap = bitmap;
    screen->width = w;
    screen->height = h;
    TbRepaint(browser);
}

// Returns FALSE without drawing when there is no frame yet or Chromium does not show the page; a
// kept frame alone is not enough.
BOOL TbScreenPaint(TbBrowser* browser, HDC dc, const RECT& client)
{
    TbScreen* screen = ScreenOf(browser, FALSE);
    if (!screen || !screen->bitmap || !TbChromiumShown(browser))
        return FALSE;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, screen->bitmap);
    SetStretchBltMode(dc, HALFTONE);
    // Windows asks for the brush origin to be set again after HALFTONE is chosen, or the brush can
    // be misaligned.
    SetBrushOrgEx(dc, 0, 0, NULL);
    StretchBlt(dc, client.left, client.top, client.right - client.left, client.bottom - client.top, source, 0, 0,
        screen->width, screen->height, SRCCOPY);
    // The frame has to leave the DC first: GDI does not delete a bitmap that is still selected,
    // and the next frame deletes this one.
    SelectObject(source, old);
    DeleteDC(source);
    return TRUE;
}

// The window's pixels per CSS pixel: its DPI over 96, as the runtime scales its pages.
static double ScaleOf(HWND window)
{
    typedef UINT(WINAPI * DpiForWindow)(HWND);
    // Looked up at run time because older Windows has no such function, and only once, since the
    // variable is static.
    static DpiForWindow dpiForWindow = reinterpret_cast<DpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // Zero, from a missing function or an invalid window, falls back to the device context's DPI.
    // A DPI of 144 gives a scale of 1.5.
    UINT dpi = dpiForWindow ? dpiForWindow(window) : 0;
    if (!dpi) {
        HDC dc = GetDC(window);
        dpi = (UINT)GetDeviceCaps(dc, LOGPIXELSX);
        ReleaseDC(window, dc);
    }
    return dpi ? dpi / 96.0 : 1.0;
}

// GetKeyState is negative while a key is down, as of the message being handled, so the modifiers
// match that event and not a later moment.
static int Modifiers(void)
{
    return (GetKeyState(VK_MENU) < 0 ? TB_MODIFIER_ALT : 0) | (GetKeyState(VK_CONTROL) < 0 ? TB_MODIFIER_CONTROL : 0) |
        (GetKeyState(VK_SHIFT) < 0 ? TB_MODIFIER_SHIFT : 0);
}

// DevTools counts the middle button as 4 while MK_MBUTTON is 16, so the mask cannot be passed on
// as it is. Left and middle together give 5.
static int Buttons(WPARAM keys)
{
    return (keys & MK_LBUTTON ? 1 : 0) | (keys & MK_RBUTTON ? 2 : 0) | (keys & MK_MBUTTON ? 4 : 0);
}

// The point is in client pixels and goes out in CSS pixels: x = 300 at a scale of 1.5 is sent as
// 200. The JSON stays open until the end so that the deltas, which only the wheel has, can be
// added.
static void SendMouse(TbBrowser* browser, HWND window, const char* type, const char* button, POINT at, WPARAM keys,
    int clicks, int deltaX, int deltaY)
{
    double scale = ScaleOf(window);
    std::string line = std::string("{\"op\":\"mouse\",\"type\":\"") + type + "\",\"x\":" + TbJsonNumber(at.x / scale) +
        ",\"y\":" + TbJsonNumber(at.y / scale) + ",\"modifiers\":" + TbJsonNumber(Modifiers()) + ",\"button\":\"" +
        button + "\",\"buttons\":" + TbJsonNumber(Buttons(keys)) + ",\"clickCount\":" + TbJsonNumber(clicks);
    if (deltaX || deltaY)
        line += ",\"deltaX\":" + TbJsonNumber(deltaX) + ",\"deltaY\":" + TbJsonNumber(deltaY);
    TbChromiumSend(browser, line + "}");
}

// Width and height go out in window pixels with the scale beside them, unlike the mouse's CSS
// pixels. A window without area, as when minimized, sends nothing and the page keeps its last
// size.
static void SendResize(TbBrowser* browser, HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    TbChromiumSend(browser, "{\"op\":\"resize\",\"width\":" + TbJsonNumber(client.right) + ",\"height\":" +
            TbJsonNumber(client.bottom) + ",\"scale\":" + TbJsonNumber(ScaleOf(window)) + "}");
}

// Bit 30 of the flags says that the key was down before. It is always set on a release, so a type
// starting with 'k' ("keyUp") never counts as a repeat.
static void SendKey(TbBrowser* browser, const char* type, WPARAM virtualKey, LPARAM flags, BOOL system)
{
    TbChromiumSend(browser, std::string("{\"op\":\"key\",\"type\":\"") + type + "\",\"windowsVirtualKeyCode\":" +
            TbJsonNumber((double)virtualKey) + ",\"nativeVirtualKeyCode\":" + TbJsonNumber((double)virtualKey) +
            ",\"modifiers\":" + TbJsonNumber(Modifiers()) + ",\"autoRepeat\":" +
            ((flags & 0x40000000) && type[0] != 'k' ? "true" : "false") + ",\"isSystemKey\":" +
            (system ? "true" : "false") + "}");
}

// Windows delivers a character beyond the 16-bit range as two WM_CHAR: D83D is kept, then DE00
// arrives and both go out as one event.
static void SendCharacter(TbBrowser* browser, TbScreen* screen, WCHAR character)
{
    if (IS_HIGH_SURROGATE(character)) {
        screen->highSurrogate = character;
        return;
    }
    std::wstring text;
    if (IS_LOW_SURROGATE(character) && screen->highSurrogate)
        text.push_back(screen->highSurrogate);
    // Cleared whatever came, so that a half without its partner is not joined to a later
    // character.
    screen->highSurrogate = 0;
    text.push_back(character);
    if (character < 0x20 && character != L'\r')
        return; // control characters: the key events carry them
    std::string quoted = TbJsonQuoted(text);
    TbChromiumSend(browser, "{\"op\":\"key\",\"type\":\"char\",\"text\":" + quoted + ",\"unmodifiedText\":" + quoted +
            ",\"modifiers\":" + TbJsonNumber(Modifiers()) + "}");
}

void TbScreenMessage(TbBrowser* browser, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handled before the test for Chromium, so the bitmap is freed even when Chromium no longer
    // shows the page.
    if (message == WM_DESTROY) {
        ForgetScreen(browser);
        return;
    }
    if (message == WM_SIZE) {
        if (TbChromiumShown(browser))
            SendResize(browser, window);
        return;
    }
    if (!TbChromiumShown(browser))
        return;
    // The casts keep the sign: with the mouse captured, a point left of the window has a low word
    // such as 0xFFFB, which is -5. Key messages do not use this value.
    POINT at = {(short)LOWORD(lParam), (short)HIWORD(lParam)};
    switch (message) {
    case WM_MOUSEMOVE:
        SendMouse(browser, window, "mouseMoved", wParam & MK_LBUTTON ? "left" : "none", at, wParam, 0, 0, 0);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // The page has the keyboard once it is clicked, as the runtime's has.
        SetFocus(window);
        // Keeps moves and the release coming when the button is let go outside the window;
        // otherwise the page would believe it still held.
        SetCapture(window);
        SendMouse(browser, window, "mousePressed",
            message == WM_LBUTTONDOWN ? "left" : message == WM_RBUTTONDOWN ? "right" : "middle", at, wParam, 1, 0, 0);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // On a release wParam lists the buttons still down, so the capture lasts until the last
        // one is up.
        if (!(wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)))
            ReleaseCapture();
        SendMouse(browser, window, "mouseReleased",
            message == WM_LBUTTONUP ? "left" : message == WM_RBUTTONUP ? "right" : "middle", at, wParam, 1, 0, 0);
        break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
        // In screen coordinates; a notch is 120, which Chromium scrolls by 100 pixels.
        ScreenToClient(window, &at);
        // Multiplied before dividing, so that fine wheels keep their part steps: -60 gives -50,
        // where dividing first would give 0.
        int notch = GET_WHEEL_DELTA_WPARAM(wParam) * 100 / WHEEL_DELTA;
        // Wheel forward is positive in Windows but scrolls up, which is negative for DevTools,
        // hence the minus. The horizontal directions already agree.
        SendMouse(browser, window, "mouseWheel", "none", at, GET_KEYSTATE_WPARAM(wParam), 0,
            message == WM_MOUSEHWHEEL ? notch : 0, message == WM_MOUSEWHEEL ? -notch : 0);
        break;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // A raw key down carries no text; the text follows as "char" from WM_CHAR.
        SendKey(browser, "rawKeyDown", wParam, lParam, message == WM_SYSKEYDOWN);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        SendKey(browser, "keyUp", wParam, lParam, message == WM_SYSKEYUP);
        break;
    case WM_CHAR:
        // Creates the entry if need be, because a first surrogate can arrive before any frame and
        // must be kept somewhere.
        SendCharacter(browser, ScreenOf(browser, TRUE), (WCHAR)wParam);
        break;
    }
}
