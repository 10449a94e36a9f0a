// CScoreObject: the base of every object of a score (score root, parts, bars, staves, measure
// cells, elements and the data objects of spanning elements). It carries the kind tag, the object
// id, the selection, highlight and mark flags, the link to the MIDI counterpart, and the table of
// linked ids that a record lists and that is resolved once after loading.
#pragma once

#include "score/model/CompactList.h"
#include "score/model/KindCast.h"
#include "score/model/LinkedIdTable.h"
#include "score/model/ScoreTags.h"
#include "score/model/SyncObject.h"
#include "platform/core/HugePages.h"

#include <initializer_list>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

class CObjectPool;
class CQsnReadStream;
class CScoreObject;

// Objects seen, not owned (what CollectObjects lists; a load lists all of its objects: a large
// list is mapped as huge pages).
using CScoreObjectList = std::vector<CScoreObject*, CHugePageAllocator<CScoreObject*>>;
// Objects owned: what the record factory makes (a load's list holds hundreds of thousands: a
// large one is mapped as huge pages).
using CScoreObjectOwners = std::vector<std::unique_ptr<CScoreObject>, CHugePageAllocator<std::unique_ptr<CScoreObject>>>;

// Memory from the score objects' pool (plain heap under sanitizers) for the lists that objects of a
// score keep beside them, such as a stem's notes: a load makes one per stem, and the pool gives
// them out in a few instructions, next to their objects, where malloc takes a hundred or more.
void* AllocateScoreBlock(std::size_t size);
void FreeScoreBlock(void* p, std::size_t size) noexcept;

template <class T>
struct CScorePoolAllocator {
    using value_type = T;

