/*
 * Rewrites score measures from their MIDI counterparts and checks what survives. A test attaches a
 * score to a song, in most cases through Linked, may alter the MIDI notes while score generation
 * is off, and passes MIDI measures to UpdateScoreFromMidiMeasures inside a transaction. The score
 * is then read back as VoiceText, whose values are in 1/512 of a whole note. The rewrite replaces
 * elements on both sides, so stems and MIDI notes are looked up again after it.
 */
#include "SongScore.h"
#include "Transcription.h"

#include "midi/convert/MidiEventBuilders.h"
#include "midi/convert/MidiRenotation.h"
#include "midi/convert/ScoreToMidi.h"
#include "midi/model/MidiMeasure.h"
#include "midi/model/events/MidiChannelEvents.h"
#include "tests/midi/model/MidiChunkDocument.h"

#include <gtest/gtest.h>

namespace midi_renotation_test {

using namespace transcription_test;
using midi_chunk_test::ChunkDocument;

namespace {

// A score-linked song: staff 0 of bar 0 holds four quarters 60 62 64 65; the second stem has its
// own stem height and head kind.
struct Linked {
    Linked()
    {
        CMeasure* cell = doc.Cell(0, 0);
        // Direct (no history), with the document's ids, so that the elements save and copy.
        COperationTransaction direct(&doc, nullptr, doc.GetIdCounter());
        for (int i = 0; i < 4; ++i) cell->InsertNoteAt(&direct, keys[i], i * 0.25, 128, 0);
        doc.part->GetGrid()->RelinkKeysAndClefsAndRecalcTimes();
        // StemAt compares start times, so it is used only after the grid has recalculated them.
        // These distinct properties on one stem let the tests see whether a rewrite carries them
        // over.
        CStemChunk* second = StemAt(128);
        second->ChangeStemHeight(nullptr, 3000);
        second->GetNote(0)->ChangeHeadKind(nullptr, 2);
        second->SetArticulation(Marked());
        doc.song.SetConversion(&CScoreMidiConversion::Instance());
        doc.song.AttachScore(&doc.score);
    }
    // The destructor body runs before doc is destroyed, so the song lets go of the score while
    // both still exist.
    ~Linked() { doc.song.AttachScore(nullptr); }
    Linked(const Linked&) = delete;
    Linked& operator=(const Linked&) = delete;

    // A mark above the stem (staccato).
    static tagStemArticulation Marked()
    {
        tagStemArticulation marks;
        marks.SetDefaults();
        marks.bytes[0] = -1;
        return marks;
    }
    // Start times are 336 per unit, so 160 units means 53760. Returns null when no event starts
    // there or when its voice 0 entry is not a stem.
    CStemChunk* StemAt(int units, int bar = 0) const
    {
        CMeasure* cell = doc.Cell(0, bar);
        for (int i = 0; i < cell->GetChunkCount(); ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(cell->GetChunk(i)); event && event->GetStartTime() == units * 336)
                return dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0));
        return nullptr;
    }
    // Returns the first note-on of this key, or null. Call it again after a rewrite instead of
    // keeping the old pointer.
    CMidiNote* MidiNote(int key, int bar = 0) const
    {
        CMidiMeasure* measure = doc.MidiCell(0, bar);
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (auto* note = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); note && note->GetStatus() == MIDI_NOTE_ON && note->GetKey() == key)
                return note;
        return nullptr;
    }
    // Moves a note in the MIDI model alone, as a MIDI view's edit leaves it.
    void Move(CMidiNote* note, int tick, int length) const
    {
        // The guard has to live through the whole edit, so that the score stays as it was until
        // the test asks for the rewrite. Sorting comes last because the new position may put the
        // note out of time order in its measure.
        song_score::GenerationOff off;
        note->SetPositions(tick, tick);
        note->SetLengths(length, length);
        note->GetMeasure()->SortByPlayedTime();
    }

    ChunkDocument doc;
    const int keys[4] = {60, 62, 64, 65};
};

