// The start tempo each bar hands on to the next: the latest tempo mark or word of the bar, or the
// bar's own start tempo.
#include "score/elements/TempoChunk.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "tests/undo/ops/GridDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace grid_passes_test {

using namespace grid_document;

namespace {

// Fills a small grid of bars and staves with tempo elements, carries the tempo along once and
// compares the start tempo of bars 0 to 2 with a table. A row's elements must all be placed, with
// their times computed, and bar 0 given its start tempo before CarryTempo runs, since that one
// call produces every value compared.
struct Tempo {
    int bar;
    int staff;
    int position;
    int noteValue;   // 0: a tempo word of that bpm
    int dots;
    // Counts the note named by noteValue and dots, while start tempi count quarters: a dotted
    // quarter at 80 gives 80 * 1.5 = 120.
    int bpm;
};

void Place(Document& d, const Tempo& t, DWORD id)
{
    CMeasure* m = d.Cell(t.bar, t.staff);
    std::unique_ptr<CMeasureChunk> chunk;
    if (t.noteValue > 0) {
        auto mark = std::make_unique<CTempoMarkChunk>(id);
        mark->SetTempoMark(t.noteValue, t.dots, t.bpm, true);
        chunk = std::move(mark);
    } else {
        auto word = std::make_unique<CTempoSymbolChunk>(id, CTempoSymbolChunk::kATempo);
        word->SetBpm(t.bpm);
        chunk = std::move(word);
    }
    chunk->SetPosition(t.position);
    // The measure takes ownership here, so chunk is empty afterwards. A failed assertion leaves
    // only this helper; the calling test runs on.
    ASSERT_NE(m->AddChunk(std::move(chunk)), nullptr);
    m->RecalcTimes();
}

} // namespace

TEST(GridTempo, EachBarStartsWithTheLatestTempoOfTheBarBefore)
{
    struct Row {
        const char* name;
        std::vector<Tempo> tempos;
        // -1 stands for the score's own quarter tempo, looked up when comparing.
        std::vector<int> starts;   // bars 0..2 afterwards; bar 0 starts at 100
    };
    const Row rows[] = {
        {"no tempo: the start tempo is carried on", {}, {100, 100, 100}},
        {"of two marks the later one", {{0, 0, 0, 4, 0, 90}, {0, 0, 0x2000, 4, 0, 150}}, {100, 150, 150}},
        {"the later mark on a lower staff", {{0, 0, 0x1000, 4, 0, 80}, {0, 1, 0x3000, 4, 0, 130}}, {100, 130, 130}},
        {"of equal times the upper staff's", {{1, 0, 0x2000, 4, 0, 80}, {1, 1, 0x2000, 4, 0, 130}}, {100, 100, 80}},
        {"a dotted quarter mark in quarters", {{0, 2, 0x4000, 4, 1, 80}}, {100, 120, 120}},
        {"a tempo word with its own tempo", {{1, 0, 0x1000, 0, 0, 66}}, {100, 100, 66}},
        {"a tempo word without one: the score's tempo", {{0, 0, 0x1000, 0, 0, 0}}, {100, -1, -1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Document d;
        ASSERT_NE(d.part, nullptr);
        DWORD id = 8000;
        for (const Tempo& t : row.tempos) Place(d, t, id++);
        d.Bar(0)->SetStartTempo(100);
        d.Grid().CarryTempo();
        for (int j = 0; j < 3; ++j) {
            const int expected = row.starts[static_cast<size_t>(j)] < 0 ? d.score.GetQuarterTempo() : row.starts[static_cast<size_t>(j)];
            EXPECT_EQ(d.Bar(j)->GetStartTempo(), expected) << j;
        }
        // Guards the -1 row, where two zero tempi would also compare equal.
        EXPECT_GT(d.Bar(2)->GetStartTempo(), 0);
    }
}

}  // namespace grid_passes_test
