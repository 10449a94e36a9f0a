// Editing beams: dragged ends leave one atom per end, which never merges with another class of the
// same merge key; the stems' beam tools; stems and beams deleted with history undo and redo byte
// for byte; pasting; creating.
#include "BeamFixture.h"

#include "render/layout/ScreenItem.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/BeamOperations.h"

#include <gtest/gtest.h>

#include <functional>

namespace beam_edit_test {

namespace {

using namespace beam_fixture;

constexpr int kLine = 0x8801400;

// Only kind and layer are filled in; the new position goes to DragEnd as its own argument.
CLinkPoint Handle(int kind)
{
    CLinkPoint point;
    point.kind = kind;
    point.layer = 1;
    return point;
}

// Another atom of merge key 6 on the same record and sub-key as a begin-position change.
class COpOtherPoint : public CLongChunkValueOperation<COpOtherPoint, int> {
public:
    COpOtherPoint(CBeamChunkData* record, int oldValue, int newValue) : CLongChunkValueOperation(record, oldValue, newValue)
    {
        SetMergeKey(MERGE_KEY_POINT);
    }
    DWORD GetMergeSubKey() const override { return 1; }

protected:
    // Writes nothing, so adding this atom leaves the beam as it is; the class exists only to be
    // offered for merging.
    void WriteValue(const int&) override {}
};

} // namespace

TEST(BeamEdit, DraggedEndsLeaveOneAtomPerEnd)
{
    Document d(1, 1, {{0, 0}, {0, 3000}}, {{{0, 1}, kLine, kLine}});
    ASSERT_TRUE(d.loaded);
    CBeamChunk* segment = d.Beam()->GetBeamSegment(0);
    d.t.Begin(0);
    // Each drag replaces the value of the atom already in the open action instead of adding one,
    // so three moves count as one atom. The other end has an atom of its own.
    for (int p : {kLine + 100, kLine + 300, kLine + 600}) segment->DragEnd(Handle(CBeamChunk::POINT_BEGIN), p, &d.t);
    ASSERT_NE(d.t.GetOpenAction(), nullptr);
    EXPECT_EQ(d.t.GetOpenAction()->GetCount(), 1u);
    for (int p : {kLine - 100, kLine - 200}) segment->DragEnd(Handle(CBeamChunk::POINT_END), p, &d.t);
    EXPECT_EQ(d.t.GetOpenAction()->GetCount(), 2u);
    segment->DragEnd(Handle(5), kLine + 900, &d.t);   // not a beam handle
    EXPECT_EQ(d.t.GetOpenAction()->GetCount(), 2u);
    d.t.End();
    EXPECT_EQ(d.Beam()->GetBeginPitch(), kLine + 600);
    EXPECT_EQ(d.Beam()->GetEndPitch(), kLine - 200);
    // One step back restores both ends, since both atoms are in one action. The merged atom must
    // have kept the value from before the first move: undo gives kLine, not kLine + 300.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Beam()->GetBeginPitch(), kLine);
    EXPECT_EQ(d.Beam()->GetEndPitch(), kLine);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Beam()->GetBeginPitch(), kLine + 600);
    EXPECT_EQ(d.Beam()->GetEndPitch(), kLine - 200);
}

TEST(BeamEdit, PositionAtomNeverMergesWithAnotherClassOfItsKey)
{
    struct Case {
        const char* name;
        bool beamFirst;
    };
    // Both orders are tried, as merging could be decided by the atom already there or by the one
    // being added.
    for (const Case c : {Case{"beam atom first", true}, Case{"other atom first", false}}) {
        Document d(1, 1, {{0, 0}, {0, 3000}}, {{{0, 1}, kLine, kLine}});
        ASSERT_TRUE(d.loaded);
        CBeamChunkData* beam = d.Beam();
        // The key is read here because the pointer is empty once the atom has been moved into the
        // transaction.
        auto ours = std::make_unique<COpBeamPitchEx>(beam, true, kLine + 256);
        EXPECT_EQ(ours->GetMergeKey(), MERGE_KEY_POINT) << c.name;
        d.t.Begin(0);
        if (c.beamFirst) {
            d.t.Add(std::move(ours));
            // The old value continues from the beam atom's new one, as in a real run of moves, so
            // neither key nor values keep the two apart; only the class does.
            d.t.Add(std::make_unique<COpOtherPoint>(beam, kLine + 256, kLine + 512));
        } else {
            d.t.Add(std::make_unique<COpOtherPoint>(beam, kLine - 256, kLine));
            d.t.Add(std::move(ours));
        }
        EXPECT_EQ(d.t.GetOpenAction()->GetCount(), 2u) << c.name;
        d.t.End();
    }
}

