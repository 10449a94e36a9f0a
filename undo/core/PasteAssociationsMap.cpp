/*
 * Keeps two lookups for a paste: source id to pasted object, and source measure id to pasted
 * measures ordered by start position.
 */
#include "undo/core/PasteAssociationsMap.h"

#include <iterator>

namespace {
constexpr DWORD TAG_MEASURE = 0x6D656173;   // 'meas'
}

CScoreObject* CPasteAssociationsMap::Add(DWORD sourceId, CScoreObject* pasted, DWORD pastedTag)
{
    if (pastedTag == TAG_MEASURE) return pasted;
    // With nothing to enter, an earlier association of the id is still answered.
    if (!pasted) return Find(sourceId);
    // try_emplace leaves an existing entry alone, so a second object for the same id gets the
    // first one back.
    return m_objects.try_emplace(sourceId, pasted).first->second;
}

CScoreObject* CPasteAssociationsMap::Find(DWORD sourceId) const
{
    const auto it = m_objects.find(sourceId);
    return it != m_objects.end() ? it->second : nullptr;
}

void CPasteAssociationsMap::AddMeasure(DWORD sourceMeasureId, LONG position, CMeasure* pastedMeasure)
{
    m_measures[sourceMeasureId][position] = pastedMeasure;
}

CMeasure* CPasteAssociationsMap::FindMeasure(DWORD sourceMeasureId, LONG position) const
{
    const auto outer = m_measures.find(sourceMeasureId);
    if (outer == m_measures.end()) return nullptr;
    const auto& byPosition = outer->second;
    // Finds the first entry past the position, then steps back one: with entries at 0 and 480,
    // position 300 gives the one at 0 and 480 gives its own.
    auto it = byPosition.upper_bound(position);
    if (it == byPosition.begin()) return nullptr;
    return std::prev(it)->second;
}

void CPasteAssociationsMap::Clear()
{
    m_objects.clear();
    m_measures.clear();
}
