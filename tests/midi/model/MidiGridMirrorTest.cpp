// The song follows the score's structure edits: bars, staves, measures and parts added, removed
// and exchanged under undo leave the MIDI part a mirror of the score part (a track per main staff,
// a system per bar, a MIDI measure per cell, each linked and carrying its partner's id) after the
// edit, its undo and its redo; the undo gives back the saved score byte for byte.
#include "MidiChunkDocument.h"

#include "midi/model/events/MidiChannelEvents.h"
#include "score/model/Part.h"
#include "undo/ops/MeasureOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace midi_grid_mirror_test {

namespace {

using namespace midi_chunk_test;

void ExpectMirrors(const CMidiPart* midi, const CPart* part)
{
    ASSERT_NE(midi, nullptr);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(midi->GetScorePart(), part);
    EXPECT_EQ(part->GetMidiObject(), midi);
    const CSystemManager* grid = part->GetGrid();
    std::vector<CStaff*> main;
    for (int s = 0; s < grid->GetStaffCount(); ++s)
        if (grid->GetStaff(s)->GetKind() == CStaff::KIND_MAIN) main.push_back(grid->GetStaff(s));
    ASSERT_EQ(midi->GetTrackCount(), 1 + static_cast<int>(main.size()));
    ASSERT_EQ(midi->GetSystemCount(), grid->GetSystemCount());
    EXPECT_TRUE(midi->GetTrack(0)->IsMaster());
    EXPECT_EQ(midi->GetTrack(0)->GetMeasureCount(), grid->GetSystemCount());
    for (size_t t = 0; t < main.size(); ++t) {
        SCOPED_TRACE(testing::Message() << "track " << t + 1);
        const CMidiTrack* track = midi->GetTrack(static_cast<int>(t) + 1);
        EXPECT_EQ(track->GetScoreStaff(), main[t]);
        EXPECT_EQ(main[t]->GetMidiObject(), track);
        EXPECT_EQ(track->GetId(), static_cast<LONG>(main[t]->GetId()));
        EXPECT_EQ(track->GetMeasureCount(), grid->GetSystemCount());
    }
    int start = 0;
    for (int j = 0; j < grid->GetSystemCount(); ++j) {
        SCOPED_TRACE(testing::Message() << "bar " << j);
        const CSystem* bar = grid->GetSystem(j);
        const CMidiSystem* system = midi->GetSystemByIndex(j);
        EXPECT_EQ(system->GetScoreSystem(), bar);
        EXPECT_EQ(bar->GetMidiObject(), system);
        EXPECT_EQ(system->GetId(), static_cast<LONG>(bar->GetId()));
        EXPECT_EQ(system->GetMeasureCount(), std::max(1, bar->GetMultiRest()));
        EXPECT_EQ(system->GetStartTick(), start);
        start = system->GetEndTick();
        EXPECT_NE(system->GetFirstMeasure(), nullptr);
        for (size_t t = 0; t < main.size(); ++t) {
            const CMidiMeasure* measure = system->GetTrackMeasureAt(static_cast<int>(t) + 1);
            const CMeasure* cell = main[t]->GetMeasure(j);
            ASSERT_NE(measure, nullptr);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(measure->GetScoreMeasure(), cell);
            EXPECT_EQ(cell->GetMidiObject(), measure);
            EXPECT_EQ(measure->GetId(), static_cast<LONG>(cell->GetId()));
            EXPECT_EQ(measure->GetSystem(), system);
            EXPECT_EQ(midi->GetTrack(static_cast<int>(t) + 1)->GetMeasureByIndex(j), measure);
        }
    }
}

struct GridEdit {
    const char* name;
    std::function<void(ChunkDocument&)> edit;
    int staves;   // main staves after the edit
    int bars;
};

TEST(MidiGridMirror, StructureEditsUndoAndRedoKeepTheSongMirrored)
{
    const GridEdit edits[] = {
        {"bar inserted in front", [](ChunkDocument& d) { d.part->GetGrid()->InsertSystem(d.transaction, 0, false); }, 2, 3},
        {"bar inserted between", [](ChunkDocument& d) { d.part->GetGrid()->InsertSystem(d.transaction, 1, false); }, 2, 3},
        {"bar appended", [](ChunkDocument& d) { d.part->GetGrid()->InsertSystem(d.transaction, 2, true); }, 2, 3},
        {"first bar deleted", [](ChunkDocument& d) { d.part->GetGrid()->GetSystem(0)->Delete(d.transaction); }, 2, 1},
        {"last bar deleted", [](ChunkDocument& d) { d.part->GetGrid()->GetSystem(1)->Delete(d.transaction); }, 2, 1},
        {"staff inserted on top", [](ChunkDocument& d) { d.part->InsertStaff(d.transaction, 0, CStaff::KIND_MAIN, nullptr); }, 3, 2},
        {"staff inserted between", [](ChunkDocument& d) { d.part->InsertStaff(d.transaction, 1, CStaff::KIND_MAIN, nullptr); }, 3, 2},
        {"ossia staff inserted", [](ChunkDocument& d) { d.part->InsertStaff(d.transaction, 1, CStaff::KIND_OSSIA_BELOW, nullptr); }, 2, 2},
        {"upper staff deleted", [](ChunkDocument& d) { d.part->GetGrid()->GetStaff(0)->Delete(&d.transaction); }, 1, 2},
        {"lower staff deleted", [](ChunkDocument& d) { d.part->GetGrid()->GetStaff(1)->Delete(&d.transaction); }, 1, 2},
        {"multi-measure rest", [](ChunkDocument& d) { d.part->GetGrid()->GetSystem(1)->ChangeMultiRest(d.transaction, 3); }, 2, 2},
        // The MIDI side's structure edits of a score-linked part go through the score.
        {"MIDI system inserted", [](ChunkDocument& d) { InsertMidiSystem(d.transaction, d.MidiPart(), 1); }, 2, 3},
        {"systems ensured up to a tick", [](ChunkDocument& d) { d.MidiPart()->EnsureSystemAt(d.transaction, 1500, false); }, 2, 4},
        {"MIDI track inserted", [](ChunkDocument& d) { InsertMidiTrack(d.transaction, d.MidiPart(), 1, CString("Flute")); }, 3, 2},
        {"MIDI track appended", [](ChunkDocument& d) { InsertMidiTrack(d.transaction, d.MidiPart(), 3, CString("Horn")); }, 3, 2},
        {"staff track deleted", [](ChunkDocument& d) { d.MidiPart()->GetTrack(1)->DeleteWithUndo(d.transaction); }, 1, 2},
    };
    for (const GridEdit& e : edits) {
        SCOPED_TRACE(e.name);
        ChunkDocument doc;
        ASSERT_NE(doc.MidiPart(), nullptr);
        const std::vector<BYTE> before = doc.Saved();
        doc.Act([&] { e.edit(doc); });
        ASSERT_TRUE(doc.history.CanUndo());
        ExpectMirrors(doc.MidiPart(), doc.part);
        EXPECT_EQ(doc.MidiPart()->GetTrackCount(), 1 + e.staves);
        EXPECT_EQ(doc.MidiPart()->GetSystemCount(), e.bars);
        const std::vector<BYTE> after = doc.Saved();

        ASSERT_TRUE(doc.history.Undo());
        ExpectMirrors(doc.MidiPart(), doc.part);
        EXPECT_EQ(doc.MidiPart()->GetTrackCount(), 3);
        EXPECT_EQ(doc.MidiPart()->GetSystemCount(), 2);
        EXPECT_EQ(doc.Saved(), before);

        ASSERT_TRUE(doc.history.Redo());
        ExpectMirrors(doc.MidiPart(), doc.part);
        EXPECT_EQ(doc.MidiPart()->GetTrackCount(), 1 + e.staves);
        EXPECT_EQ(doc.Saved(), after);
    }
}

TEST(MidiGridMirror, MidiEditsOfAScoreLinkedPartAnswerTheScoresPartners)
{
    ChunkDocument doc;
    CMidiPart* midi = doc.MidiPart();
    CMidiSystem* system = nullptr;
    doc.Act([&] { system = InsertMidiSystem(doc.transaction, midi, -1); });
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetIndex(), 2);
    EXPECT_EQ(system->GetScoreSystem(), doc.part->GetGrid()->GetSystem(2));

