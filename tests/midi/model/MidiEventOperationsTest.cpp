/*
 * Checks edits of notes and controllers together with their undo and redo. An edit goes through
 * the document's transaction, which records it in the history; the tests then step back and forth
 * and compare position, key, length, instrument and the pieces of notes that cross a bar line. An
 * event whose insertion or removal is undone is looked up again by id, because its old pointer may
 * no longer be good.
 */
#include "MidiTestDocument.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"

#include <gtest/gtest.h>

namespace midi_event_operations_test {

using namespace midi_test;

namespace {

// One part with two measures of 480 ticks and an instrument from the document's own list, so that
// undo can find it there.
class EventEdits : public ::testing::Test {
protected:
    // Inserts a short note through the transaction and then moves it directly. Just the insertion
    // is recorded, so one call adds one undo step and the next edit is undone back to the moved
    // note.
    CMidiNote* Note(int tick, int length, int key)
    {
        CMidiNote* note = InsertNote(doc.transaction, track->GetFirstMeasure(), piano, 0, 10, key, 90);
        EXPECT_NE(note, nullptr);
        if (note) {
            EXPECT_TRUE(track->MoveNote(note, tick, length));
        }
        return note;
    }
    // Searches each measure of the track by id, since a move or an undo can put the note into
    // another measure. Null means that the note is in none of them.
    CMidiNote* FindNote(LONG id) const
    {
        for (int m = 0; m < track->GetMeasureCount(); ++m)
            if (auto* note = dynamic_cast<CMidiNote*>(track->GetMeasureByIndex(m)->FindEventById(id))) return note;
        return nullptr;
    }
    // A failed ASSERT leaves just this helper; the test goes on with its next line.
    void Undo() { ASSERT_TRUE(doc.history.Undo()); }
    void Redo() { ASSERT_TRUE(doc.history.Redo()); }

    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);
    CMidiInstrument* piano = doc.instruments.CreateInstrument();
};

// The kind is kept for meta events (0xFF), while a controller reports -1 whether 0 or 7 was asked
// for. Statuses 0x80 and 0x42 give null.
TEST(MidiEventFactory, CreatesTheClassOfEachStatus)
{
    struct Case {
        int status, kind;
        bool made;
        int madeStatus, madeKind;
    } cases[] = {
        {0x90, 0, true, 0x90, 0},  {0xB0, 0, true, 0xB0, -1},  {0xC0, 0, true, 0xC0, 0},  {0xFF, 0x2F, true, 0xFF, 0x2F},
        {0xFF, 0x51, true, 0xFF, 0x51}, {0xFF, 0x7F, true, 0xFF, 0x7F}, {0x80, 0, false, 0, 0}, {0x42, 0, false, 0, 0},
        {0xA0, 0, true, 0xA0, 0},  {0xD0, 0, true, 0xD0, 0},  {0xE0, 0, true, 0xE0, 0},  {0xB0, 7, true, 0xB0, -1},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CMidiTrackEvent> event = CreateMidiEvent(7, c.status, c.kind);
        ASSERT_EQ(event != nullptr, c.made) << std::hex << c.status;
        if (!event) continue;
        EXPECT_EQ(event->GetId(), 7);
        EXPECT_EQ(event->GetStatus(), c.madeStatus);
        EXPECT_EQ(event->GetKind(), c.madeKind);
    }
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    // Where no event can be made the insertion reports false, and the measure gets nothing.
    EXPECT_FALSE(InsertMidiEvent(part->GetTrack(1)->GetFirstMeasure(), 5, 10, 0x80, 0));
    EXPECT_TRUE(InsertMidiEvent(part->GetTrack(1)->GetFirstMeasure(), 5, 10, 0xB0, 0));
    EXPECT_EQ(part->GetTrack(1)->GetFirstMeasure()->FindEventById(5)->GetNotatedPosition(), 10);
}

TEST_F(EventEdits, InsertedNoteComesAndGoes)
{
    CMidiNote* note = InsertNote(doc.transaction, track->GetFirstMeasure(), piano, 100, 50, 64, 80);
    ASSERT_NE(note, nullptr);
    // The id is copied first because the pointer must not be used once the insertion has been
    // undone.
    const LONG id = note->GetId();
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44181u);
    EXPECT_EQ(note->GetKey(), 64);
    EXPECT_EQ(note->GetInstrument(), piano);
    EXPECT_EQ(note->GetEndEvent()->GetPlayedPosition(), 150);
    Undo();
    EXPECT_EQ(FindNote(id), nullptr);
    EXPECT_EQ(track->GetFirstMeasure()->GetEventCount(), 0);
    EXPECT_EQ(piano->GetUseCount(), 0);
    Redo();
    ASSERT_NE(FindNote(id), nullptr);
    EXPECT_EQ(FindNote(id)->GetVelocity(), 80);
}

