// The staff handles of a page line.
#include "render/layout/LineStaff.h"

#include "platform/core/Saturate.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

#include <algorithm>
#include <climits>

namespace {

} // namespace

void CPageLine::ReleaseStaffHandles()
{
    if (m_handlePool)
        for (int index : m_staffHandles) m_handlePool->Release(index);
    m_staffHandles.clear();
}

void CPageLine::BuildStaffHandles()
{
    ReleaseStaffHandles();
    const CSystem* first = GetFirstSystem();
    if (!m_handlePool || !first) return;
    const CSystemManager* grid = first->GetGrid();
    const int count = grid ? grid->GetStaffCount() : first->GetMeasureCount();
    std::vector<CStaff*> staves(static_cast<size_t>(std::max(count, 0)), nullptr);
    for (int i = 0; i < count; ++i) {
        CStaff* staff = grid ? grid->GetStaff(i) : nullptr;
        if (!staff)
            if (const CMeasure* measure = first->GetMeasure(i)) staff = measure->GetStaff();
        staves[static_cast<size_t>(i)] = staff;
    }
    // One handle per staff, listed at the staff's position.
    std::vector<int> handles(staves.size(), -1);
    for (size_t i = 0; i < staves.size(); ++i) {
        const int index = m_handlePool->Alloc();
        CStaffHandle* handle = m_handlePool->Get(index);
        handle->staff = staves[i];
        handle->pageLine = this;
        handles[i] = index;
    }
    // Shown staves: the centre of each staff, running down from the first line staff's top line.
    std::vector<bool> placed(staves.size(), false);
    long long y = 0;
    for (size_t k = 0; k < m_lineStaves.size(); ++k) {
        CLineStaff* ls = m_lineStaves[k].get();
        if (k > 0) y += ls->GetSpaceAbove();
        const int half = ls->GetStaffHeight() / 2;
        y += half;
        const auto it = std::find(staves.begin(), staves.end(), ls->GetStaff());
        if (it != staves.end()) {
            const size_t i = static_cast<size_t>(it - staves.begin());
            CStaffHandle* handle = m_handlePool->Get(handles[i]);
            handle->lineStaff = ls;
            handle->anchorX = 0;
            handle->anchorY = SaturateToInt(y);
            placed[i] = true;
        }
        y += static_cast<long long>(ls->GetStaffHeight()) + ls->GetSpaceBelow() - half;
    }
    // Hidden staves lie on the straight line between the nearest placed handles above and below;
    // above the first one the reference is the space above the first staff, below the last one the
    // end of the line.
    long long top = 0;
    if (const CLineStaff* ls = GetFirstLineStaff()) top = -static_cast<long long>(ls->GetSpaceAbove()) - ls->GetStaffHeight() / 2;
    const long long bottom = y;
    const int n = static_cast<int>(staves.size());
    for (int i = 0; i < n; ++i) {
        if (placed[static_cast<size_t>(i)]) continue;
        int h = 0;
        long long yh = top;
        for (int j = i - 1; j >= 0; --j)
            if (placed[static_cast<size_t>(j)]) {
                h = j;
                yh = m_handlePool->Get(handles[static_cast<size_t>(j)])->anchorY;
                break;
            }
        int g = n;
        long long yg = bottom;
        for (int j = i + 1; j < n; ++j)
            if (placed[static_cast<size_t>(j)]) {
                g = j;
                yg = m_handlePool->Get(handles[static_cast<size_t>(j)])->anchorY;
                break;
            }
        CStaffHandle* handle = m_handlePool->Get(handles[static_cast<size_t>(i)]);
        handle->anchorX = 0;
        // The step per staff is divided out first, as integer.
        handle->anchorY = g > h ? SaturateToInt(yh + (yg - yh) / (g - h) * (i - h)) : SaturateToInt(yh);
    }
    // Ossia staves get no handle.
    for (size_t i = 0; i < staves.size(); ++i) {
        if (staves[i] && staves[i]->GetKind() != 0) {
            m_handlePool->Release(handles[i]);
            continue;
        }
        m_staffHandles.push_back(handles[i]);
    }
}

CStaffHandle* CPageLine::FindStaffHandle(const CStaff* staff) const
{
    if (!m_handlePool || !staff) return nullptr;
    for (int index : m_staffHandles)
        if (CStaffHandle* handle = m_handlePool->Get(index); handle && handle->staff == staff) return handle;
    return nullptr;
}

CStaffHandle* CPageLine::HitStaffHandle(const CPoint& point) const
{
    if (!m_handlePool) return nullptr;
    for (int index : m_staffHandles) {
        CStaffHandle* handle = m_handlePool->Get(index);
        if (handle && CRect(handle->left, handle->top, handle->right, handle->bottom).PtInRect(point)) return handle;
    }
    return nullptr;
}
