/*
 * Ties the entries between two anchors to a ratio of count and in-time-of, and draws the bracket
 * with its label. Attaching the second anchor builds the segments and collects the entries of the
 * voice, each linked from both sides through its AddTuplet. The ratio changes the entries'
 * lengths, so their bars are timed again when SetData alters it or CollectMembers ends with a
 * different list. Two heights are stored, but a level style draws the start height at both ends.
 * Edits given a transaction are recorded, the others applied directly.
 */
#include "score/spanning/TupletChunk.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/DurationChunk.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/LongChunkEnd.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/spanning/TrillChunk.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/LongChunkOperations.h"
#include "undo/ops/TrillOperations.h"

#include <algorithm>

namespace {

// In these styles one height, the start's, counts for both ends. GetDrawnEndPosition and DragPoint
// both ask here, so drawing and dragging agree.
bool IsLevel(int style) { return style == CTupletChunkData::STYLE_FLAT || style == CTupletChunkData::STYLE_NONE; }

// The bars of the entries time their events again: the entries' lengths changed.
void RecalcBarsOf(const std::vector<CDurationChunk*>& entries)
{
    // Bars are gathered once each before any is timed: six entries in two bars lead to two
    // RecalcTimes calls. An entry without a measure or system is skipped, and the same entry twice
    // does no harm.
    std::vector<CSystem*> bars;
    for (const CDurationChunk* entry : entries) {
        const CMeasure* measure = entry->GetMeasure();
        CSystem* bar = measure ? measure->GetSystem() : nullptr;
        if (bar && std::find(bars.begin(), bars.end(), bar) == bars.end()) bars.push_back(bar);
    }
    for (CSystem* bar : bars) bar->RecalcTimes();
}

} // namespace

CTupletChunkData::CTupletChunkData(DWORD id) : CLongChunkData(TAG_TUPLET_DATA, id) {}

// The entries hold links to this record and must drop them while it still exists.
CTupletChunkData::~CTupletChunkData() { ClearMembers(); }

// ---------------------------------------------------------------------------------------------
// File

void CTupletChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    const WORD version = stream.GetVersion();
    // The signed cast brings the byte 0xFF back as -1, every voice. Older files have no such byte
    // and the voice keeps its initial value.
    if (version >= kVoiceVersion) m_voice = static_cast<signed char>(stream.ReadByte());
    // In the time of comes before the count.
    m_inTimeOf = ClampCount(stream.ReadWord());
    // Clamping turns a 0 from the file into 1, so neither side of the ratio is read as zero.
    m_count = ClampCount(stream.ReadWord());
    m_label = stream.ReadCString(QSN_CODE_1252);
    // Files before this version end at the label; the heights then stay as the constructor left
    // them.
    if (version >= kPositionsVersion) {
        m_startPosition = static_cast<int>(stream.ReadDword());
        m_endPosition = static_cast<int>(stream.ReadDword());
    }
}

void CTupletChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_voice), 1);
    // The in-time-of goes first, as Read takes it; swapped, a 3:2 tuplet would load as 2:3.
    stream.Write(static_cast<DWORD>(m_inTimeOf), 2);
    stream.Write(static_cast<DWORD>(m_count), 2);
    stream.WriteCString(m_label, QSN_CODE_1252);
    stream.Write(static_cast<DWORD>(m_startPosition), 4);
    stream.Write(static_cast<DWORD>(m_endPosition), 4);
}

// ---------------------------------------------------------------------------------------------
// Values

int CTupletChunkData::ClampCount(int count) { return std::clamp(count, 1, kMaxCount); }

void CTupletChunkData::SetData(int count, int inTimeOf, const CString& label)
{
    // Compared before the fields are overwritten, and with clamped values, so passing 0 where 1 is
    // stored counts as no change. A new label alone leaves the timing as it is.
    const bool ratio = ClampCount(count) != m_count || ClampCount(inTimeOf) != m_inTimeOf;
    m_count = ClampCount(count);
    m_inTimeOf = ClampCount(inTimeOf);
    m_label = label;
    if (ratio) RecalcBarsOf(m_members);
}

