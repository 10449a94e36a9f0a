/*
 * Gathers one staff's measures across a line, derives the strip's vertical range and spacing from
 * them, and keeps index lists of the pooled records that belong to the strip. The measures are
 * added left to right first, then the range is normalised, and group boundaries are marked once
 * the neighbouring staves are known. Records are held by index and reached through their pools:
 * adopting writes the back pointer and the list entry together, and releasing hands the records
 * back and marks the lists unbuilt.
 */
#include "render/layout/LineStaff.h"

#include "platform/core/Saturate.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"

#include <algorithm>
#include <climits>

namespace {

// Removes every occurrence and keeps the order of the rest; an index that is not in the list
// changes nothing.
void Erase(std::vector<int>& list, int index)
{
    list.erase(std::remove(list.begin(), list.end(), index), list.end());
}

// The staff's own group bits with the barline member bit always set.
DWORD OwnGroupFlags(const CStaff* staff) { return (staff ? staff->GetGroupingFlags() : 0) | CStaff::GROUP_BARLINE; }

} // namespace

CLineStaff::CLineStaff(CStaff* staff, CPageLine* line, CScreenItemPool* items, CLinkPointPool* points,
                       CCurveItemPool* velocityItems, CCurveItemPool* tempoItems)
    : m_itemPool(items), m_linkPool(points), m_velocityPool(velocityItems), m_tempoPool(tempoItems), m_staff(staff),
      m_line(line), m_groupFlags(OwnGroupFlags(staff))
{
}

// The pools are borrowed, not owned, so they must still exist when a line staff is destroyed.
CLineStaff::~CLineStaff() { ReleaseRecords(); }

void CLineStaff::AddMeasure(CMeasure* measure)
{
    // A null measure is stored too, so that a position in the list stays the bar's position in the
    // line.
    m_measures.push_back(measure);
    if (!measure) return;
    const int first = measure->GetParam(CMeasure::PARAM_FIRST_LINE);
    const int lines = measure->GetParam(CMeasure::PARAM_LINE_COUNT);   // 0..32
    // Neighbouring lines lie two positions apart: five lines from 0x8000 give 0x8000 + 10 - 2 =
    // 0x8008.
    const int top = SaturateToInt(static_cast<long long>(first) + 2LL * lines - 2);
    if (m_measures.size() == 1) {
        m_lineSpacing = std::max(1, measure->GetParam(CMeasure::PARAM_STAFF_SPACE));
        m_spaceAbove = measure->GetParam(CMeasure::PARAM_SPACE_ABOVE);
        m_spaceBelow = measure->GetParam(CMeasure::PARAM_SPACE_BELOW);
        // The first measure replaces the default middle position; widening from the default
        // instead would force 0x8004 into every range.
        m_topLine = top;
        m_bottomLine = first;
    }
    measure->SetMinimumGap(m_lineSpacing);
    m_topLine = std::max(m_topLine, top);
    m_bottomLine = std::min(m_bottomLine, first);
}

void CLineStaff::NormaliseRange()
{
    // A difference of 4 is three lines, so four lines (6) keep their own range. The replacement
    // also moves the strip to 0x8000..0x8008, centred on kMiddleLinePosition.
    if (static_cast<long long>(m_topLine) - m_bottomLine <= 4) {
        m_topLine = 0x8008;
        m_bottomLine = 0x8000;
    }
}

int CLineStaff::GetStaffHeight() const
{
    // Two positions make one line gap, hence the halving: 0x8000..0x8008 with spacing 10 gives 8 *
    // 10 / 2 = 40. The product is formed in 64 bits and saturated at the end.
    return SaturateToInt((static_cast<long long>(m_topLine) - m_bottomLine) * m_lineSpacing / 2);
}

int CLineStaff::GetStaffIndex() const { return m_staff ? m_staff->GetIndex() : -1; }
int CLineStaff::GetMainIndex() const { return m_staff ? m_staff->GetMainIndex() : -1; }
bool CLineStaff::IsOssia() const { return m_staff && m_staff->GetKind() != 0; }
bool CLineStaff::IsTablature() const { return m_staff && m_staff->IsTablature(); }

CMeasure* CLineStaff::GetMeasure(int i) const
{
    return i >= 0 && i < GetMeasureCount() ? m_measures[static_cast<size_t>(i)] : nullptr;
}

