// Which chords and rests a trill, a tuplet and an octave line take as members, and what that does:
// tuplets scale their members' lengths (nested ones multiply), octave lines move the sounding key.
#include "OrnamentFixture.h"

#include "score/elements/ClefChunk.h"
#include "score/elements/NoteChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace trill_members_test {

namespace {

using namespace ornament_fixture;
using measure_builder::CMeasureFiller;

constexpr int kMiddleC = 0x87FFE;   // under the treble clef

// One bar holding, at 0x1000, stems in voices 0 and 1; at 0x3000 a stem in voice 1 and a
// rest in voice 2; at 0x6000 (past every element's end) a stem in voice 1.
struct Bar {
    explicit Bar(const std::vector<Span>& spans) : d(1, spans)
    {
        if (!d.loaded) return;
        CMeasureFiller fill(*d.Measure(0));
        fill.Clef(0, CLEF_TREBLE);
        CVerticalEventChunk* first = fill.Event(0x1000);
        v0 = fill.Stem(first, 0, 4, {{kMiddleC, 0}});
        v1 = fill.Stem(first, 1, 4, {{kMiddleC, 0}});
        CVerticalEventChunk* second = fill.Event(0x3000);
        v1b = fill.Stem(second, 1, 4, {{kMiddleC, 0}});
        rest = fill.Rest(second, 2, 4);
        CVerticalEventChunk* late = fill.Event(0x6000);
        after = fill.Stem(late, 1, 4, {{kMiddleC, 0}});
        d.score.GetPart(0)->RelinkKeysAndClefs();
        d.Rebuild();
    }
    Document d;
    CStemChunk* v0 = nullptr;
    CStemChunk* v1 = nullptr;
    CStemChunk* v1b = nullptr;
    CRestChunk* rest = nullptr;
    CStemChunk* after = nullptr;
};

template <class T>
std::vector<const void*> Members(const std::vector<T*>& list)
{
    return std::vector<const void*>(list.begin(), list.end());
}

} // namespace

