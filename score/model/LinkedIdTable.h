// The linked-id table of a score object: the ids its record lists, one row per kind of link.
// Nearly every row holds one to five ids, so a row keeps up to five in place and only a longer
// one (a measure's element list, a staff's measures) takes a heap block; the rows themselves sit
// in the object. Loading tens of thousands of objects then allocates nothing for their links.
// Every object carries the table, so a row is kept to 24 bytes: the heap block's address shares
// the place of the ids, and its capacity is a power of two kept as its exponent.
#pragma once

#include "platform/core/Types.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

class CIdRow {
public:
    using value_type = DWORD;
    using size_type = size_t;
    using reference = DWORD&;
    using const_reference = const DWORD&;
    using iterator = DWORD*;
    using const_iterator = const DWORD*;

    static constexpr uint32_t kInline = 5;
    // The longest row (a larger one is a fault of the code: a record lists at most 65535 ids).
    static constexpr size_t kMaxSize = (size_t{1} << 24) - 1;

    CIdRow() = default;
    CIdRow(std::initializer_list<DWORD> ids) { assign(ids.begin(), ids.end()); }
    CIdRow(const CIdRow& other) { assign(other.begin(), other.end()); }
    CIdRow(CIdRow&& other) noexcept { Steal(other); }
    ~CIdRow() { Free(); }

    CIdRow& operator=(const CIdRow& other)
    {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    CIdRow& operator=(CIdRow&& other) noexcept
    {
        if (this != &other) {
            Free();
            Steal(other);
        }
        return *this;
    }
    CIdRow& operator=(const std::vector<DWORD>& ids)
    {
        assign(ids.begin(), ids.end());
        return *this;
    }
    CIdRow& operator=(std::initializer_list<DWORD> ids)
    {
        assign(ids.begin(), ids.end());
        return *this;
    }
    operator std::vector<DWORD>() const { return std::vector<DWORD>(begin(), end()); }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    DWORD* data() { return OnHeap() ? HeapBlock() : m_ids; }
    const DWORD* data() const { return OnHeap() ? HeapBlock() : m_ids; }
    DWORD* begin() { return data(); }
    DWORD* end() { return data() + m_size; }
    const DWORD* begin() const { return data(); }
    const DWORD* end() const { return data() + m_size; }
    DWORD& operator[](size_t i) { return data()[i]; }
    const DWORD& operator[](size_t i) const { return data()[i]; }
    DWORD& front() { return data()[0]; }
    const DWORD& front() const { return data()[0]; }
    DWORD& back() { return data()[m_size - 1]; }
    const DWORD& back() const { return data()[m_size - 1]; }

    void clear() { m_size = 0; }
    void reserve(size_t n)
    {
        if (n > Capacity()) Grow(n);
    }
    void resize(size_t n, DWORD value = 0)
    {
        reserve(n);
        if (n > m_size) std::fill(data() + m_size, data() + n, value);
        m_size = static_cast<uint32_t>(n);
    }
    void push_back(DWORD id)
    {
        const size_t n = m_size;
        if (n == Capacity()) Grow(n + 1);
        data()[n] = id;
        m_size = static_cast<uint32_t>(n + 1);
    }
    template <class It> void assign(It first, It last)
    {
        const size_t n = static_cast<size_t>(std::distance(first, last));
        m_size = 0;
        reserve(n);
        std::copy(first, last, data());
        m_size = static_cast<uint32_t>(n);
    }
    void assign(size_t n, DWORD value)
    {
        m_size = 0;
        resize(n, value);
    }
    DWORD* erase(const DWORD* first, const DWORD* last)
    {
        DWORD* to = data() + (first - data());
        DWORD* tail = std::copy(data() + (last - data()), end(), to);
        m_size = static_cast<uint32_t>(tail - data());
        return to;
    }
    DWORD* erase(const DWORD* at) { return erase(at, at + 1); }
    DWORD* insert(const DWORD* at, DWORD id)
    {
        const size_t index = static_cast<size_t>(at - data());
        push_back(id);
        std::rotate(data() + index, end() - 1, end());
        return data() + index;
    }

    friend bool operator==(const CIdRow& a, const CIdRow& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
    friend bool operator==(const CIdRow& a, const std::vector<DWORD>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

private:
    bool OnHeap() const { return m_capacityLog != 0; }
    size_t Capacity() const { return OnHeap() ? size_t{1} << m_capacityLog : kInline; }
    DWORD* HeapBlock() const
    {
        DWORD* block;
        std::memcpy(&block, m_ids, sizeof block);
        return block;
    }
    // Moves the ids to a heap block of at least n (a power of two, at least 8).
    void Grow(size_t n)
    {
        if (n > kMaxSize) throw std::length_error("CIdRow");
        const int log = std::max(3, static_cast<int>(std::bit_width(n - 1)));
        DWORD* block = new DWORD[size_t{1} << log];
        std::copy(begin(), end(), block);
        Free();
        std::memcpy(m_ids, &block, sizeof block);
        m_capacityLog = static_cast<uint32_t>(log) & 0xFF;
    }
    void Free()
    {
        if (OnHeap()) delete[] HeapBlock();
        m_capacityLog = 0;
    }
    // Takes the other row's ids (or its heap block), leaving it empty; this row holds nothing on
    // the heap.
    void Steal(CIdRow& other) noexcept
    {
        std::copy(other.m_ids, other.m_ids + kInline, m_ids);
        m_size = other.m_size;
        m_capacityLog = other.m_capacityLog;
        other.m_size = 0;
        other.m_capacityLog = 0;
    }

    // The ids in place, or (on the heap) the block's address in the first two words.
    DWORD m_ids[kInline] = {};
    uint32_t m_size : 24 = 0;
    uint32_t m_capacityLog : 8 = 0;   // 0: in place; else the block holds 2^m_capacityLog ids
};
static_assert(sizeof(CIdRow) == 24);

// The rows of one object. No record kind uses more than four rows: a larger count is a fault of
// the code, not of a file.
class CLinkedIdTable {
public:
    using value_type = CIdRow;
    using size_type = size_t;
    using iterator = CIdRow*;
    using const_iterator = const CIdRow*;

    static constexpr size_t kMaxRows = 4;

    CLinkedIdTable() = default;
    CLinkedIdTable(std::initializer_list<CIdRow> rows)
    {
        resize(rows.size());
        std::copy(rows.begin(), rows.end(), m_rows.begin());
    }

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    CIdRow& operator[](size_t row) { return m_rows[row]; }
    const CIdRow& operator[](size_t row) const { return m_rows[row]; }
    CIdRow* begin() { return m_rows.data(); }
    CIdRow* end() { return m_rows.data() + m_count; }
    const CIdRow* begin() const { return m_rows.data(); }
    const CIdRow* end() const { return m_rows.data() + m_count; }

    // Rows beyond the count are kept empty, so that a row added later starts empty.
    void resize(size_t rows)
    {
        if (rows > kMaxRows) throw std::length_error("CLinkedIdTable");
        for (size_t r = rows; r < m_count; ++r) m_rows[r] = CIdRow();
        m_count = static_cast<uint8_t>(rows);
    }
    void assign(size_t rows, const CIdRow& row)
    {
        resize(0);
        resize(rows);
        for (size_t r = 0; r < rows; ++r) m_rows[r] = row;
    }
    void clear() { resize(0); }

    friend bool operator==(const CLinkedIdTable& a, const std::vector<std::vector<DWORD>>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const CIdRow& x, const std::vector<DWORD>& y) { return x == y; });
    }

private:
    std::array<CIdRow, kMaxRows> m_rows;
    uint8_t m_count = 0;
};
