/*
 * Checks that edits to tracks, measures, systems, the division and a time signature can be undone
 * and redone without loss. The tests share a pattern: make the edit through the transaction of the
 * document, compare the label of the undo step, then step back and forth through the history and
 * compare the state. Ids are saved before an undo and used to find the objects again afterwards.
 * Since a part is a grid of tracks and systems, a shared helper checks that both views of it still
 * agree.
 */
#include "MidiTestDocument.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "platform/core/StringTable.h"

#include <gtest/gtest.h>

namespace midi_operations_test {

using namespace midi_test;

namespace {

class MidiOnlyPart : public ::testing::Test {
protected:
    // Lists the ids in system order. Comparing ids and not pointers holds whether a redo brings
    // back the same measures or builds new ones.
    std::vector<LONG> MeasureIds(const CMidiTrack* track) const
    {
        std::vector<LONG> ids;
        for (int m = 0; m < track->GetMeasureCount(); ++m) ids.push_back(track->GetMeasureByIndex(m)->GetId());
        return ids;
    }
    // Every system's slot for every track holds that track's measure of the system.
    void ExpectGridConsistent() const
    {
        // Checks the grid from both sides, the slot of the system and the list of the track. A
        // failed ASSERT leaves just this helper and the calling test goes on. A missing measure
        // fails the check, so tests call it only while the grid is full.
        for (int t = 0; t < part->GetTrackCount(); ++t) {
            const CMidiTrack* track = part->GetTrack(t);
            ASSERT_EQ(track->GetIndex(), t);
            for (int s = 0; s < part->GetSystemCount(); ++s) {
                const CMidiSystem* system = part->GetSystemByIndex(s);
                ASSERT_EQ(system->GetSlotCount(), part->GetTrackCount());
                const CMidiMeasure* measure = system->GetTrackMeasureAt(t);
                ASSERT_NE(measure, nullptr) << "track " << t << " system " << s;
                EXPECT_EQ(measure->GetSystem(), system);
                EXPECT_EQ(measure->GetTrack(), track);
                EXPECT_EQ(track->GetMeasureByIndex(s), measure);
            }
        }
    }
    // The number is a string table id: 44201, expected after a change of division, is also loaded
    // as text by one of the tests.
    UINT UndoLabel() const { return doc.history.GetUndoLabelId(); }

