// A seeded random run of edits on trills, tuplets and octave lines over chords and rests (whose
// sounding keys and lengths follow the elements), undone to the very bytes of the original file and
// redone to those of the edited one.
#include "OrnamentFixture.h"

#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace trill_random_edits_test {

namespace {

using namespace ornament_fixture;
using measure_builder::CMeasureFiller;

// Chords in voices 0 and 1 and a rest in voice 2 in each of three bars; the elements overlap. No
// two elements of a measure share a position (an undone deletion puts an element back after the
// others at its position), and moved anchors take odd positions.
std::vector<BYTE> StartFile()
{
    Document d(3, {
                      {TAG_TRILL_DATA, {0, 0x800}, {1, 0x5000}, TrillBody(1, 70, 32, 0x8800800)},
                      {TAG_TUPLET_DATA, {0, 0x900}, {0, 0x7000}, TupletBody(-1, 2, 3, "3", 0x8800200, 0x8800A00)},
                      {TAG_TUPLET_DATA, {1, 0xA00}, {1, 0x3000}, TupletBody(1, 4, 5, "5", 0x8801000, 0x8801000), 1},
                      {TAG_OCTAVE_DATA, {0, 0x2000}, {2, 0x3000}, OctaveBody(5, -1, 0x8801000)},
                      {TAG_OCTAVE_DATA, {1, 0x100}, {2, 0x7000}, OctaveBody(6, 0, 0x87FFA00)},
                  });
    if (!d.loaded) return {};
    DWORD id = 7000;
    for (int j = 0; j < 3; ++j) {
        CMeasureFiller fill(*d.Measure(j), id);
        if (j == 0) fill.Clef(0, CLEF_TREBLE);
        for (const int position : {0x1000, 0x4000}) {
            CVerticalEventChunk* event = fill.Event(position);
            fill.Stem(event, 0, 4, {{0x87FFE, 0}});
            fill.Stem(event, 1, 5, {{0x88002, 0}});
            fill.Rest(event, 2, 4);
        }
        id += 100;
    }
    d.score.GetPart(0)->RelinkKeysAndClefs();
    d.Rebuild();
    return d.Save();
}

} // namespace

TEST(TrillRandomEdits, SeededEditsUndoToTheOriginalFile)
{
    const std::vector<BYTE> start = StartFile();
    ASSERT_FALSE(start.empty());
    std::mt19937 random(20261216);
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        Document d(start);
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> original = d.Save();
        int actions = 0;
        for (int step = 0; step < 14; ++step) {
            const int count = d.Staff()->GetSpanningCount();
            if (count == 0) break;
            CLongChunkData* record = d.Record(static_cast<int>(random() % static_cast<unsigned>(count)));
            auto* trill = dynamic_cast<CTrillChunkData*>(record);
            auto* tuplet = dynamic_cast<CTupletChunkData*>(record);
            const int value = static_cast<int>(random() % 0x1000);
            d.t.Begin(0);
            switch (random() % 8) {
            case 0: record->ChangeHidden(&d.t, !record->GetStoredHidden()); break;
            case 1: record->ChangeVoice(&d.t, static_cast<int>(random() % 5) - 1); break;
            case 2: record->ChangeBasePitch(&d.t, 0x8800000 + value); break;
            case 3:
                if (CLongChunkEnd* anchor = record->GetEndAnchor()) anchor->ChangePosition(&d.t, 0x1001 + value * 4);
                break;
            case 4:
                if (trill) trill->ChangeAccidental(&d.t, (value & 1) ? 128 : 8);
                if (tuplet) tuplet->ChangeParam(&d.t, value & 1, 0x8800000 + value);
                break;
            case 5:
                if (trill) trill->ChangeValue(&d.t, value & 0x3F);
                if (tuplet) tuplet->ChangeData(&d.t, 1 + value % 9, 1 + value % 5, "x");
                break;
            case 6: {
                CPasteAssociationsMap map;
                for (int j = 0; j < 3; ++j) map.AddMeasure(d.Measure(j)->GetId(), 0, d.Measure(j));
                record->PasteInto(d.Staff(), &d.t, map, 0, value);
                break;
            }
            default: record->Delete(&d.t, 0); break;
            }
            if (d.t.End()) ++actions;
            d.Rebuild();   // as the layout does after every change
        }
        const std::vector<BYTE> final = d.Save();
        while (d.history.CanUndo()) {
            ASSERT_TRUE(d.history.Undo());
            d.Rebuild();
        }
        EXPECT_EQ(d.Save(), original) << FirstDifference(d.Save(), original);
        while (d.history.CanRedo()) {
            ASSERT_TRUE(d.history.Redo());
            d.Rebuild();
        }
        EXPECT_EQ(d.Save(), final) << FirstDifference(d.Save(), final);
        EXPECT_GT(actions, 0);
    }
}

}  // namespace trill_random_edits_test
