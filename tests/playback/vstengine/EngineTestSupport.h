// What the render engine's tests share: the virtual clock with the mixer's sink chosen, and stepping
// the clock a millisecond at a time so that each block the timer hands over is rendered and taken by
// the mixer before the clock moves on.
#pragma once

#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "platform/sys/MMTimer.h"
#include "playback/vst/PlayerEngine.h"

#include <chrono>
#include <string>
#include <thread>

namespace enginetest {

// Waits until the render thread has finished the block it was handed.
inline void Settle(CPlayerEngine& engine) {
    while (!engine.GetWorker().WaitIdle(1000)) {
    }
}

class VirtualTime {
public:
    // sink: "null" or "wav:PATH"; it takes effect when the mixer next starts (the engine's Init).
    explicit VirtualTime(const std::string& sink = "null") {
        audio::SetAudioOutputForTests(sink);
        SetUiClock(&m_clock);
    }
    ~VirtualTime() {
        SetUiClock(nullptr);
        audio::SetAudioOutputForTests("");
    }
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    static DWORD Now() { return timeGetTime(); }

    // ms milliseconds, one at a time: each block rendered, then the mixer up to the clock.
    void Step(CPlayerEngine& engine, int ms) {
        for (int i = 0; i < ms; ++i) {
            m_clock.Advance(1);
            Settle(engine);
            audio::MixerSync();
        }
    }
    // Steps until the next block was rendered; answers the clock then (the block's time).
    DWORD StepToNextBlock(CPlayerEngine& engine, int limitMs = 200) {
        const uint64_t before = engine.GetWorker().CountRendered();
        for (int i = 0; i < limitMs; ++i) {
            Step(engine, 1);
            if (engine.GetWorker().CountRendered() != before) return Now();
        }
        return 0;
    }
    // Stops the block timer and lets the mixer play what is queued, so that shutting down finds no
    // buffer to wait for.
    void Finish(CPlayerEngine& engine) {
        engine.StopTimer();
        Step(engine, 250);
    }
    // Without waiting for the render thread.
    void AdvanceOnly(uint64_t ms) { m_clock.Advance(ms); }

private:
    CVirtualClock m_clock;
};

}  // namespace enginetest
