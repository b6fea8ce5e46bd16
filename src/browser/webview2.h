// The embedded browser component's (WebView2) binary interface, declared here because the
// toolchain has no headers for it: interface IDs, vtable slot order, enums, structs and the
// loader's exports, as the component publishes them. Nothing but those platform facts lives here.
//
// C form: every interface X is a structure whose only member points to its table XVtbl; a
// derived interface's table repeats all of its base's slots first. Slots are numbered in the
// comments (0 = QueryInterface) so the order can be checked against the published layout;
// slots nobody here calls are declared all the same, because a table with a gap is wrong.
#pragma once
#include <windows.h>
#include <objidl.h>
#include <oaidl.h>
#include <eventtoken.h>
#include <stddef.h>

// Interfaces, including those that only appear as parameter types of unused slots.
typedef struct ICoreWebView2 ICoreWebView2;
// OnAcceleratorKeyPressed receives this as a borrowed pointer: it reads the key through it and
// does not release it. Members added later are not in this table and are reached by QueryInterface
// on the same object, which hands out a reference of its own.
typedef struct ICoreWebView2AcceleratorKeyPressedEventArgs ICoreWebView2AcceleratorKeyPressedEventArgs;
// Asked for on the first arguments object once per browser key in OnAcceleratorKeyPressed. If the
// query fails, that handler still returns S_OK and the key goes on under whatever the settings
// say, so the interface is an extra and not a requirement.
typedef struct ICoreWebView2AcceleratorKeyPressedEventArgs2 ICoreWebView2AcceleratorKeyPressedEventArgs2;
// Implemented by the program and called by the runtime, the opposite direction to the controller
// or the view. OnAcceleratorKeyPressed has exactly the parameters of its Invoke slot, with the
// object itself as the first one.
typedef struct ICoreWebView2AcceleratorKeyPressedEventHandler ICoreWebView2AcceleratorKeyPressedEventHandler;
// Left incomplete on purpose: C++ lets a pointer to an undefined structure stand in a parameter
// list but not be followed, so slot 27 of the view's tables gets its true type without this
// interface's table being written out.
typedef struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
// Incomplete as well; it stands in slot 36 of the view's tables. To use that slot with a handler,
// this interface's table would first have to be declared here, with Invoke behind the three
// IUnknown slots.
typedef struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler
    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
// Parameter of slot 30, beside the image format and the stream. It stays incomplete, so a caller
// could pass NULL or a pointer but could not build a handler from what is declared here.
typedef struct ICoreWebView2CapturePreviewCompletedHandler ICoreWebView2CapturePreviewCompletedHandler;
// Belongs to slot 52, where a page's element entering or leaving fullscreen is announced. The
// pointer's size is all the layout needs, hence no table.
typedef struct ICoreWebView2ContainsFullScreenElementChangedEventHandler
    ICoreWebView2ContainsFullScreenElementChangedEventHandler;
// Parameter of slot 9. That slot has the same shape as slot 7 (handler pointer, token pointer), so
// the distinct handler type is what lets the compiler reject a handler registered for the wrong
// event.
typedef struct ICoreWebView2ContentLoadingEventHandler ICoreWebView2ContentLoadingEventHandler;
// The view's window side: size, visibility, focus and keys, while ICoreWebView2 is the content
// side. It comes from the environment through an asynchronous call, and the content side is then
// fetched from it by get_CoreWebView2.
typedef struct ICoreWebView2Controller ICoreWebView2Controller;
// The same controller object seen through a longer table. It is reached by QueryInterface from
// ICoreWebView2Controller, and the pointer it returns has to be released separately from the first
// one.
typedef struct ICoreWebView2Controller2 ICoreWebView2Controller2;
// Result type of slot 66, which exists from ICoreWebView2_2 on; the plain ICoreWebView2 table ends
// before it.
typedef struct ICoreWebView2CookieManager ICoreWebView2CookieManager;
// The second of the two asynchronous steps at start ends here: after the environment has arrived,
// its slot 3 is given one of these, and the controller comes in through Invoke.
typedef struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
// The first asynchronous step at start ends here: the loader's create function returns at once,
// and the environment or an error code arrives in Invoke later.
typedef struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
// Parameter of slot 64, one of the slots ICoreWebView2_2 adds after the 61 slots (0 to 60) of its
// base.
typedef struct ICoreWebView2DOMContentLoadedEventHandler ICoreWebView2DOMContentLoadedEventHandler;
// A handler that cannot decide at once would take one of these from GetDeferral and complete it
// later. OnNewWindowRequested sets Handled before it returns and keeps only a copy of the address
// pointer, so it needs none.
typedef struct ICoreWebView2Deferral ICoreWebView2Deferral;
// Result type of slot 42, which looks a receiver up by event name. Unlike the other events, these
// are not registered through an add_ slot of the view itself.
typedef struct ICoreWebView2DevToolsProtocolEventReceiver ICoreWebView2DevToolsProtocolEventReceiver;
// Parameter of slot 46. The event carries no title of its own in this table; the text is read with
// get_DocumentTitle in slot 48.
typedef struct ICoreWebView2DocumentTitleChangedEventHandler ICoreWebView2DocumentTitleChangedEventHandler;
// Stands for one browser set-up with its user data folder, and is the factory for controllers. The
// program does not create it directly: the loader delivers it to a completion handler.
typedef struct ICoreWebView2Environment ICoreWebView2Environment;
// The loader reads its options through this interface, so here the object behind the pointer is on
// the caller's side and the component calls into it. The put_ slots must be present all the same,
// since the getters are found by position.
typedef struct ICoreWebView2EnvironmentOptions ICoreWebView2EnvironmentOptions;
// Receives what a script evaluated to, as JSON text and not as a plain string: a script yielding
// the string ab comes back as four characters, the quotes included.
typedef struct ICoreWebView2ExecuteScriptCompletedHandler ICoreWebView2ExecuteScriptCompletedHandler;
// One handler type for two events: slots 15 and 17 of the controller both take it, for focus
// gained and focus lost. A handler shared by both could not tell them apart by its type.
typedef struct ICoreWebView2FocusChangedEventHandler ICoreWebView2FocusChangedEventHandler;
// Parameter of slot 13. The guard in navigation.cpp does not rely on this event: it stops a step
// through the history in NavigationStarting, before the history moves.
typedef struct ICoreWebView2HistoryChangedEventHandler ICoreWebView2HistoryChangedEventHandler;
// Result type of slot 6 in all three NavigationStartingEventArgs tables. The guard judges by
// address, kind and user action, and does not read headers.
typedef struct ICoreWebView2HttpRequestHeaders ICoreWebView2HttpRequestHeaders;
// Parameter of the controller's slot 13. It concerns focus leaving the page by Tab, the
// counterpart of MoveFocus in slot 12, which brings focus in.
typedef struct ICoreWebView2MoveFocusRequestedEventHandler ICoreWebView2MoveFocusRequestedEventHandler;
// Shared by slots 15 and 19, the first for the view's own navigations and the second for those of
// frames inside the page.
typedef struct ICoreWebView2NavigationCompletedEventHandler ICoreWebView2NavigationCompletedEventHandler;
// The guard's view of one navigation: address, whether the user caused it, and the Cancel switch.
// It is valid for the handler's call and is lent, not given, so OnNavigationStarting leaves its
// count alone.
typedef struct ICoreWebView2NavigationStartingEventArgs ICoreWebView2NavigationStartingEventArgs;
// A step between the first and the third version. IsHistoryOrUserReload asks for the third
// directly, but the third's table repeats this one's slots 10 and 11, so its layout has to be
// right even where it is not queried itself.
typedef struct ICoreWebView2NavigationStartingEventArgs2 ICoreWebView2NavigationStartingEventArgs2;
// The version that can tell a reload or a history step from a new document. When a runtime does
// not offer it, IsHistoryOrUserReload answers FALSE and navigations inside the game go through.
typedef struct ICoreWebView2NavigationStartingEventArgs3 ICoreWebView2NavigationStartingEventArgs3;
// Taken by slot 7 for the view and by slot 17 for frames. Registering with the one does not cover
// the other, as they are separate events with separate tokens.
typedef struct ICoreWebView2NavigationStartingEventHandler ICoreWebView2NavigationStartingEventHandler;
// Parameter of the environment's slot 6. It sits on the environment and not on the view because a
// newer runtime concerns every view made from that environment.
typedef struct ICoreWebView2NewBrowserVersionAvailableEventHandler ICoreWebView2NewBrowserVersionAvailableEventHandler;
// Tells OnNewWindowRequested which address was asked for and whether the user asked, and takes the
// Handled answer back. The answer must be set before the handler returns unless a deferral was
// taken.
typedef struct ICoreWebView2NewWindowRequestedEventArgs ICoreWebView2NewWindowRequestedEventArgs;
// OnNewWindowRequested is written to the shape of this interface's Invoke slot: the object, the
// view that raised the event, and the arguments.
typedef struct ICoreWebView2NewWindowRequestedEventHandler ICoreWebView2NewWindowRequestedEventHandler;
// Parameter of slot 23. It is two slots before add_ProcessFailed and has the same shape, so a
// table two slots short would mix the two events up.
typedef struct ICoreWebView2PermissionRequestedEventHandler ICoreWebView2PermissionRequestedEventHandler;
// Carries the kind of the failed process. The kind decides how much is lost, so a handler has to
// read it before choosing between reloading and building the view anew.
typedef struct ICoreWebView2ProcessFailedEventArgs ICoreWebView2ProcessFailedEventArgs;
// Raised by the view for failures of the browser's helper processes too, not just for the loss of
// the view, so being called does not by itself mean the view is unusable.
typedef struct ICoreWebView2ProcessFailedEventHandler ICoreWebView2ProcessFailedEventHandler;
// Parameter of slot 21. It goes together with the settings' AreDefaultScriptDialogsEnabled: the
// event is for hosts that replace the built-in alert, confirm and prompt dialogs.
typedef struct ICoreWebView2ScriptDialogOpeningEventHandler ICoreWebView2ScriptDialogOpeningEventHandler;
// Fetched from the view by get_Settings. The pointer returned carries a reference to be released,
// and the later versions are asked for on this same object, so a change made through one is seen
// through the others.
typedef struct ICoreWebView2Settings ICoreWebView2Settings;
// Adds the user agent pair. Each numbered version below repeats the whole table before it and
// appends its own slots, so one QueryInterface for a later version also gives all the earlier
// settings.
typedef struct ICoreWebView2Settings2 ICoreWebView2Settings2;
// Adds the switch for the browser's own accelerator keys as a whole. OnAcceleratorKeyPressed
// repeats the same wish key by key, so the two work on the same behaviour at different levels.
typedef struct ICoreWebView2Settings3 ICoreWebView2Settings3;
// Adds password saving and form filling. Both pairs came in one version, so this table is four
// slots longer than its base: 25 slots become 29.
typedef struct ICoreWebView2Settings4 ICoreWebView2Settings4;
// Adds pinch zoom, which is a matter separate from IsZoomControlEnabled in the first settings
// table: that one covers Ctrl with the keys or the wheel.
typedef struct ICoreWebView2Settings5 ICoreWebView2Settings5;
// Adds swipe navigation. A swipe moves through the history without a key event, so keys.cpp cannot
// stop it; the guard's check for history steps applies to it where the runtime reports the kind.
typedef struct ICoreWebView2Settings6 ICoreWebView2Settings6;
// Parameter of slot 11. The address itself is not pushed by this table's shape; it is read back
// with get_Source in slot 4.
typedef struct ICoreWebView2SourceChangedEventHandler ICoreWebView2SourceChangedEventHandler;
// Parameter of slot 68, the first slot that ICoreWebView2_3 adds. Suspending is asynchronous,
// hence a completion handler, while Resume in slot 69 takes none.
typedef struct ICoreWebView2TrySuspendCompletedHandler ICoreWebView2TrySuspendCompletedHandler;
// Parameter of slot 34. Its partner setting is IsWebMessageEnabled, which governs messages between
// the page and the host in general.
typedef struct ICoreWebView2WebMessageReceivedEventHandler ICoreWebView2WebMessageReceivedEventHandler;
// Parameter of slot 63 only. Navigate in slot 5 takes a plain address; this is the form for a
// navigation with its own method, headers or body.
typedef struct ICoreWebView2WebResourceRequest ICoreWebView2WebResourceRequest;
// Parameter of slot 55. Registering alone brings no events: the requests to be reported are picked
// by AddWebResourceRequestedFilter in slot 57.
typedef struct ICoreWebView2WebResourceRequestedEventHandler ICoreWebView2WebResourceRequestedEventHandler;
// Result type of the environment's slot 4. The environment makes it, although the view consumes
// it, so a host answering requests needs both objects at hand.
typedef struct ICoreWebView2WebResourceResponse ICoreWebView2WebResourceResponse;
// Parameter of slot 61, the first slot after the end of the plain ICoreWebView2 table.
typedef struct ICoreWebView2WebResourceResponseReceivedEventHandler
    ICoreWebView2WebResourceResponseReceivedEventHandler;
