// CScoreObject: the base of every object of a score (score root, parts, bars, staves, measure
// cells, elements and the data objects of spanning elements). It carries the kind tag, the object
// id, the selection, highlight and mark flags, the link to the MIDI counterpart, and the table of
// linked ids that a record lists and that is resolved once after loading.
#pragma once

#include "score/model/ScoreTags.h"
#include "score/model/SyncObject.h"

#include <unordered_map>
#include <vector>

class CQsnReadStream;
class CScoreObject;

// Object id -> loaded object; built once per load.
using CScoreIdMap = std::unordered_map<DWORD, CScoreObject*>;
using CScoreObjectList = std::vector<CScoreObject*>;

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
    // takes a candidate only when no other object holds it already: every object has one owner,
    // whatever ids a damaged file repeats.
    virtual void ResolveLink(CScoreObject* candidate);
    // Called once per loaded object after AfterLoad; an object with nothing to hold removes itself
    // from the model and answers true.
    virtual bool PruneIfEmpty(CScoreObjectList* list);
    virtual void AfterLoad();
    // Appends this object (containers: everything they hold) to the list.
    virtual void CollectObjects(CScoreObjectList& list);

    // Resolves the linked-id table through the id map (ids the map lacks are skipped).
    void LinkChildren(const CScoreIdMap& map);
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
