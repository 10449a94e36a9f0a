// Drawing every screen item of an element, each on its own line staff.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/Chunk.h"

#include <vector>

namespace {

// Draws the element's items, each on its own line staff (made current, its x origin taken), with
// flag 8 where `strong` says; only those on `only` when it is given. The drawer's current line
// staff is restored after.
template <class Strong>
void DrawItems(CChunk& element, CScoreDrawer* drawer, const CLineStaff* only, Strong strong, DWORD flags, DWORD extra)
{
    CScreenItemPool* pool = element.GetScreenItemPool();
    if (!drawer || !pool) return;
    const CLineStaff* remembered = drawer->GetCurrentLineStaff();
    drawer->PushOrigin();
    // A copy, so that the walk never runs over a list that changes under it.
    const std::vector<DWORD> items = element.GetScreenItems();
    for (const DWORD index : items) {
        CScreenItem* item = pool->Get(static_cast<int>(index));
        if (!item || item->element != &element || !item->lineStaff || (only && item->lineStaff != only)) continue;
        DWORD itemFlags = flags & ~DWORD{DRAW_FULL_STRENGTH};
        if (strong(item->lineStaff)) itemFlags |= DRAW_FULL_STRENGTH;
        drawer->SetCurrentLineStaff(item->lineStaff);
        drawer->UseStaffOrigin();
        item->Draw(drawer, itemFlags, nullptr, extra);
    }
    drawer->PopOrigin();
    drawer->SetCurrentLineStaff(remembered);
}

} // namespace

void CChunk::DrawScreenItems(CScoreDrawer* drawer, const CLineStaff* lineStaff, DWORD flags, DWORD extra)
{
    DrawItems(*this, drawer, nullptr, [lineStaff](const CLineStaff* on) { return !lineStaff || on == lineStaff; }, flags,
              extra);
}

void CChunk::DrawScreenItemsOf(const CLineStaff* lineStaff, CScoreDrawer* drawer, const CLineStaff* current, DWORD flags,
                               DWORD extra)
{
    if (!lineStaff) return;
    DrawItems(*this, drawer, lineStaff, [current](const CLineStaff* on) { return on == current; }, flags, extra);
}
