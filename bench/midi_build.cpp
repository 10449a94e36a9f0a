// The song built from the orchestra score (20 staves by 300 bars of notes, chords, rests, lyrics
// and symbols) with an accent, a slur and a crescendo in every measure, and one note edit that
// reaches the song with its flush. Reported: build time, the heap the built song holds, and the
// time of one edit.
#include "bench/BenchGrid.h"
#include "midi/convert/MidiEventBuilders.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/MessageBox.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Staff.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/SlurChunk.h"
#include "undo/ops/LongChunkOperations.h"
#include "score/model/Part.h"
#include "score/model/System.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

// Every measure of the loaded orchestra score gets an accent on its first chord, and a slur and a
// crescendo over all its chords. Ids are counted far above the score's own.
void AddPlayingMarks(CScore& score)
{
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    DWORD id = 0x40000000;
    for (int s = 0; s < grid->GetStaffCount(); ++s) {
        CStaff* staff = grid->GetStaff(s);
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            CMeasure* cell = grid->GetSystem(j)->GetMeasure(s);
            for (int c = 0; c < cell->GetChunkCount(); ++c) {
                auto* event = dynamic_cast<CVerticalEventChunk*>(cell->GetChunk(c));
                auto* stem = event ? dynamic_cast<CStemChunk*>(event->GetNextVoiceChunk(nullptr)) : nullptr;
                if (!stem) continue;
                tagStemArticulation marks = stem->GetArticulation();
                marks.bytes[1] = -1;
                stem->SetArticulation(marks);
                break;
            }
            for (int kind = 0; kind < 2; ++kind) {
                std::unique_ptr<CLongChunkData> made;
                if (kind == 0) made = std::make_unique<CSlurChunkData>(id++);
                else made = std::make_unique<CCrescendoChunkData>(id++, CDynamicsChunkData::KIND_CRESCENDO);
                CLongChunkData* record = staff->AdoptLongChunkData(std::move(made), -1);
                CreateLongChunkEnd(record, cell, record->GetStartAnchorTag(), id++, 0);
                CreateLongChunkEnd(record, cell, record->GetEndAnchorTag(), id++, 0x7FFFFF);
                record->BuildSegments();
            }
        }
    }
}

void BM_BuildMidiFromScore(benchmark::State& state)
{
    CScoreModelDocumentData doc;
    CScore score;
    if (!bench_grid::LoadOnce(state, score, doc, bench_grid::OrchestraFile())) return;
    AddPlayingMarks(score);
    // Attaching a song turns generation on; the bench calls the build itself.
    EnableMidiGeneration();
    for (auto _ : state) {
        auto song = std::make_unique<CMidi>();
        if (!BuildMidiFromScore(score, *song)) state.SkipWithError("build failed");
        benchmark::DoNotOptimize(song->GetPartCount());
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
    const double before = HeapInUse();
    {
        CMidi song;
        BuildMidiFromScore(score, song);
        state.counters["song_heap_MB"] = (HeapInUse() - before) / 1e6;
    }
    CMessageBoxService::Instance().ClearShown();
}
BENCHMARK(BM_BuildMidiFromScore)->Unit(benchmark::kMillisecond);

// A note of the middle bar changes its key; its MIDI note is refreshed and the part's queue flushed.
void BM_NoteEditWithFlush(benchmark::State& state)
{
    CScoreModelDocumentData doc;
    CScore score;
    if (!bench_grid::LoadOnce(state, score, doc, bench_grid::OrchestraFile())) return;
    AddPlayingMarks(score);
    CMidi song;
    song.SetConversion(&CScoreMidiConversion::Instance());
    song.AttachScore(&score);
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    CMeasure* cell = grid->GetSystem(grid->GetSystemCount() / 2)->GetMeasure(grid->GetStaffCount() / 2);
    CNoteChunk* note = nullptr;
    for (int c = 0; c < cell->GetChunkCount() && !note; ++c)
        if (auto* event = dynamic_cast<CVerticalEventChunk*>(cell->GetChunk(c)))
            if (auto* stem = dynamic_cast<CStemChunk*>(event->GetNextVoiceChunk(nullptr))) note = stem->GetNote(0);
    auto* midiNote = note ? dynamic_cast<CMidiNote*>(note->GetMidiObject()) : nullptr;
    if (!midiNote) {
        state.SkipWithError("no note");
        return;
    }
    int key = 60;
    for (auto _ : state) {
        key = key == 60 ? 62 : 60;
        note->SetMidiKey(key);
        RefreshMidiEventFromScore(midiNote);
        midiNote->GetMeasure()->Invalidate(false);
        midiNote->GetMeasure()->GetPart()->FlushUpdates(true);
    }
    song.AttachScore(nullptr);
    CMessageBoxService::Instance().ClearShown();
}
BENCHMARK(BM_NoteEditWithFlush)->Unit(benchmark::kMicrosecond);

}  // namespace
