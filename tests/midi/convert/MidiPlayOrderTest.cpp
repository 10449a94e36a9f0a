// The MIDI part's play orders: performance times from the bars' MIDI systems, the run of bars
// selected as a whole, and no order for a part without a score part.
#include "SongScore.h"

#include "midi/model/MidiPart.h"
#include "midi/model/MidiSystem.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Measure.h"
#include "score/model/PlayOrder.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct RepeatedSong {
    // Four bars of 4/4 (480 ticks); the first two are repeated: order 0 1 0 1 2 3.
    RepeatedSong()
    {
        part = s.AddPart(1, {CStaff::KIND_MAIN}, 4);
        CSystemManager* grid = part->GetGrid();
        // Four bars have five barlines, 0 to 4, hence the inclusive bound.
        for (int b = 0; b <= 4; ++b) grid->GetBarline(b)->StoreRepeatCount(CBarlineChunk::kDefaultRepeatCount);
        grid->GetBarline(0)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_LEFT_REPEAT);
        grid->GetBarline(2)->SetParam(CBarlineChunk::PARAM_KIND, BARLINE_RIGHT_REPEAT);
        // The result is only stored here, because a gtest ASSERT cannot stand in a constructor; a
        // test that uses the song asserts it first.
        built = s.Build();
    }
    song_score::SongScore s;
    CPart* part = nullptr;
    bool built = false;
};

TEST(MidiPlayOrderTest, PerformanceTimesAddUpTheBarsInPlayOrder)
{
    RepeatedSong song;
    ASSERT_TRUE(song.built);
    CMidiPart* midiPart = song.s.MidiPart(0);
    std::unique_ptr<CPlayOrder> order = midiPart->CreatePlayOrder();
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetCount(), 6);
    // Entry 2 is bar 0 on its second pass, so it shares the MIDI system of entry 0.
    EXPECT_EQ(order->GetMidiSystem(2), midiPart->GetSystemByIndex(0));
    EXPECT_EQ(order->GetMidiSystem(6), nullptr);
    EXPECT_EQ(order->GetMidiSystem(-1), nullptr);
    struct Case {
        LONGLONG tick;
        int entry;
    };
    // Within the order the entry is tick / 480: 479 gives 0, 480 gives 1, 1000 gives 2. Earlier
    // ticks clamp to 0, and 2880, the end itself, to 5. The low 32 bits of 1 << 40 are zero, so
    // narrowing the tick would give entry 0 instead of 5.
    for (const Case c : {Case {-5, 0}, Case {0, 0}, Case {479, 0}, Case {480, 1}, Case {1000, 2}, Case {2879, 5}, Case {2880, 5},
                         Case {LONGLONG {1} << 40, 5}})
        EXPECT_EQ(order->FindEntryAtTime(c.tick), c.entry) << c.tick;
    EXPECT_EQ(order->GetEntryStartTime(0), 0);
    EXPECT_EQ(order->GetEntryStartTime(-3), 0);
    EXPECT_EQ(order->GetEntryStartTime(3), 1440);
    // An index past the last entry gives the end of the order, 6 x 480 = 2880.
    EXPECT_EQ(order->GetEntryStartTime(99), 2880);
    EXPECT_EQ(order->GetTotalLength(), 2880);
}

TEST(MidiPlayOrderTest, BarsSelectedAsAWholePlayOnceInTheirFirstRun)
{
    RepeatedSong song;
    ASSERT_TRUE(song.built);
    CSystemManager* grid = song.part->GetGrid();
    // Bar 1 stands twice in the full order, at entries 1 and 3, but the selection yields it once,
    // followed directly by bar 2.
    grid->GetSystem(1)->GetMeasure(0)->SelectWhole();
    grid->GetSystem(2)->GetMeasure(0)->SelectWhole();
    grid->GetSystem(3)->GetMeasure(0)->DeselectWhole();
    std::unique_ptr<CPlayOrder> order = song.s.MidiPart(0)->CreatePlayOrder();
    ASSERT_NE(order, nullptr);
    ASSERT_EQ(order->GetCount(), 2);
    EXPECT_EQ(order->GetEntry(0).systemIndex, 1);
    EXPECT_EQ(order->GetEntry(1).systemIndex, 2);
    EXPECT_EQ(order->GetEntry(1).pass, 0);
}

TEST(MidiPlayOrderTest, APartWithoutAScorePartHasNoOrder)
{
    midi_test::TestMidiDocument doc;
    // The part is made straight in the MIDI song, so no score part is linked to it.
    CMidiPart* part = doc.song.CreatePart(0);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->CreatePlayOrder(), nullptr);
}

}  // namespace