    CMidiTrack* track = nullptr;
    doc.Act([&] { track = InsertMidiTrack(doc.transaction, midi, 2, CString("Flute")); });
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetIndex(), 2);
    const CStaff* staff = doc.part->GetGrid()->GetStaff(1);
    EXPECT_EQ(track->GetScoreStaff(), staff);
    EXPECT_EQ(staff->GetName(), CString("Flute"));
    EXPECT_EQ(staff->GetAbbreviation(), CString("Flute"));
    EXPECT_EQ(track->GetName(), CString("Flute"));
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_EQ(midi->GetTrackCount(), 3);
    ExpectMirrors(midi, doc.part);
}

// A region inside a multi-measure rest bar splits it: the measures before stay a rest bar, the
// region's measure becomes a bar of its own, the measures after another rest bar.
TEST(MidiGridMirror, SplittingAMultiRestKeepsEveryMeasure)
{
    ChunkDocument doc;
    CMidiPart* midi = doc.MidiPart();
    doc.Act([&] { doc.part->GetGrid()->GetSystem(1)->ChangeMultiRest(doc.transaction, 4); });
    ASSERT_EQ(midi->GetEndTick(), 480 * 5);
    const std::vector<BYTE> before = doc.Saved();
    CMidiSystem* region = nullptr;
    doc.Act([&] { region = midi->SplitMultiRests(doc.transaction, 1000, 100); });
    ExpectMirrors(midi, doc.part);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetStartTick(), 960);
    EXPECT_EQ(region->GetMeasureCount(), 1);
    const int rests[] = {0, 1, 0, 2};
    ASSERT_EQ(midi->GetSystemCount(), 4);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(doc.part->GetGrid()->GetSystem(j)->GetMultiRest(), rests[j]) << j;
    EXPECT_EQ(midi->GetEndTick(), 480 * 5);
    ASSERT_TRUE(doc.history.Undo());
    ExpectMirrors(midi, doc.part);
    EXPECT_EQ(doc.Saved(), before);

    // A region over the end of the rest bar: the bars it reaches become single measures.
    ChunkDocument other;
    other.Act([&] { other.part->GetGrid()->GetSystem(1)->ChangeMultiRest(other.transaction, 3); });
    other.Act([&] { region = other.MidiPart()->SplitMultiRests(other.transaction, 480, 1200); });
    ExpectMirrors(other.MidiPart(), other.part);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetStartTick(), 480);
    EXPECT_EQ(other.MidiPart()->GetEndTick(), 480 * 4);
    for (int j = 0; j < other.part->GetGrid()->GetSystemCount(); ++j)
        EXPECT_EQ(other.part->GetGrid()->GetSystem(j)->GetMultiRest(), 0) << j;
}

