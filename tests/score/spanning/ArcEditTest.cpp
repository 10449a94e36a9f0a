// Slur and tie edits with a history: deletion and its undo and redo byte for byte, "Insert tie",
// handle drags (one atom per drag), the lengthening setting and paste.
#include "render/layout/ScreenItem.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/ArcOperations.h"

#include "ArcFixture.h"

#include <gtest/gtest.h>

#include <typeinfo>

namespace arc_edit_test {

namespace {

using namespace arc_fixture;

// The atoms of an action in order, nested actions flattened.
void CollectAtoms(const COperation* op, std::vector<const COperation*>& atoms)
{
    // Goes down into a nested action at the point where it stands, so the list keeps the order of
    // recording however deep the nesting is. A null operation fails the cast and the check after
    // it, so it adds nothing, and the atoms in the list can be dereferenced.
    if (const auto* multi = dynamic_cast<const CMultiOperation*>(op)) {
        for (size_t i = 0; i < multi->GetCount(); ++i) CollectAtoms(multi->GetAt(i), atoms);
        return;
    }
    if (op) atoms.push_back(op);
}

std::vector<const COperation*> LastAtoms(const Document& d)
{
    // The vector holds plain pointers to operations it does not own. Read them before the next
    // edit, undo or redo changes the current action.
    std::vector<const COperation*> atoms;
    CollectAtoms(d.history.GetCurrentAction(), atoms);
    return atoms;
}

template <class T>
int CountOf(const std::vector<const COperation*>& atoms)
{
    int n = 0;
    for (const COperation* a : atoms) n += typeid(*a) == typeid(T) ? 1 : 0;
    return n;
}

// Deleting and undoing gives back every stored value, the reserved flag and the lengthening
// switch included (the switch is bit 7, not the reserved flag).
TEST(SlurEdit, DeleteUndoRedoRestoresTheFileByteForByte)
{
    struct Case {
        const char* name;
        // The byte holds two values: the low seven bits are the lengthening and bit 7 is the
        // switch, where a set bit means off. 0x80 | 40 therefore stores 40 with lengthening off,
        // and plain 30 stores 30 with it on.
        BYTE extension;
        BYTE reserved;
        BYTE hidden;
        int voice;
    };
    const Case cases[] = {
        {"lengthening on, reserved flag set", 30, 1, 0, -1},
        {"lengthening off, reserved flag clear, hidden, one voice", 0x80 | 40, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slur slur{0, 0x1000, 1, 0x6000};
        // Each coordinate differs from the fixture's default, so a point rebuilt from defaults
        // instead of from the stored values changes the saved bytes.
        slur.points = {POINT{77, 0x8800C00}, POINT{900, 700}, POINT{450, 1024}, POINT{5, 0x8800E00}};
        slur.extension = c.extension;
        slur.reserved = c.reserved;
        slur.hidden = c.hidden;
        slur.voice = c.voice;
        Document d(2, {slur});
        ASSERT_TRUE(d.loaded);
        const DWORD id = d.Slur(0)->GetId();
        // The reference is a save of the loaded score, not the fixture's input, so only the edits
        // can make a difference.
        const std::vector<BYTE> before = d.Save();
        EXPECT_TRUE(d.Slur(0)->Delete(&d.t, 0));
        EXPECT_EQ(d.history.GetUndoLabelId(), 44055u);
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
        const std::vector<BYTE> after = d.Save();
        // The second round undoes a deletion made by redo, which catches an operation that keeps
        // its data for one use only. The slur is looked up again after each undo, because the
        // object from before the deletion may be gone.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Save(), before);
            ASSERT_NE(d.Slur(0), nullptr);
            EXPECT_EQ(d.Slur(0)->GetId(), id);
            EXPECT_EQ(d.Slur(0)->GetReservedFlag(), c.reserved != 0);
            EXPECT_EQ(d.Slur(0)->GetExtendDurationBit(), (c.extension & 0x80) ? 1 : 0);
            EXPECT_EQ(d.Slur(0)->GetPoint(1).x, 900);
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(d.Save(), after);
        }
    }
}

TEST(TieEdit, DeleteUndoRedoRestoresTheFileByteForByte)
{
    // The tie crosses the bar line, from the second chord of bar 0 to the first of bar 1. Its side
    // and visibility are the opposite of the fixture's defaults, so undo has to restore both from
    // stored values.
    Tie tie{0, 1, 1, 0};
    tie.below = 0;
    tie.hidden = 1;
    Document d(2, {}, {tie});
    ASSERT_TRUE(d.loaded);
    ASSERT_NE(d.Tie(0), nullptr);
    const std::vector<BYTE> before = d.Save();
    EXPECT_TRUE(d.Tie(0)->Delete(&d.t, 0));
    EXPECT_EQ(d.history.GetUndoLabelId(), 44052u);
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(d.Note(0, 1)->GetNextTiedNote(), nullptr);
    EXPECT_EQ(d.Note(0, 1)->GetTieOut(), nullptr);
    const std::vector<BYTE> after = d.Save();
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        ASSERT_NE(d.Tie(0), nullptr);
        EXPECT_FALSE(d.Tie(0)->IsBelow());
        // The bytes alone don't cover the links in memory, so the way from note to note and from
        // the end note back to the tie is checked as well.
        EXPECT_EQ(d.Note(0, 1)->GetNextTiedNote(), d.Note(1, 0));
        EXPECT_EQ(d.Note(1, 0)->GetTieIn(), d.Tie(0));
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
    }
    // Without a history the tie goes at once and its notes are untied.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_TRUE(d.Tie(0)->Delete(nullptr, 0));
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(d.Note(0, 1)->GetNextTiedNote(), nullptr);
}

// "Insert tie": the record, its two notes, its visibility and its side; below for notes on or
// under the middle line.
TEST(TieEdit, InsertTieRecordsFiveAtoms)
{
    struct Case {
        int pitch;
        bool below;
    };
    // The pitches 0x88004 and 0x88005 are neighbours on either side of the limit, so a comparison
    // that is off by one step fails one of them.
    for (const Case c : {Case{0x88004, true}, Case{0x88002, true}, Case{0x88005, false}}) {
        SCOPED_TRACE(c.pitch);
        Document d(2, {}, {}, c.pitch);
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = d.Save();
        CNoteChunk* from = d.Note(0, 1);
        CNoteChunk* to = d.Note(1, 0);
        ASSERT_EQ(from->CreateTieTo(&d.t, to, true), to);
        EXPECT_EQ(d.history.GetUndoLabelId(), 44050u);
        const std::vector<const COperation*> atoms = LastAtoms(d);
        // An assertion rather than an expectation, because the checks below index the atoms
        // without a bounds check.
        ASSERT_EQ(atoms.size(), 5u);
        // typeid on a reference to a polymorphic object gives its dynamic type, so the checks ask
        // for the exact class; a class derived from it would not match.
        auto type = [&atoms](std::size_t i) -> const std::type_info& {
            const COperation& op = *atoms[i];
            return typeid(op);
        };
        // The record has to exist before notes, visibility and side can be set on it, so its
        // creation comes first. The two associations are one for each note.
        EXPECT_EQ(type(0), typeid(COpLongChunkCreate));
        EXPECT_EQ(type(1), typeid(COpLongChunkAssociate));
        EXPECT_EQ(type(2), typeid(COpLongChunkAssociate));
        EXPECT_EQ(type(3), typeid(COpHideLongChunk));
        EXPECT_EQ(type(4), typeid(COpLongChunkProperty));
        CTieChunkData* tie = d.Tie(0);
        ASSERT_NE(tie, nullptr);
        EXPECT_EQ(tie->GetStartNote(), from);
        EXPECT_EQ(tie->GetEndNote(), to);
        EXPECT_EQ(tie->IsBelow(), c.below);
        EXPECT_TRUE(tie->GetStoredHidden());
        EXPECT_EQ(from->GetNextTiedNote(), to);
        // One segment for each bar the tie touches, here bars 0 and 1.
        EXPECT_EQ(tie->GetSegmentCount(), 2);
        // A second tie from the same note is refused.
        EXPECT_EQ(from->CreateTieTo(&d.t, d.Note(1, 1), false), nullptr);
        // Saved after the refused call. Had that call left an action behind, the single undo below
        // would take back that one and not reach the bytes from before the tie.
        const std::vector<BYTE> after = d.Save();
        EXPECT_TRUE(SavesStably(after));
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
        EXPECT_EQ(from->GetNextTiedNote(), nullptr);
        ASSERT_TRUE(d.history.Redo());
        EXPECT_EQ(d.Save(), after);
    }
}

// The tie record as written.
std::vector<BYTE> RecordBytes(CLongChunkData& record)
{
    CQsnWriteStream w;
    record.Write(w);
    return w.GetBytes();
}

// A note deleted with history takes its tie with it (its staff drops the tie left without a
// note); undo gives the tie and its note back.
TEST(TieEdit, DeletingATiedNoteAndUndoing)
{
    Document d(2, {}, {Tie{0, 1, 1, 0}});
    ASSERT_TRUE(d.loaded);
    const std::vector<BYTE> before = RecordBytes(*d.Tie(0));
    // The end note goes while the start note stays, so the surviving note must lose its link to
    // the dropped tie.
    ASSERT_TRUE(d.Note(1, 0)->DeleteItem(&d.t, 0));
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(d.Note(0, 1)->GetTieOut(), nullptr);
    EXPECT_EQ(d.Note(0, 1)->GetNextTiedNote(), nullptr);
    // A single undo restores note and tie, so the tie's removal has to be part of the note's
    // action.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(RecordBytes(*d.Tie(0)), before);
    EXPECT_EQ(d.Tie(0)->GetEndNote(), d.Note(1, 0));
    EXPECT_EQ(d.Note(1, 0)->GetTieIn(), d.Tie(0));
    EXPECT_EQ(d.Note(0, 1)->GetNextTiedNote(), d.Note(1, 0));
}

// A pasted tie takes the pasted copies of its notes that exist, the default side and no shape.
TEST(TieEdit, PasteTakesThePastedNotes)
{
    for (const bool withEnd : {true, false}) {
        SCOPED_TRACE(withEnd);
        // The source tie lies above, so the pasted tie being below shows that the side is not
        // copied.
        Tie above{0, 1, 1, 0};
        above.below = 0;
        Document d(4, {}, {above});
        ASSERT_TRUE(d.loaded);
        CPasteAssociationsMap map;
        // The map leads from the id of a source note to the note that serves as its copy, here
        // notes of bars 2 and 3 in the same score.
        map.Add(d.Note(0, 1)->GetId(), d.Note(2, 1));
        if (withEnd) map.Add(d.Note(1, 0)->GetId(), d.Note(3, 0));
        d.t.Begin(0);
        d.Tie(0)->PasteInto(d.Staff(), &d.t, map, 0, 0);
        d.t.End();
        ASSERT_EQ(d.Staff()->GetSpanningCount(), 2);
        CTieChunkData* pasted = d.Tie(1);
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(pasted->GetStartNote(), d.Note(2, 1));
        // With only the start note mapped, the record is still created, but it has no end note and
        // is not valid, and its start note leads to no next note.
        EXPECT_EQ(pasted->GetEndNote(), withEnd ? d.Note(3, 0) : nullptr);
        EXPECT_EQ(pasted->IsValid(), withEnd);
        EXPECT_TRUE(pasted->IsBelow());
        EXPECT_EQ(d.Note(2, 1)->GetNextTiedNote(), withEnd ? d.Note(3, 0) : nullptr);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
        EXPECT_EQ(d.Note(2, 1)->GetTieOut(), nullptr);
    }
}

CLinkPoint PointOf(int kind, int x, int extension = 0)
{
    CLinkPoint point;
    point.kind = kind;
    point.x = x;
    point.extension = extension;
    return point;
}

// An inner handle keeps one staff step off its end's height, never crosses its end, and one drag
// of several moves leaves one atom.
TEST(SlurEdit, HandleDragsLeaveOneAtomPerHandle)
{
    Document d(1, {Slur{0, 0x1000, 0, 0x6000}});
    ASSERT_TRUE(d.loaded);
    CSlurChunkData* slur = d.Slur(0);
    auto* segment = dynamic_cast<CSlurChunk*>(slur->GetFirstSegment());
    ASSERT_NE(segment, nullptr);
    // The end points store absolute heights and the handles store offsets from their ends, so the
    // cases give the pointer in absolute heights and expect offsets.
    const int start = slur->GetPoint(0).y;   // 0x8800A00
    const int end = slur->GetPoint(3).y;
    struct Case {
        const char* name;
        int kind;
        int boundX;
        int x;
        int y;
        POINT expected;
    };
    // Both handles start 600 from their ends, and the second counts leftwards. Moving it from 4000
    // to 3000 gives 600 + 1000 = 1600; moving it to 9000 would give 600 - 5000 = -4400, which
    // stops at 0. For the first, 600 - 6000 = -5400 also stops at 0. Height offsets of 0 and 10
    // are closer than one step of 256, so they become -256 and 256.
    const Case cases[] = {
        {"first handle to the start's height goes 256 below", 1, 1000, 1000, start, {600, -256}},
        {"first handle just above the start goes 256 above", 1, 1000, 1000, start + 10, {600, 256}},
        {"first handle left of the start stops at distance 0", 1, 1000, -5000, start + 1000, {0, 1000}},
        {"second handle moved left grows", 2, 4000, 3000, end - 700, {1600, -700}},
        {"second handle right of the end stops at distance 0", 2, 4000, 9000, end + 300, {0, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case undoes its drag at the end, so the next one starts from the same handles.
        const std::vector<BYTE> before = d.Save();
        const int index = c.kind;
        // Three moves of one drag (the point stays where it was bound): the last one counts.
        d.t.Begin(0);
        // The first two moves go far above and far below the start, so a result that adds up the
        // moves or keeps an early one misses the expected height.
        segment->DragPoint(PointOf(c.kind, c.boundX), c.boundX, start + 4000, &d.t);
        segment->DragPoint(PointOf(c.kind, c.boundX), c.boundX, start - 6000, &d.t);
        segment->DragPoint(PointOf(c.kind, c.boundX), c.x, c.y, &d.t);
        d.t.End();
        const std::vector<const COperation*> atoms = LastAtoms(d);
        EXPECT_EQ(atoms.size(), 1u);
        EXPECT_EQ(slur->GetPoint(index).x, c.expected.x);
        EXPECT_EQ(slur->GetPoint(index).y, c.expected.y);
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Save(), before);
    }
}

// Point atoms merge only with point atoms of the same point and continuing values.
TEST(SlurEdit, PointAtomsMergeOnlyWithTheirOwnKind)
{
    Document d(1, {Slur{0, 0x1000, 0, 0x6000}});
    ASSERT_TRUE(d.loaded);
    CSlurChunkData* slur = d.Slur(0);
    // The atoms are built but not run, so the SetPoint calls stand for applying them. An atom
    // starts from the point's value when it is built, which makes the order of these lines matter:
    // the first goes from (600, 375) to (700, 400), and the next continues from there.
    const COpArcChangePoint first(slur, 1, 700, 400);
    slur->SetPoint(1, 700, 400);
    const COpArcChangePoint next(slur, 1, 800, 500);
    const COpArcChangePoint otherPoint(slur, 2, 800, 500);
    // One unit off in height is enough: the following atom starts at (700, 401), not at the (700,
    // 400) where the first one ends.
    slur->SetPoint(1, 700, 401);
    const COpArcChangePoint notContinuing(slur, 1, 900, 500);
    const COpLongChunkBasePitchEx basePitch(slur, 5);
    EXPECT_EQ(first.GetMergeKey(), 6u);
    EXPECT_TRUE(first.CanMergeWith(next));
    EXPECT_FALSE(first.CanMergeWith(otherPoint));
    EXPECT_FALSE(first.CanMergeWith(notContinuing));
    EXPECT_FALSE(first.CanMergeWith(basePitch));
}

TEST(SlurEdit, LengtheningChangesInOneAction)
{
    Document d(1, {Slur{0, 0x1000, 0, 0x6000}});
    ASSERT_TRUE(d.loaded);
    CSlurChunkData* slur = d.Slur(0);
    // Set beforehand, outside the history, to show that changing the switch in bit 7 leaves the
    // reserved flag alone.
    slur->SetReservedFlag(true);
    slur->ChangeExtendDurationValue(&d.t, 60, false);
    EXPECT_EQ(d.history.GetUndoLabelId(), 44105u);
    EXPECT_EQ(slur->GetExtendDuration(), 60);
    EXPECT_EQ(slur->GetExtendDurationBit(), 1);
    EXPECT_TRUE(slur->GetReservedFlag());
    // One undo brings back both value and switch. The fixture's default byte is 25, with bit 7
    // clear.
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(slur->GetExtendDuration(), 25);
    EXPECT_EQ(slur->GetExtendDurationBit(), 0);
}

// Paste: nothing into tablature or with the end before the start; a pasted slur keeps shape and
// lengthening, has voice -1 and keeps its height over its first chord.
TEST(SlurEdit, PasteRules)
{
    Slur source{0, 0x1000, 1, 0x2000};
    source.points = {POINT{3, 0x8800C00}, POINT{900, 700}, POINT{450, 1024}, POINT{5, 0x8800E00}};
    source.voice = 1;
    source.extension = 0x80 | 12;
    struct Case {
        const char* name;
        int clef;
        int startTarget;
        int endTarget;
        bool created;
    };
    const Case cases[] = {
        {"into the next bars", 0, 2, 3, true},
        {"end before start", 0, 3, 2, false},
        {"into tablature", 11, 2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(4, {source}, {}, 0x88004, c.clef);
        ASSERT_TRUE(d.loaded);
        CSlurChunkData* slur = d.Slur(0);
        ASSERT_NE(slur, nullptr);
        ASSERT_EQ(d.Staff()->IsTablature(), c.clef == 11);
        CPasteAssociationsMap map;
        // Each bar of the source slur is mapped on its own, so a case can put the end's target
        // before the start's.
        map.AddMeasure(d.Measure(0)->GetId(), 0, d.Measure(c.startTarget));
        map.AddMeasure(d.Measure(1)->GetId(), 0, d.Measure(c.endTarget));
        d.t.Begin(0);
        slur->PasteInto(d.Staff(), &d.t, map, 0, 0);
        d.t.End();
        // A refused paste leaves just the source slur, so the count stays 1.
        ASSERT_EQ(d.Staff()->GetSpanningCount(), c.created ? 2 : 1);
        if (!c.created) continue;
        CSlurChunkData* pasted = d.Slur(1);
        ASSERT_NE(pasted, nullptr);
        // Only the case with start bar 2 gets this far, so the bars below are written as fixed
        // numbers.
        EXPECT_EQ(pasted->GetStartAnchor()->GetMeasure(), d.Measure(2));
        EXPECT_EQ(pasted->GetEndAnchor()->GetPosition(), 0x2000);
        // Heights can be compared directly because every chord of the fixture has the same pitch,
        // so keeping the height over the first chord gives the same absolute height. Horizontally,
        // only the handles are compared.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pasted->GetPoint(i).y, slur->GetPoint(i).y) << i;
            if (i == 1 || i == 2) {
                EXPECT_EQ(pasted->GetPoint(i).x, slur->GetPoint(i).x) << i;
            }
        }
        EXPECT_EQ(pasted->GetVoice(), -1);
        EXPECT_EQ(pasted->GetExtendDuration(), 12);
        EXPECT_EQ(pasted->GetExtendDurationBit(), 1);
        // The start at 0x1000 lies after the chord at 0 and before the one at 0x4000, so the
        // second chord of bar 2 is the first member.
        EXPECT_EQ(pasted->GetFirstMember(), d.Stem(2, 1));
        ASSERT_TRUE(d.history.Undo());
        EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
    }
}

} // namespace

// Clearing the articulations of a selected chord deletes its slurs too; undo brings both back.
TEST(SlurEdit, ClearingTheArticulationsOfASelectedChordDeletesItsSlurs)
{
    // The slur starts at 0x1000 in bar 0, so the chord at position 0 is outside it and the one at
    // 0x4000 is inside.
    Document d(2, {Slur{0, 0x1000, 1, 0x6000}});
    ASSERT_TRUE(d.loaded);
    CStemChunk* member = d.Stem(0, 1);
    CStemChunk* outside = d.Stem(0, 0);
    ASSERT_NE(member, nullptr);
    ASSERT_EQ(member->GetSlurCount(), 1);
    ASSERT_EQ(outside->GetSlurCount(), 0);
    // A chord outside the slur keeps it.
    outside->Select();
    d.t.Begin(44199);
    outside->GetVerticalEvent()->ClearSelectedArticulations(&d.t);
    d.t.End();
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
    // Only the member may be selected for the second clearing, so that the slur's deletion comes
    // from that chord alone.
    outside->Deselect();
    // Taken after the first clearing, so the one undo below has to return to exactly this state.
    const std::vector<BYTE> before = d.Save();
    member->Select();
    d.t.Begin(44199);
    member->GetVerticalEvent()->ClearSelectedArticulations(&d.t);
    d.t.End();
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 0);
    EXPECT_EQ(d.Stem(0, 1)->GetSlurCount(), 0);
    const std::vector<BYTE> after = d.Save();
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    EXPECT_NE(d.Slur(0), nullptr);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), after);
}

}  // namespace arc_edit_test