// Parameter of slot 59. The event is a request and nothing more: the view has no window frame of
// its own to close, so acting on it is up to the host.
typedef struct ICoreWebView2WindowCloseRequestedEventHandler ICoreWebView2WindowCloseRequestedEventHandler;
// Result type of slot 10 of the new-window arguments: the size and position a script asked for.
// Since OnNewWindowRequested makes no window, it has no use for them.
typedef struct ICoreWebView2WindowFeatures ICoreWebView2WindowFeatures;
// Parameter of the controller's slot 9. Zoom belongs to the controller and not to the view, as do
// bounds, which is why SetBoundsAndZoomFactor can change both in one step.
typedef struct ICoreWebView2ZoomFactorChangedEventHandler ICoreWebView2ZoomFactorChangedEventHandler;
// The view object with slots 61 to 67 added. It gives the way back from a view to its environment,
// which the plain interface lacks.
typedef struct ICoreWebView2_2 ICoreWebView2_2;
// The view object with slots 68 to 72 added, among them the mapping of a host name to a folder,
// which lets local files be served under an ordinary web origin.
typedef struct ICoreWebView2_3 ICoreWebView2_3;

// 32-bit enums.
typedef enum COREWEBVIEW2_MOVE_FOCUS_REASON {
    // Focus simply goes to the view, with no direction implied. As it is zero, a zeroed argument
    // to MoveFocus means this harmless case.
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    // Focus arrives as by Tab, so the page's first focusable element is meant to get it. Passing
    // PREVIOUS here would put a user tabbing forward at the end of the page.
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    // Focus arrives as by Shift+Tab, walking backwards, so the last focusable element is the one
    // meant.
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
} COREWEBVIEW2_MOVE_FOCUS_REASON;

// Says what pages of other origins may do with files under a mapped host name. It does not limit
// the mapped site itself, whose own files are of its own origin. The value is passed by value to
// slot 71.
typedef enum COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND {
    // The strictest choice, and the one a zeroed argument gives: other origins cannot load the
    // files at all, not even as an image or a script.
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY = 0,
    // Other origins may load the files and also read them from script. This gives away the most,
    // so it fits only when foreign pages are meant to use the folder.
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_ALLOW = 1,
    // The middle case: a foreign page may embed a file, for example as an image, but a request
    // that needs CORS approval, such as reading the file with fetch, is refused.
    COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND_DENY_CORS = 2,
} COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND;

// Older runtimes report only 0 to 2; only 0 means the whole view is gone.
typedef enum COREWEBVIEW2_PROCESS_FAILED_KIND {
    // The view and its controller are dead after this and must be built again; a Reload has
    // nothing left to work on. Because the value is zero, a variable zeroed before
    // get_ProcessFailedKind would read as this worst case if the getter failed.
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    // The page's content is gone but the view object lives on, so Reload can bring the page back.
    // State the page held only in memory is lost with the process.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    // The process still exists and may recover by itself, so this is not an exit. The runtime can
    // raise it repeatedly while the page stays stuck, and a handler that acts on it has to bear
    // being called again.
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    // Only content in a frame is affected; the main page keeps running. Treating it like value 1
    // would reload a page that still works.
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
    // From here to 9 the failures concern helper processes, which the runtime starts again as it
    // needs them. A handler can record them without rebuilding anything.
    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
    // A helper on the browser's side of its sandbox, holding no page content, so the view stays
    // usable.
    COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
    // Graphics may flicker while the runtime starts the process again. It is not the loss of the
    // view, though from the screen alone it can look like it.
    COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
    // Plugin content only; the page around it goes on.
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
    // The plugin's broker is a different process from the plugin in value 7, so the two failures
    // can be reported separately.
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
    // The runtime's own catch-all. A later runtime may also send numbers beyond this list, so code
    // choosing by kind needs a default branch and not a table indexed by the value.
    COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
} COREWEBVIEW2_PROCESS_FAILED_KIND;

// A key press the browser reports: SYSTEM_ kinds come with Alt held (or for F10).
typedef enum COREWEBVIEW2_KEY_EVENT_KIND {
    // A press without Alt, a held key's repeats included. F5 pressed alone comes as 0. Zero being
    // a press is why OnAcceleratorKeyPressed starts its variable at KEY_UP: if the getter failed
    // on a zeroed variable, the handler would act on a key nobody pressed.
    COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
    // The handler returns at once for this kind, so releasing a key does not act a second time. It
    // is also its starting value, which makes a failed get_KeyEventKind end in the same early
    // return.
    COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
    // IsWindowKey demands this kind as well as Alt. Alt+F4 arrives as 2 with Alt held and is
    // posted to the window; F10 can arrive as 2 without Alt and goes on to the page; F4 alone
    // arrives as 0 and does too.
    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
    // The release belonging to a system press. It is ignored like value 1, so the window command
    // for Alt+F4 comes from the press alone.
    COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
} COREWEBVIEW2_KEY_EVENT_KIND;

// What a navigation is: a reload, a step through the history, or a new document.
typedef enum COREWEBVIEW2_NAVIGATION_KIND {
    // Inside the game it is cancelled only when get_IsUserInitiated also says TRUE; a script's own
    // reload passes. The value is zero, so IsHistoryOrUserReload starts from NEW_DOCUMENT:
    // otherwise a failed getter would look like a reload.
    COREWEBVIEW2_NAVIGATION_KIND_RELOAD = 0,
    // Cancelled inside the game whether or not the user caused it: IsHistoryOrUserReload returns
    // TRUE for it before it even asks about the user. A page calling history.back() across
    // documents is therefore stopped like the mouse's back button.
    COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD = 1,
    // The ordinary case, such as the first load of the game or a link within it.
    // IsHistoryOrUserReload answers FALSE, so on the game's origin the navigation goes ahead.
    COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT = 2,
} COREWEBVIEW2_NAVIGATION_KIND;

// Enums of unused slots' parameters: only their 32-bit size matters here.
typedef INT32 COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT;
// Passed by value in slots 57 and 58, where it narrows a filter to one sort of request. A plain
// INT32 has the same size and passing as the enum, so the calls stay compatible without the list
// of names.
typedef INT32 COREWEBVIEW2_WEB_RESOURCE_CONTEXT;

// Bytes in memory are A, R, G, B; passed by value it is one 32-bit value with A in its low
// byte (not the usual 0xAARRGGBB). Alpha must be 0 or 255.
typedef struct COREWEBVIEW2_COLOR {
    // Lowest address, so the low byte when the four are read as one little-endian value. With A
    // 255, R 16, G 32, B 48 the bytes are FF 10 20 30 and the value is 0x302010FF.
    BYTE A;
    // Red follows alpha directly. A GDI COLORREF holds red in its lowest byte, so shifting one
    // left by 8 bits and adding the alpha gives this layout: 0x00302010 becomes 0x302010FF.
    BYTE R;
    // Green is the third byte here but the second in a COLORREF. Copying a COLORREF's bytes across
    // unshifted would put its red into A.
    BYTE G;
    // Blue ends in the top byte of the 32-bit value. Code that builds the colour as 0xAARRGGBB
    // would have alpha here, and an opaque colour would come out as full blue.
    BYTE B;
} COREWEBVIEW2_COLOR;

// The key message's lParam, taken apart; IsMenuKeyDown is Alt held.
typedef struct COREWEBVIEW2_PHYSICAL_KEY_STATUS {
    // From the low 16 bits of lParam. It counts repeats folded into this one message and so is
    // usually 1 even for a held key; it cannot replace WasKeyDown for telling the first press from
    // the repeats.
    UINT32 RepeatCount;
    // From bits 16 to 23 of lParam: the place on the keyboard and not the meaning of the key. The
    // key rules in keys.cpp go by virtual key instead, so they follow the user's keyboard layout.
    UINT32 ScanCode;
    // From bit 24 of lParam. It separates keys that share a scan code, such as the right Ctrl from
    // the left one or the arrow keys from those on the number pad.
    BOOL IsExtendedKey;
    // From bit 29 of lParam, so it describes the moment of the message, while Ctrl and Shift are
    // not in lParam and are asked from GetKeyState. For a first Alt+F4, lParam is 0x203E0001, and
    // 0x20000000 is this bit.
    BOOL IsMenuKeyDown;
    // From bit 30 of lParam: the key was already down before this message. A first Alt+F4 has
    // lParam 0x203E0001 and posts the close; its repeats have 0x603E0001 and are only marked
    // handled, so one long press posts one command.
    BOOL WasKeyDown;
    // From bit 31 of lParam, set for a release. OnAcceleratorKeyPressed has already sorted
    // releases out by the event kind when it looks at this structure, so it does not consult this
    // member.
    BOOL IsKeyReleased;
} COREWEBVIEW2_PHYSICAL_KEY_STATUS;

// Interface tables. Every LPWSTR* result is the caller's to free with CoTaskMemFree;
// add_* write the token through a pointer, remove_* take it by value.

// {B96D755E-0319-4E92-A296-23436F46A1FC}, base IUnknown
typedef struct ICoreWebView2EnvironmentVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Environment* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Environment* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Environment* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(ICoreWebView2Environment* This, HWND parentWindow,
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)(ICoreWebView2Environment* This, IStream* content,
        int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers, ICoreWebView2WebResourceResponse** response);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_BrowserVersionString)(ICoreWebView2Environment* This, LPWSTR* versionInfo);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* add_NewBrowserVersionAvailable)(ICoreWebView2Environment* This,
        ICoreWebView2NewBrowserVersionAvailableEventHandler* eventHandler, EventRegistrationToken* token);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* remove_NewBrowserVersionAvailable)(
        ICoreWebView2Environment* This, EventRegistrationToken token);
} ICoreWebView2EnvironmentVtbl;
// Arrives through the completion handler's Invoke as a lent pointer; to use it after that call
// returns, AddRef is needed, and a Release later. Its slot 3 starts the controller, whose own
// completion comes later still.
struct ICoreWebView2Environment {
    // A C++ virtual call made by hand: the object is followed to its table, the slot is picked,
    // and the object is passed once more as This, as in args->lpVtbl->Release(args). Passing a
    // different object as This would run the method on the wrong data.
    const ICoreWebView2EnvironmentVtbl* lpVtbl;
};

// {4D00C0D1-9434-4EB6-8078-8697A560334F}, base IUnknown
typedef struct ICoreWebView2ControllerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Controller* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Controller* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Controller* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsVisible)(ICoreWebView2Controller* This, BOOL* isVisible);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller* This, BOOL isVisible);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_Bounds)(ICoreWebView2Controller* This, RECT* bounds);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller* This, RECT bounds);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_ZoomFactor)(ICoreWebView2Controller* This, double* zoomFactor);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_ZoomFactor)(ICoreWebView2Controller* This, double zoomFactor);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* add_ZoomFactorChanged)(ICoreWebView2Controller* This,
        ICoreWebView2ZoomFactorChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* remove_ZoomFactorChanged)(
        ICoreWebView2Controller* This, EventRegistrationToken token);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* SetBoundsAndZoomFactor)(
        ICoreWebView2Controller* This, RECT bounds, double zoomFactor);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* MoveFocus)(
        ICoreWebView2Controller* This, COREWEBVIEW2_MOVE_FOCUS_REASON reason);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* add_MoveFocusRequested)(ICoreWebView2Controller* This,
        ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* remove_MoveFocusRequested)(
        ICoreWebView2Controller* This, EventRegistrationToken token);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* add_GotFocus)(ICoreWebView2Controller* This,
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* remove_GotFocus)(ICoreWebView2Controller* This, EventRegistrationToken token);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* add_LostFocus)(ICoreWebView2Controller* This,
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* remove_LostFocus)(ICoreWebView2Controller* This, EventRegistrationToken token);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* add_AcceleratorKeyPressed)(ICoreWebView2Controller* This,
        ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* remove_AcceleratorKeyPressed)(
        ICoreWebView2Controller* This, EventRegistrationToken token);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* get_ParentWindow)(ICoreWebView2Controller* This, HWND* parentWindow);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* put_ParentWindow)(ICoreWebView2Controller* This, HWND parentWindow);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller* This);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller* This);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller* This, ICoreWebView2** coreWebView2);
} ICoreWebView2ControllerVtbl;
// Whoever keeps this pointer after the completion handler must hold a reference. Teardown goes
// through Close: releasing the pointer alone ends the view only if nobody else, an event handler
// for instance, still holds one.
struct ICoreWebView2Controller {
    // The table is constant and belongs to the runtime, shared by its objects, so neither the
    // pointer's target nor its slots may be changed to hook a method.
    const ICoreWebView2ControllerVtbl* lpVtbl;
};

