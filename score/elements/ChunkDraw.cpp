// Drawing every screen item of an element, each on its own line staff.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/Chunk.h"

namespace {

// The item is drawn on its line staff: that staff is made current and its x origin taken.
void DrawOnOwnStaff(CScoreDrawer* drawer, CScreenItem& item, DWORD flags, DWORD extra)
{
    drawer->SetCurrentLineStaff(item.lineStaff);
    drawer->UseStaffOrigin();
    item.Draw(drawer, flags, nullptr, extra);
}

} // namespace

void CChunk::DrawScreenItems(CScoreDrawer* drawer, const CLineStaff* lineStaff, DWORD flags, DWORD extra)
{
    if (!drawer || !m_screenItemPool) return;
    const CLineStaff* remembered = drawer->GetCurrentLineStaff();
    drawer->PushOrigin();
    // A copy, so that the walk never runs over a list that changes under it.
    const std::vector<DWORD> items = m_screenItems;
    for (const DWORD index : items) {
        CScreenItem* item = m_screenItemPool->Get(static_cast<int>(index));
        if (!item || item->element != this || !item->lineStaff) continue;
        DWORD itemFlags = flags & ~DWORD{DRAW_FULL_STRENGTH};
        if (!lineStaff || item->lineStaff == lineStaff) itemFlags |= DRAW_FULL_STRENGTH;
        DrawOnOwnStaff(drawer, *item, itemFlags, extra);
    }
    drawer->PopOrigin();
    drawer->SetCurrentLineStaff(remembered);
}

void CChunk::DrawScreenItemsOf(const CLineStaff* lineStaff, CScoreDrawer* drawer, const CLineStaff* current, DWORD flags,
                               DWORD extra)
{
    if (!drawer || !m_screenItemPool || !lineStaff) return;
    const CLineStaff* remembered = drawer->GetCurrentLineStaff();
    drawer->PushOrigin();
    const std::vector<DWORD> items = m_screenItems;
    for (const DWORD index : items) {
        CScreenItem* item = m_screenItemPool->Get(static_cast<int>(index));
        if (!item || item->element != this || item->lineStaff != lineStaff) continue;
        DWORD itemFlags = flags & ~DWORD{DRAW_FULL_STRENGTH};
        if (item->lineStaff == current) itemFlags |= DRAW_FULL_STRENGTH;
        DrawOnOwnStaff(drawer, *item, itemFlags, extra);
    }
    drawer->PopOrigin();
    drawer->SetCurrentLineStaff(remembered);
}
