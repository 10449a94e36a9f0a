// The colour an element draws one screen item in: pushed on the drawing context for the item's
// draw flags and the element's voice, popped again when the scope ends, so that every draw slot
// leaves the device state as it found it.
#pragma once

#include "render/draw/ScoreDrawer.h"
#include "score/elements/Chunk.h"

class CElementColorScope {
public:
    CElementColorScope(CScoreDrawer& drawer, DWORD flags, int voice, COLORREF color = 0) : m_drawer(drawer)
    {
        m_drawer.PushElementColor(static_cast<int>(flags), voice, color);
    }
    // A selected element draws selected even when the caller did not say so.
    CElementColorScope(CScoreDrawer& drawer, const CChunk& element, DWORD flags, int voice, COLORREF color = 0)
        : CElementColorScope(drawer, element.IsSelected() ? flags | DRAW_SELECTED : flags, voice, color)
    {
    }
    ~CElementColorScope() { m_drawer.PopElementColor(1); }
    CElementColorScope(const CElementColorScope&) = delete;
    CElementColorScope& operator=(const CElementColorScope&) = delete;

private:
    CScoreDrawer& m_drawer;
};
