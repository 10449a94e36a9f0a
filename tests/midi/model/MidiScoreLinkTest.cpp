// MIDI parts built from a score part loaded from records: the grid of tracks and systems with
// their partners, names taken from the score, track removal, staff voice instruments and their
// automatic program changes; and the MIDI-only track-name events and system search.
#include "MidiTestDocument.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiMetaEvents.h"
#include "midi/model/events/MidiParam.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/TimeSignatureChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include "../../score/model/PartRecords.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace midi_score_link_test {

namespace {

using namespace midi_test;
using namespace part_records;

// Bar 2 and staff 1 give 1021. The ids stay distinct for up to ten staves; an eleventh would take
// the first id of the next bar. Staff records, bar records and measure records must all use this
// formula, because it is what ties a measure to its row and its column.
DWORD MeasureId(int j, int s) { return 1000 + 10 * static_cast<DWORD>(j) + static_cast<DWORD>(s); }

// The shape of the score that LoadGrid writes. The defaults give two main staves over three bars,
// and a test overrides just the field it is about.
struct Grid {
    // One entry per staff, so the size is also the number of staves. LoadGrid has three names to
    // give out, which makes three the limit.
    std::vector<int> staffKinds = {CStaff::KIND_MAIN, CStaff::KIND_MAIN};
    int bars = 3;
    // Goes into the last bar's record alone; the other bars keep the default of BarSpec.
    int lastMultiRest = 0;
};

// Part 1 "Strings": staves 10 + s named "Violin", "Cello", ..., bars 100 + j between barlines
// 200 + j, measures 1000 + 10 j + s.
std::unique_ptr<CPart> LoadGrid(const Grid& g)
{
    // Indexed by staff number without a range check, so a longer staffKinds needs more names here.
    static const char* const kNames[] = {"Violin", "Cello", "Bass"};
    RegisterGridCreators();
    CQsnWriteStream w;
    const int staves = static_cast<int>(g.staffKinds.size());
    std::vector<DWORD> staffIds;
    std::vector<DWORD> barIds;
    // The id lists are made before any record, since the part record comes first and already names
    // its staves and bars.
    for (int s = 0; s < staves; ++s) staffIds.push_back(10 + static_cast<DWORD>(s));
    for (int j = 0; j < g.bars; ++j) barIds.push_back(100 + static_cast<DWORD>(j));
    WritePartRecord(w, 1, "Strings", staffIds, barIds);
    for (int s = 0; s < staves; ++s) {
        StaffSpec staff{10 + static_cast<DWORD>(s), s};
        staff.name = kNames[s];
        staff.kind = g.staffKinds[static_cast<size_t>(s)];
        // A staff lists its measures along the bars: with three bars, staff 1 has 1001, 1011 and
        // 1021. The bar records below list the same ids across the staves.
        for (int j = 0; j < g.bars; ++j) staff.measures.push_back(MeasureId(j, s));
        WriteStaffRecord(w, 1, staff);
    }
    // The opening barline has no bar on its left, hence the 0, and bar 100 on its right.
    WriteBarlineRecord(w, 1, {200, 0, 100});
    for (int j = 0; j < g.bars; ++j) {
        const DWORD id = 100 + static_cast<DWORD>(j);
        // Neighbouring bars share a barline: bar 100 lies between 200 and 201, bar 101 between 201
        // and 202. That is why n bars need n + 1 barlines, with the first one written ahead of the
        // loop.
        BarSpec bar{id, 200 + static_cast<DWORD>(j), 201 + static_cast<DWORD>(j)};
        if (j + 1 == g.bars) bar.multiRest = g.lastMultiRest;
        for (int s = 0; s < staves; ++s) bar.measures.push_back(MeasureId(j, s));
        WriteBarRecord(w, 1, bar);
        for (int s = 0; s < staves; ++s) WriteMeasureRecord(w, {MeasureId(j, s), id, 10 + static_cast<DWORD>(s)});
        // Each pass writes the barline that closes its bar. With three bars the last one is 203,
        // with bar 102 on its left and 0 on its right for the end of the part.
        WriteBarlineRecord(w, 1, {201 + static_cast<DWORD>(j), id, j + 1 < g.bars ? id + 1 : 0});
    }
    return LoadPart(w);
}

// Walks every measure of the track rather than just the first, so a program change left in the
// wrong measure or added twice shows up in the count.
int CountAutoProgramChanges(const CMidiTrack& track, const CMidiInstrument* instrument)
{
    int count = 0;
    for (int m = 0; m < track.GetMeasureCount(); ++m) {
        const CMidiMeasure* measure = track.GetMeasureByIndex(m);
        for (int i = 0; i < measure->GetEventCount(); ++i) {
            const auto* change = dynamic_cast<const CMidiProgramChange*>(measure->GetEvent(i));
            // The cast gives null for other kinds of event, and the && stops there. Instruments
            // are compared by address, so an equal but separate instrument does not count.
            count += change && change->IsAutomatic() && change->GetInstrument() == instrument;
        }
    }
    return count;
}

// Holds a song and the score part it is built from. A test calls Build first and checks the result
// for null, since Staff reads the loaded score without a check.
class ScoreLinkedPart : public ::testing::Test {
protected:
    // Returns null when the records do not load or the song gets no part, and part 0 otherwise. A
    // test that builds more than once therefore has to empty the song in between.
    CMidiPart* Build(const Grid& grid = {})
    {
        score = LoadGrid(grid);
        if (!score) return nullptr;
        doc.song.BuildPart(score.get());
        return doc.song.GetPartCount() > 0 ? doc.song.GetPart(0) : nullptr;
    }
    CStaff* Staff(int s) const { return score->GetGrid()->GetStaff(s); }

