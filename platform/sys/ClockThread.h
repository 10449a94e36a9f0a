// Threads that run callbacks at absolute deadlines of the process clock (Clock.h). The multimedia
// timers run on one; the engine has its own.
//
// On the steady clock a thread sleeps until its earliest deadline (asking for SCHED_FIFO when it is
// a real-time thread and the system allows it, else for 1 us of timer slack). On a virtual clock
// nothing runs until the clock reaches the deadline: CVirtualClock::Advance steps through the
// deadlines of all clock threads in order and waits for each to run. Deadlines that are already due
// when scheduled run at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>

class CClockAccess;

namespace sys {

class CClockThread {
public:
    using Callback = std::function<void()>;

    explicit CClockThread(std::string name, bool realtime = false);
    // Drops every entry (waiting for a running one) and ends the thread. Never from its own callback.
    ~CClockThread();
    CClockThread(const CClockThread&) = delete;
    CClockThread& operator=(const CClockThread&) = delete;

    // Runs fn at deadlineUs of the process clock and, with a period, again at every deadlineUs + k x
    // periodUs (a late run does not move the later deadlines). Answers the entry's id, never 0.
    uint32_t Schedule(uint64_t deadlineUs, uint64_t periodUs, Callback fn);
    // Removes the entry; answers false when there is none. When its callback is running on the
    // clock thread, returns after the callback (at once when called from that callback).
    bool Cancel(uint32_t id);
    // The deadline of the entry, or 0 when there is none.
    uint64_t DeadlineOf(uint32_t id) const;
    bool IsClockThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // True when the thread runs under SCHED_FIFO.
    bool IsRealtime() const { return m_fifo; }
    const std::string& Name() const { return m_name; }

private:
    friend class ::CClockAccess;
    struct Entry {
        uint32_t id;
        uint64_t periodUs;
        Callback fn;
    };
    using Key = std::pair<uint64_t, uint64_t>;  // deadline, order of scheduling

    void Run(bool realtime);
    bool DueLocked(uint64_t now) const;

    std::string m_name;
    std::map<Key, Entry> m_entries;
    uint64_t m_order = 0;
    uint32_t m_nextId = 1;
    uint32_t m_running = 0;
    bool m_stop = false;
    std::atomic<bool> m_fifo{false};
    std::condition_variable m_cv;  // wakes the thread (under the clocks' common lock)
    std::thread m_thread;
};

}  // namespace sys
