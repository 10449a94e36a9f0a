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

const std::vector<BYTE>& File() { return bench_grid::OrchestraFile(); }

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