    // The score goes first: its staves unbind the list's voice instruments, and the song's objects
    // lose their partners.
    TestMidiDocument doc;
    // Members are destroyed in reverse order of declaration, so standing after doc is what makes
    // the score go first. Swapping the two members would turn that order round.
    std::unique_ptr<CPart> score;
};

// Checks the whole mapping from grid to song: part, tracks, systems and measures each point to
// their score partner and carry its id.
TEST_F(ScoreLinkedPart, BuildsTracksAndSystemsFromTheGrid)
{
    // Loaded by hand instead of through Build, because the metre has to change before the song is
    // built from the score.
    score = LoadGrid({});
    ASSERT_NE(score, nullptr);
    // Bar 2 starts a 3/4 that runs to the end.
    score->GetGrid()->GetSystem(1)->ChangeTimeSignature(3, 4);
    doc.song.BuildPart(score.get());
    ASSERT_EQ(doc.song.GetPartCount(), 1);
    CMidiPart* part = doc.song.GetPart(0);
    EXPECT_EQ(part->GetScorePart(), score.get());
    EXPECT_EQ(part->GetId(), 1);
    // The master track is track 0 and the two staves follow, so staff s is track s + 1 throughout
    // these tests.
    ASSERT_EQ(part->GetTrackCount(), 3);
    EXPECT_TRUE(part->GetTrack(0)->IsMaster());
    ASSERT_EQ(part->GetSystemCount(), 3);

    struct Bar {
        int numerator;
        int start;
        bool ownSignatureEvent;
    };
    // A 4/4 bar lasts 480 ticks and a 3/4 bar 360, so the third bar starts at 480 + 360 = 840. It
    // goes on in 3/4 and so has no signature event of its own.
    const Bar bars[] = {{4, 0, true}, {3, 480, true}, {3, 840, false}};
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const CMidiSystem* system = part->GetSystemByIndex(j);
        EXPECT_EQ(system->GetScoreSystem(), score->GetGrid()->GetSystem(j));
        EXPECT_EQ(system->GetId(), 100 + j);
        EXPECT_EQ(system->GetNumerator(), bars[j].numerator);
        EXPECT_EQ(system->GetStartTick(), bars[j].start);
        EXPECT_EQ(system->GetTimeSignatureEvent() != nullptr, bars[j].ownSignatureEvent);
        ASSERT_NE(system->GetFirstMeasure(), nullptr) << "the master track has a measure in every system";
        for (int s = 0; s < 2; ++s) {
            const CMidiMeasure* measure = system->GetTrackMeasureAt(s + 1);
            ASSERT_NE(measure, nullptr);
            EXPECT_EQ(measure->GetScoreMeasure(), score->GetGrid()->GetSystem(j)->GetMeasure(s));
            EXPECT_EQ(measure->GetId(), static_cast<LONG>(MeasureId(j, s)));
        }
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(part->GetTrack(s + 1)->GetScoreStaff(), Staff(s));
        EXPECT_EQ(part->GetTrack(s + 1)->GetId(), 10 + s);
    }
    // A second build of the same score part changes nothing.
    doc.song.BuildPart(score.get());
    EXPECT_EQ(doc.song.GetPartCount(), 1);
}

