// The recorded edits of trills, tuplets and octave lines: each atom done, undone and redone with the
// file coming back byte for byte, deletion with a history, copying properties, the MIDI partner
// refreshed through its seam, and paste.
#include "OrnamentFixture.h"

#include "res/strings/StringIds.h"
#include "score/model/SyncObject.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/TrillOperations.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace trill_operations_test {

namespace {

using namespace ornament_fixture;

const std::vector<Span>& Spans()
{
    // Built once and shared, so the returned reference stays valid for the whole run. The tests
    // rely on the order: trill at index 0, tuplet at 1, octave line at 2.
    static const std::vector<Span> spans = {
        {TAG_TRILL_DATA, {0, 0x1000}, {1, 0x2000}, TrillBody(1, 70, 32, 0x8800800)},
        {TAG_TUPLET_DATA, {0, 0x1800}, {0, 0x6000}, TupletBody(2, 4, 5, "5:4", 0x8800200, 0x8800A00), 1},
        {TAG_OCTAVE_DATA, {0, 0x3000}, {1, 0x7000}, OctaveBody(6, 3, 0x87FF000)},
    };
    return spans;
}

// A trill's MIDI note group as the MIDI model links it: counts what it is asked.
class CountingGroup : public CMidiSyncObject, public ITrillNoteGroup {
public:
    // Nothing is generated here; the count alone shows how often the trill called its partner.
    void Regenerate() override { ++regenerated; }
    int regenerated = 0;
};

} // namespace

