/*
 * Keeps a crescendo or decrescendo line as one record and draws the segments made from it.
 * Building the segments also gathers the stems between the record's two anchors and then rebuilds
 * its MIDI partner. Line and stems know each other, so a link has to be made and broken on both
 * sides. Velocity changes are either applied at once or handed to a transaction as an operation.
 * Segments hold no musical values of their own and read kind, voice, pitch and text from the
 * record when they are laid out or drawn.
 */
#include "score/spanning/CrescendoChunk.h"

#include "app/settings/PropertiesOwner.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/LongChunkEnd.h"
#include "score/elements/StemChunk.h"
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

constexpr DWORD kCrescendoTag = MakeTag("cre-");
constexpr DWORD kSegmentTag = MakeTag("cre~");
constexpr WORD kFirstVersionWithText = 577;
constexpr int kVoices = 4;
constexpr int kMaxVelocity = 127;

// Hidden settings: the soft and the loud end of a dynamics line.
constexpr int kPropSoftVelocity = 1025;
constexpr int kPropLoudVelocity = 1026;

int ClampVelocity(int velocity) { return std::clamp(velocity, 0, kMaxVelocity); }

} // namespace

// ---------------------------------------------------------------------------------------------
// CDynamicsChunkData

CDynamicsChunkData::CDynamicsChunkData(DWORD tag, DWORD id, int kind) : CLongChunkData(tag, id), m_kind(kind)
{
    // A crescendo runs from the soft setting to the loud one, a decrescendo the other way round.
    // Both are clamped because a setting may hold a number outside 0 to 127.
    if (kind == KIND_CRESCENDO) {
        m_beginVelocity = ClampVelocity(AppGetHiddenInt(kPropSoftVelocity));
        m_endVelocity = ClampVelocity(AppGetHiddenInt(kPropLoudVelocity));
    } else if (kind == KIND_DECRESCENDO) {
        m_beginVelocity = ClampVelocity(AppGetHiddenInt(kPropLoudVelocity));
        m_endVelocity = ClampVelocity(AppGetHiddenInt(kPropSoftVelocity));
    } else {
        // An unknown kind becomes a crescendo with fixed velocities, and the settings are not
        // consulted.
        m_kind = KIND_CRESCENDO;
        m_beginVelocity = 50;
        m_endVelocity = 105;
    }
    // The MIDI partner (CMidiCrescendo) is made and linked by the MIDI builder.
}

// Stems must be told that the line is going away, and ClearMembers does this for each remaining
// member.
CDynamicsChunkData::~CDynamicsChunkData() { ClearMembers(); }

// The order and widths must mirror WriteBody: voice in 1 byte, kind and base pitch in 4 each, then
// two velocities of 1 byte. Fields are set directly, so reading does not rebuild the MIDI partner.
void CDynamicsChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    m_voice = -1;
    // The signed cast turns the stored byte 0xFF back into -1, which stands for all voices. Older
    // streams have no such byte, so their lines keep -1.
    if (stream.GetVersion() >= kFirstVersionWithVoice) m_voice = static_cast<signed char>(stream.ReadByte());
    m_kind = static_cast<int>(stream.ReadDword());
    m_basePitch = static_cast<int>(stream.ReadDword());
    m_beginVelocity = stream.ReadByte();
    m_endVelocity = stream.ReadByte();
}

void CDynamicsChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_voice) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_kind), 4);
    stream.Write(static_cast<DWORD>(m_basePitch), 4);
    stream.Write(static_cast<DWORD>(m_beginVelocity), 1);
    stream.Write(static_cast<DWORD>(m_endVelocity), 1);
}

// Voices 0 to 3 are kept and anything else, such as 4, becomes -1 for all voices. The member list
// stays as it is until CollectMembers runs again.
void CDynamicsChunkData::SetVoice(int voice) { m_voice = voice >= 0 && voice < kVoices ? voice : -1; }

void CDynamicsChunkData::SetBeginValue(int velocity)
{
    m_beginVelocity = ClampVelocity(velocity);
    RebuildMidiPartner();
}

void CDynamicsChunkData::SetEndValue(int velocity)
{
    m_endVelocity = ClampVelocity(velocity);
    RebuildMidiPartner();
}

// Without a recording transaction both values take effect here through the clamping setters.
// Otherwise they travel together in one operation, passed on as given.
void CDynamicsChunkData::ChangeBeginEndVelocity(COperationTransaction* transaction, int begin, int end)
{
    if (!Records(transaction)) {
        SetBeginValue(begin);
        SetEndValue(end);
        return;
    }
    transaction->Begin(IDS_DYNAMICS_PROPERTIES);
    transaction->Add(std::make_unique<COpDynamicsBeginEndVelocity>(this, begin, end));
    transaction->End();
}

