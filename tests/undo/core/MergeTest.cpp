/*
 * Checks when an atom added to an open action is folded into an earlier one instead of being
 * appended. Begin() opens the action, Add() runs the atom and merges or appends it, and End()
 * hands the action to the history, if there is one. A merge needs the same class, merge key,
 * sub-key and target, an old value equal to the earlier atom's new value, and an earlier atom
 * within the merge window. The tests count the atoms in the action or undo it to see the first
 * value come back.
 */
#include "TestAtoms.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kKey = MERGE_KEY_BASE_PITCH;   // a key that several classes share

class Merge : public ::testing::Test {
protected:
    void SetUp() override { history.SetDocument(&w.document); }

    CTestWorld w;
    COperationHistory history;
    // Declared last because it is given the addresses of w and history: both must be built before
    // it and outlive it.
    COperationTransaction trans{&w.document, &history, w.document.GetIdCounter()};
};

struct MergeCase {
    const char* name;
    // the second change of the element's value (first: 5 -> 6, key kKey, sub-key 1)
    std::unique_ptr<CAtomOperation> (*second)(const CTestWorld&);
    bool merges;
};

const MergeCase kMergeCases[] = {
    {"continues the change", [](const CTestWorld& w) -> std::unique_ptr<CAtomOperation> {
         return std::make_unique<COpTestValue>(ElementTarget(w), 7, kKey, 1);
     }, true},
    {"value changed in between",   // its old value is not the first one's new value
     [](const CTestWorld& w) -> std::unique_ptr<CAtomOperation> {
         // The direct write turns the second change into 9 -> 7; folded into 5 -> 7 it would hide
         // the 9.
         w.element->value = 9;
         return std::make_unique<COpTestValue>(ElementTarget(w), 7, kKey, 1);
     }, false},
    {"another merge key", [](const CTestWorld& w) -> std::unique_ptr<CAtomOperation> {
         return std::make_unique<COpTestValue>(ElementTarget(w), 7, MERGE_KEY_POINT, 1);
     }, false},
    {"another class with the same key", [](const CTestWorld& w) -> std::unique_ptr<CAtomOperation> {
         return std::make_unique<COpTestOtherValue>(ElementTarget(w), 7, kKey, 1);
     }, false},
    {"another parameter", [](const CTestWorld& w) -> std::unique_ptr<CAtomOperation> {
         return std::make_unique<COpTestValue>(ElementTarget(w), 7, kKey, 2);
     }, false},
    {"another target", [](const CTestWorld& w) -> std::unique_ptr<CAtomOperation> {
         // Gives the child the old value 6, so that the value chain fits and the target alone
         // prevents the merge.
         w.child->value = 6;
         CTestTarget t{{w.part, w.system, w.staff, w.measure, w.element, w.child}, 2};
         return std::make_unique<COpTestValue>(t, 7, kKey, 1);
     }, false},
    {"no merge key", [](const CTestWorld& w) -> std::unique_ptr<CAtomOperation> {
         return std::make_unique<COpTestValue>(ElementTarget(w), 7, MERGE_KEY_NONE, 1);
     }, false},
};

TEST_F(Merge, OnlyAContinuationOfTheSameClassTargetAndParameterMerges)
{
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.name);
        CTestWorld world;
        COperationTransaction t(&world.document, nullptr, nullptr);
        t.Begin(1);
        ASSERT_TRUE(t.Add(std::make_unique<COpTestValue>(ElementTarget(world), 6, kKey, 1)));
        // an unrelated atom in between does not stop a merge
        ASSERT_TRUE(t.Add(std::make_unique<COpTestValue>(MeasureTarget(world), 1)));
        ASSERT_TRUE(t.Add(c.second(world)));
        // Merged, the action holds the element atom and the measure atom; otherwise the second
        // change is a third entry. The merged atom keeps the place of the first, index 0.
        EXPECT_EQ(t.GetOpenAction()->GetCount(), c.merges ? 2u : 3u);
        if (c.merges) {
            const auto* merged = static_cast<const COpTestValue*>(t.GetOpenAction()->GetAt(0));
            EXPECT_EQ(merged->OldValue(), 5);
            EXPECT_EQ(merged->NewValue(), 7);
        }
        t.End();
    }
}

TEST_F(Merge, ADragBecomesOneAtomThatOneUndoReverts)
{
    trans.Begin(1);
    // Fifteen steps from the note's starting value 7: each merge takes over the new value and
    // keeps the old one, leaving a single atom 7 -> 20.
    for (int v = 6; v <= 20; ++v) ASSERT_TRUE(trans.Add(std::make_unique<COpTestValue>(NoteTarget(w), v, kKey, 1)));
    trans.End();
    ASSERT_EQ(history.GetCurrentAction()->GetCount(), 1u);
    EXPECT_EQ(w.grandchild->value, 20);

    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(w.grandchild->value, 7);
    ASSERT_TRUE(history.Redo());
    EXPECT_EQ(w.grandchild->value, 20);
}

TEST_F(Merge, InverseOfMergeableAtomsMergesAgainAndStillRestores)
{
    trans.Begin(1);
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 6, kKey, 1));
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 7, kKey, 2));   // other parameter
    trans.Add(std::make_unique<COpTestValue>(ElementTarget(w), 8, kKey, 1));   // 7 -> 8, not 6 -> 8
    trans.End();
    ASSERT_EQ(history.GetCurrentAction()->GetCount(), 3u);

    const std::unique_ptr<COperation> inverse = history.GetCurrentAction()->CreateInverse();
    const auto* multi = static_cast<const CMultiOperation*>(inverse.get());
    EXPECT_STREQ(multi->GetLabelText(), " - inverted");
    // Undo goes backwards through the three atoms, 8 to 7 to 6 to 5; the oldest has to be reverted
    // last for 5 to remain.
    ASSERT_TRUE(history.Undo());
    EXPECT_EQ(w.element->value, 5);
}

}   // namespace

// A narrowed merge window: a continuation further back than the window is kept as an atom of its
// own (and undo still restores the first value); within the window it merges; no open action, no
// window.
TEST_F(Merge, TheMergeWindowLimitsHowFarBackAnAtomMerges)
{
    for (size_t window : {size_t{1}, size_t{2}}) {
        SCOPED_TRACE(window);
        CTestWorld world;
        COperationHistory h;
        h.SetDocument(&world.document);
        COperationTransaction t(&world.document, &h, world.document.GetIdCounter());
        // The return value is the window before the call, here the largest size_t, which sets no
        // practical limit. With no action open the new value does not carry into the next one, so
        // the same call after Begin() still reports the old window.
        EXPECT_EQ(t.SetMergeWindow(window), static_cast<size_t>(-1));
        t.Begin(1);
        EXPECT_EQ(t.SetMergeWindow(window), static_cast<size_t>(-1));
        ASSERT_TRUE(t.Add(std::make_unique<COpTestValue>(ElementTarget(world), 6, kKey, 1)));
        ASSERT_TRUE(t.Add(std::make_unique<COpTestValue>(MeasureTarget(world), 1)));
        ASSERT_TRUE(t.Add(std::make_unique<COpTestValue>(ElementTarget(world), 7, kKey, 1)));
        // Window 1 reaches back just to the measure atom, so the change 6 -> 7 stays separate;
        // window 2 also reaches the first element atom.
        EXPECT_EQ(t.GetOpenAction()->GetCount(), window == 1 ? 3u : 2u);
        EXPECT_EQ(t.SetMergeWindow(static_cast<size_t>(-1)), window);
        t.End();
        ASSERT_TRUE(h.Undo());
        EXPECT_EQ(world.element->value, 5);
    }
}
