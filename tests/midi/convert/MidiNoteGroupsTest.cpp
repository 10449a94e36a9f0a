// Notes added by a group: reused in order when the group applies again, made when missing,
// deleted when left over or when the group goes; an added note deleted elsewhere is forgotten
// and comes back at the next application.
#include "SongScore.h"

#include "midi/convert/MidiNoteGroups.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/MidiPart.h"
#include "midi/model/MidiTrack.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "midi/model/MidiTestDocument.h"
#include "midi/model/events/MidiChannelEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace midi_note_groups_test {

namespace {

using namespace midi_test;

// Adds `count` notes after each member of the measure, 30 ticks apart.
class CEchoGroup : public CMidiNormalNoteAddingGroup {
public:
    explicit CEchoGroup(int count) : CMidiNormalNoteAddingGroup(KIND_TRILL), m_count(count) {}
    void ApplyToMeasure(CMidiMeasure& measure) override
    {
        BeginAddedNotes(measure);
        for (int i = 0; i < GetNoteCount(); ++i) {
            const CMidiNote* principal = GetNote(i);
            if (principal->GetMeasure() != &measure) continue;
            for (int k = 1; k <= m_count; ++k) PlaceAddedNote(*principal, principal->GetAbsoluteTime() + 30 * k, 20);
        }
        EndAddedNotes();
    }
    int m_count;
};

int CountNotes(const CMidiMeasure& measure)
{
    int count = 0;
    for (int i = 0; i < measure.GetEventCount(); ++i) count += dynamic_cast<const CMidiNote*>(measure.GetEvent(i)) != nullptr;
    return count;
}

struct Fixture {
    Fixture()
    {
        part = doc.AddPart(1, 2);
        measure = part->GetTrack(1)->GetMeasureByIndex(0);
        principal = static_cast<CMidiNote*>(measure->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 80, 0, 120)));
    }
    TestMidiDocument doc;
    CMidiPart* part = nullptr;
    CMidiMeasure* measure = nullptr;
    CMidiNote* principal = nullptr;
};

TEST(MidiNoteGroupsTest, AddedNotesAreReusedMadeAndDeleted)
{
    Fixture f;
    auto group = std::make_unique<CEchoGroup>(2);
    group->AddNote(f.principal);
    group->ApplyToMeasure(*f.measure);
    ASSERT_EQ(group->GetAddedNoteCount(), 2);
    const std::vector<CMidiNote*> first = {group->GetAddedNote(0), group->GetAddedNote(1)};
    EXPECT_EQ(first[0]->GetNoteGroup(), group.get());
    EXPECT_EQ(first[0]->GetKey(), 60);
    EXPECT_EQ(first[0]->GetAbsoluteTime(), 30);
    EXPECT_EQ(first[1]->GetAbsoluteTime(), 60);
    EXPECT_EQ(CountNotes(*f.measure), 3);

    // Applying again gives the same notes, none deleted.
    group->ApplyToMeasure(*f.measure);
    EXPECT_EQ((std::vector<CMidiNote*>{group->GetAddedNote(0), group->GetAddedNote(1)}), first);
    EXPECT_EQ(CountNotes(*f.measure), 3);

    // A note deleted by the user is forgotten and made again.
    (void)first[1]->DetachFromMeasure();
    EXPECT_EQ(group->GetAddedNoteCount(), 1);
    group->ApplyToMeasure(*f.measure);
    EXPECT_EQ(group->GetAddedNoteCount(), 2);
    EXPECT_EQ(group->GetAddedNote(0), first[0]);
    EXPECT_EQ(CountNotes(*f.measure), 3);

    // Fewer notes needed: the rest is deleted.
    group->m_count = 1;
    group->ApplyToMeasure(*f.measure);
    EXPECT_EQ(group->GetAddedNoteCount(), 1);
    EXPECT_EQ(CountNotes(*f.measure), 2);

    // Without members nothing is acted on: the added notes go.
    group->RemoveNote(f.principal);
    group->ApplyToMeasure(*f.measure);
    EXPECT_EQ(group->GetAddedNoteCount(), 0);
    EXPECT_EQ(CountNotes(*f.measure), 1);

    // A group that goes takes its notes with it.
    group->AddNote(f.principal);
    group->ApplyToMeasure(*f.measure);
    EXPECT_EQ(CountNotes(*f.measure), 2);
    group.reset();
    EXPECT_EQ(CountNotes(*f.measure), 1);
    EXPECT_TRUE(f.principal->GetGroups().empty());
}

TEST(MidiNoteGroupsTest, AnAddedNotePastTheMeasureEndIsSplitAndDeletedWhole)
{
    Fixture f;
    auto group = std::make_unique<CEchoGroup>(1);
    group->AddNote(f.principal);
    f.principal->SetPlayedPositionAndLength(440, 30);
    group->ApplyToMeasure(*f.measure);
    ASSERT_EQ(group->GetAddedNoteCount(), 1);
    CMidiNote* added = group->GetAddedNote(0);
    EXPECT_EQ(added->GetAbsoluteTime(), 470);
    ASSERT_NE(added->GetContinuation(), nullptr);
    CMidiMeasure* next = f.part->GetTrack(1)->GetMeasureByIndex(1);
    EXPECT_EQ(CountNotes(*next), 1);
    group.reset();
    EXPECT_EQ(CountNotes(*next), 0);
    EXPECT_EQ(CountNotes(*f.measure), 1);
}

