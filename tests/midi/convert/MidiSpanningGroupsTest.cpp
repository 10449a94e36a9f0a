// Crescendos ramp the velocities of their members, slurs lengthen theirs into legato: built with
// the song, and kept current when the element's values change or the element goes and comes
// back through undo.
#include "midi/convert/MidiSpanningGroups.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/StemChunk.h"
#include "score/model/MidiScoreBuilder.h"
#include "score/spanning/CrescendoChunk.h"
#include "score/spanning/SlurChunk.h"

#include "tests/midi/model/MidiTestDocument.h"
#include "tests/score/spanning/ArcFixture.h"
#include "tests/score/spanning/DynamicsFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace midi_spanning_groups_test {

namespace {

using measure_builder::CMeasureFiller;

CMidiNote* MidiOf(const CStemChunk* stem) { return stem ? dynamic_cast<CMidiNote*>(stem->GetNote(0)->GetMidiObject()) : nullptr; }

// A song attached to a loaded score through the conversion, detached at the end.
struct AttachedSong {
    explicit AttachedSong(CScore& score)
    {
        midi.song.SetConversion(&CScoreMidiConversion::Instance());
        midi.song.AttachScore(&score);
    }
    ~AttachedSong()
    {
        midi.song.AttachScore(nullptr);
        SetMidiScoreBuilder(nullptr);
    }
    AttachedSong(const AttachedSong&) = delete;
    AttachedSong& operator=(const AttachedSong&) = delete;
    midi_test::TestMidiDocument midi;
};

// Bar 0: half notes at 0 and 240 ticks; bar 1: a half note at 480. The line covers all three.
struct Ramp {
    Ramp(DWORD tag, int begin, int end)
        : d(2, {{tag, tag == dyn_fixture::kCre ? dyn_fixture::CrescendoFields(-1, 1, 0x8801000, begin, end)
                                               : dyn_fixture::HairpinFields(-1, 1, 0x8801300, begin, end, 512),
                 0, 0x800, 1, 0x6000}})
    {
        if (!d.loaded) return;
        CMeasureFiller bar0(*d.Measure(0), 5000), bar1(*d.Measure(1), 6000);
        stems.push_back(bar0.Stem(bar0.Event(0x1000), 0, 3));
        stems.push_back(bar0.Stem(bar0.Event(0x3000), 0, 3));
        stems.push_back(bar1.Stem(bar1.Event(0x2000), 0, 3));
        d.Measure(0)->RecalcTimes();
        d.Measure(1)->RecalcTimes();
        d.Rebuild();
    }
    dyn_fixture::Document d;
    std::vector<CStemChunk*> stems;
};

TEST(MidiSpanningGroupsTest, DynamicsLinesRampTheVelocitiesOfTheirMembers)
{
    struct Case {
        const char* name;
        DWORD tag;
        int begin;
        int end;
        std::vector<int> velocities;
    };
    const Case cases[] = {
        {"crescendo 40 to 100", dyn_fixture::kCre, 40, 100, {40, 70, 100}},
        {"hairpin diminuendo 100 to 40", dyn_fixture::kDyn, 100, 40, {100, 70, 40}},
        {"equal velocities change nothing", dyn_fixture::kCre, 70, 70, {85, 85, 85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ramp r(c.tag, c.begin, c.end);
        ASSERT_TRUE(r.d.loaded);
        auto* line = dynamic_cast<CDynamicsChunkData*>(r.d.Record(0));
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->GetMembers().size(), 3u);
        AttachedSong song(r.d.score);
        auto* group = dynamic_cast<CMidiCrescendo*>(line->GetMidiObject());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GetNoteCount(), 3);
        EXPECT_EQ(group->GetMeasureCount(), 2);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_NE(MidiOf(r.stems[i]), nullptr);
            EXPECT_EQ(MidiOf(r.stems[i])->GetAbsoluteTime(), 240 * static_cast<int>(i));
            EXPECT_EQ(MidiOf(r.stems[i])->GetVelocity(), c.velocities[i]) << i;
        }
        // A change of the velocities reaches the song at once.
        line->ChangeBeginEndVelocity(nullptr, 20, 60);
        EXPECT_EQ(MidiOf(r.stems[0])->GetVelocity(), 20);
        EXPECT_EQ(MidiOf(r.stems[1])->GetVelocity(), 40);
        EXPECT_EQ(MidiOf(r.stems[2])->GetVelocity(), 60);
    }
}