// {C979903E-D4CA-4228-92EB-47EE3FA96EAB}, base ICoreWebView2Controller
typedef struct ICoreWebView2Controller2Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Controller2* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Controller2* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Controller2* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsVisible)(ICoreWebView2Controller2* This, BOOL* isVisible);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsVisible)(ICoreWebView2Controller2* This, BOOL isVisible);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_Bounds)(ICoreWebView2Controller2* This, RECT* bounds);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_Bounds)(ICoreWebView2Controller2* This, RECT bounds);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_ZoomFactor)(ICoreWebView2Controller2* This, double* zoomFactor);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_ZoomFactor)(ICoreWebView2Controller2* This, double zoomFactor);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* add_ZoomFactorChanged)(ICoreWebView2Controller2* This,
        ICoreWebView2ZoomFactorChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* remove_ZoomFactorChanged)(
        ICoreWebView2Controller2* This, EventRegistrationToken token);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* SetBoundsAndZoomFactor)(
        ICoreWebView2Controller2* This, RECT bounds, double zoomFactor);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* MoveFocus)(
        ICoreWebView2Controller2* This, COREWEBVIEW2_MOVE_FOCUS_REASON reason);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* add_MoveFocusRequested)(ICoreWebView2Controller2* This,
        ICoreWebView2MoveFocusRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* remove_MoveFocusRequested)(
        ICoreWebView2Controller2* This, EventRegistrationToken token);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* add_GotFocus)(ICoreWebView2Controller2* This,
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* remove_GotFocus)(ICoreWebView2Controller2* This, EventRegistrationToken token);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* add_LostFocus)(ICoreWebView2Controller2* This,
        ICoreWebView2FocusChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* remove_LostFocus)(ICoreWebView2Controller2* This, EventRegistrationToken token);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* add_AcceleratorKeyPressed)(ICoreWebView2Controller2* This,
        ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* remove_AcceleratorKeyPressed)(
        ICoreWebView2Controller2* This, EventRegistrationToken token);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* get_ParentWindow)(ICoreWebView2Controller2* This, HWND* parentWindow);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* put_ParentWindow)(ICoreWebView2Controller2* This, HWND parentWindow);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(ICoreWebView2Controller2* This);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* Close)(ICoreWebView2Controller2* This);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(ICoreWebView2Controller2* This, ICoreWebView2** coreWebView2);
    /* 26 */ HRESULT(STDMETHODCALLTYPE* get_DefaultBackgroundColor)(
        ICoreWebView2Controller2* This, COREWEBVIEW2_COLOR* value);
    /* 27 */ HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(
        ICoreWebView2Controller2* This, COREWEBVIEW2_COLOR value);
} ICoreWebView2Controller2Vtbl;
// Because the first 26 slots match the base, a pointer of this type can do everything the
// controller can. The cast in the other direction is not allowed without QueryInterface: on an
// older object slots 26 and 27 would lie past the table's end.
struct ICoreWebView2Controller2 {
    // It may point to the same table as the base interface's pointer or to another one; COM
    // promises nothing about that. Two interface pointers are compared for identity only after
    // asking both for IUnknown.
    const ICoreWebView2Controller2Vtbl* lpVtbl;
};

