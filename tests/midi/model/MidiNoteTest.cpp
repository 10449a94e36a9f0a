/*
 * Exercises notes as raw bytes, as events in the measures of a track, and as objects linked to
 * other notes. A fixture builds a small document, and its tests put notes into a measure, move or
 * resize them through the track, and read back positions, both within the measure and as absolute
 * ticks. A note that runs past a bar line becomes a chain of pieces, one to a measure, with its
 * end event on the last piece, so many checks walk that chain. The hints the document records and
 * its undo history show the side effects. Further tests cover control events, the end of track and
 * a change of division, which share the same placing of ticks in measures.
 */
#include "MidiTestDocument.h"

#include "midi/model/events/MidiByteBuffer.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/MidiNoteGroup.h"
#include "midi/model/events/MidiMetaEvents.h"

#include <gtest/gtest.h>

namespace midi_note_test {

using namespace midi_test;

namespace {

// One MIDI-only track at division 120 in 4/4 (480 ticks a measure).
class NoteTrack : public ::testing::Test {
protected:
    // The position counts from the start of the given measure, unlike MoveNote, which takes
    // absolute ticks. The measure takes ownership, so the returned pointer is borrowed and dies
    // with the event.
    CMidiNote* AddNote(int measureIndex, int position, int length, int key = 60)
    {
        auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), key, 90, position, length);
        return static_cast<CMidiNote*>(track->GetMeasureByIndex(measureIndex)->AddEvent(std::move(note)));
    }
    // End events sit in the event list of the measure beside the notes, so counting this status
    // shows whether an end was added, moved away or removed.
    static int CountNoteOffs(const CMidiMeasure* measure)
    {
        int count = 0;
        for (int i = 0; i < measure->GetEventCount(); ++i) count += measure->GetEvent(i)->GetStatus() == MIDI_NOTE_OFF;
        return count;
    }
    // Starts from the first piece, so the result is the same whichever piece of the chain is
    // passed in.
    int PieceCount(const CMidiNote* note) const
    {
        int count = 0;
        for (const CMidiNote* p = note->GetFirstPiece(); p; p = p->GetContinuation()) ++count;
        return count;
    }

    // The order of these members matters: part is made from doc and track from part. The part
    // holds a track at index 0 even when no MIDI track is asked for, so the one added here has
    // index 1.
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 1);
    CMidiTrack* track = part->GetTrack(1);
};

TEST(MidiNoteBytes, VelocityZeroNoteOnReadsAsNoteOff)
{
    CMidiNote note(1);
    // 0x3C is key 60. The zero velocity turns the note on into a note off, and the velocity then
    // reads 64 instead of 0.
    CMidiByteBuffer bytes({0x3C, 0x00});
    ASSERT_TRUE(note.ReadBytes(bytes));
    EXPECT_EQ(note.GetStatus(), MIDI_NOTE_OFF);
    EXPECT_EQ(note.GetKey(), 60);
    EXPECT_EQ(note.GetVelocity(), 64);
    EXPECT_EQ(note.GetNotatedVelocity(), 64);
}

