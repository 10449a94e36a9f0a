// The stem's drawing: the stem line with its flags and tremolo strokes, the marks above and below
// the chord, the notes, the augmentation dots, the voice lines that join a cross-staff chord to
// its neighbours of the same voice, and the ledger lines of each staff the chord reaches.
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/layout/ItemBuilder.h"
#include "score/elements/ElementDraw.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace element_draw;

namespace {

constexpr int kStaffBitsMask = 0x2F0000;
constexpr int kStaffAbove = 0x200000;
constexpr int kStaffBelow = 0x10000;
constexpr int kStaffOwn = 0x80000;
// How far a voice line ends above or below the item it joins (placement units: two steps).
constexpr int kVoiceLineGap = 512;
// Head styles the ledger lines take.
constexpr int kLedgerNormal = 0;
constexpr int kLedgerGrace = 1;
constexpr int kLedgerLong = 2;

bool OnOwnStaff(const CDurationChunk& entry)
{
    return (entry.GetTopPosition() & kStaffBitsMask) == kStaffOwn && (entry.GetBottomPosition() & kStaffBitsMask) == kStaffOwn;
}

// The entry of the voice in the next non-grace event of the measure; null when none follows.
CDurationChunk* NextInVoice(const CMeasure& measure, const CVerticalEventChunk* event, int voice)
{
    int guard = measure.GetChunkCount();
    for (CVerticalEventChunk* e = measure.FindNextVerticalEvent(event); e && guard-- > 0; e = measure.FindNextVerticalEvent(e))
        if (CDurationChunk* entry = e->GetVoiceEntry(voice)) return entry;
    return nullptr;
}

// The main item of a neighbouring entry that stands on its own staff; null else.
const CScreenItem* NeighbourItem(const CDurationChunk* entry)
{
    if (!entry || !OnOwnStaff(*entry)) return nullptr;
    return FirstItem(*entry, ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW);
}

int Upper(const CScreenItem& item) { return std::max(item.top, item.bottom); }
int Lower(const CScreenItem& item) { return std::min(item.top, item.bottom); }

} // namespace

void CStemChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD withNotes)
{
    if (!drawer) return;
    item = MainItemOr(*this, item);
    if (!item) return;
    if (item->flags & (ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW)) return;
    flags = WithState(*this, flags);
    CElementColorScope color(*drawer, flags, GetVoice());
    const int x = item->value;
    const int spacing = LineSpacingOf(item, GetMeasure());
    const int height = GetEffectiveStemHeight();
    const bool up = !IsStemDown();

    // A stem of a beam with several members draws no flags: the beam's segments draw the beams.
    const bool beamed = IsInMultiMemberBeam();
    drawer->DrawStem(x, beamed ? 4 : GetKind(), m_bottom, m_top, height, IsGrace(), m_articulation.bytes[7], beamed);

    const int markX = HasLeftHeads() ? x - spacing * 9 / 16 : x + spacing * 9 / 16;
    const int above = AddWrapped(AddWrapped(m_top, up ? height >> 8 : 0), 3);
    const int below = AddWrapped(AddWrapped(m_bottom, up ? 0 : -(std::abs(height) >> 8)), -3);
    const CScoreDrawer::ArticulationRecord record = m_articulation.bytes;
    drawer->DrawArticulations(markX, above, below, &record, GetFermata());

    if (withNotes) {
        for (const auto& note : m_notes) {
            if (CScreenItem* head = FirstItem(*note, ITEM_FLAG_ACCIDENTAL)) note->Draw(drawer, head, flags, 0);
        }
    }

    if (GetDots() > 0 && !m_notes.empty()) {
        // A note on a line puts its dot in the space above; a row is drawn once.
        std::vector<int> rows;
        for (const auto& note : m_notes) {
            int position = note->GetPositionWord();
            if ((position & 1) == 0) position = AddWrapped(position, 1);
            if (rows.empty() || rows.back() != position) rows.push_back(position);
        }
        int dotX = x + spacing * 3 / 4 + (HasRightHeads() ? spacing : 0);
        // The flag of an unbeamed upward stem hangs to the right of the stem: the dots stand
        // right of it, half a space clear.
        if (up && !beamed) {
            if (const int flag = drawer->GetUpFlagWidth(GetKind(), IsGrace()); flag > 0)
                dotX = std::max(dotX, x + flag + spacing / 2);
        }
        drawer->DrawDots(dotX, GetDots(), rows);
    }

    DrawVoiceLines(*drawer, *item, flags);
}

void CStemChunk::DrawVoiceLines(CScoreDrawer& drawer, const CScreenItem& item, DWORD flags) const
{
    const bool onAbove = !m_notes.empty() && (m_bottom & kStaffBitsMask) == kStaffAbove;
    const bool onBelow = !m_notes.empty() && (m_top & kStaffBitsMask) == kStaffBelow;
    const CVerticalEventChunk* event = GetVerticalEvent();
    const CMeasure* measure = GetMeasure();
    if (HasBeam() || (!onAbove && !onBelow) || !event || !measure) return;
    const int voice = GetVoice();
    const IPropertiesOwner* document = drawer.GetDocumentSettings();
    const bool dotted = document && document->GetInt(PROP_CROSS_STAFF_LINE_STYLE) > 0;   // 0 solid, missing -1
    // On the staff above the lines rise from the neighbours' tops to this chord's bottom; on the
    // staff below they fall from the neighbours' bottoms to its top.
    const int sign = onAbove ? 1 : -1;
    const int ownEdge = AddWrapped(onAbove ? Lower(item) : Upper(item), -sign * kVoiceLineGap);
    if (const CScreenItem* prev = NeighbourItem(measure->FindPrevInVoice(event, voice))) {
        const int edge = AddWrapped(onAbove ? Upper(*prev) : Lower(*prev), sign * kVoiceLineGap);
        drawer.DrawCrossStaffLine(prev->right, edge, item.left, ownEdge, dotted, voice, static_cast<int>(flags));
    }
    if (const CScreenItem* next = NeighbourItem(NextInVoice(*measure, event, voice))) {
        const int edge = AddWrapped(onAbove ? Upper(*next) : Lower(*next), sign * kVoiceLineGap);
        drawer.DrawCrossStaffLine(item.right, ownEdge, next->left, edge, dotted, voice, static_cast<int>(flags));
    }
}

void CStemChunk::DrawLedgerLines(CScoreDrawer* drawer, int staff) const
{
    if (!drawer || m_notes.empty() || staff < -1 || staff > 1) return;
    const CScreenItem* item = FirstItem(*this, ITEM_FLAG_ABOVE | ITEM_FLAG_BELOW);
    const CMeasure* measure = GetMeasure();
    if (!item || !measure) return;
    const int style = IsGrace() ? kLedgerGrace : GetKind() <= 2 ? kLedgerLong : kLedgerNormal;
    const int bottom = measure->GetParam(CMeasure::PARAM_FIRST_LINE);
    const int top = bottom + 2 * (measure->GetParam(CMeasure::PARAM_LINE_COUNT) - 1);
    const int i = staff + 1;
    drawer->DrawLedgerLines(item->value, GetLeftLowest(i), GetLeftHighest(i), GetRightLowest(i), GetRightHighest(i), style, bottom,
                            top);
}