// {76ECEACB-0462-4D94-AC83-423A6793775E}, base IUnknown
typedef struct ICoreWebView2Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2* This, ICoreWebView2Settings** settings);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2* This, LPWSTR* uri);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2* This, LPCWSTR uri);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* NavigateToString)(ICoreWebView2* This, LPCWSTR htmlContent);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(
        ICoreWebView2* This, ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(ICoreWebView2* This, EventRegistrationToken token);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(
        ICoreWebView2* This, ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(ICoreWebView2* This, EventRegistrationToken token);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* add_SourceChanged)(
        ICoreWebView2* This, ICoreWebView2SourceChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* remove_SourceChanged)(ICoreWebView2* This, EventRegistrationToken token);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* add_HistoryChanged)(
        ICoreWebView2* This, ICoreWebView2HistoryChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* remove_HistoryChanged)(ICoreWebView2* This, EventRegistrationToken token);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(
        ICoreWebView2* This, ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(ICoreWebView2* This, EventRegistrationToken token);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)(
        ICoreWebView2* This, ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationStarting)(
        ICoreWebView2* This, EventRegistrationToken token);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* add_FrameNavigationCompleted)(
        ICoreWebView2* This, ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationCompleted)(
        ICoreWebView2* This, EventRegistrationToken token);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* add_ScriptDialogOpening)(
        ICoreWebView2* This, ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* remove_ScriptDialogOpening)(ICoreWebView2* This, EventRegistrationToken token);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* add_PermissionRequested)(
        ICoreWebView2* This, ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* remove_PermissionRequested)(ICoreWebView2* This, EventRegistrationToken token);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(
        ICoreWebView2* This, ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 26 */ HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(ICoreWebView2* This, EventRegistrationToken token);
    /* 27 */ HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(ICoreWebView2* This, LPCWSTR javaScript,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
    /* 28 */ HRESULT(STDMETHODCALLTYPE* RemoveScriptToExecuteOnDocumentCreated)(ICoreWebView2* This, LPCWSTR id);
    /* 29 */ HRESULT(STDMETHODCALLTYPE* ExecuteScript)(
        ICoreWebView2* This, LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler);
    /* 30 */ HRESULT(STDMETHODCALLTYPE* CapturePreview)(ICoreWebView2* This,
        COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
        ICoreWebView2CapturePreviewCompletedHandler* handler);
    /* 31 */ HRESULT(STDMETHODCALLTYPE* Reload)(ICoreWebView2* This);
    /* 32 */ HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(ICoreWebView2* This, LPCWSTR webMessageAsJson);
    /* 33 */ HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(ICoreWebView2* This, LPCWSTR webMessageAsString);
    /* 34 */ HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(
        ICoreWebView2* This, ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token);
    /* 35 */ HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(ICoreWebView2* This, EventRegistrationToken token);
    /* 36 */ HRESULT(STDMETHODCALLTYPE* CallDevToolsProtocolMethod)(ICoreWebView2* This, LPCWSTR methodName,
        LPCWSTR parametersAsJson, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
    /* 37 */ HRESULT(STDMETHODCALLTYPE* get_BrowserProcessId)(ICoreWebView2* This, UINT32* value);
    /* 38 */ HRESULT(STDMETHODCALLTYPE* get_CanGoBack)(ICoreWebView2* This, BOOL* canGoBack);
    /* 39 */ HRESULT(STDMETHODCALLTYPE* get_CanGoForward)(ICoreWebView2* This, BOOL* canGoForward);
    /* 40 */ HRESULT(STDMETHODCALLTYPE* GoBack)(ICoreWebView2* This);
    /* 41 */ HRESULT(STDMETHODCALLTYPE* GoForward)(ICoreWebView2* This);
    /* 42 */ HRESULT(STDMETHODCALLTYPE* GetDevToolsProtocolEventReceiver)(
        ICoreWebView2* This, LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver);
    /* 43 */ HRESULT(STDMETHODCALLTYPE* Stop)(ICoreWebView2* This);
    /* 44 */ HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(
        ICoreWebView2* This, ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 45 */ HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(ICoreWebView2* This, EventRegistrationToken token);
    /* 46 */ HRESULT(STDMETHODCALLTYPE* add_DocumentTitleChanged)(ICoreWebView2* This,
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 47 */ HRESULT(STDMETHODCALLTYPE* remove_DocumentTitleChanged)(ICoreWebView2* This, EventRegistrationToken token);
    /* 48 */ HRESULT(STDMETHODCALLTYPE* get_DocumentTitle)(ICoreWebView2* This, LPWSTR* title);
    /* 49 */ HRESULT(STDMETHODCALLTYPE* AddHostObjectToScript)(ICoreWebView2* This, LPCWSTR name, VARIANT* object);
    /* 50 */ HRESULT(STDMETHODCALLTYPE* RemoveHostObjectFromScript)(ICoreWebView2* This, LPCWSTR name);
    /* 51 */ HRESULT(STDMETHODCALLTYPE* OpenDevToolsWindow)(ICoreWebView2* This);
    /* 52 */ HRESULT(STDMETHODCALLTYPE* add_ContainsFullScreenElementChanged)(ICoreWebView2* This,
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 53 */ HRESULT(STDMETHODCALLTYPE* remove_ContainsFullScreenElementChanged)(
        ICoreWebView2* This, EventRegistrationToken token);
    /* 54 */ HRESULT(STDMETHODCALLTYPE* get_ContainsFullScreenElement)(
        ICoreWebView2* This, BOOL* containsFullScreenElement);
    /* 55 */ HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(ICoreWebView2* This,
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 56 */ HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(ICoreWebView2* This, EventRegistrationToken token);
    /* 57 */ HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(
        ICoreWebView2* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
    /* 58 */ HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)(
        ICoreWebView2* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
    /* 59 */ HRESULT(STDMETHODCALLTYPE* add_WindowCloseRequested)(ICoreWebView2* This,
        ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 60 */ HRESULT(STDMETHODCALLTYPE* remove_WindowCloseRequested)(ICoreWebView2* This, EventRegistrationToken token);
} ICoreWebView2Vtbl;
// The content side of the view. Handlers get it as sender, again lent for the call;
// OnNavigationStarting and OnNewWindowRequested ignore it because their arguments object has all
// they need.
struct ICoreWebView2 {
    // C++ inheritance is not used, so the compiler does not convert between this type and its
    // later versions. That keeps each step up an explicit QueryInterface, whose failure can be
    // handled.
    const ICoreWebView2Vtbl* lpVtbl;
};

// {9E8F0CF8-E670-4B5E-B2BC-73E061E3184C}, base ICoreWebView2
typedef struct ICoreWebView2_2Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2_2* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2_2* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2_2* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2_2* This, ICoreWebView2Settings** settings);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2_2* This, LPWSTR* uri);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2_2* This, LPCWSTR uri);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* NavigateToString)(ICoreWebView2_2* This, LPCWSTR htmlContent);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(ICoreWebView2_2* This,
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(
        ICoreWebView2_2* This, ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* add_SourceChanged)(
        ICoreWebView2_2* This, ICoreWebView2SourceChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* remove_SourceChanged)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* add_HistoryChanged)(
        ICoreWebView2_2* This, ICoreWebView2HistoryChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* remove_HistoryChanged)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(ICoreWebView2_2* This,
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)(ICoreWebView2_2* This,
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationStarting)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* add_FrameNavigationCompleted)(ICoreWebView2_2* This,
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationCompleted)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* add_ScriptDialogOpening)(ICoreWebView2_2* This,
        ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* remove_ScriptDialogOpening)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* add_PermissionRequested)(ICoreWebView2_2* This,
        ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* remove_PermissionRequested)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(
        ICoreWebView2_2* This, ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 26 */ HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 27 */ HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(ICoreWebView2_2* This, LPCWSTR javaScript,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
    /* 28 */ HRESULT(STDMETHODCALLTYPE* RemoveScriptToExecuteOnDocumentCreated)(ICoreWebView2_2* This, LPCWSTR id);
    /* 29 */ HRESULT(STDMETHODCALLTYPE* ExecuteScript)(
        ICoreWebView2_2* This, LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler);
    /* 30 */ HRESULT(STDMETHODCALLTYPE* CapturePreview)(ICoreWebView2_2* This,
        COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
        ICoreWebView2CapturePreviewCompletedHandler* handler);
    /* 31 */ HRESULT(STDMETHODCALLTYPE* Reload)(ICoreWebView2_2* This);
    /* 32 */ HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(ICoreWebView2_2* This, LPCWSTR webMessageAsJson);
    /* 33 */ HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(ICoreWebView2_2* This, LPCWSTR webMessageAsString);
    /* 34 */ HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(
        ICoreWebView2_2* This, ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token);
    /* 35 */ HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 36 */ HRESULT(STDMETHODCALLTYPE* CallDevToolsProtocolMethod)(ICoreWebView2_2* This, LPCWSTR methodName,
        LPCWSTR parametersAsJson, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
    /* 37 */ HRESULT(STDMETHODCALLTYPE* get_BrowserProcessId)(ICoreWebView2_2* This, UINT32* value);
    /* 38 */ HRESULT(STDMETHODCALLTYPE* get_CanGoBack)(ICoreWebView2_2* This, BOOL* canGoBack);
    /* 39 */ HRESULT(STDMETHODCALLTYPE* get_CanGoForward)(ICoreWebView2_2* This, BOOL* canGoForward);
    /* 40 */ HRESULT(STDMETHODCALLTYPE* GoBack)(ICoreWebView2_2* This);
    /* 41 */ HRESULT(STDMETHODCALLTYPE* GoForward)(ICoreWebView2_2* This);
    /* 42 */ HRESULT(STDMETHODCALLTYPE* GetDevToolsProtocolEventReceiver)(
        ICoreWebView2_2* This, LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver);
    /* 43 */ HRESULT(STDMETHODCALLTYPE* Stop)(ICoreWebView2_2* This);
    /* 44 */ HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(ICoreWebView2_2* This,
        ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 45 */ HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 46 */ HRESULT(STDMETHODCALLTYPE* add_DocumentTitleChanged)(ICoreWebView2_2* This,
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 47 */ HRESULT(STDMETHODCALLTYPE* remove_DocumentTitleChanged)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 48 */ HRESULT(STDMETHODCALLTYPE* get_DocumentTitle)(ICoreWebView2_2* This, LPWSTR* title);
    /* 49 */ HRESULT(STDMETHODCALLTYPE* AddHostObjectToScript)(ICoreWebView2_2* This, LPCWSTR name, VARIANT* object);
    /* 50 */ HRESULT(STDMETHODCALLTYPE* RemoveHostObjectFromScript)(ICoreWebView2_2* This, LPCWSTR name);
    /* 51 */ HRESULT(STDMETHODCALLTYPE* OpenDevToolsWindow)(ICoreWebView2_2* This);
    /* 52 */ HRESULT(STDMETHODCALLTYPE* add_ContainsFullScreenElementChanged)(ICoreWebView2_2* This,
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 53 */ HRESULT(STDMETHODCALLTYPE* remove_ContainsFullScreenElementChanged)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 54 */ HRESULT(STDMETHODCALLTYPE* get_ContainsFullScreenElement)(
        ICoreWebView2_2* This, BOOL* containsFullScreenElement);
    /* 55 */ HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(ICoreWebView2_2* This,
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 56 */ HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 57 */ HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(
        ICoreWebView2_2* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
    /* 58 */ HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)(
        ICoreWebView2_2* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
    /* 59 */ HRESULT(STDMETHODCALLTYPE* add_WindowCloseRequested)(ICoreWebView2_2* This,
        ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 60 */ HRESULT(STDMETHODCALLTYPE* remove_WindowCloseRequested)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 61 */ HRESULT(STDMETHODCALLTYPE* add_WebResourceResponseReceived)(ICoreWebView2_2* This,
        ICoreWebView2WebResourceResponseReceivedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 62 */ HRESULT(STDMETHODCALLTYPE* remove_WebResourceResponseReceived)(
        ICoreWebView2_2* This, EventRegistrationToken token);
    /* 63 */ HRESULT(STDMETHODCALLTYPE* NavigateWithWebResourceRequest)(
        ICoreWebView2_2* This, ICoreWebView2WebResourceRequest* request);
    /* 64 */ HRESULT(STDMETHODCALLTYPE* add_DOMContentLoaded)(
        ICoreWebView2_2* This, ICoreWebView2DOMContentLoadedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 65 */ HRESULT(STDMETHODCALLTYPE* remove_DOMContentLoaded)(ICoreWebView2_2* This, EventRegistrationToken token);
    /* 66 */ HRESULT(STDMETHODCALLTYPE* get_CookieManager)(
        ICoreWebView2_2* This, ICoreWebView2CookieManager** cookieManager);
    /* 67 */ HRESULT(STDMETHODCALLTYPE* get_Environment)(ICoreWebView2_2* This, ICoreWebView2Environment** environment);
} ICoreWebView2_2Vtbl;
// Slots 0 to 60 are the base's and 61 to 67 its own. A slot inserted into the base table would
// have to be repeated here and in ICoreWebView2_3, or the tables would no longer agree.
struct ICoreWebView2_2 {
    // The This parameters in this table name ICoreWebView2_2 and not the base. The machine call is
    // the same, but the compiler then accepts this pointer for the repeated slots without a cast.
    const ICoreWebView2_2Vtbl* lpVtbl;
};

// {A0D6DF20-3B92-416D-AA0C-437A9C727857}, base ICoreWebView2_2
typedef struct ICoreWebView2_3Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2_3* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2_3* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2_3* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_Settings)(ICoreWebView2_3* This, ICoreWebView2Settings** settings);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_Source)(ICoreWebView2_3* This, LPWSTR* uri);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* Navigate)(ICoreWebView2_3* This, LPCWSTR uri);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* NavigateToString)(ICoreWebView2_3* This, LPCWSTR htmlContent);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)(ICoreWebView2_3* This,
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* remove_NavigationStarting)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* add_ContentLoading)(
        ICoreWebView2_3* This, ICoreWebView2ContentLoadingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* remove_ContentLoading)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* add_SourceChanged)(
        ICoreWebView2_3* This, ICoreWebView2SourceChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* remove_SourceChanged)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* add_HistoryChanged)(
        ICoreWebView2_3* This, ICoreWebView2HistoryChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* remove_HistoryChanged)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* add_NavigationCompleted)(ICoreWebView2_3* This,
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* remove_NavigationCompleted)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)(ICoreWebView2_3* This,
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationStarting)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* add_FrameNavigationCompleted)(ICoreWebView2_3* This,
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* remove_FrameNavigationCompleted)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* add_ScriptDialogOpening)(ICoreWebView2_3* This,
        ICoreWebView2ScriptDialogOpeningEventHandler* eventHandler, EventRegistrationToken* token);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* remove_ScriptDialogOpening)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* add_PermissionRequested)(ICoreWebView2_3* This,
        ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* remove_PermissionRequested)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)(
        ICoreWebView2_3* This, ICoreWebView2ProcessFailedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 26 */ HRESULT(STDMETHODCALLTYPE* remove_ProcessFailed)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 27 */ HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)(ICoreWebView2_3* This, LPCWSTR javaScript,
        ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
    /* 28 */ HRESULT(STDMETHODCALLTYPE* RemoveScriptToExecuteOnDocumentCreated)(ICoreWebView2_3* This, LPCWSTR id);
    /* 29 */ HRESULT(STDMETHODCALLTYPE* ExecuteScript)(
        ICoreWebView2_3* This, LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler);
    /* 30 */ HRESULT(STDMETHODCALLTYPE* CapturePreview)(ICoreWebView2_3* This,
        COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream,
        ICoreWebView2CapturePreviewCompletedHandler* handler);
    /* 31 */ HRESULT(STDMETHODCALLTYPE* Reload)(ICoreWebView2_3* This);
    /* 32 */ HRESULT(STDMETHODCALLTYPE* PostWebMessageAsJson)(ICoreWebView2_3* This, LPCWSTR webMessageAsJson);
    /* 33 */ HRESULT(STDMETHODCALLTYPE* PostWebMessageAsString)(ICoreWebView2_3* This, LPCWSTR webMessageAsString);
    /* 34 */ HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)(
        ICoreWebView2_3* This, ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token);
    /* 35 */ HRESULT(STDMETHODCALLTYPE* remove_WebMessageReceived)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 36 */ HRESULT(STDMETHODCALLTYPE* CallDevToolsProtocolMethod)(ICoreWebView2_3* This, LPCWSTR methodName,
        LPCWSTR parametersAsJson, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler);
    /* 37 */ HRESULT(STDMETHODCALLTYPE* get_BrowserProcessId)(ICoreWebView2_3* This, UINT32* value);
    /* 38 */ HRESULT(STDMETHODCALLTYPE* get_CanGoBack)(ICoreWebView2_3* This, BOOL* canGoBack);
    /* 39 */ HRESULT(STDMETHODCALLTYPE* get_CanGoForward)(ICoreWebView2_3* This, BOOL* canGoForward);
    /* 40 */ HRESULT(STDMETHODCALLTYPE* GoBack)(ICoreWebView2_3* This);
    /* 41 */ HRESULT(STDMETHODCALLTYPE* GoForward)(ICoreWebView2_3* This);
    /* 42 */ HRESULT(STDMETHODCALLTYPE* GetDevToolsProtocolEventReceiver)(
        ICoreWebView2_3* This, LPCWSTR eventName, ICoreWebView2DevToolsProtocolEventReceiver** receiver);
    /* 43 */ HRESULT(STDMETHODCALLTYPE* Stop)(ICoreWebView2_3* This);
    /* 44 */ HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)(ICoreWebView2_3* This,
        ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 45 */ HRESULT(STDMETHODCALLTYPE* remove_NewWindowRequested)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 46 */ HRESULT(STDMETHODCALLTYPE* add_DocumentTitleChanged)(ICoreWebView2_3* This,
        ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 47 */ HRESULT(STDMETHODCALLTYPE* remove_DocumentTitleChanged)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 48 */ HRESULT(STDMETHODCALLTYPE* get_DocumentTitle)(ICoreWebView2_3* This, LPWSTR* title);
    /* 49 */ HRESULT(STDMETHODCALLTYPE* AddHostObjectToScript)(ICoreWebView2_3* This, LPCWSTR name, VARIANT* object);
    /* 50 */ HRESULT(STDMETHODCALLTYPE* RemoveHostObjectFromScript)(ICoreWebView2_3* This, LPCWSTR name);
    /* 51 */ HRESULT(STDMETHODCALLTYPE* OpenDevToolsWindow)(ICoreWebView2_3* This);
    /* 52 */ HRESULT(STDMETHODCALLTYPE* add_ContainsFullScreenElementChanged)(ICoreWebView2_3* This,
        ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 53 */ HRESULT(STDMETHODCALLTYPE* remove_ContainsFullScreenElementChanged)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 54 */ HRESULT(STDMETHODCALLTYPE* get_ContainsFullScreenElement)(
        ICoreWebView2_3* This, BOOL* containsFullScreenElement);
    /* 55 */ HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)(ICoreWebView2_3* This,
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 56 */ HRESULT(STDMETHODCALLTYPE* remove_WebResourceRequested)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 57 */ HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(
        ICoreWebView2_3* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
    /* 58 */ HRESULT(STDMETHODCALLTYPE* RemoveWebResourceRequestedFilter)(
        ICoreWebView2_3* This, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext);
    /* 59 */ HRESULT(STDMETHODCALLTYPE* add_WindowCloseRequested)(ICoreWebView2_3* This,
        ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 60 */ HRESULT(STDMETHODCALLTYPE* remove_WindowCloseRequested)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 61 */ HRESULT(STDMETHODCALLTYPE* add_WebResourceResponseReceived)(ICoreWebView2_3* This,
        ICoreWebView2WebResourceResponseReceivedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 62 */ HRESULT(STDMETHODCALLTYPE* remove_WebResourceResponseReceived)(
        ICoreWebView2_3* This, EventRegistrationToken token);
    /* 63 */ HRESULT(STDMETHODCALLTYPE* NavigateWithWebResourceRequest)(
        ICoreWebView2_3* This, ICoreWebView2WebResourceRequest* request);
    /* 64 */ HRESULT(STDMETHODCALLTYPE* add_DOMContentLoaded)(
        ICoreWebView2_3* This, ICoreWebView2DOMContentLoadedEventHandler* eventHandler, EventRegistrationToken* token);
    /* 65 */ HRESULT(STDMETHODCALLTYPE* remove_DOMContentLoaded)(ICoreWebView2_3* This, EventRegistrationToken token);
    /* 66 */ HRESULT(STDMETHODCALLTYPE* get_CookieManager)(
        ICoreWebView2_3* This, ICoreWebView2CookieManager** cookieManager);
    /* 67 */ HRESULT(STDMETHODCALLTYPE* get_Environment)(ICoreWebView2_3* This, ICoreWebView2Environment** environment);
    /* 68 */ HRESULT(STDMETHODCALLTYPE* TrySuspend)(
        ICoreWebView2_3* This, ICoreWebView2TrySuspendCompletedHandler* handler);
    /* 69 */ HRESULT(STDMETHODCALLTYPE* Resume)(ICoreWebView2_3* This);
    /* 70 */ HRESULT(STDMETHODCALLTYPE* get_IsSuspended)(ICoreWebView2_3* This, BOOL* isSuspended);
    /* 71 */ HRESULT(STDMETHODCALLTYPE* SetVirtualHostNameToFolderMapping)(
        ICoreWebView2_3* This, LPCWSTR hostName, LPCWSTR folderPath, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND accessKind);
    /* 72 */ HRESULT(STDMETHODCALLTYPE* ClearVirtualHostNameToFolderMapping)(ICoreWebView2_3* This, LPCWSTR hostName);
} ICoreWebView2_3Vtbl;
// One reference to this interface is enough for navigation, scripts, events and the folder
// mapping, since it contains the two earlier tables. It has to be released once for the
// QueryInterface that produced it, apart from any older pointer still held.
struct ICoreWebView2_3 {
    // The table has 73 slots, 0 to 72, which is 584 bytes with 8-byte pointers. It is read at
    // fixed offsets, so the last slot is right only if nothing before it is missing.
    const ICoreWebView2_3Vtbl* lpVtbl;
};

// {E562E4F0-D7FA-43AC-8D71-C05150499F00}, base IUnknown
typedef struct ICoreWebView2SettingsVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings* This, BOOL* isScriptEnabled);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings* This, BOOL isScriptEnabled);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings* This, BOOL* isWebMessageEnabled);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings* This, BOOL isWebMessageEnabled);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings* This, BOOL* areDefaultScriptDialogsEnabled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings* This, BOOL areDefaultScriptDialogsEnabled);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings* This, BOOL* isStatusBarEnabled);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings* This, BOOL isStatusBarEnabled);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings* This, BOOL* areDevToolsEnabled);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings* This, BOOL areDevToolsEnabled);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings* This, BOOL* enabled);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings* This, BOOL enabled);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings* This, BOOL* allowed);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings* This, BOOL allowed);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings* This, BOOL* enabled);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings* This, BOOL enabled);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings* This, BOOL* enabled);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings* This, BOOL enabled);
} ICoreWebView2SettingsVtbl;
// After the three IUnknown slots come nothing but pairs. Counting properties from 0, property n
// has its getter in slot 3 + 2n and its setter in 4 + 2n: IsZoomControlEnabled is property 7, so
// 17 and 18. The later versions keep to this.
struct ICoreWebView2Settings {
    // Changes made through the settings generally take effect with the next navigation, so they
    // belong before the first Navigate; set afterwards, the page already loaded would keep the old
    // behaviour.
    const ICoreWebView2SettingsVtbl* lpVtbl;
};

