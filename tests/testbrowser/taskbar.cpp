// A recording stand-in for the shell's taskbar list (CLSID_TaskbarList), registered by a
// test in place of the real one: every call the program makes on it is written to the
// test browser's log as "taskbar METHOD ARGUMENTS". Test equipment only.
#include <windows.h>
#include <shobjidl.h>

#include <string>

#include "testbrowser.h"

namespace {

// COM sees an object as a pointer to a function table, so this one member is all a recorder needs.
// A client gets the factory from DllGetClassObject, the factory hands out the one static recorder,
// and the recorder's methods write to the log and return S_OK. No object is ever allocated or
// counted, so all clients share it; the only state is the number of waits that SetProgressValue
// has made.
struct Recorder {
    ITaskbarList3Vtbl* lpVtbl;
};

std::wstring Unsigned(ULONGLONG value)
{
    return std::to_wstring(value);
}

// No AddRef is needed for the pointer handed out, because the count is fixed. An interface beyond
// ITaskbarList3 gets E_NOINTERFACE, since the table ends there.
HRESULT STDMETHODCALLTYPE QueryInterface(ITaskbarList3* self, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITaskbarList) || IsEqualIID(riid, IID_ITaskbarList2) ||
        IsEqualIID(riid, IID_ITaskbarList3)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The object is static and lives as long as the DLL, so AddRef and Release report a constant and
// nothing is destroyed at the last release.
ULONG STDMETHODCALLTYPE AddRef(ITaskbarList3*)
{
    return 1;
}

ULONG STDMETHODCALLTYPE Release(ITaskbarList3*)
{
    return 1;
}

HRESULT STDMETHODCALLTYPE HrInit(ITaskbarList3*)
{
    TbLog(L"taskbar HrInit");
    return S_OK;
}

// Stands in every slot that takes a single window. The log line is the same for all of them, so a
// test can tell that such a call came but not which one.
HRESULT STDMETHODCALLTYPE WindowCall(ITaskbarList3*, HWND)
{
    TbLog(L"taskbar other");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(ITaskbarList3*, HWND, BOOL)
{
    TbLog(L"taskbar other");
    return S_OK;
}

// VANTOREL_TB_TASKBAR_AWAIT_SENT=N: each of the first N progress values waits (up to 20 s)
// until a message sent from another thread or process is pending, so that a test's sent
// messages reach the program at the program's next look at its queue within the import.
int s_sentAwaited;

// GetQueueStatus looks at the calling thread's own queue, so the wait works only when progress is
// reported from the thread that owns the window the message is sent to.
void AwaitSentMessage()
{
    WCHAR value[16] = {};
    // With N = 2 the first two values wait and the third returns here. An unset variable, or text
    // that _wtoi reads as 0, never waits.
    if (!GetEnvironmentVariableW(L"VANTOREL_TB_TASKBAR_AWAIT_SENT", value, 16) || s_sentAwaited >= _wtoi(value))
        return;
    // Counted before the wait, so a wait that runs out of time uses up one of the N as well.
    ++s_sentAwaited;
    DWORD start = GetTickCount();
    // The high word tells what is in the queue now; the low word would tell only what is new since
    // the last look. Neither this nor Sleep delivers the message, so it is still pending when the
    // program looks. The unsigned difference stays right when the tick count wraps to zero.
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) && GetTickCount() - start < 20000)
        Sleep(10);
    TbLog(L"taskbar sent-message-pending");
}

HRESULT STDMETHODCALLTYPE SetProgressValue(ITaskbarList3*, HWND window, ULONGLONG completed, ULONGLONG total)
{
    // Logged before the wait, so the value stands ahead of its "sent-message-pending" line. The
    // window is written as a decimal number.
    TbLog(L"taskbar SetProgressValue " + Unsigned((ULONG_PTR)window) + L" " + Unsigned(completed) + L" " +
          Unsigned(total));
    AwaitSentMessage();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SetProgressState(ITaskbarList3*, HWND window, TBPFLAG flags)
{
    // The flags are written as their number: TBPF_NORMAL appears as 2, TBPF_ERROR as 4.
    TbLog(L"taskbar SetProgressState " + Unsigned((ULONG_PTR)window) + L" " + Unsigned(flags));
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TabCall(ITaskbarList3*, HWND, HWND)
{
    TbLog(L"taskbar other");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SetTabActive(ITaskbarList3*, HWND, HWND, DWORD)
{
    TbLog(L"taskbar other");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ThumbBarButtons(ITaskbarList3*, HWND, UINT, LPTHUMBBUTTON)
{
    TbLog(L"taskbar other");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(ITaskbarList3*, HWND, HIMAGELIST)
{
    TbLog(L"taskbar other");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SetOverlayIcon(ITaskbarList3*, HWND, HICON, LPCWSTR)
{
    TbLog(L"taskbar other");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(ITaskbarList3*, HWND, LPCWSTR)
{
    TbLog(L"taskbar other");
    return S_OK;
}

HRESULT STDMETHODCALLTYPE SetThumbnailClip(ITaskbarList3*, HWND, RECT*)
{
    TbLog(L"taskbar other");
    return S_OK;
}

// Filled by position, in the order of ITaskbarList3. One function may fill several slots only
// where the parameters are the same, as WindowCall does for the tab calls with one window and
// TabCall for those with two.
ITaskbarList3Vtbl s_recorderTable = {QueryInterface, AddRef, Release, HrInit, WindowCall, WindowCall, WindowCall,
                                     WindowCall, MarkFullscreenWindow, SetProgressValue, SetProgressState, TabCall,
                                     WindowCall, TabCall, SetTabActive, ThumbBarButtons, ThumbBarButtons,
                                     ThumbBarSetImageList, SetOverlayIcon, SetThumbnailTooltip, SetThumbnailClip};
Recorder s_recorder = {&s_recorderTable};

HRESULT STDMETHODCALLTYPE Factory_QueryInterface(IClassFactory* self, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = self;
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Factory_AddRef(IClassFactory*)
{
    return 1;
}

ULONG STDMETHODCALLTYPE Factory_Release(IClassFactory*)
{
    return 1;
}

// Creates nothing: each call hands out the same recorder. "taskbar created" is logged before the
// interface is checked, so it also appears when the query then fails.
HRESULT STDMETHODCALLTYPE Factory_CreateInstance(IClassFactory*, IUnknown* outer, REFIID riid, void** ppv)
{
    if (outer) {
        *ppv = NULL;
        return CLASS_E_NOAGGREGATION;
    }
    TbLog(L"taskbar created");
    return QueryInterface(reinterpret_cast<ITaskbarList3*>(&s_recorder), riid, ppv);
}

// A lock has nothing to hold, since DllCanUnloadNow keeps the DLL loaded anyway.
HRESULT STDMETHODCALLTYPE Factory_LockServer(IClassFactory*, BOOL)
{
    return S_OK;
}

IClassFactoryVtbl s_factoryTable = {Factory_QueryInterface, Factory_AddRef, Factory_Release, Factory_CreateInstance,
                                    Factory_LockServer};
IClassFactory s_factory = {&s_factoryTable};

} // namespace

// COM finds this function by its plain name, hence extern "C". Only the taskbar list's class is
// served; the requested interface is checked by the factory's own query.
extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv)
{
    if (!IsEqualCLSID(clsid, CLSID_TaskbarList)) {
        *ppv = NULL;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return Factory_QueryInterface(&s_factory, riid, ppv);
}

// Always refuses: references are not counted, so the DLL cannot know whether a client still holds
// a pointer into its static objects.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow(void)
{
    return S_FALSE;
}