TEST(MidiRenotation, MovedNoteKeepsItsPropertiesAndTheOtherPlaces)
{
    Linked l;
    CMidiNote* note = l.MidiNote(62);
    ASSERT_NE(note, nullptr);
    const std::vector<BYTE> before = l.doc.Saved();
    std::vector<int> places;
    for (int units : {0, 256, 384}) places.push_back(l.StemAt(units)->GetVerticalEvent()->GetPosition());

    l.Move(note, 150, 90);
    // A bar of 480 ticks is 512 units, so tick 150 becomes 160 and length 90 becomes 96. The gap
    // between the first note's end at 128 and 160 is filled with a rest of 32, and 160 + 96 = 256
    // meets the next note.
    l.doc.Act([&] { UpdateScoreFromMidiMeasures({l.doc.MidiCell(0, 0)}, l.doc.transaction); });

    EXPECT_EQ(VoiceText(*l.doc.Cell(0, 0), 0), "0:N128(60) 128:R32 160:N96(62) 256:N128(64) 384:N128(65)");
    CStemChunk* moved = l.StemAt(160);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetStemHeight(), 3000);
    EXPECT_EQ(moved->GetNote(0)->GetHeadKind(), 2);
    EXPECT_EQ(moved->GetArticulation(), Linked::Marked());
    std::vector<int> after;
    for (int units : {0, 256, 384}) after.push_back(l.StemAt(units)->GetVerticalEvent()->GetPosition());
    EXPECT_EQ(after, places);
    // The MIDI measure was rebuilt: fresh notes linked to the new elements.
    for (int key : l.keys) {
        CMidiNote* rebuilt = l.MidiNote(key);
        ASSERT_NE(rebuilt, nullptr) << key;
        ASSERT_NE(rebuilt->GetNoteChunk(), nullptr) << key;
    }
    EXPECT_EQ(l.MidiNote(62)->GetNoteChunk(), moved->GetNote(0));
    EXPECT_EQ(l.MidiNote(62)->GetPlayedPosition(), 150);

    ASSERT_TRUE(l.doc.history.Undo());
    EXPECT_EQ(l.doc.Saved(), before);
    // The song built from the restored score plays the note where it was.
    auto notes = [&l] {
        // The measure is fetched on each call, so the result shows the song as undo or redo has
        // just left it.
        CMidiMeasure* measure = l.doc.MidiCell(0, 0);
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < measure->GetEventCount(); ++i)
            if (auto* n = dynamic_cast<CMidiNote*>(measure->GetEvent(i)); n && n->GetStatus() == MIDI_NOTE_ON)
                found.emplace_back(n->GetKey(), n->GetPlayedPosition());
        return found;
    };
    EXPECT_EQ(notes(), (std::vector<std::pair<int, int>>{{60, 0}, {62, 120}, {64, 240}, {65, 360}}));
    // Redo writes the moved note again, in the score and in the song.
    ASSERT_TRUE(l.doc.history.Redo());
    EXPECT_EQ(VoiceText(*l.doc.Cell(0, 0), 0), "0:N128(60) 128:R32 160:N96(62) 256:N128(64) 384:N128(65)");
    EXPECT_EQ(notes(), (std::vector<std::pair<int, int>>{{60, 0}, {62, 150}, {64, 240}, {65, 360}}));
    ASSERT_NE(l.MidiNote(62)->GetNoteChunk(), nullptr);
    EXPECT_EQ(l.MidiNote(62)->GetNoteChunk(), l.StemAt(160)->GetNote(0));
}

// A note lengthened over the bar line rewrites both measures, tied.
TEST(MidiRenotation, NoteLengthenedOverTheBarLine)
{
    Linked l;
    CMidiNote* note = l.MidiNote(65);
    ASSERT_NE(note, nullptr);
    {
        song_score::GenerationOff off;
        // The note starts at tick 360, so length 240 ends at 600, 120 ticks past the bar line at
        // 480. Each side is 120 ticks or 128 units, which gives the tied pair. Both bars must be
        // collected, or the second would not be rewritten.
        ASSERT_TRUE(note->GetTrack()->SetNoteLength(note, 240));
    }
    std::vector<CMidiMeasure*> measures;
    CollectNoteMeasures(*note, measures);
    ASSERT_EQ(measures.size(), 2u);
    l.doc.Act([&] { UpdateScoreFromMidiMeasures(measures, l.doc.transaction); });
    EXPECT_EQ(VoiceText(*l.doc.Cell(0, 0), 0), "0:N128(60) 128:N128(62) 256:N128(64) 384:N128(65)~");
    EXPECT_EQ(VoiceText(*l.doc.Cell(0, 1), 0), "0:N128(65) 128:R384");
}

// Rewriting only the second measure brings back the tie from the untouched first one.
TEST(MidiRenotation, TieFromAnUntouchedMeasureComesBack)
{
    Linked l;
    CMidiNote* note = l.MidiNote(65);
    {
        song_score::GenerationOff off;
        ASSERT_TRUE(note->GetTrack()->SetNoteLength(note, 240));
    }
    std::vector<CMidiMeasure*> both;
    CollectNoteMeasures(*note, both);
    l.doc.Act([&] { UpdateScoreFromMidiMeasures(both, l.doc.transaction); });
    ASSERT_EQ(VoiceText(*l.doc.Cell(0, 1), 0), "0:N128(65) 128:R384");
    // Taken after the first rewrite, so the undo below must reverse only the second one.
    const std::vector<BYTE> before = l.doc.Saved();

    // The tied note's start lies in bar 0, which is not on the list. Bar 1's note is replaced, so
    // the tie has to be joined again from the bar 0 side.
    l.doc.Act([&] { UpdateScoreFromMidiMeasures({l.doc.MidiCell(0, 1)}, l.doc.transaction); });
    EXPECT_EQ(VoiceText(*l.doc.Cell(0, 0), 0), "0:N128(60) 128:N128(62) 256:N128(64) 384:N128(65)~");
    EXPECT_EQ(VoiceText(*l.doc.Cell(0, 1), 0), "0:N128(65) 128:R384");
    ASSERT_TRUE(l.doc.history.Undo());
    EXPECT_EQ(l.doc.Saved(), before);
}

