// The part's velocity and tempo graph edits, run through the score's steps: every measure of every
// staff is reached, the answers say whether anything changed, and each change undoes and redoes to
// the same file.
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "tests/score/model/MeasureBuilder.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace part_graphs_test {

using namespace grid_document;

namespace {

using measure_builder::CMeasureFiller;

// Two quarter chords with note velocities 40 and 100 at the start of the measure.
std::pair<CNoteChunk*, CNoteChunk*> LowAndHigh(CMeasure& m, DWORD firstId)
{
    CMeasureFiller fill(m, firstId);
    CStemChunk* low = fill.Stem(fill.Event(0x800), 0, 4);
    CStemChunk* high = fill.Stem(fill.Event(0x4000), 0, 4);
    m.RecalcTimes();
    low->GetNote(0)->SetVelocityPercent(40);
    high->GetNote(0)->SetVelocityPercent(100);
    return {low->GetNote(0), high->GetNote(0)};
}

CTempoMarkChunk* TempoMark(CMeasure& m, DWORD id, int position, int bpm, bool displayed)
{
    auto mark = std::make_unique<CTempoMarkChunk>(id);
    mark->SetPosition(position);
    mark->SetTempoMark(4, 0, bpm, displayed);
    return static_cast<CTempoMarkChunk*>(m.AddChunk(std::move(mark)));
}

} // namespace

// The velocities and tempo marks of a grid of three staves: two chords (40 and 100) in the first
// bar of staff 0 and in the last bar of staff 1, and tempo marks, some not displayed.
struct Graphs {
    Graphs()
    {
        first = LowAndHigh(*d.Cell(0, 0), 7000);
        last = LowAndHigh(*d.Cell(2, 1), 7100);
        TempoMark(*d.Cell(1, 0), 8001, 0x800, 60, false);
        TempoMark(*d.Cell(1, 0), 8002, 0x4000, 120, true);
        TempoMark(*d.Cell(2, 2), 8003, 0x800, 100, false);
        TempoMark(*d.Cell(2, 2), 8004, 0x1000, 60, true);
        TempoMark(*d.Cell(2, 2), 8005, 0x4000, 120, true);
    }
    int Bpm(int bar, int staff, DWORD id) const
    {
        const auto* mark = dynamic_cast<const CTempoMarkChunk*>(d.Cell(bar, staff)->FindChunkById(id));
        return mark ? mark->GetQuarterBpm() : -1;
    }
    Document d;
    std::pair<CNoteChunk*, CNoteChunk*> first;
    std::pair<CNoteChunk*, CNoteChunk*> last;
};

TEST(PartGraphs, EveryMeasureOfEveryStaffIsReachedAsOneStep)
{
    struct Row {
        const char* name;
        std::function<bool(CScore&, COperationTransaction&)> command;
        std::function<void(const Graphs&)> check;
    };
    const Row rows[] = {
        {"velocities reset to 85", [](CScore& s, COperationTransaction& t) { return s.ResetVelocities(t); },
         [](const Graphs& g) {
             for (const CNoteChunk* note : {g.first.first, g.first.second, g.last.first, g.last.second})
                 EXPECT_EQ(note->GetVelocity(), 85);
         }},
        {"velocities narrowed by half", [](CScore& s, COperationTransaction& t) { return s.CompressVelocities(t, 0.5); },
         [](const Graphs& g) {
             // Mid 70: 40 + trunc(15.5) = 55, 100 + trunc(-14.5) = 86, in both measures.
             for (const auto& pair : {g.first, g.last}) {
                 EXPECT_EQ(pair.first->GetVelocity(), 55);
                 EXPECT_EQ(pair.second->GetVelocity(), 86);
             }
         }},
        {"undisplayed tempo marks deleted", [](CScore& s, COperationTransaction& t) { return s.CleanUpTempoMarks(t); },
         [](const Graphs& g) {
             EXPECT_EQ(g.Bpm(1, 0, 8001), -1);
             EXPECT_EQ(g.Bpm(2, 2, 8003), -1);
             EXPECT_EQ(g.Bpm(1, 0, 8002), 120);
             EXPECT_EQ(g.Bpm(2, 2, 8004), 60);
         }},
        {"tempo marks narrowed by half", [](CScore& s, COperationTransaction& t) { return s.CompressTempos(t, 0.5); },
         [](const Graphs& g) {
             // Each measure on its own, mid 90: 60 -> 75, 120 -> 106, 100 -> 100 + trunc(-4.5) = 96.
             EXPECT_EQ(g.Bpm(1, 0, 8001), 75);
             EXPECT_EQ(g.Bpm(1, 0, 8002), 106);
             EXPECT_EQ(g.Bpm(2, 2, 8003), 96);
             EXPECT_EQ(g.Bpm(2, 2, 8004), 75);
             EXPECT_EQ(g.Bpm(2, 2, 8005), 106);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graphs g;
        const auto before = SaveScore(g.d.score);
        ASSERT_TRUE(row.command(g.d.score, *g.d.t));
        EXPECT_EQ(g.d.t->GetDepth(), 0);
        row.check(g);
        const auto after = SaveScore(g.d.score);
        EXPECT_NE(after, before);
        ASSERT_TRUE(g.d.history.Undo());
        EXPECT_EQ(SaveScore(g.d.score), before);
        EXPECT_FALSE(g.d.history.CanUndo());
        ASSERT_TRUE(g.d.history.Redo());
        EXPECT_EQ(SaveScore(g.d.score), after);
    }
}

TEST(PartGraphs, NothingToChangeAnswersFalseAndRecordsNothing)
{
    struct Row {
        const char* name;
        std::function<bool(CPart&, COperationTransaction&)> command;
    };
    const Row rows[] = {
        {"narrowing factor 1", [](CPart& p, COperationTransaction& t) { return p.CompressVelocities(t, 1.0); }},
        {"narrowing factor 0", [](CPart& p, COperationTransaction& t) { return p.CompressTempos(t, 0.0); }},
        {"negative factor", [](CPart& p, COperationTransaction& t) { return p.CompressVelocities(t, -0.5); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Graphs g;
        const auto before = SaveScore(g.d.score);
        g.d.t->Begin(44130);
        EXPECT_FALSE(row.command(*g.d.part, *g.d.t));
        g.d.t->End();
        EXPECT_EQ(SaveScore(g.d.score), before);
        EXPECT_FALSE(g.d.history.CanUndo());
    }
    // A grid whose velocities are all 85 and without tempo marks has nothing to reset or clean.
    Document plain;
    EXPECT_FALSE(plain.part->ResetVelocities(*plain.t));
    EXPECT_FALSE(plain.part->CleanUpTempoMarks(*plain.t));
    EXPECT_FALSE(plain.history.CanUndo());
}

}  // namespace part_graphs_test
