// The multimedia timers and timeGetTime, on the process clock (Clock.h). Timer callbacks run on one
// clock thread of the process (real-time where the system allows) at absolute deadlines: a periodic
// timer set at t with delay d runs at t + d, t + 2d, ... however late each run was.
#pragma once

#include "platform/core/Types.h"

using MMRESULT = UINT;

constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
constexpr MMRESULT TIMERR_STRUCT = 129;

// fuEvent of timeSetEvent: one run or periodic; callbacks are functions (TIME_CALLBACK_FUNCTION).
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;
constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;
constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;
constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
using LPTIMECAPS = TIMECAPS*;

// uMsg is 0, dw1 and dw2 are 0.
using LPTIMECALLBACK = void (*)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// Periods of 1 ms to 1000000 ms. TIMERR_NOCANDO without a record, TIMERR_STRUCT for a wrong size.
MMRESULT timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc);
// Counted; timers run at their deadlines whatever the period asked. TIMERR_NOCANDO outside the
// range, and for an end without its begin.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
// Milliseconds of the process clock, wrapping at 2^32.
DWORD timeGetTime();
// Calls fptc(id, 0, dwUser, 0, 0) uDelay ms from now (and every uDelay ms with TIME_PERIODIC).
// Answers the timer's id, or 0 for a delay outside the device's periods, a null callback or an
// event callback (unsupported).
UINT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent);
// Removes the timer; returns after its callback when one is running (at once inside it).
// MMSYSERR_INVALPARAM (11) for an unknown id.
MMRESULT timeKillEvent(UINT uTimerID);