    TestMidiDocument doc;
    // Two systems and no MIDI track. Index 0 is already taken, so the tests insert their first
    // track at index 1.
    CMidiPart* part = doc.AddPart(0, 2);
};

TEST_F(MidiOnlyPart, InsertedTrackUndoAndRedo)
{
    CMidiTrack* track = InsertMidiTrack(doc.transaction, part, 1, "Bass");
    ASSERT_NE(track, nullptr);
    // Read now, because after the undo the track is no longer in the part and the pointer may be
    // stale.
    const LONG id = track->GetId();
    EXPECT_EQ(UndoLabel(), 44170u);
    EXPECT_EQ(part->GetTrackCount(), 2);
    ExpectGridConsistent();
    const std::vector<LONG> measures = MeasureIds(track);

    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(part->GetTrackCount(), 1);
    EXPECT_EQ(part->FindTrackById(id), nullptr);
    ExpectGridConsistent();

    ASSERT_TRUE(doc.history.Redo());
    CMidiTrack* again = part->FindTrackById(id);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->GetName().GetString(), "Bass");
    EXPECT_EQ(MeasureIds(again), measures);
    ExpectGridConsistent();
}

TEST_F(MidiOnlyPart, RemovingTheSecondOfThreeTracksAndUndoing)
{
    CMidiTrack* a = InsertMidiTrack(doc.transaction, part, 1, "A");
    CMidiTrack* b = InsertMidiTrack(doc.transaction, part, 2, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId());
    // Gives the track some content, so that the deletion has to deal with a measure that is not
    // empty.
    a->GetFirstMeasure()->AddEvent(std::move(note));
    const LONG id = a->GetId();
    const std::vector<LONG> measures = MeasureIds(a);

    a->DeleteWithUndo(doc.transaction);
    EXPECT_EQ(UndoLabel(), 44171u);
    ASSERT_EQ(part->GetTrackCount(), 2);
    // The third track moves up to fill the gap and has to take index 1. After the undo it returns
    // to index 2, still as the same object.
    EXPECT_EQ(part->GetTrack(1), b);
    ExpectGridConsistent();

    ASSERT_TRUE(doc.history.Undo());
    ASSERT_EQ(part->GetTrackCount(), 3);
    CMidiTrack* back = part->GetTrack(1);
    EXPECT_EQ(back->GetId(), id);
    EXPECT_STREQ(back->GetName().GetString(), "A");
    EXPECT_EQ(MeasureIds(back), measures);
    EXPECT_EQ(part->GetTrack(2), b);
    ExpectGridConsistent();

    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(part->FindTrackById(id), nullptr);
    ExpectGridConsistent();
}

TEST_F(MidiOnlyPart, InsertedSystemCopiesThePreviousSignature)
{
    InsertMidiTrack(doc.transaction, part, 1, "A");
    // Set without a transaction, so it is no undo step and the undo below takes back the inserted
    // system alone.
    part->GetSystemByIndex(1)->SetTimeSignature(3, 4, 24, 8);
    CMidiSystem* system = InsertMidiSystem(doc.transaction, part, 2);
    ASSERT_NE(system, nullptr);
    const LONG id = system->GetId();
    EXPECT_EQ(UndoLabel(), 44174u);
    EXPECT_EQ(system->GetNumerator(), 3);
    EXPECT_EQ(system->GetClocksPerClick(), 24);
    // The first system has 480 ticks and the second, now in 3/4, has 3 * 120 = 360, so the new one
    // starts at 840.
    EXPECT_EQ(system->GetStartTick(), 480 + 360);
    ExpectGridConsistent();

    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(part->GetSystemCount(), 2);
    EXPECT_EQ(part->FindSystemById(id), nullptr);
    ExpectGridConsistent();
    ASSERT_TRUE(doc.history.Redo());
    ASSERT_NE(part->FindSystemById(id), nullptr);
    EXPECT_EQ(part->FindSystemById(id)->GetNumerator(), 3);
    EXPECT_EQ(part->GetSystemCount(), 3);
    ExpectGridConsistent();
}

TEST_F(MidiOnlyPart, AMeasureDeletedWithItsNotesComesBackWhole)
{
    CMidiTrack* track = InsertMidiTrack(doc.transaction, part, 1, "A");
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    CMidiMeasure* measure = track->GetMeasureByIndex(0);
    struct Kept {
        LONG id;
        int tick, length, key, velocity;
    };
    std::vector<Kept> notes = {{0, 0, 120, 60, 90}, {0, 240, 240, 64, 70}};
    // Iterates by reference, because the id of the new note is stored in the table for the lookup
    // after the undo.
    for (Kept& n : notes) {
        CMidiNote* note = InsertNote(doc.transaction, measure, instrument, n.tick, n.length, n.key, n.velocity);
        ASSERT_NE(note, nullptr);
        n.id = note->GetId();
    }
    const LONG id = measure->GetId();
    measure->DeleteWithUndo(doc.transaction);
    EXPECT_EQ(UndoLabel(), 44177u);
    // The system itself remains and its slot for the track is empty, which is why the grid is not
    // checked until the undo.
    EXPECT_EQ(part->GetSystemByIndex(0)->GetTrackMeasure(track), nullptr);

    ASSERT_TRUE(doc.history.Undo());
    CMidiMeasure* back = part->GetSystemByIndex(0)->GetTrackMeasure(track);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), id);
    for (const Kept& n : notes) {
        // Finds the note by its old id in the restored measure. The cast gives null if the id is
        // missing or belongs to another kind of event.
        auto* note = dynamic_cast<CMidiNote*>(back->FindEventById(n.id));
        ASSERT_NE(note, nullptr) << n.id;
        EXPECT_EQ(note->GetPlayedPosition(), n.tick);
        EXPECT_EQ(note->GetFullLength(0), n.length);
        EXPECT_EQ(note->GetKey(), n.key);
        EXPECT_EQ(note->GetVelocity(), n.velocity);
        EXPECT_EQ(note->GetInstrument(), instrument);
    }
    ExpectGridConsistent();
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(part->GetSystemByIndex(0)->GetTrackMeasure(track), nullptr);
    // The redo must release the uses of the instrument as well, or it would count notes that are
    // gone.
    EXPECT_EQ(track->GetEventUses(instrument), 0);
}