TEST(MidiNoteBytes, ReadLimitsBytesAndRefusesShortData)
{
    // Bytes above 127 are clamped, not masked: 0x90 gives 127, where masking with 0x7F would give
    // 16. A third byte stays unread for the next event. With fewer than two bytes nothing is
    // consumed, and key, velocity and status keep their initial values.
    struct Case {
        std::vector<BYTE> bytes;
        bool ok;
        int key, velocity;
        size_t consumed;
    } cases[] = {
        {{0x40, 0x50}, true, 64, 80, 2},
        {{0xFF, 0x90, 0x11}, true, 127, 127, 2},
        {{0x40}, false, 0, 0, 0},
        {{}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        CMidiNote note(1);
        CMidiByteBuffer buffer(c.bytes);
        EXPECT_EQ(note.ReadBytes(buffer), c.ok) << c.bytes.size();
        EXPECT_EQ(note.GetKey(), c.key);
        EXPECT_EQ(note.GetVelocity(), c.velocity);
        EXPECT_EQ(buffer.GetReadPosition(), c.consumed);
        EXPECT_EQ(note.GetStatus(), MIDI_NOTE_ON);
    }
}

TEST(MidiNoteNames, KeysNameWithOctave)
{
    // The octave is the key divided by 12 and counts from zero: 70 is 5 * 12 + 10, which gives A#
    // in octave 5, and 127 is 10 * 12 + 7, which gives G in octave 10.
    const std::pair<int, const char*> cases[] = {{0, "C-0"}, {60, "C-5"}, {70, "A#-5"}, {71, "B-5"}, {64, "E-5"}, {65, "F-5"}, {127, "G-10"}};
    for (const auto& [key, name] : cases) EXPECT_EQ(FormatPitchName(key), name) << key;
    EXPECT_EQ(FormatPitchClassName(66), "F#");
}

TEST_F(NoteTrack, EndEventFollowsLengthAndPosition)
{
    // Length zero still yields an end event, at the same tick as the note. From then on the end is
    // kept at position plus length: 100 + 40 = 140, then 200 + 40 = 240.
    CMidiNote* zero = AddNote(0, 100, 0);
    ASSERT_NE(zero->GetEndEvent(), nullptr);
    EXPECT_EQ(zero->GetEndEvent()->GetPlayedPosition(), 100);
    zero->SetPlayedLength(40);
    EXPECT_EQ(zero->GetEndEvent()->GetPlayedPosition(), 140);
    zero->SetPlayedPosition(200);
    EXPECT_EQ(zero->GetEndEvent()->GetPlayedPosition(), 240);
    // A negative length means that the note has no end. The end event must also leave the list of
    // the measure, or a stray note off would remain there.
    zero->SetPlayedLength(-1);
    EXPECT_EQ(zero->GetEndEvent(), nullptr);
    EXPECT_EQ(CountNoteOffs(track->GetFirstMeasure()), 0);
}

TEST_F(NoteTrack, EndMessageCarriesPortChannelKeyAndOffVelocity)
{
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    instrument->SetChannel(3);
    instrument->SetPort(1);
    CMidiNote* note = AddNote(0, 0, 10);
    note->SetPieceInstrument(instrument);
    note->SetOffVelocity(40, false);
    // The word is read from its low byte up: 0x83 is note off on channel 3, 0x3C the key 60, 0x28
    // the off velocity 40 and 0x01 the port. The note itself differs in the status 0x93 and in its
    // own velocity, 0x5A or 90.
    const DWORD word = note->GetEndEvent()->GetShortMessage(1);
    EXPECT_EQ(word, 0x01283C83u);
    EXPECT_EQ(note->GetShortMessage(1), 0x015A3C93u);

    // 60 + 70 is 130, beyond the highest key. Clamping to 127 keeps the data byte below 0x80,
    // where status bytes begin.
    instrument->SetTransposition(70);
    CMidiByteBuffer buffer;
    ASSERT_TRUE(note->GetEndEvent()->WriteBytes(buffer, 0));
    EXPECT_EQ(buffer.GetBytes(), (std::vector<BYTE>{0x83, 127, 40})) << "transposed key is clamped";
}

TEST_F(NoteTrack, NoteUsesSendUpdate19ForFirstAndLastNote)
{
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    CMidiNote* first = AddNote(0, 0, 10);
    CMidiNote* second = AddNote(0, 20, 10);
    // Drops the hints that building the notes may have sent, so the sizes below count just those
    // caused by the instrument.
    doc.hints.clear();
    // The hint goes out when the use count leaves zero, so the second note adds none. Detaching
    // mirrors this: the first leaves one use and is silent, the second brings the count to zero
    // and sends the hint again.
    first->SetNoteInstrument(instrument);
    second->SetNoteInstrument(instrument);
    ASSERT_EQ(doc.hints.size(), 1u);
    EXPECT_EQ(doc.hints[0].code, 19);
    EXPECT_EQ(instrument->GetNoteUseCount(), 2);
    // The returned owner is dropped at once, which deletes the note, so first must not be used
    // after this line.
    first->DetachFromMeasure();
    EXPECT_EQ(doc.hints.size(), 1u);
    second->DetachFromMeasure();
    ASSERT_EQ(doc.hints.size(), 2u);
    EXPECT_EQ(doc.hints[1].code, 19);
    EXPECT_EQ(instrument->GetUseCount(), 0);
    EXPECT_EQ(instrument->GetNoteUseCount(), 0);
}

TEST_F(NoteTrack, FreeingThePartUncountsEveryNoteAndHintsOnceForTheTrack)
{
    CMidiInstrument* piano = doc.instruments.CreateInstrument();
    CMidiInstrument* organ = doc.instruments.CreateInstrument();
    AddNote(0, 0, 10)->SetNoteInstrument(piano);
    AddNote(0, 100, 10, 64)->SetNoteInstrument(organ);
    CMidiNote* split = AddNote(0, 400, 10, 67);
    split->SetNoteInstrument(organ);
    // From tick 400 the note fills 80 ticks up to the bar line, the whole next measure of 480 and
    // 100 ticks of a third, hence three pieces. Together with the note at 100 that makes four uses
    // of organ.
    ASSERT_TRUE(track->SetNoteLength(split, 80 + 480 + 100));
    ASSERT_EQ(PieceCount(split), 3);
    ASSERT_EQ(organ->GetNoteUseCount(), 4);  // every piece counts

    doc.hints.clear();
    doc.song.RemovePart(part, true);
    std::vector<int> codes;
    for (const SentHint& hint : doc.hints) codes.push_back(hint.code);
    // The codes are compared in order. Both instruments fall to zero uses, yet 19 comes once,
    // because the hint is sent for the track as a whole and not for each instrument.
    EXPECT_EQ(codes, (std::vector<int>{7, 8, 19}));
    for (const CMidiInstrument* instrument : {piano, organ}) {
        EXPECT_EQ(instrument->GetUseCount(), 0);
        EXPECT_EQ(instrument->GetNoteUseCount(), 0);
    }
}

TEST_F(NoteTrack, MoveNoteAcrossBarLineSplitsAndShorteningJoins)
{
    CMidiNote* note = AddNote(0, 0, 10);
    // The note runs from 400 to 600 and the bar line is at 480, so 80 ticks stay and 120 go into a
    // second measure. The part had one system, so the move also has to add another.
    ASSERT_TRUE(track->MoveNote(note, 400, 200));
    ASSERT_EQ(part->GetSystemCount(), 2);
    EXPECT_EQ(note->GetPlayedLength(), 80);
    CMidiNote* piece = note->GetContinuation();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->GetMeasure(), track->GetMeasureByIndex(1));
    EXPECT_EQ(piece->GetPlayedPosition(), 0);
    EXPECT_EQ(piece->GetPlayedLength(), 120);
    // Just the last piece may carry the end. If the first kept one too, the note would be switched
    // off at the bar line.
    EXPECT_EQ(note->GetEndEvent(), nullptr);
    ASSERT_NE(piece->GetEndEvent(), nullptr);
    EXPECT_EQ(piece->GetEndEvent()->GetAbsoluteTime(), 600);
    EXPECT_EQ(note->GetFullLength(0), 200);
    EXPECT_EQ(CountNoteOffs(track->GetMeasureByIndex(0)), 0);

    // 400 + 50 ends before the bar line, so the continuation is removed together with its end
    // event, which leaves the second measure empty. The first piece gets an end of its own again.
    ASSERT_TRUE(track->SetNoteLength(note, 50));
    EXPECT_EQ(note->GetContinuation(), nullptr);
    EXPECT_EQ(track->GetMeasureByIndex(1)->GetEventCount(), 0);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    EXPECT_EQ(note->GetEndEvent()->GetAbsoluteTime(), 450);
    EXPECT_EQ(CountNoteOffs(track->GetMeasureByIndex(0)), 1);
}

