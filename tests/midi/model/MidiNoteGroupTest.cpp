// Note groups: two-sided membership and registration, the forgetting of notes, measures and groups
// that go, the order in which a measure applies its groups, and the precedence of a note's groups.
#include "MidiTestDocument.h"

#include "midi/model/MidiNoteGroup.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace midi_note_group_test {

namespace {

using namespace midi_test;

// Records each application in a shared log.
class CLoggingGroup : public CMidiNoteGroup {
public:
    CLoggingGroup(int kind, std::string name, std::vector<std::string>* log) : CMidiNoteGroup(kind), m_name(std::move(name)), m_log(log) {}
    void ApplyToMeasure(CMidiMeasure&) override
    {
        if (m_log) m_log->push_back(m_name);
    }

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

struct Grid {
    Grid() { part = doc.AddPart(2, 3); }
    CMidiMeasure* Measure(int system, int track) const { return part->GetTrack(track)->GetMeasureByIndex(system); }
    CMidiNote* Note(int system, int track, int tick)
    {
        auto* note = static_cast<CMidiNote*>(Measure(system, track)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 80, tick, 60)));
        return note;
    }
    TestMidiDocument doc;
    CMidiPart* part = nullptr;
};

TEST(MidiNoteGroupTest, MembershipIsTwoSidedFromEitherSide)
{
    Grid g;
    CMidiNote* note = g.Note(0, 1, 0);
    CLoggingGroup first(CMidiNoteGroup::KIND_ACCENT, "a", nullptr);
    CLoggingGroup second(CMidiNoteGroup::KIND_SLUR, "s", nullptr);
    EXPECT_TRUE(first.AddNote(note));
    note->JoinGroup(&second);
    EXPECT_TRUE(first.IsMember(note));
    EXPECT_TRUE(second.IsMember(note));
    EXPECT_EQ(note->GetGroups(), (std::vector<CMidiNoteGroup*>{&first, &second}));
    EXPECT_FALSE(first.AddNote(note));  // already a member
    EXPECT_EQ(first.GetNoteCount(), 1);

    note->LeaveGroup(&first);
    EXPECT_FALSE(first.IsMember(note));
    EXPECT_TRUE(second.RemoveNote(note));
    EXPECT_TRUE(note->GetGroups().empty());
    EXPECT_EQ(second.GetNoteCount(), 0);

    // A note outside any measure does not become a member.
    CMidiNote loose(1, 60, 80, 0, 60);
    EXPECT_FALSE(first.AddNote(&loose));
    EXPECT_EQ(first.GetNoteCount(), 0);
}

