// Drawing of the tempo marks and tempo words: one screen item each, at the item's x and the
// element's placement word, in the colour of the element's state.
#include "render/layout/ScreenItem.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/TempoChunk.h"

void CTempoMarkChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item || !m_displayed) return;
    const CElementColorScope color(*drawer, *this, flags, GetVoice());
    drawer->DrawMetronomeMarkAt(item->value, static_cast<int>(GetVerticalPlacement()), m_noteValue, m_dots, m_bpm);
}

void CTempoSymbolChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const CElementColorScope color(*drawer, *this, flags, GetVoice());
    const int fine = static_cast<int>(GetVerticalPlacement());
    // The user's own text replaces the kind's word.
    if (HasText()) drawer->DrawTempoTextAt(item->value, fine, m_text);
    else drawer->DrawTempoWordAt(item->value, fine, GetKind());
}