TEST_F(NoteTrack, CuttingTheLastPieceGivesTheMiddleOneTheEnd)
{
    CMidiNote* note = AddNote(0, 400, 10);
    ASSERT_TRUE(track->SetNoteLength(note, 80 + 480 + 100));
    ASSERT_EQ(PieceCount(note), 3);
    CMidiNote* middle = note->GetContinuation();
    CMidiNote* last = middle->GetContinuation();
    ASSERT_NE(last->GetEndEvent(), nullptr);
    last->DetachFromMeasure();  // handed back and deleted here
    // The middle piece was open because the note went on after it. Once it is the last, it needs
    // an end, at the close of the second measure: 480 + 480 = 960.
    ASSERT_NE(middle->GetEndEvent(), nullptr);
    EXPECT_EQ(middle->GetEndEvent()->GetAbsoluteTime(), 960);
    EXPECT_EQ(PieceCount(note), 2);
}

TEST_F(NoteTrack, MovingAnEventKeepsOrMovesIt)
{
    auto* control = track->GetFirstMeasure()->AddEvent(std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, 90));
    control->SetPositions(100, 100);
    // Moving an event to the tick it already has counts as success. The next move passes the bar
    // line, so the position becomes 700 - 480 = 220 in the second measure.
    EXPECT_TRUE(track->MoveEvent(control, 100, false));
    EXPECT_TRUE(track->MoveEvent(control, 700, false));
    EXPECT_EQ(control->GetMeasure(), track->GetMeasureByIndex(1));
    EXPECT_EQ(control->GetPlayedPosition(), 220);
    EXPECT_TRUE(track->MoveEvent(control, 960, false));
    EXPECT_EQ(part->GetSystemCount(), 3) << "the end of a measure goes to the next one";
}

