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

}  // namespace
