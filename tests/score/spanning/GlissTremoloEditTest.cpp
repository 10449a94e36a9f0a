// Edits of glissandi and two-chord tremolos: stroke counts, marking, paste with and without the
// members, deletion (on its own, with a note or with a stem) with undo and redo byte for byte.
#include "GlissTremoloFixture.h"

#include "res/strings/StringIds.h"
#include "undo/core/PasteAssociationsMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace gliss_tremolo_edit_test {

namespace {

using namespace gt_fixture;

// Bar 0: chords 0, 2 (three notes, stem down), 3; bar 1: chords 1, 4. A glissando from chord 0 to
// chord 1 and a tremolo of 3 strokes from chord 2 to chord 3.
Layout Scene(BYTE glissHidden = 0, BYTE tremoloHidden = 0)
{
    // Within a bar the chords are counted in the order listed here, so Stem(0, 0), Stem(0, 1) and
    // Stem(0, 2) are chords 0, 2 and 3, while Stem(1, 0) and Stem(1, 1) are chords 1 and 4. The
    // tests below rely on that order.
    Layout l;
    l.chords = {{0, 0, 0x1000, {0x88004}},
                {0, 1, 0x1000, {0x88006}},
                {0, 0, 0x3000, {0x88000, 0x88002, 0x88004}, -1792},
                {0, 0, 0x6000, {0x88002}, -1792},
                {0, 1, 0x5000, {0x88001}}};
    // The fixture lists glissandi before tremolos, so the glissando is record 0 of the staff and
    // the tremolo record 1. That is why the tests ask for Gliss(0) and Tremolo(1): the index
    // counts records of both kinds, and the wrong kind gives null.
    l.glissandi = {{0, 0, 1, 0, 0, glissHidden}};
    l.tremolos = {{2, 3, 3, 0, tremoloHidden}};
    return l;
}

} // namespace

TEST(GlissTremoloEdit, StrokeCountsChangeMergeAndUndo)
{
    Document d(Scene());
    ASSERT_TRUE(d.loaded);
    CLongTremoloChunkData* tremolo = d.Tremolo(1);
    ASSERT_NE(tremolo, nullptr);
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(0);
    // Both changes belong to one transaction, so they make one undo step: the strokes go 3, 2, 4,
    // and the single Undo below must land on 3, not on 2.
    EXPECT_TRUE(tremolo->ChangeProperty(&d.t, CLongTremoloChunkData::kPropStrokes, 2));
    EXPECT_TRUE(tremolo->ChangeProperty(&d.t, CLongTremoloChunkData::kPropStrokes, 4));
    d.t.End();
    EXPECT_EQ(tremolo->GetStrokes(), 4);
    const std::vector<BYTE> after = d.Save();
    EXPECT_NE(after, before);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Tremolo(1)->GetStrokes(), 3);
    EXPECT_EQ(d.Save(), before);
    ASSERT_TRUE(d.history.Redo());
    EXPECT_EQ(d.Save(), after);
}

TEST(GlissTremoloEdit, MarkingNeedsBothMembers)
{
    Document d(Scene());
    ASSERT_TRUE(d.loaded);
    CGlissChunkData* gliss = d.Gliss(0);
    ASSERT_NE(gliss, nullptr);
    // Only the end note selected: the end note is marked, the glissando is not.
    gliss->GetEndNote()->Select();
    // Marking passes from selected members to the glissando, which counts as marked only once both
    // of its notes are.
    gliss->MarkSelected();
    EXPECT_TRUE(gliss->GetEndNote()->IsMarked());
    EXPECT_FALSE(gliss->GetStartNote()->IsMarked());
    EXPECT_FALSE(gliss->IsMarked());
    gliss->GetStartNote()->Select();
    gliss->MarkSelected();
    EXPECT_TRUE(gliss->IsMarked());

    CLongTremoloChunkData* tremolo = d.Tremolo(1);
    // The stems are marked directly and nothing is called on the tremolo, so its marked state has
    // to follow from its stems. Starting with the second stem shows that one alone is not enough,
    // whichever it is.
    tremolo->GetSecondStem()->SetMarked(1);
    EXPECT_FALSE(tremolo->IsMarked());
    tremolo->GetFirstStem()->SetMarked(1);
    EXPECT_TRUE(tremolo->IsMarked());
}

