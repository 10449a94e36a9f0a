/*
 * Tells the process time and runs callbacks at deadlines of it, on threads that each keep a map
 * sorted by deadline. Scheduling, cancelling and changes of the installed clock happen under one
 * lock; Run sleeps until its first entry is due, then calls it with the lock released. A virtual
 * clock works in lockstep with the threads: it moves to one deadline, waits on the idle signal
 * until no thread has anything running or due, then moves on.
 */
#include "platform/sys/Clock.h"
#include "platform/sys/ClockThread.h"

#include <sys/prctl.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

// One lock for the clock and every clock thread's entries: a virtual clock's Advance looks at all of
// them at once. These live as long as the process: clock threads owned by other statics (a loaded
// engine's) may end after this library's statics are gone.
std::mutex& ClockLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
// Signalled whenever a clock thread finishes a callback or goes idle.
std::condition_variable& IdleSignal()
{
    static auto* cv = new std::condition_variable;
    return *cv;
}
std::vector<sys::CClockThread*>& ClockThreads()
{
    static auto* threads = new std::vector<sys::CClockThread*>;
    return *threads;
}

// Not owned: a clock must outlive its installation. Atomic because ClockNowUs reads it without
// taking the lock, which Run already holds when it asks.
std::atomic<IUiClock*> g_clock{nullptr};
std::atomic<void (*)()> g_listener{nullptr};

std::chrono::steady_clock::time_point SteadyStart()
{
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

void NotifyListener()
{
    if (auto listener = g_listener.load())
        listener();
}

}  // namespace

// Internals shared by the clock and the clock threads (all under ClockLock).
class CClockAccess {
public:
    static void WakeAll()
    {
        for (sys::CClockThread* t : ClockThreads())
            t->m_cv.notify_all();
    }
    // Earliest deadline of any clock thread, or UINT64_MAX.
    static uint64_t Earliest()
    {
        uint64_t best = UINT64_MAX;
        for (sys::CClockThread* t : ClockThreads())
            if (!t->m_entries.empty())
                best = std::min(best, t->m_entries.begin()->first.first);
        return best;
    }
    // A due entry counts as busy even before its thread has woken to take it; otherwise Step could
    // move on before the callback started.
    static bool AllIdle(uint64_t now)
    {
        for (sys::CClockThread* t : ClockThreads())
            if (t->m_running || t->DueLocked(now))
                return false;
        return true;
    }
    static void Step(std::unique_lock<std::mutex>& lock, CVirtualClock& clock, uint64_t to)
    {
        // An overdue deadline lies before the present time, and the clock must not go back for it.
        clock.m_nowUs = std::max(clock.m_nowUs.load(), to);
        WakeAll();
        // Waiting releases the lock, which the threads need to take their entries. Callbacks must
        // not advance the installed clock, as they would wait for themselves here.
        IdleSignal().wait(lock, [&] { return AllIdle(clock.m_nowUs.load()); });
    }
    static void Advance(CVirtualClock& clock, uint64_t us)
    {
        {
            std::unique_lock<std::mutex> lock(ClockLock());
            uint64_t target = clock.m_nowUs.load() + us;
            if (g_clock.load() != &clock) {
                clock.m_nowUs = target;
                return;
            }
            // Earliest is asked anew after each step, as callbacks and periods add deadlines. From
            // 1000000 with single entries at 1002000 and 1005000, advancing by 10000 steps to
            // 1002000, 1005000 and, after the loop, 1010000.
            for (;;) {
                uint64_t next = Earliest();
                if (next > target)
                    break;
                Step(lock, clock, next);
            }
            Step(lock, clock, target);
        }
        NotifyListener();
    }
};

void SetUiClock(IUiClock* clock)
{
    {
        // Run holds this lock from reading the time until it waits, so the change and the wake
        // cannot fall between the two and be missed.
        std::lock_guard<std::mutex> lock(ClockLock());
        g_clock = clock;
        CClockAccess::WakeAll();
    }
    NotifyListener();
}

void CVirtualClock::AdvanceUs(uint64_t us) { CClockAccess::Advance(*this, us); }