// {EE9A0F68-F46C-4E32-AC23-EF8CAC224D2A}, base ICoreWebView2Settings
typedef struct ICoreWebView2Settings2Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings2* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings2* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings2* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings2* This, BOOL* isScriptEnabled);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings2* This, BOOL isScriptEnabled);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings2* This, BOOL* isWebMessageEnabled);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings2* This, BOOL isWebMessageEnabled);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings2* This, BOOL* areDefaultScriptDialogsEnabled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings2* This, BOOL areDefaultScriptDialogsEnabled);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings2* This, BOOL* isStatusBarEnabled);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings2* This, BOOL isStatusBarEnabled);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings2* This, BOOL* areDevToolsEnabled);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings2* This, BOOL areDevToolsEnabled);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings2* This, BOOL* enabled);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings2* This, BOOL enabled);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings2* This, BOOL* allowed);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings2* This, BOOL allowed);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings2* This, BOOL* enabled);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings2* This, BOOL enabled);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings2* This, BOOL* enabled);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings2* This, BOOL enabled);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* get_UserAgent)(ICoreWebView2Settings2* This, LPWSTR* value);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* put_UserAgent)(ICoreWebView2Settings2* This, LPCWSTR value);
} ICoreWebView2Settings2Vtbl;
// Property 9 follows from the pair rule: getter 21, setter 22. get_UserAgent allocates its string
// for the caller, whereas put_UserAgent takes a constant string that stays the caller's.
struct ICoreWebView2Settings2 {
    // When QueryInterface for a later settings version fails, the pointer to this or an earlier
    // one stays valid, so each added setting can be skipped alone.
    const ICoreWebView2Settings2Vtbl* lpVtbl;
};

// {FDB5AB74-AF33-4854-84F0-0A631DEB5EBA}, base ICoreWebView2Settings2
typedef struct ICoreWebView2Settings3Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings3* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings3* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings3* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings3* This, BOOL* isScriptEnabled);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings3* This, BOOL isScriptEnabled);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings3* This, BOOL* isWebMessageEnabled);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings3* This, BOOL isWebMessageEnabled);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings3* This, BOOL* areDefaultScriptDialogsEnabled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings3* This, BOOL areDefaultScriptDialogsEnabled);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings3* This, BOOL* isStatusBarEnabled);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings3* This, BOOL isStatusBarEnabled);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings3* This, BOOL* areDevToolsEnabled);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings3* This, BOOL areDevToolsEnabled);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings3* This, BOOL* enabled);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings3* This, BOOL enabled);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings3* This, BOOL* allowed);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings3* This, BOOL allowed);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings3* This, BOOL* enabled);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings3* This, BOOL enabled);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings3* This, BOOL* enabled);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings3* This, BOOL enabled);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* get_UserAgent)(ICoreWebView2Settings3* This, LPWSTR* value);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* put_UserAgent)(ICoreWebView2Settings3* This, LPCWSTR value);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* get_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings3* This, BOOL* value);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings3* This, BOOL value);
} ICoreWebView2Settings3Vtbl;
// Property 10, slots 23 and 24. Turning the keys off here is meant to stop the browser's shortcuts
// and leave ordinary editing keys such as copy and paste alone, which is also why IsBrowserOwnKey
// wants Shift with Ctrl+C.
struct ICoreWebView2Settings3 {
    // Reached by asking the plain settings object, not by casting it: on a runtime without this
    // version slot 24 would be read from beyond the table.
    const ICoreWebView2Settings3Vtbl* lpVtbl;
};

// {CB56846C-4168-4D53-B04F-03B6D6796FF2}, base ICoreWebView2Settings3
typedef struct ICoreWebView2Settings4Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings4* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings4* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings4* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings4* This, BOOL* isScriptEnabled);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings4* This, BOOL isScriptEnabled);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings4* This, BOOL* isWebMessageEnabled);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings4* This, BOOL isWebMessageEnabled);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings4* This, BOOL* areDefaultScriptDialogsEnabled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings4* This, BOOL areDefaultScriptDialogsEnabled);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings4* This, BOOL* isStatusBarEnabled);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings4* This, BOOL isStatusBarEnabled);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings4* This, BOOL* areDevToolsEnabled);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings4* This, BOOL areDevToolsEnabled);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings4* This, BOOL* enabled);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings4* This, BOOL enabled);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings4* This, BOOL* allowed);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings4* This, BOOL allowed);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings4* This, BOOL* enabled);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings4* This, BOOL enabled);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings4* This, BOOL* enabled);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings4* This, BOOL enabled);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* get_UserAgent)(ICoreWebView2Settings4* This, LPWSTR* value);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* put_UserAgent)(ICoreWebView2Settings4* This, LPCWSTR value);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* get_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings4* This, BOOL* value);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings4* This, BOOL value);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* get_IsPasswordAutosaveEnabled)(ICoreWebView2Settings4* This, BOOL* value);
    /* 26 */ HRESULT(STDMETHODCALLTYPE* put_IsPasswordAutosaveEnabled)(ICoreWebView2Settings4* This, BOOL value);
    /* 27 */ HRESULT(STDMETHODCALLTYPE* get_IsGeneralAutofillEnabled)(ICoreWebView2Settings4* This, BOOL* value);
    /* 28 */ HRESULT(STDMETHODCALLTYPE* put_IsGeneralAutofillEnabled)(ICoreWebView2Settings4* This, BOOL value);
} ICoreWebView2Settings4Vtbl;
// Properties 11 and 12: password saving in slots 25 and 26, form filling in 27 and 28. They are
// independent, so switching one off leaves the other as it was.
struct ICoreWebView2Settings4 {
    // Same calling rule as the base versions; a setter called on this pointer changes the one
    // settings object of the view, not a copy.
    const ICoreWebView2Settings4Vtbl* lpVtbl;
};

// {183E7052-1D03-43A0-AB99-98E043B66B39}, base ICoreWebView2Settings4
typedef struct ICoreWebView2Settings5Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings5* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings5* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings5* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings5* This, BOOL* isScriptEnabled);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings5* This, BOOL isScriptEnabled);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings5* This, BOOL* isWebMessageEnabled);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings5* This, BOOL isWebMessageEnabled);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings5* This, BOOL* areDefaultScriptDialogsEnabled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings5* This, BOOL areDefaultScriptDialogsEnabled);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings5* This, BOOL* isStatusBarEnabled);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings5* This, BOOL isStatusBarEnabled);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings5* This, BOOL* areDevToolsEnabled);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings5* This, BOOL areDevToolsEnabled);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings5* This, BOOL* enabled);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings5* This, BOOL enabled);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings5* This, BOOL* allowed);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings5* This, BOOL allowed);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings5* This, BOOL* enabled);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings5* This, BOOL enabled);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings5* This, BOOL* enabled);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings5* This, BOOL enabled);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* get_UserAgent)(ICoreWebView2Settings5* This, LPWSTR* value);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* put_UserAgent)(ICoreWebView2Settings5* This, LPCWSTR value);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* get_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings5* This, BOOL* value);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings5* This, BOOL value);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* get_IsPasswordAutosaveEnabled)(ICoreWebView2Settings5* This, BOOL* value);
    /* 26 */ HRESULT(STDMETHODCALLTYPE* put_IsPasswordAutosaveEnabled)(ICoreWebView2Settings5* This, BOOL value);
    /* 27 */ HRESULT(STDMETHODCALLTYPE* get_IsGeneralAutofillEnabled)(ICoreWebView2Settings5* This, BOOL* value);
    /* 28 */ HRESULT(STDMETHODCALLTYPE* put_IsGeneralAutofillEnabled)(ICoreWebView2Settings5* This, BOOL value);
    /* 29 */ HRESULT(STDMETHODCALLTYPE* get_IsPinchZoomEnabled)(ICoreWebView2Settings5* This, BOOL* value);
    /* 30 */ HRESULT(STDMETHODCALLTYPE* put_IsPinchZoomEnabled)(ICoreWebView2Settings5* This, BOOL value);
} ICoreWebView2Settings5Vtbl;
// Property 13, slots 29 and 30. Pinching scales the picture without changing the controller's zoom
// factor, so resetting ZoomFactor does not undo it.
struct ICoreWebView2Settings5 {
    // A missing version shows up as a failed QueryInterface and a null result, and that has to be
    // checked before this member is read.
    const ICoreWebView2Settings5Vtbl* lpVtbl;
};

// {11CB3ACD-9BC8-43B8-83BF-F40753714F87}, base ICoreWebView2Settings5
typedef struct ICoreWebView2Settings6Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICoreWebView2Settings6* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2Settings6* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2Settings6* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_IsScriptEnabled)(ICoreWebView2Settings6* This, BOOL* isScriptEnabled);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_IsScriptEnabled)(ICoreWebView2Settings6* This, BOOL isScriptEnabled);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsWebMessageEnabled)(ICoreWebView2Settings6* This, BOOL* isWebMessageEnabled);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(ICoreWebView2Settings6* This, BOOL isWebMessageEnabled);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings6* This, BOOL* areDefaultScriptDialogsEnabled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultScriptDialogsEnabled)(
        ICoreWebView2Settings6* This, BOOL areDefaultScriptDialogsEnabled);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_IsStatusBarEnabled)(ICoreWebView2Settings6* This, BOOL* isStatusBarEnabled);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(ICoreWebView2Settings6* This, BOOL isStatusBarEnabled);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* get_AreDevToolsEnabled)(ICoreWebView2Settings6* This, BOOL* areDevToolsEnabled);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(ICoreWebView2Settings6* This, BOOL areDevToolsEnabled);
    /* 13 */ HRESULT(STDMETHODCALLTYPE* get_AreDefaultContextMenusEnabled)(ICoreWebView2Settings6* This, BOOL* enabled);
    /* 14 */ HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(ICoreWebView2Settings6* This, BOOL enabled);
    /* 15 */ HRESULT(STDMETHODCALLTYPE* get_AreHostObjectsAllowed)(ICoreWebView2Settings6* This, BOOL* allowed);
    /* 16 */ HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(ICoreWebView2Settings6* This, BOOL allowed);
    /* 17 */ HRESULT(STDMETHODCALLTYPE* get_IsZoomControlEnabled)(ICoreWebView2Settings6* This, BOOL* enabled);
    /* 18 */ HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(ICoreWebView2Settings6* This, BOOL enabled);
    /* 19 */ HRESULT(STDMETHODCALLTYPE* get_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings6* This, BOOL* enabled);
    /* 20 */ HRESULT(STDMETHODCALLTYPE* put_IsBuiltInErrorPageEnabled)(ICoreWebView2Settings6* This, BOOL enabled);
    /* 21 */ HRESULT(STDMETHODCALLTYPE* get_UserAgent)(ICoreWebView2Settings6* This, LPWSTR* value);
    /* 22 */ HRESULT(STDMETHODCALLTYPE* put_UserAgent)(ICoreWebView2Settings6* This, LPCWSTR value);
    /* 23 */ HRESULT(STDMETHODCALLTYPE* get_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings6* This, BOOL* value);
    /* 24 */ HRESULT(STDMETHODCALLTYPE* put_AreBrowserAcceleratorKeysEnabled)(ICoreWebView2Settings6* This, BOOL value);
    /* 25 */ HRESULT(STDMETHODCALLTYPE* get_IsPasswordAutosaveEnabled)(ICoreWebView2Settings6* This, BOOL* value);
    /* 26 */ HRESULT(STDMETHODCALLTYPE* put_IsPasswordAutosaveEnabled)(ICoreWebView2Settings6* This, BOOL value);
    /* 27 */ HRESULT(STDMETHODCALLTYPE* get_IsGeneralAutofillEnabled)(ICoreWebView2Settings6* This, BOOL* value);
    /* 28 */ HRESULT(STDMETHODCALLTYPE* put_IsGeneralAutofillEnabled)(ICoreWebView2Settings6* This, BOOL value);
    /* 29 */ HRESULT(STDMETHODCALLTYPE* get_IsPinchZoomEnabled)(ICoreWebView2Settings6* This, BOOL* value);
    /* 30 */ HRESULT(STDMETHODCALLTYPE* put_IsPinchZoomEnabled)(ICoreWebView2Settings6* This, BOOL value);
    /* 31 */ HRESULT(STDMETHODCALLTYPE* get_IsSwipeNavigationEnabled)(ICoreWebView2Settings6* This, BOOL* value);
    /* 32 */ HRESULT(STDMETHODCALLTYPE* put_IsSwipeNavigationEnabled)(ICoreWebView2Settings6* This, BOOL value);
} ICoreWebView2Settings6Vtbl;
// Property 14, slots 31 and 32, the end of the longest settings table: 33 slots. Asking for this
// version first and falling back would lose nothing, as all earlier properties are in it.
struct ICoreWebView2Settings6 {
    // With 8-byte pointers the setter for swipe navigation is read 256 bytes into the table (32
    // times 8), with 4-byte pointers at 128.
    const ICoreWebView2Settings6Vtbl* lpVtbl;
};

