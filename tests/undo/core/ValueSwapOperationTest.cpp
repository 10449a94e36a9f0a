// The value-swap atom template, through tiny operations that set one decimal digit of their
// target's value (the digit is the parameter id, as a note parameter's id is): one on a score
// element, one on a MIDI event.
#include "TestAtoms.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/ValueSwapOperation.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

namespace value_swap_operation_test {

namespace {

constexpr DWORD kKey = MERGE_KEY_NOTE_PARAM;

// Ten to the power of digit; a negative digit would never reach the end of the recursion.
int Power(int digit) { return digit == 0 ? 1 : 10 * Power(digit - 1); }
int DigitOf(int value, int digit) { return value / Power(digit) % 10; }
// Adds the difference at the digit's place and leaves the other digits alone: setting digit 1 of 5
// to 9 adds (9 - 0) * 10 and gives 95.
void SetDigit(int& value, int digit, int d) { value += (d - DigitOf(value, digit)) * Power(digit); }

// The old digit is read from the live element during construction, so an atom must be created
// before its change is made. One built afterwards would undo to the wrong digit.
class COpTestDigit : public CValueSwapOperation<COpTestDigit, int> {
public:
    COpTestDigit(const CTestWorld& w, int digit, int newDigit, DWORD mergeKey)
        : CValueSwapOperation(DigitOf(w.element->value, digit), newDigit), m_digit(digit)
    {
        CaptureMeasure(w.measure);
        SetPathLevel(SCORE_PATH_ELEMENT, w.element);
        SetDepth(1);
        SetMergeKey(mergeKey);
    }
    // Keeps changes of different digits of one element apart when atoms merge: digit 0 has sub key
    // 1, digit 1 has sub key 2.
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_digit) + 1; }

protected:
    void WriteValue(const int& d) override { SetDigit(GetTarget()->value, m_digit, d); }

private:
    int m_digit;
};

// The same operation over the MIDI base class, which shows that the template does not depend on
// the kind of path.
class COpTestMidiDigit : public CValueSwapOperation<COpTestMidiDigit, int, CMidiAtomOperation> {
public:
    COpTestMidiDigit(const CTestWorld& w, int digit, int newDigit, DWORD mergeKey)
        : CValueSwapOperation(DigitOf(w.midiEvent->value, digit), newDigit), m_digit(digit)
    {
        CaptureMeasure(w.midiMeasure);
        CaptureId(MIDI_PATH_EVENT, w.midiEvent);
        SetMergeKey(mergeKey);
    }
    DWORD GetMergeSubKey() const override { return static_cast<DWORD>(m_digit) + 1; }

protected:
    void WriteValue(const int& d) override { SetDigit(GetTarget()->value, m_digit, d); }

private:
    int m_digit;
};

struct Model {
    const char* name;
    bool midi;
};
const Model kModels[] = {{"score element", false}, {"MIDI event", true}};

std::unique_ptr<CAtomOperation> MakeDigit(const CTestWorld& w, bool midi, int digit, int newDigit, DWORD key = kKey)
{
    if (midi) return std::make_unique<COpTestMidiDigit>(w, digit, newDigit, key);
    return std::make_unique<COpTestDigit>(w, digit, newDigit, key);
}

// Reads the world's pointer at each call, so it follows the new object after RecreateTarget. A
// reference kept across that call would dangle.
int& TargetValue(CTestWorld& w, bool midi) { return midi ? w.midiEvent->value : w.element->value; }

// Deletes the target and makes a new object with the same id and value in its place.
void RecreateTarget(CTestWorld& w, bool midi)
{
    if (midi) {
        // The value must be saved first, because Remove's result is dropped and the object is
        // freed at once.
        const int value = w.midiEvent->value;
        w.midiMeasure->Remove(w.midiEvent->GetId());
        w.midiEvent = w.midiMeasure->Add(TAG_EVNT, 80, value);
    } else {
        const int value = w.element->value;
        w.measure->Remove(w.element->GetId());
        // The new element has no children, so the world's child and grandchild pointers are no
        // longer usable after this.
        w.element = w.measure->Add(TestTag("vert"), 50, value);
    }
}

struct World {
    World() { history.SetDocument(&w.document); }
    CTestWorld w;
    COperationHistory history;
    // Declared last because it takes the addresses of the document and the history, which must
    // exist before it and outlive it.
    COperationTransaction trans{&w.document, &history, w.document.GetIdCounter()};
};

} // namespace

