// Load and save of real scores: one part of 20 staves by 300 bars holding notes, chords, rests,
// lyrics, tempo marks, dynamics, texts and chord symbols, and a dense one of 16 staves by 300 bars
// of beamed sixteenths. The grid is written as records and loaded; the content is added through
// the measures and elements. Reported: bytes per second of load and of save, the file size and
// the heap memory a loaded score holds. The whole-process figures (a fresh process's load, its
// first save, peak resident memory) come from bench/score_file_process.sh.
#include "platform/core/MessageBox.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "platform/core/ObjectPool.h"
#include "score/model/ScoreObject.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "bench/BenchGrid.h"
#include "tests/score/model/PartRecords.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {

using namespace part_records;

// Every load benchmark takes the scale of its score as its argument: 1, 2 and 4 times the bars,
// so that the figures show whether the cost grows with the score alone.
const std::vector<BYTE>& Orchestra(const benchmark::State& state) { return bench_grid::OrchestraFile(static_cast<int>(state.range(0))); }
// The dense score: 16 staves by 300 bars of beamed sixteenths.
const std::vector<BYTE>& Dense(const benchmark::State& state) { return bench_grid::DenseFile(static_cast<int>(state.range(0))); }

// Heap bytes in use: what a loaded score holds, whatever pages the allocator kept from earlier
// runs (the resident size alone does not grow once freed memory is reused), with the score
// objects that come from their own pool.
double HeapInUse()
{
    return static_cast<double>(mallinfo2().uordblks) + static_cast<double>(CScoreObject::Pool().GetLiveBytes());
}

void LoadAndMeasure(benchmark::State& state, const std::vector<BYTE>& bytes)
{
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

void BM_LoadScore(benchmark::State& state) { LoadAndMeasure(state, Orchestra(state)); }
BENCHMARK(BM_LoadScore)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_LoadDenseScore(benchmark::State& state) { LoadAndMeasure(state, Dense(state)); }
BENCHMARK(BM_LoadDenseScore)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_SaveScore(benchmark::State& state) { bench_grid::RunSaveLoop(state, Orchestra(state)); }
BENCHMARK(BM_SaveScore)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SaveDenseScore(benchmark::State& state) { bench_grid::RunSaveLoop(state, Dense(state)); }
BENCHMARK(BM_SaveDenseScore)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
