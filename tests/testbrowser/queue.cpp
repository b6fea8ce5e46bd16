// The test browser's queue: like the real component it never calls the host back inside
// the host's own call. Every completion and event is a task, run later from the message
// loop of the thread that asked, through a message-only window of the test browser.
// A real page runs in a process of its own and never holds the host's queue, so the tasks
// take turns with the host's own messages: one task per turn of the host's loop.
#include <deque>

#include "testbrowser.h"

#define TB_QUEUE_CLASS L"VantorelTestBrowserQueue"
#define WM_TB_RUN_TASK (WM_APP + 0x2B0)
// The turn that waits behind the host's due timers.
#define TB_TURN_TIMER_ID 1

int g_tbScriptsRunning = 0;
static std::deque<TbTask> s_tasks;
static HWND s_queueWindow = NULL;
// A turn is due: one WM_TB_RUN_TASK posted, or the turn's timer set. Never more than one,
// so that each message the host posts meanwhile waits behind one task at most.
static BOOL s_turnDue = FALSE;

static void ReleaseHandler(TbTask* task)
{
    if (task->handler)
        task->handler->lpVtbl->Release(task->handler);
    task->handler = NULL;
}

static void RunEnvironmentCreated(TbTask* task)
{
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler =
        reinterpret_cast<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*>(task->handler);
    handler->lpVtbl->Invoke(handler, task->result, task->environment);
}

static void RunControllerCreated(TbTask* task)
{
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler =
        reinterpret_cast<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler*>(task->handler);
    HRESULT result = task->result;
    ICoreWebView2Controller* controller = NULL;
    if (task->browser) {
        if (TbCreateBrowserWindow(task->browser))
            controller = TbControllerOf(task->browser);
        else
            result = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    }
    handler->lpVtbl->Invoke(handler, result, controller);
}

static void RunExecuteScript(TbTask* task)
{
    TbBrowser* browser = task->browser;
    if (TbChromiumShown(browser) || (!browser->engine && TbChromiumChosen())) {
        TbChromiumExecute(browser, task);
        return;
    }
    if (!browser->engine)
        TbStartPage(browser, L"about:blank");
    VARIANT value;
    VariantInit(&value);
    browser->holdRequested = FALSE;
    BOOL ran = TbRunScript(browser, task->text, &value);
    std::wstring json = ran ? TbJsonOf(browser, &value) : std::wstring(L"null");
    VariantClear(&value);
    BOOL held = browser->holdRequested;
    browser->holdRequested = FALSE;
    if (held) {
        // Never completes: the handler's reference is kept for good.
        TbLog(L"execute-script-held");
        task->handler = NULL;
        return;
    }
    if (task->handler) {
        ICoreWebView2ExecuteScriptCompletedHandler* handler =
            reinterpret_cast<ICoreWebView2ExecuteScriptCompletedHandler*>(task->handler);
        handler->lpVtbl->Invoke(handler, S_OK, json.c_str());
    }
}

static void RunProcessFailed(TbTask* task)
{
    TbBrowser* browser = task->browser;
    TbLog(L"process-failed " + TbNumber(task->number));
    // The browser process or the page's renderer gone takes the page with it; the runtime
    // recovers from the other kinds by itself and the page goes on.
    if (task->number == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
        task->number == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED)
        TbClosePage(browser);
    ICoreWebView2ProcessFailedEventArgs* args =
        TbCreateProcessFailedArgs((COREWEBVIEW2_PROCESS_FAILED_KIND)task->number);
    TbRaise<ICoreWebView2ProcessFailedEventHandler>(browser->processFailedHandlers, TbViewOf(browser), args);
    args->lpVtbl->Release(args);
}

