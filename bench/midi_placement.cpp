// Placement of events at absolute ticks in a MIDI-only song: a 100,000-event song (notes of
// lengths that cross bar lines, and controllers) is rebased from division 120 to 480 and back,
// and 10,000 notes are moved across bar lines with new lengths. Goal in a Release build: each
// under 1 s.
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kTracks = 16;
constexpr int kEvents = 100000;

class BenchDocument : public IMidiDocument {
public:
    void UpdateMidiViews(int, const CMidiHint*) override {}
    COperationTransaction* GetTransaction() override { return nullptr; }
    DWORD* GetIdCounter() override { return &counter; }
    DWORD counter = 0;
};

// Half notes (each with its note-off), half controllers, spread over the tracks; answers the notes.
std::vector<CMidiNote*> BuildSong(CMidi& song, int systems)
{
    CMidiPart* part = song.CreatePart(0);
    for (int t = 1; t < kTracks; ++t) part->AppendTrack(std::make_unique<CMidiTrack>(song.NewObjectId(), part, false));
    for (int s = 0; s < systems; ++s) part->AppendSystem(true);
    const int perTrack = kEvents / kTracks / 2;
    const int length = part->GetEndTick() - 2000;
    std::vector<CMidiNote*> notes;
    for (int t = 1; t <= kTracks; ++t) {
        CMidiTrack* track = part->GetTrack(t % part->GetTrackCount());
        for (int i = 0; i < perTrack; ++i) {
            const int tick = static_cast<int>(static_cast<long long>(i) * length / perTrack);
            CMidiMeasure* measure = track->GetMeasureAt(tick, false);
            const int position = tick - measure->GetSystem()->GetStartTick();
            auto* note = static_cast<CMidiNote*>(measure->AddEvent(std::make_unique<CMidiNote>(song.NewObjectId(), 60 + i % 12, 90, position, 0)));
            track->SetNoteLength(note, 60 + (i % 7) * 70);
            notes.push_back(note);
            auto control = std::make_unique<CMidiControlEvent>(song.NewObjectId(), 7, i % 128);
            control->SetPositions(position + 5, position + 5);
            measure->AddEvent(std::move(control));
        }
    }
    return notes;
}

void BM_RebaseDivisionThereAndBack(benchmark::State& state)
{
    BenchDocument document;
    CMidi song;
    song.SetDocument(&document);
    BuildSong(song, 1000);
    for (auto _ : state) {
        song.SetDivision(480);
        song.SetDivision(120);
    }
}
BENCHMARK(BM_RebaseDivisionThereAndBack)->Unit(benchmark::kMillisecond);

void BM_MoveNotesAcrossBarLines(benchmark::State& state)
{
    BenchDocument document;
    CMidi song;
    song.SetDocument(&document);
    std::vector<CMidiNote*> notes = BuildSong(song, 1000);
    notes.resize(10000);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (size_t i = 0; i < notes.size(); ++i) {
            CMidiNote* note = notes[i];
            note->GetTrack()->MoveNote(note, static_cast<int>((i * 97 + static_cast<size_t>(round) * 131) % 400000) + 400, 300 + static_cast<int>(i % 5) * 100);
        }
    }
}
BENCHMARK(BM_MoveNotesAcrossBarLines)->Unit(benchmark::kMillisecond);

}  // namespace