// Exchanged measures take their MIDI measures, with the events in them, to their new cells.
TEST(MidiGridMirror, SwappedMeasuresTakeTheirMidiMeasures)
{
    ChunkDocument doc;
    CMidiMeasure* upper = doc.MidiCell(0, 1);
    CMidiTrackEvent* bend = upper->AddEvent(std::make_unique<CMidiPitchBend>(doc.song.NewObjectId()));
    ASSERT_NE(bend, nullptr);
    CStaff* top = doc.part->GetGrid()->GetStaff(0);
    CStaff* low = doc.part->GetGrid()->GetStaff(1);
    CSystem* bar = doc.part->GetGrid()->GetSystem(1);
    doc.Act([&] { doc.transaction.Add(std::make_unique<COpSwapMeasures>(top, bar, low, bar)); });
    ExpectMirrors(doc.MidiPart(), doc.part);
    EXPECT_EQ(doc.MidiCell(1, 1), upper);
    EXPECT_EQ(bend->GetTrack(), doc.MidiPart()->GetTrack(2));
    ASSERT_TRUE(doc.history.Undo());
    ExpectMirrors(doc.MidiPart(), doc.part);
    EXPECT_EQ(doc.MidiCell(0, 1), upper);
    EXPECT_EQ(bend->GetTrack(), doc.MidiPart()->GetTrack(1));
}

