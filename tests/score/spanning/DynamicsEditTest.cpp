// Recorded edits of tempo-change lines, crescendo lines and hairpins: the begin/end atoms, deletion
// with its labels and undo byte for byte, paste with the properties.
#include "DynamicsFixture.h"

#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/DynamicsOperations.h"

#include <gtest/gtest.h>

namespace dynamics_edit_test {

namespace {

using namespace dyn_fixture;

// The tests change, delete or paste a record through the transaction, then step through the
// history and compare the saved bytes with those taken before and after the edit. This helper lets
// them read the begin and end values of tempo and dynamics records in the same way. A null record
// or one of another kind gives -1 and -1, a pair that the clamped values, which start at 0, cannot
// produce.
std::pair<int, int> Values(const CLongChunkData* record)
{
    if (const auto* tempo = dynamic_cast<const CTempoChunkData*>(record)) return {tempo->GetBeginValue(), tempo->GetEndValue()};
    if (const auto* dynamics = dynamic_cast<const CDynamicsChunkData*>(record)) return {dynamics->GetBeginValue(), dynamics->GetEndValue()};
    return {-1, -1};
}

TEST(DynamicsEdit, BeginEndAtomsDoUndoRedo)
{
    struct Case {
        const char* name;
        Element element;
        std::pair<int, int> set;
        std::pair<int, int> held;   // after clamping
        UINT label;
    };
    // Tempo values are held within 0 to 65535, so -4 and 80000 become 0 and 65535. Velocities are
    // held within 0 to 127, so 300 and -1 become 127 and 0. The label depends on the family only:
    // a crescendo line and a hairpin share one.
    const Case cases[] = {
        {"accelerando", {kAcc, AccelerandoFields(0x8801000, 3, 100, 150)}, {90, 200}, {90, 200}, 44108},
        {"ritenuto clamped", {kAcc, AccelerandoFields(0x8801000, 9, 100, 50)}, {-4, 80000}, {0, 65535}, 44108},
        {"crescendo", {kCre, CrescendoFields(-1, 1, 0x8801000, 50, 105)}, {20, 127}, {20, 127}, 44104},
        {"hairpin clamped", {kDyn, HairpinFields(-1, 2, 0x8801300, 105, 50, 512)}, {300, -1}, {127, 0}, 44104},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(1, {c.element});
        ASSERT_TRUE(d.loaded);
        CLongChunkData* record = d.Record();
        const std::pair<int, int> old = Values(record);
        const std::vector<BYTE> before = d.Save();
        // No Begin or End is called around the edit, yet its label has to be on the history
        // straight afterwards.
        if (auto* acc = dynamic_cast<CAccelerandoChunkData*>(record)) acc->ChangeBeginEndValues(&d.t, c.set.first, c.set.second);
        else dynamic_cast<CDynamicsChunkData*>(record)->ChangeBeginEndVelocity(&d.t, c.set.first, c.set.second);
        EXPECT_EQ(d.history.GetUndoLabelId(), c.label);
        EXPECT_EQ(Values(record), c.held);
        const std::vector<BYTE> after = d.Save();
        // An edit that changed nothing would pass the undo and redo checks below, so the bytes
        // must differ first.
        EXPECT_NE(after, before);
        // The second round shows that a redone edit can be undone again with the same bytes.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(Values(d.Record()), old);
            EXPECT_EQ(d.Save(), before);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(Values(d.Record()), c.held);
            EXPECT_EQ(d.Save(), after);
        }
    }
}

// An atom finds only a record of its own kind.
TEST(DynamicsEdit, AtomsRefuseRecordsOfAnotherKind)
{
    Document d(1, {{kAcc, AccelerandoFields(0x8801000, 3, 100, 150)}, {kCre, CrescendoFields(-1, 1, 0x8801000, 50, 105)}});
    ASSERT_TRUE(d.loaded);
    // The atoms are built directly on the wrong records, without a transaction. The values 1 and 2
    // differ from those held, so an atom that wrote before refusing would show up in the checks
    // below.
    COpDynamicsBeginEndVelocity onTempo(d.Record(0), 1, 2);
    COpAccelBeginEndValues onDynamics(d.Record(1), 1, 2);
    EXPECT_FALSE(onTempo.Do());
    EXPECT_FALSE(onDynamics.Do());
    EXPECT_EQ(Values(d.Record(0)), (std::pair{100, 150}));
    EXPECT_EQ(Values(d.Record(1)), (std::pair{50, 105}));
}

TEST(DynamicsEdit, DeletionWithHistoryIsLabelledAndUndoneByteForByte)
{
    struct Case {
        const char* name;
        Element element;
        UINT label;
    };
    // The label follows the direction of the change, not the shape or exact kind: ritenuto and
    // decelerando share 44061, and a crescendo has 44063 whether it is a word line or a hairpin.
    // The decelerando ends in bar 0, so the case of a single segment is covered as well.
    const Case cases[] = {
        {"accelerando", {kAcc, AccelerandoFields(0x8800800, 3, 90, 170, "string."), 0, 0x1000, 1, 0x2000}, 44059},
        {"ritenuto", {kAcc, AccelerandoFields(0x8801000, 9, 100, 40), 0, 0x1000, 1, 0x2000}, 44061},
        {"decelerando", {kAcc, AccelerandoFields(0x8801000, 4, 100, 30), 0, 0x1000, 0, 0x2000}, 44061},
        {"crescendo", {kCre, CrescendoFields(2, 1, 0x8800300, 33, 99, "cresc."), 0, 0x1000, 1, 0x2000}, 44063},
        {"decrescendo", {kCre, CrescendoFields(-1, 2, 0x8800300, 99, 33), 0, 0x1000, 1, 0x2000}, 44065},
        {"hairpin crescendo", {kDyn, HairpinFields(1, 1, 0x8801500, 40, 120, 300), 0, 0x1000, 1, 0x2000}, 44063},
        {"hairpin decrescendo", {kDyn, HairpinFields(-1, 2, 0x8801500, 120, 40, 1000), 0, 0x1000, 1, 0x2000}, 44065},
    };
    for (const Case& c : cases) {
        for (const bool hidden : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (hidden ? " hidden" : ""));
            Document d(2, {c.element});
            ASSERT_TRUE(d.loaded);
            // The hidden state is set before the first save, so the bytes compared after Undo
            // include it, and hiding must not change the label.
            d.Record()->SetHidden(hidden);
            const DWORD id = d.Record()->GetId();
            const std::vector<BYTE> before = d.Save();
            // Through a segment, as the editor deletes it.
            ASSERT_TRUE(d.Record()->GetFirstSegment()->Delete(&d.t));
            EXPECT_EQ(d.history.GetUndoLabelId(), c.label);
            EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
            const std::vector<BYTE> after = d.Save();
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(d.history.Undo());
                // The restored record is rebuilt before its segments are counted below.
                d.Rebuild();
                EXPECT_EQ(d.Save(), before);
                ASSERT_NE(d.Record(), nullptr);
                EXPECT_EQ(d.Record()->GetId(), id);
                // The elements start in bar 0 and have one segment per bar, so an end in bar 1
                // means two segments.
                EXPECT_EQ(d.Record()->GetSegmentCount(), c.element.endBar + 1);
                ASSERT_TRUE(d.history.Redo());
                EXPECT_EQ(d.Save(), after);
            }
        }
    }
}