namespace sys {

uint64_t ClockNowUs()
{
    if (IUiClock* clock = g_clock.load())
        return clock->NowUs();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - SteadyStart()).count());
}

bool HasTestClock() { return g_clock.load() != nullptr; }

void SetClockListener(void (*listener)()) { g_listener = listener; }

// ---- clock threads ----

CClockThread::CClockThread(std::string name, bool realtime) : m_name(std::move(name))
{
    SteadyStart();
    {
        std::lock_guard<std::mutex> lock(ClockLock());
        ClockThreads().push_back(this);
    }
    m_thread = std::thread([this, realtime] { Run(realtime); });
}

CClockThread::~CClockThread()
{
    {
        std::unique_lock<std::mutex> lock(ClockLock());
        m_entries.clear();
        m_stop = true;
        m_cv.notify_all();
    }
    // Joined without the lock, which the thread needs to see m_stop and leave. It stays in the
    // list until then, so an advance still waits for its running callback.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(ClockLock());
    std::erase(ClockThreads(), this);
    IdleSignal().notify_all();
}

uint32_t CClockThread::Schedule(uint64_t deadlineUs, uint64_t periodUs, Callback fn)
{
    std::lock_guard<std::mutex> lock(ClockLock());
    uint32_t id = m_nextId++;
    if (m_nextId == 0)
        m_nextId = 1;
    // The rising order number keeps keys unique and runs equal deadlines in the order they were
    // queued.
    m_entries.emplace(Key{deadlineUs, m_order++}, Entry{id, periodUs, std::move(fn)});
    m_cv.notify_all();
    return id;
}

bool CClockThread::Cancel(uint32_t id)
{
    std::unique_lock<std::mutex> lock(ClockLock());
    bool found = false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.id == id) {
            m_entries.erase(it);
            found = true;
            break;
        }
    }
    // A running one-shot has already left the map, so only m_running shows it; a running periodic
    // entry is normally in both places.
    if (m_running == id) {
        found = true;
        if (!IsClockThread())
            IdleSignal().wait(lock, [&] { return m_running != id; });
    }
    IdleSignal().notify_all();
    return found;
}

uint64_t CClockThread::DeadlineOf(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(ClockLock());
    for (const auto& [key, entry] : m_entries)
        if (entry.id == id)
            return key.first;
    return 0;
}

bool CClockThread::DueLocked(uint64_t now) const { return !m_entries.empty() && m_entries.begin()->first.first <= now; }

void CClockThread::Run(bool realtime)
{
    if (realtime) {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 1;
        m_fifo = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    if (!m_fifo)
        prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);  // 1 us
    std::string short_name = m_name.substr(0, 15);
    pthread_setname_np(pthread_self(), short_name.c_str());

    std::unique_lock<std::mutex> lock(ClockLock());
    while (!m_stop) {
        uint64_t now = ClockNowUs();
        if (!DueLocked(now)) {
            IdleSignal().notify_all();
            // Deadlines beyond any steady time (hundreds of years) wait like an empty thread.
            if (m_entries.empty() || g_clock.load() || m_entries.begin()->first.first > (uint64_t{1} << 62))
                m_cv.wait(lock);
            else
                m_cv.wait_until(lock, SteadyStart() + std::chrono::microseconds(m_entries.begin()->first.first));
            continue;
        }
        auto node = m_entries.extract(m_entries.begin());
        Entry& entry = node.mapped();
        uint32_t id = entry.id;
        // A copy, because Cancel or the destructor may erase a periodic entry while its callback
        // runs without the lock.
        Callback fn = entry.fn;
        if (entry.periodUs > 0) {
            // Counted from the old deadline, not from now: a 1000 us period due at 5000 but run at
            // 7300 is overdue again for 6000 and 7000, runs for both, then waits for 8000.
            node.key() = Key{node.key().first + entry.periodUs, m_order++};
            m_entries.insert(std::move(node));
        }
        m_running = id;
        lock.unlock();
        fn();
        lock.lock();
        m_running = 0;
        IdleSignal().notify_all();
    }
    IdleSignal().notify_all();
}

}  // namespace sys
