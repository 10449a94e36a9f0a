// The screen item's drawing through the drawing context.
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/Chunk.h"
#include "score/elements/VerticalEventChunk.h"

void CScreenItem::Draw(CScoreDrawer* drawer, DWORD callerFlags, const CRect* clip, DWORD drawExtra)
{
    // Only the horizontal extent is tested, so an item above or below the clip is still passed on;
    // with a null clip nothing is culled.
    if (clip && drawer) {
        const XRange range(left, right);
        if (!drawer->IsXRangeVisible(&range, clip)) return;
    }
    // Has to come before the next line, which dereferences element.
    if (!IsDrawable()) return;
    element->Draw(drawer, this, StateFlags(callerFlags), drawExtra);
}

void CScreenItem::DrawLyric(CScoreDrawer* drawer, const CScreenItem* previous, const CScreenItem* next) const
{
    if (!drawer) return;
    // The cast gives null for a null element as well as for another type, so such an item draws
    // nothing.
    if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(element)) event->DrawLyrics(drawer, this, previous, next);
}
