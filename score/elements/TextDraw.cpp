// Drawing of the text elements: the block at the item's x and the element's placement word, in
// the colour of its text style (selected and hidden states still win). A style the score lacks
// draws in the default style and colour; drawing never fails on it.
#include "render/layout/ScreenItem.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/TextChunk.h"

void CTextChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const CElementColorScope color(*drawer, *this, flags | DRAW_CALLER_COLOR, -1, drawer->TextStyleColor(m_text.style));
    drawer->DrawTextBlockAt(item->value, static_cast<int>(GetVerticalPlacement()), m_text);
}