// A measure without notes listed first does not hand its neighbours' properties around.
TEST(MidiRenotation, EmptyMeasureFirstKeepsTheOthersProperties)
{
    Linked l;
    // Nothing was edited, so the same notes should come back. With the empty bar first, the old
    // stems belong to the second list entry; a mix-up between entries would lose the height 3000
    // and head kind 2.
    l.doc.Act([&] { UpdateScoreFromMidiMeasures({l.doc.MidiCell(0, 1), l.doc.MidiCell(0, 0)}, l.doc.transaction); });
    CStemChunk* second = l.StemAt(128);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetStemHeight(), 3000);
    EXPECT_EQ(second->GetNote(0)->GetHeadKind(), 2);
    EXPECT_EQ(VoiceText(*l.doc.Cell(0, 0), 0), "0:N128(60) 128:N128(62) 256:N128(64) 384:N128(65)");
}

TEST(MidiRenotation, EmptyListRecordsNothing)
{
    Linked l;
    // Compared with the earlier state rather than with false, so the test does not depend on
    // whether building the document left something to undo.
    const bool could = l.doc.history.CanUndo();
    l.doc.transaction.Begin(44149);
    UpdateScoreFromMidiMeasures({}, l.doc.transaction);
    l.doc.transaction.End();
    EXPECT_EQ(l.doc.history.CanUndo(), could);
}

}  // namespace

namespace {

// The first four of eight eighths beamed by hand: rewriting the measure copies that beam and
// beams nothing else (no beaming by beats), and no stem flips.
TEST(MidiRenotation, BeamsAreCopiedAndNothingElseIsBeamed)
{
    ChunkDocument doc;
    CMeasure* cell = doc.Cell(0, 0);
    COperationTransaction direct(&doc, nullptr, doc.GetIdCounter());
    for (int i = 0; i < 8; ++i) cell->InsertNoteAt(&direct, 60 + i, i * 0.125, 64, 0);
    doc.part->GetGrid()->RelinkKeysAndClefsAndRecalcTimes();
    // Collects the voice 0 stems in chunk order, so the same index means the same note before and
    // after the rewrite.
    auto stems = [&doc] {
        std::vector<CStemChunk*> found;
        CMeasure* m = doc.Cell(0, 0);
        for (int i = 0; i < m->GetChunkCount(); ++i)
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(m->GetChunk(i)))
                if (auto* stem = dynamic_cast<CStemChunk*>(event->GetVoiceEntry(0))) found.push_back(stem);
        return found;
    };
    std::vector<CStemChunk*> before = stems();
    ASSERT_EQ(before.size(), 8u);
    cell->BeamChunks(&direct, {before[0], before[1], before[2], before[3]});
    ASSERT_NE(before[0]->GetBeam(), nullptr);
    std::vector<bool> up;
    // Stem direction is the sign of the height, recorded here before the rewrite can change it.
    for (CStemChunk* stem : before) up.push_back((stem->GetStemHeight() > 0));
    doc.song.SetConversion(&CScoreMidiConversion::Instance());
    doc.song.AttachScore(&doc.score);

    doc.Act([&] { UpdateScoreFromMidiMeasures({doc.MidiCell(0, 0)}, doc.transaction); });
    const std::vector<CStemChunk*> after = stems();
    ASSERT_EQ(after.size(), 8u);
    // Asserted first, because four null beams would also compare equal in the loop below.
    ASSERT_NE(after[0]->GetBeam(), nullptr);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(after[static_cast<size_t>(i)]->GetBeam(), after[0]->GetBeam()) << i;
    for (int i = 4; i < 8; ++i) EXPECT_EQ(after[static_cast<size_t>(i)]->GetBeam(), nullptr) << i;
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ((after[i]->GetStemHeight() > 0), up[i]) << i;
    // There is no Linked here to detach the song, so the test does it before doc is destroyed.
    doc.song.AttachScore(nullptr);
}

}  // namespace

}  // namespace midi_renotation_test
