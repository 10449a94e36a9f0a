/*
 * Keeps tempo-change lines with their begin and end percentages and the vertical events they
 * cover, and draws them segment by segment. The data object holds the values; a segment reads
 * kind, height and text from it when it draws or answers for a tool. BuildSegments lets the base
 * lay out the segments and then collects the events between the two anchors, so the list stays
 * empty until both are there. Membership is noted on both sides, in the line's list and in the
 * event, and ClearMembers undoes both. Changes of the percentages go through a transaction if it
 * records, otherwise straight to the setters.
 */
#include "score/spanning/AccelerandoChunk.h"

#include "app/settings/PropertiesOwner.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/DynamicsOperations.h"
#include "undo/ops/LongChunkOperations.h"

#include <algorithm>
#include <climits>

namespace {

constexpr DWORD kAccelerandoTag = MakeTag("acc-");
constexpr DWORD kSegmentTag = MakeTag("acc~");
// The first version whose files carry the custom text.
constexpr WORD kFirstVersionWithText = 577;

// Hidden settings: begin and end percentages of each kind.
constexpr int kPropAccelBegin = 1047;
constexpr int kPropAccelEnd = 1048;
constexpr int kPropDecelBegin = 1049;
constexpr int kPropDecelEnd = 1050;
constexpr int kPropRitBegin = 1051;
constexpr int kPropRitEnd = 1052;

// The values are written as 16-bit words, so a larger one would wrap in the file: 70000 would come
// back as 4464, while clamping makes it 65535.
int ClampPercent(int value) { return std::clamp(value, 0, CTempoChunkData::kMaxPercent); }

} // namespace

// ---------------------------------------------------------------------------------------------
// CTempoChunkData

CTempoChunkData::CTempoChunkData(DWORD tag, DWORD id) : CLongChunkData(tag, id)
{
    // The MIDI partner (CMidiAccelerando) is made and linked by the MIDI builder.
}

// Events hold a reference to their tempo lines, so the line has to withdraw from each before it
// goes away.
CTempoChunkData::~CTempoChunkData() { ClearMembers(); }

// The order of the fields is the file format: base part, then the height as four bytes, then
// whatever the derived class adds. Read and WriteBody have to change together.
void CTempoChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    m_basePitch = static_cast<int>(stream.ReadDword());
}

void CTempoChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_basePitch), 4);
}

void CTempoChunkData::HighlightMembers(bool on)
{
    for (CVerticalEventChunk* event : m_members) {
        if (on) event->Highlight();
        else event->Unhighlight();
    }
}

// The MIDI partner follows both setters once the MIDI builder links one (CMidiAccelerando
// regenerates itself, then the staff flushes its MIDI updates).
void CTempoChunkData::SetBeginValue(int value) { m_beginValue = ClampPercent(value); }

void CTempoChunkData::SetEndValue(int value) { m_endValue = ClampPercent(value); }

void CTempoChunkData::AddMember(CVerticalEventChunk* event)
{
    // A repeated event is ignored, so an event is listed once even if it is added from both the
    // event's side and the line's.
    if (!event || std::find(m_members.begin(), m_members.end(), event) != m_members.end()) return;
    m_members.push_back(event);
}

void CTempoChunkData::RemoveMember(CVerticalEventChunk* event)
{
    if (!event) return;
    // The line's own entry goes first and the event is told afterwards, so the event is already
    // off the list when RemoveTempoLine runs.
    std::erase(m_members, event);
    event->RemoveTempoLine(this);
}

void CTempoChunkData::ClearMembers()
{
    // Iterates over a copy, because RemoveMember erases from m_members and would invalidate the
    // loop.
    const std::vector<CVerticalEventChunk*> members = m_members;
    for (CVerticalEventChunk* event : members) RemoveMember(event);
}

