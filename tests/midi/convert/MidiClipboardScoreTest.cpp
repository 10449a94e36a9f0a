/*
 * Runs copy, cut and paste of MIDI events on a song linked to a score and checks that the
 * notation, the MIDI notes and the undo history stay in step. A test first commits notes, lets the
 * clipboard take them, then hands a clipboard call to Act, which runs it and the re-notation of
 * the touched measures in one transaction. Voices and MIDI notes are compared as text, and the
 * bytes saved before the action must come back after undo. Score lengths count 128 to the quarter
 * and MIDI times 120, so a 4/4 bar is 512 in one and 480 in the other.
 */
#include "SongScore.h"
#include "Transcription.h"

#include "midi/convert/MidiRenotation.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiEventClipboard.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "tests/midi/model/MidiChunkDocument.h"

#include <gtest/gtest.h>

#include <functional>

namespace midi_clipboard_score_test {

using namespace transcription_test;
using midi_chunk_test::ChunkDocument;

namespace {

// A score-linked song of one part: staff 0 of bar 0 holds the quarters 60 62 64 65, bar 1 is
// empty. The clipboard's callers are played as the MIDI views play them: one action that runs the
// clipboard and then re-notates the touched measures into the score.
class ScoreClipboard : public ::testing::Test {
protected:
    ScoreClipboard()
    {
        CMeasure* cell = doc.Cell(0, 0);
        COperationTransaction direct(&doc, nullptr, doc.GetIdCounter());
        // The keys rise by two except for the last: i = 0 to 2 give 60, 62 and 64, i = 3 gives 65.
        // The start is a fraction of the 4/4 bar, so i * 0.25 lands on the four beats.
        for (int i = 0; i < 4; ++i) cell->InsertNoteAt(&direct, 60 + (i == 3 ? 5 : 2 * i), i * 0.25, 128, 0);
        doc.part->GetGrid()->RelinkKeysAndClefsAndRecalcTimes();
        doc.song.SetConversion(&CScoreMidiConversion::Instance());
        doc.song.AttachScore(&doc.score);
    }
    // This body runs before doc is destroyed, so the song lets go of the score while both still
    // exist.
    ~ScoreClipboard() override { doc.song.AttachScore(nullptr); }

    CMidiTrack* Track() const { return doc.MidiPart()->GetTrack(1); }
    // Commits the note-ons of bar 0 that have one of the keys. The clipboard takes just the
    // committed notes: with 62 and 64 given, 60 and 65 do not reach the clip.
    void Commit(std::initializer_list<int> keys) const
    {
        CMidiMeasure* measure = doc.MidiCell(0, 0);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && note->GetStatus() == MIDI_NOTE_ON)
                for (int key : keys)
                    if (note->GetKey() == key) note->SetCommitted(true);
    }
    // The caller's action: the clipboard step, then the touched measures written into the score.
    bool Act(UINT label, const std::function<bool()>& step)
    {
        // The transaction spans the clipboard step and the re-notation, so one Undo takes back
        // both. A failed step is cancelled before the score is touched.
        doc.transaction.Begin(label);
        if (!step()) {
            doc.transaction.Cancel();
            return false;
        }
        UpdateScoreFromMidiMeasures(clip.GetTouchedMeasures(), doc.transaction);
        doc.transaction.End();
        return true;
    }
    // Lists the note-ons of a bar as key@ticks from the start of that bar, so a note at song time
    // 480 reads as @0 in bar 1. An empty bar gives an empty string.
    std::string MidiKeys(int bar) const
    {
        std::string keys;
        for (CMidiNote* note : song_score::SongScore::Notes(*doc.MidiCell(0, bar)))
            if (note->GetStatus() == MIDI_NOTE_ON)
                keys += (keys.empty() ? "" : " ") + std::to_string(note->GetKey()) + "@" + std::to_string(note->GetPlayedPosition());
        return keys;
    }