// {8155A9A4-1474-4A86-8CAE-151B0FA6B8CA}, base IUnknown
typedef struct ICoreWebView2ProcessFailedEventArgsVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2ProcessFailedEventArgs* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2ProcessFailedEventArgs* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2ProcessFailedEventArgs* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(
        ICoreWebView2ProcessFailedEventArgs* This, COREWEBVIEW2_PROCESS_FAILED_KIND* value);
} ICoreWebView2ProcessFailedEventArgsVtbl;
// Lent to the handler for the duration of Invoke. Just the kind is declared; exit codes and
// reasons belong to later versions of the interface, which would need declarations and a
// QueryInterface of their own.
struct ICoreWebView2ProcessFailedEventArgs {
    // get_ProcessFailedKind writes four bytes through its pointer, so the variable passed must be
    // the enum declared above and not a narrower type.
    const ICoreWebView2ProcessFailedEventArgsVtbl* lpVtbl;
};

// {5B495469-E119-438A-9B18-7604F25F2E49}, base IUnknown
typedef struct ICoreWebView2NavigationStartingEventArgsVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2NavigationStartingEventArgs* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NavigationStartingEventArgs* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NavigationStartingEventArgs* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs* This, LPWSTR* uri);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(
        ICoreWebView2NavigationStartingEventArgs* This, BOOL* isUserInitiated);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsRedirected)(
        ICoreWebView2NavigationStartingEventArgs* This, BOOL* isRedirected);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* get_RequestHeaders)(
        ICoreWebView2NavigationStartingEventArgs* This, ICoreWebView2HttpRequestHeaders** requestHeaders);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_Cancel)(ICoreWebView2NavigationStartingEventArgs* This, BOOL* cancel);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2NavigationStartingEventArgs* This, BOOL cancel);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_NavigationId)(
        ICoreWebView2NavigationStartingEventArgs* This, UINT64* navigationId);
} ICoreWebView2NavigationStartingEventArgsVtbl;
// Cancel has to be set before the handler returns, since this interface offers no deferral. That
// is why OnNavigationStarting decides at once and postpones only the opening of the link.
struct ICoreWebView2NavigationStartingEventArgs {
    // get_Uri allocates the address. OnNavigationStarting frees it at the end, unless
    // KeepPendingLink has put it into a slot; then the local pointer becomes null and
    // OpenPostedLink frees the string later.
    const ICoreWebView2NavigationStartingEventArgsVtbl* lpVtbl;
};

// {9086BE93-91AA-472D-A7E0-579F2BA006AD}, base ICoreWebView2NavigationStartingEventArgs
typedef struct ICoreWebView2NavigationStartingEventArgs2Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2NavigationStartingEventArgs2* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NavigationStartingEventArgs2* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NavigationStartingEventArgs2* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs2* This, LPWSTR* uri);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(
        ICoreWebView2NavigationStartingEventArgs2* This, BOOL* isUserInitiated);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsRedirected)(
        ICoreWebView2NavigationStartingEventArgs2* This, BOOL* isRedirected);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* get_RequestHeaders)(
        ICoreWebView2NavigationStartingEventArgs2* This, ICoreWebView2HttpRequestHeaders** requestHeaders);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_Cancel)(ICoreWebView2NavigationStartingEventArgs2* This, BOOL* cancel);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2NavigationStartingEventArgs2* This, BOOL cancel);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_NavigationId)(
        ICoreWebView2NavigationStartingEventArgs2* This, UINT64* navigationId);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* get_AdditionalAllowedFrameAncestors)(
        ICoreWebView2NavigationStartingEventArgs2* This, LPWSTR* value);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* put_AdditionalAllowedFrameAncestors)(
        ICoreWebView2NavigationStartingEventArgs2* This, LPCWSTR value);
} ICoreWebView2NavigationStartingEventArgs2Vtbl;
// Slots 10 and 11 let a host widen who may frame a page. The getter's string is the caller's to
// free, like the address from slot 3.
struct ICoreWebView2NavigationStartingEventArgs2 {
    // The pointers of the three versions name one event object. Cancel set through any of them is
    // the same switch, so the guard may query version 3 and still cancel through version 1.
    const ICoreWebView2NavigationStartingEventArgs2Vtbl* lpVtbl;
};

// {DDFFE494-4942-4BD2-AB73-35B8FF40E19F}, base ICoreWebView2NavigationStartingEventArgs2.
// Older runtimes answer E_NOINTERFACE.
typedef struct ICoreWebView2NavigationStartingEventArgs3Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2NavigationStartingEventArgs3* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NavigationStartingEventArgs3* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NavigationStartingEventArgs3* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NavigationStartingEventArgs3* This, LPWSTR* uri);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(
        ICoreWebView2NavigationStartingEventArgs3* This, BOOL* isUserInitiated);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_IsRedirected)(
        ICoreWebView2NavigationStartingEventArgs3* This, BOOL* isRedirected);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* get_RequestHeaders)(
        ICoreWebView2NavigationStartingEventArgs3* This, ICoreWebView2HttpRequestHeaders** requestHeaders);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_Cancel)(ICoreWebView2NavigationStartingEventArgs3* This, BOOL* cancel);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_Cancel)(ICoreWebView2NavigationStartingEventArgs3* This, BOOL cancel);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_NavigationId)(
        ICoreWebView2NavigationStartingEventArgs3* This, UINT64* navigationId);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* get_AdditionalAllowedFrameAncestors)(
        ICoreWebView2NavigationStartingEventArgs3* This, LPWSTR* value);
    /* 11 */ HRESULT(STDMETHODCALLTYPE* put_AdditionalAllowedFrameAncestors)(
        ICoreWebView2NavigationStartingEventArgs3* This, LPCWSTR value);
    /* 12 */ HRESULT(STDMETHODCALLTYPE* get_NavigationKind)(
        ICoreWebView2NavigationStartingEventArgs3* This, COREWEBVIEW2_NAVIGATION_KIND* value);
} ICoreWebView2NavigationStartingEventArgs3Vtbl;
// IsHistoryOrUserReload holds this for a single getter call and releases it before looking at the
// result, so the early returns after it cannot leak the reference.
struct ICoreWebView2NavigationStartingEventArgs3 {
    // The kind is read here in slot 12, but whether the user asked is read through the first
    // version's pointer. Both describe the same navigation, and the first version is still valid
    // after this one is released.
    const ICoreWebView2NavigationStartingEventArgs3Vtbl* lpVtbl;
};

// {2FDE08A8-1E9A-4766-8C05-95A9CEB9D1C5}, base IUnknown
typedef struct ICoreWebView2EnvironmentOptionsVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2EnvironmentOptions* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2EnvironmentOptions* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2EnvironmentOptions* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_AdditionalBrowserArguments)(
        ICoreWebView2EnvironmentOptions* This, LPWSTR* value);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_AdditionalBrowserArguments)(
        ICoreWebView2EnvironmentOptions* This, LPCWSTR value);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_Language)(ICoreWebView2EnvironmentOptions* This, LPWSTR* value);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_Language)(ICoreWebView2EnvironmentOptions* This, LPCWSTR value);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_TargetCompatibleBrowserVersion)(
        ICoreWebView2EnvironmentOptions* This, LPWSTR* value);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_TargetCompatibleBrowserVersion)(
        ICoreWebView2EnvironmentOptions* This, LPCWSTR value);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_AllowSingleSignOnUsingOSPrimaryAccount)(
        ICoreWebView2EnvironmentOptions* This, BOOL* allow);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_AllowSingleSignOnUsingOSPrimaryAccount)(
        ICoreWebView2EnvironmentOptions* This, BOOL allow);
} ICoreWebView2EnvironmentOptionsVtbl;
// An implementation must give its strings out in memory from CoTaskMemAlloc, because the component
// on the other side frees them as any caller would. Returning a literal or a static buffer from a
// getter would make that free fail.
struct ICoreWebView2EnvironmentOptions {
    // For an object built by the program this must point to a table that is filled in from slot 0
    // to slot 10 and lives as long as the object. The pointer has to be the structure's first
    // member, since the component finds it at offset 0.
    const ICoreWebView2EnvironmentOptionsVtbl* lpVtbl;
};

// {4E8A3389-C9D8-4BD2-B6B5-124FEE6CC14D}, base IUnknown
typedef struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* This,
        HRESULT errorCode, ICoreWebView2Environment* result);
} ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl;
// errorCode has to be checked before result: on failure there is no environment to use. The
// runtime may hold a reference until the call has come, so the object must still exist long after
// the create function returned.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler {
    // The runtime reads this pointer and calls slot 3. Extra data of the program may follow it in
    // a larger structure, as long as the pointer itself stays first.
    const ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandlerVtbl* lpVtbl;
};

// {6C4819F3-C9B7-4260-8127-C9F5BDE7F68C}, base IUnknown
typedef struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* This,
        HRESULT errorCode, ICoreWebView2Controller* result);
} ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl;
// Invoke has the same shape as the environment's handler but a different object as result. Reading
// one as the other would compile after a cast and then call foreign slots, hence two separate
// types and two IDs.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler {
    // A table for this type is filled in the order QueryInterface, AddRef, Release, Invoke. The
    // functions need STDMETHODCALLTYPE: on x86 another convention would leave the stack out of
    // balance after the call.
    const ICoreWebView2CreateCoreWebView2ControllerCompletedHandlerVtbl* lpVtbl;
};

// {49511172-CC67-4BCA-9923-137112F4C4CC}, base IUnknown
typedef struct ICoreWebView2ExecuteScriptCompletedHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2ExecuteScriptCompletedHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2ExecuteScriptCompletedHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2ExecuteScriptCompletedHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(
        ICoreWebView2ExecuteScriptCompletedHandler* This, HRESULT errorCode, LPCWSTR result);
} ICoreWebView2ExecuteScriptCompletedHandlerVtbl;
// result is a constant string lent for the call, unlike the LPWSTR results of the getters: it must
// not be freed, and must be copied if it is wanted later.
struct ICoreWebView2ExecuteScriptCompletedHandler {
    // Passing NULL for the handler in ExecuteScript is allowed when the result does not matter, so
    // an object of this type is needed only to learn about the result or an error.
    const ICoreWebView2ExecuteScriptCompletedHandlerVtbl* lpVtbl;
};

// {79E0AEA4-990B-42D9-AA1D-0FCC2E5BC7F1}, base IUnknown
typedef struct ICoreWebView2ProcessFailedEventHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2ProcessFailedEventHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2ProcessFailedEventHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2ProcessFailedEventHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(
        ICoreWebView2ProcessFailedEventHandler* This, ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args);
} ICoreWebView2ProcessFailedEventHandlerVtbl;
// Raised on the thread that owns the view. When the browser process has exited, sender is no
// longer of use for calls, so rebuilding has to start from the window and a new environment or
// controller.
struct ICoreWebView2ProcessFailedEventHandler {
    // The object stays registered until remove_ProcessFailed or the end of the view, so it has to
    // outlive the call that registered it; a structure on that function's stack would be gone when
    // the event comes.
    const ICoreWebView2ProcessFailedEventHandlerVtbl* lpVtbl;
};

// {9ADBE429-F36D-432B-9DDC-F8881FBD76E3}, base IUnknown
typedef struct ICoreWebView2NavigationStartingEventHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2NavigationStartingEventHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NavigationStartingEventHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NavigationStartingEventHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(ICoreWebView2NavigationStartingEventHandler* This, ICoreWebView2* sender,
        ICoreWebView2NavigationStartingEventArgs* args);
} ICoreWebView2NavigationStartingEventHandlerVtbl;
// Invoke runs before the request is sent, and it is raised for redirects too, so a redirect from
// the game's origin to another address is seen as a navigation of its own and judged again by
// IsGameAddress.
struct ICoreWebView2NavigationStartingEventHandler {
    // The HRESULT from Invoke does not decide about the navigation; Cancel does.
    // OnNavigationStarting therefore returns S_OK in every case, the cancelled ones included.
    const ICoreWebView2NavigationStartingEventHandlerVtbl* lpVtbl;
};

// {D4C185FE-C81C-4989-97AF-2D3FA7AB5651}, base IUnknown
typedef struct ICoreWebView2NewWindowRequestedEventHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2NewWindowRequestedEventHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NewWindowRequestedEventHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NewWindowRequestedEventHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(ICoreWebView2NewWindowRequestedEventHandler* This, ICoreWebView2* sender,
        ICoreWebView2NewWindowRequestedEventArgs* args);
} ICoreWebView2NewWindowRequestedEventHandlerVtbl;
// Covers window.open() as well as links with a target of their own. Such requests do not pass
// through the view's NavigationStarting first, so the guard for the view alone would not see them.
struct ICoreWebView2NewWindowRequestedEventHandler {
    // OnNewWindowRequested fits slot 3 of this table. It sets Handled as its first act, so a later
    // failure to read the address still leaves no popup.
    const ICoreWebView2NewWindowRequestedEventHandlerVtbl* lpVtbl;
};

// {5C19E9E0-092F-486B-AFFA-CA8231913039}, base IUnknown. Raised by the page's window.close();
// the arguments are a plain IUnknown.
typedef struct ICoreWebView2WindowCloseRequestedEventHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2WindowCloseRequestedEventHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2WindowCloseRequestedEventHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2WindowCloseRequestedEventHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(
        ICoreWebView2WindowCloseRequestedEventHandler* This, ICoreWebView2* sender, IUnknown* args);
} ICoreWebView2WindowCloseRequestedEventHandlerVtbl;
// The third parameter has no members beyond IUnknown, so there is nothing to cancel and nothing to
// ask. A host that does nothing simply leaves the view open.
struct ICoreWebView2WindowCloseRequestedEventHandler {
    // The table's Invoke takes IUnknown* where the other event handlers take their own arguments
    // type. A function written for another event would not fit this slot without a cast.
    const ICoreWebView2WindowCloseRequestedEventHandlerVtbl* lpVtbl;
};

