// An atom that sets one value of its target. Its inverse is the same class with the old and new
// values swapped; successive changes of one target merge into one atom when the class has a merge
// key. AtomBase is the atom base of the model the target lives in (CScoreAtomOperation or
// CMidiAtomOperation).
//
// A concrete class derives as `class COpX : public CValueSwapOperation<COpX, Value>`, passes the
// old value (read from the live target) and the new one to this constructor, sets its merge key
// when it merges, and overrides WriteValue, which stores a value on the resolved target. Its own
// fields (which value of the target it sets, a parameter id) are copied into the inverse; a class
// whose atoms merge only when such a field is equal returns it from GetMergeSubKey.
#pragma once

#include "undo/core/ScoreAtomOperation.h"

#include <concepts>
#include <memory>
#include <utility>

template <class Derived, class Value, class AtomBase = CScoreAtomOperation>
class CValueSwapOperation : public AtomBase {
public:
    // A copy of this atom, found again by its path ids on its first Do, that sets the old value.
    std::unique_ptr<COperation> CreateInverse() const override
    {
        auto inverse = std::make_unique<Derived>(static_cast<const Derived&>(*this));
        inverse->InitInverseOf(*this);
        std::swap(inverse->m_old, inverse->m_new);
        return inverse;
    }
    // The later atom continues this one's change: same class, merge key, sub-key and target, and
    // its old value is this one's new value. A value type without == never merges.
    bool CanMergeWith(const COperation& later) const override
    {
        if constexpr (std::equality_comparable<Value>) {
            return this->CanMergeTarget(later) && m_new == static_cast<const CValueSwapOperation&>(later).m_old;
        } else {
            return false;
        }
    }
    // Takes the later atom's new value.
    bool MergeWith(const COperation& later) override
    {
        const auto* other = dynamic_cast<const Derived*>(&later);
        if (!other) return false;
        m_new = other->m_new;
        return true;
    }

    const Value& GetOldValue() const { return m_old; }
    const Value& GetNewValue() const { return m_new; }

protected:
    CValueSwapOperation(Value oldValue, Value newValue) : m_old(std::move(oldValue)), m_new(std::move(newValue)) {}
    // The inverse is made as a copy of the concrete atom (InitInverseOf then forgets what it found).
    CValueSwapOperation(const CValueSwapOperation&) = default;

    // Stores the value on the target, which Do has found.
    virtual void WriteValue(const Value& value) = 0;

    bool Apply() override
    {
        WriteValue(m_new);
        return true;
    }

private:
    Value m_old;
    Value m_new;
};
