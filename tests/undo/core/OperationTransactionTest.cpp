/*
 * Follows atoms through a transaction: Begin() opens an action or deepens the nesting, Add() runs
 * an atom and keeps it if it succeeded, and the outermost End() pushes the action to the history,
 * after which the document counts as modified. An action without a kept atom is dropped, Cancel()
 * rolls back and closes the whole nesting at once, and a transaction without a history applies its
 * atoms and records nothing. Other tests cover the freeing of refused atoms, the source of new
 * object ids and when a target is looked up by id.
 */
#include "TestAtoms.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

namespace {

class Transaction : public ::testing::Test {
protected:
    void SetUp() override { history.SetDocument(&w.document); }

    CTestWorld w;
    COperationHistory history;
    COperationTransaction trans{&w.document, &history, w.document.GetIdCounter()};
};

TEST_F(Transaction, NestedBeginEndMakesOneActionNamedByTheOuterLabel)
{
    ASSERT_NE(trans.Begin(IDS_PASTE), nullptr);
    EXPECT_TRUE(trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 11)));
    EXPECT_EQ(trans.Begin(IDS_CUT), nullptr);   // nested: label ignored
    EXPECT_TRUE(trans.Add(std::make_unique<COpTestValue>(NoteTarget(w), 22)));
    // Closes the inner level; false means that nothing was pushed, and the action stays open for
    // more atoms.
    EXPECT_FALSE(trans.End());
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_TRUE(trans.Add(std::make_unique<COpTestValue>(MeasureTarget(w), 33)));
    EXPECT_TRUE(trans.End());

    EXPECT_EQ(trans.GetDepth(), 0);
    EXPECT_FALSE(trans.IsActionOpen());
    ASSERT_EQ(history.GetCount(), 1u);
    CMultiOperation* action = history.GetCurrentAction();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->GetLabelId(), 44093u);
    ASSERT_EQ(action->GetCount(), 3u);
    // The order of the Add() calls holds across nesting levels.
    EXPECT_EQ(static_cast<COpTestValue*>(action->GetAt(0))->NewValue(), 11);
    EXPECT_EQ(static_cast<COpTestValue*>(action->GetAt(1))->NewValue(), 22);
    EXPECT_EQ(static_cast<COpTestValue*>(action->GetAt(2))->NewValue(), 33);
    EXPECT_EQ(w.element->value, 11);
    EXPECT_EQ(w.grandchild->value, 22);
    EXPECT_TRUE(w.document.IsModified());
}

TEST_F(Transaction, ActionWithoutSuccessfulAtomLeavesHistoryAndModifiedFlagAlone)
{
    // one earlier action, partly undone, so that a wrongly pushed action would also drop the tail
    trans.Begin(1);
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 11));
    trans.End();
    trans.Begin(2);
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 12));
    trans.End();
    ASSERT_TRUE(history.Undo());
    // The two pushes set the flag; it is cleared so that the loop can see whether an empty action
    // sets it again.
    w.document.SetModifiedFlag(FALSE);

    struct Case { const char* name; bool addFailingAtom; };
    for (const Case c : {Case{"no atom", false}, Case{"only a failing atom", true}}) {
        SCOPED_TRACE(c.name);
        trans.Begin(3);
        if (c.addFailingAtom) {
            CTestTarget gone = ElementTarget(w);
            auto atom = std::make_unique<COpTestValue>(gone, 99);
            atom->SetPathEntry(SCORE_PATH_ELEMENT, 12345, nullptr);   // names no element
            // Without this the atom could still count as resolved and use its stored objects; now
            // Do() has to look up 12345 and fails.
            atom->ResetResolved();
            EXPECT_FALSE(trans.Add(std::move(atom)));
        }
        EXPECT_FALSE(trans.End());
        EXPECT_EQ(history.GetCount(), 2u);
        EXPECT_EQ(history.GetCurrentIndex(), 0);
        EXPECT_TRUE(history.CanRedo());
        EXPECT_FALSE(w.document.IsModified());
        EXPECT_EQ(w.document.GetAutosaveTicks(), 3);   // two pushes and one undo only
    }
}

TEST_F(Transaction, RefusedAtomsAreFreedAndChangeNothing)
{
    // Counts the test atoms alive at the start. Add() takes over what it is given, so a refusal
    // must bring the count back to this number.
    const int live = g_liveTestAtoms;
    EXPECT_FALSE(trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 11)));   // no action open
    EXPECT_EQ(g_liveTestAtoms, live);
    EXPECT_EQ(w.element->value, 5);

    trans.Begin(1);
    auto atom = std::make_unique<COpTestValue>(ElementTarget(w), 11);
    atom->SetPathEntry(SCORE_PATH_ELEMENT, 999, nullptr);
    atom->ResetResolved();
    EXPECT_FALSE(trans.Add(std::move(atom)));
    EXPECT_EQ(g_liveTestAtoms, live);
    // A failed atom does not close the action; it stays open and empty.
    EXPECT_EQ(trans.GetOpenAction()->GetCount(), 0u);
    trans.Cancel();
}