TEST_F(NoteTrack, EndOfTrackAtTheExactEndStaysInTheLastMeasure)
{
    // Tick 480 is both the end of the first measure and the start of a second. Other events go to
    // the next measure there, but the end of track stays, so that no empty system is added for it.
    CMidiTrackEvent* eot = track->SetEndOfTrack(480);
    ASSERT_NE(eot, nullptr);
    EXPECT_EQ(part->GetSystemCount(), 1);
    EXPECT_EQ(eot->GetMeasure(), track->GetFirstMeasure());
    EXPECT_EQ(eot->GetPlayedPosition(), 480);
    // A second call moves the existing event and returns it, so the track keeps a single end of
    // track.
    EXPECT_EQ(track->SetEndOfTrack(200), eot);
    EXPECT_EQ(eot->GetPlayedPosition(), 200);
}

TEST_F(NoteTrack, RebaseKeepsTicksAndJoinsPieces)
{
    auto* control = track->GetFirstMeasure()->AddEvent(std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, 90));
    ASSERT_TRUE(track->MoveEvent(control, 500, false));
    CMidiNote* note = AddNote(0, 0, 10);
    ASSERT_TRUE(track->MoveNote(note, 400, 200));
    ASSERT_EQ(PieceCount(note), 2);

    // A measure of 4/4 now has 960 ticks instead of 480, while absolute ticks are not scaled. The
    // control at 500 therefore falls back into the first measure, and the note from 400 to 600 no
    // longer crosses a bar line, so its two pieces become one.
    ASSERT_TRUE(doc.song.SetDivision(240));
    EXPECT_EQ(control->GetAbsoluteTime(), 500);
    EXPECT_EQ(control->GetMeasure(), track->GetFirstMeasure());
    EXPECT_EQ(note->GetAbsoluteTime(), 400);
    EXPECT_EQ(PieceCount(note), 1);
    EXPECT_EQ(note->GetPlayedLength(), 200);
    ASSERT_NE(note->GetEndEvent(), nullptr);
    EXPECT_EQ(note->GetEndEvent()->GetAbsoluteTime(), 600);
}

