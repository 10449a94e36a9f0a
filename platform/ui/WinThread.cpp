/*
 * Runs the message loops of the application and its threads. CWinThread::Run alternates idle
 * rounds with PumpMessage; it, the modal loops and the two pending-message pumps all go through
 * PumpOne, which offers a message to PreTranslateMessage, dispatches it and turns an escaped
 * exception into a report. A thread-local filter, which nested loops narrow and put back, decides
 * what may be taken. AfxBeginThread parks a new thread in ThreadMain until its id is stored and
 * ResumeThread is called. An ended auto-delete thread queues itself for AfxReapThreads, which
 * joins and frees it; one mutex guards both thread lists.
 */
#include "platform/ui/WinThread.h"

#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/UiInternal.h"

#include "platform/sys/Registry.h"

#include <cstdio>
#include <future>
#include <list>
#include <mutex>

IMPLEMENT_DYNCREATE(CWinThread, CCmdTarget)
IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace {
CWinApp* g_app = nullptr;
// Set only by ThreadMain, so on a thread started any other way it stays null and AfxGetThread
// falls back to the application object.
thread_local CWinThread* t_thread = nullptr;

std::mutex g_threadsLock;
std::list<std::unique_ptr<CWinThread>>& OwnedThreads()
{
    static std::list<std::unique_ptr<CWinThread>> threads;
    return threads;
}
std::list<CWinThread*> g_finished;  // under g_threadsLock

// What the loops of this thread may take. GetMessage and PeekMessage read it too, so a loop that a
// handler starts under a narrowed filter is narrowed as well.
thread_local ui::MessageFilter t_filter;
thread_local bool t_sawQuit = false;
thread_local int t_quitCode = 0;  // what the innermost loop of this thread may take

// The message filter's window test and the per-message bookkeeping of every loop.
bool PumpOne(const ui::MessageFilter& filter, bool wait)
{
    auto queue = ui::ThreadQueue::Current();
    MSG msg;
    while (!queue->Peek(&msg, filter, true)) {
        if (!wait)
            return false;
        queue->Wait(filter);
    }
    // A false result means either an empty queue (when wait is false) or WM_QUIT. t_sawQuit tells
    // them apart, and a caller that needs to know must clear it first, because nothing here does.
    if (msg.message == WM_QUIT) {
        t_quitCode = static_cast<int>(msg.wParam);
        t_sawQuit = true;
        return false;
    }
    CWinThread* thread = AfxGetThread();
    try {
        if (thread && thread->PreTranslateMessage(&msg))
            return true;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    } catch (...) {
        if (thread)
            thread->ProcessWndProcException(std::current_exception(), &msg);
    }
    return true;
}
}  // namespace

CWinApp* AfxGetApp() { return g_app; }

CWinThread* AfxGetThread()
{
    if (t_thread)
        return t_thread;
    return g_app;
}

CWnd* AfxGetMainWnd()
{
    CWinThread* t = AfxGetThread();
    return t ? t->GetMainWnd() : nullptr;
}

CWinThread::CWinThread() = default;

CWinThread::~CWinThread()
{
    // Destroying a joinable std::thread would terminate the process. A thread cannot join itself
    // either, so an object deleted on its own thread is detached instead.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    if (t_thread == this)
        t_thread = nullptr;
}

int CWinThread::ExitInstance() { return m_nExitCode; }

BOOL CWinThread::PreTranslateMessage(MSG* pMsg)
{
    // The window chain from the message's window up to its top-level window, then the main window
    // (its accelerators serve modeless windows). A main window disabled by a modal dialog takes no
    // keys: they stay the dialog's. While a menu is open the main window takes the keys first,
    // whichever window has the focus: they are the menu's (a modeless dialog would take Enter and
    // Escape for its own buttons).
    HWND top = ui::TopLevelOf(pMsg->hwnd);
    CWnd* main = GetMainWnd();
    if (AfxGetTrackedPopup() && pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && main && main->m_hWnd &&
        top != main->m_hWnd && ::IsWindowEnabled(main->m_hWnd) && main->PreTranslateMessage(pMsg))
        return TRUE;
    if (pMsg->hwnd && CWnd::WalkPreTranslateTree(top, pMsg))
        return TRUE;
    if (main && main->m_hWnd && top != main->m_hWnd && ::IsWindowEnabled(main->m_hWnd) && main->PreTranslateMessage(pMsg))
        return TRUE;
    return FALSE;
}

BOOL CWinThread::PumpMessage() { return PumpOne(t_filter, true) ? TRUE : FALSE; }

