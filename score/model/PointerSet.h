// A set of object pointers for the checks of a load: a flat table with open addressing, so that
// tens of thousands of members cost one block instead of a heap node each. The pointers are only
// compared, never followed, so a set may be asked about objects already freed.
#pragma once

#include "platform/core/HugePages.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <class T> class CPointerSet {
public:
    CPointerSet() = default;
    // Room for the expected count at once (the table never grows past half full).
    explicit CPointerSet(size_t expected) { Rehash(SlotsFor(expected)); }
    template <class Range> explicit CPointerSet(const Range& members) : CPointerSet(members.size())
    {
        for (T* p : members) insert(p);
    }

    // False when the pointer is null or already a member.
    bool insert(T* p)
    {
        if (!p) return false;
        if (2 * (m_count + 1) > m_slots.size()) Rehash(SlotsFor(m_count + 1));
        T** slot = Find(p);
        if (*slot) return false;
        *slot = p;
        ++m_count;
        return true;
    }
    bool contains(const T* p) const { return p && !m_slots.empty() && *const_cast<CPointerSet*>(this)->Find(p) == p; }
    size_t count(const T* p) const { return contains(p) ? 1 : 0; }
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

private:
    static size_t SlotsFor(size_t count)
    {
        size_t slots = 16;
        while (slots < 2 * count) slots *= 2;
        return slots;
    }
    T** Find(const T* p)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = static_cast<size_t>((reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 24) & mask;
        while (m_slots[i] && m_slots[i] != p) i = (i + 1) & mask;
        return &m_slots[i];
    }
    void Rehash(size_t slots)
    {
        if (slots <= m_slots.size()) return;
        Slots old;
        old.swap(m_slots);
        m_slots.assign(slots, nullptr);
        for (T* p : old)
            if (p) *Find(p) = p;
    }

    // A power of two in size, at most half used; a large set faults in as huge pages.
    using Slots = std::vector<T*, CHugePageAllocator<T*>>;
    Slots m_slots;
    size_t m_count = 0;
};
