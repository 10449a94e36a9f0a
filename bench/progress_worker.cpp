// Progress calls are made once per bar or per element of long operations, so each must cost no
// more than a multiply-add and a pump check.
#include "tools/progress/ProgressWorker.h"

#include <benchmark/benchmark.h>

namespace {

int32_t Nothing(CProgressWorker*, void*) { return 0; }

void BM_ProgressStep(benchmark::State& state)
{
    CProgressWorker worker(Nothing, nullptr);
    worker.BeginStage(1 << 30);
    for (auto _ : state) worker.Step(1);
    benchmark::DoNotOptimize(worker.GetShownFraction());
}
BENCHMARK(BM_ProgressStep);

// A nested stage per bar with a step per element: the pattern of the score load.
void BM_ProgressStagePerBar(benchmark::State& state)
{
    CProgressWorker worker(Nothing, nullptr);
    worker.BeginStage(1 << 30);
    for (auto _ : state) {
        worker.BeginStage(16);
        for (int i = 0; i < 16; ++i) worker.Step(1);
        worker.EndStage();
        worker.Step(1);
    }
    benchmark::DoNotOptimize(worker.GetShownFraction());
}
BENCHMARK(BM_ProgressStagePerBar);

} // namespace
