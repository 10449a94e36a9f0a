// MIDI notes made from score notes: their voice is the score note's, a voice edit in the channel
// column moves the score note (or its lone stem) to the voice, and a deletion deletes the score
// note instead of resetting its key; each is one recorded action whose undo gives back the saved
// score byte for byte.
#include "MidiChunkDocument.h"

#include "midi/model/MidiEventOperations.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "midi/model/events/MidiParam.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace midi_score_note_test {

namespace {

using namespace midi_chunk_test;

// Bar 0 of the upper staff: event 300 with a stem (400: notes 600 and 601) in voice 0, event 301
// with a stem (402: note 602) in voice 0.
class ScoreNotes : public ::testing::Test {
protected:
    ChunkDocument doc{{{{300, 301}, {}}, {{}, {}}}, [](CQsnWriteStream& w) {
                          WriteVertRecord(w, {300, CellId(0, 0), 0x1000, {400}});
                          WriteVertRecord(w, {301, CellId(0, 0), 0x2000, {402}});
                          WriteStemRecord(w, 400, {{300, 0}, {600, 601}});
                          WriteStemRecord(w, 402, {{301, 0}, {602}});
                          WriteNoteRecord(w, 600, {400, 0x88000});
                          WriteNoteRecord(w, 601, {400, 0x88004});
                          WriteNoteRecord(w, 602, {402, 0x88002});
                      }};

    CVerticalEventChunk* Event(int i) const { return dynamic_cast<CVerticalEventChunk*>(doc.Cell(0, 0)->GetChunk(i)); }
    CStemChunk* Stem(int event, int voice) const { return dynamic_cast<CStemChunk*>(Event(event)->GetVoiceEntry(voice)); }
    // A MIDI note in the upper staff's first MIDI measure made from the score note.
    CMidiNote* MidiNoteFor(CNoteChunk* chunk)
    {
        auto made = std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 0, 120);
        auto* note = static_cast<CMidiNote*>(doc.MidiCell(0, 0)->AddEvent(std::move(made)));
        note->LinkToScoreNote(chunk);
        return note;
    }
};