// The note runs from 400 to 600 and so is split at 480, with a continuation of 120 ticks in the
// second measure. Deleting and undoing must treat both pieces as one note.
TEST_F(EventEdits, DeletedNoteReturnsWithEverything)
{
    CMidiNote* note = Note(400, 200, 67);
    const LONG id = note->GetId();
    note->Delete(doc.transaction);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44182u);
    EXPECT_EQ(FindNote(id), nullptr);
    EXPECT_EQ(track->GetMeasureByIndex(1)->GetEventCount(), 0) << "the continuation went too";
    EXPECT_EQ(piano->GetUseCount(), 0);

    Undo();
    CMidiNote* back = FindNote(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetAbsoluteTime(), 400);
    EXPECT_EQ(back->GetKey(), 67);
    EXPECT_EQ(back->GetVelocity(), 90);
    // The full length adds up both pieces: 80 ticks before the bar line and 120 after it.
    EXPECT_EQ(back->GetFullLength(0), 200);
    EXPECT_EQ(back->GetInstrument(), piano);
    ASSERT_NE(back->GetContinuation(), nullptr);
    EXPECT_EQ(back->GetContinuation()->GetInstrument(), piano);
    EXPECT_EQ(back->GetLastEndEvent()->GetAbsoluteTime(), 600);
    Redo();
    EXPECT_EQ(FindNote(id), nullptr);
}

TEST_F(EventEdits, DeletingATiedNoteKeepsItsPartnersKey)
{
    CMidiNote* first = Note(0, 100, 60);
    CMidiNote* second = Note(100, 100, 60);
    first->SetTiedNote(second);
    second->Delete(doc.transaction);
    EXPECT_EQ(first->GetKey(), 60);
    // The tie has to go with the deleted note, or the partner would keep a pointer to a note that
    // has left the track.
    EXPECT_EQ(first->GetTiedNote(), nullptr);
    Undo();
    EXPECT_EQ(first->GetKey(), 60);
}

TEST_F(EventEdits, KeyChangeOfATiedMidiOnlyNoteFollowsTheChain)
{
    CMidiNote* first = Note(0, 100, 60);
    CMidiNote* second = Note(100, 400, 60);  // crosses the bar line
    CMidiNote* third = Note(500, 10, 60);
    first->SetTiedNote(second);
    // The second note runs from 100 to 500, so its tie to the third hangs on the last piece,
    // behind the bar line, and not on the first.
    second->GetLastPiece()->SetTiedNote(third);
    // Started in the middle of the chain, so the new key has to travel backward to the first note
    // and forward through the continuation to the third.
    second->ChangeKey(doc.transaction, 62);
    for (CMidiNote* n : {first, second, second->GetContinuation(), third}) EXPECT_EQ(n->GetKey(), 62);
    EXPECT_EQ(first->GetVelocity(), 90) << "the velocity is the note's own";
    Undo();
    for (CMidiNote* n : {first, second, second->GetContinuation(), third}) EXPECT_EQ(n->GetKey(), 60);
    Redo();
    EXPECT_EQ(third->GetKey(), 62);

    second->ChangeNote(doc.transaction, 62, 90);
    // Three insertions and one key change make 4.
    EXPECT_EQ(doc.history.GetCount(), 4u) << "nothing recorded for an unchanged note";
}

TEST_F(EventEdits, NoteMovedIntoALaterSystemReturns)
{
    CMidiNote* note = Note(100, 50, 60);
    const LONG id = note->GetId();
    // 1500 / 480 lies in the measure with index 3, so the two existing systems are not enough and
    // the part has to grow to four.
    note->ChangeTimeAndLength(doc.transaction, 1500, 300);
    ASSERT_EQ(part->GetSystemCount(), 4);
    EXPECT_EQ(note->GetMeasure()->GetSystem()->GetIndex(), 3);
    EXPECT_EQ(note->GetAbsoluteTime(), 1500);
    EXPECT_EQ(note->GetFullLength(0), 300);
    Undo();
    CMidiNote* back = FindNote(id);
    // Undoing a move brings back the same object and not a copy, which is why `note` can still be
    // used after the redo.
    ASSERT_EQ(back, note);
    EXPECT_EQ(back->GetMeasure(), track->GetFirstMeasure());
    EXPECT_EQ(back->GetAbsoluteTime(), 100);
    EXPECT_EQ(back->GetFullLength(0), 50);
    Redo();
    EXPECT_EQ(note->GetAbsoluteTime(), 1500);
    Undo();
    EXPECT_EQ(note->GetAbsoluteTime(), 100);
}