// Changes the metre of the second system twice, with and without an undo history. Both ways the
// new signature must end up in the score bar and not just in the song.
TEST_F(ScoreLinkedPart, TimeSignatureChangeGoesThroughTheBar)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiSystem* second = part->GetSystemByIndex(1);
    // Under an undo history the bar's change is recorded and made.
    second->ChangeTimeSignature(doc.transaction, 3, 4);
    EXPECT_EQ(second->GetNumerator(), 3);
    CSystem* bar = score->GetGrid()->GetSystem(1);
    ASSERT_TRUE(bar->HasOwnTimeSignature());
    EXPECT_TRUE(doc.history.CanUndo());
    // Back to one signature for the change without a history.
    ASSERT_TRUE(bar->GetTimeSignature()->Delete(nullptr));
    EXPECT_FALSE(bar->HasOwnTimeSignature());
    // The signature was deleted from the bar directly, so every system is told to read the score's
    // metre again. The second change then starts from 4/4 everywhere, as the first one did.
    for (int j = 0; j < 3; ++j) part->GetSystemByIndex(j)->TakeScoreTimeSignature();

    // A transaction with a null history makes its changes at once and records nothing; the other
    // tests use the same form for unrecorded edits.
    COperationTransaction plain(&doc, nullptr, &doc.counter);
    EXPECT_NE(second->ChangeTimeSignature(plain, 3, 4), nullptr);
    EXPECT_TRUE(score->GetGrid()->GetSystem(1)->HasOwnTimeSignature());
    // The change at bar 2 carries on into bar 3, which moves its start from 960 to 840.
    const int numerators[] = {4, 3, 3};
    const int starts[] = {0, 480, 840};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(part->GetSystemByIndex(j)->GetNumerator(), numerators[j]) << j;
        EXPECT_EQ(part->GetSystemByIndex(j)->GetStartTick(), starts[j]) << j;
    }
    EXPECT_EQ(part->GetSystemByIndex(2)->GetTimeSignatureEvent(), nullptr);
}

// The last bar stands for three measures. With two plain bars before it the part is 5 measures or
// 2400 ticks long, though it still has three systems.
TEST_F(ScoreLinkedPart, MultiRestBarCountsItsMeasures)
{
    CMidiPart* part = Build({.lastMultiRest = 3});
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetLastSystem()->GetMeasureCount(), 3);
    EXPECT_EQ(part->GetEndTick(), 5 * 480);
    EXPECT_EQ(part->GetBarCount(), 3) << "the last system counts as one bar";
}

// Names pass both ways: a name set on the track reaches the staff, and a name set on the score
// part is read back through the MIDI part.
TEST_F(ScoreLinkedPart, NamesComeFromTheScore)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiTrack* violin = part->GetTrack(1);
    EXPECT_EQ(part->GetName(), CString("Strings"));
    EXPECT_EQ(violin->GetName(), CString("Violin"));
    // With true the display name starts with the track's index, which is 1 for the first staff
    // because the master track has 0.
    EXPECT_EQ(violin->GetDisplayName(true), CString("1: Violin"));

    violin->SetName(CString("Viola"));
    EXPECT_EQ(Staff(0)->GetName(), CString("Viola"));
    score->SetName(CString("Quartet"));
    EXPECT_EQ(part->GetName(), CString("Quartet"));

    // Without an undo history the staff takes the new name and abbreviation at once.
    COperationTransaction plain(&doc, nullptr, &doc.counter);
    part->GetTrack(2)->ChangeName(plain, CString("Low"));
    EXPECT_EQ(Staff(1)->GetName(), CString("Low"));
    EXPECT_EQ(Staff(1)->GetAbbreviation(), CString("Low"));
    EXPECT_EQ(part->GetTrack(2)->GetMeasureByIndex(0)->GetEventCount(), 0) << "a staff track gets no track-name event";
}

