// The player's seek on a song with repeats: two parts of 8 staves (16 tracks), 96 bars of 4/4 whose
// 16-bar sections each repeat once, full of notes and controllers; each seek rebuilds the positions
// of both parts through their play orders. Goal in a Release build: under 1 ms.
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/MidiPlayer.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include "bench/playback/RepeatedSong.h"
#include "tests/midi/convert/SongScore.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kTracks = 16;
constexpr int kBars = 96;
constexpr int kNotesPerBar = 16;

void BM_PlayerSeekPerformanceWithRepeats(benchmark::State& state)
{
    song_score::SongScore s;
    if (!bench_playback::BuildRepeatedSong(s, kTracks, kBars)) {
        state.SkipWithError("the score did not build");
        return;
    }
    for (int p = 0; p < 2; ++p) {
        CMidiPart* part = s.MidiPart(p);
        for (int t = part->GetTrackCount() - kTracks / 2; t < part->GetTrackCount(); ++t)
            for (CMidiSystem* bar = part->GetFirstSystem(); bar; bar = bar->GetNext()) {
                CMidiMeasure* measure = bar->GetTrackMeasure(part->GetTrack(t));
                const int step = std::max(1, bar->GetLength() / kNotesPerBar);
                for (int i = 0; i < kNotesPerBar && measure; ++i)
                    measure->AddEvent(std::make_unique<CMidiNote>(s.midi.song.NewObjectId(), 48 + (i + t) % 36, 90, i * step, step / 2));
            }
    }
    CMidiPlayer player(&s.midi.song);
    const int end = player.PartPerformanceLength(0);
    if (end < 2 * s.MidiPart(0)->GetEndTick() - 1) {
        state.SkipWithError("the repeats did not unfold");
        return;
    }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> tick(0, end - 1);
    for (auto _ : state) {
        player.SeekPerformance(tick(random));
        benchmark::DoNotOptimize(player.GetScorePosition());
        state.PauseTiming();
        s.midi.hints.clear();
        state.ResumeTiming();
    }
    state.counters["performance ticks"] = end;
}
BENCHMARK(BM_PlayerSeekPerformanceWithRepeats)->Unit(benchmark::kMicrosecond);

}  // namespace
