// A staff's clef relink: every measure's start and end clef, and each clef's lists of the measures
// it starts and ends. One staff of 300, 1200 and 4800 bars with a single clef at its start, whose
// lists then hold every bar: each relink takes every measure off them and lists it again. The time
// per bar (items per second) stays the same as the staff grows.
#include "bench/BenchGrid.h"
#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tests/score/model/PartRecords.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_RelinkClefs(benchmark::State& state)
{
    const int bars = static_cast<int>(state.range(0));
    part_records::RegisterGridCreators();
    CScoreModelDocumentData document;
    CScore score;
    if (!bench_grid::Grid{1, bars}.LoadEmpty(score, document, "Clefs")) {
        state.SkipWithError("the grid did not load");
        return;
    }
    CSystemManager* grid = score.GetPart(0)->GetGrid();
    bench_grid::Place(grid->GetSystem(0)->GetMeasure(0), std::make_unique<CClefChunk>(grid->NewObjectId()), 0);
    CStaff* staff = grid->GetStaff(0);
    staff->RelinkClefs();
    const CClefChunk* clef = grid->GetSystem(0)->GetMeasure(0)->GetStartClef();
    if (!clef || static_cast<int>(clef->GetMeasureRefs(false).size()) != bars) {
        state.SkipWithError("the clef does not list every bar");
        return;
    }
    for (auto _ : state) staff->RelinkClefs();
    state.SetItemsProcessed(state.iterations() * bars);
}
BENCHMARK(BM_RelinkClefs)->Arg(300)->Arg(1200)->Arg(4800)->Unit(benchmark::kMicrosecond);

} // namespace