class CStemGroup : public CMidiArticulationGroup {
public:
    CStemGroup() : CMidiArticulationGroup(KIND_ACCENT) {}
    void ApplyToMeasure(CMidiMeasure&) override {}
};

TEST(MidiNoteGroupsTest, AnArticulationGroupFollowsItsStem)
{
    song_score::SongScore s;
    CPart* part = s.AddPart(1, {CStaff::KIND_MAIN}, 2);
    CMeasure* cells[] = {part->GetGrid()->GetSystem(0)->GetMeasure(0), part->GetGrid()->GetSystem(1)->GetMeasure(0)};
    measure_builder::CMeasureFiller fill0(*cells[0], 5000);
    CStemChunk* chord = fill0.Stem(fill0.Event(0x3000), 0, 4, {{0x88000, 0}, {0x88004, 0}});
    measure_builder::CMeasureFiller fill1(*cells[1], 6000);
    CStemChunk* single = fill1.Stem(fill1.Event(0x1000), 0, 4);
    fill0.Stem(fill0.Event(0x1000), 0, 4);
    cells[0]->RecalcTimes();
    cells[1]->RecalcTimes();
    ASSERT_TRUE(s.Build());
    auto* first = s.MidiMeasureOf(cells[0]);
    auto* second = s.MidiMeasureOf(cells[1]);

    CStemGroup group;
    group.SetStem(chord);
    // Members in the stem's order; registered with the stem's measure.
    ASSERT_EQ(group.GetNoteCount(), 2);
    EXPECT_EQ(group.GetNote(0), chord->GetNote(0)->GetMidiObject());
    EXPECT_EQ(group.GetNote(1), chord->GetNote(1)->GetMidiObject());
    EXPECT_TRUE(group.IsRegisteredWith(first));
    EXPECT_EQ(group.GetFirstNoteTime(), 120);
    // Without members the stem keeps the registration.
    group.RemoveAllNotes();
    EXPECT_TRUE(group.IsRegisteredWith(first));
    std::vector<CMidiMeasure*> collected;
    group.CollectMeasures(collected);
    EXPECT_TRUE(collected.empty());

    group.SetStem(single);
    EXPECT_FALSE(group.IsRegisteredWith(first));
    EXPECT_EQ(first->GetNoteGroupCount(), 0);
    EXPECT_TRUE(group.IsRegisteredWith(second));
    ASSERT_EQ(group.GetNoteCount(), 1);
    EXPECT_EQ(group.GetFirstNoteTime(), 480);
    group.SetStem(nullptr);
    EXPECT_EQ(group.GetNoteCount(), 0);
    EXPECT_EQ(group.GetMeasureCount(), 0);
    EXPECT_EQ(second->GetNoteGroupCount(), 0);
}

// Rebuilding a measure from its cell refreshes the cell's events and leaves the notes a group
// added alone: they are the group's to rebuild.
TEST(MidiNoteGroupsTest, RegeneratingAMeasureKeepsTheNotesAGroupAdded)
{
    song_score::SongScore s;
    s.midi.song.SetConversion(&CScoreMidiConversion::Instance());
    CPart* part = s.AddPart(1, {CStaff::KIND_MAIN}, 1);
    CMeasure* cell = part->GetGrid()->GetSystem(0)->GetMeasure(0);
    measure_builder::CMeasureFiller fill(*cell);
    CNoteChunk* chunk = fill.Stem(fill.Event(0x1000), 0, 4)->GetNote(0);
    cell->RecalcTimes();
    chunk->SetMidiKey(62);
    ASSERT_TRUE(s.Build());
    CMidiMeasure* measure = s.MidiMeasureOf(cell);
    ASSERT_NE(measure, nullptr);
    auto* principal = dynamic_cast<CMidiNote*>(chunk->GetMidiObject());
    ASSERT_NE(principal, nullptr);

    CEchoGroup group(2);
    group.AddNote(principal);
    group.ApplyToMeasure(*measure);
    ASSERT_EQ(group.GetAddedNoteCount(), 2);
    const std::vector<CMidiNote*> added = {group.GetAddedNote(0), group.GetAddedNote(1)};
    ASSERT_EQ(CountNotes(*measure), 3);

    for (const bool applyGroups : {false, true}) {
        CScoreMidiConversion::Instance().RegenerateMeasure(*measure);
        measure->Regenerate(applyGroups);
        EXPECT_EQ(CountNotes(*measure), 3) << applyGroups;
        EXPECT_EQ(chunk->GetMidiObject(), principal) << applyGroups;
        ASSERT_EQ(group.GetAddedNoteCount(), 2) << applyGroups;
        EXPECT_EQ((std::vector<CMidiNote*>{group.GetAddedNote(0), group.GetAddedNote(1)}), added) << applyGroups;
        for (const CMidiNote* note : added) {
            EXPECT_EQ(note->GetMeasure(), measure) << applyGroups;
            EXPECT_EQ(note->GetNoteGroup(), &group) << applyGroups;
            EXPECT_EQ(note->GetKey(), 62) << applyGroups;
        }
    }
    // An edit of the score note reaches its event only; the group's notes follow when it applies.
    chunk->SetMidiKey(65);
    CScoreMidiConversion::Instance().RegenerateMeasure(*measure);
    EXPECT_EQ(principal->GetKey(), 65);
    EXPECT_EQ(CountNotes(*measure), 3);
    measure->Regenerate(true);
    EXPECT_EQ(added[0]->GetKey(), 65);
    EXPECT_EQ(group.GetAddedNote(0), added[0]);
}

}  // namespace

}  // namespace midi_note_groups_test
