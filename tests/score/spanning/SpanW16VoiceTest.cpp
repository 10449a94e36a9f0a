// Beams follow their chords: a voice or permanent-voice change of one member reaches every member,
// a chord moved in time or into another vertical event leaves the beam's members in time order
// (undo too), and merging never puts two members of one beam into one vertical event.
#include "BeamFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace span_w16_voice_test {

namespace {

using namespace beam_fixture;

// Three beamed eighths at 0x1000, 0x2000, 0x3000 and an unbeamed quarter at 0x500.
Document ThreeBeamed()
{
    return Document(1, 1, {{0, 0x1000}, {0, 0x2000}, {0, 0x3000}, {0, 0x500, 4}}, {{{0, 1, 2}}});
}

std::vector<BYTE> Saved(Document& d)
{
    for (int j = 0; j < d.Staff()->GetMeasureCount(); ++j) d.Staff()->GetMeasure(j)->RecalcPitches();
    return d.Save();
}

// The stems of the beam's one segment, in order.
std::vector<CStemChunk*> SegmentStems(const CBeamChunkData& beam)
{
    std::vector<CStemChunk*> out;
    const CBeamChunk* segment = beam.GetBeamSegment(0);
    for (int i = 0; segment && i < segment->GetStemCount(); ++i) out.push_back(segment->GetStem(i));
    return out;
}

TEST(SpanW16Voice, AVoiceChangeOfOneMemberMovesTheWholeBeam)
{
    for (const bool history : {true, false}) {
        SCOPED_TRACE(history);
        Document d = ThreeBeamed();
        ASSERT_TRUE(d.loaded);
        const std::vector<CStemChunk*> stems = d.Stems({0, 1, 2});
        const std::vector<BYTE> before = Saved(d);
        CStemChunk* quarter = d.Stem(3);
        if (history) d.t.Begin(0);
        stems[1]->ChangeVoice(history ? &d.t : nullptr, 2);
        if (history) d.t.End();
        for (CStemChunk* stem : stems) {
            EXPECT_EQ(stem->GetVoice(), 2);
            EXPECT_EQ(stem->GetPermanentVoice(), 2);
            EXPECT_EQ(stem->GetBeam(), d.Beam());
        }
        EXPECT_EQ(d.Beam()->GetVoice(), 2);
        EXPECT_EQ(quarter->GetVoice(), 0);   // not in the beam: stays
        if (history) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(Saved(d), before);
            for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetVoice(), 0);
        }
    }
}

TEST(SpanW16Voice, APermanentVoiceReachesEveryMember)
{
    Document d = ThreeBeamed();
    ASSERT_TRUE(d.loaded);
    const std::vector<CStemChunk*> stems = d.Stems({0, 1, 2});
    const std::vector<BYTE> before = Saved(d);
    d.t.Begin(0);
    stems[2]->ChangePermanentVoice(&d.t, 0);
    d.t.End();
    for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetPermanentVoice(), 0);
    ASSERT_TRUE(d.history.Undo());
    for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetPermanentVoice(), -1);
    EXPECT_EQ(Saved(d), before);
    stems[0]->ChangePermanentVoice(nullptr, 1);
    for (CStemChunk* stem : stems) EXPECT_EQ(stem->GetPermanentVoice(), 1);
}

// The first member moved behind the last: the walk from the first member and the segment's stems
// follow the new time order.
TEST(SpanW16Voice, AMovedChordKeepsTheMembersInTimeOrder)
{
    Document d = ThreeBeamed();
    ASSERT_TRUE(d.loaded);
    const std::vector<CStemChunk*> stems = d.Stems({0, 1, 2});
    stems[0]->GetVerticalEvent()->SetPosition(0x4000);
    const std::vector<CStemChunk*> expected = {stems[1], stems[2], stems[0]};
    EXPECT_EQ(Members(*d.Beam()), expected);
    EXPECT_EQ(SegmentStems(*d.Beam()), expected);
    EXPECT_TRUE(stems[1]->IsBeamStart());
}

// The last member moved into the quarter's earlier event becomes the first; undo puts it back and
// gives back the bytes.
TEST(SpanW16Voice, AChordMovedIntoAnotherEventResortsTheBeamAndUndoes)
{
    Document d = ThreeBeamed();
    ASSERT_TRUE(d.loaded);
    const std::vector<CStemChunk*> stems = d.Stems({0, 1, 2});
    CVerticalEventChunk* quarter = d.Stem(3)->GetVerticalEvent();
    const std::vector<BYTE> before = Saved(d);
    d.t.Begin(0);
    ASSERT_TRUE(stems[2]->ChangeVerticalEvent(&d.t, quarter));
    d.t.End();
    ASSERT_EQ(stems[2]->GetVerticalEvent(), quarter);
    const std::vector<CStemChunk*> moved = {stems[2], stems[0], stems[1]};
    EXPECT_EQ(Members(*d.Beam()), moved);
    EXPECT_EQ(SegmentStems(*d.Beam()), moved);
    ASSERT_TRUE(d.history.Undo());
    const std::vector<CStemChunk*> back = d.Stems({0, 1, 2});
    EXPECT_EQ(Members(*d.Beam()), back);
    EXPECT_EQ(SegmentStems(*d.Beam()), back);
    EXPECT_EQ(Saved(d), before);
}

// Merging the second member's event into the first's moves nothing of the beam; an unbeamed chord
// merges.
TEST(SpanW16Voice, MergingKeepsTwoMembersOfOneBeamApart)
{
    Document d = ThreeBeamed();
    ASSERT_TRUE(d.loaded);
    const std::vector<CStemChunk*> stems = d.Stems({0, 1, 2});
    CVerticalEventChunk* first = stems[0]->GetVerticalEvent();
    CVerticalEventChunk* second = stems[1]->GetVerticalEvent();
    second->MergeVoicesInto(nullptr, *first);
    EXPECT_EQ(stems[1]->GetVerticalEvent(), second);
    EXPECT_EQ(first->CountVoices(false), 1);
    CStemChunk* quarter = d.Stem(3);
    quarter->GetVerticalEvent()->MergeVoicesInto(nullptr, *first);
    EXPECT_EQ(quarter->GetVerticalEvent(), first);
    EXPECT_EQ(Members(*d.Beam()), stems);
}

} // namespace

}  // namespace span_w16_voice_test