// A track can go only while another main staff remains. An ossia does not count as one, and the
// master and automatic drum tracks can never be removed in these cases.
TEST_F(ScoreLinkedPart, CanRemoveTrackNeedsAnotherMainStaff)
{
    struct Case {
        const char* name;
        std::vector<int> kinds;
        int track;
        bool drum;
        bool expected;
    };
    const Case cases[] = {
        {"two main staves", {CStaff::KIND_MAIN, CStaff::KIND_MAIN}, 1, false, true},
        {"main staff and its ossia", {CStaff::KIND_MAIN, CStaff::KIND_OSSIA_BELOW}, 1, false, false},
        {"one main staff", {CStaff::KIND_MAIN}, 1, false, false},
        {"master track", {CStaff::KIND_MAIN, CStaff::KIND_MAIN}, 0, false, false},
        {"automatic drum track", {CStaff::KIND_MAIN, CStaff::KIND_MAIN}, -1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Build hands out part 0, so the previous case's parts go first to make sure that it is
        // the new one.
        doc.song.RemoveAllParts();
        CMidiPart* part = Build({.staffKinds = c.kinds});
        ASSERT_NE(part, nullptr);
        // The drum case reads its track from the part, so its index of -1 is never used.
        const CMidiTrack* track = c.drum ? part->GetAutoDrumTrack() : part->GetTrack(c.track);
        EXPECT_EQ(part->CanRemoveTrack(track), c.expected);
    }
    doc.song.RemoveAllParts();
}

// A staff track finds its instrument by score voice: the channel is held to the range 0 to 3 and
// picks the voice. Channels 4 and 16 thus give voice 3, and -1 gives voice 0.
TEST_F(ScoreLinkedPart, StaffTrackPlaysThroughVoiceInstruments)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiTrack* violin = part->GetTrack(1);
    CMidiInstrument* voices[4];
    for (int v = 0; v < 4; ++v) {
        // Four separate instruments, so that the pointer that comes back tells which voice was
        // chosen.
        voices[v] = doc.instruments.CreateInstrument();
        Staff(0)->LinkVoiceInstrument(voices[v], v);
    }
    struct Case {
        int channel;
        int voice;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{4, 3}, Case{16, 3}, Case{-1, 0}}) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(doc.instruments.FindOrCreate(doc.transaction, violin, c.channel, 0, false), voices[c.voice]);
    }
    EXPECT_EQ(doc.instruments.GetCount(), 4) << "no instrument is created for a staff track";
    // A voice the staff still holds itself (no list took it) gives none.
    EXPECT_EQ(doc.instruments.FindOrCreate(doc.transaction, part->GetTrack(2), 0, 0, false), nullptr);
}

// Follows one rule through several edits: a staff track holds one automatic program change for
// each instrument its notes use, and it goes when the last such note goes.
TEST_F(ScoreLinkedPart, AutomaticProgramChangeFollowsTheNotes)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiTrack* violin = part->GetTrack(1);
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    CMidiInstrument* other = doc.instruments.CreateInstrument();
    // The measure takes ownership of the note; the pointer returned by AddEvent is what the test
    // goes on with.
    const auto addNote = [&](int measure, int position) {
        auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, position, 10);
        return static_cast<CMidiNote*>(violin->GetMeasureByIndex(measure)->AddEvent(std::move(note)));
    };
    CMidiNote* first = addNote(1, 0);
    CMidiNote* second = addNote(2, 0);
    // The note lies in the second measure, yet its program change is expected at position 0 of the
    // track's first measure, ahead of any note that needs it.
    first->SetNoteInstrument(instrument);
    EXPECT_EQ(CountAutoProgramChanges(*violin, instrument), 1);
    const CMidiTrackEvent* change = violin->GetFirstMeasure()->GetEvent(0);
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->GetStatus(), MIDI_PROGRAM_CHANGE);
    EXPECT_EQ(change->GetPlayedPosition(), 0);
    second->SetNoteInstrument(instrument);
    EXPECT_EQ(CountAutoProgramChanges(*violin, instrument), 1) << "a second note adds nothing";
    // The first note still uses the old instrument, so this adds a program change for the new one
    // without removing the other.
    second->SetNoteInstrument(other);
    EXPECT_EQ(CountAutoProgramChanges(*violin, other), 1);
    first->DetachFromMeasure();
    EXPECT_EQ(CountAutoProgramChanges(*violin, instrument), 0) << "the last note takes it along";
    // The uses are checked as well as the events, because a count left above zero would keep the
    // instrument marked as used after its last note has gone.
    EXPECT_EQ(violin->GetEventUses(instrument), 0);
    EXPECT_EQ(instrument->GetUseCount(), 0);

    // A measure taken out and put back brings its program change back with it.
    CMidiSystem* system = violin->GetMeasureByIndex(2)->GetSystem();
    // The system is read before this call because putting the measure back needs it. Measure 2 is
    // the last one of the track, so AppendMeasure returns it to its old place.
    std::unique_ptr<CMidiMeasure> taken = violin->RemoveMeasure(violin->GetMeasureByIndex(2), false, false);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(CountAutoProgramChanges(*violin, other), 0);
    ASSERT_TRUE(violin->AppendMeasure(std::move(taken), system));
    EXPECT_EQ(CountAutoProgramChanges(*violin, other), 1);

    // A MIDI-only track never gets one.
    CMidiPart* midiOnly = doc.AddPart(1, 1);
    auto note = std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 0, 10);
    auto* plain = static_cast<CMidiNote*>(midiOnly->GetTrack(1)->GetFirstMeasure()->AddEvent(std::move(note)));
    plain->SetNoteInstrument(instrument);
    EXPECT_EQ(CountAutoProgramChanges(*midiOnly->GetTrack(1), instrument), 0);
    // The note's use of the instrument is still counted; it is just the automatic event that a
    // MIDI-only track does without.
    EXPECT_EQ(midiOnly->GetTrack(1)->GetEventUses(instrument), 1);
}