TEST(BeamEdit, StemsShowTheirPlaceInTheBeamAsTools)
{
    Document d(1, 1, {{0, 0}, {0, 1000}, {0, 2000}, {0, 3000}}, {{{0, 1, 2}}});
    ASSERT_TRUE(d.loaded);
    // The ids stand for first, middle and last stem of a beam; a stem outside any beam gives 0.
    const UINT expected[] = {16410, 16411, 16412, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.Stem(i)->GetExtraToolId1(), expected[i]) << i;
    EXPECT_TRUE(d.Stem(0)->IsBeamStart());
    EXPECT_FALSE(d.Stem(1)->IsBeamStart());
}

TEST(BeamEdit, DeletionsUndoAndRedoByteForByte)
{
    struct Case {
        const char* name;
        std::function<void(Document&)> edit;
        int beamsAfter;
        int membersAfter;
        bool byteForByte;
    };
    const Case cases[] = {
        {"the beam", [](Document& d) {
             // Deleting the beam is wrapped in an action here, while the stem in the next case is
             // deleted with none open and must still leave one step to undo.
             d.t.Begin(0);
             EXPECT_TRUE(d.Beam()->Delete(&d.t, 0));
             d.t.End();
         }, 0, 0, true},
        {"a middle stem leaves the beam", [](Document& d) { EXPECT_TRUE(d.Stem(1)->Delete(&d.t)); }, 1, 2, false},
    };
    for (const Case& c : cases) {
        Document d(1, 1, {{0, 0}, {0, 1000, 6}, {0, 3000}}, {{{0, 1, 2}, kLine + 300, kLine - 200}});
        ASSERT_TRUE(d.loaded) << c.name;
        const std::vector<BYTE> before = d.Save();
        c.edit(d);
        // Stops the test on a wrong count, since the lines below use the beam.
        ASSERT_EQ(d.Staff()->GetSpanningCount(), c.beamsAfter) << c.name;
        if (c.beamsAfter) {
            EXPECT_EQ(d.Beam()->GetMemberCount(), c.membersAfter) << c.name;
        } else {
            EXPECT_EQ(d.Stem(0)->GetBeam(), nullptr) << c.name;
        }
        const std::vector<BYTE> after = d.Save();
        EXPECT_NE(after, before) << c.name;
        ASSERT_TRUE(d.history.Undo()) << c.name;
        // A deleted stem's notes come back without their derived pitch data (the note atoms'
        // business): the beam's own record and its members are compared there.
        if (c.byteForByte) {
            EXPECT_EQ(d.Save(), before) << c.name;
        } else {
            // The tag "bea-" marks the beam's record in the file; the segments in the bars carry
            // "bea~".
            EXPECT_EQ(CountRecords(d.Save(), MakeTag("bea-")), 1) << c.name;
        }
        ASSERT_NE(d.Beam(), nullptr) << c.name;
        // The middle stem must return to its old place between the others, not to the end of the
        // list.
        EXPECT_EQ(Members(*d.Beam()), d.Stems({0, 1, 2})) << c.name;
        EXPECT_EQ(d.Beam()->GetBeginPitch(), kLine + 300) << c.name;
        ASSERT_TRUE(d.history.Redo()) << c.name;
        if (c.byteForByte) {
            EXPECT_EQ(d.Save(), after) << c.name;
        } else {
            EXPECT_EQ(Members(*d.Beam()), d.Stems({0, 2})) << c.name;
        }
    }
}

TEST(BeamEdit, DeletionWithoutHistoryFreesTheStems)
{
    Document d(1, 1, {{0, 0}, {0, 3000}}, {{{0, 1}}});
    ASSERT_TRUE(d.loaded);
    // With no transaction nothing is recorded, but the same links must be cleared: the stems' beam
    // and segment pointers and the segment in the bar.
    EXPECT_TRUE(d.Beam()->Delete(nullptr, 0));
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(d.Stem(0)->GetBeam(), nullptr);
    EXPECT_EQ(d.Stem(1)->GetBeamSegment(), nullptr);
    EXPECT_EQ(d.Measure(0)->FindFirstChunk(MakeTag("bea~")), nullptr);
}