TEST(TrillOperations, AtomsDoUndoAndRedo)
{
    struct Row {
        const char* name;
        std::function<void(Document&)> edit;
        // Gives the touched values as text, so one comparison covers several fields. The height
        // rows read both heights, and undo has to bring back the pair.
        std::function<std::string(Document&)> read;
    };
    // The record is looked up by index on each call, so no pointer is carried across the undo and
    // redo steps.
    const auto trill = [](Document& d) { return d.As<CTrillChunkData>(0); };
    const auto tuplet = [](Document& d) { return d.As<CTupletChunkData>(1); };
    const Row rows[] = {
        {"trill accidental", [&](Document& d) { trill(d)->ChangeAccidental(&d.t, 128); },
         [&](Document& d) { return std::to_string(trill(d)->GetAccidental()); }},
        {"trill speed", [&](Document& d) { trill(d)->ChangeValue(&d.t, 12); },
         [&](Document& d) { return std::to_string(trill(d)->GetStoredSpeed()); }},
        {"tuplet start height", [&](Document& d) { tuplet(d)->ChangeParam(&d.t, 0, 0x8800000); },
         [&](Document& d) { return std::to_string(tuplet(d)->GetParam(0)) + "/" + std::to_string(tuplet(d)->GetParam(1)); }},
        {"tuplet end height", [&](Document& d) { tuplet(d)->ChangeParam(&d.t, 1, 0x8800000); },
         [&](Document& d) { return std::to_string(tuplet(d)->GetParam(0)) + "/" + std::to_string(tuplet(d)->GetParam(1)); }},
        {"tuplet data: all three together",
         [&](Document& d) {
             // ChangeData runs inside an action opened here, while the other rows pass the
             // transaction without opening one. Either way the edit must leave exactly one history
             // entry.
             d.t.Begin(IDS_PROPERTIES);
             tuplet(d)->ChangeData(&d.t, 7, 2, "7");
             d.t.End();
         },
         [&](Document& d) {
             return std::to_string(tuplet(d)->GetCount()) + ":" + std::to_string(tuplet(d)->GetInTimeOf()) + " " +
                    tuplet(d)->GetLabel().GetString();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh document for each row keeps the history empty before the edit, which the count
        // of 1 below depends on.
        Document d(2, Spans());
        ASSERT_TRUE(d.loaded);
        const std::string before = row.read(d);
        const std::vector<BYTE> bytes = d.Save();
        row.edit(d);
        const std::string after = row.read(d);
        EXPECT_NE(after, before);
        ASSERT_EQ(d.history.GetCount(), 1u);
        // The second round undoes a redone edit, so it also shows that redo leaves the history
        // able to go back again.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(row.read(d), before);
            EXPECT_EQ(d.Save(), bytes);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(row.read(d), after);
        }
    }
}

TEST(TrillOperations, ActionLabels)
{
    Document d(2, Spans());
    ASSERT_TRUE(d.loaded);
    d.As<CTrillChunkData>(0)->ChangeAccidental(&d.t, 8);
    EXPECT_EQ(d.history.GetUndoLabelId(), IDS_CHANGE_TRILL_ACCIDENTAL);
    d.As<CTrillChunkData>(0)->ChangeValue(&d.t, 9);
    EXPECT_EQ(d.history.GetUndoLabelId(), IDS_TRILL_PROPERTIES);
    struct Kind {
        int index;
        UINT label;
    };
    // The index stays 0 because each deletion moves the next record to the front: first the trill,
    // then the tuplet, then the octave line.
    for (const Kind k : {Kind{0, IDS_DELETE_TRILL}, Kind{0, IDS_DELETE_TUPLET}, Kind{0, IDS_DELETE_OTTAVA_BASSO}}) {
        ASSERT_TRUE(d.Record(k.index)->Delete(&d.t, 0));
        EXPECT_EQ(d.history.GetUndoLabelId(), k.label);
    }
    // The shared spans hold an octave line of kind 6 only, so the label for kind 5 needs a
    // document of its own.
    Document e(1, {{TAG_OCTAVE_DATA, {0, 0}, {0, 0x100}, OctaveBody(5, -1, 0x8801000)}});
    ASSERT_TRUE(e.Record()->Delete(&e.t, 0));
    EXPECT_EQ(e.history.GetUndoLabelId(), IDS_DELETE_OTTAVA_ALTO);
}

TEST(TrillOperations, DeletingEachKindWithHistoryUndoesByteForByte)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Document d(2, Spans());
        ASSERT_TRUE(d.loaded);
        // Values away from a new record's, so that every reset shows.
        d.Record(i)->SetHidden(true);
        d.Record(i)->SetBasePitch(0x8800300);
        // With a null transaction the change leaves no history entry, so the single undo below
        // reverses the deletion and nothing before it.
        d.Record(i)->ChangeVoice(nullptr, 2);
        // Taken after the changes above, since this is the state that undo must restore.
        const std::vector<BYTE> bytes = d.Save();
        ASSERT_TRUE(d.Record(i)->Delete(&d.t, 0));
        ASSERT_EQ(d.Staff()->GetSpanningCount(), 2);
        const std::vector<BYTE> deleted = d.Save();
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Save(), bytes) << FirstDifference(d.Save(), bytes);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(d.Save(), deleted) << FirstDifference(d.Save(), deleted);
        }
        // The re-created element has its anchors again, in its old place in the staff's list.
        ASSERT_TRUE(d.history.Undo());
        // Fetched again by index, because the deletion took the earlier record out of the staff's
        // list and undo creates the element anew.
        CLongChunkData* back = d.Record(i);
        ASSERT_NE(back, nullptr);
        EXPECT_NE(back->GetStartAnchor(), nullptr);
        EXPECT_NE(back->GetEndAnchor(), nullptr);
    }
}

TEST(TrillOperations, CopyTakesVoiceMaskedSpeedAndAccidental)
{
    Document d(2, {Spans()[0], {TAG_TRILL_DATA, {1, 0x3000}, {1, 0x4000}, TrillBody(-1, 5, 0, 0x8801000)}});
    ASSERT_TRUE(d.loaded);
    auto* source = d.As<CTrillChunkData>(0);
    auto* target = d.As<CTrillChunkData>(1);
    // Voice, speed and accidental change within one action, so the single undo further down must
    // bring back all three.
    d.t.Begin(0);
    target->CopyPropertiesFrom(&d.t, source);
    d.t.End();
    EXPECT_EQ(target->GetVoice(), 1);
    // The copy stores the masked speed, 70 - 64 = 6, so the source's raw 70 does not carry over as
    // it does in a load and save.
    EXPECT_EQ(target->GetStoredSpeed(), 6);   // 70 masked
    EXPECT_EQ(target->GetAccidental(), 32);
    EXPECT_EQ(target->GetBasePitch(), 0x8801000);   // the position stays
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(target->GetVoice(), -1);
    EXPECT_EQ(target->GetStoredSpeed(), 5);
    EXPECT_EQ(target->GetAccidental(), 0);

    // Tuplets copy ratio, label and voice; octave lines the voice alone.
    Document e(2, Spans());
    // Copying also works on a record that belongs to no document, with a null transaction and so
    // no history.
    CTupletChunkData tuplet(1);
    tuplet.CopyPropertiesFrom(nullptr, e.As<CTupletChunkData>(1));
    EXPECT_EQ(tuplet.GetCount(), 5);
    EXPECT_EQ(tuplet.GetInTimeOf(), 4);
    EXPECT_EQ(std::string(tuplet.GetLabel().GetString()), "5:4");
    EXPECT_EQ(tuplet.GetVoice(), 2);
    EXPECT_EQ(tuplet.GetParam(0), 0x8801000);
    CAll8ChunkData line(2, 5);
    line.CopyPropertiesFrom(nullptr, e.As<CAll8ChunkData>(2));
    EXPECT_EQ(line.GetVoice(), 3);
    // The source line is of kind 6; the target keeps its own 5, and its height with it.
    EXPECT_EQ(line.GetKind(), 5);
    EXPECT_EQ(line.GetBasePitch(), 0x8801000);
}

