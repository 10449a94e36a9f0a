/*
 * Assembles one line of a page from the bars placed on it and works out where its staves lie. Bars
 * are added left to right and gather a mask of the staves visible in them; BuildLineStaves then
 * turns the mask into line staves, whose spaces and heights give the line's height and each
 * staff's position. Adding bars, building and shrinking reset the stored height to 0, so
 * ComputeHeight has to run again after them.
 */
#include "render/layout/PageLine.h"

#include "platform/core/Saturate.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/BarlineChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <climits>

namespace {

// The staff at an index of the bar's grid; for a bar outside a grid, the staff of its measure.
CStaff* StaffAt(const CSystem* bar, int index)
{
    if (!bar) return nullptr;
    if (const CSystemManager* grid = bar->GetGrid(); grid && grid->GetStaff(index)) return grid->GetStaff(index);
    const CMeasure* measure = bar->GetMeasure(index);
    return measure ? measure->GetStaff() : nullptr;
}

} // namespace

CPageLine::CPageLine(CStaffHandlePool* handles) : m_handlePool(handles)
{
    m_lineStaves.reserve(10);
    m_placed.reserve(10);
}

CPageLine::~CPageLine()
{
    // Destroying the line staves returns their records, so the record pools must outlive the line.
    ReleaseStaffHandles();
    m_lineStaves.clear();
}

void CPageLine::AddSystem(CSystem* bar)
{
    if (!bar) return;
    // The line's spacings and insets come from its first bar alone; those of later bars are not
    // read.
    if (m_placed.empty()) {
        m_systemSpacing = bar->GetFavSysParam(0);
        m_leftInset = bar->GetFavSysParam(1);
        m_rightInset = bar->GetFavSysParam(2);
        m_nameOffset = bar->GetFavSysParam(3);
        m_spaceAbove = bar->GetFavSysParam(4);
    }
    m_placed.emplace_back(bar);
    const int count = bar->GetMeasureCount();
    // The mask only grows, and one visible measure is enough to show a staff in the whole line:
    // bars with visibility 1,0 and 0,1,0 give 1,1,0.
    if (static_cast<int>(m_staffMask.size()) < count) m_staffMask.resize(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i)
        if (const CMeasure* measure = bar->GetMeasure(i); measure && measure->IsVisible()) m_staffMask[static_cast<size_t>(i)] = true;
    m_height = 0;
    m_widthSum += bar->GetWidth();
}

void CPageLine::BuildLineStaves(CScreenItemPool* items, CLinkPointPool* points, CCurveItemPool* velocityItems,
                                CCurveItemPool* tempoItems)
{
    // Destroys the previous line staves and gives their records back, so pointers to them must not
    // be kept across a rebuild.
    m_lineStaves.clear();
    m_height = 0;
    CSystem* first = GetFirstSystem();
    if (!first) return;
    // A line always shows at least one staff: the part's first main staff.
    if (std::find(m_staffMask.begin(), m_staffMask.end(), true) == m_staffMask.end()) {
        for (int i = 0; i < first->GetMeasureCount(); ++i) {
            const CStaff* staff = StaffAt(first, i);
            // Ossia staves are passed over; an index without a staff is accepted.
            if (staff && staff->GetKind() != 0) continue;
            m_staffMask[static_cast<size_t>(i)] = true;
            break;
        }
    }
    for (size_t i = 0; i < m_staffMask.size(); ++i) {
        const int index = static_cast<int>(i);
        if (!m_staffMask[i]) {
            // The mark may still be set from an earlier layout, so it is cleared in each bar of
            // the line.
            for (const tagPlacedSystem& placed : m_placed)
                if (CMeasure* measure = placed.system->GetMeasure(index)) measure->SetShownInLine(false);
            continue;
        }
        auto lineStaff = std::make_unique<CLineStaff>(StaffAt(first, index), this, items, points, velocityItems, tempoItems);
        for (const tagPlacedSystem& placed : m_placed) {
            CMeasure* measure = placed.system->GetMeasure(index);
            lineStaff->AddMeasure(measure);
            if (measure) measure->SetShownInLine(true);
        }
        // Has to wait for the last measure, since a later bar with more lines can widen the range
        // beyond the limit.
        lineStaff->NormaliseRange();
        m_lineStaves.push_back(std::move(lineStaff));
    }
    // A second pass is needed because the staff below is known only once all line staves exist.
    for (size_t i = 0; i < m_lineStaves.size(); ++i) {
        const CStaff* above = i > 0 ? m_lineStaves[i - 1]->GetStaff() : nullptr;
        const CStaff* below = i + 1 < m_lineStaves.size() ? m_lineStaves[i + 1]->GetStaff() : nullptr;
        m_lineStaves[i]->MarkGroupBoundaries(above, below);
    }
}

// Example: a space above of 20, a system spacing of 10 and one staff with spaces 30 and 30 and
// height 40 give 20 + 2 * 10 + 100 = 140.
int CPageLine::ComputeHeight()
{
    long long height = static_cast<long long>(m_spaceAbove) + 2LL * m_systemSpacing;
    for (const auto& ls : m_lineStaves)
        height += static_cast<long long>(ls->GetSpaceAbove()) + ls->GetSpaceBelow() + ls->GetStaffHeight();
    m_height = SaturateToInt(height);
    return m_height;
}

