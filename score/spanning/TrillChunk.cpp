/*
 * Keeps a trill's stems in step with its two anchors, stores its speed and accidental, and turns
 * each bar segment into a screen item and a drawn line. Once the second anchor is attached the
 * segments are built, and that collects the stems in between; when an anchor leaves, the stems are
 * let go first. Stem and record know each other, so members join and leave through the stem's
 * AddTrill and RemoveTrill. Edits given a transaction become operations, the others are applied at
 * once. The span geometry and the walk over covered entries also serve the tuplet.
 */
#include "score/spanning/TrillChunk.h"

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
#include "undo/ops/LongChunkOperations.h"
#include "undo/ops/TrillOperations.h"

#include <algorithm>
#include <climits>

CTrillChunkData::CTrillChunkData(DWORD id) : CLongChunkData(TAG_TRILL_DATA, id), m_speed(HiddenPercent(kDefaultSpeedSetting, kDefaultSpeed))
{
    // The MIDI partner, a trill note group, is made and linked by the MIDI model when it builds
    // the song; the record finds it through its sync link.
}

// The stems must drop their links to this record before it goes, or they would point to freed
// memory.
CTrillChunkData::~CTrillChunkData() { ClearMembers(); }

// ---------------------------------------------------------------------------------------------
// Shared bodies

int CTrillChunkData::UpdateSpanGeometry(CLongChunkData& record)
{
    if (record.GetSegmentCount() == 0) return 0;
    // The base body is named outright: a virtual call would land in the record's own
    // UpdateSegments, which calls this function, and never come back.
    record.CLongChunkData::UpdateSegments();
    long long total = 0;
    for (int i = 0; i < record.GetSegmentCount(); ++i) {
        const CLongChunk* segment = record.GetSegment(i);
        total += static_cast<long long>(segment->GetXEnd()) - segment->GetXBegin();
    }
    // Summed in 64 bits, then held between 1 and INT_MAX: widths of 300 and 450 give 750, and a
    // sum of zero or less gives 1, so it can't be mistaken for the 0 of a record without segments.
    return static_cast<int>(std::clamp<long long>(total, 1, INT_MAX));
}

void CTrillChunkData::ForEachCoveredEntry(const CLongChunkData& record, int voice, const std::function<void(CDurationChunk*)>& fn)
{
    const CLongChunkEnd* start = record.GetStartAnchor();
    const CLongChunkEnd* end = record.GetEndAnchor();
    if (!start || !end) return;
    const CMeasure* measure = start->GetMeasure();
    const CStaff* staff = measure ? measure->GetStaff() : nullptr;
    if (!staff) return;
    // The walk ends at the end anchor or with the staff; each step moves forward.
    for (CMeasureChunk* chunk = staff->FindNextChunk(start, 0); chunk && chunk != end; chunk = staff->FindNextChunk(chunk, 0)) {
        if (chunk->GetTag() != TAG_VERT) continue;
        const auto* event = static_cast<const CVerticalEventChunk*>(chunk);
        // Voice -1 runs through all voices of the event, voice 2 just through that one. Entries
        // thus arrive event by event, and by rising voice within an event.
        const int first = voice == -1 ? 0 : voice;
        const int last = voice == -1 ? CVerticalEventChunk::kVoices - 1 : voice;
        for (int v = first; v <= last; ++v)
            if (CDurationChunk* entry = event->GetVoiceEntry(v)) fn(entry);
    }
}

// ---------------------------------------------------------------------------------------------
// File

void CTrillChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    const WORD version = stream.GetVersion();
    // The signed cast turns the byte 0xFF into -1, which stands for every voice. A file of version
    // 520 to 528 has an accidental but neither voice nor base pitch; those two keep their initial
    // values.
    if (version >= kVoiceVersion) m_voice = static_cast<signed char>(stream.ReadByte());
    // The whole word is kept: 0x45 is stored and written back as such, while GetValue answers 5.
    m_speed = stream.ReadWord();
    if (version >= kAccidentalVersion) m_accidental = stream.ReadByte();
    if (version >= kVoiceVersion) m_basePitch = static_cast<int>(stream.ReadDword());
}