BOOL CWinThread::OnIdle(LONG lCount)
{
    if (lCount <= 0) {
        // Let the frames update their bars.
        if (CWnd* main = GetMainWnd(); main && main->m_hWnd && main->IsWindowVisible()) {
            main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
            if (auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, main))
                frame->SendToFloatingBars(WM_IDLEUPDATECMDUI, TRUE, 0);
        }
    } else if (lCount == 1) {
        CWnd::DeleteTempMap();
    }
    // Run counts from 0: OnIdle(0) updates the bars and answers TRUE, OnIdle(1) clears the
    // temporary map and answers FALSE, so one idle spell takes two calls.
    return lCount < 1;
}

BOOL CWinThread::IsIdleMessage(MSG* pMsg)
{
    auto queue = ui::ThreadQueue::Current();
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        static thread_local CPoint last(-1, -1);
        static thread_local UINT lastMessage = 0;
        CPoint pt(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
        // A mouse message that repeats the last position does not restart idle work: a move to
        // (10, 20) answers TRUE, the same message at (10, 20) again FALSE, and one at (11, 20)
        // TRUE.
        if (pt == last && pMsg->message == lastMessage)
            return FALSE;
        last = pt;
        lastMessage = pMsg->message;
        return TRUE;
    }
    // Idle work can itself cause painting, so counting WM_PAINT here could let idle rounds feed
    // themselves.
    return pMsg->message != WM_PAINT && pMsg->message != WM_SYSTIMER;
}

LRESULT CWinThread::ProcessWndProcException(std::exception_ptr error, const MSG* pMsg)
{
    std::string text = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
    }
    m_handlerErrors.push_back(text);
    std::fprintf(stderr, "Exception in the handler of message 0x%04x: %s\n", pMsg ? pMsg->message : 0, text.c_str());
    return 0;
}

int CWinThread::Run()
{
    auto queue = ui::ThreadQueue::Current();
    ui::MessageFilter all;
    bool idle = true;
    LONG idleCount = 0;
    for (;;) {
        while (idle && !queue->HasMessages(all)) {
            if (!OnIdle(idleCount++))
                idle = false;
        }
        do {
            MSG msg;
            // This only looks: the message is copied to m_msgCur and stays queued for PumpMessage
            // to remove, because IsIdleMessage needs it after the handler has run.
            if (!queue->Peek(&msg, all, false)) {
                // The continue goes to the loop's condition, so if the queue is still empty after
                // the wait, control returns to the outer loop and its idle check.
                queue->Wait();
                continue;
            }
            m_msgCur = msg;
            if (!PumpMessage()) {
                return ExitInstance();
            }
            if (IsIdleMessage(&m_msgCur)) {
                idle = true;
                idleCount = 0;
            }
        } while (queue->HasMessages(all));
    }
}

int CWinThread::Join()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    return m_nExitCode;
}

CWinApp::CWinApp(LPCSTR lpszAppName) : m_pszAppName(lpszAppName ? lpszAppName : "")
{
    g_app = this;
    m_nThreadID = GetCurrentThreadId();
}

CWinApp::~CWinApp()
{
    // A later CWinApp replaces g_app, so an older one must not clear it.
    if (g_app == this)
        g_app = nullptr;
    if (m_hDevMode) {
        while (GlobalUnlock(m_hDevMode)) {
        }
        GlobalFree(m_hDevMode);
    }
}

int CWinApp::Run()
{
    if (!m_pMainWnd)
        PostQuitMessage(0);
    return CWinThread::Run();
}

BOOL CWinApp::OnIdle(LONG lCount)
{
    // Settings changed while the messages before this idle time were handled are written now,
    // once for all of them.
    if (lCount <= 0)
        RegFlushOnIdle();
    return CWinThread::OnIdle(lCount);
}

// ---- threads ----

void AfxReapThreads()
{
    std::list<CWinThread*> finished;
    {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        // The joins below run without the lock, so other threads that are ending can still take it
        // to register themselves.
        finished.swap(g_finished);
    }
    for (CWinThread* t : finished) {
        t->Join();
        std::lock_guard<std::mutex> lock(g_threadsLock);
        // Removing the entry deletes the object, so the pointer AfxBeginThread gave for an
        // auto-delete thread must not be used after that thread ends.
        OwnedThreads().remove_if([&](const auto& p) { return p.get() == t; });
    }
}

namespace {
void ThreadMain(CWinThread* thread, std::shared_ptr<std::promise<DWORD>> started, std::shared_future<void> resume);
}