TEST_F(NoteTrack, RebaseThereAndBackRestoresEveryPosition)
{
    std::vector<CMidiTrackEvent*> events;
    // The steps of 157, 61 and 211 spread the events over several measures with many different
    // overlaps. The last note starts at 1727 and is 771 long, so it ends at 2498 and has three
    // pieces at 480 ticks a measure.
    for (int i = 0; i < 12; ++i) {
        CMidiNote* note = AddNote(0, 0, 10, 40 + i);
        ASSERT_TRUE(track->MoveNote(note, i * 157, 100 + i * 61));
        events.push_back(note);
        auto* control = track->GetFirstMeasure()->AddEvent(std::make_unique<CMidiControlEvent>(doc.song.NewObjectId(), 7, i));
        ASSERT_TRUE(track->MoveEvent(control, i * 211 + 3, false));
        events.push_back(control);
    }
    // Notes are compared by full length, since the number and length of their pieces change with
    // the division. Controls have no length and use -1 as a filler.
    std::vector<std::pair<int, int>> before;
    for (CMidiTrackEvent* e : events) {
        auto* note = dynamic_cast<CMidiNote*>(e);
        before.emplace_back(e->GetAbsoluteTime(), note ? note->GetFullLength(0) : -1);
    }
    ASSERT_TRUE(doc.song.SetDivision(480));
    ASSERT_TRUE(doc.song.SetDivision(120));
    for (size_t i = 0; i < events.size(); ++i) {
        auto* note = dynamic_cast<CMidiNote*>(events[i]);
        EXPECT_EQ(events[i]->GetAbsoluteTime(), before[i].first) << i;
        EXPECT_EQ(note ? note->GetFullLength(0) : -1, before[i].second) << i;
        if (note) {
            ASSERT_NE(note->GetLastEndEvent(), nullptr);
            EXPECT_EQ(note->GetLastEndEvent()->GetAbsoluteTime(), before[i].first + before[i].second) << i;
        }
    }
}

}  // namespace

namespace {

TEST_F(NoteTrack, EndOfTrackFollowsTheLastEventUnderUndo)
{
    CMidiNote* note = AddNote(0, 0, 10);
    ASSERT_TRUE(track->MoveNote(note, 500, 100));
    // With false the end of track goes to the end of the last event, 500 + 100 = 600. With true it
    // goes on to the end of that system, 960, and still belongs to the second measure.
    CMidiTrackEvent* eot = track->UpdateEndOfTrack(doc.transaction, false);
    ASSERT_NE(eot, nullptr);
    EXPECT_EQ(eot->GetAbsoluteTime(), 600);
    EXPECT_EQ(eot->GetMeasure(), track->GetMeasureByIndex(1));
    EXPECT_EQ(track->UpdateEndOfTrack(doc.transaction, true), eot);
    EXPECT_EQ(eot->GetAbsoluteTime(), 960) << "the end of the last event's system";
    EXPECT_EQ(eot->GetMeasure(), track->GetMeasureByIndex(1));
    // Each update is a step of its own. The first undo takes the event back to 600, the second
    // removes it, as the track had none before.
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(eot->GetAbsoluteTime(), 600);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(track->GetEndOfTrack(), nullptr);
    ASSERT_TRUE(doc.history.Redo());
    // The track is asked again instead of using eot, so the check does not depend on redo giving
    // back the same object.
    ASSERT_NE(track->GetEndOfTrack(), nullptr);
    EXPECT_EQ(track->GetEndOfTrack()->GetAbsoluteTime(), 600);
}

}  // namespace

namespace {
// Overrides ApplyToMeasure with an empty body, so the group creates no notes itself and the test
// alone decides which events belong to it.
class MadeByGroup : public CMidiNoteGroup {
public:
    MadeByGroup() : CMidiNoteGroup(KIND_TRILL) {}
    void ApplyToMeasure(CMidiMeasure&) override {}
};
}  // namespace