int CTupletChunkData::GetParam(int key) const
{
    // Key 0 is the start height and key 1 the end height, here, in SetParam and in the recorded
    // operations. Other keys read as 0 and are ignored when set.
    if (key == 0) return m_startPosition;
    if (key == 1) return m_endPosition;
    return 0;
}

void CTupletChunkData::SetParam(int key, int value)
{
    if (key == 0) m_startPosition = value;
    else if (key == 1) m_endPosition = value;
}

int CTupletChunkData::GetEndExtension(int lineSpacing) const
{
    const CStaff* staff = GetStaff();
    const int b = staff && staff->IsTablature() ? lineSpacing * 9 / 16 : lineSpacing * 9 / 8;
    // One and a half times the base length, in whole numbers: a line spacing of 80 gives 90 + 45 =
    // 135, and on tablature 45 + 22 = 67.
    return b + b / 2;
}

int CTupletChunkData::GetStyle() const
{
    // The style isn't stored in the tuplet but read from the document's properties on each call,
    // through whichever chunk is placed: the start anchor or else the first segment. With neither,
    // the style is flat.
    const CMeasureChunk* placed = GetStartAnchor();
    if (!placed) placed = GetFirstSegment();
    const IPropertiesOwner* properties = placed ? placed->GetDocProperties() : nullptr;
    return properties ? properties->GetInt(PROP_TRIPLET_ANGLE) : STYLE_FLAT;
}

// The stored end height is left alone, so it shows again when the document goes back to a slanted
// style.
int CTupletChunkData::GetDrawnEndPosition() const { return IsLevel(GetStyle()) ? m_startPosition : m_endPosition; }

// ---------------------------------------------------------------------------------------------
// Edits

void CTupletChunkData::ChangeParam(COperationTransaction* transaction, int key, int value)
{
    if (!Records(transaction)) {
        SetTupletParam(this, key, value);
        return;
    }
    // Inside the caller's action when one is open.
    transaction->Begin(0);
    transaction->Add(std::make_unique<COpTupletParam>(this, key, value));
    transaction->End();
}

bool CTupletChunkData::ChangeData(COperationTransaction* transaction, int count, int inTimeOf, const CString& label)
{
    if (!transaction) {
        SetData(count, inTimeOf, label);
        return true;
    }
    transaction->Begin(0);
    // The result is kept until the action is closed, because End must run even when the operation
    // was not added.
    const bool added = transaction->Add(std::make_unique<COpTupletSetData>(this, count, inTimeOf, label));
    transaction->End();
    return added;
}

void CTupletChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source)
{
    const auto* tuplet = dynamic_cast<const CTupletChunkData*>(source);
    if (!tuplet) return;
    // The outer action makes ratio, label and voice one step, with the actions of the two calls
    // nested inside it. The heights are not copied.
    if (transaction) transaction->Begin(0);
    ChangeData(transaction, tuplet->GetCount(), tuplet->GetInTimeOf(), tuplet->GetLabel());
    ChangeVoice(transaction, tuplet->GetVoice());
    if (transaction) transaction->End();
}

UINT CTupletChunkData::GetDeleteLabel() const { return IDS_DELETE_TUPLET; }

void CTupletChunkData::RecordResetAtoms(COperationTransaction* transaction)
{
    // A re-created tuplet starts as 3:2 "3" at the default heights: these bring the values back.
    transaction->Add(std::make_unique<COpTupletSetData>(this, m_count, m_inTimeOf, m_label));
    transaction->Add(std::make_unique<COpTupletParam>(this, 0, m_startPosition));
    // The end height is recorded as stored, not as drawn, so a level style doesn't flatten it for
    // good.
    transaction->Add(std::make_unique<COpTupletParam>(this, 1, m_endPosition));
}

// ---------------------------------------------------------------------------------------------
// Segments and members

void CTupletChunkData::BuildSegments()
{
    CLongChunkData::BuildSegments();
    CollectMembers();
}

bool CTupletChunkData::AttachAnchor(CLongChunkEnd* anchor)
{
    if (!CLongChunkData::AttachAnchor(anchor)) return false;
    // The getters answer from what the base has just stored; until both anchors are there, no
    // entry is taken.
    if (GetStartAnchor() && GetEndAnchor()) BuildSegments();
    return true;
}

