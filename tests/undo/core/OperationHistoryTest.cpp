/*
 * Drives an undo history through the transaction that fills it and checks the index, the redo
 * tail, the menu texts and the autosave ticks. Actions lie in a list with a current index; Undo()
 * reverts the current one and steps back, down to -1 when nothing is left, and Redo() steps
 * forward and runs the next. A push cuts off what lies beyond the index. While a transaction on
 * this history has an action open, both calls are refused.
 */
#include "TestAtoms.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

namespace {

class History : public ::testing::Test {
protected:
    void SetUp() override { history.SetDocument(&w.document); }

    // one action that sets the element's value
    void Record(UINT label, int value)
    {
        trans.Begin(label);
        // A failed ASSERT returns from this helper, not from the test that called it, so the test
        // goes on.
        ASSERT_TRUE(trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), value)));
        trans.End();
    }

    CTestWorld w;
    COperationHistory history;
    COperationTransaction trans{&w.document, &history, w.document.GetIdCounter()};
};

TEST_F(History, UndoOfTheOnlyActionThenRedo)
{
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.Undo());
    Record(IDS_PASTE, 6);

    EXPECT_TRUE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(w.element->value, 5);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
    // Nothing is current at index -1, though the action itself stays in the list for Redo().
    EXPECT_EQ(history.GetCurrentAction(), nullptr);
    EXPECT_FALSE(history.Undo());

    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(w.element->value, 6);
    EXPECT_EQ(history.GetCurrentAction(), history.GetAt(0));
    EXPECT_FALSE(history.Redo());
    EXPECT_EQ(w.document.GetAutosaveTicks(), 3);   // push, undo, redo
}

TEST_F(History, NewActionDropsTheRedoTail)
{
    struct Case { const char* name; int undos; size_t countAfter; };
    for (const Case c : {Case{"one undone", 1, 3u}, Case{"everything undone", 3, 1u}}) {
        SCOPED_TRACE(c.name);
        CTestWorld world;
        COperationHistory h;
        COperationTransaction t(&world.document, &h, nullptr);
        for (int v = 6; v <= 8; ++v) {
            t.Begin(1);
            t.Add(std::make_unique<COpTestValue>(ElementTarget(world), v));
            t.End();
        }
        // With one of three undone, the push removes the third and makes 3 again; with all three
        // undone it removes them all and leaves 1.
        for (int i = 0; i < c.undos; ++i) ASSERT_TRUE(h.Undo());
        t.Begin(2);
        t.Add(std::make_unique<COpTestValue>(ElementTarget(world), 42));
        t.End();
        EXPECT_EQ(h.GetCount(), c.countAfter);
        EXPECT_EQ(h.GetCurrentAction(), h.GetAt(c.countAfter - 1));
        EXPECT_EQ(h.GetCurrentAction()->GetLabelId(), 2u);
        EXPECT_FALSE(h.CanRedo());
        // Walks back to the start: 42, 7, 6, 5 in the first case, 42, 5 in the second.
        while (h.Undo()) {}
        EXPECT_EQ(world.element->value, 5);
    }
}

TEST_F(History, DeletedAndRecreatedElementIsFoundAgainById)
{
    Record(1, 6);                              // names the element by id
    trans.Begin(2);                            // deletes it
    // Puts 5 back before the deletion, so the undo must re-create the element first and then write
    // 6 into the new object.
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 5));
    ASSERT_TRUE(trans.Add(std::make_unique<COpTestElementDel>(ElementTarget(w))));
    trans.End();
    // From here the element is looked up by id, because w.element no longer names the object in
    // the measure.
    ASSERT_EQ(w.measure->Find(50), nullptr);

    ASSERT_TRUE(history.Undo());               // re-created with id 50
    ASSERT_NE(w.measure->Find(50), nullptr);
    EXPECT_EQ(w.measure->Find(50)->value, 6);
    ASSERT_TRUE(history.Undo());               // the first action finds the new object
    EXPECT_EQ(w.measure->Find(50)->value, 5);
    ASSERT_TRUE(history.Redo());
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(w.measure->Find(50), nullptr);
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(w.measure->Find(50)->value, 6);
}

