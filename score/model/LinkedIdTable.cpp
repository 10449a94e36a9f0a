#include "score/model/LinkedIdTable.h"

#include "platform/core/ObjectPool.h"
#include "score/model/ScoreObject.h"

namespace {

// A block of this many words: from the score objects' pool, next to the objects that own the
// tables (plain heap under sanitizers, as the objects).
DWORD* AllocateWords(size_t words)
{
    if constexpr (CObjectPool::IsEnabled()) return static_cast<DWORD*>(CScoreObject::Pool().Allocate(words * sizeof(DWORD)));
    return static_cast<DWORD*>(::operator new(words * sizeof(DWORD)));
}

void FreeWords(DWORD* block, size_t words) noexcept
{
    if constexpr (CObjectPool::IsEnabled()) {
        CScoreObject::Pool().Free(block, words * sizeof(DWORD));
    } else {
        (void)words;
        ::operator delete(block);
    }
}

} // namespace

DWORD* CLinkedIdTable::NewBlock(size_t words) { return AllocateWords(words); }

CLinkedIdTable::CLinkedIdTable(std::initializer_list<CIdRow> rows)
{
    resize(rows.size());
    size_t r = 0;
    for (const CIdRow& row : rows) (*this)[r++] = row;
}

CLinkedIdTable& CLinkedIdTable::operator=(const CLinkedIdTable& other)
{
    if (this != &other) {
        CLinkedIdTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void CLinkedIdTable::CopyFrom(const CLinkedIdTable& other)
{
    if (other.m_rows == 0) return;
    const size_t ids = other.IdCount();
    Reallocate(other.m_rows, ids);
    std::copy(other.Block(), other.Block() + other.m_rows + ids, Block());
}

void CLinkedIdTable::Free() noexcept
{
    if (DWORD* block = Block()) FreeWords(block, m_rows + m_capacity);
    SetBlock(nullptr);
    m_rows = 0;
    m_capacity = 0;
}

void CLinkedIdTable::Reallocate(size_t rows, size_t ids)
{
    if (ids > kMaxRows * CIdRow::kMaxSize) throw std::length_error("CLinkedIdTable");
    // Whole 8-byte units (the pool's grain); a table's first block leaves room for a few ids.
    size_t words = (rows + ids + 1) & ~size_t{1};
    if (!Block()) words = std::max(words, kFirstBlockWords);
    DWORD* block = AllocateWords(words);
    // The rows kept (at most the new count) and their ids; rows added start empty.
    const size_t kept = std::min<size_t>(rows, m_rows);
    size_t keptIds = 0;
    if (DWORD* old = Block()) {
        keptIds = Offset(kept);
        std::copy(old, old + kept, block);
        std::copy(old + m_rows, old + m_rows + keptIds, block + rows);
        FreeWords(old, m_rows + m_capacity);
    }
    std::fill(block + kept, block + rows, DWORD{0});
    SetBlock(block);
    m_rows = static_cast<uint32_t>(rows) & 7u;
    m_capacity = static_cast<uint32_t>(words - rows) & 0x1FFFFFFFu;
}

void CLinkedIdTable::resize(size_t rows, size_t idRoom)
{
    if (rows > kMaxRows) throw std::length_error("CLinkedIdTable");
    if (rows == m_rows) return;
    if (rows == 0) {
        Free();
        return;
    }
    DWORD* block = Block();
    if (!block) {
        Reallocate(rows, std::min(idRoom, kMaxRows * CIdRow::kMaxSize));
        return;
    }
    const size_t words = m_rows + m_capacity;
    if (rows < m_rows) {
        // The dropped rows' ids stand last: the kept ids move down over the dropped sizes.
        const size_t keptIds = Offset(rows);
        std::copy(block + m_rows, block + m_rows + keptIds, block + rows);
    } else {
        const size_t ids = IdCount();
        if (rows + ids > words) {
            Reallocate(rows, ids);
            return;
        }
        std::copy_backward(block + m_rows, block + m_rows + ids, block + rows + ids);
        std::fill(block + m_rows, block + rows, DWORD{0});
    }
    m_rows = static_cast<uint32_t>(rows) & 7u;
    m_capacity = static_cast<uint32_t>(words - rows) & 0x1FFFFFFFu;
}

void CLinkedIdTable::LayOutBlock(std::initializer_list<uint32_t> sizes, size_t idRoom)
{
    if (m_rows != 0 || sizes.size() == 0) return;
    if (sizes.size() > kMaxRows) throw std::length_error("CLinkedIdTable");
    size_t ids = 0;
    for (const uint32_t n : sizes) {
        if (n > CIdRow::kMaxSize) throw std::length_error("CIdRow");
        ids += n;
    }
    // The block resize(rows, idRoom) takes, or the one the rows' growth past it moves to.
    const size_t rows = sizes.size();
    const size_t room = std::max(ids, std::min(idRoom, kMaxRows * CIdRow::kMaxSize));
    if (Block()) {
        Reallocate(rows, room);
    } else {
        // A new table (every object's at a load): its first block made here, as Reallocate
        // would make it, without moving ids that are not there.
        const size_t words = std::max((rows + room + 1) & ~size_t{1}, kFirstBlockWords);
        SetBlock(AllocateWords(words));
        m_rows = static_cast<uint32_t>(rows) & 7u;
        m_capacity = static_cast<uint32_t>(words - rows) & 0x1FFFFFFFu;
    }
    DWORD* block = Block();
    // A first block (at least kFirstBlockWords) that the rows fill no further is cleared whole,
    // in a few stores rather than a call.
    if (rows + ids <= kFirstBlockWords && size_t{m_rows} + m_capacity >= kFirstBlockWords) std::fill_n(block, kFirstBlockWords, DWORD{0});
    else std::fill(block + rows, block + rows + ids, DWORD{0});
    std::copy(sizes.begin(), sizes.end(), block);
}

void CLinkedIdTable::assign(size_t rows, const CIdRow& row)
{
    resize(0);
    resize(rows);
    for (size_t r = 0; r < rows; ++r) (*this)[r] = row;
}

void CLinkedIdTable::ResizeRowMoving(size_t row, size_t n, DWORD value, bool spare)
{
    if (n > CIdRow::kMaxSize) throw std::length_error("CIdRow");
    const size_t size = RowSize(row);
    if (n == size) return;
    const size_t ids = IdCount();
    if (n > size && ids + (n - size) > m_capacity) Reallocate(m_rows, std::min(ids + (n - size) + (spare ? ids / 2 : 0), kMaxRows * CIdRow::kMaxSize));
    DWORD* block = Block();
    DWORD* start = block + m_rows + Offset(row);
    DWORD* tail = start + size;          // the ids of the later rows
    DWORD* tailEnd = block + m_rows + ids;
    if (n > size) {
        std::copy_backward(tail, tailEnd, tailEnd + (n - size));
        std::fill(start + size, start + n, value);
    } else {
        std::copy(tail, tailEnd, start + n);
    }
    block[row] = static_cast<DWORD>(n);
}