void CDynamicsChunkData::HighlightMembers(bool on)
{
    for (CStemChunk* stem : m_members) {
        if (on) stem->Highlight();
        else stem->Unhighlight();
    }
}

// Renewing the members on each build picks up stems that were added or removed between the anchors
// since the last one.
void CDynamicsChunkData::BuildSegments()
{
    CLongChunkData::BuildSegments();
    CollectMembers();
    RebuildMidiPartner();
}

// Stems of several voices can share one event, so duplicates are dropped: members in voices 0 and
// 2 of the same event give one entry. The order of first appearance is kept.
std::vector<const CVerticalEventChunk*> CDynamicsChunkData::GetMemberEvents() const
{
    std::vector<const CVerticalEventChunk*> events;
    for (const CStemChunk* stem : m_members) {
        const CVerticalEventChunk* event = stem->GetVerticalEvent();
        if (event && std::find(events.begin(), events.end(), event) == events.end()) events.push_back(event);
    }
    return events;
}

// Makes only this side of the link; CollectMembers calls AddDynamicsLine for the other. Appending
// keeps the order that IsFirstMemberIn and IsLastMemberIn depend on.
void CDynamicsChunkData::AddMember(CStemChunk* stem)
{
    if (!stem || std::find(m_members.begin(), m_members.end(), stem) != m_members.end()) return;
    m_members.push_back(stem);
}

void CDynamicsChunkData::RemoveMember(CStemChunk* stem)
{
    if (!stem) return;
    std::erase(m_members, stem);
    stem->RemoveDynamicsLine(this);
}

void CDynamicsChunkData::ClearMembers()
{
    // RemoveMember erases from m_members, which would invalidate the iterators of a loop running
    // over the list itself, so the loop uses a copy.
    const std::vector<CStemChunk*> members = m_members;
    for (CStemChunk* stem : members) RemoveMember(stem);
}

// The old links go first, so a missing anchor, equal anchors or a missing staff leave the line
// with no members rather than outdated ones.
void CDynamicsChunkData::CollectMembers()
{
    ClearMembers();
    CLongChunkEnd* start = GetStartAnchor();
    CLongChunkEnd* end = GetEndAnchor();
    if (!start || !end || start == end) return;
    CMeasure* measure = start->GetMeasure();
    CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!staff) return;
    for (CMeasureChunk* chunk = staff->FindNextChunk(start, 0); chunk && chunk != end; chunk = staff->FindNextChunk(chunk, 0)) {
        if (chunk->GetTag() != TAG_VERT) continue;
        const auto* event = dynamic_cast<const CVerticalEventChunk*>(chunk);
        if (!event) continue;
        // Voices are visited in ascending order within each event, so members are sorted by event
        // and then by voice. With m_voice 2 only that voice is taken, with -1 all four are tried.
        for (int v = 0; v < kVoices; ++v) {
            if (m_voice != -1 && v != m_voice) continue;
            CDurationChunk* entry = event->GetVoiceEntry(v);
            if (!entry || entry->GetTag() != TAG_STEM) continue;
            auto* stem = dynamic_cast<CStemChunk*>(entry);
            if (!stem) continue;
            stem->AddDynamicsLine(this);
            AddMember(stem);
        }
    }
}

// Compares events, not stems, so it holds for the whole event even if the first member is only one
// of its voices. A line over a single event has that event as both first and last.
bool CDynamicsChunkData::IsFirstMemberIn(const CVerticalEventChunk* event) const
{
    return !m_members.empty() && m_members.front()->GetVerticalEvent() == event;
}

bool CDynamicsChunkData::IsLastMemberIn(const CVerticalEventChunk* event) const
{
    return !m_members.empty() && m_members.back()->GetVerticalEvent() == event;
}

// The transaction is used without a check, so unlike in ChangeBeginEndVelocity the caller must
// pass one.
void CDynamicsChunkData::RecordResetAtoms(COperationTransaction* transaction)
{
    // The velocities too, so that undo brings them back with the re-created record.
    transaction->Add(std::make_unique<COpDynamicsBeginEndVelocity>(this, GetBeginValue(), GetEndValue()));
}

UINT CDynamicsChunkData::GetDeleteLabel() const
{
    return m_kind == KIND_CRESCENDO ? IDS_DELETE_CRESCENDO : IDS_DELETE_DECRESCENDO;
}

void CDynamicsChunkData::CopyDynamicsFrom(COperationTransaction* transaction, const CDynamicsChunkData& source)
{
    ChangeBasePitch(transaction, source.GetBasePitch());
    ChangeVoice(transaction, source.GetVoice());
}

// ---------------------------------------------------------------------------------------------
// CCrescendoChunkData

