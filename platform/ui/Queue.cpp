/*
 * Gives a thread its own message queue and keeps the table that turns window handles into window
 * data. Other threads hand work over with Post, PostInput or SendFrom, and the owning thread
 * collects it with Peek, or sleeps in Wait until Wake sets m_woken. Peek also makes the quit,
 * paint and timer messages on demand, once posted messages and input have nothing to offer. The
 * window table, the registry of queues and each queue have separate locks, and handlers run with
 * none of them held. Timers have no lock, so the timer calls and Wait belong on the queue's own
 * thread.
 */
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace ui {

namespace {
// Guards the map in Queues().
std::mutex g_queuesLock;
// Weak pointers keep the registry from holding an ended thread's queue alive. The map is a
// function static, so it exists whenever it is first asked for during start-up.
std::map<DWORD, std::weak_ptr<ThreadQueue>>& Queues()
{
    static std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
    return queues;
}
std::atomic<DWORD> g_nextThreadId{1};

// Closes the queue as its thread ends. Others may still hold the queue through shared pointers, so
// it has to be marked closed and not merely released.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~QueueHolder()
    {
        if (queue)
            queue->Close();
    }
};
thread_local QueueHolder t_queue;
}  // namespace

// ---- window table ----

WindowTable& WindowTable::Instance()
{
    static WindowTable table;
    return table;
}

// The handle holds the slot's generation in its upper 32 bits and index + 1 in the lower: index 4
// at generation 2 gives 0x0000000200000005. The + 1 keeps the lower half from being zero, which
// Find takes as no window. Both halves fit only where pointers have 64 bits.
HWND WindowTable::Add(std::unique_ptr<WindowData> data)
{
    std::lock_guard<std::mutex> lock(m_lock);
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    auto value = (static_cast<uint64_t>(slot.generation) << 32) | (static_cast<uint64_t>(index) + 1);
    HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
    data->hwnd = hwnd;
    slot.data = std::move(data);
    return hwnd;
}

// Once slot 4 has moved on to generation 3, the old handle 0x0000000200000005 no longer matches
// and gives null. The lock covers only the lookup: the pointer returned is good until Remove is
// called for the window. A window being destroyed is still found here, unlike in QueueOf.
WindowData* WindowTable::Find(HWND hwnd)
{
    auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
    uint64_t index = (value & 0xFFFFFFFFu);
    if (index == 0)
        return nullptr;
    --index;
    auto generation = static_cast<uint32_t>(value >> 32);
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= m_slots.size() || m_slots[index].generation != generation)
        return nullptr;
    return m_slots[index].data.get();
}

// Returns a shared pointer, so the queue outlives the lookup even if the window or its thread goes
// away. A window being destroyed counts as gone, which stops ProcessSent from delivering to it.
std::shared_ptr<ThreadQueue> WindowTable::QueueOf(HWND hwnd)
{
    auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
    uint64_t index = (value & 0xFFFFFFFFu);
    if (index == 0)
        return nullptr;
    --index;
    auto generation = static_cast<uint32_t>(value >> 32);
    std::lock_guard<std::mutex> lock(m_lock);
    if (index >= m_slots.size() || m_slots[index].generation != generation || !m_slots[index].data ||
        m_slots[index].data->destroying)
        return nullptr;
    return m_slots[index].data->queue;
}

void WindowTable::Remove(HWND hwnd)
{
    // Declared outside the locked block so that the window data is destroyed after m_lock is
    // released; a destructor that came back to the table would otherwise deadlock.
    std::unique_ptr<WindowData> dead;
    {
        auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(hwnd));
        // A null handle wraps to the largest index and fails the range check. The generation is
        // not compared, so callers must pass the handle of a window still in the table.
        uint64_t index = (value & 0xFFFFFFFFu) - 1;
        std::lock_guard<std::mutex> lock(m_lock);
        if (index >= m_slots.size())
            return;
        Slot& slot = m_slots[index];
        dead = std::move(slot.data);
        // A slot whose generation would wrap is retired rather than reused.
        if (++slot.generation != 0)
            m_free.push_back(static_cast<uint32_t>(index));
    }
}

// A null queue selects the top-level windows of all threads. The order is that of the slots, which
// are reused, so it says nothing about age or stacking.
std::vector<HWND> WindowTable::TopLevels(const ThreadQueue* queue)
{
    std::vector<HWND> result;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const Slot& slot : m_slots)
        if (slot.data && !slot.data->parent && (!queue || slot.data->queue.get() == queue))
            result.push_back(slot.data->hwnd);
    return result;
}

// ---- clock ----

uint64_t NowMs() { return sys::ClockNowMs(); }

