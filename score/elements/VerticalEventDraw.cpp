// Drawing of vertical events: an event draws its voices only when asked to draw itself whole (its
// own item shows nothing), and every event draws the ledger lines of its voices' heads, a visiting
// copy those of its owner's heads on the copy's staff.
#include "render/draw/ScoreDrawer.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"

void CVerticalEventChunk::Draw(CScoreDrawer* drawer, CScreenItem*, DWORD flags, DWORD extra)
{
    if (!drawer || (extra & 0xFF) == 0) return;
    // A highlighted event highlights its voices as the event's.
    if (flags & DRAW_HIGHLIGHTED) flags |= DRAW_HIGHLIGHTED_VERT_EVENT;
    for (const auto& voice : m_voices)
        if (voice) voice->Draw(drawer, nullptr, flags, 1);
}

void CVerticalEventChunk::DrawLedgerLines(CScoreDrawer* drawer, int staffOffset) const
{
    for (const auto& voice : m_voices)
        if (voice) voice->DrawLedgerLines(drawer, staffOffset);
}

void CVisitingVe::DrawLedgerLines(CScoreDrawer* drawer, int) const
{
    if (!m_owner) return;
    m_owner->DrawLedgerLines(drawer, m_staffKind == kStaffKindAbove ? -1 : 1);
}

void CMeasure::DrawLedgerLines(CScoreDrawer* drawer) const
{
    if (!drawer) return;
    for (int i = 0; i < GetChunkCount(); ++i)
        if (const auto* event = dynamic_cast<const CVeBaseChunk*>(GetChunk(i))) event->DrawLedgerLines(drawer, 0);
}
