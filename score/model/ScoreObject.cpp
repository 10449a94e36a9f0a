#include "score/model/ScoreObject.h"

#include "score/model/QsnFactory.h"

#include <algorithm>

CString TagToString(DWORD tag)
{
    char letters[5] = {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                       static_cast<char>(tag), '\0'};
    return CString(letters, 4);
}

CScoreObject::CScoreObject(DWORD tag, DWORD id) : m_tag(tag), m_id(id) {}

CScoreObject::~CScoreObject() = default;

CMidiSyncObject* CScoreObject::Unlink() { return CScoreSyncObject::Unlink(); }

void CScoreObject::Read(CQsnReadStream&) {}

void CScoreObject::ResolveLink(CLinkCandidate&) {}

bool CScoreObject::PruneIfEmpty(CScoreObjectList*) { return false; }

void CScoreObject::AfterLoad() {}

void CScoreObject::CollectObjects(CScoreObjectList& list) { list.push_back(this); }

void CScoreObject::LinkChildren(CScoreIdMap& map)
{
    // Containers come before their contents in the kind order, so an object may take only objects
    // of a later kind: ownership then never runs in a circle, whatever ids a damaged file holds.
    // Objects of its own or an earlier kind are offered as plain links.
    const int rank = KindOrderOfTag(GetTag());
    // ResolveLink may not change the table while it is walked; iterate over a copy of each row.
    for (size_t r = 0; r < m_linkedIds.size(); ++r) {
        const std::vector<DWORD> row = m_linkedIds[r];
        for (DWORD id : row) {
            const auto it = map.find(id);
            if (it == map.end() || !it->second.Get()) continue;
            if (KindOrderOfTag(it->second->GetTag()) > rank) {
                ResolveLink(it->second);
            } else {
                CLinkCandidate linkOnly(it->second.Get());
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

bool HasRepeatedId(const std::vector<DWORD>& ids)
{
    std::vector<DWORD> sorted;
    sorted.reserve(ids.size());
    for (DWORD id : ids)
        if (id != 0) sorted.push_back(id);
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

int CIdIndex::Find(const std::vector<DWORD>& ids, DWORD id)
{
    if (!m_built) {
        m_index.clear();
        for (size_t i = 0; i < ids.size(); ++i) m_index.emplace(ids[i], static_cast<int>(i));
        m_built = true;
    }
    const auto it = m_index.find(id);
    return it == m_index.end() ? -1 : it->second;
}