// A removed bar takes its system with the master track's events; the later systems move up.
TEST(MidiGridMirror, RemovedBarMovesTheLaterSystemsBack)
{
    ChunkDocument doc;
    doc.Act([&] { doc.part->GetGrid()->InsertSystem(doc.transaction, 2, false); });
    CMidiPart* midi = doc.MidiPart();
    ASSERT_EQ(midi->GetSystemCount(), 3);
    const LONG lastId = midi->GetSystemByIndex(2)->GetId();
    doc.Act([&] { doc.part->GetGrid()->GetSystem(0)->Delete(doc.transaction); });
    ExpectMirrors(midi, doc.part);
    ASSERT_EQ(midi->GetSystemCount(), 2);
    EXPECT_EQ(midi->GetSystemByIndex(1)->GetId(), lastId);
    EXPECT_EQ(midi->GetSystemByIndex(1)->GetStartTick(), 480);
    EXPECT_EQ(midi->GetEndTick(), 960);
}

// With the song linked to the score, a part inserted or deleted through the score brings or takes
// its MIDI part, at its index, through undo and redo.
TEST(MidiGridMirror, PartsComeAndGoWithTheScore)
{
    ChunkDocument doc;
    doc.score.AttachMidi(&doc.song, true);
    doc.song.BuildPart(doc.part);
    ASSERT_EQ(doc.song.GetPartCount(), 1);
    const std::vector<BYTE> before = doc.Saved();
    CPart* added = nullptr;
    doc.Act([&] { added = doc.score.InsertPart(doc.transaction, 0); });
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(doc.song.GetPartCount(), 2);
    ExpectMirrors(doc.song.GetPart(0), added);
    ExpectMirrors(doc.song.GetPart(1), doc.part);
    ASSERT_TRUE(doc.history.Undo());
    ASSERT_EQ(doc.song.GetPartCount(), 1);
    ExpectMirrors(doc.song.GetPart(0), doc.part);
    EXPECT_EQ(doc.Saved(), before);
    ASSERT_TRUE(doc.history.Redo());
    ASSERT_EQ(doc.song.GetPartCount(), 2);
    ExpectMirrors(doc.song.GetPart(0), doc.score.GetPart(0));

    // (The score's own undo of a part deletion does not give back this loaded staff's record
    // byte for byte, song or not; only the mirror is checked here.)
    doc.Act([&] { doc.score.DeletePart(doc.score.GetPart(1), doc.transaction); });
    ASSERT_EQ(doc.song.GetPartCount(), 1);
    ExpectMirrors(doc.song.GetPart(0), doc.score.GetPart(0));
    ASSERT_TRUE(doc.history.Undo());
    ASSERT_EQ(doc.song.GetPartCount(), 2);
    ASSERT_EQ(doc.score.GetPartCount(), 2);
    for (int p = 0; p < 2; ++p) ExpectMirrors(doc.song.GetPart(p), doc.score.GetPart(p));
}

// The one-bar repeat of a score measure is its MIDI measure's too; inserting an event into the
// MIDI measure ends the repeat through the score measure, and undo brings it back.
TEST(MidiGridMirror, RepeatFlagFollowsTheScoreMeasure)
{
    ChunkDocument doc;
    CMidiMeasure* measure = doc.MidiCell(0, 1);
    doc.Act([&] { doc.Cell(0, 1)->MakeRepeatLast(&doc.transaction, true); });
    EXPECT_TRUE(measure->IsRepeatingPrevious());
    EXPECT_FALSE(doc.MidiCell(1, 1)->IsRepeatingPrevious());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_FALSE(measure->IsRepeatingPrevious());
    ASSERT_TRUE(doc.history.Redo());
    ASSERT_TRUE(measure->IsRepeatingPrevious());

    const std::vector<BYTE> repeating = doc.Saved();
    CMidiNote* note = nullptr;
    doc.Act([&] { note = InsertNote(doc.transaction, measure, nullptr, 0, 120, 60, 90); });
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(measure->IsRepeatingPrevious());
    EXPECT_FALSE(doc.Cell(0, 1)->IsRepeatLast());
    ASSERT_TRUE(doc.history.Undo());
    EXPECT_TRUE(measure->IsRepeatingPrevious());
    EXPECT_TRUE(doc.Cell(0, 1)->IsRepeatLast());
    // (The end of track that the insertion placed stays: the track had none.)
    for (int i = 0; i < measure->GetEventCount(); ++i) EXPECT_NE(measure->GetEvent(i)->GetStatus(), MIDI_NOTE_ON);
    EXPECT_EQ(doc.Saved(), repeating);
}

}  // namespace

}  // namespace midi_grid_mirror_test
