// The clipboard's copy cut down to a range of bars: which bars stay, ranges clamped or refused, and
// a clef change of a dropped leading bar carried to the first kept bar.
#include "score/elements/ClefChunk.h"
#include "undo/clipboard/ScoreClipboard.h"

#include "tests/score/spanning/BeamFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using beam_fixture::StemDef;

// Five bars of one staff; bar j holds j + 1 eighth chords, so each bar is told by its count.
std::unique_ptr<beam_fixture::Document> CountedBars()
{
    std::vector<StemDef> stems;
    for (int bar = 0; bar < 5; ++bar)
        for (int k = 0; k <= bar; ++k) stems.push_back({bar, 0x1000 * k});
    return std::make_unique<beam_fixture::Document>(1, 5, stems, std::vector<beam_fixture::BeamDef>{});
}

std::vector<int> EventsPerBar(const CPart& part)
{
    std::vector<int> out;
    const CSystemManager* grid = part.GetGrid();
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        const CMeasure* m = grid->GetSystem(j)->GetMeasure(0);
        int n = 0;
        for (int c = 0; c < m->GetChunkCount(); ++c) n += m->GetChunk(c)->GetTag() == TAG_VERT ? 1 : 0;
        out.push_back(n);
    }
    return out;
}

} // namespace

TEST(ClipboardBars, OnlyTheRangeStays)
{
    struct Case {
        const char* name;
        int first;
        int last;
        bool kept;
        std::vector<int> events;   // per bar of the copy afterwards
    };
    const Case cases[] = {
        {"two bars in the middle", 1, 2, true, {2, 3}},
        {"the last bar", 4, 4, true, {5}},
        {"a range past the end is clamped", 3, 10, true, {4, 5}},
        {"a range before the start is clamped", -2, 0, true, {1}},
        {"a reversed range changes nothing", 3, 1, false, {1, 2, 3, 4, 5}},
        {"a range wholly past the end changes nothing", 6, 8, false, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = CountedBars();
        ASSERT_TRUE(source->loaded);
        CScoreClipboard clip;
        ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 0));
        EXPECT_EQ(clip.KeepBars(c.first, c.last), c.kept);
        EXPECT_EQ(EventsPerBar(*clip.GetCopiedPart()), c.events);
        // The source is not touched.
        EXPECT_EQ(EventsPerBar(*source->score.GetPart(0)), (std::vector<int>{1, 2, 3, 4, 5}));
    }
    CScoreClipboard empty;
    EXPECT_FALSE(empty.KeepBars(0, 1));
}

TEST(ClipboardBars, AClefChangeOfADroppedBarOpensTheFirstKeptBar)
{
    auto source = CountedBars();
    ASSERT_TRUE(source->loaded);
    auto clef = std::make_unique<CClefChunk>(7001);
    clef->SetKind(CLEF_BASS);
    clef->SetPosition(0x2000);
    source->Measure(1)->AddChunk(std::move(clef));
    source->Staff()->RelinkClefs();

    CScoreClipboard clip;
    ASSERT_TRUE(clip.CopyPart(source->score.GetPart(0), false, 0));
    ASSERT_TRUE(clip.KeepBars(3, 4));
    const CMeasure* kept = clip.GetCopiedPart()->GetGrid()->GetSystem(0)->GetMeasure(0);
    const CClefChunk* start = kept->GetStartClef();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->GetMeasure(), kept);
    EXPECT_EQ(start->GetKind(), CLEF_BASS);
}