bool HasTestClock() { return sys::HasTestClock(); }

// Strong references are collected first and woken after g_queuesLock is released, because Wake
// takes each queue's own lock and may call the display.
void WakeAllQueues()
{
    std::vector<std::shared_ptr<ThreadQueue>> queues;
    {
        std::lock_guard<std::mutex> lock(g_queuesLock);
        for (auto& [id, weak] : Queues())
            if (auto q = weak.lock())
                queues.push_back(q);
    }
    for (auto& q : queues)
        q->Wake();
}

// ---- queues ----

ThreadQueue::ThreadQueue() : m_threadId(g_nextThreadId++) {}

ThreadQueue::~ThreadQueue() = default;

// The queue is made on the thread's first call and registered under its id, which is how
// FromThreadId finds it.
std::shared_ptr<ThreadQueue> ThreadQueue::Current()
{
    if (!t_queue.queue) {
        t_queue.queue = std::make_shared<ThreadQueue>();
        std::lock_guard<std::mutex> lock(g_queuesLock);
        Queues()[t_queue.queue->m_threadId] = t_queue.queue;
    }
    return t_queue.queue;
}

// Null for an id that was never given out and for a thread whose queue has closed.
std::shared_ptr<ThreadQueue> ThreadQueue::FromThreadId(DWORD id)
{
    std::lock_guard<std::mutex> lock(g_queuesLock);
    auto it = Queues().find(id);
    return it == Queues().end() ? nullptr : it->second.lock();
}

// False when the queue is closed or already holds kPostedMessageLimit messages. Wake takes m_lock
// itself, so it must come after the inner block has released it.
bool ThreadQueue::Post(const MSG& msg)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed || m_posted.size() >= kPostedMessageLimit)
            return false;
        m_posted.push_back(msg);
    }
    Wake();
    return true;
}

// Input has no limit, and on a closed queue it is dropped without notice.
void ThreadQueue::PostInput(const MSG& msg)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed)
            return;
        m_input.push_back(msg);
    }
    Wake();
}

// Goes ahead of other waiting input, but Peek still hands out posted messages before it.
void ThreadQueue::PostInputFirst(const MSG& msg)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed)
            return;
        m_input.push_front(msg);
    }
    Wake();
}

// Quitting is a flag, not a queued message: Peek reports it after what was posted earlier, and a
// second call before then only replaces the code.
void ThreadQueue::PostQuit(int code)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_quit = true;
        m_quitCode = code;
    }
    Wake();
}

// Setting m_closed and taking m_sent under one lock leaves no sender stranded: an item queued
// earlier is in pending and gets marked done, while a later SendFrom sees m_closed and returns 0.
void ThreadQueue::Close()
{
    std::deque<SentItem> pending;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_closed = true;
        pending.swap(m_sent);
        m_posted.clear();
        m_input.clear();
    }
    for (SentItem& item : pending) {
        item.state->done = true;
        if (item.state->sender)
            item.state->sender->Wake();
    }
    std::lock_guard<std::mutex> lock(g_queuesLock);
    Queues().erase(m_threadId);
}

bool ThreadQueue::IsClosed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_closed;
}

// Runs on the sender's thread, with this as the receiving queue. Sending to one's own queue works
// too, since the loop below then runs the item itself.
LRESULT ThreadQueue::SendFrom(SentItem item)
{
    std::shared_ptr<ThreadQueue> self = Current();
    auto state = std::make_shared<SendState>();
    state->sender = self;
    item.state = state;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_closed)
            return 0;
        m_sent.push_back(std::move(item));
    }
    Wake();
    // While waiting, answer what others send to this thread, so that two threads sending to each
    // other do not wait for ever.
    while (!state->done) {
        if (!self->ProcessSent()) {
            std::unique_lock<std::mutex> lock(self->m_lock);
            // The wait gives up after 50 ms and the loop looks again. Clearing m_woken afterwards
            // loses no posted message, because Wait checks for messages before it sleeps.
            self->m_cv.wait_for(lock, std::chrono::milliseconds(50),
                                [&] { return state->done || !self->m_sent.empty() || self->m_woken; });
            self->m_woken = false;
        }
    }
    // Only an item that is a function stores an error here; an exception from a window's handler
    // is dealt with on the receiving thread.
    if (state->error)
        std::rethrow_exception(state->error);
    return state->result;
}

