// The linked-id table of a score object: the ids its record lists, one row per kind of link.
// Every object of a score carries a table and keeps it after the load, so the table is kept small:
// in the object it takes 12 bytes (the address of one block, the row count and the block's room);
// the block holds the row sizes, then the ids of every row one after another, and comes from the
// score objects' pool (a note's table is one 32-byte block). Rows are reached through row handles
// (CLinkedIdRow) that read and change the block in place; any change of a row may move the ids of
// every row, so no pointer into a row is kept across a change of the table.
// CIdRow is a plain list of ids on its own (a row copied out of a table, or built before one is
// stored).
#pragma once

#include "platform/core/Types.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <type_traits>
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

class CLinkedIdTable;

// One row of a table, reached through the table: a handle, copied freely, that reads the row's ids
// where the table keeps them and (for a changeable table) changes them there. Assigning to a row
// replaces its ids. A pointer from data(), begin() or end() holds until the table next changes.
template <class Table>
class CLinkedIdRow {
    static constexpr bool kConst = std::is_const_v<Table>;

public:
    using value_type = DWORD;
    using size_type = size_t;
    using reference = std::conditional_t<kConst, const DWORD&, DWORD&>;
    using const_reference = const DWORD&;
    using iterator = std::conditional_t<kConst, const DWORD*, DWORD*>;
    using const_iterator = const DWORD*;

    CLinkedIdRow(Table& table, size_t row) : m_table(&table), m_row(row) {}
    // A row of a changeable table seen read-only.
    template <class Other>
        requires(kConst && !std::is_const_v<Other>)
    CLinkedIdRow(const CLinkedIdRow<Other>& row) : m_table(row.m_table), m_row(row.m_row) {}
    CLinkedIdRow(const CLinkedIdRow&) = default;

    size_t size() const { return m_table->RowSize(m_row); }
    bool empty() const { return size() == 0; }
    iterator data() const { return m_table->RowData(m_row); }
    iterator begin() const { return data(); }
    iterator end() const { return data() + size(); }
    reference operator[](size_t i) const { return data()[i]; }
    reference front() const { return data()[0]; }
    reference back() const { return data()[size() - 1]; }
    operator std::vector<DWORD>() const { return std::vector<DWORD>(begin(), end()); }

    CLinkedIdRow& operator=(const CLinkedIdRow& other)
        requires(!kConst)
    {
        return Assign(other.begin(), other.end());
    }
    template <class Other>
    CLinkedIdRow& operator=(const CLinkedIdRow<Other>& other)
        requires(!kConst)
    {
        return Assign(other.begin(), other.end());
    }
    CLinkedIdRow& operator=(const CIdRow& ids)
        requires(!kConst)
    {
        return Assign(ids.begin(), ids.end());
    }
    CLinkedIdRow& operator=(const std::vector<DWORD>& ids)
        requires(!kConst)
    {
        return Assign(ids.begin(), ids.end());
    }
    CLinkedIdRow& operator=(std::initializer_list<DWORD> ids)
        requires(!kConst)
    {
        return Assign(ids.begin(), ids.end());
    }

    void clear() const
        requires(!kConst)
    {
        m_table->ResizeRow(m_row, 0, 0);
    }
    void resize(size_t n, DWORD value = 0) const
        requires(!kConst)
    {
        // Most sizings at a load find the row sized already.
        if (n != size()) m_table->ResizeRow(m_row, n, value);
    }
    void push_back(DWORD id) const
        requires(!kConst)
    {
        const size_t n = size();
        m_table->ResizeRow(m_row, n + 1, id, true);
    }
    template <class It>
    void assign(It first, It last) const
        requires(!kConst)
    {
        // The source may be this table's own ids, which a resize moves: copied out first.
        const std::vector<DWORD> ids(first, last);
        m_table->ResizeRow(m_row, ids.size(), 0);
        std::copy(ids.begin(), ids.end(), data());
    }
    void assign(size_t n, DWORD value) const
        requires(!kConst)
    {
        m_table->ResizeRow(m_row, 0, 0);
        m_table->ResizeRow(m_row, n, value);
    }
    DWORD* erase(const DWORD* first, const DWORD* last) const
        requires(!kConst)
    {
        DWORD* base = data();
        const size_t from = static_cast<size_t>(first - base);
        const size_t to = static_cast<size_t>(last - base);
        std::copy(base + to, base + size(), base + from);
        m_table->ResizeRow(m_row, size() - (to - from), 0);
        return data() + from;
    }
    DWORD* erase(const DWORD* at) const
        requires(!kConst)
    {
        return erase(at, at + 1);
    }
    DWORD* insert(const DWORD* at, DWORD id) const
        requires(!kConst)
    {
        const size_t index = static_cast<size_t>(at - data());
        push_back(id);
        std::rotate(data() + index, end() - 1, end());
        return data() + index;
    }