TEST_F(Transaction, CancelRollsBackLastFirstAndLeavesDepthZero)
{
    trans.Begin(1);
    trans.Begin(2);
    trans.Begin(3);
    // two unmergeable changes of one value: only the reverse order restores 5
    ASSERT_TRUE(trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 6)));
    ASSERT_TRUE(trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 7)));
    ASSERT_TRUE(trans.Add(std::make_unique<COpTestElementIns>(MeasureTarget(w), 55, 1)));
    ASSERT_EQ(w.measure->ChildCount(), 2u);

    // One Cancel() ends all three levels. The rollback runs last first: child 55 goes, then 7 ->
    // 6, then 6 -> 5.
    EXPECT_TRUE(trans.Cancel());
    EXPECT_EQ(trans.GetDepth(), 0);
    EXPECT_FALSE(trans.IsActionOpen());
    EXPECT_EQ(w.element->value, 5);
    EXPECT_EQ(w.measure->ChildCount(), 1u);
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_FALSE(w.document.IsModified());
    EXPECT_FALSE(trans.Cancel());
}

TEST_F(Transaction, EndsAfterCancelDoNothingAndLaterActionsStillRecord)
{
    trans.Begin(1);
    trans.Begin(2);
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 6));
    trans.Cancel();
    // The callers still unwind after a cancel, so a surplus End() must not take the depth below
    // zero.
    EXPECT_FALSE(trans.End());   // the inner caller's End
    EXPECT_FALSE(trans.End());   // the outer caller's End
    EXPECT_EQ(trans.GetDepth(), 0);

    // atoms after the cancel are refused, not applied
    EXPECT_FALSE(trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 8)));
    EXPECT_EQ(w.element->value, 5);

    trans.Begin(IDS_PASTE);
    EXPECT_TRUE(trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 9)));
    EXPECT_TRUE(trans.End());
    EXPECT_EQ(history.GetCount(), 1u);
    EXPECT_TRUE(history.CanUndo());
}

TEST_F(Transaction, DirectModeAppliesAtomsAndNeverPushes)
{
    COperationTransaction direct(&w.document, nullptr, w.document.GetIdCounter());
    EXPECT_FALSE(direct.HasHistory());
    EXPECT_TRUE(trans.HasHistory());
    direct.Begin(IDS_PASTE);
    EXPECT_TRUE(direct.Add(std::make_unique<COpTestValue>(ElementTarget(w), 17)));
    // The new id comes from the document's counter, which gives 101 first.
    EXPECT_TRUE(direct.Add(std::make_unique<COpTestElementIns>(MeasureTarget(w), direct.NewObjectId(), 3)));
    // False although both atoms succeeded: there is no history to push to.
    EXPECT_FALSE(direct.End());
    EXPECT_EQ(w.element->value, 17);
    EXPECT_NE(w.measure->Find(101), nullptr);
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_FALSE(w.document.IsModified());
    EXPECT_EQ(w.document.GetAutosaveTicks(), 0);
}

TEST_F(Transaction, ObjectIdsComeFromTheGivenCounterOrAnOwnOne)
{
    // Without a counter the transaction counts from 1 by itself, apart from any document.
    COperationTransaction own(nullptr, nullptr, nullptr);
    EXPECT_EQ(own.NewObjectId(), 1u);
    EXPECT_EQ(own.NewObjectId(), 2u);
    EXPECT_EQ(own.NewObjectId(), 3u);

    // the document's counter is shared: ids never repeat within the document
    EXPECT_EQ(trans.NewObjectId(), 101u);
    COperationTransaction loader(&w.document, nullptr, w.document.GetIdCounter());
    EXPECT_EQ(loader.NewObjectId(), 102u);
    // The counter holds the last id given out, so the next one would be 103.
    EXPECT_EQ(*w.document.GetIdCounter(), 102u);
}

TEST_F(Transaction, FirstDoUsesCapturedObjectsAndRedoFindsThemById)
{
    trans.Begin(1);
    // Zeroed so that the check below sees the lookups of this Add() alone.
    w.scoreFinder.lookups = 0;
    ASSERT_TRUE(trans.Add(std::make_unique<COpTestValue>(NoteTarget(w), 71)));
    EXPECT_EQ(w.scoreFinder.lookups, 0);
    trans.End();

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(w.grandchild->value, 7);
    // Undo does not rely on the captured objects, which may have been replaced since, so it finds
    // the note by id.
    EXPECT_GT(w.scoreFinder.lookups, 0);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(w.grandchild->value, 71);
}

TEST_F(Transaction, DestroyedWithAnOpenActionReleasesTheHistory)
{
    {
        // Destruction closes the open action without a rollback, unlike Cancel(). The history must
        // be released, or it would go on refusing undo and redo.
        COperationTransaction scoped(&w.document, &history, nullptr);
        scoped.Begin(1);
        scoped.Add(std::make_unique<COpTestValue>(ElementTarget(w), 6));
        EXPECT_TRUE(history.IsActionOpen());
    }
    EXPECT_FALSE(history.IsActionOpen());
    EXPECT_EQ(history.GetCount(), 0u);
    EXPECT_EQ(w.element->value, 6);   // the change stays; only its record is gone
}

}   // namespace