// Takes one item at a time and runs it unlocked, so a handler may send messages itself or re-enter
// this method, which then continues with the next item.
bool ThreadQueue::ProcessSent()
{
    bool any = false;
    for (;;) {
        SentItem item;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_sent.empty())
                return any;
            item = std::move(m_sent.front());
            m_sent.pop_front();
        }
        any = true;
        // Stays 0 for a function, for a window that is gone or belongs to another queue, and for a
        // handler that throws.
        LRESULT result = 0;
        if (item.function) {
            try {
                item.function();
            } catch (...) {
                item.state->error = std::current_exception();
            }
        } else if (WindowTable::Instance().QueueOf(item.msg.hwnd).get() == this) {
            try {
                result = DeliverMessage(item.msg.hwnd, item.msg.message, item.msg.wParam, item.msg.lParam);
            } catch (...) {
                if (CWinThread* thread = AfxGetThread())
                    thread->ProcessWndProcException(std::current_exception(), &item.msg);
            }
        }
        // The result must be stored before done is set, since the sender reads it as soon as it
        // sees done.
        item.state->result = result;
        std::shared_ptr<ThreadQueue> sender = item.state->sender;
        item.state->done = true;
        if (sender)
            sender->Wake();
    }
}

// Both sleepers need waking: SendFrom waits on m_cv even on the display's thread, while Wait there
// sleeps in the display. Setting m_woken under the lock keeps a wake from slipping in between a
// waiter's check and its sleep.
void ThreadQueue::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_woken = true;
    }
    m_cv.notify_all();
    if (bindDisplay)
        Display()->Wake();
}

// A limited filter passes paint and timer messages for all windows, and others only for
// filter.window and its descendants. Messages without a window are held back.
bool ThreadQueue::Allows(const MessageFilter& filter, const MSG& msg)
{
    if (!filter.limited)
        return true;
    if (msg.message == WM_PAINT || msg.message == WM_TIMER)
        return true;
    return filter.window && msg.hwnd && IsDescendantOrSelf(filter.window, msg.hwnd);
}

void ThreadQueue::PullDisplayEvents()
{
    if (!bindDisplay)
        return;
    display::Event event;
    while (Display()->PollEvent(&event))
        TranslateDisplayEvent(event);
}

namespace {

bool IsButtonPress(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

}  // namespace

// A press is checked against its window when the display event becomes a message, but all the
// events waiting on the display become messages at once. A second press read with the first
// would then still reach a window that the first one's handler disabled by opening a modal
// dialog, and open the dialog twice. Such presses go here, as the display's press on a disabled
// window does.
void ThreadQueue::DropPressesOnDisabledWindows()
{
    // The windows are gathered under the lock, checked without it, and the presses removed under
    // it again. There is one beep however many presses go.
    std::vector<HWND> pressed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const MSG& msg : m_input)
            if (IsButtonPress(msg.message)) pressed.push_back(msg.hwnd);
    }
    if (pressed.empty())
        return;
    std::vector<HWND> disabled;
    for (HWND hwnd : pressed)
        if (!IsEnabledWithParents(hwnd)) disabled.push_back(hwnd);
    if (disabled.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::erase_if(m_input, [&](const MSG& msg) {
            return IsButtonPress(msg.message) && std::find(disabled.begin(), disabled.end(), msg.hwnd) != disabled.end();
        });
    }
    MessageBeep(0);
}

// Even with remove false this runs sent messages and pulls display events, so handlers may run and
// windows may change during a mere look. Messages the filter refuses keep their place.
bool ThreadQueue::Peek(MSG* out, const MessageFilter& filter, bool remove)
{
    ProcessSent();
    PullDisplayEvents();
    DropPressesOnDisabledWindows();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto* list : {&m_posted, &m_input}) {
            for (auto it = list->begin(); it != list->end(); ++it) {
                if (!Allows(filter, *it))
                    continue;
                *out = *it;
                if (remove)
                    list->erase(it);
                goto found;
            }
        }
        // A limited filter leaves the quit flag set, so that an unlimited Peek still finds it
        // later.
        if (m_quit && !filter.limited) {
            *out = MSG();
            out->message = WM_QUIT;
            out->wParam = static_cast<WPARAM>(m_quitCode);
            if (remove)
                m_quit = false;
            return true;
        }
    }
    // Timers come last: while a window of this queue needs painting, none is reported.
    if (TakePaint(out, filter, remove))
        return true;
    return TakeTimer(out, filter, remove);
found:
    // The jump has left the locked block, so NoteInputMessage runs unlocked. Messages only looked
    // at are not noted, or they would be noted again when taken.
    if (remove && out->message >= WM_KEYFIRST && out->message <= WM_MOUSELAST)
        NoteInputMessage(*this, *out);
    return true;
}

bool ThreadQueue::HasMessages(const MessageFilter& filter)
{
    MSG msg;
    return Peek(&msg, filter, false);
}

