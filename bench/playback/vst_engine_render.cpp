// A stream of timed short messages rendered through the VST render engine and Debian's Kars plug-in
// offline: the virtual clock moves on as soon as the block handed over is rendered, stopping at
// each message's time to queue it with QueueShortMsg, and the wave output plays into the mixer's
// null sink. Blocks are rendered on the benchmark's thread (BM_PianoThroughKars), or handed to the
// render thread by the benchmark (BM_PianoThroughKarsOnTheRenderThread) or by the block timer's
// ticks (BM_PianoThroughKarsOnTheBlockTimer). Reported: wall time of the whole stream plus 3 s of
// tail, the speed against real time (x_realtime), the stream's length (song_s), the note-ons
// queued, and the blocks rendered against those due (a dropped block would show here).
//
//   bench_vst_engine_render [benchmark flags] SCHEDULE
//
// SCHEDULE: one message a line, "MILLISECONDS HEX" (vst_engine_render.sh writes it from piano.mid).
#include "platform/audio/AudioTest.h"
#include "platform/sys/Clock.h"
#include "platform/sys/MMTimer.h"
#include "playback/vst/PlayerEngine.h"
#include "playback/vst/VstHost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr int kTailMs = 3000;

std::vector<std::pair<uint64_t, uint32_t>> g_schedule;  // ms from the start, short message

class KarsHost : public CVstHost {
public:
    bool LoadPlugins() override {
        auto* plugin = new CVstPlugin;
        return AddPlugin(plugin) && plugin->Load(kKars);
    }
    intptr_t OnVersion(CVstEffect*) override { return kVstVersion; }
    intptr_t OnGetSampleRate(CVstEffect*) override { return 44100; }
    intptr_t OnGetBlockSize(CVstEffect*) override { return 4410; }
};

// Who renders each block: the benchmark's own thread, the render thread handed each block by the
// benchmark, or the render thread handed blocks by the block timer (its ticks every 2 ms).
enum class Blocks { kOffline, kRenderThread, kBlockTimer };

// One play of the schedule and its tail.
void PlaySchedule(benchmark::State& state, Blocks mode) {
    struct stat info {};
    if (stat(kKars, &info) != 0) {
        state.SkipWithError("plug-in not installed: /usr/lib/vst/Kars-vst.so");
        return;
    }
    CVirtualClock clock;
    SetUiClock(&clock);
    audio::SetAudioOutputForTests("null");
    const uint64_t songMs = g_schedule.back().first;
    uint64_t playedMs = 0, blocks = 0, due = 0, noteOns = 0;
    for (auto _ : state) {
        KarsHost host;
        if (!host.Start()) {
            state.SkipWithError("Kars did not start");
            break;
        }
        CPlayerEngine& engine = host.GetEngine();
        if (mode == Blocks::kBlockTimer)
            engine.StartTimer();
        else
            engine.SetOffline(true);
        const uint64_t start = clock.NowMs();
        uint64_t at = 0;  // ms since the start
        const auto advanceTo = [&](uint64_t t) {
            if (t > at) clock.Advance(t - at);
            at = std::max(at, t);
        };
        size_t next = 0;
        // The block timer hands its first block 22 ms after it starts (the tick after a whole
        // period), then one every 20 ms: the clock moves to each message's time, then on to the
        // block, and waits for it.
        uint64_t count = 0;
        uint64_t rendered = 0;  // on this thread
        for (uint64_t block = 22; block <= songMs + kTailMs; block += 20, ++count) {
            for (; next < g_schedule.size() && g_schedule[next].first <= block; ++next) {
                advanceTo(g_schedule[next].first);
                const uint32_t msg = g_schedule[next].second;
                engine.QueueShortMsg(msg);
                noteOns += (msg & 0xF0) == 0x90 && (msg >> 16 & 0x7F) != 0;
            }
            advanceTo(block);
            if (mode == Blocks::kOffline) {
                engine.Render(engine.GetSilentInputs(), 882, 2, timeGetTime());
                ++rendered;
            } else {
                if (mode == Blocks::kRenderThread) engine.RenderAsync(20, timeGetTime());
                engine.GetWorker().WaitIdle(1000);
            }
            if (count % 5 == 0) audio::MixerSync();
        }
        playedMs += clock.NowMs() - start;
        blocks += rendered + engine.GetWorker().CountRendered();
        due += count;
        engine.StopTimer();
        clock.Advance(250);  // the queued sound plays out, so stopping waits for nothing
        audio::MixerSync();
        host.Stop();
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(playedMs) / 1000.0, benchmark::Counter::kIsRate);
    state.counters["song_s"] = static_cast<double>(songMs + kTailMs) / 1000.0;
    state.counters["note_ons"] = static_cast<double>(noteOns) / static_cast<double>(state.iterations());
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["blocks_due"] = static_cast<double>(due);
    audio::SetAudioOutputForTests("");
    SetUiClock(nullptr);
}

// Offline: each block rendered on the benchmark's thread as soon as the previous one is done.
void BM_PianoThroughKars(benchmark::State& state) { PlaySchedule(state, Blocks::kOffline); }
BENCHMARK(BM_PianoThroughKars)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same through the render thread: two thread switches a block are part of the cost.
void BM_PianoThroughKarsOnTheRenderThread(benchmark::State& state) { PlaySchedule(state, Blocks::kRenderThread); }
BENCHMARK(BM_PianoThroughKarsOnTheRenderThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// On the block timer: its ten ticks a block on the virtual clock are part of the cost too.
void BM_PianoThroughKarsOnTheBlockTimer(benchmark::State& state) { PlaySchedule(state, Blocks::kBlockTimer); }
BENCHMARK(BM_PianoThroughKarsOnTheBlockTimer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [benchmark flags] SCHEDULE\n", argv[0]);
        return 2;
    }
    FILE* file = std::fopen(argv[1], "r");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 2;
    }
    unsigned long long ms = 0;
    unsigned msg = 0;
    while (std::fscanf(file, "%llu %x", &ms, &msg) == 2) g_schedule.emplace_back(ms, msg);
    std::fclose(file);
    if (g_schedule.empty()) {
        std::fprintf(stderr, "%s: no messages in %s\n", argv[0], argv[1]);
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
