// CScoreObject: the base of every object of a score (score root, parts, bars, staves, measure
// cells, elements and the data objects of spanning elements). It carries the kind tag, the object
// id, the selection, highlight and mark flags, the link to the MIDI counterpart, and the table of
// linked ids that a record lists and that is resolved once after loading.
#pragma once

#include "score/model/ScoreTags.h"
#include "score/model/SyncObject.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CQsnReadStream;
class CScoreObject;

// Objects seen, not owned (what CollectObjects lists).
using CScoreObjectList = std::vector<CScoreObject*>;
// Objects owned: what the record factory makes.
using CScoreObjectOwners = std::vector<std::unique_ptr<CScoreObject>>;

// Hands an owned object on as its class T; null, the object freed, when it is not one.
template <class T>
std::unique_ptr<T> OwnerAs(std::unique_ptr<CScoreObject> object)
{
    T* typed = dynamic_cast<T*>(object.get());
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
        if (!IsFree() || !dynamic_cast<T*>(m_object)) return nullptr;
        return OwnerAs<T>(Take());
    }

private:
    CScoreObject* m_object;
    std::unique_ptr<CScoreObject>* m_owner = nullptr;
};

// Object id -> the loaded object offered for it; built once per load.
using CScoreIdMap = std::unordered_map<DWORD, CLinkCandidate>;

// Whether a list of ids names one object twice (id 0 names nothing and may repeat).
bool HasRepeatedId(const std::vector<DWORD>& ids);

// The first index of every id of a list, built once so that a load looks ids up in constant time
// (a list may hold 65535 ids).
class CIdIndex {
public:
    // -1 when the id is not in the list; the index is built from the list on first use.
    int Find(const std::vector<DWORD>& ids, DWORD id);
    void Clear() { m_index.clear(); m_built = false; }

private:
    std::unordered_map<DWORD, int> m_index;
    bool m_built = false;
};

class CScoreObject : public CScoreSyncObject {
public:
    CScoreObject(DWORD tag, DWORD id);
    ~CScoreObject() override;

    DWORD GetTag() const { return m_tag; }
    DWORD GetId() const { return m_id; }
    void SetId(DWORD id) { m_id = id; }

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
    std::vector<std::vector<DWORD>>& LinkedIds() { return m_linkedIds; }
    const std::vector<std::vector<DWORD>>& LinkedIds() const { return m_linkedIds; }

protected:
    BYTE m_selected = 0;
    BYTE m_highlighted = 0;
    BYTE m_marked = 0;

private:
    const DWORD m_tag;
    DWORD m_id;
    std::vector<std::vector<DWORD>> m_linkedIds;
};