// {34ACB11C-FC37-4418-9132-F9C21D1EAFB9}, base IUnknown. Neither Handled nor NewWindow set
// after the handlers: the runtime opens the content in a popup window of its own.
typedef struct ICoreWebView2NewWindowRequestedEventArgsVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2NewWindowRequestedEventArgs* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2NewWindowRequestedEventArgs* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2NewWindowRequestedEventArgs* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_Uri)(ICoreWebView2NewWindowRequestedEventArgs* This, LPWSTR* uri);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* put_NewWindow)(
        ICoreWebView2NewWindowRequestedEventArgs* This, ICoreWebView2* newWindow);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_NewWindow)(
        ICoreWebView2NewWindowRequestedEventArgs* This, ICoreWebView2** newWindow);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2NewWindowRequestedEventArgs* This, BOOL handled);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_Handled)(ICoreWebView2NewWindowRequestedEventArgs* This, BOOL* handled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* get_IsUserInitiated)(
        ICoreWebView2NewWindowRequestedEventArgs* This, BOOL* isUserInitiated);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* GetDeferral)(
        ICoreWebView2NewWindowRequestedEventArgs* This, ICoreWebView2Deferral** deferral);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* get_WindowFeatures)(
        ICoreWebView2NewWindowRequestedEventArgs* This, ICoreWebView2WindowFeatures** value);
} ICoreWebView2NewWindowRequestedEventArgsVtbl;
// NewWindow would let the host supply a view of its own for the content; Handled without
// NewWindow, as navigation.cpp does it, means that no window appears and window.open() gives the
// page no window to work with.
struct ICoreWebView2NewWindowRequestedEventArgs {
    // The user flag is in slot 8 here but in slot 4 of the navigation arguments. The two types
    // look alike and are not interchangeable; a cast from one to the other would reach
    // put_NewWindow instead.
    const ICoreWebView2NewWindowRequestedEventArgsVtbl* lpVtbl;
};

// {B29C7E28-FA79-41A8-8E44-65811C76DCB2}, base IUnknown
typedef struct ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2AcceleratorKeyPressedEventHandler* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2AcceleratorKeyPressedEventHandler* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2AcceleratorKeyPressedEventHandler* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* Invoke)(ICoreWebView2AcceleratorKeyPressedEventHandler* This,
        ICoreWebView2Controller* sender, ICoreWebView2AcceleratorKeyPressedEventArgs* args);
} ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl;
// The event comes from the controller, so sender is the controller and not the view as with
// navigation. It is raised for accelerators, such as keys with Ctrl or Alt and function keys, not
// for plain typing.
struct ICoreWebView2AcceleratorKeyPressedEventHandler {
    // The browser waits for Invoke to return before it goes on with the key. That is why the
    // handler posts its window commands and does not send them: a modal menu loop inside this call
    // would hold the browser up.
    const ICoreWebView2AcceleratorKeyPressedEventHandlerVtbl* lpVtbl;
};

// {9F760F8A-FB79-42BE-9990-7B56900FA9C7}, base IUnknown. Handled keeps the key from the
// page as well as from the browser.
typedef struct ICoreWebView2AcceleratorKeyPressedEventArgsVtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2AcceleratorKeyPressedEventArgs* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2AcceleratorKeyPressedEventArgs* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2AcceleratorKeyPressedEventArgs* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_KeyEventKind)(
        ICoreWebView2AcceleratorKeyPressedEventArgs* This, COREWEBVIEW2_KEY_EVENT_KIND* keyEventKind);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_VirtualKey)(ICoreWebView2AcceleratorKeyPressedEventArgs* This, UINT* virtualKey);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_KeyEventLParam)(ICoreWebView2AcceleratorKeyPressedEventArgs* This, INT* lParam);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* get_PhysicalKeyStatus)(
        ICoreWebView2AcceleratorKeyPressedEventArgs* This, COREWEBVIEW2_PHYSICAL_KEY_STATUS* physicalKeyStatus);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_Handled)(ICoreWebView2AcceleratorKeyPressedEventArgs* This, BOOL* handled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2AcceleratorKeyPressedEventArgs* This, BOOL handled);
} ICoreWebView2AcceleratorKeyPressedEventArgsVtbl;
// Handled is set only for Alt+F4 and Alt+Space, and for their repeats too; without it a repeat
// would still reach the page although the window had taken the first press.
struct ICoreWebView2AcceleratorKeyPressedEventArgs {
    // get_VirtualKey and get_PhysicalKeyStatus read the same message, the first its wParam and the
    // second its lParam, so their answers belong together for the whole call.
    const ICoreWebView2AcceleratorKeyPressedEventArgsVtbl* lpVtbl;
};

// {03B2C8C8-7799-4E34-BD66-ED26AA85F2BF}, base ICoreWebView2AcceleratorKeyPressedEventArgs.
// IsBrowserAcceleratorKeyEnabled FALSE keeps one key from the browser only; the page still gets it.
typedef struct ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl {
    /* 0 */ HRESULT(STDMETHODCALLTYPE* QueryInterface)(
        ICoreWebView2AcceleratorKeyPressedEventArgs2* This, REFIID riid, void** ppvObject);
    /* 1 */ ULONG(STDMETHODCALLTYPE* AddRef)(ICoreWebView2AcceleratorKeyPressedEventArgs2* This);
    /* 2 */ ULONG(STDMETHODCALLTYPE* Release)(ICoreWebView2AcceleratorKeyPressedEventArgs2* This);
    /* 3 */ HRESULT(STDMETHODCALLTYPE* get_KeyEventKind)(
        ICoreWebView2AcceleratorKeyPressedEventArgs2* This, COREWEBVIEW2_KEY_EVENT_KIND* keyEventKind);
    /* 4 */ HRESULT(STDMETHODCALLTYPE* get_VirtualKey)(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, UINT* virtualKey);
    /* 5 */ HRESULT(STDMETHODCALLTYPE* get_KeyEventLParam)(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, INT* lParam);
    /* 6 */ HRESULT(STDMETHODCALLTYPE* get_PhysicalKeyStatus)(
        ICoreWebView2AcceleratorKeyPressedEventArgs2* This, COREWEBVIEW2_PHYSICAL_KEY_STATUS* physicalKeyStatus);
    /* 7 */ HRESULT(STDMETHODCALLTYPE* get_Handled)(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL* handled);
    /* 8 */ HRESULT(STDMETHODCALLTYPE* put_Handled)(ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL handled);
    /* 9 */ HRESULT(STDMETHODCALLTYPE* get_IsBrowserAcceleratorKeyEnabled)(
        ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL* value);
    /* 10 */ HRESULT(STDMETHODCALLTYPE* put_IsBrowserAcceleratorKeyEnabled)(
        ICoreWebView2AcceleratorKeyPressedEventArgs2* This, BOOL value);
} ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl;
// The handler sets the switch and releases this pointer at once. The value stays with the event
// object, which the runtime still holds, so it counts after the handler has returned.
struct ICoreWebView2AcceleratorKeyPressedEventArgs2 {
    // Slots 9 and 10 come behind the nine of the base, 0 to 8. put_Handled is in this table too,
    // but using it in place of slot 10 would take F5 or Ctrl+F away from the game's page.
    const ICoreWebView2AcceleratorKeyPressedEventArgs2Vtbl* lpVtbl;
};

// Interface IDs (of the released component, 1.0 and later), defined in webview2_iids.cpp.
extern const IID IID_ICoreWebView2Environment;
// In C++ a constant at file level is private to its file unless it was declared extern before. The
// defining file must therefore include this header, or the linker finds no definition for these
// names.
extern const IID IID_ICoreWebView2Controller;
// QueryInterface takes the ID by reference in C++, which is why callers write the name without an
// ampersand. The ID asked for and the type of the pointer that receives the result must match by
// hand, as the void** cast switches the compiler's check off.
extern const IID IID_ICoreWebView2Controller2;
// An ID names one exact table layout for good. If a table here were extended under the same ID,
// the code would read slots that the object does not have.
extern const IID IID_ICoreWebView2;
// Asked for on a view already held; success promises slots 0 to 67.
extern const IID IID_ICoreWebView2_2;
// Success with this ID is what makes slot 71, the folder mapping, callable. A runtime without it
// fails the query, and then there is no view pointer of this type to fall back on.
extern const IID IID_ICoreWebView2_3;
// get_Settings already returns this type, so the ID matters mainly for getting from a later
// version back to the first one.
extern const IID IID_ICoreWebView2Settings;
// The handler receives this type directly as a parameter, with no query needed; the ID identifies
// it to anything that does ask, such as an object standing in for the runtime's.
extern const IID IID_ICoreWebView2ProcessFailedEventArgs;
// The base of the three versions. An object answering to version 3 answers to this ID as well,
// since COM requires that one can get from any interface of an object to any other.
extern const IID IID_ICoreWebView2NavigationStartingEventArgs;
// For an interface the caller implements, the ID is needed on the answering side: the component
// may ask the options object for it, and QueryInterface has to recognise it beside IID_IUnknown.
extern const IID IID_ICoreWebView2EnvironmentOptions;
// The four completion and event handlers around here differ in their IDs even where their tables
// have the same four slots, so a QueryInterface shared between them must know which handler it is
// answering for.
extern const IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
// A QueryInterface that says yes has to store the pointer and add a reference; one that says no
// has to store NULL and return E_NOINTERFACE. Answering this ID with the environment's handler
// would bring the controller to the wrong Invoke.
extern const IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
// The handler is asked for this ID, if at all, while ExecuteScript takes it over, before the
// script's result exists.
extern const IID IID_ICoreWebView2ExecuteScriptCompletedHandler;
// An event handler may be asked again at any time while it is registered, so its answer must not
// change during its life.
extern const IID IID_ICoreWebView2ProcessFailedEventHandler;
// One ID serves both the view's and the frames' event, as both register this type.
extern const IID IID_ICoreWebView2NavigationStartingEventHandler;
// From here the IDs are no longer in the order of the tables above. The order has no effect,
// because they are found by name and not by position.
extern const IID IID_ICoreWebView2Settings2;
// The five later settings IDs are independent numbers, not a series, so a version cannot be worked
// out from its neighbour and has to be listed.
extern const IID IID_ICoreWebView2Settings3;
// A runtime that knows this ID also knows versions 2 and 3, since each interface derives from the
// one before.
extern const IID IID_ICoreWebView2Settings4;
// If this query fails, pinch zoom stays as the runtime has it; there is no other way to the
// setting in the tables declared here.
extern const IID IID_ICoreWebView2Settings5;
// The newest settings version declared. Success makes the other settings queries unnecessary, and
// failure says nothing about whether version 5 is there.
extern const IID IID_ICoreWebView2Settings6;
// Belongs to the handler object whose Invoke has the signature of OnNewWindowRequested.
extern const IID IID_ICoreWebView2NewWindowRequestedEventHandler;
// The arguments interface and its handler have separate IDs; a handler's QueryInterface must not
// answer to the arguments' one.
extern const IID IID_ICoreWebView2NewWindowRequestedEventArgs;
// Belongs to the handler object whose Invoke has the signature of OnAcceleratorKeyPressed.
extern const IID IID_ICoreWebView2AcceleratorKeyPressedEventHandler;
// The first version of the key arguments, which the handler is given without asking.
extern const IID IID_ICoreWebView2AcceleratorKeyPressedEventArgs;
// keys.cpp passes this to QueryInterface for a key IsBrowserOwnKey has named, and checks both the
// result code and the pointer before using it.
extern const IID IID_ICoreWebView2AcceleratorKeyPressedEventArgs2;
// The middle version of the navigation arguments. The guard skips it and asks for the third
// straight away, which COM allows, since versions need not be climbed one by one.
extern const IID IID_ICoreWebView2NavigationStartingEventArgs2;
// navigation.cpp passes this to QueryInterface for each navigation inside the game. The answer may
// be no, and that is treated as a normal case and not as an error.
extern const IID IID_ICoreWebView2NavigationStartingEventArgs3;
// This interface's arguments have no ID of their own in the list, because they are plain IUnknown.
extern const IID IID_ICoreWebView2WindowCloseRequestedEventHandler;