namespace {
// The first window below (and including) hwnd, parents first, that needs painting.
HWND FindPaint(HWND hwnd)
{
    WindowData* w = WindowTable::Instance().Find(hwnd);
    // A window that is hidden or has redraw off keeps its whole subtree from painting.
    if (!w || !(w->style & WS_VISIBLE) || !w->redraw)
        return nullptr;
    if (!w->update.IsRectEmpty() || w->ncDirty)
        return hwnd;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND found = FindPaint(*it))
            return found;
    return nullptr;
}
}  // namespace

// Nothing is marked as painted here. The same window is reported again until its update area is
// empty and ncDirty is clear, so its handler must see to both.
bool ThreadQueue::TakePaint(MSG* out, const MessageFilter& filter, bool)
{
    (void)filter;
    for (HWND top : WindowTable::Instance().TopLevels(this)) {
        if (HWND h = FindPaint(top)) {
            *out = MSG();
            out->hwnd = h;
            out->message = WM_PAINT;
            out->time = static_cast<DWORD>(NowMs());
            return true;
        }
    }
    return false;
}

// Picks the timer longest overdue; on a tie the one earlier in m_timers wins. With an interval of
// 100, a timer due at 1000 but taken at 1350 is next due at 1450. An interval of 0 counts as 1, so
// the timer is not due again within the same millisecond.
bool ThreadQueue::TakeTimer(MSG* out, const MessageFilter& filter, bool remove)
{
    uint64_t now = NowMs();
    Timer* best = nullptr;
    for (Timer& t : m_timers) {
        if (t.due > now)
            continue;
        MSG probe;
        probe.hwnd = t.hwnd;
        probe.message = WM_TIMER;
        if (!Allows(filter, probe))
            continue;
        if (!best || t.due < best->due)
            best = &t;
    }
    if (!best)
        return false;
    *out = MSG();
    out->hwnd = best->hwnd;
    out->message = WM_TIMER;
    out->wParam = best->id;
    out->lParam = reinterpret_cast<LPARAM>(best->proc);
    out->time = static_cast<DWORD>(now);
    // One message however late the timer is: the next one is due a whole interval from now.
    if (remove)
        best->due = now + std::max<UINT>(best->interval, 1);
    return true;
}

// May return with nothing to take, so callers peek again and loop.
void ThreadQueue::Wait(const MessageFilter& filter)
{
    if (HasMessages(filter))
        return;
    // Sleeps no longer than the nearest timer: at 1000, timers due at 1500 and 1200 give 200 ms.
    // Without timers, or with a test clock, there is no limit, and a change of the test clock has
    // to wake the queue.
    std::optional<std::chrono::milliseconds> timeout;
    if (!HasTestClock()) {
        uint64_t now = NowMs();
        for (const Timer& t : m_timers) {
            auto left = std::chrono::milliseconds(t.due > now ? t.due - now : 0);
            if (!timeout || left < *timeout)
                timeout = left;
        }
    }
    if (bindDisplay) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Catches a wake that came after HasMessages looked, which would otherwise be slept
            // through.
            if (m_woken) {
                m_woken = false;
                return;
            }
        }
        Display()->Wait(timeout);
        std::lock_guard<std::mutex> lock(m_lock);
        m_woken = false;
        return;
    }
    std::unique_lock<std::mutex> lock(m_lock);
    auto ready = [&] { return m_woken; };
    if (timeout)
        m_cv.wait_for(lock, *timeout, ready);
    else
        m_cv.wait(lock, ready);
    m_woken = false;
}

// Setting a timer with the same window and id again replaces its interval and procedure and
// restarts it. The returned id is the one KillTimer needs, above all when it was assigned here.
UINT_PTR ThreadQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC proc)
{
    if (!hwnd && id == 0) {
        // A timer without a window gets its own id.
        static std::atomic<UINT_PTR> next{0x7F00};
        id = next++;
    }
    uint64_t due = NowMs() + std::max<UINT>(interval, 1);
    for (Timer& t : m_timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.interval = interval;
            t.due = due;
            t.proc = proc;
            return id;
        }
    }
    m_timers.push_back({hwnd, id, interval, due, proc});
    return id;
}

// WM_TIMER is made only when TakeTimer finds a timer due, so a killed timer leaves no message of
// its own in the queue.
bool ThreadQueue::KillTimer(HWND hwnd, UINT_PTR id)
{
    auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

void ThreadQueue::KillTimers(HWND hwnd)
{
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace ui

// The queues wake to read the clock when it is replaced or advanced.
namespace {
// The variable exists only so that the listener is registered during static initialisation.
// Without it, Wait under a test clock would sleep on after the clock had passed a timer's due
// time.
const bool g_clockListener = (sys::SetClockListener(&ui::WakeAllQueues), true);
}
