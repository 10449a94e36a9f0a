// Atoms for the tests, written the way the model's atoms are: built from live objects, they
// capture the path and the old value; Apply changes the target's value or inserts and deletes
// elements of a measure by id.
#pragma once

#include "TestModel.h"
#include "undo/core/MidiAtomOperation.h"
#include "undo/core/ScoreAtomOperation.h"
#include "undo/core/ValueSwapOperation.h"

#include <memory>

// Live objects of a path, from the part down; the depth says how far below the measure it goes.
struct CTestTarget {
    CScoreObject* objects[SCORE_PATH_LEVELS] = {};
    LONG depth = 0;
};

inline CTestTarget MeasureTarget(const CTestWorld& w) { return {{w.part, w.system, w.staff, w.measure}, 0}; }
inline CTestTarget ElementTarget(const CTestWorld& w) { return {{w.part, w.system, w.staff, w.measure, w.element}, 1}; }
inline CTestTarget NoteTarget(const CTestWorld& w)
{
    return {{w.part, w.system, w.staff, w.measure, w.element, w.child, w.grandchild}, 3};
}

// Counts living test atoms, so tests see that refused atoms are freed.
inline int g_liveTestAtoms = 0;

class CTestScoreAtom : public CScoreAtomOperation {
public:
    CTestScoreAtom() { ++g_liveTestAtoms; }
    CTestScoreAtom(const CTestScoreAtom& other) : CScoreAtomOperation(other) { ++g_liveTestAtoms; }
    ~CTestScoreAtom() override { --g_liveTestAtoms; }

    using CScoreAtomOperation::ResolvePath;
    using CScoreAtomOperation::SetDepth;
    using CScoreAtomOperation::SetPathEntry;

    void Capture(const CTestTarget& target)
    {
        for (int level = 0; level < SCORE_PATH_LEVELS; ++level) SetPathLevel(level, target.objects[level]);
        SetDepth(target.depth);
    }
};

// Sets the value of the path's target. Variant makes distinct classes that share a merge key.
template <int Variant>
class COpTestValueT : public CValueSwapOperation<COpTestValueT<Variant>, int, CTestScoreAtom> {
public:
    COpTestValueT(const CTestTarget& target, int newValue, DWORD mergeKey = MERGE_KEY_NONE, DWORD subKey = 0)
        : CValueSwapOperation<COpTestValueT, int, CTestScoreAtom>(OldValueAt(target), newValue), m_subKey(subKey)
    {
        this->Capture(target);
        this->SetMergeKey(mergeKey);
    }

    DWORD GetMergeSubKey() const override { return m_subKey; }

    int NewValue() const { return this->GetNewValue(); }
    int OldValue() const { return this->GetOldValue(); }

protected:
    void WriteValue(const int& value) override { this->GetTarget()->value = value; }

private:
    // The value of the deepest object that the target names within its depth.
    static int OldValueAt(const CTestTarget& target)
    {
        int value = 0;
        for (int level = 0; level <= SCORE_PATH_MEASURE + target.depth; ++level) {
            if (target.objects[level]) value = target.objects[level]->value;
        }
        return value;
    }

    DWORD m_subKey;
};

using COpTestValue = COpTestValueT<0>;
using COpTestOtherValue = COpTestValueT<1>;

class COpTestElementDel;

// Creates an element with a given id in the path's measure.
class COpTestElementIns : public CTestScoreAtom {
public:
    COpTestElementIns(const CTestTarget& measureTarget, DWORD id, int value) : m_id(id), m_value(value)
    {
        Capture(measureTarget);
    }
    std::unique_ptr<COperation> CreateInverse() const override;

protected:
    bool Apply() override
    {
        if (GetPathObject(SCORE_PATH_MEASURE)->Find(m_id)) return false;
        GetPathObject(SCORE_PATH_MEASURE)->Add(TAG_NOTE, m_id, m_value);
        return true;
    }

private:
    friend class COpTestElementDel;
    COpTestElementIns(DWORD id, int value) : m_id(id), m_value(value) {}
    DWORD m_id;
    int m_value;
};

// Deletes the path's element; keeps its id and value for the insert that undoes it.
class COpTestElementDel : public CTestScoreAtom {
public:
    explicit COpTestElementDel(const CTestTarget& elementTarget)
    {
        Capture(elementTarget);
        m_value = GetTarget()->value;
    }
    std::unique_ptr<COperation> CreateInverse() const override
    {
        auto inverse = std::unique_ptr<COpTestElementIns>(new COpTestElementIns(GetPathId(SCORE_PATH_ELEMENT), m_value));
        inverse->InitInverseOf(*this);
        inverse->MutablePath().ids[SCORE_PATH_ELEMENT] = 0;
        inverse->SetDepth(0);
        return inverse;
    }

protected:
    bool Apply() override
    {
        return GetPathObject(SCORE_PATH_MEASURE)->Remove(GetPathId(SCORE_PATH_ELEMENT)) != nullptr;
    }

private:
    friend class COpTestElementIns;
    COpTestElementDel() = default;
    int m_value = 0;
};

inline std::unique_ptr<COperation> COpTestElementIns::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpTestElementDel>(new COpTestElementDel());
    inverse->InitInverseOf(*this);
    inverse->MutablePath().ids[SCORE_PATH_ELEMENT] = m_id;
    inverse->SetDepth(1);
    inverse->m_value = m_value;
    return inverse;
}

// Sets the value of a MIDI object found by its id path.
class COpTestMidiValue : public CMidiAtomOperation {
public:
    COpTestMidiValue(const DWORD (&ids)[MIDI_PATH_LEVELS], LONG depth, int newValue, int oldValue)
        : m_new(newValue), m_old(oldValue)
    {
        for (int level = 0; level < MIDI_PATH_LEVELS; ++level) CaptureId(level, ids[level]);
        SetDepth(depth);
    }
    std::unique_ptr<COperation> CreateInverse() const override
    {
        auto inverse = std::make_unique<COpTestMidiValue>(GetPath().ids, GetDepth(), m_old, m_new);
        inverse->InitInverseOf(*this);
        return inverse;
    }

protected:
    bool Apply() override
    {
        if (GetTarget()) GetTarget()->value = m_new;
        return true;
    }

private:
    int m_new;
    int m_old;
};