// The program change belongs to the notes' instrument, so deleting it by hand must do nothing, not
// even leave an empty undo step.
TEST_F(ScoreLinkedPart, LinkedProgramChangeOfAStaffTrackIgnoresDelete)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiTrack* violin = part->GetTrack(1);
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    auto* note = static_cast<CMidiNote*>(violin->GetFirstMeasure()->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 0, 10)));
    note->SetNoteInstrument(instrument);
    ASSERT_EQ(CountAutoProgramChanges(*violin, instrument), 1);
    // The program change and the note share position 0, and the program change comes first, so it
    // is event 0.
    auto* change = dynamic_cast<CMidiProgramChange*>(violin->GetFirstMeasure()->GetEvent(0));
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->IsLinkedToInstrument());
    change->Delete(doc.transaction);
    EXPECT_EQ(CountAutoProgramChanges(*violin, instrument), 1);
    EXPECT_FALSE(doc.history.CanUndo());
}

// Puts one note in the first measure and one in the last, both with the same instrument, then
// clears the measures one at a time to see which events stay.
TEST_F(ScoreLinkedPart, DeletingAllEventsKeepsTheTracksOwnEvents)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiTrack* violin = part->GetTrack(1);
    CMidiInstrument* instrument = doc.instruments.CreateInstrument();
    CMidiMeasure* first = violin->GetFirstMeasure();
    CMidiMeasure* last = violin->GetLastMeasure();
    // The test needs two different measures, since the program change and the end of track have to
    // be looked at separately.
    ASSERT_NE(first, last);
    for (CMidiMeasure* m : {first, last}) {
        auto* note = static_cast<CMidiNote*>(m->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 0, 10)));
        note->SetNoteInstrument(instrument);
    }
    // The builder gives a score track its end of track; here the track places it itself.
    violin->PlaceEndOfTrackAtEnd();
    ASSERT_NE(violin->GetEndOfTrack(), nullptr);
    ASSERT_EQ(violin->GetEndOfTrack()->GetMeasure(), last);
    // Two notes with one instrument share a single program change.
    ASSERT_EQ(CountAutoProgramChanges(*violin, instrument), 1);

    // The automatic program change stays while a note of its instrument is left.
    first->DeleteAllEvents(doc.transaction);
    ASSERT_EQ(first->GetEventCount(), 1);
    EXPECT_EQ(first->GetEvent(0)->GetStatus(), MIDI_PROGRAM_CHANGE);
    // The end of track stays; the last note goes and takes the program change with it.
    last->DeleteAllEvents(doc.transaction);
    ASSERT_EQ(last->GetEventCount(), 1);
    EXPECT_EQ(last->GetEvent(0), violin->GetEndOfTrack());
    EXPECT_EQ(CountAutoProgramChanges(*violin, instrument), 0);
}