TEST(TrillMembers, VoiceChoosesStemsAndRestsNeverJoin)
{
    struct Case {
        const char* name;
        int voice;
        int expected;   // bits: 1 v0, 2 v1, 4 v1b
    };
    const Case cases[] = {{"all voices", -1, 7}, {"voice 1", 1, 6}, {"voice 2 holds only a rest", 2, 0}, {"skip value", 0x7FFFFFFF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b({{TAG_TRILL_DATA, {0, 0x800}, {0, 0x5000}, TrillBody(0, 5, 0, 0x8801000)}});
        ASSERT_TRUE(b.d.loaded);
        auto* trill = b.d.As<CTrillChunkData>();
        ASSERT_NE(trill, nullptr);
        trill->ChangeVoice(nullptr, c.voice);
        std::vector<const void*> expected;
        if (c.expected & 1) expected.push_back(b.v0);
        if (c.expected & 2) expected.push_back(b.v1);
        if (c.expected & 4) expected.push_back(b.v1b);
        EXPECT_EQ(Members(trill->GetMembers()), expected);
        EXPECT_EQ(b.v1->GetTrillCount(), (c.expected & 2) ? 1 : 0);
        EXPECT_EQ(b.after->GetTrillCount(), 0);
    }
}

TEST(TrillMembers, MembersLeaveWhenEitherSideGoes)
{
    Bar b({{TAG_TRILL_DATA, {0, 0x800}, {0, 0x5000}, TrillBody(-1, 5, 0, 0x8801000)},
           {TAG_OCTAVE_DATA, {0, 0x800}, {0, 0x5000}, OctaveBody(5, -1, 0x8801000)},
           {TAG_TUPLET_DATA, {0, 0x800}, {0, 0x5000}, TupletBody(-1, 2, 3, "3", 0x8801000, 0x8801000)}});
    ASSERT_TRUE(b.d.loaded);
    auto* trill = b.d.As<CTrillChunkData>(0);
    auto* line = b.d.As<CAll8ChunkData>(1);
    auto* tuplet = b.d.As<CTupletChunkData>(2);
    ASSERT_EQ(trill->GetMembers().size(), 3u);
    ASSERT_EQ(line->GetMembers().size(), 3u);
    ASSERT_EQ(tuplet->GetMembers().size(), 4u);
    // A deleted chord leaves all three (no dangling member; ASan watches).
    CVerticalEventChunk* event = b.v1b->GetVerticalEvent();
    event->RemoveDurationChunk(b.v1b).reset();
    EXPECT_EQ(trill->GetMembers().size(), 2u);
    EXPECT_EQ(line->GetMembers().size(), 2u);
    EXPECT_EQ(tuplet->GetMembers().size(), 3u);
    // Deleted records leave their chords.
    EXPECT_TRUE(trill->Delete(nullptr, 0));
    EXPECT_TRUE(line->Delete(nullptr, 0));
    EXPECT_TRUE(b.d.As<CTupletChunkData>(0)->Delete(nullptr, 0));
    EXPECT_EQ(b.v0->GetTrillCount(), 0);
    EXPECT_EQ(b.v0->GetOctaveLineCount(), 0);
    EXPECT_EQ(b.v0->GetTuplet(0), nullptr);
    EXPECT_EQ(b.rest->GetTuplets().size(), 0u);
}

TEST(TupletMembers, RatiosScaleLengthsAndNestedOnesMultiply)
{
    constexpr int kQuarter = 43008;
    Bar b({{TAG_TUPLET_DATA, {0, 0x800}, {0, 0x5000}, TupletBody(1, 2, 3, "3", 0x8801000, 0x8801000)},
           {TAG_TUPLET_DATA, {0, 0x900}, {0, 0x5000}, TupletBody(-1, 4, 5, "5", 0x8801000, 0x8801000)}});
    ASSERT_TRUE(b.d.loaded);
    auto* triplet = b.d.As<CTupletChunkData>(0);
    // Voice 1 chords are in both; the rest of voice 2 in the 5:4 alone; rests are members too.
    EXPECT_EQ(Members(triplet->GetMembers()), (std::vector<const void*>{b.v1, b.v1b}));
    EXPECT_EQ(b.d.As<CTupletChunkData>(1)->GetMembers().size(), 4u);
    EXPECT_EQ(b.v1->GetDuration(true), 22937);   // 43008 x 2 / 3 = 28672, x 4 / 5
    EXPECT_EQ(b.rest->GetDuration(true), kQuarter * 4 / 5);
    EXPECT_EQ(b.after->GetDuration(true), kQuarter);
    // A changed ratio reaches the members at once; a ratio of 0 counts as 1.
    triplet->SetData(0, 0, "0");
    EXPECT_EQ(triplet->GetCount(), 1);
    EXPECT_EQ(triplet->GetInTimeOf(), 1);
    EXPECT_EQ(b.v1->GetDuration(true), kQuarter * 4 / 5);
    triplet->SetData(0x12345, 2, "x");
    EXPECT_EQ(triplet->GetCount(), 0xFFFF);
    EXPECT_TRUE(triplet->StartsAtEvent(b.v1->GetVerticalEvent()));
    EXPECT_TRUE(triplet->EndsAtEvent(b.v1b->GetVerticalEvent()));
    EXPECT_FALSE(triplet->EndsAtEvent(b.v1->GetVerticalEvent()));
}

TEST(OctaveLineMembers, LinesMoveTheSoundingOctaveOfTheirVoice)
{
    struct Case {
        const char* name;
        int kind;
        int voice;
        int v0Key;
        int v1Key;
    };
    const Case cases[] = {
        {"ottava alto over every voice", 5, -1, 72, 72},
        {"ottava basso", 6, -1, 48, 48},
        {"another kind plays as basso", 9, -1, 48, 48},
        {"a voice-1 line leaves voice 0 alone", 5, 1, 60, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bar b({{TAG_OCTAVE_DATA, {0, 0x800}, {0, 0x5000}, OctaveBody(c.kind, c.voice, 0x8801000)}});
        ASSERT_TRUE(b.d.loaded);
        EXPECT_EQ(b.v0->GetNote(0)->GetKey(true), c.v0Key);
        EXPECT_EQ(b.v1->GetNote(0)->GetKey(true), c.v1Key);
        EXPECT_EQ(b.v1->GetNote(0)->GetMidiKey(), c.v1Key);
        EXPECT_EQ(b.after->GetNote(0)->GetKey(true), 60);
        // Once the line goes the chords sound as written again.
        EXPECT_TRUE(b.d.Record(0)->Delete(nullptr, 0));
        EXPECT_EQ(b.v1->GetNote(0)->GetKey(true), 60);
        EXPECT_EQ(b.v1->GetNote(0)->GetMidiKey(), 60);
    }
}

}  // namespace trill_members_test
