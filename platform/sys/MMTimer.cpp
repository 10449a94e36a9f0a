/*
 * Offers the Windows multimedia timer calls on top of one shared real-time clock thread, started
 * when a timer is first set or killed. Timer ids are the entry ids of that thread, so setting a
 * timer schedules an entry and killing it cancels the entry. The period calls only keep counts,
 * under a lock of their own.
 */
#include "platform/sys/MMTimer.h"

#include "platform/sys/Clock.h"
#include "platform/sys/ClockThread.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;
constexpr MMRESULT kInvalidParam = 11;  // MMSYSERR_INVALPARAM

sys::CClockThread& TimerThread()
{
    static sys::CClockThread thread("mmtimer", true);
    return thread;
}

std::mutex g_periodLock;
unsigned g_periods[64] = {};  // open timeBeginPeriod calls per period (1..63 ms; longer ones counted in [0])

unsigned& PeriodSlot(UINT period) { return g_periods[period < 64 ? period : 0]; }

}  // namespace

MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc)
{
    if (!ptc)
        return TIMERR_NOCANDO;
    if (cbtc != sizeof(TIMECAPS))
        return TIMERR_STRUCT;
    ptc->wPeriodMin = kPeriodMin;
    ptc->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT uPeriod)
{
    if (uPeriod < kPeriodMin || uPeriod > kPeriodMax)
        return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> lock(g_periodLock);
    ++PeriodSlot(uPeriod);
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT uPeriod)
{
    if (uPeriod < kPeriodMin || uPeriod > kPeriodMax)
        return TIMERR_NOCANDO;
    std::lock_guard<std::mutex> lock(g_periodLock);
    unsigned& open = PeriodSlot(uPeriod);
    if (open == 0)
        return TIMERR_NOCANDO;
    --open;
    return TIMERR_NOERROR;
}

DWORD timeGetTime() { return static_cast<DWORD>(sys::ClockNowMs()); }

UINT timeSetEvent(UINT uDelay, UINT /*uResolution*/, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent)
{
    if (!fptc || uDelay < kPeriodMin || uDelay > kPeriodMax)
        return 0;
    if (fuEvent & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))
        return 0;
    uint64_t delayUs = static_cast<uint64_t>(uDelay) * 1000;
    // A uDelay of 20 with TIME_PERIODIC gives a period of 20000 us; a period of 0 makes the entry
    // run once.
    uint64_t period = (fuEvent & TIME_PERIODIC) ? delayUs : 0;
    // The id is known only once scheduled; the callback reads it from a shared cell.
    auto id = std::make_shared<std::atomic<UINT>>(0);
    // Fetched before the time is read, so that starting the thread on first use does not eat into
    // the delay.
    sys::CClockThread& thread = TimerThread();
    UINT got = thread.Schedule(sys::ClockNowUs() + delayUs, period,
                               [id, fptc, dwUser] { fptc(id->load(), 0, dwUser, 0, 0); });
    id->store(got);
    return got;
}

MMRESULT timeKillEvent(UINT uTimerID)
{
    if (uTimerID == 0)
        return kInvalidParam;
    // A one-shot that has already finished has no entry left, so killing it answers kInvalidParam
    // like an unknown id.
    return TimerThread().Cancel(uTimerID) ? TIMERR_NOERROR : kInvalidParam;
}