// Takes the excess from the spaces around the staves in proportion; staff heights and the line's
// own spacing stay. With spaces of 200 in all and an excess of 50 the factor is 0.75, so a space
// of 60 becomes 45. Fractions are cut off.
void CPageLine::Shrink(int excess)
{
    if (m_lineStaves.empty()) return;
    long long sum = 0;
    for (const auto& ls : m_lineStaves) sum += static_cast<long long>(ls->GetSpaceAbove()) + ls->GetSpaceBelow();
    // An excess larger than all the spaces together leaves the line unchanged, so the caller
    // cannot take the reduction for granted. An equal one brings every space to 0.
    if (sum <= 0 || sum < excess) return;
    const double factor = 1.0 - static_cast<double>(excess) / static_cast<double>(sum);
    for (const auto& ls : m_lineStaves)
        ls->SetSpaces(static_cast<int>(ls->GetSpaceAbove() * factor), static_cast<int>(ls->GetSpaceBelow() * factor));
    m_height = 0;
}

bool CPageLine::StartsNewPage() const
{
    const CSystem* first = GetFirstSystem();
    const CBarlineChunk* barline = first ? first->GetStartBarline() : nullptr;
    return barline && barline->GetLayoutBreak() == 1;
}

void CPageLine::Relayout()
{
    LayoutSystemHeaders();
    LayoutLineEnd();
}

// Releasing first also marks the item lists as unbuilt, so they are not kept from the old layout.
void CPageLine::RelayoutAndRelease()
{
    for (const auto& ls : m_lineStaves) ls->ReleaseRecords();
    Relayout();
}

int CPageLine::GetContentTop() const
{
    return SaturateToInt(static_cast<long long>(m_page ? m_page->GetLineTop(this) : 0) + m_spaceAbove);
}

// Gives the y of the staff's top line, below its own space above. With a content top of 100,
// spacing 10, a first staff of 30 above, 40 high and 20 below, a second staff with 30 above starts
// at 230. A line staff not on this line yields the position after the last one.
int CPageLine::GetLineStaffTop(const CLineStaff* lineStaff) const
{
    long long y = static_cast<long long>(GetContentTop()) + m_systemSpacing;
    for (const auto& ls : m_lineStaves) {
        y += ls->GetSpaceAbove();
        if (ls.get() == lineStaff) break;
        y += static_cast<long long>(ls->GetStaffHeight()) + ls->GetSpaceBelow();
    }
    return SaturateToInt(y);
}

void CPageLine::CopyBarParams(COperationTransaction* transaction)
{
    CSystem* last = GetLastSystem();
    if (!last) return;
    // The model is the bar that follows the line, or the line's first bar when nothing follows.
    // The first bar itself is never overwritten.
    const CSystem* model = last->GetNextSystem();
    if (!model) model = GetFirstSystem();
    for (size_t i = 1; i < m_placed.size(); ++i)
        if (m_placed[i].system != model) model->CopyParamsTo(*m_placed[i].system, transaction, false, true);
}

// Spreads dx over the bars in proportion to their widths: 100 and 300 with dx 40 become 110 and
// 330. The division cuts off fractions, so the new total can fall slightly short.
void CPageLine::ScaleBars(COperationTransaction& transaction, int dx)
{
    long long width = 0;
    // The total is summed before any bar changes, so that all bars are scaled by the same ratio.
    for (const tagPlacedSystem& placed : m_placed) width += placed.system->GetWidth();
    if (width <= 0) return;
    for (const tagPlacedSystem& placed : m_placed) {
        const long long scaled = placed.system->GetWidth() * (width + dx) / width;
        // No bar shrinks below a width of 1, even when dx takes away more than the whole line.
        placed.system->ChangeWidth(transaction, static_cast<int>(std::clamp<long long>(scaled, 1, INT_MAX)));
    }
}

CSystem* CPageLine::GetFirstSystem() const { return m_placed.empty() ? nullptr : m_placed.front().system; }
CSystem* CPageLine::GetLastSystem() const { return m_placed.empty() ? nullptr : m_placed.back().system; }
CLineStaff* CPageLine::GetLastLineStaff() const { return m_lineStaves.empty() ? nullptr : m_lineStaves.back().get(); }

// A line staff can exist without a visible measure, since BuildLineStaves puts one in when the
// mask is empty.
CLineStaff* CPageLine::GetFirstShownLineStaff() const
{
    // A line staff is hidden when none of its measures is visible.
    for (const auto& ls : m_lineStaves)
        for (const CMeasure* measure : ls->GetMeasures())
            if (measure && measure->IsVisible()) return ls.get();
    return nullptr;
}

CLineStaff* CPageLine::GetLineStaff(int i) const
{
    return i >= 0 && i < GetLineStaffCount() ? m_lineStaves[static_cast<size_t>(i)].get() : nullptr;
}

// Compares by identity, so null or a staff of another line gives -1.
int CPageLine::IndexOfLineStaff(const CLineStaff* lineStaff) const
{
    for (size_t i = 0; i < m_lineStaves.size(); ++i)
        if (m_lineStaves[i].get() == lineStaff) return static_cast<int>(i);
    return -1;
}