    ChunkDocument doc;
    CMidiEventClipboard clip;
};

TEST_F(ScoreClipboard, PasteIsRenotatedAndUndone)
{
    struct Case {
        int mode;
        int repetitions;
        int position;
        const char* bar0;
        const char* bar1;
        const char* midi0;
        const char* midi1;
    } cases[] = {
        {0, 1, 480, "0:N128(60) 128:N128(62) 256:N128(64) 384:N128(65)", "0:N128(62) 128:N128(64) 256:R256", "60@0 62@120 64@240 65@360",
         "62@0 64@120"},
        // Copies at 240, 360 and 480, the last one in bar 1.
        {0, 3, 240, "0:N128(60) 128:N128(62) 256:N128(62,64) 384:N128(62,64,65)", "0:N128(62,64) 128:N128(64) 256:R256",
         "60@0 62@120 62@240 64@240 62@360 64@360 65@360", "62@0 64@0 64@120"},
        // Replace over 240 to 360, both ends included: 64 gives way; 65 begins at the end and stays.
        {1, 1, 240, "0:N128(60) 128:N128(62) 256:N128(62) 384:N128(64,65)", "", "60@0 62@120 62@240 64@360 65@360", ""},
        // Make room from 240: 64 and 65 move one quarter later, 65 into bar 1.
        {2, 1, 240, "0:N128(60) 128:N128(62) 256:N128(62) 384:N128(64,64)", "0:N128(65) 128:R384", "60@0 62@120 62@240 64@360 64@360", "65@0"},
    };
    Commit({62, 64});
    ASSERT_TRUE(clip.CopyTrack(Track()));
    // The clip is measured from the first start to the last: 62 at 120 to 64 at 240 is 120, not
    // the 240 up to the end of 64. Repeated pastes step by this length, so neighbouring copies
    // overlap.
    EXPECT_EQ(clip.GetClipLength(), 120);
    const std::vector<BYTE> before = doc.Saved();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " x" << c.repetitions);
        ASSERT_TRUE(Act(CMidiEventClipboard::kLabelPaste, [&] { return clip.Paste(doc.MidiPart(), c.repetitions, c.position, 1, c.mode, true, false); }));
        EXPECT_FALSE(clip.GetTouchedMeasures().empty());
        EXPECT_EQ(VoiceText(*doc.Cell(0, 0), 0), c.bar0);
        EXPECT_EQ(VoiceText(*doc.Cell(0, 1), 0), c.bar1);
        EXPECT_EQ(MidiKeys(0), c.midi0);
        EXPECT_EQ(MidiKeys(1), c.midi1);
        EXPECT_EQ(doc.history.GetUndoLabelId(), 44093u);
        ASSERT_TRUE(doc.history.Undo());
        EXPECT_EQ(doc.Saved(), before);
        EXPECT_EQ(MidiKeys(0), "60@0 62@120 64@240 65@360");
        EXPECT_EQ(MidiKeys(1), "");
        ASSERT_TRUE(doc.history.Redo());
        EXPECT_EQ(VoiceText(*doc.Cell(0, 1), 0), c.bar1);
        EXPECT_EQ(MidiKeys(0), c.midi0);
        ASSERT_TRUE(doc.history.Undo());
        // Drops the undone paste from the redo side, so the next case starts from the same song
        // and the same history.
        doc.history.TruncateAfterCurrent();
    }
}

TEST_F(ScoreClipboard, CutLeavesTheAutomaticProgramChange)
{
    // Everything of the measure is committed: the automatic program change stays.
    doc.MidiCell(0, 0)->MarkAll(false);
    doc.MidiCell(0, 0)->CommitAll(false);
    // Counted before the cut, so the check afterwards compares with what the measure really held
    // and not with a fixed number.
    const int programs = [&] {
        int n = 0;
        for (int i = 0; i < doc.MidiCell(0, 0)->GetEventCount(); ++i) n += doc.MidiCell(0, 0)->GetEvent(i)->GetStatus() == MIDI_PROGRAM_CHANGE;
        return n;
    }();
    const std::vector<BYTE> before = doc.Saved();
    ASSERT_TRUE(Act(CMidiEventClipboard::kLabelCut, [&] { return clip.CutTrack(Track()); }));
    EXPECT_EQ(VoiceText(*doc.Cell(0, 0), 0), "0:R512");
    EXPECT_EQ(MidiKeys(0), "");
    int left = 0;
    for (int i = 0; i < doc.MidiCell(0, 0)->GetEventCount(); ++i) left += doc.MidiCell(0, 0)->GetEvent(i)->GetStatus() == MIDI_PROGRAM_CHANGE;
    EXPECT_EQ(left, programs);
    EXPECT_EQ(doc.history.GetUndoLabelId(), 44183u);
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(doc.Saved(), before);
    EXPECT_EQ(MidiKeys(0), "60@0 62@120 64@240 65@360");
    // Cut again, the notes paste back where they were.
    ASSERT_TRUE(doc.history.Redo());
    EXPECT_EQ(VoiceText(*doc.Cell(0, 0), 0), "0:R512");
    // The clip still holds what CutTrack took, because undo and redo replay the document and leave
    // the clipboard alone. The first cut note began at 0, so position 0 puts all four back.
    ASSERT_TRUE(Act(CMidiEventClipboard::kLabelPaste, [&] { return clip.Paste(doc.MidiPart(), 1, 0, 1, 0, true, false); }));
    EXPECT_EQ(VoiceText(*doc.Cell(0, 0), 0), "0:N128(60) 128:N128(62) 256:N128(64) 384:N128(65)");
}

}  // namespace

}  // namespace midi_clipboard_score_test