// A velocity edit of a linked note goes to its score note. The MIDI note keeps 90 while the score
// note takes 100, and the measure is queued to be rebuilt.
TEST_F(ScoreLinkedPart, NoteEditGoesToTheScoreNote)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiMeasure* measure = part->GetTrack(1)->GetFirstMeasure();
    auto* note = static_cast<CMidiNote*>(measure->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 0, 120)));
    // A local object that stands in for a note of the score; the MIDI note just points to it.
    CNoteChunk chunk(7000, 0x88000, 0);
    note->SetScoreObject(&chunk);
    COperationTransaction plain(&doc, nullptr, &doc.counter);
    note->ChangeNote(plain, 60, 100);
    EXPECT_EQ(chunk.GetVelocityPercent(), 100);
    EXPECT_EQ(note->GetVelocity(), 90) << "the MIDI note is rebuilt from the score note, not edited";
    EXPECT_TRUE(part->GetUpdateQueue().IsQueued(measure));
    // The chunk goes out of scope before the fixture's document does, so the link is cut here.
    // Otherwise the note would be left pointing to a destroyed object.
    note->SetScoreObject(nullptr);
}

// MIDI-only ---------------------------------------------------------------------------------------

TEST(MidiTrackName, ChangeNameWritesTheTrackNameEventUnderUndo)
{
    // With no staff to hold it, the name lives in a track-name event at the start of the first
    // measure, and undo acts on that event.
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(1, 2);
    CMidiTrack* track = part->GetTrack(1);
    track->ChangeName(doc.transaction, CString("Lead"));
    EXPECT_EQ(track->GetName(), CString("Lead"));
    const auto* event = dynamic_cast<const CMidiTrackNameText*>(track->GetFirstMeasure()->GetEvent(0));
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->GetText(), CString("Lead"));
    EXPECT_EQ(event->GetPlayedPosition(), 0);

    track->ChangeName(doc.transaction, CString("Solo"));
    EXPECT_EQ(track->GetFirstMeasure()->GetEventCount(), 1) << "the existing event takes the new text";
    EXPECT_EQ(track->GetName(), CString("Solo"));

    // Each name change is one step. The first undo gives back the old text, the second takes the
    // event out, and a single redo therefore brings back "Lead" and not "Solo".
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(track->GetName(), CString("Lead"));
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(track->GetFirstMeasure()->GetEventCount(), 0);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(track->GetName(), CString("Lead"));

    // A track without measures has nowhere to put the event.
    auto bare = std::make_unique<CMidiTrack>(doc.song.NewObjectId(), nullptr, false);
    bare->ChangeName(doc.transaction, CString("X"));
    EXPECT_TRUE(bare->GetName().IsEmpty());
}

// A tempo change looks for the tempo in force at the system, which may lie in an earlier one, and
// inserts an event only when there is none.
TEST(MidiSystemTempo, ChangeTempoEditsTheTempoInForceOrInsertsOne)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 3);
    CMidiSystem* second = part->GetSystemByIndex(1);
    // Looks at the first event of the master measure only, and gives null when the measure is
    // empty or starts with another kind of event.
    const auto tempoOf = [](const CMidiSystem* system) {
        const CMidiMeasure* master = system->GetFirstMeasure();
        return master->GetEventCount() > 0 ? dynamic_cast<const CMidiTempo*>(master->GetEvent(0)) : nullptr;
    };
    // 400000 microseconds per quarter note are 150 beats per minute. No tempo is in force yet, so
    // the event is inserted at the start of this system.
    second->ChangeTempo(doc.transaction, 400000);
    const CMidiTempo* tempo = tempoOf(second);
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->GetMicroseconds(), 400000);
    EXPECT_EQ(tempo->GetPlayedPosition(), 0);

    // A later system changes the tempo in force, which lies in the second system.
    part->GetSystemByIndex(2)->ChangeTempo(doc.transaction, 300000);
    EXPECT_EQ(tempoOf(part->GetSystemByIndex(2)), nullptr);
    EXPECT_EQ(tempo->GetMicroseconds(), 300000);
    const size_t steps = doc.history.GetCount();
    second->ChangeTempo(doc.transaction, 300000);
    second->ChangeTempo(doc.transaction, 0);
    EXPECT_EQ(doc.history.GetCount(), steps) << "an equal or invalid tempo records nothing";

    // Two steps were recorded: the insertion at 400000 and the change to 300000. They are undone
    // in reverse, so the event is gone after the second undo.
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(tempoOf(second)->GetMicroseconds(), 400000);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(tempoOf(second), nullptr);
    ASSERT_TRUE(doc.history.Redo());
    ASSERT_NE(tempoOf(second), nullptr);
    EXPECT_EQ(tempoOf(second)->GetMicroseconds(), 400000);
}

