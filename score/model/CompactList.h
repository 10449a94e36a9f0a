// CCompactList: a list of plain values (ids, pointers, small records) that takes the room of one
// pointer in its object. Elements carry several such lists (screen items, link points, the spanning
// elements a stem belongs to, tuplets) that are empty for nearly every element of a loaded score;
// an empty list holds no block, and a filled one keeps its size and capacity in front of its
// values on the heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

// Keeps its values in one heap block behind an 8-byte header and treats a null block pointer as an
// empty list. Reads go through data() and size(), which turn a missing block into a null pointer
// and 0, so loops over such a list take no steps. Writers make room through reserve or Grow and
// then set the size in the header. Growing moves the values, so pointers and iterators taken
// before it no longer hold.
template <class T>
class CCompactList {
    // Grow moves values with memcpy, and the destructor frees the block without destroying them
    // one by one.
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>, "plain values only");
    // Values start 8 bytes into the block, so a stricter alignment would not hold there.
    static_assert(alignof(T) <= 8, "values aligned to at most 8 bytes");

public:
    using value_type = T;
    using size_type = size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    CCompactList() = default;
    CCompactList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    CCompactList(const CCompactList& other) { assign(other.begin(), other.end()); }
    CCompactList(CCompactList&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    ~CCompactList() { ::operator delete(m_block); }

    CCompactList& operator=(const CCompactList& other)
    {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    CCompactList& operator=(CCompactList&& other) noexcept
    {
        // Moving a list onto itself would free the block and then keep a pointer to it.
        if (this != &other) {
            ::operator delete(m_block);
            m_block = other.m_block;
            other.m_block = nullptr;
        }
        return *this;
    }
    void swap(CCompactList& other) noexcept { std::swap(m_block, other.m_block); }
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    size_t size() const { return m_block ? m_block->size : 0; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return m_block ? m_block->capacity : 0; }
    T* data() { return m_block ? Values(m_block) : nullptr; }
    const T* data() const { return m_block ? Values(m_block) : nullptr; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }

    // Keeps the block, as a vector keeps its capacity (a layout refills the list).
    void clear()
    {
        if (m_block) m_block->size = 0;
    }
    void reserve(size_t n)
    {
        if (n > capacity()) Grow(n);
    }
    void push_back(const T& value)
    {
        const size_t n = size();
        if (n == capacity()) {
            const T copy = value;   // the value may live in this list
            // Capacity runs 4, 8, 16: the fifth value added one at a time makes a block for 8.
            Grow(std::max<size_t>(4, n * 2));
            Values(m_block)[n] = copy;
        } else {
            Values(m_block)[n] = value;
        }
        m_block->size = static_cast<uint32_t>(n + 1);
    }
    // The list must hold a value; an empty one may have no header to write.
    void pop_back() { --m_block->size; }
    void resize(size_t n, const T& value = T())
    {
        const size_t old = size();
        // Past this test the header exists: growing reserves room for at least one value, and
        // shrinking means values were held.
        if (n == old) return;
        reserve(n);
        if (n > old) std::fill(data() + old, data() + n, value);
        m_block->size = static_cast<uint32_t>(n);
    }
    template <class It>
    void assign(It first, It last)
    {
        const size_t n = static_cast<size_t>(std::distance(first, last));
        clear();
        // An empty range leaves before the header is touched, since the list may have no block.
        if (n == 0) return;
        reserve(n);
        std::copy(first, last, data());
        m_block->size = static_cast<uint32_t>(n);
    }
    T* erase(const T* first, const T* last)
    {
        if (first == last) return data() + (first - data());
        T* to = data() + (first - data());
        // Erasing indexes 1 and 2 of five values copies 3 and 4 down to 1 and 2, leaves size 3 and
        // returns index 1.
        T* tail = std::copy(data() + (last - data()), end(), to);
        m_block->size = static_cast<uint32_t>(tail - data());
        return to;
    }
    T* erase(const T* at) { return erase(at, at + 1); }
    T* insert(const T* at, const T& value)
    {
        // Kept as an index because push_back may replace the block. Inserting X at 1 in A, B, C
        // first gives A, B, C, X, which the rotation turns into A, X, B, C.
        const size_t index = static_cast<size_t>(at - data());
        push_back(value);
        std::rotate(data() + index, end() - 1, end());
        return data() + index;
    }

    friend bool operator==(const CCompactList& a, const CCompactList& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
    friend bool operator==(const CCompactList& a, const std::vector<T>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

private:
    struct Block {
        uint32_t size;
        uint32_t capacity;
    };
    static_assert(sizeof(Block) == 8);
    static T* Values(Block* block) { return reinterpret_cast<T*>(block + 1); }
    static const T* Values(const Block* block) { return reinterpret_cast<const T*>(block + 1); }

    // n must be at least the current size. The new block is allocated before the old one is freed,
    // so a failed allocation leaves the list as it was.
    void Grow(size_t n)
    {
        if (n > UINT32_MAX) throw std::length_error("CCompactList");
        auto* block = static_cast<Block*>(::operator new(sizeof(Block) + n * sizeof(T)));
        const size_t count = size();
        if (count) std::memcpy(static_cast<void*>(Values(block)), data(), count * sizeof(T));
        block->size = static_cast<uint32_t>(count);
        block->capacity = static_cast<uint32_t>(n);
        ::operator delete(m_block);
        m_block = block;
    }

    Block* m_block = nullptr;
};
