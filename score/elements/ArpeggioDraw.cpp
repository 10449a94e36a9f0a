// The arpeggio's drawing: the bottom piece of a chain draws the whole line, from the top piece's
// upper end to its own lower end; the other pieces draw nothing.
#include "render/draw/ScoreDrawer.h"
#include "score/elements/ArpeggioChunk.h"
#include "score/elements/ElementDraw.h"

#include <algorithm>

using namespace element_draw;

void CArpeggioChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD allStaves)
{
    if (!drawer) return;
    CArpeggioChunk* bottom = this;
    if (allStaves && m_below) {
        // The call goes down the chain to the bottom piece, with its own item.
        bottom = GetBottomPiece();
        item = FirstItem(*bottom, 0);
    }
    if (!item || bottom->m_below) return;
    const CScreenItem* topItem = FirstItem(*bottom->GetTopPiece(), 0);
    if (!topItem) return;
    CElementColorScope color(*drawer, bottom->m_above ? flags | DRAW_FULL_STRENGTH : flags, -1);
    drawer->DrawArpeggioAt(item->value, topItem->lineStaff, std::max(topItem->top, topItem->bottom), item->lineStaff,
                           std::min(item->top, item->bottom), bottom->m_style == 1 ? 1 : 0);
}
