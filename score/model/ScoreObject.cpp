#include "score/model/ScoreObject.h"

#include "score/model/QsnFactory.h"
#include "platform/core/ObjectPool.h"

#include <bit>
#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <utility>

CString TagToString(DWORD tag)
{
    char letters[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                       static_cast<char>(tag), '\0'};
    return CString(letters, 4);
}

static_assert(alignof(CScoreObject) <= CObjectPool::kGranularity, "the pool's blocks are 8-byte aligned");

namespace {
// Up to 16 chunks (32 MB) stay mapped when the last score object goes, so a score opened next finds
// its pages in place.
constinit CLastingObjectPool g_objectPool(16);
}  // namespace

CObjectPool& CScoreObject::Pool() { return g_objectPool.Get(); }

void* CScoreObject::operator new(std::size_t size)
{
    if constexpr (CObjectPool::IsEnabled()) return Pool().Allocate(size);
    return ::operator new(size);
}

void CScoreObject::operator delete(void* p, std::size_t size) noexcept
{
    if constexpr (CObjectPool::IsEnabled()) {
        Pool().Free(p, size);
    } else {
        ::operator delete(p);
    }
}

void* AllocateScoreBlock(std::size_t size)
{
    if constexpr (CObjectPool::IsEnabled()) return CScoreObject::Pool().Allocate(size);
    return ::operator new(size);
}

void FreeScoreBlock(void* p, std::size_t size) noexcept
{
    if constexpr (CObjectPool::IsEnabled()) {
        CScoreObject::Pool().Free(p, size);
    } else {
        ::operator delete(p);
    }
}

CScoreObject::CScoreObject(DWORD tag, DWORD id)
    : m_kindRank(static_cast<BYTE>(KindOrderOfTag(tag))), m_tag(tag), m_id(id)
{
}

CScoreObject::~CScoreObject() = default;

CMidiSyncObject* CScoreObject::Unlink() { return CScoreSyncObject::Unlink(); }

void CScoreObject::Read(CQsnReadStream&) {}

void CScoreObject::ResolveLink(CLinkCandidate&) {}

bool CScoreObject::PruneIfEmpty(CScoreObjectList*) { return false; }

void CScoreObject::AfterLoad() {}

void CScoreObject::CollectObjects(CScoreObjectList& list) { list.push_back(this); }

void CScoreObject::LinkChildren(CScoreIdMap& map)
{
    if (m_takesNoLinks) return;
    // Containers come before their contents in the kind order, so an object may take only objects
    // of a later kind: ownership then never runs in a circle, whatever ids a damaged file holds.
    // Objects of its own or an earlier kind are offered as plain links.
    const int rank = GetKindRank();
    // ResolveLink may not change the table while it is walked: the walk goes over a copy of the
    // whole table (row sizes, then ids), taken in one piece, kept on the stack for the few words
    // that nearly every record has.
    const std::span<const DWORD> live = m_linkedIds.Words();
    const size_t rows = m_linkedIds.size();
    std::array<DWORD, 32> shortCopy;
    std::vector<DWORD> longCopy;
    const DWORD* words = shortCopy.data();
    if (live.size() <= shortCopy.size()) {
        std::copy(live.begin(), live.end(), shortCopy.begin());
    } else {
        longCopy.assign(live.begin(), live.end());
        words = longCopy.data();
    }
    const DWORD* id = words + rows;
    for (size_t r = 0; r < rows; ++r) {
        const DWORD* rowEnd = id + words[r];
        for (; id != rowEnd; ++id) {
            // Id 0 names nothing (the empty places of fixed rows, such as a note's ties).
            if (*id == 0) continue;
            CLinkCandidate* candidate = map.Find(*id);
            if (!candidate || !candidate->Get()) continue;
            if ((*candidate)->GetKindRank() > rank) {
                ResolveLink(*candidate);
            } else {
                CLinkCandidate linkOnly(candidate->Get());
                ResolveLink(linkOnly);
            }
        }
    }
}

bool CScoreObject::HasLinkedId(size_t row, DWORD id) const
{
    if (row >= m_linkedIds.size()) return false;
    const auto& ids = m_linkedIds[row];
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool HasRepeatedIdInLongList(std::span<const DWORD> ids)
{
    std::vector<DWORD> sorted;
    sorted.reserve(ids.size());
    for (DWORD id : ids)
        if (id != 0) sorted.push_back(id);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

int CIdIndex::FindIndexed(std::span<const DWORD> ids, DWORD id)
{
    if (m_index.empty()) {
        m_index.reserve(ids.size());
        for (size_t i = 0; i < ids.size(); ++i) m_index.push_back({ids[i], static_cast<int>(i)});
        // A staff's or a bar's list is mostly in id order already: it is sorted only when not.
        if (!std::is_sorted(m_index.begin(), m_index.end())) std::sort(m_index.begin(), m_index.end());
    }
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), Entry{id, -1});
    return it == m_index.end() || it->id != id ? -1 : it->index;
}

CScoreIdMap::CScoreIdMap(std::initializer_list<std::pair<DWORD, CLinkCandidate>> entries)
{
    reserve(entries.size());
    for (const auto& [id, candidate] : entries) insert_or_assign(id, candidate);
}

void CScoreIdMap::Rehash(size_t slots)
{
    std::vector<Slot, CHugePageAllocator<Slot>> old;
    old.swap(m_slots);
    m_slots.resize(slots);
    m_mask = slots - 1;
    m_shift = std::countr_zero(slots);
    for (const Slot& s : old)
        if (s.entry != 0) SlotFor(s.id) = s;
}

void CScoreIdMap::reserve(size_t n)
{
    // At most three quarters used: the ids of a load are mostly consecutive and take their own
    // slots, so a fuller table still finds nearly every id at once, and a load's table (fresh
    // memory, faulted in page by page) is half the size.
    if (4 * n <= 3 * m_slots.size()) return;   // every insert asks: answer at once while there is room
    if (n > UINT32_MAX - 1) throw std::length_error("CScoreIdMap");
    size_t slots = 16;
    while (3 * slots < 4 * n) slots *= 2;
    if (slots > m_slots.size()) Rehash(slots);
    if (!m_owners) m_entries.reserve(n);
}

void CScoreIdMap::UseLoadLists(CScoreObject* const* objects, std::unique_ptr<CScoreObject>* owners, size_t count)
{
    clear();
    if (count > UINT32_MAX - 1) throw std::length_error("CScoreIdMap");
    m_objects = objects;
    m_owners = owners;
    reserve(count);
}

void CScoreIdMap::clear()
{
    m_slots.clear();
    m_entries.clear();
    m_mask = 0;
    m_shift = 0;
    m_objects = nullptr;
    m_owners = nullptr;
    m_indexed = 0;
}
