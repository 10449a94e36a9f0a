// Drawing of the small measure symbols (dynamics, expressions, breath, rehearsal and pedal marks)
// and of the guitar chord symbols: one screen item each, at the item's x and the element's
// placement word, in the colour of the element's state.
#include "render/layout/ScreenItem.h"
#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/GuitarChordChunk.h"
#include "score/elements/PedalChunk.h"

namespace {

int Placement(const CMeasureSimplePosChunk& element) { return static_cast<int>(element.GetVerticalPlacement()); }

}  // namespace

void CDynaSymbolChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const CElementColorScope color(*drawer, *this, flags, GetVoice());
    // The user's own text replaces the kind's letters.
    if (!m_text.IsEmpty()) drawer->DrawDynamicsTextAt(item->value, Placement(*this), m_text);
    else drawer->DrawDynamicsAt(item->value, Placement(*this), GetKind());
}

void CExpressionChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const CElementColorScope color(*drawer, *this, flags, GetVoice());
    drawer->DrawExpressionTextAt(item->value, Placement(*this), m_text);
}

void CBreathChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const CElementColorScope color(*drawer, *this, flags, GetVoice());
    drawer->DrawBreathMarkAt(item->value, Placement(*this));
}

void CRehearsalChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const CElementColorScope color(*drawer, *this, flags, GetVoice());
    drawer->DrawRehearsalMarkAt(item->value, Placement(*this), GetKind());
}

void CPedalChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const CElementColorScope color(*drawer, *this, flags, GetVoice());
    drawer->DrawPedalMarkAt(item->value, Placement(*this), GetKind());
}

void CGuitarChordChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    DWORD drawFlags = flags;
    if (IsSelected()) drawFlags |= DRAW_SELECTED;
    const CElementColorScope color(*drawer, *this, drawFlags, GetVoice());
    const int mode = GetAppearance();
    // The chord diagram drawer takes the name, the diagram and the document's chord colour once it
    // exists; until then the primitive only selects the staff's scale and the name is drawn here,
    // in the larger size when it stands alone.
    drawer->DrawGuitarChordAt(item->value, Placement(*this), GetDiagramScale(), nullptr, static_cast<int>(drawFlags), mode);
    if (mode != 0 && mode != 2) return;
    CString name;
    GetChordName(name);
    drawer->DrawChordName(drawer->XToPixels(item->value), drawer->FinePositionToY(Placement(*this)), name, mode == 2);
}
