// Drawing of the small measure symbols (dynamics, expressions, breath, rehearsal and pedal marks)
// and of the guitar chord symbols: one screen item each, at the item's x and the element's
// placement word, in the colour of the element's state.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/GuitarChordChunkDrawer.h"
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
    if (mode == 3) return;
    // The name font follows the document's appearance: a name alone is drawn larger.
    const IPropertiesOwner* properties = GetDocProperties();
    const LOGFONT face = GetNameFont(10);
    const int documentMode = properties ? properties->GetInt(PROP_CHORD_APPEARANCE) : 0;
    LOGFONT font;
    BuildChordNameFont(font, face.lfFaceName, face.lfWeight >= 700, face.lfItalic != 0, GetNameFontSize(), documentMode);
    const COLORREF nameColor = properties ? static_cast<COLORREF>(properties->GetDword(PROP_CHORD_COLOR)) : 0;
    CString name;
    GetChordName(name);
    CGuitarChordChunkDrawer chord(m_chord, name, font, nameColor, CGuitarChordChunkDrawer::UNIT_CENTIMETRES);
    drawer->DrawGuitarChordAt(item->value, Placement(*this), GetDiagramScale(), &chord, static_cast<int>(drawFlags), mode);
}