// The loader's exports (WebView2Loader.dll), undecorated names, stdcall on x86.
// The completion arrives later on the calling thread, which must be a single-threaded
// apartment that pumps messages.
typedef HRESULT(STDAPICALLTYPE* CreateCoreWebView2EnvironmentWithOptionsProc)(PCWSTR browserExecutableFolder,
    PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
// A failure or S_OK with a null string both mean that no runtime is installed.
typedef HRESULT(STDAPICALLTYPE* GetAvailableCoreWebView2BrowserVersionStringProc)(
    PCWSTR browserExecutableFolder, LPWSTR* versionInfo);

// The layout, checked where a wrong slot would call the wrong method.
#define WEBVIEW2_SLOT(iface, method, slot)                                                                             \
    static_assert(offsetof(iface##Vtbl, method) == (slot) * sizeof(void*), #iface "::" #method " is not slot " #slot)
// The check works because the tables hold nothing but pointers of equal size, with no padding:
// slot 3 must lie at byte 24 with 8-byte pointers or 12 with 4-byte ones. It fails the build, not
// the run. It counts positions only; signatures are still to be compared by eye.
WEBVIEW2_SLOT(ICoreWebView2Environment, CreateCoreWebView2Controller, 3);
// One slot lower is the getter, which expects a pointer: put_IsVisible with TRUE would make it
// write to address 1.
WEBVIEW2_SLOT(ICoreWebView2Controller, put_IsVisible, 4);
// A mistake by one would be quiet on x64: a RECT passed by value travels there as a pointer to a
// copy, just what get_Bounds in slot 5 expects. It would fill the copy, and the view would keep
// its old size.
WEBVIEW2_SLOT(ICoreWebView2Controller, put_Bounds, 6);
// The first slot after the long run of zoom slots, whose declarations wrap over two lines and are
// easily miscounted.
WEBVIEW2_SLOT(ICoreWebView2Controller, MoveFocus, 12);
// The next slot is Close, with the same signature. A table one slot off would therefore compile,
// and moving the window would close the view.
WEBVIEW2_SLOT(ICoreWebView2Controller, NotifyParentWindowPositionChanged, 23);
// Checked beside its neighbour for the same reason seen from the other side: one slot lower,
// closing would merely report a window move and the browser would stay alive.
WEBVIEW2_SLOT(ICoreWebView2Controller, Close, 24);
// The last slot of the base. It fixes the table at 26 slots, which is where
// ICoreWebView2Controller2 has to continue.
WEBVIEW2_SLOT(ICoreWebView2Controller, get_CoreWebView2, 25);
// The colour goes by value, while the getter in slot 26 takes a pointer: an opaque black,
// 0x000000FF, would be used there as an address.
WEBVIEW2_SLOT(ICoreWebView2Controller2, put_DefaultBackgroundColor, 27);
// The first slot after IUnknown, so this shows that the three base slots are there and in place.
WEBVIEW2_SLOT(ICoreWebView2, get_Settings, 3);
// Slot 6, NavigateToString, has the same parameters. One slot off, the view would show the text of
// the address as a page instead of going there.
WEBVIEW2_SLOT(ICoreWebView2, Navigate, 5);
// The guard hangs on this registration. Slot 9 has the same shape, so with two slots missing the
// handler would be called for content already loading, with arguments that have no Cancel where it
// writes it.
WEBVIEW2_SLOT(ICoreWebView2, add_NavigationStarting, 7);
// Slots 7 to 26 are add and remove pairs, odd numbers adding and even ones removing. A
// registration landing on an even number would pass a pointer where a token is expected.
WEBVIEW2_SLOT(ICoreWebView2, add_ProcessFailed, 25);
// Slot 27 also takes a script and a handler, but it runs the script in each document made from
// then on and not in the one that is open.
WEBVIEW2_SLOT(ICoreWebView2, ExecuteScript, 29);
// The VARIANT is passed by pointer and stays the caller's to clear. The page then sees the object
// under the given name, so this slot reaches further than a wrong setting would.
WEBVIEW2_SLOT(ICoreWebView2, AddHostObjectToScript, 49);
// Slots 0 to 67 come from ICoreWebView2_2 and 68 to 70 deal with suspending, hence 71. The mapping
// has to be made before navigating to the host name, which otherwise does not resolve.
WEBVIEW2_SLOT(ICoreWebView2_3, SetVirtualHostNameToFolderMapping, 71);
// Property 3 by the pair rule: 4 + 2 times 3 is 10.
WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsStatusBarEnabled, 10);
// Property 4, so 12. If the call landed on the getter in 11, FALSE would arrive there as a null
// pointer, and the developer tools would stay on.
WEBVIEW2_SLOT(ICoreWebView2Settings, put_AreDevToolsEnabled, 12);
// Property 5, so 14. The number is even, as for all setters in these tables; an odd number in a
// put_ check would be a sign of a typing error.
WEBVIEW2_SLOT(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled, 14);
// Property 7, so 18. Property 6, the host objects, lies between this and the context menus, which
// makes the step four and not two.
WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsZoomControlEnabled, 18);
// The guard's decision rests on this slot: without the true address, IsGameAddress would judge
// something else.
WEBVIEW2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_Uri, 3);
// Slot 5, get_IsRedirected, has the same parameters and would answer without an error. A mix-up
// would hand redirected addresses to the user's browser and drop the links the user clicked.
WEBVIEW2_SLOT(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated, 4);
// Slot 7 is the getter for the same flag. Cancelling through it would pass TRUE as an address
// instead of stopping the navigation.
WEBVIEW2_SLOT(ICoreWebView2NavigationStartingEventArgs, put_Cancel, 8);
// The one own member of this table, directly behind IUnknown.
WEBVIEW2_SLOT(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind, 3);
// For handlers the roles are turned round: the program fills the table and the runtime picks the
// slot. A wrong position would make the runtime call, say, Release with three arguments.
WEBVIEW2_SLOT(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke, 3);
// Checked separately from the environment's handler because the macro looks at one table at a
// time; equal looks prove nothing about the other.
WEBVIEW2_SLOT(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke, 3);
// If Invoke were in slot 2, each Release by the runtime would be taken for a finished script.
WEBVIEW2_SLOT(ICoreWebView2ExecuteScriptCompletedHandler, Invoke, 3);
// This handler runs only when something has already failed, so a wrong slot would hardly be
// noticed in ordinary use. The build is the better place to find it.
WEBVIEW2_SLOT(ICoreWebView2ProcessFailedEventHandler, Invoke, 3);
// The guard's entry. Were it in another slot, the navigation would go ahead without having been
// judged.
WEBVIEW2_SLOT(ICoreWebView2NavigationStartingEventHandler, Invoke, 3);
// The first of three checks that the derived controller table repeats its base exactly. The slot
// number is the same as in the ICoreWebView2Controller check, as it has to be.
WEBVIEW2_SLOT(ICoreWebView2Controller2, put_IsVisible, 4);
// Position 24 again: a slot left out while copying the base would turn up here as 23.
WEBVIEW2_SLOT(ICoreWebView2Controller2, Close, 24);
// The end of the repeated part. Together with put_DefaultBackgroundColor at 27 it leaves exactly
// one slot between, the colour's getter.
WEBVIEW2_SLOT(ICoreWebView2Controller2, get_CoreWebView2, 25);
// The checks on ICoreWebView2_3 compare its copied part with the base at several depths, so a
// failing one also shows roughly where the copy went wrong: at 5, by 29, by 49, by 60 or by 67.
WEBVIEW2_SLOT(ICoreWebView2_3, Navigate, 5);
// If this fails while Navigate at 5 holds, the fault lies in slots 6 to 29 of the copy.
WEBVIEW2_SLOT(ICoreWebView2_3, ExecuteScript, 29);
// Covers the stretch from 30 on, with the messages, the history calls and the title event.
WEBVIEW2_SLOT(ICoreWebView2_3, AddHostObjectToScript, 49);
// The end of what comes from ICoreWebView2. The same number is checked for the plain interface, so
// both tables are known to have 61 slots up to here.
WEBVIEW2_SLOT(ICoreWebView2_3, remove_WindowCloseRequested, 60);
// The end of what comes from ICoreWebView2_2; this interface's own slots start at 68.
WEBVIEW2_SLOT(ICoreWebView2_3, get_Environment, 67);
// The last slot. With it in place, the number of slots before it is right for the entire table,
// those without a check of their own included.
WEBVIEW2_SLOT(ICoreWebView2_3, ClearVirtualHostNameToFolderMapping, 72);
// The middle table is checked at its last slot alone. That is enough to catch a slot too many or
// too few anywhere in it, though not two neighbours exchanged.
WEBVIEW2_SLOT(ICoreWebView2_2, get_Environment, 67);
// The last slot of the plain view table, the anchor on which the numbering of both later versions
// rests.
WEBVIEW2_SLOT(ICoreWebView2, remove_WindowCloseRequested, 60);
// Property 8, so 20, the end of the first settings table and the reason why ICoreWebView2Settings2
// starts at 21.
WEBVIEW2_SLOT(ICoreWebView2Settings, put_IsBuiltInErrorPageEnabled, 20);
// Property 10, so 24. It also proves the user agent pair before it, in 21 and 22, to be present in
// the copy.
WEBVIEW2_SLOT(ICoreWebView2Settings3, put_AreBrowserAcceleratorKeysEnabled, 24);
// Property 11, so 26. Its neighbour two slots on has the same parameters, and a mix-up would
// switch the wrong one without any error.
WEBVIEW2_SLOT(ICoreWebView2Settings4, put_IsPasswordAutosaveEnabled, 26);
// Property 12, so 28, the last slot of version 4.
WEBVIEW2_SLOT(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled, 28);
// Property 13, so 30. As the last slot of version 5 it confirms the 29 slots copied from version 4
// as well.
WEBVIEW2_SLOT(ICoreWebView2Settings5, put_IsPinchZoomEnabled, 30);
// Property 14, so 32. By the pair rule a further settings version would begin with a getter in 33.
WEBVIEW2_SLOT(ICoreWebView2Settings6, put_IsSwipeNavigationEnabled, 32);
// Here the adding slots are even, unlike in 7 to 25: the single methods from 27 to 43 have shifted
// the rhythm. A slot number cannot be guessed from the earlier pattern.
WEBVIEW2_SLOT(ICoreWebView2, add_NewWindowRequested, 44);
// Slots 15 and 17 take a focus handler in the same place. The check keeps the key handler from
// being registered for focus changes, whose arguments have no key to read.
WEBVIEW2_SLOT(ICoreWebView2Controller, add_AcceleratorKeyPressed, 19);
// The order is the reverse of the usual one here: the setter in 6 comes before the getter in 7,
// and NewWindow in 4 and 5 is the same. Sorting them getter first would break the layout.
WEBVIEW2_SLOT(ICoreWebView2NewWindowRequestedEventArgs, put_Handled, 6);
// The last slot of the second version: nine slots of the base, then the getter in 9 and this
// setter.
WEBVIEW2_SLOT(ICoreWebView2AcceleratorKeyPressedEventArgs2, put_IsBrowserAcceleratorKeyEnabled, 10);
// The runtime calls this for a popup request; if the call went elsewhere, Handled would stay unset
// and a popup would open.
WEBVIEW2_SLOT(ICoreWebView2NewWindowRequestedEventHandler, Invoke, 3);
// Alt+F4 in the page depends on this call as well as the browser keys, because the window itself
// gets no key message while the browser has the focus.
WEBVIEW2_SLOT(ICoreWebView2AcceleratorKeyPressedEventHandler, Invoke, 3);
// With its partner in 60 this is the last pair of the plain view table, again with the adding slot
// odd after the two filter methods in 57 and 58.
WEBVIEW2_SLOT(ICoreWebView2, add_WindowCloseRequested, 59);
// Ten slots from version 1, two from version 2, then this one. Two slots lower is a getter that
// stores a string pointer, 8 bytes on x64, where the guard has room for a 4-byte enum.
WEBVIEW2_SLOT(ICoreWebView2NavigationStartingEventArgs3, get_NavigationKind, 12);
// The arguments type of this Invoke differs from the other handlers', but its position does not:
// Invoke directly follows IUnknown in all handler tables here.
WEBVIEW2_SLOT(ICoreWebView2WindowCloseRequestedEventHandler, Invoke, 3);
#undef WEBVIEW2_SLOT
// Six members of four bytes each. The runtime writes the whole structure through the caller's
// pointer, so a shorter declaration would let it write over whatever lies behind the variable.
static_assert(sizeof(COREWEBVIEW2_PHYSICAL_KEY_STATUS) == 24, "COREWEBVIEW2_PHYSICAL_KEY_STATUS is 24 bytes");
// The colour is passed by value, and its size decides how: four bytes fit one register or stack
// word. With padding it could be passed in another way, and the runtime would read a wrong colour.
static_assert(sizeof(COREWEBVIEW2_COLOR) == 4, "COREWEBVIEW2_COLOR is 4 bytes");
// The remove_ slots take the token by value. On x86 the called function takes its arguments off
// the stack, eight bytes for the token, so another size would leave the caller's stack shifted.
static_assert(sizeof(EventRegistrationToken) == 8, "EventRegistrationToken is 8 bytes");
// The runtime writes four bytes through the pointer given to get_ProcessFailedKind. The standard
// lets a compiler choose a smaller type for an enum with such small values, and then the write
// would spill into neighbouring variables.
static_assert(sizeof(COREWEBVIEW2_PROCESS_FAILED_KIND) == 4, "the enums are 32-bit");
// This one is passed by value to slot 71, where a different size could leave undefined upper bits
// in the argument.
static_assert(sizeof(COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND) == 4, "the enums are 32-bit");
// Passed by value as well, to MoveFocus in slot 12.
static_assert(sizeof(COREWEBVIEW2_MOVE_FOCUS_REASON) == 4, "the enums are 32-bit");
static_assert(sizeof(COREWEBVIEW2_NAVIGATION_KIND) == 4, "the enums are 32-bit");
