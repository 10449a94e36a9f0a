// A tuplet's anchors follow the chords at its ends: a moved first (last) chord takes the start
// (end) anchor to its bar, next to its position, so that the chord stays a member; undo and redo
// bring both back together.
#include "OrnamentFixture.h"

#include "res/strings/StringIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace span_w17_tuplet_follow_test {

namespace {

using namespace ornament_fixture;
using measure_builder::CMeasureFiller;

constexpr int kMiddleC = 0x87FFE;   // under the treble clef

// Bar `bar` holds, at 0x1000, stems in voices 0 and 1; at 0x3000 a stem in voice 1 and a rest in
// voice 2; at 0x6000 a stem in voice 1 that no tuplet reaches.
struct Chords {
    Chords(int bars, int bar, const std::vector<Span>& spans) : d(bars, spans)
    {
        if (!d.loaded) return;
        CMeasureFiller fill(*d.Measure(bar));
        fill.Clef(0, CLEF_TREBLE);
        first = fill.Event(0x1000);
        fill.Stem(first, 0, 4, {{kMiddleC, 0}});
        fill.Stem(first, 1, 4, {{kMiddleC, 0}});
        second = fill.Event(0x3000);
        fill.Stem(second, 1, 4, {{kMiddleC, 0}});
        fill.Rest(second, 2, 4);
        late = fill.Event(0x6000);
        fill.Stem(late, 1, 4, {{kMiddleC, 0}});
        d.score.GetPart(0)->RelinkKeysAndClefs();
        d.Rebuild();
    }
    Document d;
    CVerticalEventChunk* first = nullptr;
    CVerticalEventChunk* second = nullptr;
    CVerticalEventChunk* late = nullptr;
};

struct Place {
    int bar;
    int position;
    bool operator==(const Place&) const = default;
};

Place PlaceOf(const CLongChunkEnd* anchor)
{
    const CSystem* bar = anchor && anchor->GetMeasure() ? anchor->GetMeasure()->GetSystem() : nullptr;
    return {bar ? bar->GetIndex() : -1, anchor ? anchor->GetPosition() : -1};
}

} // namespace