// Only groups the staff belongs to are looked at, and bits are only added. Example: staff 1
// carries a start mark but is hidden, staff 0 is shown above staff 2. The walk from 2 meets the
// mark on 1 before it reaches 0, so staff 2 takes the start.
void CLineStaff::MarkGroupBoundaries(const CStaff* above, const CStaff* below)
{
    static constexpr DWORD kMembers[3] = {CStaff::GROUP_BARLINE, CStaff::GROUP_BRACKET, CStaff::GROUP_GRAND};
    for (const DWORD member : kMembers) {
        if (!(m_groupFlags & member)) continue;
        const DWORD start = member << 1;
        const DWORD end = member << 2;
        // Walks from this staff toward a neighbour: the bit is set when a staff on the way carries
        // it, or when the walk runs out of staves, and stays clear when the shown neighbour comes
        // first.
        auto walk = [](const CStaff* from, const CStaff* neighbour, DWORD bit, bool upward) {
            for (const CStaff* s = from; s; s = upward ? s->GetPrevStaff() : s->GetNextStaff()) {
                // The neighbour is tested before its bits, because a mark on a shown staff belongs
                // to that staff and must not be taken over here.
                if (s == neighbour) return false;
                if (s->GetGroupingFlags() & bit) return true;
            }
            return true;
        };
        if (!(m_groupFlags & start) && (!above || walk(m_staff, above, start, true))) m_groupFlags |= start;
        if (!(m_groupFlags & end) && (!below || walk(m_staff, below, end, false))) m_groupFlags |= end;
    }
}

void CLineStaff::AdoptScreenItem(int index)
{
    CScreenItem* item = m_itemPool ? m_itemPool->Get(index) : nullptr;
    if (!item) return;
    item->lineStaff = this;
    // Each item lands in exactly one list; an item with both flags counts as a lyric.
    if (item->flags & ITEM_LYRIC) m_lyricItems.push_back(index);
    else if (item->flags & ITEM_BARLINE) m_barlineItems.push_back(index);
    else m_plainItems.push_back(index);
}

void CLineStaff::AdoptLinkPoint(int index)
{
    CLinkPoint* point = m_linkPool ? m_linkPool->Get(index) : nullptr;
    if (!point) return;
    point->lineStaff = this;
    m_linkPoints.push_back(index);
}

void CLineStaff::AdoptCurveItem(bool tempo, int index)
{
    CCurveItemPool* pool = tempo ? m_tempoPool : m_velocityPool;
    CCurveItem* item = pool ? pool->Get(index) : nullptr;
    if (!item) return;
    item->lineStaff = this;
    (tempo ? m_tempoItems : m_velocityItems).push_back(index);
}

void CLineStaff::RemoveScreenItem(int index)
{
    Erase(m_plainItems, index);
    Erase(m_barlineItems, index);
    Erase(m_lyricItems, index);
}

void CLineStaff::RemoveLinkPoint(int index) { Erase(m_linkPoints, index); }

// The two pools number their records separately, so the pool pointer decides which list the index
// refers to.
void CLineStaff::RemoveCurveItem(const CCurveItemPool* pool, int index)
{
    if (pool == m_velocityPool) Erase(m_velocityItems, index);
    if (pool == m_tempoPool) Erase(m_tempoItems, index);
}

void CLineStaff::ReleaseRecords()
{
    // Each release clears the record's line staff first, so the lists are not touched meanwhile.
    if (m_itemPool)
        for (std::vector<int>* list : {&m_plainItems, &m_barlineItems, &m_lyricItems})
            for (int index : *list) m_itemPool->Release(index);
    m_plainItems.clear();
    m_barlineItems.clear();
    m_lyricItems.clear();
    if (m_linkPool)
        for (int index : m_linkPoints) m_linkPool->Release(index);
    m_linkPoints.clear();
    if (m_velocityPool)
        for (int index : m_velocityItems) m_velocityPool->Release(index);
    m_velocityItems.clear();
    if (m_tempoPool)
        for (int index : m_tempoItems) m_tempoPool->Release(index);
    m_tempoItems.clear();
    // With the flags down, the emptied lists no longer count as built.
    m_itemsBuilt = m_linkPointsBuilt = m_tempoBuilt = m_velocityBuilt = false;
    m_accelerandoCache[0] = m_accelerandoCache[1] = -1;
}