    friend bool operator==(const CLinkedIdRow& a, const std::vector<DWORD>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
    friend bool operator==(const CLinkedIdRow& a, const CIdRow& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
    template <class Other>
    friend bool operator==(const CLinkedIdRow& a, const CLinkedIdRow<Other>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    template <class>
    friend class CLinkedIdRow;

    template <class It>
    CLinkedIdRow& Assign(It first, It last)
    {
        assign(first, last);
        return *this;
    }

    Table* m_table;
    size_t m_row;
};

// The rows of one object. No record kind uses more than four rows: a larger count is a fault of
// the code, not of a file.
class CLinkedIdTable {
public:
    using Row = CLinkedIdRow<CLinkedIdTable>;
    using ConstRow = CLinkedIdRow<const CLinkedIdTable>;

    // Walks the rows, handing out row handles.
    template <class Table>
    class RowIterator {
    public:
        using value_type = CLinkedIdRow<Table>;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using iterator_category = std::input_iterator_tag;

        RowIterator() = default;
        RowIterator(Table* table, size_t row) : m_table(table), m_row(row) {}
        value_type operator*() const { return value_type(*m_table, m_row); }
        RowIterator& operator++()
        {
            ++m_row;
            return *this;
        }
        RowIterator operator++(int)
        {
            RowIterator before = *this;
            ++m_row;
            return before;
        }
        friend bool operator==(const RowIterator& a, const RowIterator& b) { return a.m_row == b.m_row; }

    private:
        Table* m_table = nullptr;
        size_t m_row = 0;
    };

    using value_type = Row;
    using size_type = size_t;
    using iterator = RowIterator<CLinkedIdTable>;
    using const_iterator = RowIterator<const CLinkedIdTable>;

    static constexpr size_t kMaxRows = 4;

    CLinkedIdTable() = default;
    CLinkedIdTable(std::initializer_list<CIdRow> rows);
    CLinkedIdTable(const CLinkedIdTable& other) { CopyFrom(other); }
    CLinkedIdTable(CLinkedIdTable&& other) noexcept { Steal(other); }
    ~CLinkedIdTable() { Free(); }
    CLinkedIdTable& operator=(const CLinkedIdTable& other);
    CLinkedIdTable& operator=(CLinkedIdTable&& other) noexcept
    {
        if (this != &other) {
            Free();
            Steal(other);
        }
        return *this;
    }

    size_t size() const { return m_rows; }
    bool empty() const { return m_rows == 0; }
    Row operator[](size_t row) { return Row(*this, row); }
    ConstRow operator[](size_t row) const { return ConstRow(*this, row); }
    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, m_rows); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_rows); }

    // Rows beyond the count are dropped with their ids, so that a row added later starts empty. A
    // table without a block gets one with room for at least idRoom ids: an object that fills its
    // rows right after sizing them grows no further.
    void resize(size_t rows, size_t idRoom = 0);
    // Gives a table without rows its rows at these sizes, ids 0, in one block of the size that
    // sizing them one by one (resize with idRoom, then each row) would leave; a table with rows is
    // left alone. An object's link set-up thus costs one block and no moves.
    [[gnu::always_inline]] void LayOut(std::initializer_list<uint32_t> sizes, size_t idRoom = 0)
    {
        // A new small table (every object's at a load, its sizes known where it is called) is laid
        // out here in a few stores; the rest goes out of line. The block is the one LayOutBlock
        // makes.
        const size_t rows = sizes.size();
        if (m_rows == 0 && !Block() && rows != 0 && rows <= kMaxRows && idRoom <= kFirstBlockWords) {
            size_t ids = 0;
            for (const uint32_t n : sizes) ids += n;
            if (ids <= kFirstBlockWords) {
                const size_t words = std::max((rows + std::max(ids, idRoom) + 1) & ~size_t{1}, kFirstBlockWords);
                DWORD* block = NewBlock(words);
                if (rows + ids <= kFirstBlockWords) std::fill_n(block, kFirstBlockWords, DWORD{0});
                else std::fill(block + rows, block + rows + ids, DWORD{0});
                std::copy(sizes.begin(), sizes.end(), block);
                SetBlock(block);
                m_rows = static_cast<uint32_t>(rows) & 7u;
                m_capacity = static_cast<uint32_t>(words - rows) & 0x1FFFFFFFu;
                return;
            }
        }
        LayOutBlock(sizes, idRoom);
    }
    void assign(size_t rows, const CIdRow& row);
    void clear() { resize(0); }

