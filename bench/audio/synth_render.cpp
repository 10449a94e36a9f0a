// The built-in synthesizer rendering a 243 s stream into the null sink on the virtual clock: two
// voices of eighths (a melody on a piano, a bass line on a second channel), 120 bars at 120 bpm,
// then 3 s of decay. Reported: wall time and the speed against real time (x_realtime); the
// sound font is loaded before the measurement.
#include "platform/audio/AudioTest.h"
#include "platform/audio/MMSystem.h"
#include "platform/sys/Clock.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kBars = 120;
constexpr int kEighthMs = 250;  // 120 bpm
constexpr int kTailMs = 3000;
constexpr double kStreamSeconds = (kBars * 8 * kEighthMs + kTailMs) / 1000.0;

// The note of a voice at an eighth: a scale walk for the melody, a broken fifth for the bass.
int Note(int voice, int eighth)
{
    static const int scale[] = {60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62};
    return voice == 0 ? scale[eighth % 14] : (eighth % 2 ? 43 : 36) + 5 * ((eighth / 8) % 2);
}

void SynthRender243s(benchmark::State& state)
{
    CVirtualClock clock;
    SetUiClock(&clock);
    audio::SetAudioOutputForTests("null");
    // The sound font loads once, at the first open: not part of the rendering measured.
    HMIDIOUT warm = nullptr;
    if (midiOutOpen(&warm, 0, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR)
        midiOutClose(warm);
    for (auto _ : state) {
        HMIDIOUT out = nullptr;
        if (midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
            state.SkipWithError("the synthesizer did not open (sound font missing?)");
            break;
        }
        uint64_t startUs = clock.NowMs() * 1000;
        midiOutShortMsgAt(out, 0x0000C0, startUs);  // melody: piano
        midiOutShortMsgAt(out, 0x0021C1, startUs);  // bass: finger bass
        for (int e = 0; e < kBars * 8; ++e) {
            uint64_t at = startUs + static_cast<uint64_t>(e) * kEighthMs * 1000;
            for (int v = 0; v < 2; ++v) {
                if (e > 0)
                    midiOutShortMsgAt(out, static_cast<DWORD>(0x80 | v | Note(v, e - 1) << 8), at);
                midiOutShortMsgAt(out, static_cast<DWORD>(0x90 | v | Note(v, e) << 8 | 90 << 16), at);
            }
            clock.Advance(kEighthMs);
            audio::MixerSync();
        }
        uint64_t end = startUs + static_cast<uint64_t>(kBars) * 8 * kEighthMs * 1000;
        for (int v = 0; v < 2; ++v)
            midiOutShortMsgAt(out, static_cast<DWORD>(0x80 | v | Note(v, kBars * 8 - 1) << 8), end);
        clock.Advance(kTailMs);
        audio::MixerSync();
        midiOutClose(out);
    }
    state.counters["x_realtime"] = benchmark::Counter(kStreamSeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    audio::SetAudioOutputForTests("");
    SetUiClock(nullptr);
}
BENCHMARK(SynthRender243s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