TEST_F(EventEdits, LengthChangeSplitsAndUndoJoins)
{
    CMidiNote* note = Note(400, 50, 60);
    // The end moves from 450 to 700 and crosses 480, so the note gets a continuation. Undo has to
    // remove that piece as well as restore the end.
    note->ChangeLength(doc.transaction, 300);
    EXPECT_EQ(doc.history.GetCount(), 2u);
    ASSERT_NE(note->GetContinuation(), nullptr);
    Undo();
    EXPECT_EQ(note->GetContinuation(), nullptr);
    EXPECT_EQ(note->GetEndEvent()->GetAbsoluteTime(), 450);
    Redo();
    EXPECT_EQ(note->GetLastEndEvent()->GetAbsoluteTime(), 700);
}

TEST_F(EventEdits, MovedControllerComesBackToItsMeasure)
{
    // Added to the measure directly, without the transaction, so the time change is the one step
    // in the history.
    auto* control = track->GetFirstMeasure()->AddEvent(std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, 90));
    doc.transaction.Begin(0);
    // Absolute tick 700 is tick 220 of the second measure, so the controller changes its owner;
    // undo has to carry it back to the first.
    doc.transaction.Add(std::make_unique<COpMidiEventTimeChg>(control, 700, false));
    doc.transaction.End();
    EXPECT_EQ(control->GetMeasure(), track->GetMeasureByIndex(1));
    Undo();
    EXPECT_EQ(control->GetMeasure(), track->GetFirstMeasure());
    EXPECT_EQ(control->GetAbsoluteTime(), 0);
    Redo();
    EXPECT_EQ(control->GetAbsoluteTime(), 700);
}

TEST_F(EventEdits, ChannelChangeCreatesLockedInstrumentAndUndoRestoresTheOldOne)
{
    piano->SetChannel(2);
    piano->SetPort(3);
    // A second instrument on channel 2. An undo that looked for the old instrument by channel
    // alone could pick this one instead of the piano.
    CMidiInstrument* samePortZero = doc.instruments.CreateInstrument();
    samePortZero->SetChannel(2);
    CMidiNote* note = Note(0, 10, 60);
    const int before = doc.instruments.GetCount();

    doc.transaction.Begin(0);
    doc.transaction.Add(std::make_unique<COpMidiEventChanChg>(note, 11));
    doc.transaction.End();
    // No instrument had channel 11, so one is made, on port 0 and not on the piano's port 3.
    ASSERT_EQ(doc.instruments.GetCount(), before + 1);
    CMidiInstrument* made = note->GetInstrument();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetChannel(), 11);
    EXPECT_EQ(made->GetPort(), 0);
    EXPECT_TRUE(made->IsLocked());

    Undo();
    EXPECT_EQ(note->GetInstrument(), piano) << "not the first instrument of the channel on another port";
    Redo();
    // Redo must take the instrument made the first time and not create another.
    EXPECT_EQ(note->GetInstrument(), made);
    Undo();
    doc.instruments.CreateInstrument();  // nothing else moves the instrument
    EXPECT_EQ(note->GetInstrument(), piano);
}

TEST_F(EventEdits, InstrumentChangeUndoes)
{
    CMidiNote* note = Note(400, 200, 60);
    CMidiInstrument* organ = doc.instruments.CreateInstrument();
    doc.transaction.Begin(0);
    doc.transaction.Add(std::make_unique<COpMidiEventInstrChg>(note, organ));
    doc.transaction.End();
    // The note crosses the bar line at 480, and the change has to reach both pieces; a piece left
    // behind would keep the piano's use count above zero.
    EXPECT_EQ(note->GetContinuation()->GetInstrument(), organ);
    EXPECT_EQ(piano->GetUseCount(), 0);
    Undo();
    EXPECT_EQ(note->GetInstrument(), piano);
    EXPECT_EQ(note->GetContinuation()->GetInstrument(), piano);
    EXPECT_EQ(organ->GetUseCount(), 0);
    Redo();
    EXPECT_EQ(note->GetInstrument(), organ);
}

}  // namespace

}  // namespace midi_event_operations_test
