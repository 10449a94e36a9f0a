// The MIDI event clipboard on a song of 10,000 notes across 16 tracks (eighths, 79 bars): copying
// the part, pasting the clip 4 times from tick 0 in replace mode (clearing the notes there first)
// as one undoable action, and undoing that paste. Goal: each under 0.5 s.
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/events/MidiChannelEvents.h"

#include "tests/midi/model/MidiTestDocument.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Song fills one part with evenly spaced notes, and each benchmark builds its own. Copy times
// CopyPart alone, while Paste and Undo copy once beforehand and then run the same paste and undo
// cycle, with the clock stopped for the half they do not measure. Undoing after each paste lets
// the next pass start from the original notes.
constexpr int kTracks = 16;
constexpr int kNotes = 10000;
constexpr int kStep = 60;

struct Song {
    Song()
    {
        CMidiInstrument* piano = doc.instruments.CreateInstrument();
        constexpr int perTrack = kNotes / kTracks;
        // Rounds up to whole measures of 480 ticks: 625 notes x 60 = 37500 ticks need 79, where
        // plain division would give 78 and leave the last notes without a measure.
        part = doc.AddPart(kTracks, (perTrack * kStep + 479) / 480);
        for (int t = 1; t <= kTracks; ++t) {
            CMidiTrack* track = part->GetTrack(t);
            for (int i = 0; i < perTrack; ++i) {
                const int tick = i * kStep;
                // The tick is split into a measure index and a position inside it: tick 540 goes
                // to measure 1 at position 60.
                auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), 40 + (i + t) % 48, 90, tick % 480, kStep / 2);
                note->SetNoteInstrument(piano);
                note->SetCommitted(true);
                // The move hands the note over, so its instrument and committed flag must be set
                // before this.
                track->GetMeasureByIndex(tick / 480)->AddEvent(std::move(note));
            }
        }
    }
    midi_test::TestMidiDocument doc;
    CMidiPart* part = nullptr;
};

void Copy(benchmark::State& state)
{
    Song song;
    CMidiEventClipboard clip;
    for (auto _ : state)
        if (!clip.CopyPart(song.part)) state.SkipWithError("copy failed");
    state.counters["notes"] = kNotes;
}

void Paste(benchmark::State& state)
{
    Song song;
    CMidiEventClipboard clip;
    if (!clip.CopyPart(song.part)) state.SkipWithError("copy failed");
    for (auto _ : state) {
        if (!clip.Paste(song.part, 4, 0, 1, CMidiEventClipboard::PASTE_REPLACE, false, false)) state.SkipWithError("paste failed");
        state.PauseTiming();
        song.doc.history.Undo();
        // Drops the undone paste from the history while the clock is stopped, so that undone
        // actions do not pile up.
        song.doc.history.TruncateAfterCurrent();
        state.ResumeTiming();
    }
}

void Undo(benchmark::State& state)
{
    Song song;
    CMidiEventClipboard clip;
    if (!clip.CopyPart(song.part)) state.SkipWithError("copy failed");
    for (auto _ : state) {
        state.PauseTiming();
        if (!clip.Paste(song.part, 4, 0, 1, CMidiEventClipboard::PASTE_REPLACE, false, false)) state.SkipWithError("paste failed");
        state.ResumeTiming();
        if (!song.doc.history.Undo()) state.SkipWithError("undo failed");
        state.PauseTiming();
        song.doc.history.TruncateAfterCurrent();
        state.ResumeTiming();
    }
}

}  // namespace

// Fixed iteration counts spare the trial runs that would otherwise search for a count and build
// the song again each time.
BENCHMARK(Copy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Paste)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Undo)->Unit(benchmark::kMillisecond)->Iterations(3);
