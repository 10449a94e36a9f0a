// The process clock. Every timer of the process reads it: the window queues' timers, the multimedia
// timers (MMTimer.h) and the engine's clock thread. It is the steady clock, or a clock that tests
// install and advance by hand (CVirtualClock).
#pragma once

#include <atomic>
#include <cstdint>

class IUiClock {
public:
    virtual ~IUiClock() = default;
    virtual uint64_t NowMs() const = 0;
    // Microseconds; a clock that keeps only milliseconds answers whole milliseconds.
    virtual uint64_t NowUs() const { return NowMs() * 1000; }
};
// Installs the clock of the process; null: the steady clock. Clock threads and window queues wake to
// read the new clock.
void SetUiClock(IUiClock* clock);

// A clock that moves only when told. Installed, advancing it runs every deadline of the clock threads
// (ClockThread.h) up to the new time in the order of their deadlines, each with the clock standing at
// its deadline, and returns when they have run; then the window queues wake.
class CVirtualClock : public IUiClock {
public:
    uint64_t NowMs() const override { return m_nowUs.load() / 1000; }
    uint64_t NowUs() const override { return m_nowUs.load(); }
    void Advance(uint64_t ms) { AdvanceUs(ms * 1000); }
    void AdvanceUs(uint64_t us);

private:
    friend class CClockAccess;
    std::atomic<uint64_t> m_nowUs{1000000};
};

namespace sys {

// Time of the process clock since its start (the steady clock) or of the installed clock.
uint64_t ClockNowUs();
inline uint64_t ClockNowMs() { return ClockNowUs() / 1000; }
// True while a clock other than the steady one is installed.
bool HasTestClock();

// Called (on the thread that changed it) after the clock was replaced or advanced; the window
// queues use it to wake their loops. One listener; null removes it.
void SetClockListener(void (*listener)());

}  // namespace sys
