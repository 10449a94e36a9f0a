// A MIDI-only song the size of a long file: 16 tracks over 1,000 systems holding 100,000 events,
// added one by one in file order (track by track, in time), then walked and marked. Goal in a
// Release build: under 0.25 s for the whole build-walk-mark and under 40 MB resident.
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kTracks = 16;
constexpr int kSystems = 1000;
constexpr int kEvents = 100000;

class BenchDocument : public IMidiDocument {
public:
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return nullptr; }
    DWORD* GetIdCounter() override { return &counter; }
    DWORD counter = 0;
};

// Builds the song and answers how many events it holds.
int BuildSong(CMidi& song)
{
    CMidiPart* part = song.CreatePart(0);
    for (int t = 1; t < kTracks; ++t) part->AppendTrack(std::make_unique<CMidiTrack>(song.NewObjectId(), part, false));
    for (int s = 0; s < kSystems; ++s) part->AppendSystem(true);
    const int perTrack = kEvents / kTracks;
    const int length = part->GetEndTick();
    int added = 0;
    for (int t = 0; t < kTracks; ++t) {
        CMidiTrack* track = part->GetTrack(t);
        for (int i = 0; i < perTrack; ++i) {
            const int tick = static_cast<int>(static_cast<long long>(i) * length / perTrack);
            std::unique_ptr<CMidiTrackEvent> event;
            switch (i % 3) {
            case 0: event = std::make_unique<CMidiNote>(song.NewObjectId(), 60 + i % 12, 64, 0, -1); break;  // no length: the note-off follows
            case 1: event = std::make_unique<CMidiDurationEndEvent>(song.NewObjectId()); break;
            default: event = std::make_unique<CMidiControlEvent>(song.NewObjectId(), 7, i % 128); break;
            }
            CMidiMeasure* measure = track->GetMeasureAt(tick, false);
            const int position = tick - measure->GetSystem()->GetStartTick();
            event->SetPositions(position, position);
            measure->AddEvent(std::move(event));
            ++added;
        }
    }
    return added;
}

long long WalkAndMark(CMidi& song)
{
    long long sum = 0;
    for (CMidiTrack* track = song.GetFirstTrack(); track; track = song.GetNextTrack(track))
        for (CMidiTrackEvent* e = track->GetNextEvent(nullptr); e; e = track->GetNextEvent(e)) sum += e->GetAbsoluteTime();
    song.MarkRange(1000, song.GetEndTick() / 2, 0xFFFF);
    song.UnmarkAll(true);
    song.MarkAll(true);
    return sum;
}

void BM_MidiSongBuildWalkMark(benchmark::State& state)
{
    for (auto _ : state) {
        BenchDocument document;
        CMidi song;
        song.SetDocument(&document);
        benchmark::DoNotOptimize(BuildSong(song));
        benchmark::DoNotOptimize(WalkAndMark(song));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_MidiSongBuildWalkMark)->Unit(benchmark::kMillisecond);

}  // namespace
