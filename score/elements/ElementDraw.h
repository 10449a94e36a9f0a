// Small steps that the draw slots of the voice entries, notes and arpeggios share: the element's
// own screen items, its state added to the draw flags, the line spacing an item is drawn with,
// and the element colour pushed for the length of a draw (ElementColorScope.h).
#pragma once

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/Chunk.h"
#include "score/model/Measure.h"

namespace element_draw {

// The element's first item whose flags hold none of the mask bits (its main item); null when the
// element has none (not laid out).
inline CScreenItem* FirstItem(const CChunk& element, DWORD excludedFlags)
{
    CScreenItemPool* pool = element.GetScreenItemPool();
    if (!pool) return nullptr;
    for (DWORD index : element.GetScreenItems()) {
        CScreenItem* item = pool->Get(static_cast<int>(index));
        if (item && item->element == &element && !(item->flags & excludedFlags)) return item;
    }
    return nullptr;
}

// The first item carrying one of the flag bits; null when none.
inline CScreenItem* ItemWithFlags(const CChunk& element, DWORD flags)
{
    CScreenItemPool* pool = element.GetScreenItemPool();
    if (!pool) return nullptr;
    for (DWORD index : element.GetScreenItems()) {
        CScreenItem* item = pool->Get(static_cast<int>(index));
        if (item && item->element == &element && (item->flags & flags)) return item;
    }
    return nullptr;
}

// Selected adds 1, hidden 0x10.
inline DWORD WithState(const CChunk& element, DWORD flags)
{
    if (element.IsSelected()) flags |= ITEM_DRAW_SELECTED;
    if (element.IsHidden()) flags |= ITEM_DRAW_HIDDEN;
    return flags;
}

// The line spacing of the item's line staff, else the measure's staff space (an item drawn
// outside a line staff).
inline int LineSpacingOf(const CScreenItem* item, const CMeasure* measure)
{
    const int spacing = item ? item->GetLineSpacing() : 0;
    if (spacing > 0 || !measure) return spacing;
    return measure->GetParam(CMeasure::PARAM_STAFF_SPACE);
}

// The element's main item: the one given, else (drawn by its event) its first item that is not a
// marks or fermata item above or below; null when it has none.
inline CScreenItem* MainItemOr(const CChunk& element, CScreenItem* given)
{
    return given ? given : FirstItem(element, ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW);
}

using ::CElementColorScope;

} // namespace element_draw
