// Reordering an event's voices with span fixing: a slur that an entry of the event begins follows
// the entry to its new voice, recorded (undo gives the old voice back) or direct; without fixing,
// or for a slur of every voice, the slur keeps its voice.
#include "ArcFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace arc_fixture;

// A slur from event 0 of bar 0 to event 1 of bar 1, its chords moved to voice 1 and the slur with
// them. Answers the first chord.
CStemChunk* SlurInVoiceOne(Document& d, int slurVoice)
{
    CStemChunk* first = d.Stem(0, 0);
    for (int bar = 0; bar < 2; ++bar)
        for (int e = 0; e < kEvents; ++e)
            if (CStemChunk* stem = d.Stem(bar, e)) stem->GetVerticalEvent()->MoveVoice(0, 1);
    d.Slur()->SetVoice(slurVoice);
    d.Slur()->RebuildMembers();
    return first;
}

TEST(SpanVoiceFollow, ASlurBegunByAReorderedEntryFollowsIt)
{
    struct Case {
        bool fixSpans;
        bool history;
        int slurVoice;
        bool follows;
    };
    const Case cases[] = {
        {true, true, 1, true},
        {true, false, 1, true},
        {false, true, 1, false},
        {true, true, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixSpans << c.history << c.slurVoice);
        Document d(2, {Slur{0, 0, 1, 0x4000}});
        ASSERT_TRUE(d.loaded);
        CStemChunk* first = SlurInVoiceOne(d, c.slurVoice);
        ASSERT_TRUE(first);
        CVerticalEventChunk* event = first->GetVerticalEvent();
        ASSERT_EQ(d.Slur()->GetFirstMember() != nullptr, c.slurVoice == 1 || c.slurVoice == -1);
        if (c.history) d.t.Begin(0);
        const bool reordered = event->ReorderVoices(c.history ? &d.t : nullptr, c.fixSpans);
        if (c.history) d.t.End();
        ASSERT_TRUE(reordered) << "a lone voice 1 goes to voice 0";
        const int now = first->GetVoice();
        ASSERT_NE(now, 1);
        EXPECT_EQ(d.Slur()->GetVoice(), c.follows ? now : c.slurVoice);
        if (c.history && c.follows) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Slur()->GetVoice(), 1);
        }
    }
}

}  // namespace