    CScorePoolAllocator() = default;
    template <class U>
    CScorePoolAllocator(const CScorePoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n) { return static_cast<T*>(AllocateScoreBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeScoreBlock(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const CScorePoolAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Hands an owned object on as its class T; null, the object freed, when it is not one.
template <class T>
std::unique_ptr<T> OwnerAs(std::unique_ptr<CScoreObject> object)
{
    T* typed = ExactCast<T>(object.get());
    if (!typed) return nullptr;
    object.release();   // now held by the returned pointer
    return std::unique_ptr<T>(typed);
}

// A loaded object as LinkChildren offers it to the objects whose linked-id tables name it. The
// load's list owns the object until one of them takes it: that one becomes its only owner, and
// later offers still show the object but can no longer give it away.
class CLinkCandidate {
public:
    // An object waiting in a load's list, which must not grow or shrink while it is on offer.
    explicit CLinkCandidate(std::unique_ptr<CScoreObject>& owner) : m_object(owner.get()), m_owner(&owner) {}
    // An object that can be linked to but not taken.
    explicit CLinkCandidate(CScoreObject* object) : m_object(object) {}
    // The object a load's list held at the owner slot when it was listed: it stays on offer (to be
    // linked to) after another object took it from the slot.
    CLinkCandidate(CScoreObject* object, std::unique_ptr<CScoreObject>& owner) : m_object(object), m_owner(&owner) {}

    CScoreObject* Get() const { return m_object; }
    CScoreObject* operator->() const { return m_object; }
    // Whether no owner has taken the object yet.
    bool IsFree() const { return m_owner && *m_owner; }
    // Makes the caller the object's owner; null when it is not free (nothing changes then).
    std::unique_ptr<CScoreObject> Take() { return IsFree() ? std::move(*m_owner) : nullptr; }
    // Takes the object only when it is free and of class T.
    template <class T>
    std::unique_ptr<T> TakeAs()
    {
        T* typed = IsFree() ? ExactCast<T>(m_object) : nullptr;
        if (!typed) return nullptr;
        Take().release();   // now held by the returned pointer
        return std::unique_ptr<T>(typed);
    }

private:
    CScoreObject* m_object;
    std::unique_ptr<CScoreObject>* m_owner = nullptr;
};

// Object id -> the loaded object offered for it; built once per load. A flat table with open
// addressing: an id is found in one or two probes, and no entry is allocated on its own.
class CScoreIdMap {
public:
    CScoreIdMap() = default;
    CScoreIdMap(std::initializer_list<std::pair<DWORD, CLinkCandidate>> entries);

    // A load's table over its own lists: an id's entry is an index into both, where objects[i]
    // is what owners[i] held when the entry was added. No candidate is stored per id, which
    // halves the load's largest table; neither list may move or shrink while the table is used,
    // and only AssignIndex adds entries. Room for count ids is made at once.
    void UseLoadLists(CScoreObject* const* objects, std::unique_ptr<CScoreObject>* owners, size_t count);
    // Adds the id with the index, or gives an id already there the new index.
    void AssignIndex(DWORD id, size_t index)
    {
        if (4 * (m_indexed + 1) > 3 * m_slots.size()) reserve(m_indexed + 1);
        Slot& slot = SlotFor(id);
        if (slot.entry == 0) {
            slot.id = id;
            ++m_indexed;
        }
        slot.entry = static_cast<uint32_t>(index + 1);
    }
    // Adds the entry, or gives an id already there the new candidate.
    void insert_or_assign(DWORD id, const CLinkCandidate& candidate)
    {
        // A load reserves room for all its objects first: only a table without room grows here.
        if (4 * (m_entries.size() + 1) > 3 * m_slots.size()) reserve(m_entries.size() + 1);
        Slot& slot = SlotFor(id);
        if (slot.entry != 0) {
            m_entries[slot.entry - 1] = candidate;
            return;
        }
        m_entries.push_back(candidate);
        slot.id = id;
        slot.entry = static_cast<uint32_t>(m_entries.size());
    }
    // The candidate of the id; null when the id is not in the map. Inline: a load asks once per
    // linked id. A table over a load's lists answers with a candidate made for the call, valid
    // until the next Find.
    CLinkCandidate* Find(DWORD id)
    {
        if (size() == 0) return nullptr;
        const Slot& slot = SlotFor(id);
        if (slot.entry == 0) return nullptr;
        if (!m_owners) return &m_entries[slot.entry - 1];
        m_found = CLinkCandidate(m_objects[slot.entry - 1], m_owners[slot.entry - 1]);
        return &m_found;
    }
    size_t size() const { return m_owners ? m_indexed : m_entries.size(); }
    void clear();
    // Makes room for n entries at once.
    void reserve(size_t n);

private:
    // An id and the place of its candidate in the entries plus one (0: a free slot). The slots
    // stay small, since a load's table has room for a third more ids than it holds; the
    // candidates lie in the entries, one per id.
    struct Slot {
        DWORD id = 0;
        uint32_t entry = 0;
    };
    // The slot holding the id, or the free slot where it would go (the table is never full).
    Slot& SlotFor(DWORD id)
    {
        // Ids come from a counter, so the ids of a load are mostly consecutive: below the table's
        // size an id is its own slot, and a load walks the table in order instead of at random.
        // The bits above the table's size are spread by Fibonacci hashing, so ids that differ
        // only there (as a damaged file may hold) do not pile up in one run of slots.
        const size_t high = static_cast<size_t>(id) >> m_shift;
        size_t i = (static_cast<size_t>(id) + high * 0x9E3779B97F4A7C15ull) & m_mask;
        while (m_slots[i].entry != 0 && m_slots[i].id != id) i = (i + 1) & m_mask;
        return m_slots[i];
    }
    void Rehash(size_t slots);

    // A power of two in size, at most three quarters used; a large score's table faults in as
    // huge pages.
    std::vector<Slot, CHugePageAllocator<Slot>> m_slots;
    std::vector<CLinkCandidate, CHugePageAllocator<CLinkCandidate>> m_entries;
    // The slot count less one, and its power of two, kept beside the table for SlotFor.
    size_t m_mask = 0;
    int m_shift = 0;
    // A table over a load's lists (UseLoadLists): the lists, the ids held, and the candidate Find
    // answers with.
    CScoreObject* const* m_objects = nullptr;
    std::unique_ptr<CScoreObject>* m_owners = nullptr;
    size_t m_indexed = 0;
    CLinkCandidate m_found{static_cast<CScoreObject*>(nullptr)};
};

// Whether a list of ids names one object twice (id 0 names nothing and may repeat).
bool HasRepeatedIdInLongList(std::span<const DWORD> ids);
inline bool HasRepeatedId(std::span<const DWORD> ids)
{
    // Short lists (what most records hold, checked at every load) are compared pairwise here,
    // without a sorted copy and without a call.
    if (ids.size() > 16) return HasRepeatedIdInLongList(ids);
    for (size_t i = 0; i < ids.size(); ++i)
        for (size_t k = i + 1; ids[i] != 0 && k < ids.size(); ++k)
            if (ids[k] == ids[i]) return true;
    return false;
}

// The first index of every id of a list, so that a load looks ids up in logarithmic time (a list
// may hold 65535 ids). Short lists are searched in place and build nothing.
class CIdIndex {
public:
    // -1 when the id is not in the list; the index of a long list is built on first use. Inline
    // for a short list, what a load asks about most.
    int Find(std::span<const DWORD> ids, DWORD id)
    {
        if (ids.size() > kScanLimit) return FindIndexed(ids, id);
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == id) return static_cast<int>(i);
        return -1;
    }
    // Frees the index (the list may change after this).
    void Clear() { CCompactList<Entry>().swap(m_index); }

private:
    static constexpr size_t kScanLimit = 16;
    int FindIndexed(std::span<const DWORD> ids, DWORD id);
    struct Entry {
        DWORD id;
        int index;
        bool operator<(const Entry& other) const { return id != other.id ? id < other.id : index < other.index; }
    };
    // (id, index) pairs sorted by id, then index; empty until a long list is searched. Stems and
    // measures carry one each, almost always empty: it takes one pointer.
    CCompactList<Entry> m_index;
};

class CScoreObject : public CScoreSyncObject {
public:
    CScoreObject(DWORD tag, DWORD id);
    ~CScoreObject() override;

    // Score objects come from the score objects' pool (plain heap under sanitizers); the virtual
    // destructor passes the size of the object's own class.
    static CObjectPool& Pool();
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    DWORD GetTag() const { return m_tag; }
    // The place of the tag in the kind order (KindOrderOfTag), fixed with the tag.
    int GetKindRank() const { return m_kindRank; }
    DWORD GetId() const { return m_id; }
    void SetId(DWORD id)
    {
        m_id = id;
        IdChanged();
    }

    CMidiSyncObject* Unlink() override;
    virtual int GetKindValue() const { return 0; }
    virtual BOOL IsSelected() const { return m_selected; }
    virtual void Select() { m_selected = 1; }
    virtual void Deselect() { m_selected = 0; }
    virtual BOOL IsHighlighted() const { return m_highlighted; }
    virtual void Highlight() { m_highlighted = 1; }
    virtual void Unhighlight() { m_highlighted = 0; }
    virtual BOOL IsMarked() const { return m_marked; }
    virtual void SetMarked(BOOL flag) { m_marked = flag ? 1 : 0; }
    virtual void MarkSelected() { m_marked = m_selected; }
    // Reads the record body; the frame around it belongs to the load driver.
    virtual void Read(CQsnReadStream& stream);
    // Offered every loaded object whose id stands in this object's linked-id table. A container
    // that holds the candidate takes it (CLinkCandidate::Take), which succeeds for one taker only:
    // every object has one owner, whatever ids a damaged file repeats. Objects of the same or an
    // earlier kind (KindOrderOfTag) are offered as links that cannot be taken, so ownership never
    // forms a circle. A taken object is kept
    // until the load ends; other links only point to it.
    virtual void ResolveLink(CLinkCandidate& candidate);
    // Called once per loaded object after AfterLoad; an object with nothing to hold removes itself
    // from the model and answers true.
    virtual bool PruneIfEmpty(CScoreObjectList* list);
    virtual void AfterLoad();
    // Appends this object (containers: everything they own) to the list.
    virtual void CollectObjects(CScoreObjectList& list);

    // Resolves the linked-id table through the id map (ids the map lacks are skipped).
    void LinkChildren(CScoreIdMap& map);
    bool HasLinkedId(size_t row, DWORD id) const;

    // The linked-id table that Read fills: one row per kind of link.
    CLinkedIdTable& LinkedIds() { return m_linkedIds; }
    const CLinkedIdTable& LinkedIds() const { return m_linkedIds; }

protected:
    // After SetId: a kind that its owners look up by id tells them.
    virtual void IdChanged() {}

    // The flags share one byte with the kind rank beside them: every object of a score has them.
    BYTE m_selected : 1 = 0;
    BYTE m_highlighted : 1 = 0;
    BYTE m_marked : 1 = 0;
    // The hidden flag of an element (CChunk), kept here where a spare bit costs nothing.
    BYTE m_chunkHidden : 1 = 0;
    // Set by a class whose ResolveLink is final and does nothing: LinkChildren then skips the
    // object's table without looking its ids up.
    BYTE m_takesNoLinks : 1 = 0;

private:
    const BYTE m_kindRank;   // a load compares ranks once per link
    const DWORD m_tag;
    DWORD m_id;
    CLinkedIdTable m_linkedIds;
};