TEST(SpanW17TupletFollow, AnchorsFollowTheChordsAtTheEnds)
{
    struct Case {
        const char* name;
        int bars, bar;       // bars of the score, the bar holding the chords
        int voice;           // of the tuplet
        End start, end;      // its anchors
        int moved;           // 0 the chord at 0x1000, 1 the one at 0x3000, 2 the one at 0x6000
        int to;              // its new position
        Place startAfter, endAfter;
        size_t members;
    };
    const Case cases[] = {
        {"first chord on", 1, 0, -1, {0, 0x800}, {0, 0x5000}, 0, 0x2000, {0, 0x1FFF}, {0, 0x5000}, 4},
        {"first chord back past the start", 1, 0, -1, {0, 0x800}, {0, 0x5000}, 0, 0x400, {0, 0x3FF}, {0, 0x5000}, 4},
        {"last chord back", 1, 0, -1, {0, 0x800}, {0, 0x5000}, 1, 0x2800, {0, 0x800}, {0, 0x2801}, 4},
        {"last chord on past the end", 1, 0, -1, {0, 0x800}, {0, 0x5000}, 1, 0x5800, {0, 0x800}, {0, 0x5801}, 4},
        {"start anchor in the bar before", 2, 1, -1, {0, 0x7000}, {1, 0x5000}, 0, 0x2000, {1, 0x1FFF}, {1, 0x5000}, 4},
        {"end anchor in the bar after", 2, 0, -1, {0, 0x800}, {1, 0x100}, 2, 0x6800, {0, 0x800}, {0, 0x6801}, 5},
        // The voice-2 tuplet holds the rest alone: the first chord is none of its members.
        {"chord of another voice", 1, 0, 2, {0, 0x2000}, {0, 0x5000}, 0, 0x1800, {0, 0x2000}, {0, 0x5000}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chords b(c.bars, c.bar, {{TAG_TUPLET_DATA, c.start, c.end, TupletBody(c.voice, 2, 3, "3", 0x8801000, 0x8801000)}});
        ASSERT_TRUE(b.d.loaded);
        auto* tuplet = b.d.As<CTupletChunkData>();
        ASSERT_NE(tuplet, nullptr);
        ASSERT_EQ(tuplet->GetMembers().size(), c.members);
        const Place startBefore = PlaceOf(tuplet->GetStartAnchor());
        const Place endBefore = PlaceOf(tuplet->GetEndAnchor());
        CVerticalEventChunk* chords[] = {b.first, b.second, b.late};
        CVerticalEventChunk* chord = chords[c.moved];
        const int from = chord->GetPosition();

        b.d.t.Begin(IDS_PROPERTIES);
        chord->ChangePosition(&b.d.t, c.to);
        b.d.t.End();
        ASSERT_EQ(chord->GetPosition(), c.to);
        EXPECT_EQ(PlaceOf(tuplet->GetStartAnchor()), c.startAfter);
        EXPECT_EQ(PlaceOf(tuplet->GetEndAnchor()), c.endAfter);
        // The members are what they were, the moved chord among them.
        EXPECT_EQ(tuplet->GetMembers().size(), c.members);
        b.d.Rebuild();
        EXPECT_EQ(tuplet->GetMembers().size(), c.members);
        EXPECT_EQ(chord->GetVoiceEntry(1) ? chord->GetVoiceEntry(1)->GetTuplets().size() : 1u, c.voice == 2 ? 0u : 1u);

        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(b.d.history.Undo());
            b.d.Rebuild();
            EXPECT_EQ(chord->GetPosition(), from);
            EXPECT_EQ(PlaceOf(tuplet->GetStartAnchor()), startBefore);
            EXPECT_EQ(PlaceOf(tuplet->GetEndAnchor()), endBefore);
            EXPECT_EQ(tuplet->GetMembers().size(), c.members);
            ASSERT_TRUE(b.d.history.Redo());
            b.d.Rebuild();
            EXPECT_EQ(PlaceOf(tuplet->GetStartAnchor()), c.startAfter);
            EXPECT_EQ(PlaceOf(tuplet->GetEndAnchor()), c.endAfter);
            EXPECT_EQ(tuplet->GetMembers().size(), c.members);
        }
    }
}

TEST(SpanW17TupletFollow, WithoutHistoryTheAnchorsMoveAtOnceAndNeverPassEachOther)
{
    // A tuplet of the first chord alone: both anchors come along.
    Chords one(1, 0, {{TAG_TUPLET_DATA, {0, 0x800}, {0, 0x2000}, TupletBody(-1, 2, 3, "3", 0x8801000, 0x8801000)}});
    ASSERT_TRUE(one.d.loaded);
    auto* tuplet = one.d.As<CTupletChunkData>();
    ASSERT_EQ(tuplet->GetMembers().size(), 2u);
    one.first->ChangePosition(nullptr, 0x4000);
    EXPECT_EQ(PlaceOf(tuplet->GetStartAnchor()), (Place{0, 0x3FFF}));
    EXPECT_EQ(PlaceOf(tuplet->GetEndAnchor()), (Place{0, 0x4001}));
    EXPECT_EQ(tuplet->GetMembers().size(), 2u);

    // The first chord moved past the last one: the start anchor would pass the end anchor and
    // stays; the chord leaves the tuplet.
    Chords two(1, 0, {{TAG_TUPLET_DATA, {0, 0x800}, {0, 0x5000}, TupletBody(-1, 2, 3, "3", 0x8801000, 0x8801000)}});
    ASSERT_TRUE(two.d.loaded);
    tuplet = two.d.As<CTupletChunkData>();
    two.first->ChangePosition(nullptr, 0x5400);
    EXPECT_EQ(PlaceOf(tuplet->GetStartAnchor()), (Place{0, 0x800}));
    EXPECT_EQ(PlaceOf(tuplet->GetEndAnchor()), (Place{0, 0x5000}));
    two.d.Rebuild();
    EXPECT_EQ(tuplet->GetMembers().size(), 2u);
}

}  // namespace span_w17_tuplet_follow_test