void CTupletChunkData::DetachAnchor(CLongChunkEnd* anchor)
{
    // Entries are let go before the base unlinks the anchor, and come back when BuildSegments runs
    // with both anchors attached.
    ClearMembers();
    CLongChunkData::DetachAnchor(anchor);
}

void CTupletChunkData::UpdateSegments()
{
    if (const int total = CTrillChunkData::UpdateSpanGeometry(*this)) m_totalLength = total;
}

std::unique_ptr<CLongChunk> CTupletChunkData::CreateSegment(DWORD id) { return std::make_unique<CTupletChunk>(id, this); }

void CTupletChunkData::AddMember(CDurationChunk* entry)
{
    // Null and repeated entries are ignored. New ones go to the back, which keeps the list in the
    // order of the walk; StartsAtEvent and EndsAtEvent rely on that.
    if (entry && std::find(m_members.begin(), m_members.end(), entry) == m_members.end()) m_members.push_back(entry);
}

void CTupletChunkData::RemoveMember(CDurationChunk* entry) { std::erase(m_members, entry); }

void CTupletChunkData::ClearMembers()
{
    // A copy is walked because RemoveTuplet leads back to RemoveMember, which erases from
    // m_members.
    const std::vector<CDurationChunk*> members = m_members;
    for (CDurationChunk* entry : members) entry->RemoveTuplet(this);
    m_members.clear();
}

void CTupletChunkData::CollectMembers()
{
    std::vector<CDurationChunk*> old = m_members;
    ClearMembers();
    CTrillChunkData::ForEachCoveredEntry(*this, m_voice, [this](CDurationChunk* entry) { entry->AddTuplet(this); });
    // If the same entries come back in the same order, the bars are left alone.
    if (old == m_members) return;
    // Entries that joined or left change their lengths. The old ones are still alive: an entry
    // leaves the list when it goes.
    old.insert(old.end(), m_members.begin(), m_members.end());
    // Both lists count: when A, B, C become B, C, D, the bar of A has to be timed again as well as
    // that of D. Repeats are sorted out by RecalcBarsOf.
    RecalcBarsOf(old);
}

bool CTupletChunkData::StartsAtEvent(const CVerticalEventChunk* event) const
{
    // Members stand in walk order, so the front one belongs to the first event that holds a
    // member. The empty test must come first, as front() on an empty vector is undefined.
    return !m_members.empty() && event && m_members.front()->GetVerticalEvent() == event;
}

bool CTupletChunkData::EndsAtEvent(const CVerticalEventChunk* event) const
{
    return !m_members.empty() && event && m_members.back()->GetVerticalEvent() == event;
}

// ---------------------------------------------------------------------------------------------
// Segment

UINT CTupletChunk::GetToolId() const
{
    struct Ratio {
        int count;
        int inTimeOf;
        UINT tool;
    };
    // The match is exact and ratios are not reduced: 6:4 gives 16502, not the 16499 of 3:2, and
    // 7:4 falls through to the custom tool.
    static constexpr Ratio kRatios[] = {{2, 3, 16498}, {3, 2, 16499}, {4, 3, 16500}, {5, 4, 16501}, {6, 4, 16502}, {7, 2, 16561}};
    constexpr UINT kCustom = 16503;
    const CTupletChunkData* tuplet = GetTuplet();
    if (!tuplet) return kCustom;
    for (const Ratio& r : kRatios)
        if (r.count == tuplet->GetCount() && r.inTimeOf == tuplet->GetInTimeOf()) return r.tool;
    return kCustom;
}

bool CTupletChunk::MatchesTool(DWORD mode, UINT tool, DWORD extra) const
{
    // These are the numbers GetToolId can answer; a ratio added to its table with a number outside
    // this range must be added here too. A tuplet matches all of them, not just the tool of its
    // own ratio.
    const bool tupletTool = (tool >= 16498 && tool <= 16503) || tool == 16561;
    if (extra & 1) return true;
    if ((mode & TOOL_FLAG_PALETTE) && (tool == 0 || tupletTool)) return true;
    if (mode & (TOOL_FLAG_ALL | 0x400 | TOOL_FLAG_ANY)) return true;
    return (mode & TOOL_FLAG_TOOL) && (mode & TOOL_FLAG_SYMBOLS) && tool == 0;
}

void CTupletChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD)
{
    const CTupletChunkData* tuplet = GetTuplet();
    if (!pool || !tuplet) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    const int start = tuplet->GetParam(0);
    const int end = tuplet->GetDrawnEndPosition();
    const int left = x0 + GetXBegin();
    // Either end may be the higher one, hence min and max: heights 1000 and 1600 give a range from
    // 488 to 2112. Using the drawn end keeps the item in line with the bracket on screen.
    item->Set(this, left, std::min(start, end) - 512, x0 + GetXEnd() + GetEndExtension(lineSpacing), std::max(start, end) + 512, left);
    list.push_back(static_cast<DWORD>(index));
}

void CTupletChunk::BuildItemLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CScreenItem* item)
{
    const CTupletChunkData* tuplet = GetTuplet();
    if (!pool || !item || !tuplet) return;
    constexpr int kLayer = 3;
    constexpr DWORD kExtensionFlag = 2;
    const auto bind = [&](int x, int position, int kind, int extension) {
        const int index = pool->Alloc();
        CLinkPoint* point = pool->Get(index);
        if (!point) return;
        point->Bind(x, position, kLayer, this, kind);
        point->extension = extension;
        point->flags |= kExtensionFlag;
        list.push_back(static_cast<DWORD>(index));
    };
    // Kinds 1 and 2 are separate bits that DragPoint tests. A segment holding both ends gets two
    // points, one in the middle of a longer tuplet gets none.
    if (HoldsStart()) bind(item->left, tuplet->GetParam(0), 1, 0);
    if (HoldsEnd()) bind(item->right, tuplet->GetDrawnEndPosition(), 2, tuplet->GetEndExtension(item->GetLineSpacing()));
}

void CTupletChunk::DragPoint(const CLinkPoint& point, int x, int pitch, COperationTransaction* transaction)
{
    CTupletChunkData* tuplet = GetTuplet();
    if (!tuplet) return;
    // In a level style, dragging either end writes the new height to both values; otherwise the
    // end of kind 2 changes key 1 alone.
    const bool tied = IsLevel(tuplet->GetStyle());
    // One outer action, so that undoing takes back the heights and the anchor move together.
    if (transaction) transaction->Begin(0);
    if ((point.kind & 1) || tied) tuplet->ChangeParam(transaction, 0, pitch);
    if ((point.kind & 2) || tied) tuplet->ChangeParam(transaction, 1, pitch);
    // The anchors move as for every segment; the heights are done (no base-pitch bit).
    CLinkPoint moved = point;
    moved.kind &= 3;
    CLongChunk::DragPoint(moved, x, pitch, transaction);
    if (transaction) transaction->End();
}

void CTupletChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CTupletChunkData* tuplet = GetTuplet();
    if (!drawer || !item || !tuplet) return;
    const CStaff* staff = tuplet->GetStaff();
    const bool tablature = staff && staff->IsTablature();
    if (tablature && !AppGetBool(PROP_TAB_PRINT_NOTE_VALUES)) {
        // Without note values on tablature the bracket shows only on screen, as hidden.
        if (drawer->IsPaperRendering() || !(flags & DRAW_FULL_STRENGTH)) return;
        flags |= DRAW_HIDDEN;
    }
    // Made after the hidden flag may have been added, since it takes the flags when constructed.
    CElementColorScope color(*drawer, *this, flags, tuplet->GetVoice());
    const int spacing = item->GetLineSpacing();
    const IPropertiesOwner* properties = GetDocProperties();
    const bool inside = properties && properties->GetBool(PROP_TRIPLET_INSIDE_BRACKET);
    // The two heights go with the outer x values, not with the item's edges, so a slanted bracket
    // can keep one slope through several bars.
    drawer->DrawTupletBracket(item->left - GetLengthBefore(spacing), tuplet->GetParam(0), item->left, item->right,
                              item->right + GetLengthAfter(spacing), tuplet->GetDrawnEndPosition(), tuplet->GetLabel(),
                              tuplet->GetStyle(), tablature, inside);
}
