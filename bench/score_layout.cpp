// Layout of a real part: 6 staves by 400 bars holding notes, chords, rests, clefs and clef
// changes, key and time signatures, dynamics, tempo marks, texts and chord symbols. Each run
// loads the saved score (not timed) and lays it out as opening a file does: every bar's events
// arranged in time columns, the bars paginated into justified lines, and every line staff's
// screen items and link points built. Reported: bars laid out per second, with the pages, lines,
// items and link points one layout makes.
#include "platform/core/MessageBox.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "bench/BenchGrid.h"
#include "tests/score/model/PartRecords.h"
#include "undo/core/OperationTransaction.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace part_records;
using bench_grid::AddMeasureSymbols;
using bench_grid::Place;

constexpr int kStaves = 6;
constexpr int kBars = 400;

// Duration bits of InsertNoteAt / InsertRestAt: the kind's bit (quarter 7, eighth 8).
constexpr int kQuarter = 1 << 7;
constexpr int kEighth = 1 << 8;

constexpr bench_grid::Grid kGrid{kStaves, kBars};

CClefChunk* AddClef(CMeasure* m, CSystemManager* grid, int position, int kind)
{
    auto clef = std::make_unique<CClefChunk>(grid->NewObjectId());
    clef->SetKind(kind);
    return Place(m, std::move(clef), position);
}

// Per measure: a note, a three-note chord, a rest and two eighths (the bar 3/4 gets the first
// three). Staff 0 has a chord symbol in every bar, a tempo mark every eighth bar and a text every
// sixteenth; every staff a dynamics mark every fourth bar and a clef change every 32nd.
void FillMeasure(CMeasure* m, CSystemManager* grid, int j, int s, bool threeFour)
{
    const int step = (j * 3 + s) % 7;
    if (CNoteChunk* note = m->InsertNoteAt(nullptr, 60, 0.0, kQuarter, 0)) note->SetPosition(0x88000 + step, true);
    const double third = threeFour ? 1.0 / 3 : 0.25;
    if (CNoteChunk* root = m->InsertNoteAt(nullptr, 64, third, kQuarter, 0)) {
        root->SetPosition(0x88000 + step, true);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88002 + step);
        root->GetStem()->NewNote(grid->NewObjectId(), 0x88004 + step);
    }
    m->InsertRestAt(nullptr, 2 * third, kQuarter, 0);
    if (!threeFour) {
        if (CNoteChunk* note = m->InsertNoteAt(nullptr, 67, 0.75, kEighth, 0)) note->SetPosition(0x88006 - step, true);
        if (CNoteChunk* note = m->InsertNoteAt(nullptr, 65, 0.875, kEighth, 0)) note->SetPosition(0x88005 - step, true);
    }
    if (j % 32 == 16) AddClef(m, grid, 0x4000, s % 2 ? CLEF_TENOR : CLEF_TREBLE_8VB);
    if (j % 32 == 0 && j > 0) AddClef(m, grid, 0, s % 2 ? CLEF_BASS : CLEF_TREBLE);

    AddMeasureSymbols(m, grid, j, s);
}

// Bars 0..199 in 4/4, 200..299 in 3/4, the rest in 4/4 again; keys of 0, 2 sharps and 3 flats.
bool IsThreeFour(int j) { return j >= 200 && j < 300; }

std::vector<BYTE> MakeFile()
{
    CScoreModelDocumentData loadedDoc;
    CScore score;
    if (!kGrid.LoadEmpty(score, loadedDoc, "Sextet")) return {};
    CPart* loaded = score.GetPart(0);
    CSystemManager* g = loaded->GetGrid();
    for (int s = 0; s < g->GetStaffCount(); ++s) AddClef(g->GetSystem(0)->GetMeasure(s), g, 0, s % 2 ? CLEF_BASS : CLEF_TREBLE);
    for (int j = 0; j < g->GetSystemCount(); ++j)
        for (int s = 0; s < g->GetStaffCount(); ++s) FillMeasure(g->GetSystem(j)->GetMeasure(s), g, j, s, IsThreeFour(j));
    for (int s = 0; s < g->GetStaffCount(); ++s) g->GetStaff(s)->PropagateClefs();
    for (const int j : {100, 300})
        for (int s = 0; s < g->GetStaffCount(); ++s)
            g->GetSystem(j)->GetMeasure(s)->ChangeKeySignature(nullptr, j == 100 ? 2 : 3,
                                                                j == 100 ? CKeySignatureChunk::kSharps : CKeySignatureChunk::kFlats, false);
    g->GetSystem(0)->ChangeTimeSignature(4, 4);
    g->GetSystem(200)->ChangeTimeSignature(3, 4);
    g->GetSystem(300)->ChangeTimeSignature(4, 4);
    loaded->RelinkKeysAndClefs();
    loaded->RecalcTimes();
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

struct Counts {
    int pages = 0;
    int lines = 0;
    size_t items = 0;
    size_t points = 0;
};

// Arranges every bar, paginates the part into justified lines and builds every line staff's
// screen items and link points.
Counts LayOut(CScore& score, CScoreModelDocumentData& doc)
{
    Counts counts;
    CPart* part = score.GetPart(0);
    CSystemManager* grid = part->GetGrid();
    COperationTransaction direct(&doc, nullptr, nullptr);
    for (int j = 0; j < grid->GetSystemCount(); ++j) grid->GetSystem(j)->ArrangeEvents(direct);
    score.Recalc(part);
    counts.pages = part->GetPageCount();
    for (int p = 0; p < part->GetPageCount(); ++p) {
        CScorePage* page = part->GetPage(p);
        for (int l = 0; l < page->GetLineCount(); ++l, ++counts.lines) {
            CPageLine* line = page->GetLine(l);
            line->RelayoutAndRebuild();
            for (int k = 0; k < line->GetLineStaffCount(); ++k) {
                const CLineStaff* ls = line->GetLineStaff(k);
                counts.items += ls->GetPlainItems().size() + ls->GetBarlineItems().size() + ls->GetLyricItems().size();
                counts.points += ls->GetLinkPoints().size();
            }
        }
    }
    return counts;
}

void BM_LayoutPart(benchmark::State& state)
{
    const auto& bytes = File();
    if (bytes.empty()) {
        state.SkipWithError("the score was not built");
        return;
    }
    Counts counts;
    for (auto _ : state) {
        // Loading and freeing the score are not part of the layout.
        state.PauseTiming();
        auto doc = std::make_unique<CScoreModelDocumentData>();
        auto score = std::make_unique<CScore>();
        if (!LoadScore(*score, *doc, bytes) || score->GetPartCount() != 1) {
            state.SkipWithError("load failed");
            break;
        }
        state.ResumeTiming();
        counts = LayOut(*score, *doc);
        benchmark::DoNotOptimize(counts.items);
        state.PauseTiming();
        score.reset();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["bars_per_second"] =
        benchmark::Counter(static_cast<double>(kBars), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["pages"] = counts.pages;
    state.counters["lines"] = counts.lines;
    state.counters["items"] = static_cast<double>(counts.items);
    state.counters["link_points"] = static_cast<double>(counts.points);
    CMessageBoxService::Instance().ClearShown();
}
BENCHMARK(BM_LayoutPart)->Unit(benchmark::kMillisecond);

} // namespace