TEST(ValueSwap, DoUndoRedoFindTheTargetAgainByItsIds)
{
    for (const Model& m : kModels) {
        SCOPED_TRACE(m.name);
        World s;
        const int start = TargetValue(s.w, m.midi);   // 5 and 8
        s.trans.Begin(1);
        // Sets the tens digit from 0 to 9, which turns 5 into 95 and 8 into 98; both grow by 90.
        ASSERT_TRUE(s.trans.Add(MakeDigit(s.w, m.midi, 1, 9)));
        s.trans.End();
        EXPECT_EQ(TargetValue(s.w, m.midi), start + 90);

        ASSERT_TRUE(s.history.Undo());
        EXPECT_EQ(TargetValue(s.w, m.midi), start);
        RecreateTarget(s.w, m.midi);   // a stale pointer would now be freed memory
        ASSERT_TRUE(s.history.Redo());
        EXPECT_EQ(TargetValue(s.w, m.midi), start + 90);
        RecreateTarget(s.w, m.midi);
        ASSERT_TRUE(s.history.Undo());
        EXPECT_EQ(TargetValue(s.w, m.midi), start);
    }
}

TEST(ValueSwap, TheInverseIsTheSameAtomWithOldAndNewSwapped)
{
    World s;
    COpTestDigit atom(s.w, 1, 9, kKey);
    const auto inverse = atom.CreateInverse();
    const COperation& made = *inverse;
    // Must be an ASSERT: the static_cast below is valid only if the inverse has exactly this
    // class.
    ASSERT_EQ(typeid(made), typeid(COpTestDigit));
    const auto& swapped = static_cast<const COpTestDigit&>(made);
    EXPECT_EQ(swapped.GetOldValue(), 9);
    // The element's value is 5, so its tens digit was 0 when the atom captured it.
    EXPECT_EQ(swapped.GetNewValue(), 0);
    EXPECT_EQ(swapped.GetMergeKey(), kKey);
    EXPECT_EQ(swapped.GetMergeSubKey(), 2u);   // the digit travels with it
    EXPECT_TRUE(swapped.GetPath().SameIds(atom.GetPath()));
    EXPECT_EQ(swapped.GetDepth(), 1);
    // Not resolved: its first Do looks the objects up by id.
    EXPECT_TRUE(atom.IsResolved());
    EXPECT_FALSE(swapped.IsResolved());
    for (int level = 0; level < SCORE_PATH_LEVELS; ++level) EXPECT_EQ(swapped.GetPathObject(level), nullptr);

    // Another class never hands over its value.
    COpTestValue other(ElementTarget(s.w), 3, kKey, 2);
    // Element, merge key and sub key all agree (digit 1 has sub key 2), so the class is the one
    // thing left to refuse the merge.
    EXPECT_FALSE(atom.MergeWith(other));
    EXPECT_EQ(atom.GetNewValue(), 9);
}

TEST(ValueSwap, SuccessiveChangesOfOneDigitMergeIntoOneAtom)
{
    struct Step { int digit; int newDigit; DWORD key; };
    struct Row {
        const char* name;
        std::vector<Step> steps;
        size_t atoms;   // in the recorded action
        int digitOne;   // the tens digit after the action
    };
    // The first row goes 0, 6, 7, 8 and ends as one atom from 0 to 8. In the second, the third
    // step merges with the first although a change of digit 0 lies between them, which leaves 2
    // atoms instead of 3. A drag back to the start still keeps its one atom, although old and new
    // value are then equal.
    const Row rows[] = {
        {"a drag of one digit", {{1, 6, kKey}, {1, 7, kKey}, {1, 8, kKey}}, 1, 8},
        {"another digit in between", {{1, 6, kKey}, {0, 3, kKey}, {1, 7, kKey}}, 2, 7},
        {"a drag back to the start", {{1, 6, kKey}, {1, 0, kKey}}, 1, 0},
        {"no merge key", {{1, 6, MERGE_KEY_NONE}, {1, 7, MERGE_KEY_NONE}}, 2, 7},
    };
    for (const Model& m : kModels) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(m.name) + ": " + row.name);
            World s;
            const int start = TargetValue(s.w, m.midi);
            s.trans.Begin(1);
            for (const Step& step : row.steps)
                ASSERT_TRUE(s.trans.Add(MakeDigit(s.w, m.midi, step.digit, step.newDigit, step.key)));
            // Counted before End, while the action is still open in the transaction.
            EXPECT_EQ(s.trans.GetOpenAction()->GetCount(), row.atoms);
            s.trans.End();
            const int after = TargetValue(s.w, m.midi);
            EXPECT_EQ(DigitOf(after, 1), row.digitOne);

            ASSERT_TRUE(s.history.Undo());   // one undo reverts the whole drag
            EXPECT_EQ(TargetValue(s.w, m.midi), start);
            ASSERT_TRUE(s.history.Redo());
            EXPECT_EQ(TargetValue(s.w, m.midi), after);
        }
    }
}

}  // namespace value_swap_operation_test
