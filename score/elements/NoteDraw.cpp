// The note's drawing: its head beside the stem line and its accidental at the accidental's column,
// both small for a grace note.
#include "score/elements/ElementDraw.h"
#include "score/elements/NoteChunk.h"
#include "score/elements/StemChunk.h"

using namespace element_draw;

void CNoteChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    // The accidental is drawn with the head.
    if (!drawer || !item || (item->flags & ITEM_FLAG_ACCIDENTAL) || !m_stem) return;
    flags = WithState(*this, flags);
    CElementColorScope color(*drawer, flags, GetVoice());
    // A head left of the stem line stands against it from the left.
    const bool left = m_side == 1;
    const CScreenItem* accidental = m_accidental != ACC_NONE ? ItemWithFlags(*this, ITEM_FLAG_ACCIDENTAL) : nullptr;
    if (IsGrace()) {
        drawer->DrawSmallNoteHeadAt(item->value, m_position, left);
        if (accidental) drawer->DrawSmallAccidentalAt(accidental->value, m_position, m_accidental);
        return;
    }
    drawer->DrawNoteHeadAt(item->value, m_stem->GetKind(), m_position, left, m_headKind);
    if (accidental) drawer->DrawAccidentalAt(accidental->value, m_position, m_accidental);
}