TEST_F(ScoreNotes, VoiceEditMovesTheScoreNote)
{
    struct Case {
        const char* name;
        int event;
        int voice;
        int notesLeftInVoice0;   // in the note's former stem; -1: that stem is gone from voice 0
    };
    const Case cases[] = {
        {"note of a chord goes to a new stem", 0, 1, 1},
        {"lone note takes its stem along", 1, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(Stem(c.event, 0), nullptr);
        CNoteChunk* chunk = Stem(c.event, 0)->GetNote(0);
        CMidiNote* note = MidiNoteFor(chunk);
        EXPECT_EQ(note->GetVoice(), 0);
        const std::vector<BYTE> before = doc.Saved();

        std::unique_ptr<CMidiParam> param = note->CreateParam(MIDI_COLUMN_CHANNEL);
        auto* channel = dynamic_cast<CMidiChannelParam*>(param.get());
        ASSERT_NE(channel, nullptr);
        ASSERT_TRUE(channel->IsVoiceMode());
        channel->SetValue(c.voice);
        ASSERT_TRUE(note->ApplyParam(doc.transaction, *param));
        EXPECT_EQ(chunk->GetVoice(), c.voice);
        EXPECT_EQ(note->GetVoice(), c.voice);
        ASSERT_NE(Stem(c.event, c.voice), nullptr);
        EXPECT_EQ(Stem(c.event, c.voice)->GetNote(0), chunk);
        if (c.notesLeftInVoice0 < 0) EXPECT_EQ(Stem(c.event, 0), nullptr);
        else EXPECT_EQ(Stem(c.event, 0)->GetNoteCount(), c.notesLeftInVoice0);
        EXPECT_TRUE(doc.MidiPart()->GetUpdateQueue().IsQueued(doc.MidiCell(0, 0)));
        const std::vector<BYTE> after = doc.Saved();

        ASSERT_TRUE(doc.history.Undo());
        EXPECT_EQ(doc.Saved(), before);
        ASSERT_NE(Stem(c.event, 0), nullptr);
        EXPECT_EQ(Stem(c.event, 0)->GetVoice(), 0);
        ASSERT_TRUE(doc.history.Redo());
        EXPECT_EQ(doc.Saved(), after);
        ASSERT_TRUE(doc.history.Undo());
        doc.MidiCell(0, 0)->RemoveEvent(note);
    }
}

TEST_F(ScoreNotes, DeletionDeletesTheScoreNote)
{
    CStemChunk* stem = Stem(0, 0);
    ASSERT_NE(stem, nullptr);
    CNoteChunk* kept = stem->GetNote(0);
    CMidiNote* note = MidiNoteFor(stem->GetNote(1));
    const int keptStep = kept->GetStep();
    const std::vector<BYTE> before = doc.Saved();
    doc.Act([&] { note->Delete(doc.transaction); });
    ASSERT_EQ(stem->GetNoteCount(), 1);
    EXPECT_EQ(stem->GetNote(0), kept);
    EXPECT_EQ(kept->GetStep(), keptStep);
    EXPECT_EQ(doc.MidiCell(0, 0)->GetEventCount(), 0) << "the MIDI note went with its score note";
    EXPECT_TRUE(doc.MidiPart()->GetUpdateQueue().IsQueued(doc.MidiCell(0, 0)));
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(stem->GetNoteCount(), 2);
    EXPECT_EQ(doc.Saved(), before);
}

// Clearing a score staff's MIDI measure under undo takes the score-made note through its score
// note and the MIDI-only event directly; the undo brings both back.
TEST_F(ScoreNotes, DeletingAllEventsUnderUndo)
{
    CStemChunk* stem = Stem(0, 0);
    ASSERT_NE(stem, nullptr);
    MidiNoteFor(stem->GetNote(1));
    CMidiMeasure* measure = doc.MidiCell(0, 0);
    const LONG bendId = doc.song.NewObjectId();
    measure->AddEvent(std::make_unique<CMidiPitchBend>(bendId));
    const std::vector<BYTE> before = doc.Saved();
    doc.Act([&] { measure->DeleteAllEvents(doc.transaction); });
    EXPECT_EQ(stem->GetNoteCount(), 1);
    EXPECT_EQ(measure->GetEventCount(), 0);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(stem->GetNoteCount(), 2);
    EXPECT_EQ(doc.Saved(), before);
    ASSERT_EQ(measure->GetEventCount(), 1);
    EXPECT_EQ(measure->GetEvent(0)->GetId(), bendId);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(stem->GetNoteCount(), 1);
    EXPECT_EQ(measure->GetEventCount(), 0);
}

// The key atom of a score-made note changes that note only; a MIDI-only note's chain follows it.
TEST_F(ScoreNotes, KeyAtomOfAScoreMadeNoteLeavesItsTiedNotes)
{
    CMidiNote* first = MidiNoteFor(Stem(0, 0)->GetNote(0));
    auto* tied = static_cast<CMidiNote*>(doc.MidiCell(0, 0)->AddEvent(std::make_unique<CMidiNote>(doc.song.NewObjectId(), 60, 90, 240, 120)));
    first->SetTiedNote(tied);
    doc.Act([&] { doc.transaction.Add(std::make_unique<COpMidiNoteChg>(first, 64, 80)); });
    EXPECT_EQ(first->GetKey(), 64);
    EXPECT_EQ(tied->GetKey(), 60);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(first->GetKey(), 60);
    EXPECT_EQ(first->GetVelocity(), 90);
}

// Instruments bound to staves sort by staff, then voice; a bound instrument's program change is
// its staff's voice instrument change, recorded by the score.
TEST(ScoreStaffInstruments, BoundInstrumentsFollowTheirStaves)
{
    ChunkDocument doc;
    CStaff* upper = doc.part->GetGrid()->GetStaff(0);
    CStaff* lower = doc.part->GetGrid()->GetStaff(1);
    CMidiInstrument* upperLate = doc.instruments.CreateInstrument();
    CMidiInstrument* lowerEarly = doc.instruments.CreateInstrument();
    CMidiInstrument* unbound = doc.instruments.CreateInstrument();
    upper->LinkVoiceInstrument(upperLate, 3);
    lower->LinkVoiceInstrument(lowerEarly, 0);
    EXPECT_TRUE(InstrumentPrecedes(upperLate, lowerEarly));
    EXPECT_FALSE(InstrumentPrecedes(lowerEarly, upperLate));
    EXPECT_TRUE(InstrumentPrecedes(lowerEarly, unbound));

    const int before = upperLate->GetProgram();
    ASSERT_NE(before, 40);
    doc.Act([&] { ChangeInstrumentProgram(doc.transaction, *upperLate, 40); });
    EXPECT_EQ(upperLate->GetProgram(), 40);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(upperLate->GetProgram(), before);
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(upperLate->GetProgram(), 40);
}

// A note whose score note is hidden (its stem is) has no notated place: the notated views leave it
// out, the played ones keep it; a note of a shown score note and a free note show in both.
TEST_F(ScoreNotes, AHiddenScoreNoteHidesItsNoteInNotatedTime)
{
    CNoteChunk* hidden = Stem(1, 0)->GetNote(0);
    CNoteChunk* shown = Stem(0, 0)->GetNote(0);
    Stem(1, 0)->SetHidden(true);
    ASSERT_TRUE(hidden->IsHidden());
    ASSERT_FALSE(shown->IsHidden());
    auto freeNote = std::make_unique<CMidiNote>(doc.song.NewObjectId(), 62, 90, 240, 120);
    CMidiNote* free = static_cast<CMidiNote*>(doc.MidiCell(0, 0)->AddEvent(std::move(freeNote)));
    struct Case {
        const char* name;
        CMidiNote* note;
        bool played, notated;
    } cases[] = {
        {"hidden score note", MidiNoteFor(hidden), true, false},
        {"shown score note", MidiNoteFor(shown), true, true},
        {"free note", free, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.note->IsShownInTimeMode(0), c.played) << c.name;
        EXPECT_EQ(c.note->IsShownInTimeMode(1), c.notated) << c.name;
    }
    Stem(1, 0)->SetHidden(false);
    EXPECT_TRUE(cases[0].note->IsShownInTimeMode(1)) << "shown again";
}

}  // namespace

}  // namespace midi_score_note_test
