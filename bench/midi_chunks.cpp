// Load and save of a score holding 50,000 MIDI elements (10 staves by 250 bars, 20 elements of the
// seven kinds per measure), the build of their MIDI events when the song is made from the score,
// a refresh of every event from its element, and a queue flush that regenerates every measure.
// Reported: bytes per second of load and save, and the time of the build and of the refresh.
#include "midi/model/Midi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "midi/model/chunks/MidiChunk.h"
#include "platform/core/MessageBox.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "bench/BenchGrid.h"
#include "tests/score/model/PartRecords.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace part_records;

constexpr int kPerMeasure = 20;
constexpr bench_grid::Grid kGrid{10, 250};

void FillMeasure(CMeasure* m, CSystemManager* grid)
{
    static const DWORD kTags[] = {TAG_CHPR, TAG_KEPR, TAG_CTRL, TAG_BEND, TAG_PCHG, TAG_META, TAG_SYSX};
    for (int i = 0; i < kPerMeasure; ++i) {
        const DWORD tag = kTags[i % 7];
        const int kind = tag == TAG_META ? 1 : tag == TAG_SYSX ? 240 : 0;
        std::unique_ptr<CMidiChunk> chunk = CreateMidiChunk(tag, grid->NewObjectId(), kind);
        tagMidiChunkValues values = chunk->GetValues();
        values.time = i * 8600;
        values.voice = i % 4;
        values.second = 10 + i;
        values.value = 64;
        if (kind) values.data = {0x41, 0x42, 0x43, 0x44};
        chunk->SetValues(values);
        chunk->SetPosition(i * 1600);
        m->AddChunk(std::move(chunk));
    }
}

const std::vector<BYTE>& File()
{
    static const std::vector<BYTE> bytes = [] {
        RegisterGridCreators();
        RegisterMidiChunkKinds();
        CScoreModelDocumentData doc;
        CScore score;
        if (!kGrid.LoadEmpty(score, doc, "Controllers")) return std::vector<BYTE>();
        CSystemManager* g = score.GetPart(0)->GetGrid();
        for (int j = 0; j < g->GetSystemCount(); ++j)
            for (int s = 0; s < g->GetStaffCount(); ++s) FillMeasure(g->GetSystem(j)->GetMeasure(s), g);
        return SaveScore(score);
    }();
    return bytes;
}

void BM_LoadMidiChunks(benchmark::State& state)
{
    bench_grid::RunLoadLoop(state, File());
    CMessageBoxService::Instance().ClearShown();
}
BENCHMARK(BM_LoadMidiChunks)->Unit(benchmark::kMillisecond);

void BM_SaveMidiChunks(benchmark::State& state) { bench_grid::RunSaveLoop(state, File()); }
BENCHMARK(BM_SaveMidiChunks)->Unit(benchmark::kMillisecond);

// The song's part built from the score: every element makes its event.
void BM_BuildMidiChunkEvents(benchmark::State& state)
{
    const auto& bytes = File();
    CScoreModelDocumentData doc;
    CScore score;
    if (!bench_grid::LoadOnce(state, score, doc, bytes)) return;
    CPart* part = score.GetPart(0);
    for (auto _ : state) {
        auto song = std::make_unique<CMidi>();
        song->BuildPart(part);
        benchmark::DoNotOptimize(song->GetPartCount());
        state.PauseTiming();
        song.reset();
        state.ResumeTiming();
    }
    state.counters["elements"] = kGrid.staves * kGrid.bars * kPerMeasure;
}
BENCHMARK(BM_BuildMidiChunkEvents)->Unit(benchmark::kMillisecond);

// Every event refreshed from its element: values, positions and re-sorting in its measure.
void BM_RefreshMidiChunkEvents(benchmark::State& state)
{
    const auto& bytes = File();
    CScoreModelDocumentData doc;
    CScore score;
    if (!bench_grid::LoadOnce(state, score, doc, bytes)) return;
    CMidi song;
    song.BuildPart(score.GetPart(0));
    CMidiPart* midiPart = song.GetPart(0);
    std::vector<CMidiTrackEvent*> events;
    for (int t = 1; t < midiPart->GetTrackCount(); ++t)
        for (int m = 0; m < midiPart->GetTrack(t)->GetMeasureCount(); ++m) {
            const CMidiMeasure* measure = midiPart->GetTrack(t)->GetMeasureByIndex(m);
            for (int i = 0; i < measure->GetEventCount(); ++i) events.push_back(measure->GetEvent(i));
        }
    for (auto _ : state) {
        for (CMidiTrackEvent* event : events) RefreshMidiEventFromScore(*event);
    }
    state.counters["events"] = static_cast<double>(events.size());
}
BENCHMARK(BM_RefreshMidiChunkEvents)->Unit(benchmark::kMillisecond);

// Every measure queued and the part's queue flushed: each measure regenerates all its events.
void BM_FlushRegeneratesMidiChunkEvents(benchmark::State& state)
{
    const auto& bytes = File();
    CScoreModelDocumentData doc;
    CScore score;
    if (!bench_grid::LoadOnce(state, score, doc, bytes)) return;
    CMidi song;
    song.BuildPart(score.GetPart(0));
    CMidiPart* midiPart = song.GetPart(0);
    for (auto _ : state) {
        for (int t = 1; t < midiPart->GetTrackCount(); ++t)
            for (int m = 0; m < midiPart->GetTrack(t)->GetMeasureCount(); ++m) midiPart->GetTrack(t)->GetMeasureByIndex(m)->Invalidate(false);
        midiPart->FlushUpdates(false);
    }
    state.counters["elements"] = kGrid.staves * kGrid.bars * kPerMeasure;
}
BENCHMARK(BM_FlushRegeneratesMidiChunkEvents)->Unit(benchmark::kMillisecond);

}  // namespace