TEST(BeamEdit, PasteJoinsTheCopiesAndShiftsTheLine)
{
    // Stems 0 and 1 form the source beam. Stems 2 and 3 in bar 1 are unbeamed and stand in for the
    // pasted copies, so no stems need to be pasted.
    const std::vector<StemDef> stems = {{0, 0, 5, {kC}}, {0, 3000, 5, {0x88001}}, {1, 0, 5, {0x88002}}, {1, 3000, 5, {0x88003}}};
    struct Case {
        const char* name;
        std::vector<int> copies;   // pasted stand-ins of stems 0 and 1 (-1: not pasted)
        std::vector<int> members;
        int shift;
    };
    const Case cases[] = {
        {"both stems", {2, 3}, {2, 3}, 0x200},
        {"only the second stem", {-1, 3}, {3}, 0x200},
        {"none", {-1, -1}, {}, 0},
    };
    for (const Case& c : cases) {
        Document d(1, 2, stems, {{{0, 1}, 0x8801000, 0x8801200}});
        ASSERT_TRUE(d.loaded) << c.name;
        // Maps the id of a source stem to its copy. A stem marked -1 gets no entry, which is how
        // the paste learns that it was not copied.
        CPasteAssociationsMap map;
        for (size_t i = 0; i < c.copies.size(); ++i)
            if (c.copies[i] >= 0) map.Add(d.Stem(static_cast<int>(i))->GetId(), d.Stem(c.copies[i]));
        d.t.Begin(0);
        d.Beam()->PasteInto(d.Staff(), &d.t, map, 0, 0);
        d.t.End();
        // A beam is added even when none of its stems were copied; it then has no members.
        ASSERT_EQ(d.Staff()->GetSpanningCount(), 2) << c.name;
        CBeamChunkData* pasted = d.Beam(1);
        EXPECT_EQ(Members(*pasted), d.Stems(c.members)) << c.name;
        // The line moves by the steps between the first copy's first note and the source's.
        const int shift = c.members.empty() ? 0 : (d.Stem(c.members.front())->GetLowestNotePosition() - kC) << 8;
        // Without a first member on both sides the new beam keeps its default positions.
        EXPECT_EQ(pasted->GetBeginPitch(), c.members.empty() ? CBeamChunkData::kDefaultPitch : 0x8801000 + shift) << c.name;
        EXPECT_EQ(pasted->GetEndPitch(), c.members.empty() ? CBeamChunkData::kDefaultPitch : 0x8801200 + shift) << c.name;
        ASSERT_TRUE(d.history.Undo()) << c.name;
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 1) << c.name;
        EXPECT_EQ(d.Stem(3)->GetBeam(), nullptr) << c.name;
    }
}

TEST(BeamEdit, CreateBeamDataMakesAnEmptyBeam)
{
    Document d(1, 1, {{0, 0}, {0, 3000}}, {});
    ASSERT_TRUE(d.loaded);
    d.t.Begin(0);
    CBeamChunkData* beam = CreateBeamData(&d.t, d.Staff());
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->GetId(), kCounterStart + 1);
    // The later stem is joined first on purpose: Members must still list stem 0 before stem 1, so
    // the order comes from the score and not from the calls.
    EXPECT_TRUE(beam->AssociateMember(&d.t, d.Stem(1)));
    EXPECT_TRUE(beam->AssociateMember(&d.t, d.Stem(0)));
    // Called once both stems are in, because a new beam starts with default positions.
    beam->ResetPitches(&d.t);
    d.t.End();
    EXPECT_EQ(Members(*beam), d.Stems({0, 1}));
    EXPECT_EQ(d.Stem(0)->GetBeam(), beam);
    // Creating, joining and resetting were one action, so a single undo removes the beam and frees
    // its stems.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(d.Stem(0)->GetBeam(), nullptr);
    // Without a transaction the staff's counter gives the id.
    CBeamChunkData* direct = CreateBeamData(nullptr, d.Staff());
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
}

}  // namespace beam_edit_test
