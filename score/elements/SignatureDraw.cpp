// Drawing key and time signatures.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/ScreenItem.h"
#include "score/elements/ClefChunk.h"
#include "score/elements/KeySignatureChunk.h"
#include "score/elements/TimeSignatureChunk.h"

#include <vector>

namespace {

// The item flag of a key signature at a line start: no cancelling naturals.
constexpr DWORD kKeyAtLineStart = 0x1;

} // namespace

void CKeySignatureChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const auto* clef = reinterpret_cast<const CClefChunk*>(item->extra);
    const int clefKind = clef ? clef->GetKind() : CLEF_TREBLE;
    if (clefKind == CLEF_PERCUSSION || clefKind == CLEF_TABLATURE) return;
    drawer->PushElementColor(static_cast<int>(flags | (IsHidden() ? DRAW_HIDDEN : 0)), -1, 0);
    std::vector<int> naturals;
    const int naturalCount = (item->flags & kKeyAtLineStart) ? 0 : GetNaturalCount();
    if (naturalCount > 0 && m_prev) {
        // On the places of the previous key's accidentals that this key drops.
        const int start = m_prev->GetKind() == m_kind ? m_count : 0;
        for (int i = start; i < start + naturalCount; ++i)
            naturals.push_back(AccidentalPosition(clefKind, m_prev->IsSharps(), i));
    }
    std::vector<int> accidentals;
    for (int i = 0; i < m_count; ++i) accidentals.push_back(AccidentalPosition(clefKind, IsSharps(), i));
    drawer->DrawKeySignatureAt(item->value, IsSharps() ? kSharps : kFlats, naturals, accidentals);
    drawer->PopElementColor(1);
}

void CTimeSignatureChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    if (!drawer || !item) return;
    const bool tablature = item->lineStaff && item->lineStaff->IsTablature();
    if (tablature && !AppGetBool(PROP_TAB_PRINT_NOTE_VALUES)) {
        // Not printed: shown greyed on the screen, on the line staff being worked on only.
        if (drawer->IsPaperRendering() || !(flags & DRAW_FULL_STRENGTH)) return;
        flags |= DRAW_HIDDEN;
    }
    if (IsSelected()) flags |= DRAW_SELECTED;
    if (IsHidden()) flags |= DRAW_HIDDEN;
    drawer->PushElementColor(static_cast<int>(flags), -1, 0);
    const int centre = static_cast<int>((static_cast<long long>(item->left) + item->right) / 2);
    drawer->DrawTimeSignatureAt(centre, m_numerator, m_denominator, tablature);
    drawer->PopElementColor(1);
}