TEST_F(MidiOnlyPart, MeasureAtomsAlone)
{
    CMidiTrack* track = InsertMidiTrack(doc.transaction, part, 1, "A");
    CMidiMeasure* last = track->GetMeasureByIndex(1);
    const LONG id = last->GetId();
    last->DeleteWithUndo(doc.transaction);
    EXPECT_EQ(UndoLabel(), 44177u);
    // Removing the last measure shortens the track to one measure, while the part keeps both
    // systems.
    EXPECT_EQ(track->GetMeasureCount(), 1);
    EXPECT_EQ(part->GetSystemByIndex(1)->GetTrackMeasure(track), nullptr);
    ASSERT_TRUE(doc.history.Undo());
    ASSERT_EQ(track->GetMeasureCount(), 2);
    EXPECT_EQ(track->GetMeasureByIndex(1)->GetId(), id);
    ExpectGridConsistent();
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(track->GetMeasureCount(), 1);
}

TEST_F(MidiOnlyPart, DivisionChangeKeepsTheTickExtent)
{
    // At 240 a measure of 4/4 has 960 ticks and at 120 it has 480, so going down takes two systems
    // to cover the old extent. Going up, one system of 960 covers the old 480 with room to spare,
    // hence the check for at least the extent. An equal division succeeds and changes nothing.
    struct {
        int from, to, systemsBefore, systemsAfter;
    } cases[] = {{240, 120, 1, 2}, {120, 240, 1, 1}, {120, 120, 1, 1}};
    for (auto c : cases) {
        doc.song.RemoveAllParts();
        ASSERT_TRUE(doc.song.SetDivision(c.from));
        // The member must be set again, since RemoveAllParts dropped the old part and the grid
        // helper works on this pointer.
        part = doc.AddPart(1, c.systemsBefore);
        const int extent = part->GetEndTick();
        ASSERT_TRUE(doc.song.ChangeDivision(doc.transaction, c.to));
        EXPECT_EQ(doc.song.GetDivision(), c.to);
        EXPECT_EQ(part->GetSystemCount(), c.systemsAfter) << c.from << " to " << c.to;
        EXPECT_GE(part->GetEndTick(), extent);
        ExpectGridConsistent();
    }
    EXPECT_FALSE(doc.song.ChangeDivision(doc.transaction, 0));
    EXPECT_STREQ(LoadStringText(44201).GetString(), "Chagne file settings");
}

TEST_F(MidiOnlyPart, DivisionUndoKeepsEventTicks)
{
    doc.song.RemoveAllParts();
    ASSERT_TRUE(doc.song.SetDivision(240));
    part = doc.AddPart(1, 1);
    auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId());
    // Tick 900 lies inside the single measure of 960 ticks. At division 120 the measures have 480,
    // so the event goes to the second one at 900 - 480 = 420 and its absolute time stays the same.
    note->SetPositions(900, 900);
    CMidiTrackEvent* event = part->GetTrack(1)->GetFirstMeasure()->AddEvent(std::move(note));
    ASSERT_TRUE(doc.song.ChangeDivision(doc.transaction, 120));
    EXPECT_EQ(UndoLabel(), 44201u);
    EXPECT_EQ(event->GetMeasure()->GetSystem()->GetIndex(), 1);
    EXPECT_EQ(event->GetPlayedPosition(), 420);
    EXPECT_EQ(event->GetAbsoluteTime(), 900);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(doc.song.GetDivision(), 240);
    EXPECT_EQ(part->GetSystemCount(), 1);
    EXPECT_EQ(event->GetPlayedPosition(), 900);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(event->GetAbsoluteTime(), 900);
    EXPECT_EQ(doc.song.GetDivision(), 120);
}

TEST_F(MidiOnlyPart, TimeSignatureChangeFromASystem)
{
    CMidiSystem* second = part->GetSystemByIndex(1);
    second->ChangeTimeSignature(doc.transaction, 6, 8);
    EXPECT_EQ(UndoLabel(), 44068u);
    EXPECT_EQ(second->GetNumerator(), 6);
    EXPECT_EQ(second->GetDenominator(), 8);
    EXPECT_NE(second->GetTimeSignatureEvent(), nullptr);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(second->GetNumerator(), 4);
    ASSERT_TRUE(doc.history.Redo());
    // An eighth is 60 ticks at division 120, so 6/8 lasts 6 * 60 = 360 ticks.
    EXPECT_EQ(second->GetLength(), 360);
}

}  // namespace

}  // namespace midi_operations_test