TEST(GlissTremoloEdit, DeletionUndoesAndRedoesByteForByte)
{
    // Each case names a way to start the deletion, the undo label it must leave and how many of
    // the scene's two spanning records remain.
    struct Case {
        const char* name;
        BYTE glissHidden, tremoloHidden;
        // Deletes with the transaction; answers what the deletion answered.
        std::function<bool(Document&)> remove;
        UINT label;
        int recordsLeft;
    };
    // The label follows what the user deleted, not what went with it: a glissando deleted through
    // its segment keeps the glissando label, but one lost with its start note is undone under the
    // notehead label.
    const Case cases[] = {
        {"glissando", 0, 0, [](Document& d) { return d.Gliss(0)->Delete(&d.t, 0); }, IDS_DELETE_GLISSANDO, 1},
        {"hidden glissando", 1, 0, [](Document& d) { return d.Gliss(0)->Delete(&d.t, 0); }, IDS_DELETE_GLISSANDO, 1},
        {"glissando through a segment", 0, 0, [](Document& d) { return d.Gliss(0)->GetSegment(1)->Delete(&d.t); }, IDS_DELETE_GLISSANDO, 1},
        {"the glissando's start note", 0, 0, [](Document& d) { return d.Stem(0, 0)->GetNote(0)->Delete(&d.t); }, IDS_DELETE_NOTEHEAD, 1},
        {"tremolo of 3 strokes, hidden",
         0, 1,
         [](Document& d) {
             // Here the caller opens the transaction, and the label comes from its Begin. The
             // glissando cases open none and still end with their own label. The answer is kept in
             // a variable so that End runs before the lambda returns.
             d.t.Begin(IDS_DELETE_NOTE);
             const bool deleted = d.Tremolo(1)->Delete(&d.t, 0);
             d.t.End();
             return deleted;
         },
         IDS_DELETE_NOTE, 1},
        {"the tremolo's first chord", 0, 0, [](Document& d) { return d.Stem(0, 1)->Delete(&d.t); }, IDS_DELETE_NOTE, 1},
        {"the tremolo's second chord", 0, 0, [](Document& d) { return d.Stem(0, 2)->Delete(&d.t); }, IDS_DELETE_NOTE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(Scene(c.glissHidden, c.tremoloHidden));
        ASSERT_TRUE(d.loaded);
        const std::vector<BYTE> before = d.Save();
        ASSERT_TRUE(c.remove(d));
        EXPECT_EQ(d.Staff()->GetSpanningCount(), c.recordsLeft);
        EXPECT_EQ(d.history.GetUndoLabelId(), c.label);
        const std::vector<BYTE> after = d.Save();
        // The second round undoes a deletion that was itself redone, so the history must still
        // work on notes, stems and records that the first round put back.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Save(), before);
            ASSERT_EQ(d.Staff()->GetSpanningCount(), 2);
            // Records are fetched again after each Undo, because a pointer taken before the
            // deletion may no longer be the object in the staff's list.
            CGlissChunkData* gliss = d.Gliss(0);
            CLongTremoloChunkData* tremolo = d.Tremolo(1);
            ASSERT_NE(gliss, nullptr);
            ASSERT_NE(tremolo, nullptr);
            EXPECT_EQ(gliss->GetStoredHidden(), c.glissHidden != 0);
            // Equal bytes prove only the saved ids. These checks compare pointers, so a restored
            // glissando or tremolo must be joined to the very notes and stems now in the bars,
            // also when the note or chord itself was deleted and restored.
            EXPECT_EQ(gliss->GetStartNote(), d.Stem(0, 0)->GetNote(0));
            EXPECT_EQ(gliss->GetEndNote(), d.Stem(1, 0)->GetNote(0));
            EXPECT_EQ(tremolo->GetStrokes(), 3);
            EXPECT_EQ(tremolo->GetFirstStem(), d.Stem(0, 1));
            EXPECT_EQ(tremolo->GetSecondStem(), d.Stem(0, 2));
            ASSERT_TRUE(d.history.Redo());
            EXPECT_EQ(d.Save(), after);
        }
    }
}

TEST(GlissTremoloEdit, ATremoloMissingAStemDeletesOnlyWhatItHas)
{
    Layout l = Scene();
    l.tremolos[0].second = 2;   // refused: the record holds the first stem only
    Document d(l);
    ASSERT_TRUE(d.loaded);
    CLongTremoloChunkData* tremolo = d.Tremolo(1);
    ASSERT_NE(tremolo, nullptr);
    ASSERT_EQ(tremolo->GetSecondStem(), nullptr);
    // The stem is not deleted with the tremolo, so this pointer stays good through Delete and Undo
    // and can be compared at the end.
    CStemChunk* first = tremolo->GetFirstStem();
    const std::vector<BYTE> before = d.Save();
    d.t.Begin(0);
    EXPECT_TRUE(tremolo->Delete(&d.t, 0));
    d.t.End();
    // Deleting the record must also clear the link held by the one stem it has, or that stem would
    // still name a removed tremolo.
    EXPECT_EQ(first->GetTremolo(), nullptr);
    EXPECT_EQ(d.Staff()->GetSpanningCount(), 1);
    ASSERT_TRUE(d.history.Undo());
    EXPECT_EQ(d.Save(), before);
    ASSERT_NE(d.Tremolo(1), nullptr);
    EXPECT_EQ(d.Tremolo(1)->GetFirstStem(), first);
    EXPECT_EQ(d.Tremolo(1)->GetSecondStem(), nullptr);
}