TEST(MidiNoteGroupTest, RegistrationFollowsTheMembersMeasuresBySystemThenTrackDescending)
{
    Grid g;
    CLoggingGroup group(CMidiNoteGroup::KIND_CRESCENDO, "c", nullptr);
    CMidiNote* late = g.Note(2, 1, 0);
    CMidiNote* lower = g.Note(0, 2, 0);
    CMidiNote* upper = g.Note(0, 1, 240);
    CMidiNote* again = g.Note(0, 1, 0);
    for (CMidiNote* note : {late, lower, upper, again}) group.AddNote(note);
    const std::vector<CMidiMeasure*> want = {g.Measure(0, 2), g.Measure(0, 1), g.Measure(2, 1)};
    ASSERT_EQ(group.GetMeasureCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(group.GetRegisteredMeasure(i), want[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(want[static_cast<size_t>(i)]->GetNoteGroupCount(), 1) << i;
    }
    // Members by system, then time; at one time in the order they joined.
    EXPECT_EQ(group.GetNote(0), lower);
    EXPECT_EQ(group.GetNote(1), again);
    EXPECT_EQ(group.GetFirstNoteTime(), 0);

    // The measure keeps the group while a member lies there.
    group.RemoveNote(upper);
    EXPECT_TRUE(group.IsRegisteredWith(g.Measure(0, 1)));
    group.RemoveNote(late);
    EXPECT_FALSE(group.IsRegisteredWith(g.Measure(2, 1)));
    EXPECT_EQ(g.Measure(2, 1)->GetNoteGroupCount(), 0);
    std::vector<CMidiMeasure*> collected;
    group.CollectMeasures(collected);
    EXPECT_EQ(collected, (std::vector<CMidiMeasure*>{g.Measure(0, 2), g.Measure(0, 1)}));
}

TEST(MidiNoteGroupTest, NotesMeasuresAndGroupsThatGoAreForgotten)
{
    Grid g;
    auto group = std::make_unique<CLoggingGroup>(CMidiNoteGroup::KIND_TRILL, "t", nullptr);
    CMidiNote* deleted = g.Note(0, 1, 0);
    CMidiNote* kept = g.Note(1, 1, 0);
    CMidiNote* inGoneMeasure = g.Note(2, 2, 0);
    for (CMidiNote* note : {deleted, kept, inGoneMeasure}) group->AddNote(note);

    // A note deleted from its measure leaves the group and the group leaves the measure.
    (void)deleted->DetachFromMeasure();
    EXPECT_EQ(group->GetNoteCount(), 2);
    EXPECT_FALSE(group->IsRegisteredWith(g.Measure(0, 1)));
    // A measure that goes takes its registration and its notes' memberships with it.
    CMidiTrack* track = g.part->GetTrack(2);
    track->RemoveMeasure(g.Measure(2, 2), false, true);
    EXPECT_EQ(group->GetNoteCount(), 1);
    EXPECT_EQ(group->GetMeasureCount(), 1);
    // A group that goes leaves its notes and measures.
    group.reset();
    EXPECT_TRUE(kept->GetGroups().empty());
    EXPECT_EQ(g.Measure(1, 1)->GetNoteGroupCount(), 0);
}

TEST(MidiNoteGroupTest, AMeasureAppliesItsGroupsByKindThenFirstNoteTime)
{
    Grid g;
    std::vector<std::string> log;
    CLoggingGroup accent(CMidiNoteGroup::KIND_ACCENT, "accent", &log);
    CLoggingGroup lateCrescendo(CMidiNoteGroup::KIND_CRESCENDO, "late crescendo", &log);
    CLoggingGroup earlyCrescendo(CMidiNoteGroup::KIND_CRESCENDO, "early crescendo", &log);
    accent.AddNote(g.Note(1, 1, 0));
    lateCrescendo.AddNote(g.Note(1, 1, 360));
    earlyCrescendo.AddNote(g.Note(0, 1, 0));
    earlyCrescendo.AddNote(g.Note(1, 1, 120));
    g.Measure(1, 1)->ApplyNoteGroups();
    EXPECT_EQ(log, (std::vector<std::string>{"early crescendo", "late crescendo", "accent"}));
}

TEST(MidiNoteGroupTest, PrecedenceOfANotesGroups)
{
    struct Case {
        int earlier;   // the kind of the group the note joined first
        int later;     // the kind of the group asked about
        bool effective;
    };
    const Case cases[] = {
        {CMidiNoteGroup::KIND_TRILL, CMidiNoteGroup::KIND_MORDENT, false},     // one ornament only
        {CMidiNoteGroup::KIND_MORDENT, CMidiNoteGroup::KIND_TRILL, false},
        {CMidiNoteGroup::KIND_GLISSANDO, CMidiNoteGroup::KIND_TURN, false},
        {CMidiNoteGroup::KIND_TRILL, CMidiNoteGroup::KIND_GLISSANDO, true},    // a glissando still acts
        {CMidiNoteGroup::KIND_SWING, CMidiNoteGroup::KIND_GLISSANDO, false},   // a style before it
        {CMidiNoteGroup::KIND_RANDOM_STYLE, CMidiNoteGroup::KIND_STYLES, false},
        {CMidiNoteGroup::KIND_TRILL, CMidiNoteGroup::KIND_STYLES, false},
        {CMidiNoteGroup::KIND_ARPEGGIO, CMidiNoteGroup::KIND_TRILL, true},     // below 12: no bar
        {CMidiNoteGroup::KIND_VELOCITY_AS_MOD, CMidiNoteGroup::KIND_ALT_TREMOLO, true},
        {CMidiNoteGroup::KIND_TRILL, CMidiNoteGroup::KIND_ACCENT, true},       // other kinds always act
        {CMidiNoteGroup::KIND_SWING, CMidiNoteGroup::KIND_SLUR, true},
        {CMidiNoteGroup::KIND_TRILL, CMidiNoteGroup::KIND_SWING, true},
        {CMidiNoteGroup::KIND_SWING, CMidiNoteGroup::KIND_RANDOM_STYLE, true},
    };
    for (const Case& c : cases) {
        Grid g;
        CMidiNote* note = g.Note(0, 1, 0);
        CLoggingGroup earlier(c.earlier, "e", nullptr);
        CLoggingGroup later(c.later, "l", nullptr);
        earlier.AddNote(note);
        later.AddNote(note);
        EXPECT_TRUE(note->IsGroupEffective(&earlier)) << c.earlier << " " << c.later;
        EXPECT_EQ(note->IsGroupEffective(&later), c.effective) << c.earlier << " " << c.later;
    }
    Grid g;
    CMidiNote* note = g.Note(0, 1, 0);
    CLoggingGroup stranger(CMidiNoteGroup::KIND_ACCENT, "x", nullptr);
    EXPECT_FALSE(note->IsGroupEffective(&stranger));
}

}  // namespace

}  // namespace midi_note_group_test
