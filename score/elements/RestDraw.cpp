// The rest's drawing: the rest sign at its item's left edge, its dots right of the item and its
// fermata over the middle; on a tablature staff a small rest above or below the staff.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/layout/ItemBuilder.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/ElementDraw.h"

using namespace element_draw;

namespace {

// How far right of the item the dots start, by kind: the longer rests are wider apart.
int DotGap(int kind, int spacing)
{
    if (kind <= 3) return spacing * 3 / 4;
    if (kind <= 6) return spacing / 2;
    if (kind == 7) return 0;
    return spacing / 4;
}

} // namespace

void CRestChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer) return;
    item = MainItemOr(*this, item);
    if (!item) return;
    // The fermata items only serve the editor; the fermata is drawn with the main item.
    if (item->flags & (ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW)) return;
    flags = WithState(*this, flags);
    const int kind = GetKind();
    if (IsOnTablatureStaff()) {
        const IPropertiesOwner* app = GetApplicationProperties();
        if (app && !app->GetBool(PROP_TAB_PRINT_NOTE_VALUES)) {
            // Without note values a rest shows only on the screen of a staff at full strength.
            if (!(flags & DRAW_FULL_STRENGTH) || drawer->IsPaperRendering()) return;
            flags |= ITEM_DRAW_HIDDEN;
        }
        CElementColorScope color(*drawer, flags, GetVoice());
        drawer->DrawTabRest(item->value, kind, GetDots(), GetVoice() == 0);
        return;
    }
    CElementColorScope color(*drawer, flags, GetVoice());
    drawer->DrawRestAt(item->left, kind, m_position);
    if (GetDots() > 0) {
        const int spacing = LineSpacingOf(item, GetMeasure());
        const int row = AddWrapped(m_position, kind <= 6 ? 1 : 3);
        drawer->DrawDots(AddWrapped(item->right, DotGap(kind, spacing)), GetDots(), {row});
    }
    if (GetFermata() != 0) {
        const int middle = static_cast<int>((static_cast<long long>(item->left) + item->right) / 2);
        drawer->DrawArticulations(middle, AddWrapped(GetTopExtent(false) >> 8, 2), AddWrapped(GetBottomExtent(false) >> 8, -4), nullptr,
                                  GetFermata());
    }
}