TEST(GlissTremoloEdit, PasteWithAndWithoutMembers)
{
    // The two flags say which members have a copy in the paste map; a member without an entry must
    // come out as null in the pasted record.
    struct Case {
        const char* name;
        bool withHistory;
        bool firstPasted, secondPasted;
    };
    const Case cases[] = {
        {"both members, recorded", true, true, true},
        {"both members, direct", false, true, true},
        {"only the first member", true, true, false},
        {"no members", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(Scene());
        ASSERT_TRUE(d.loaded);
        CGlissChunkData* gliss = d.Gliss(0);
        CLongTremoloChunkData* tremolo = d.Tremolo(1);
        // The copies the paste made: chord 3 stands for chord 0 and chord 4 for chord 1 (glissando);
        // chord 3 for chord 2 and chord 4 for chord 3 (tremolo), one paste at a time.
        CPasteAssociationsMap glissMap, tremoloMap;
        // The map leads from the id of an original member to its copy.
        if (c.firstPasted) glissMap.Add(gliss->GetStartNote()->GetId(), d.Stem(0, 2)->GetNote(0));
        if (c.secondPasted) glissMap.Add(gliss->GetEndNote()->GetId(), d.Stem(1, 1)->GetNote(0));
        // These are chords 1 and 4 in bar 1, neither of which is in a tremolo before the paste.
        CStemChunk* firstCopy = d.Stem(1, 0);
        CStemChunk* secondCopy = d.Stem(1, 1);
        if (c.firstPasted) tremoloMap.Add(tremolo->GetFirstStem()->GetId(), firstCopy);
        if (c.secondPasted) tremoloMap.Add(tremolo->GetSecondStem()->GetId(), secondCopy);
        // With a null history the paste is carried out but not recorded, so the undo check at the
        // end is left out for this case.
        COperationTransaction direct(&d.doc, nullptr, d.doc.GetIdCounter());
        COperationTransaction& t = c.withHistory ? d.t : direct;
        t.Begin(0);
        // Both pastes share one transaction, so a single Undo takes the count from 4 back to 2.
        // New records go to the end of the staff's list in paste order, which makes the glissando
        // record 2 and the tremolo record 3.
        gliss->PasteInto(d.Staff(), &t, glissMap, 0, 0);
        tremolo->PasteInto(d.Staff(), &t, tremoloMap, 0, 0);
        t.End();
        ASSERT_EQ(d.Staff()->GetSpanningCount(), 4);
        auto* pastedGliss = dynamic_cast<CGlissChunkData*>(d.Record(2));
        auto* pastedTremolo = dynamic_cast<CLongTremoloChunkData*>(d.Record(3));
        ASSERT_NE(pastedGliss, nullptr);
        ASSERT_NE(pastedTremolo, nullptr);
        EXPECT_EQ(pastedGliss->GetStartNote(), c.firstPasted ? d.Stem(0, 2)->GetNote(0) : nullptr);
        EXPECT_EQ(pastedGliss->GetEndNote(), c.secondPasted ? d.Stem(1, 1)->GetNote(0) : nullptr);
        EXPECT_EQ(pastedTremolo->GetFirstStem(), c.firstPasted ? firstCopy : nullptr);
        EXPECT_EQ(pastedTremolo->GetSecondStem(), c.secondPasted ? secondCopy : nullptr);
        EXPECT_EQ(pastedTremolo->GetStrokes(), 3);
        // A paste without all its members still adds a record, but that record is not valid.
        EXPECT_EQ(pastedGliss->IsValid(), c.firstPasted && c.secondPasted);
        EXPECT_EQ(pastedTremolo->IsValid(), c.firstPasted && c.secondPasted);
        if (c.withHistory) {
            ASSERT_TRUE(d.history.Undo());
            EXPECT_EQ(d.Staff()->GetSpanningCount(), 2);
            // The chord was there before the paste, so it outlives the Undo and must only lose its
            // link to the pasted tremolo.
            EXPECT_EQ(firstCopy->GetTremolo(), nullptr);
        }
    }
}

}  // namespace gliss_tremolo_edit_test