TEST_F(NoteTrack, ViewQueriesFollowChainsGroupsAndTimeMode)
{
    CMidiNote* split = AddNote(0, 400, 10);
    ASSERT_TRUE(track->SetNoteLength(split, 80 + 200));
    CMidiNote* piece = split->GetContinuation();
    ASSERT_NE(piece, nullptr);
    CMidiNote* tied = AddNote(1, 300, 60);
    piece->SetTiedNote(tied);
    CMidiNote* endMarker = AddNote(1, 480, 0, 50);
    CMidiNote* made = AddNote(1, 100, 20, 62);
    MadeByGroup group;
    ASSERT_TRUE(group.AddNote(piece));
    made->SetNoteGroup(&group);
    CMidiControlEvent* control = nullptr;
    {
        auto event = std::make_unique<CMidiControlEvent>(doc.song.NewObjectId());
        control = static_cast<CMidiControlEvent*>(track->GetMeasureByIndex(0)->AddEvent(std::move(event)));
        control->SetPositions(30, 40);
    }

    // The original is found by going back along the links: tied leads to piece and piece to split,
    // while made goes through its group to piece and so also to split. An event without such links
    // is its own original. The note of length zero at the very end of its measure is hidden in
    // both modes, and one made by a group is hidden in mode 1.
    struct Case {
        CMidiTrackEvent* event;
        bool played, notated;
        CMidiTrackEvent* original;
    } cases[] = {
        {split, true, true, split},       {piece, true, true, split},     {tied, true, true, split},
        {endMarker, false, false, endMarker}, {made, true, false, split}, {control, true, true, control},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event->IsShownInTimeMode(0), c.played) << c.event->GetAbsoluteTime();
        EXPECT_EQ(c.event->IsShownInTimeMode(1), c.notated) << c.event->GetAbsoluteTime();
        EXPECT_EQ(c.event->GetOriginalEvent(), c.original) << c.event->GetAbsoluteTime();
    }
    EXPECT_EQ(control->GetTimeInMode(0), 30);
    EXPECT_EQ(control->GetTimeInMode(1), 40);
    control->SetNoteGroup(&group);
    EXPECT_TRUE(control->IsShownInTimeMode(0));
    EXPECT_FALSE(control->IsShownInTimeMode(1));
    // The group is a local and is destroyed before the document of the fixture, so the events that
    // were pointed at it let go first.
    control->SetNoteGroup(nullptr);
    made->SetNoteGroup(nullptr);
}