TEST(MidiSpanningGroupsTest, SlursLengthenTheirMembersUpToTheLastMembersEnd)
{
    struct Case {
        const char* name;
        BYTE extension;
        std::vector<int> lengths;   // members: bar 0 event 1, bar 1 events 0 and 1
    };
    const Case cases[] = {
        {"10 %", 10, {132, 132, 120}},
        {"25 %", 25, {150, 150, 120}},
        {"switched off", 10 | CSlurChunkData::kExtensionOff, {120, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arc_fixture::Slur slur{0, 0x1000, 1, 0x6000};
        slur.extension = c.extension;
        arc_fixture::Document d(2, {slur});
        ASSERT_TRUE(d.loaded);
        const CStemChunk* members[] = {d.Stem(0, 1), d.Stem(1, 0), d.Stem(1, 1)};
        AttachedSong song(d.score);
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_NE(MidiOf(members[i]), nullptr);
            EXPECT_EQ(MidiOf(members[i])->GetPlayedLength(), c.lengths[i]) << i;
            EXPECT_EQ(MidiOf(members[i])->GetNotatedLength(), 120) << i;
        }
        EXPECT_EQ(MidiOf(d.Stem(0, 0))->GetPlayedLength(), 120);
    }
}

// Deleting a slur gives its notes their plain lengths; undo brings the legato back, redo takes
// it away again.
TEST(MidiSpanningGroupsTest, ADeletedSlurStopsPlayingAndUndoBringsItBack)
{
    arc_fixture::Slur slur{0, 0x1000, 1, 0x6000};
    slur.extension = 10;
    arc_fixture::Document d(2, {slur});
    ASSERT_TRUE(d.loaded);
    AttachedSong song(d.score);
    const CStemChunk* member = d.Stem(0, 1);
    ASSERT_EQ(MidiOf(member)->GetPlayedLength(), 132);
    CSlurChunkData* record = d.Slur();
    ASSERT_NE(record, nullptr);
    d.t.Begin(0);
    ASSERT_TRUE(record->Delete(&d.t, 0));
    d.t.End();
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(MidiOf(member)->GetPlayedLength(), 120);
    // The layout builds the segments of the element that came back, and with them its members.
    ASSERT_TRUE(d.history.Undo());
    d.Staff()->RebuildSpanningSegments();
    ASSERT_EQ(d.Staff()->GetSpanningCount(), 1);
    EXPECT_EQ(MidiOf(member)->GetPlayedLength(), 132);
    ASSERT_TRUE(d.history.Redo());
    d.Staff()->RebuildSpanningSegments();
    EXPECT_EQ(MidiOf(member)->GetPlayedLength(), 120);
}

// The group a spanning element gets by its tag: kept across refills, none for other kinds.
TEST(MidiSpanningGroupsTest, EnsuringAGroupFollowsTheTagTable)
{
    arc_fixture::Slur slur{0, 0x1000, 1, 0x6000};
    arc_fixture::Document d(2, {slur}, {arc_fixture::Tie{0, 0, 0, 1}});
    ASSERT_TRUE(d.loaded);
    AttachedSong song(d.score);
    CSlurChunkData* record = d.Slur(0);
    CLongChunkData* tie = d.Record(1);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(tie, nullptr);
    auto* group = dynamic_cast<CMidiSlur*>(record->GetMidiObject());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetNoteCount(), 3);
    EnsureSpanningMidiGroup(*record);
    EXPECT_EQ(record->GetMidiObject(), group);
    EXPECT_EQ(group->GetNoteCount(), 3);
    EnsureSpanningMidiGroup(*tie);
    EXPECT_EQ(tie->GetMidiObject(), nullptr);
}

}  // namespace

}  // namespace midi_spanning_groups_test