void CTrillChunkData::WriteBody(CQsnWriteStream& stream)
{
    // This is the layout Read expects from kVoiceVersion on; a field moved or added here needs the
    // same change there.
    CLongChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_voice), 1);
    stream.Write(static_cast<DWORD>(m_speed), 2);
    stream.Write(m_accidental, 1);
    stream.Write(static_cast<DWORD>(m_basePitch), 4);
}

// ---------------------------------------------------------------------------------------------
// Segments and members

void CTrillChunkData::BuildSegments()
{
    CLongChunkData::BuildSegments();
    CollectMembers();
}

bool CTrillChunkData::AttachAnchor(CLongChunkEnd* anchor)
{
    if (!CLongChunkData::AttachAnchor(anchor)) return false;
    // The base has to store the anchor first, as both getters are asked here. With one anchor
    // there is no span yet and nothing is built.
    if (GetStartAnchor() && GetEndAnchor()) BuildSegments();
    return true;
}

void CTrillChunkData::DetachAnchor(CLongChunkEnd* anchor)
{
    ClearMembers();
    CLongChunkData::DetachAnchor(anchor);
}

void CTrillChunkData::UpdateSegments()
{
    if (const int total = UpdateSpanGeometry(*this)) m_totalLength = total;
}

std::unique_ptr<CLongChunk> CTrillChunkData::CreateSegment(DWORD id) { return std::make_unique<CTrillChunk>(id, this); }

void CTrillChunkData::AddMember(CStemChunk* stem)
{
    if (!stem || std::find(m_members.begin(), m_members.end(), stem) != m_members.end()) return;
    m_members.push_back(stem);
    // The MIDI note group takes the stem's notes with the MIDI model's note links.
}

void CTrillChunkData::RemoveMember(CStemChunk* stem) { std::erase(m_members, stem); }

void CTrillChunkData::ClearMembers()
{
    // RemoveTrill calls back into RemoveMember, which erases from m_members, so the loop runs over
    // a copy; on the list itself its iterators would become invalid.
    const std::vector<CStemChunk*> members = m_members;
    for (CStemChunk* stem : members) stem->RemoveTrill(this);
    m_members.clear();
}

void CTrillChunkData::CollectMembers()
{
    ClearMembers();
    // Tested after ClearMembers, so a trill switched to this voice also loses the stems it had.
    // The value is the largest int and must not reach the walk, whose voice counter would be
    // stepped past it.
    if (m_voice == kNoMemberVoice) return;
    ForEachCoveredEntry(*this, m_voice, [this](CDurationChunk* entry) {
        // AddTrill makes the link from the stem's side, and the stem then calls AddMember here.
        // Entries of other kinds are passed over.
        if (entry->GetTag() == TAG_STEM) static_cast<CStemChunk*>(entry)->AddTrill(this);
    });
}

void CTrillChunkData::HighlightMembers(bool on)
{
    for (CStemChunk* stem : m_members) {
        if (on) stem->Highlight();
        else stem->Unhighlight();
    }
}

ITrillNoteGroup* CTrillChunkData::GetMidiTrill() const { return dynamic_cast<ITrillNoteGroup*>(GetMidiObject()); }

// ---------------------------------------------------------------------------------------------
// Values and edits

void CTrillChunkData::SetAccidental(int accidental)
{
    // Just the low eight bits are kept. The value is stored before the partner regenerates,
    // because the group builds its notes from the record.
    m_accidental = static_cast<BYTE>(accidental);
    // The upper note changes with the accidental: the partner plays it from now on. The staff's
    // MIDI track regenerates its queued measures with the MIDI model.
    if (ITrillNoteGroup* group = GetMidiTrill()) group->Regenerate();
}

void CTrillChunkData::SetValue(int speed)
{
    m_speed = speed;
    if (ITrillNoteGroup* group = GetMidiTrill()) group->Regenerate();
}

void CTrillChunkData::ChangeValue(COperationTransaction* transaction, int speed)
{
    if (!transaction) {
        SetValue(speed);
        return;
    }
    transaction->Begin(IDS_TRILL_PROPERTIES);
    transaction->Add(std::make_unique<COpTrillChangeValue>(this, speed));
    transaction->End();
}

