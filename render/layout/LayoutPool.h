// CLayoutPool: a growing array of pooled layout records with a stack of free indices. Records are
// addressed by index everywhere outside the pool: a growing pool moves its records, so a pointer to
// one is good only until the next allocation from the same pool. Records are never destroyed one by
// one; a released record goes back onto the free stack.
#pragma once

#include <cstddef>
#include <vector>

template <typename Record, typename Pool>
class CLayoutPool {
public:
    static constexpr int kGrowStep = 1000;

    CLayoutPool() = default;
    CLayoutPool(const CLayoutPool&) = delete;
    CLayoutPool& operator=(const CLayoutPool&) = delete;

    // Nothing when the capacity does not grow. Otherwise the records are kept and the new indices
    // are pushed in ascending order, so the highest new index is handed out first.
    void Grow(int newCapacity)
    {
        if (newCapacity <= m_capacity) return;
        m_records.resize(static_cast<size_t>(newCapacity));
        m_free.resize(static_cast<size_t>(newCapacity));
        for (int i = m_capacity; i < newCapacity; ++i) m_free[static_cast<size_t>(m_freeCount++)] = i;
        m_capacity = newCapacity;
    }

    // A free record, initialised for this pool; the pool grows by 1000 when none is free.
    int Alloc()
    {
        if (m_freeCount == 0) Grow(m_capacity + kGrowStep);
        const int index = m_free[static_cast<size_t>(--m_freeCount)];
        m_records[static_cast<size_t>(index)].Init(static_cast<Pool*>(this), index);
        return index;
    }

    // Puts the index back on the free stack; an index outside the pool, or a push onto a full
    // stack (a record released twice), is ignored.
    void PushFree(int index)
    {
        if (!IsValid(index) || m_freeCount >= m_capacity) return;
        m_free[static_cast<size_t>(m_freeCount++)] = index;
    }

    bool IsValid(int index) const { return index >= 0 && index < m_capacity; }
    // Null for an index outside the pool.
    Record* Get(int index) { return IsValid(index) ? &m_records[static_cast<size_t>(index)] : nullptr; }
    const Record* Get(int index) const { return IsValid(index) ? &m_records[static_cast<size_t>(index)] : nullptr; }
    int GetCapacity() const { return m_capacity; }
    int GetFreeCount() const { return m_freeCount; }

private:
    std::vector<Record> m_records;
    std::vector<int> m_free;
    int m_capacity = 0;
    int m_freeCount = 0;
};