// Pieces and ties are links kept on both notes; a new link takes both notes out of their former
// links of that kind, and clearing one from either side clears both.
TEST(MidiNoteLinks, RelinkingKeepsBothSidesInStep)
{
    enum Op { TIE, TIE_BACK, PIECE };
    // The steps build on one another, so their order matters. After 0 is tied to 2, tying 3 to 2
    // must also clear the link of 0. Tying 2 to 0 then keeps the link from 3, because a note has
    // separate links to its left and right.
    struct Step {
        Op op;
        int from, to;  // from->SetTiedNote(to), from->SetPreviousTied(to), from->LinkContinuationQuietly(to); -1 null
        int prev[4], next[4];  // every note's link of the kind afterwards
    } steps[] = {
        {TIE, 0, 1, {-1, 0, -1, -1}, {1, -1, -1, -1}},
        {TIE, 0, 2, {-1, -1, 0, -1}, {2, -1, -1, -1}},
        {TIE, 3, 2, {-1, -1, 3, -1}, {-1, -1, -1, 2}},
        {TIE, 2, 0, {2, -1, 3, -1}, {-1, -1, 0, 2}},
        {TIE_BACK, 0, -1, {-1, -1, 3, -1}, {-1, -1, -1, 2}},
        {TIE_BACK, 1, 3, {-1, 3, -1, -1}, {-1, -1, -1, 1}},
        {TIE, 1, -1, {-1, 3, -1, -1}, {-1, -1, -1, 1}},
        {TIE, 3, -1, {-1, -1, -1, -1}, {-1, -1, -1, -1}},
        {PIECE, 0, 1, {-1, 0, -1, -1}, {1, -1, -1, -1}},
        {PIECE, 2, 1, {-1, 2, -1, -1}, {-1, -1, 1, -1}},
        {PIECE, 1, 3, {-1, 2, -1, 1}, {-1, 3, 1, -1}},
        {PIECE, 2, -1, {-1, -1, -1, 1}, {-1, 3, -1, -1}},
    };
    std::unique_ptr<CMidiNote> owned[4];
    CMidiNote* notes[4];
    for (int i = 0; i < 4; ++i) notes[i] = (owned[i] = std::make_unique<CMidiNote>(i + 1, 60 + i, 90, 0, 120)).get();
    const auto at = [&](int i) { return i < 0 ? nullptr : notes[i]; };
    int row = 0;
    for (const Step& s : steps) {
        if (s.op == TIE) notes[s.from]->SetTiedNote(at(s.to));
        if (s.op == TIE_BACK) notes[s.from]->SetPreviousTied(at(s.to));
        if (s.op == PIECE) notes[s.from]->LinkContinuationQuietly(at(s.to));
        // All four notes are checked, not just the two named in the step, because a stale link
        // would show on the former partner.
        for (int i = 0; i < 4; ++i) {
            const bool piece = s.op == PIECE;
            EXPECT_EQ(piece ? notes[i]->GetPreviousPiece() : notes[i]->GetPreviousTied(), at(s.prev[i])) << "step " << row << " note " << i;
            EXPECT_EQ(piece ? notes[i]->GetContinuation() : notes[i]->GetTiedNote(), at(s.next[i])) << "step " << row << " note " << i;
        }
        ++row;
    }
}

// A note that goes leaves its piece chain, its tie chain and its note groups: no neighbour or
// group keeps a pointer to it.
TEST_F(NoteTrack, ANoteGoingLeavesItsChainsAndGroups)
{
    CMidiNote* notes[5];
    for (int i = 0; i < 5; ++i) notes[i] = AddNote(0, 10 * i, 5, 60 + i);
    // Puts notes[1] in the middle of both chains, ties 0-1-2 and pieces 3-1-4, so that its removal
    // has to repair links on both sides.
    notes[0]->SetTiedNote(notes[1]);
    notes[1]->SetTiedNote(notes[2]);
    notes[3]->LinkContinuationQuietly(notes[1]);
    notes[1]->LinkContinuationQuietly(notes[4]);
    MadeByGroup group;
    ASSERT_TRUE(group.AddNote(notes[1]));
    ASSERT_TRUE(group.AddNote(notes[2]));
    ASSERT_TRUE(notes[1]->HasGroups());

    // Deletes the note, so the checks below look at its neighbours alone. These are not joined to
    // each other: notes[0] ends up tied to nothing, not to notes[2].
    notes[1]->DetachFromMeasure().reset();
    EXPECT_EQ(notes[0]->GetTiedNote(), nullptr);
    EXPECT_EQ(notes[2]->GetPreviousTied(), nullptr);
    EXPECT_EQ(notes[3]->GetContinuation(), nullptr);
    EXPECT_EQ(notes[4]->GetPreviousPiece(), nullptr);
    ASSERT_EQ(group.GetNoteCount(), 1);
    EXPECT_EQ(group.GetNote(0), notes[2]);
    EXPECT_FALSE(notes[0]->HasGroups());
    EXPECT_TRUE(notes[2]->ListsGroup(&group));
    notes[2]->LeaveGroup(&group);
    EXPECT_FALSE(notes[2]->HasGroups());
    EXPECT_EQ(group.GetNoteCount(), 0);
}

}  // namespace midi_note_test
