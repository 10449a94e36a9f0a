// Structure edits made after the song exists: the MIDI measures of a bar that comes back get
// the bar's elements once the part's updates are flushed, as a fresh build gives them.
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"
#include "score/model/MidiScoreBuilder.h"

#include "tests/midi/model/MidiChunkDocument.h"
#include "tests/score/model/MeasureBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using midi_chunk_test::ChunkDocument;
using measure_builder::CMeasureFiller;

// Keys come in list order, unsorted, and events other than notes are skipped.
std::vector<int> Keys(const CMidiMeasure& measure)
{
    std::vector<int> keys;
    for (int i = 0; i < measure.GetEventCount(); ++i)
        if (const auto* note = dynamic_cast<const CMidiNote*>(measure.GetEvent(i))) keys.push_back(note->GetKey());
    return keys;
}

TEST(SongStructureTest, ABarThatComesBackHasItsNotesAfterTheFlush)
{
    ChunkDocument d;
    d.song.SetConversion(&CScoreMidiConversion::Instance());
    d.song.AttachScore(&d.score);
    CMeasureFiller fill(*d.Cell(0, 1), 7000);
    CStemChunk* stem = fill.Stem(fill.Event(0x1000), 0, 4);
    d.Cell(0, 1)->RecalcTimes();
    stem->GetNote(0)->SetMidiKey(64);
    tagStemArticulation marks = stem->GetArticulation();
    marks.bytes[1] = -1;
    stem->SetArticulation(marks);
    // The edits above reach the MIDI measure for certain only after the flush, so it comes before
    // the first read.
    d.MidiPart()->FlushUpdates(true);
    ASSERT_EQ(Keys(*d.MidiCell(0, 1)), std::vector<int>{64});
    // Kept as a plain number, since the bar is deleted next and the notes are looked up afresh
    // after the undo.
    const int velocity = dynamic_cast<CMidiNote*>(stem->GetNote(0)->GetMidiObject())->GetVelocity();
    // 85 * 1.25 = 106.25, which ends as 106.
    EXPECT_EQ(velocity, 106);   // 85 with its accent of 25 %

    CSystem* bar = d.part->GetGrid()->GetSystem(1);
    // Deleting within the transaction is what lets the history bring the bar back. A failed ASSERT
    // here leaves only the lambda, so the count below stops the test.
    d.Act([&] { ASSERT_TRUE(bar->Delete(d.transaction)); });
    ASSERT_EQ(d.part->GetGrid()->GetSystemCount(), 1);
    d.MidiPart()->FlushUpdates(true);
    ASSERT_EQ(d.MidiPart()->GetSystemCount(), 1);

    ASSERT_TRUE(d.history.Undo());
    d.MidiPart()->FlushUpdates(true);
    ASSERT_EQ(d.MidiPart()->GetSystemCount(), 2);
    const CMidiMeasure* measure = d.MidiCell(0, 1);
    ASSERT_NE(measure, nullptr);
    // The MIDI measure must be linked to the cell now in the score.
    EXPECT_EQ(measure->GetScoreObject(), d.Cell(0, 1));
    ASSERT_EQ(Keys(*measure), std::vector<int>{64});
    // The restored stem plays its accent again.
    const auto* stemBack = dynamic_cast<const CStemChunk*>(
        dynamic_cast<CVerticalEventChunk*>(d.Cell(0, 1)->FindNextChunk(nullptr, TAG_VERT))->GetVoiceEntry(0));
    ASSERT_NE(stemBack, nullptr);
    const auto* note = dynamic_cast<const CMidiNote*>(stemBack->GetNote(0)->GetMidiObject());
    ASSERT_NE(note, nullptr);
    // A velocity of 85 would mean that the note came back without its accent.
    EXPECT_EQ(note->GetVelocity(), velocity);

    d.song.AttachScore(nullptr);
    // The builder is set through a free function and not held by d, so it is cleared by hand to
    // keep it from reaching later tests.
    SetMidiScoreBuilder(nullptr);
}

}  // namespace