// The search from a given system must give the same answer as the plain search, whether the tick
// lies before, inside or after that system, and also with no starting system at all.
TEST(MidiSystemSearch, FindSystemFromAgreesWithGetSystemAt)
{
    TestMidiDocument doc;
    CMidiPart* part = doc.AddPart(0, 4);   // systems at 0, 480, 960, 1440
    for (int hint = -1; hint < 4; ++hint) {
        // The ticks lie on and around the border at 480, on the start of the last system, and past
        // the part's end at 1920.
        for (int tick : {0, 1, 479, 480, 481, 1440, 5000}) {
            for (bool strict : {false, true}) {
                SCOPED_TRACE(testing::Message() << "hint " << hint << " tick " << tick << " strict " << strict);
                CMidiSystem* from = hint < 0 ? nullptr : part->GetSystemByIndex(hint);
                EXPECT_EQ(part->FindSystemFrom(from, tick, strict), part->GetSystemAt(tick, strict));
            }
        }
    }
    CMidiPart* other = doc.AddPart(0, 1);
    // A starting system from another part must not lead the search astray: tick 1000 lies in the
    // system that runs from 960 to 1440.
    EXPECT_EQ(part->FindSystemFrom(other->GetFirstSystem(), 1000, false), part->GetSystemByIndex(2));
}

// In a staff's track the channel column edits the score voice: four items in the voice colours.
TEST_F(ScoreLinkedPart, ChannelEditorOfAStaffTrackListsVoices)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiMeasure* measure = part->GetTrack(1)->GetFirstMeasure();
    ASSERT_NE(measure, nullptr);
    CMidiTrackEvent* bend = measure->AddEvent(std::make_unique<CMidiPitchBend>(doc.song.NewObjectId()));
    ASSERT_NE(bend, nullptr);
    // The param owns the editor; the cast pointer below is just a view of it and is valid as long
    // as param lives.
    std::unique_ptr<CMidiParam> param = bend->CreateParam(MIDI_COLUMN_CHANNEL);
    auto* channel = dynamic_cast<CMidiChannelParam*>(param.get());
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->IsVoiceMode());
    EXPECT_EQ(channel->GetItemCount(), 4);
    // Items are counted from 0 while the voices shown count from 1, so item 3 reads 4.
    EXPECT_EQ(channel->GetItemText(3), "  4");
    EXPECT_EQ(channel->GetItemColorSetting(0), 1554);
    EXPECT_EQ(channel->GetItemColorSetting(3), 1557);
    // Index 4 is one past the last voice and gives 0 instead of a colour setting.
    EXPECT_EQ(channel->GetItemColorSetting(4), 0);
    // A value beyond the four voices is held to the last one, so 9 becomes 3.
    channel->SetValue(9);
    EXPECT_EQ(channel->GetValue(), 3);
}

}  // namespace

namespace {

// The score's key signature has no tonality: a tonality change of a score-linked measure's key
// event is recorded on the event and leaves the score measure alone.
TEST_F(ScoreLinkedPart, TonalityChangeStaysOnTheMidiEvent)
{
    CMidiPart* part = Build();
    ASSERT_NE(part, nullptr);
    CMidiMeasure* measure = part->GetTrack(1)->GetMeasureByIndex(1);
    ASSERT_NE(measure, nullptr);
    auto* scoreMeasure = dynamic_cast<CMeasure*>(measure->GetScoreMeasure());
    ASSERT_NE(scoreMeasure, nullptr);
    // Kept to compare addresses after the edit: the same pointer, null or not, shows that the
    // score measure got no new key signature.
    const CKeySignatureChunk* scoreKey = scoreMeasure->GetKeySignature();
    auto made = std::make_unique<CMidiMetaKeySignature>(doc.song.NewObjectId());
    CMidiMetaKeySignature* key = made.get();
    measure->AddEvent(std::move(made));
    key->ChangeMinor(doc.transaction, 1);
    EXPECT_TRUE(key->IsMinor());
    EXPECT_EQ(scoreMeasure->GetKeySignature(), scoreKey);
    ASSERT_TRUE(doc.history.Undo());
    // The tonality is the event's own recorded change, so one undo is enough to bring it back.
    EXPECT_FALSE(key->IsMinor());
    EXPECT_EQ(key->CreateParam(2), nullptr) << "the time of a score system's key is the score's";
}

}  // namespace

}  // namespace midi_score_link_test