void CTempoChunkData::CollectMembers()
{
    // Clearing first lets this run after each rebuild without stale events. It also means that a
    // line without both anchors, a measure or a staff ends up with no members.
    ClearMembers();
    CLongChunkEnd* start = GetStartAnchor();
    CLongChunkEnd* end = GetEndAnchor();
    CMeasure* measure = start ? start->GetMeasure() : nullptr;
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!staff || !end) return;
    // Walks the staff's chunks in order, starting after the start anchor. If the end anchor does
    // not come up, the walk stops only at the end of the staff.
    for (CMeasureChunk* chunk = staff->FindNextChunk(start, 0); chunk && chunk != end; chunk = staff->FindNextChunk(chunk, 0)) {
        if (chunk->GetTag() != TAG_VERT) continue;
        auto* event = dynamic_cast<CVerticalEventChunk*>(chunk);
        if (!event) continue;
        event->AddTempoLine(this);
        AddMember(event);
    }
}

// ---------------------------------------------------------------------------------------------
// CAccelerandoChunkData

CAccelerandoChunkData::CAccelerandoChunkData(DWORD id, int kind) : CTempoChunkData(kAccelerandoTag, id), m_kind(kind)
{
    // Begin and end come from settings, so they pass the same clamp as edited values. An unknown
    // kind is replaced by KIND_ACCELERANDO, so a newly made line has one of the three kinds.
    switch (kind) {
    case KIND_ACCELERANDO:
        m_beginValue = ClampPercent(AppGetHiddenInt(kPropAccelBegin));
        m_endValue = ClampPercent(AppGetHiddenInt(kPropAccelEnd));
        break;
    case KIND_DECELERANDO:
        m_beginValue = ClampPercent(AppGetHiddenInt(kPropDecelBegin));
        m_endValue = ClampPercent(AppGetHiddenInt(kPropDecelEnd));
        break;
    case KIND_RITENUTO:
        m_beginValue = ClampPercent(AppGetHiddenInt(kPropRitBegin));
        m_endValue = ClampPercent(AppGetHiddenInt(kPropRitEnd));
        break;
    default:
        m_kind = KIND_ACCELERANDO;
        m_beginValue = 100;
        m_endValue = 150;
        break;
    }
}

// Leaves the events while the object is still a complete CAccelerandoChunkData; the base
// destructor then finds an empty list.
CAccelerandoChunkData::~CAccelerandoChunkData() { ClearMembers(); }

void CAccelerandoChunkData::Read(CQsnReadStream& stream)
{
    CTempoChunkData::Read(stream);
    m_kind = stream.ReadWord();
    // No clamp is needed here, as a 16-bit word cannot leave the allowed range.
    m_beginValue = stream.ReadWord();
    m_endValue = stream.ReadWord();
    if (stream.GetVersion() >= kFirstVersionWithText) m_name = stream.ReadCString(QSN_CODE_1252);
}

void CAccelerandoChunkData::WriteBody(CQsnWriteStream& stream)
{
    CTempoChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_kind), 2);
    stream.Write(static_cast<DWORD>(m_beginValue), 2);
    stream.Write(static_cast<DWORD>(m_endValue), 2);
    // The text is written unconditionally, but Read expects it only from kFirstVersionWithText on.
    // A file written here must therefore carry at least that version, or the reader would go out
    // of step after this line.
    stream.WriteCString(m_name, QSN_CODE_1252);
}

void CAccelerandoChunkData::BuildSegments()
{
    // The base builds the segments and ends with their geometry; the members follow the anchors.
    CLongChunkData::BuildSegments();
    CollectMembers();
}

UINT CAccelerandoChunkData::GetDeleteLabel() const
{
    // Ritenuto shares the label of the decelerando.
    return m_kind == KIND_ACCELERANDO ? IDS_DELETE_ACCELERANDO : IDS_DELETE_DESCELERANDO;
}

void CAccelerandoChunkData::RecordResetAtoms(COperationTransaction* transaction)
{
    // Records an operation with the values the line has at this moment.
    transaction->Add(std::make_unique<COpAccelBeginEndValues>(this, GetBeginValue(), GetEndValue()));
}

void CAccelerandoChunkData::ChangeBeginEndValues(COperationTransaction* transaction, int begin, int end)
{
    // Without a recording transaction the values are set at once, with no undo step. Otherwise the
    // setters are not called here and the change is left to the operation.
    if (!Records(transaction)) {
        SetBeginValue(begin);
        SetEndValue(end);
        return;
    }
    transaction->Begin(IDS_ACCELERANDO_PROPERTIES);
    transaction->Add(std::make_unique<COpAccelBeginEndValues>(this, begin, end));
    transaction->End();
}

void CAccelerandoChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source)
{
    // A null source or one of another class changes nothing. The kind is not copied: a ritenuto
    // that takes over an accelerando's properties stays a ritenuto with new height, text and
    // percentages.
    const auto* from = dynamic_cast<const CAccelerandoChunkData*>(source);
    if (!from) return;
    ChangeBasePitch(transaction, from->GetBasePitch());
    ChangeUncommonName(transaction, from->GetUncommonName());
    ChangeBeginEndValues(transaction, from->GetBeginValue(), from->GetEndValue());
}

std::unique_ptr<CLongChunk> CAccelerandoChunkData::CreateSegment(DWORD id) { return std::make_unique<CAccelerandoChunk>(id, this); }

// ---------------------------------------------------------------------------------------------
// CAccelerandoChunk

CAccelerandoChunk::CAccelerandoChunk(DWORD id, CAccelerandoChunkData* data) : CLongChunk(kSegmentTag, id, data) {}

CAccelerandoChunkData* CAccelerandoChunk::GetAccelerando() const { return static_cast<CAccelerandoChunkData*>(GetData()); }

UINT CAccelerandoChunk::GetToolId() const
{
    const CAccelerandoChunkData* data = GetAccelerando();
    // A segment without data answers as an accelerando, and so does a kind that has no tool of its
    // own.
    const int kind = data ? data->GetKind() : CAccelerandoChunkData::KIND_ACCELERANDO;
    if (kind == CAccelerandoChunkData::KIND_DECELERANDO) return kToolDecel;
    if (kind == CAccelerandoChunkData::KIND_RITENUTO) return kToolRitenuto;
    return kToolAccelerando;
}

bool CAccelerandoChunk::MatchesTool(DWORD mask, UINT toolId, DWORD flags) const
{
    // The lowest flag bit matches whatever the tool. In palette mode each of the three tempo tools
    // matches each tempo line, so the ritenuto tool also finds an accelerando.
    if (flags & 1) return true;
    if ((mask & TOOL_FLAG_PALETTE) && (toolId == 0 || toolId == kToolAccelerando || toolId == kToolDecel || toolId == kToolRitenuto))
        return true;
    if (mask & (TOOL_FLAG_ALL | TOOL_FLAG_ANY)) return true;
    return (mask & TOOL_FLAG_TOOL) && (mask & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

bool CAccelerandoChunk::Delete(COperationTransaction* transaction) { return DeleteRecord(transaction); }

void CAccelerandoChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (const CAccelerandoChunkData* data = GetAccelerando()) BuildLineItem(pool, xOffset, unit, list, data->GetBasePitch());
}

void CAccelerandoChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CAccelerandoChunkData* data = GetAccelerando();
    if (!drawer || !item || !data) return;
    // Selection is a state of the whole line, so it is taken from the data and each segment shows
    // it.
    if (data->IsSelected()) flags |= DRAW_SELECTED;
    CElementColorScope color(*drawer, flags, -1);
    const int spacing = item->GetLineSpacing();
    const bool dashes = CScoreDrawer::WordLineHasDashes(static_cast<int>(flags));
    // The outer ends reach past the item by the lengths before and after it, while the item's own
    // left and right are passed on separately.
    const int start = item->left - GetLengthBefore(spacing);
    const int end = item->right + GetLengthAfter(spacing);
    // A custom text takes the place of the kind's word; the other arguments are the same in both
    // calls.
    if (data->HasUncommonName())
        drawer->DrawTempoChangeTextLine(item->left, data->GetBasePitch(), data->GetUncommonName(), static_cast<int>(flags), dashes,
                                        start, item->left, item->right, end);
    else
        drawer->DrawTempoChangeLine(item->left, data->GetBasePitch(), data->GetKind(), static_cast<int>(flags), dashes, start,
                                    item->left, item->right, end);
}