DWORD CWinThread::ResumeThread()
{
    // The promise can be set only once. Dropping it makes a second call answer 0, while
    // ThreadMain's shared_future keeps the state it waits on alive.
    if (!m_resume)
        return 0;
    m_resume->set_value();
    m_resume.reset();
    return 1;
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT, DWORD dwCreateFlags, void*)
{
    AfxReapThreads();
    auto thread = std::make_unique<CWinThread>();
    thread->m_pfnThreadProc = pfnThreadProc;
    thread->m_pThreadParams = pParam;
    CWinThread* raw = thread.get();
    auto started = std::make_shared<std::promise<DWORD>>();
    auto id = started->get_future();
    {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        OwnedThreads().push_back(std::move(thread));
    }
    raw->m_resume = std::make_shared<std::promise<void>>();
    std::shared_future<void> resume = raw->m_resume->get_future().share();
    raw->m_thread = std::thread(ThreadMain, raw, started, resume);
    // Blocks until ThreadMain reports its id. The thread then waits on resume, so m_nThreadID is
    // in place before the thread procedure runs, even without CREATE_SUSPENDED.
    raw->m_nThreadID = id.get();
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        raw->ResumeThread();
    return raw;
}

CWinThread* AfxBeginThread(CRuntimeClass* pThreadClass, int, UINT, DWORD dwCreateFlags, void*)
{
    AfxReapThreads();
    std::unique_ptr<CObject> object = pThreadClass ? pThreadClass->Create() : nullptr;
    // A null class, a class that creates nothing or one not derived from CWinThread answers null
    // before a thread starts. The check also makes the static_cast below valid.
    if (!object || !object->IsKindOf(RUNTIME_CLASS(CWinThread)))
        return nullptr;
    std::unique_ptr<CWinThread> thread(static_cast<CWinThread*>(object.release()));
    CWinThread* raw = thread.get();
    auto started = std::make_shared<std::promise<DWORD>>();
    auto id = started->get_future();
    {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        OwnedThreads().push_back(std::move(thread));
    }
    raw->m_resume = std::make_shared<std::promise<void>>();
    std::shared_future<void> resume = raw->m_resume->get_future().share();
    raw->m_thread = std::thread(ThreadMain, raw, started, resume);
    raw->m_nThreadID = id.get();
    if (!(dwCreateFlags & CREATE_SUSPENDED))
        raw->ResumeThread();
    return raw;
}

namespace {
void ThreadMain(CWinThread* thread, std::shared_ptr<std::promise<DWORD>> started, std::shared_future<void> resume)
{
    t_thread = thread;
    started->set_value(GetCurrentThreadId());
    resume.wait();
    int code = 0;
    if (thread->m_pfnThreadProc) {
        code = static_cast<int>(thread->m_pfnThreadProc(thread->m_pThreadParams));
    } else if (thread->InitInstance()) {
        code = thread->Run();
    } else {
        code = thread->ExitInstance();
    }
    thread->m_nExitCode = code;
    t_thread = nullptr;
    std::lock_guard<std::mutex> lock(g_threadsLock);
    bool owned = false;
    for (auto& p : OwnedThreads())
        owned = owned || p.get() == thread;
    // m_bAutoDelete is read only now, so a caller that wants to keep the object should create the
    // thread with CREATE_SUSPENDED, clear the flag and then resume it. The object is queued rather
    // than deleted because this code still runs on its m_thread.
    if (owned && thread->m_bAutoDelete)
        g_finished.push_back(thread);
    else if (owned) {
        // The caller took the object: hand it over.
        for (auto it = OwnedThreads().begin(); it != OwnedThreads().end(); ++it)
            if (it->get() == thread) {
                (void)it->release();
                OwnedThreads().erase(it);
                break;
            }
    }
}
}  // namespace

// ---- loops ----

BOOL GetMessage(LPMSG lpMsg, HWND, UINT, UINT)
{
    auto queue = ui::ThreadQueue::Current();
    while (!queue->Peek(lpMsg, t_filter, true))
        queue->Wait(t_filter);
    return lpMsg->message != WM_QUIT;
}

BOOL PeekMessage(LPMSG lpMsg, HWND, UINT, UINT, UINT wRemoveMsg)
{
    return ui::ThreadQueue::Current()->Peek(lpMsg, t_filter, (wRemoveMsg & PM_REMOVE) != 0);
}

void WaitMessage() { ui::ThreadQueue::Current()->Wait(); }

