// Drawing of tablature chords: each note's fret number over its string line, and the chord's
// rhythm sign (stem, flags, dots) above the staff for voice 0 and below it for voice 1.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "score/elements/ElementDraw.h"
#include "score/elements/TabulatureChunk.h"

using namespace element_draw;

namespace {

// The kind the rhythm sign shows: a beamed chord draws no flags of its own.
constexpr int kQuarterKind = 4;

} // namespace

void CTabulatureNoteChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !m_stem) return;
    item = MainItemOr(*this, item);
    if (!item) return;
    flags = WithState(*this, flags);
    CElementColorScope color(*drawer, flags, GetVoice());
    drawer->DrawTabNumberAt(item->value, GetNotePosition(), m_fret);
}

void CTabulatureStemChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD all)
{
    if (!drawer) return;
    item = MainItemOr(*this, item);
    if (!item) return;
    flags = WithState(*this, flags);
    if (all) {
        CElementColorScope color(*drawer, flags, GetVoice());
        for (const auto& n : m_notes) n->Draw(drawer, nullptr, flags, 0);
    }
    const IPropertiesOwner* app = GetApplicationProperties();
    if (app && !app->GetBool(PROP_TAB_PRINT_NOTE_VALUES)) {
        // Without note values the rhythm shows only on the screen of a staff at full strength.
        if (!(flags & DRAW_FULL_STRENGTH) || drawer->IsPaperRendering()) return;
        flags |= ITEM_DRAW_HIDDEN;
    }
    CElementColorScope color(*drawer, flags, GetVoice());
    drawer->DrawTabStem(item->value, IsInMultiMemberBeam() ? kQuarterKind : GetKind(), GetDots(), GetVoice() == 0);
}
