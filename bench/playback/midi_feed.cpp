// Playback feeding: one refill of 2048 records from a 16-track song of 100,000 events (the engine
// has taken the previous 2048), and a seek of the feeder's iterator to a performance tick in a song
// with repeats (every 16-bar section played twice). Goals in a Release build: each under 1 ms.
#include "midi/model/MidiIterator.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "playback/MidiFeeder.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

#include "bench/playback/RepeatedSong.h"
#include "tests/midi/convert/SongScore.h"
#include "tests/playback/RecordingEngine.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int kTracks = 16;
constexpr int kEvents = 100000;
constexpr int kRefill = 2048;

struct Player : IMidiFeederOwner {
    CMidi* GetSong() const override { return song; }
    int GetOffset() const override { return 0; }
    bool IsRecordingMode() const override { return false; }
    bool IsShuttleMode() const override { return false; }
    int GetPerformanceTick() const override { return 0; }
    int GetRangeEndPerformance() const override { return -1; }
    bool IsLoopOn() const override { return false; }
    int MoveToRangeStart() override { return 0; }
    void OnRefill() override {}
    int GetPartPosition(int) const override { return 0; }
    void SetPartPosition(int, int) override {}
    void SetScorePosition(int) override {}
    bool IsTempoOverridden() const override { return false; }
    void SetTempoCopy(int) override {}
    void SendHighlight(const tagMidiPosition&, bool) override {}
    void GoToTime(int) override {}
    CMidi* song = nullptr;
};

// Fills the tracks' measures with notes (with lengths, so note-offs follow) and controllers, one
// controller after every two notes, spread evenly over the part: kEvents events in all.
void FillTracks(midi_test::TestMidiDocument& doc, CMidiPart* part, const std::vector<CMidiTrack*>& tracks)
{
    const int perTrack = kEvents / static_cast<int>(tracks.size());
    const int steps = perTrack * 3 / 5;  // two notes (four events) and a controller every three steps
    const int length = part->GetEndTick();
    for (size_t t = 0; t < tracks.size(); ++t) {
        CMidiInstrument* piano = doc.instruments.CreateInstrument();
        piano->SetChannel(static_cast<BYTE>(t % 16));
        for (int i = 0; i < steps; ++i) {
            const int tick = static_cast<int>(static_cast<long long>(i) * length / steps);
            CMidiMeasure* measure = tracks[t]->GetMeasureAt(tick, false);
            const int position = tick - measure->GetSystem()->GetStartTick();
            if (i % 3 == 2) {
                auto control = std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, i % 128);
                control->SetInstrument(piano);
                control->SetPositions(position, position);
                measure->AddEvent(std::move(control));
                continue;
            }
            auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), 48 + i % 36, 90, position, std::min(60, measure->GetLength() - position - 1));
            note->SetNoteInstrument(piano);
            measure->AddEvent(std::move(note));
        }
    }
}

void BM_FeederRefill2048(benchmark::State& state)
{
    midi_test::TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(kTracks - 1, 1000);
    std::vector<CMidiTrack*> tracks;
    for (int t = 0; t < part->GetTrackCount(); ++t) tracks.push_back(part->GetTrack(t));
    FillTracks(doc, part, tracks);
    playback_test::RecordingEngine engine;
    engine.capacity = kRefill;
    Player player;
    player.song = &doc.song;
    CMidiFeeder feeder(&player);
    feeder.Prepare();
    long long put = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The engine played the buffer and reported its records; a song at its end starts over.
        if (!engine.records.empty()) feeder.OnTakenEvent(engine.records.back().user1);
        put += static_cast<long long>(engine.records.size());
        engine.records.clear();
        engine.calls.clear();
        engine.Take(kRefill);
        if (feeder.GetIterator() && feeder.GetIterator()->IsAtEnd()) {
            feeder.Reset();
            feeder.Prepare();
            engine.records.clear();
            engine.Take(kRefill);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(feeder.Refill());
    }
    state.counters["records"] = benchmark::Counter(static_cast<double>(put + static_cast<long long>(engine.records.size())),
                                                   benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FeederRefill2048)->Unit(benchmark::kMicrosecond);

// Two parts of 8 staves (16 tracks), 96 bars of 4/4 whose 16-bar sections each repeat once: 192
// performance bars. (The test parts' ids allow at most 10 staves and 100 bars a part.)
void BM_SeekWithRepeats(benchmark::State& state)
{
    constexpr int kBars = 96;
    song_score::SongScore s;
    std::vector<CMidiTrack*> tracks;
    if (!bench_playback::BuildRepeatedSong(s, kTracks, kBars)) {
        state.SkipWithError("the score did not build");
        return;
    }
    for (int p = 0; p < 2; ++p) {
        CMidiPart* part = s.MidiPart(p);
        for (int t = part->GetTrackCount() - kTracks / 2; t < part->GetTrackCount(); ++t) tracks.push_back(part->GetTrack(t));
    }
    CMidiPart* part = s.MidiPart(0);
    FillTracks(s.midi, part, tracks);
    Player player;
    player.song = &s.midi.song;
    CMidiFeeder feeder(&player);
    const int end = feeder.GetSongPerformanceEnd();
    if (end < 2 * part->GetEndTick() - 1) {
        state.SkipWithError("the repeats did not unfold");
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> tick(0, end - 1);
    for (auto _ : state) benchmark::DoNotOptimize(feeder.CreateIterator(false, tick(random)));
    state.counters["performance ticks"] = end;
}
BENCHMARK(BM_SeekWithRepeats)->Unit(benchmark::kMicrosecond);

}  // namespace