static void RunTask(TbTask* task)
{
    // A closed controller's page is gone: what was still queued for it never arrives.
    BOOL gone = task->browser && task->browser->closed && task->kind != TB_TASK_CONTROLLER_CREATED;
    if (task->kind == TB_TASK_HOST_CALL)
        TbRunHostCall(task, !gone);
    if (task->kind == TB_TASK_CHROMIUM)
        TbChromiumRunTask(task, !gone);
    if (!gone) {
        switch (task->kind) {
        case TB_TASK_ENVIRONMENT_CREATED:
            RunEnvironmentCreated(task);
            break;
        case TB_TASK_CONTROLLER_CREATED:
            RunControllerCreated(task);
            break;
        case TB_TASK_NAVIGATE:
            TbNavigate(task->browser, task->text, task->flag);
            break;
        case TB_TASK_EXECUTE_SCRIPT:
            RunExecuteScript(task);
            break;
        case TB_TASK_PROCESS_FAILED:
            RunProcessFailed(task);
            break;
        case TB_TASK_HOST_CALL:
        case TB_TASK_CHROMIUM:
            break;
        case TB_TASK_LATER:
            // A function of the page, for a page that is still the same.
            if (task->browser->engine && task->browser->pageNumber == task->number)
                TbCallScript(task->browser, reinterpret_cast<IDispatch*>(task->handler), NULL, NULL, 0, NULL);
            break;
        case TB_TASK_NEW_WINDOW:
            TbRequestNewWindow(task->browser, task->text, task->flag);
            break;
        case TB_TASK_KEY:
            // number: the key; result: Alt, Ctrl, Shift and a repeat as bits 0 to 3.
            TbPressKey(task->browser, (UINT)task->number, (task->result & 1) != 0, (task->result & 2) != 0,
                (task->result & 4) != 0, (task->result & 8) != 0);
            break;
        case TB_TASK_HISTORY:
            // text: back, forward or reload; number: its kind.
            TbLog(L"history " + task->text + L" " + TbNumber(task->flag ? 1 : 0));
            TbNavigate(task->browser, task->browser->address, task->flag, (COREWEBVIEW2_NAVIGATION_KIND)task->number);
            break;
        case TB_TASK_WINDOW_CLOSE:
            TbRequestWindowClose(task->browser);
            break;
        case TB_TASK_PUBLISH_HOST_OBJECT:
            for (const TbHostObject& object : task->browser->hostObjects) {
                if (object.id == task->number)
                    TbPublishHostObject(task->browser, object);
            }
            break;
        }
    }
    ReleaseHandler(task);
}

static HWND QueueWindow(void);

// The next task's turn, when tasks wait and none is due yet: a message posted behind
// everything the host has posted so far.
static void ScheduleTurn(void)
{
    // A queue window gone with its thread took its turn along.
    if (s_tasks.empty() || (s_turnDue && IsWindow(s_queueWindow)))
        return;
    s_turnDue = PostMessageW(QueueWindow(), WM_TB_RUN_TASK, 0, 0);
}

// The thread's queue hands out WM_TIMER only while no posted message waits; a turn posted
// after every task would hold back the host's timers (the close's among them) for as long
// as the page keeps queueing work. A turn that finds one due waits behind it.
static BOOL HostTimerDue(void)
{
    return (HIWORD(GetQueueStatus(QS_TIMER)) & QS_TIMER) != 0;
}

static void RunNextTask(void)
{
    // A page's script is on the stack (the host runs a message loop inside a call from
    // script): like a real renderer, the page does nothing else until it returns
    // (TbScriptsIdle then schedules the turn again).
    if (g_tbScriptsRunning > 0 || s_tasks.empty())
        return;
    TbTask task = s_tasks.front();
    s_tasks.pop_front();
    RunTask(&task);
    ScheduleTurn();
}

static LRESULT CALLBACK QueueWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TB_RUN_TASK) {
        s_turnDue = FALSE;
        if (!s_tasks.empty() && HostTimerDue()) {
            // Behind it: a timer of the turn's own comes after the host's due one.
            s_turnDue = SetTimer(window, TB_TURN_TIMER_ID, USER_TIMER_MINIMUM, NULL) != 0;
            if (s_turnDue)
                return 0;
        }
        RunNextTask();
        return 0;
    }
    if (message == WM_TIMER && wParam == TB_TURN_TIMER_ID) {
        KillTimer(window, TB_TURN_TIMER_ID);
        s_turnDue = FALSE;
        RunNextTask();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HINSTANCE TbModule(void)
{
    HMODULE module = NULL;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&QueueWindowProc), &module);
    return module;
}

static HWND QueueWindow(void)
{
    if (s_queueWindow && IsWindow(s_queueWindow))
        return s_queueWindow;
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = QueueWindowProc;
    windowClass.hInstance = TbModule();
    windowClass.lpszClassName = TB_QUEUE_CLASS;
    RegisterClassW(&windowClass);
    s_queueWindow = CreateWindowExW(0, TB_QUEUE_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, TbModule(), NULL);
    return s_queueWindow;
}

void TbQueue(const TbTask& task)
{
    if (task.handler)
        task.handler->lpVtbl->AddRef(task.handler);
    s_tasks.push_back(task);
    ScheduleTurn();
}

BOOL TbQueueEmpty(void)
{
    return s_tasks.empty();
}

void TbScriptsIdle(void)
{
    if (s_queueWindow)
        ScheduleTurn();
}