TEST(TrillOperations, AccidentalAndSpeedRefreshTheMidiPartner)
{
    Document d(2, Spans());
    ASSERT_TRUE(d.loaded);
    auto* trill = d.As<CTrillChunkData>(0);
    EXPECT_EQ(trill->GetMidiTrill(), nullptr);
    trill->ChangeAccidental(&d.t, 8);   // no partner: nothing to refresh
    CountingGroup group;
    // Linking from the group's side is enough for the trill to find it, as the next check
    // confirms. The accidental change above came before the link and is not counted.
    group.SetScoreObject(trill);
    ASSERT_EQ(trill->GetMidiTrill(), &group);
    trill->ChangeAccidental(&d.t, 128);
    EXPECT_EQ(group.regenerated, 1);
    // Undo puts back 8 in place of 128, and that refreshes the partner just as the edit did, so
    // the count goes to 2.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(group.regenerated, 2);
    trill->ChangeValue(&d.t, 20);
    EXPECT_EQ(group.regenerated, 3);
    // The group is declared after the document and so is destroyed first; the link is taken down
    // while both still exist.
    trill->Unlink();
}

TEST(TrillOperations, PasteGivesTheCopyKindPropertiesAndDefaultPositions)
{
    Document d(2, Spans());
    ASSERT_TRUE(d.loaded);
    CPasteAssociationsMap map;
    // Each bar is mapped to itself, so the copies land in the bars of their originals, moved only
    // by the 0x800 passed to PasteInto.
    for (int j = 0; j < 2; ++j) map.AddMeasure(d.Measure(j)->GetId(), 0, d.Measure(j));
    d.t.Begin(IDS_PASTE);
    // The copies are appended behind the originals, at 3 to 5, so indexes 0 to 2 keep naming the
    // sources while the loop runs.
    for (int i = 0; i < 3; ++i) d.Record(i)->PasteInto(d.Staff(), &d.t, map, 0, 0x800);
    d.t.End();
    ASSERT_EQ(d.Staff()->GetSpanningCount(), 6);
    auto* trill = d.As<CTrillChunkData>(3);
    auto* tuplet = d.As<CTupletChunkData>(4);
    auto* line = d.As<CAll8ChunkData>(5);
    ASSERT_TRUE(trill && tuplet && line);
    // Paste masks the speed as copying properties does: the source's 70 arrives as 6.
    EXPECT_EQ(trill->GetStoredSpeed(), 6);
    EXPECT_EQ(trill->GetAccidental(), 32);
    EXPECT_EQ(trill->GetBasePitch(), 0x8801000);
    EXPECT_EQ(tuplet->GetCount(), 5);
    EXPECT_EQ(tuplet->GetParam(1), 0x8801000);
    EXPECT_EQ(line->GetKind(), 6);
    EXPECT_EQ(line->GetVoice(), 3);
    // The default height for kind 6, not the 0x87FF000 of the source; the trill and the tuplet
    // likewise start from 0x8801000.
    EXPECT_EQ(line->GetBasePitch(), 0x87FFA00);
    ASSERT_NE(line->GetStartAnchor(), nullptr);
    // The source's start at 0x3000 plus the offset 0x800.
    EXPECT_EQ(line->GetStartAnchor()->GetPosition(), 0x3800);
    // The three pastes share one action, so one undo removes all the copies.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 3);
}

}  // namespace trill_operations_test