    // The row sizes, then the ids of every row one after another: the table's words in one piece,
    // for a reader that copies the whole table at once. Valid until the table next changes.
    std::span<const DWORD> Words() const
    {
        const DWORD* block = Block();
        return block ? std::span<const DWORD>(block, m_rows + IdCount()) : std::span<const DWORD>();
    }

    friend bool operator==(const CLinkedIdTable& a, const std::vector<std::vector<DWORD>>& b)
    {
        if (a.size() != b.size()) return false;
        for (size_t r = 0; r < b.size(); ++r)
            if (!(a[r] == b[r])) return false;
        return true;
    }

private:
    template <class>
    friend class CLinkedIdRow;

    DWORD* Block() const
    {
        DWORD* block;
        std::memcpy(&block, m_block, sizeof block);
        return block;
    }
    void SetBlock(DWORD* block) { std::memcpy(m_block, &block, sizeof block); }
    // A new table's first block has room for a few ids beside its row sizes: most records fill
    // their rows right after sizing the table, and a note's or a stem's ids all fit in it.
    static constexpr size_t kFirstBlockWords = 8;
    // A block of this many words from the score objects' pool, not cleared.
    static DWORD* NewBlock(size_t words);
    void LayOutBlock(std::initializer_list<uint32_t> sizes, size_t idRoom);
    // The ids of the rows before the row (at most four rows: no loop).
    size_t Offset(size_t row) const
    {
        const DWORD* sizes = Block();
        switch (row) {
        case 0: return 0;
        case 1: return sizes[0];
        case 2: return size_t{sizes[0]} + sizes[1];
        case 3: return size_t{sizes[0]} + sizes[1] + sizes[2];
        default: return size_t{sizes[0]} + sizes[1] + sizes[2] + sizes[3];
        }
    }
    size_t IdCount() const { return Offset(m_rows); }
    size_t RowSize(size_t row) const { return Block()[row]; }
    DWORD* RowData(size_t row) const { return Block() + m_rows + Offset(row); }

    // Sizes the row, new ids set to the value; growing, the block gets room for half as many ids
    // again when the row grows one by one (spare), else for just those asked.
    void ResizeRow(size_t row, size_t n, DWORD value, bool spare = false)
    {
        // Inline for what a record's read does: a row, the last one holding ids, grows within the
        // block's room (nothing to move). The rest goes out of line.
        const size_t size = RowSize(row);
        if (n == size) return;
        const size_t before = Offset(row);
        if (n > size && n <= CIdRow::kMaxSize && before + size == IdCount() && before + n <= m_capacity) {
            DWORD* block = Block();
            std::fill(block + m_rows + before + size, block + m_rows + before + n, value);
            block[row] = static_cast<DWORD>(n);
            return;
        }
        ResizeRowMoving(row, n, value, spare);
    }
    void ResizeRowMoving(size_t row, size_t n, DWORD value, bool spare);
    // Moves the table to a block for the rows and at least this many ids.
    void Reallocate(size_t rows, size_t ids);
    void CopyFrom(const CLinkedIdTable& other);
    void Free() noexcept;
    void Steal(CLinkedIdTable& other) noexcept
    {
        std::memcpy(m_block, other.m_block, sizeof m_block);
        m_rows = other.m_rows;
        m_capacity = other.m_capacity;
        other.SetBlock(nullptr);
        other.m_rows = 0;
        other.m_capacity = 0;
    }

    // The block's address, kept in two words so that the table packs beside a 4-byte field.
    DWORD m_block[2] = {};
    uint32_t m_rows : 3 = 0;
    uint32_t m_capacity : 29 = 0;   // the ids the block has room for (after the row sizes)
};
static_assert(sizeof(CLinkedIdTable) == 12 && alignof(CLinkedIdTable) == 4);
