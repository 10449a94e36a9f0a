// While a score fragment is pasted, records which pasted object stands for which source object
// and which pasted measure receives a source measure's content from a given position on, so that
// pasted elements link to the pasted copies instead of the sources. Nothing here is owned.
#pragma once

#include "platform/core/Types.h"

#include <map>

class CScoreObject;
class CMeasure;

class CPasteAssociationsMap {
public:
    CPasteAssociationsMap() = default;
    virtual ~CPasteAssociationsMap() = default;

    CPasteAssociationsMap(const CPasteAssociationsMap&) = delete;
    CPasteAssociationsMap& operator=(const CPasteAssociationsMap&) = delete;

    // Enters the pasted object under the source object's id and answers the object now associated
    // with that id. The first association of an id stays. Measures ('meas') are not recorded and
    // come back as they are; a null object is not recorded either.
    template <class TObject>
    CScoreObject* Add(DWORD sourceId, TObject* pasted)
    {
        return Add(sourceId, pasted, pasted ? static_cast<DWORD>(pasted->GetTag()) : 0);
    }
    // The same, with the pasted object's kind tag given.
    CScoreObject* Add(DWORD sourceId, CScoreObject* pasted, DWORD pastedTag);
    // The pasted object entered for a source id, or null.
    CScoreObject* Find(DWORD sourceId) const;

    // Enters the measure that receives the source measure's content from the position on.
    void AddMeasure(DWORD sourceMeasureId, LONG position, CMeasure* pastedMeasure);
    // The pasted measure entered at the largest position not after the given one; null when the
    // source measure has no entry or every entry lies after the position.
    CMeasure* FindMeasure(DWORD sourceMeasureId, LONG position) const;

    void Clear();
    bool IsEmpty() const { return m_objects.empty() && m_measures.empty(); }

private:
    std::map<DWORD, CScoreObject*> m_objects;
    std::map<DWORD, std::map<LONG, CMeasure*>> m_measures;
};