CCrescendoChunkData::CCrescendoChunkData(DWORD id, int kind) : CDynamicsChunkData(kCrescendoTag, id, kind) {}

// Unlinks the stems while the object is still a complete CCrescendoChunkData; the base destructor
// then finds an empty list.
CCrescendoChunkData::~CCrescendoChunkData() { ClearMembers(); }

void CCrescendoChunkData::Read(CQsnReadStream& stream)
{
    CDynamicsChunkData::Read(stream);
    // The text follows all the dynamics fields. Reading it from an older stream would consume
    // bytes that belong to whatever comes next.
    if (stream.GetVersion() >= kFirstVersionWithText) SetUncommonName(stream.ReadCString(QSN_CODE_1252));
}

void CCrescendoChunkData::WriteBody(CQsnWriteStream& stream)
{
    CDynamicsChunkData::WriteBody(stream);
    stream.WriteCString(m_name, QSN_CODE_1252);
}

// A null source or another type of line fails the cast and changes nothing. The kind is not
// copied, so the target keeps its own.
void CCrescendoChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source)
{
    const auto* from = dynamic_cast<const CCrescendoChunkData*>(source);
    if (!from) return;
    CopyDynamicsFrom(transaction, *from);
    ChangeUncommonName(transaction, from->GetUncommonName());
    ChangeBeginEndVelocity(transaction, from->GetBeginValue(), from->GetEndValue());
}

std::unique_ptr<CLongChunk> CCrescendoChunkData::CreateSegment(DWORD id) { return std::make_unique<CCrescendoChunk>(id, this); }

// ---------------------------------------------------------------------------------------------
// CCrescendoChunk

CCrescendoChunk::CCrescendoChunk(DWORD id, CCrescendoChunkData* data) : CLongChunk(kSegmentTag, id, data) {}

// The static cast relies on the constructor accepting only a CCrescendoChunkData. A null record
// stays null, which callers check.
CCrescendoChunkData* CCrescendoChunk::GetCrescendo() const { return static_cast<CCrescendoChunkData*>(GetData()); }

int CCrescendoChunk::GetVoice() const { return GetData() ? GetData()->GetVoice() : -1; }

UINT CCrescendoChunk::GetToolId() const
{
    const CCrescendoChunkData* data = GetCrescendo();
    return !data || data->GetKind() == CDynamicsChunkData::KIND_CRESCENDO ? kToolCrescendo : kToolDecrescendo;
}

// The palette test accepts either hairpin tool whatever the kind, so kToolDecrescendo also matches
// a crescendo. The last test needs both the tool and the symbols bit, and no particular tool
// chosen.
bool CCrescendoChunk::MatchesTool(DWORD mask, UINT toolId, DWORD flags) const
{
    constexpr DWORD kDynamicsCategory = 0x400;
    if (flags & 1) return true;
    if ((mask & TOOL_FLAG_PALETTE) && (toolId == 0 || toolId == kToolCrescendo || toolId == kToolDecrescendo)) return true;
    if (mask & (TOOL_FLAG_ALL | kDynamicsCategory | TOOL_FLAG_ANY)) return true;
    return (mask & TOOL_FLAG_TOOL) && (mask & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

bool CCrescendoChunk::Delete(COperationTransaction* transaction) { return DeleteRecord(transaction); }

void CCrescendoChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (const CCrescendoChunkData* data = GetCrescendo()) BuildLineItem(pool, xOffset, unit, list, data->GetBasePitch());
}

void CCrescendoChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CCrescendoChunkData* data = GetCrescendo();
    if (!drawer || !item || !data) return;
    // Selection belongs to the record, so all segments of a line show it together. The flag has to
    // be set before the colour scope and the dash test read the flags.
    if (data->IsSelected()) flags |= DRAW_SELECTED;
    CElementColorScope color(*drawer, flags, data->GetVoice());
    const int spacing = item->GetLineSpacing();
    const bool dashes = CScoreDrawer::WordLineHasDashes(static_cast<int>(flags));
    // The outer ends reach beyond the item: with left at 100 and a length before of 12, start is
    // 88. The item's own edges are passed along as well.
    const int start = item->left - GetLengthBefore(spacing);
    const int end = item->right + GetLengthAfter(spacing);
    // The line's own text takes the place of the standard word, and only the standard form needs
    // to know the kind.
    if (data->HasUncommonName())
        drawer->DrawHairpinTextLine(item->left, data->GetBasePitch(), data->GetUncommonName(), static_cast<int>(flags), dashes, start,
                                    item->left, item->right, end);
    else
        drawer->DrawHairpinWordLine(item->left, data->GetBasePitch(), data->GetKind() == CDynamicsChunkData::KIND_CRESCENDO,
                                    static_cast<int>(flags), dashes, start, item->left, item->right, end);
}