TEST_F(History, MissingTargetSkipsThatAtomButTheActionStillMoves)
{
    trans.Begin(1);
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 6));
    trans.Add(std::make_unique<COpTestValue>(MeasureTarget(w), 4));
    trans.End();
    w.measure->Remove(50);                     // gone behind the history's back

    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(w.measure->value, 0);
    EXPECT_EQ(history.GetCurrentIndex(), -1);
    // Redo meets the missing element first and still goes on to the measure, so a failed atom does
    // not stop those after it.
    EXPECT_TRUE(history.Redo());
    EXPECT_EQ(w.measure->value, 4);
}

TEST_F(History, UndoAndRedoAreRefusedWhileAnActionIsOpen)
{
    Record(1, 6);
    Record(2, 7);
    // Leaves one action to undo and one to redo, so the refusals below come from the open action
    // and not from an empty side.
    ASSERT_TRUE(history.Undo());

    trans.Begin(3);
    trans.Add(std::make_unique<COpTestValue>(NoteTarget(w), 70));
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_FALSE(history.Undo());
    EXPECT_FALSE(history.Redo());
    EXPECT_EQ(w.element->value, 6);
    EXPECT_EQ(history.GetCurrentIndex(), 0);
    trans.Cancel();

    EXPECT_TRUE(history.CanUndo());
    EXPECT_TRUE(history.Redo());
    EXPECT_EQ(w.element->value, 7);

    // a transaction in direct mode does not hold the history
    COperationTransaction direct(&w.document, nullptr, nullptr);
    direct.Begin(4);
    EXPECT_TRUE(history.Undo());
    direct.End();
}

TEST_F(History, AutosaveTicksOnlyForADocumentWithAScore)
{
    w.document.SetScore(nullptr, &w.scoreFinder);
    COperationTransaction noScore(&w.document, &history, nullptr);
    noScore.Begin(1);
    const DWORD eventPath[MIDI_PATH_LEVELS] = {10, 30, 20, 40, 80};
    noScore.Add(std::make_unique<COpTestMidiValue>(eventPath, 4, 9, 8));
    noScore.End();
    ASSERT_EQ(history.GetCount(), 1u);
    EXPECT_TRUE(history.Undo());
    EXPECT_EQ(w.midiEvent->value, 8);
    // With a score, the push and the undo would have made 2 ticks; the MIDI path needs no score to
    // be undone.
    EXPECT_EQ(w.document.GetAutosaveTicks(), 0);
}

TEST_F(History, MenuTextsCarryTheLabelOfTheActionToUndoOrRedo)
{
    EXPECT_STREQ(history.GetUndoMenuText(), "&Undo\tCtrl+Z");
    Record(IDS_PASTE, 6);
    Record(0, 7);
    Record(IDS_CUT, 8);
    // Now the action with label 0 is next to undo and gives the bare text, while Cut is next to
    // redo.
    ASSERT_TRUE(history.Undo());

    EXPECT_EQ(history.GetUndoLabelId(), 0u);
    EXPECT_STREQ(history.GetUndoMenuText(), "&Undo\tCtrl+Z");
    EXPECT_EQ(history.GetRedoLabelId(), 44183u);
    EXPECT_STREQ(history.GetRedoMenuText(), "&Redo Cut\tCtrl+Y");
    ASSERT_TRUE(history.Undo());
    EXPECT_STREQ(history.GetUndoMenuText(), "&Undo Paste\tCtrl+Z");
    EXPECT_STREQ(COperationHistory::MakeMenuText("Undo", IDS_SNAP_NOTES), "Undo Snap notes");
}

}   // namespace