TEST(DynamicsEdit, PasteCopiesThePropertiesAndUndoes)
{
    const Element elements[] = {
        {kAcc, AccelerandoFields(0x8800800, 9, 90, 170, "string."), 0, 0x1000, 0, 0x2000},
        {kCre, CrescendoFields(2, 2, 0x8800300, 33, 99, "dim."), 0, 0x1000, 0, 0x2000},
        {kDyn, HairpinFields(1, 2, 0x8801500, 40, 120, 300), 0, 0x1000, 0, 0x2000},
    };
    for (const Element& e : elements) {
        SCOPED_TRACE(::testing::Message() << std::hex << e.tag);
        Document d(2, {e});
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = d.Save();
        CLongChunkData* source = d.Record();
        CPasteAssociationsMap map;
        // Both bars are entered under their own ids and mapped to themselves, so the paste goes
        // back into the same staff.
        for (int j = 0; j < 2; ++j) map.AddMeasure(d.Measure(j)->GetId(), 0, d.Measure(j));
        d.t.Begin(0);
        source->PasteInto(d.Staff(), &d.t, map, 0, 0x8000);
        d.t.End();
        ASSERT_EQ(d.Staff()->GetSpanningCount(), 2);
        // The source keeps index 0 and the copy follows it as record 1.
        CLongChunkData* pasted = d.Record(1);
        EXPECT_EQ(pasted->GetTag(), e.tag);
        EXPECT_EQ(pasted->GetCreateValue(), source->GetCreateValue());
        EXPECT_EQ(pasted->GetBasePitch(), source->GetBasePitch());
        EXPECT_EQ(pasted->GetVoice(), source->GetVoice());
        EXPECT_EQ(pasted->GetUncommonName(), source->GetUncommonName());
        EXPECT_EQ(pasted->GetMainProperty(), source->GetMainProperty());
        EXPECT_EQ(Values(pasted), Values(source));
        ASSERT_NE(pasted->GetStartAnchor(), nullptr);
        // The source starts in bar 0, so finding the copy's start anchor in bar 1 shows that it
        // was moved and not laid over the source.
        EXPECT_EQ(pasted->GetStartAnchor()->GetMeasure(), d.Measure(1));
        // The body after the staff and anchor ids is the source's.
        d.Rebuild();
        // These bytes are saved after a Rebuild, and the redone state is rebuilt before its save
        // too, so the two are compared in the same condition.
        const std::vector<BYTE> saved = d.Save();
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        ASSERT_TRUE(d.history.Redo());
        d.Rebuild();
        EXPECT_EQ(d.Save(), saved);
    }
}

}  // namespace

}  // namespace dynamics_edit_test
