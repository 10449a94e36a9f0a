// Load and save of a real score: one part of 20 staves by 300 bars holding notes, chords, rests,
// lyrics, tempo marks, dynamics, texts and chord symbols. The grid is written as records and
// loaded; the content is added through the measures and elements. Reported: bytes per second of
// load and of save, the file size and the heap memory a loaded score holds.
#include "platform/core/MessageBox.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "bench/BenchGrid.h"
#include "tests/score/model/PartRecords.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

using namespace part_records;
using bench_grid::AddMeasureSymbols;
using bench_grid::Place;

constexpr int kStaves = 20;
constexpr int kBars = 300;

// Duration bits of InsertNoteAt / InsertRestAt: the kind's bit (quarter 7).
constexpr int kQuarter = 1 << 7;

constexpr bench_grid::Grid kGrid{kStaves, kBars};

// Per measure: a note with a lyric, a three-note chord, a rest and a note; per bar on staff
// 0 a chord symbol; every fourth bar a dynamics mark on each staff; every eighth a tempo mark and
// every sixteenth a text on staff 0.
void FillMeasure(CMeasure* m, CSystemManager* grid, int j, int s)
{
    const int step = (j * 3 + s) % 7;
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 60, 0.0, kQuarter, 0)) {
        note->SetPosition(0x88000 + step, true);
        CVerticalEventChunk* event = note->GetStem()->GetVerticalEvent();
        event->SetLyric(tagVeLyric(CString(j % 2 ? "la" : "Glo-"), j % 2 ? ' ' : '-', 0), 0);
    }
    if (CNoteChunk* root = m->InsertNoteAt(nullptr, 64, 0.25, kQuarter, 0)) {
        root->SetPosition(0x88000 + step, true);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88002 + step);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88004 + step);
    }
    m->InsertRestAt(nullptr, 0.5, kQuarter, 0);
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 67, 0.75, kQuarter, 0)) note->SetPosition(0x88006 - step, true);

    AddMeasureSymbols(m, grid, j, s);
}

std::vector<BYTE> MakeFile()
{
    CScoreModelDocumentData loadedDoc;
    CScore score;
    if (!kGrid.LoadEmpty(score, loadedDoc, "Orchestra")) return {};
    CSystemManager* g = score.GetPart(0)->GetGrid();
    for (int j = 0; j < g->GetSystemCount(); ++j)
        for (int s = 0; s < g->GetStaffCount(); ++s) FillMeasure(g->GetSystem(j)->GetMeasure(s), g, j, s);
    return SaveScore(score);
}

const std::vector<BYTE>& File()
{
    static const std::vector<BYTE> bytes = [] {
        RegisterGridCreators();
        return MakeFile();
    }();
    return bytes;
}

// Heap bytes in use: what a loaded score holds, whatever pages the allocator kept from earlier
// runs (the resident size alone does not grow once freed memory is reused).
double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

void BM_LoadScore(benchmark::State& state)
{
    const auto& bytes = File();
    if (bytes.empty()) {
        state.SkipWithError("the score was not built");
        return;
    }
    bench_grid::RunLoadLoop(state, bytes);
    // The memory one loaded score holds.
    const double before = HeapInUse();
    {
        CScoreModelDocumentData doc;
        CScore score;
        LoadScore(score, doc, bytes);
        state.counters["score_heap_MB"] = (HeapInUse() - before) / 1e6;
    }
    CMessageBoxService::Instance().ClearShown();
}
BENCHMARK(BM_LoadScore)->Unit(benchmark::kMillisecond);

void BM_SaveScore(benchmark::State& state) { bench_grid::RunSaveLoop(state, File()); }
BENCHMARK(BM_SaveScore)->Unit(benchmark::kMillisecond);

} // namespace