LRESULT DispatchMessage(const MSG* lpMsg)
{
    auto queue = ui::ThreadQueue::Current();
    queue->messageTime = lpMsg->time;
    queue->lastMessage = *lpMsg;
    if (!lpMsg->hwnd) {
        // A thread message: the thread object's map.
        if (CWinThread* thread = AfxGetThread()) {
            if (const AFX_MSGMAP_ENTRY* e = CCmdTarget::FindMessageEntry(thread->GetMessageMap(), lpMsg->message, 0, 0)) {
                AfxMsgCall call;
                call.message = lpMsg->message;
                call.wParam = lpMsg->wParam;
                call.lParam = lpMsg->lParam;
                e->pfn(thread, call);
            }
        }
        return 0;
    }
    if (!IsWindow(lpMsg->hwnd))
        return 0;  // the window died after the message was queued
    if (lpMsg->message == WM_PAINT) {
        ui::PaintNow(lpMsg->hwnd);
        return 0;
    }
    // A timer set with a callback carries the function's address in lParam; it is called directly
    // and the window gets no WM_TIMER.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, lpMsg->time);
        return 0;
    }
    return ui::DeliverMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

int AfxPumpPending(int limit)
{
    int count = 0;
    // WM_QUIT stops the pump uncounted, as an empty queue does: two messages followed by WM_QUIT
    // answer 2.
    while (count < limit && PumpOne(t_filter, false))
        ++count;
    return count;
}

void AfxPumpPaintAndTimers()
{
    ui::MessageFilter saved = t_filter;
    t_filter.limited = true;
    t_filter.window = nullptr;
    while (PumpOne(t_filter, false)) {
    }
    t_filter = saved;
}

bool AfxRunOnWindowThread(HWND hWnd, const std::function<void()>& fn)
{
    auto target = ui::WindowTable::Instance().QueueOf(hWnd);
    if (!target)
        return false;
    if (target == ui::ThreadQueue::Current()) {
        fn();
        return true;
    }
    // Set only after fn has returned, so an item dropped without running answers false. It is
    // shared so that the flag lives as long as either side holds it.
    auto ran = std::make_shared<bool>(false);
    ui::SentItem item;
    item.function = [fn, ran] {
        fn();
        *ran = true;
    };
    target->SendFrom(std::move(item));
    return *ran;
}

// ---- modal loops ----

int CWnd::RunModalLoop(DWORD dwFlags)
{
    // Kept in a local because a handler may destroy the window and the object with it. Once the
    // loop runs, members are touched only after IsWindow(self) has confirmed the window.
    HWND self = m_hWnd;
    if (!self)
        return -1;
    // Capture and menus end when a modal loop starts.
    if (HWND capture = ::GetCapture()) {
        ::SendMessage(capture, WM_CANCELMODE, 0, 0);
        ::ReleaseCapture();
    }
    AfxEndMenuTracking();
    ui::MessageFilter saved = t_filter;
    if (dwFlags & MLF_LIMITED) {
        t_filter.limited = true;
        t_filter.window = self;
    }
    m_bContinueModal = true;
    ++m_nModalDepth;
    int depth = m_nModalDepth;
    bool quit = false;
    // The loop ends when EndModalLoop was called for this level and no inner loop still runs.
    while (IsWindow(self) && ContinueModal()) {
        t_sawQuit = false;
        if (!PumpOne(t_filter, true) && t_sawQuit) {
            // Leave the quit for the outer loops too.
            PostQuitMessage(t_quitCode);
            quit = true;
            break;
        }
        if (!IsWindow(self))
            break;
        if (m_nModalDepth != depth)
            break;
    }
    t_filter = saved;
    if (!IsWindow(self))
        return -1;
    --m_nModalDepth;
    // EndModalLoop cleared the flag for the level that ends here, so it is raised again if an
    // outer loop still runs: leaving level 2 gives depth 1 and true, leaving level 1 gives depth 0
    // and false.
    m_bContinueModal = m_nModalDepth > 0;
    return quit ? -1 : m_nModalResult;
}

BOOL CWnd::ContinueModal() { return m_bContinueModal; }

void CWnd::EndModalLoop(int nResult)
{
    // The loop does not stop here: it tests the flag after the current handler returns, then
    // answers m_nModalResult. The null window sends the wake-up message to the calling thread's
    // queue, so call this on the loop's own thread.
    m_nModalResult = nResult;
    m_bContinueModal = false;
    ::PostMessage(nullptr, WM_NULL, 0, 0);  // wake the loop
}