void CTrillChunkData::ChangeAccidental(COperationTransaction* transaction, int accidental)
{
    if (!transaction) {
        SetAccidental(accidental);
        return;
    }
    transaction->Begin(IDS_CHANGE_TRILL_ACCIDENTAL);
    transaction->Add(std::make_unique<COpTrillChangeAccdt>(this, accidental));
    transaction->End();
}

void CTrillChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source)
{
    const auto* trill = dynamic_cast<const CTrillChunkData*>(source);
    if (!trill) return;
    // Both branches must carry the same three values. GetValue hands over the masked speed, so a
    // source that stores 0x45 gives this trill 5. The enclosing action holds the three operations
    // together as one step.
    if (Records(transaction)) {
        transaction->Begin(0);
        transaction->Add(std::make_unique<COpLongChunkVoice>(this, trill->GetVoice()));
        transaction->Add(std::make_unique<COpTrillChangeValue>(this, trill->GetValue()));
        transaction->Add(std::make_unique<COpTrillChangeAccdt>(this, trill->GetAccidental()));
        transaction->End();
        return;
    }
    ChangeVoice(nullptr, trill->GetVoice());
    SetValue(trill->GetValue());
    SetAccidental(trill->GetAccidental());
}

UINT CTrillChunkData::GetDeleteLabel() const { return IDS_DELETE_TRILL; }

void CTrillChunkData::RecordResetAtoms(COperationTransaction* transaction)
{
    // A re-created trill starts with accidental 0 and the default speed: undoing the deletion
    // puts these back (the stored speed whole, bits past the meaningful ones included).
    if (m_accidental != 0) transaction->Add(std::make_unique<COpTrillChangeAccdt>(this, 0));
    // Recorded without a test, unlike the accidental: a new trill takes its speed from a setting,
    // so there is no fixed number to compare with.
    transaction->Add(std::make_unique<COpTrillChangeValue>(this, m_speed));
}

// ---------------------------------------------------------------------------------------------
// Segment

bool CTrillChunk::MatchesTool(DWORD mode, UINT tool, DWORD extra) const
{
    constexpr UINT kSharp = 16416;
    constexpr UINT kFlat = 16418;
    constexpr UINT kNatural = 16420;
    const bool accidental = tool == kSharp || tool == kFlat || tool == kNatural;
    if (extra & 1) return true;
    // This line takes the three accidental tools, since a trill can carry an accidental; the
    // trill's own tool number is matched by the palette line below.
    if ((mode & TOOL_FLAG_TOOL) && accidental) return true;
    if ((mode & TOOL_FLAG_PALETTE) && (tool == 0 || tool == kToolId || accidental)) return true;
    if (mode & (TOOL_FLAG_ALL | 0x400 | TOOL_FLAG_ANY)) return true;
    return (mode & TOOL_FLAG_TOOL) && (mode & TOOL_FLAG_SYMBOLS) && tool == 0;
}

void CTrillChunk::BuildLineItem(CLongChunk& segment, CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list)
{
    if (!pool) return;
    const int index = pool->Alloc();
    CScreenItem* item = pool->Get(index);
    if (!item) return;
    const int pitch = segment.GetLinkPointPitch();
    const int left = x0 + segment.GetXBegin();
    // The extension goes on the right edge alone: with x0 1000, a segment from 200 to 700 and an
    // extension of 90, the item runs from 1200 to 1790.
    item->Set(&segment, left, pitch + 256, x0 + segment.GetXEnd() + segment.GetEndExtension(lineSpacing), pitch - 256, left);
    list.push_back(static_cast<DWORD>(index));
}

void CTrillChunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD)
{
    BuildLineItem(*this, pool, x0, lineSpacing, list);
}

void CTrillChunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CTrillChunkData* trill = GetTrill();
    if (!drawer || !item || !trill) return;
    // This has to stay a named local: its scope must last until the drawing call below is done.
    CElementColorScope color(*drawer, *this, flags, trill->GetVoice());
    const int spacing = item->GetLineSpacing();
    // The drawer gets the wider extent, reached by the lengths before and after, together with the
    // item's own edges, so a segment can draw its part of a line that runs through several bars.
    drawer->DrawTrill(HoldsStart(), item->left - GetLengthBefore(spacing), item->left, item->right,
                      item->right + GetLengthAfter(spacing), trill->GetBasePitch(), trill->GetAccidental());
}
