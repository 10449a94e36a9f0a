/*
 * Keeps octave lines and the stems they shift, and also holds the stem's side of the link to
 * octave lines and trills. When both anchors are attached, the line builds its segments and then
 * walks the entries it covers, telling each stem to join. The stem adds the line to its own list
 * and calls back AddMember, so links should be made and broken through the stem to keep both lists
 * equal. Segments draw from the line's data.
 */
#include "score/spanning/All8Chunk.h"

#include "render/draw/ScoreDrawer.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ElementColorScope.h"
#include "score/elements/StemChunk.h"
#include "score/spanning/TrillChunk.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"

#include <algorithm>

CAll8ChunkData::CAll8ChunkData(DWORD id, int kind)
    : CLongChunkData(TAG_OCTAVE_DATA, id), m_placement(DefaultPlacement(kind)), m_kind(kind)
{
}

// Stems point back at the line, so it has to leave their lists before it is gone.
CAll8ChunkData::~CAll8ChunkData() { ClearMembers(); }

void CAll8ChunkData::Read(CQsnReadStream& stream)
{
    CLongChunkData::Read(stream);
    m_kind = stream.ReadWord();
    // The voice is stored in one byte and read back as signed, so -1 is written as 0xFF and
    // returns as -1.
    m_voice = static_cast<signed char>(stream.ReadByte());
    m_placement = static_cast<int>(stream.ReadDword());
}

void CAll8ChunkData::WriteBody(CQsnWriteStream& stream)
{
    CLongChunkData::WriteBody(stream);
    stream.Write(static_cast<DWORD>(m_kind), 2);
    stream.Write(static_cast<DWORD>(m_voice), 1);
    stream.Write(static_cast<DWORD>(m_placement), 4);
}

void CAll8ChunkData::BuildSegments()
{
    CLongChunkData::BuildSegments();
    RebuildMembers();
}

bool CAll8ChunkData::AttachAnchor(CLongChunkEnd* anchor)
{
    if (!CLongChunkData::AttachAnchor(anchor)) return false;
    // The first anchor alone gives no span, so segments and members wait for the second.
    if (GetStartAnchor() && GetEndAnchor()) BuildSegments();
    return true;
}

void CAll8ChunkData::DetachAnchor(CLongChunkEnd* anchor)
{
    // The stems leave before the base lets the anchor go, as the line no longer has a complete
    // span to cover them.
    ClearMembers();
    CLongChunkData::DetachAnchor(anchor);
}

void CAll8ChunkData::UpdateSegments()
{
    // A total of 0 leaves the previous length in place.
    if (const int total = CTrillChunkData::UpdateSpanGeometry(*this)) m_totalLength = total;
}

std::unique_ptr<CLongChunk> CAll8ChunkData::CreateSegment(DWORD id) { return std::make_unique<CAll8Chunk>(id, this); }

void CAll8ChunkData::CopyPropertiesFrom(COperationTransaction* transaction, const CLongChunkData* source)
{
    const auto* line = dynamic_cast<const CAll8ChunkData*>(source);
    if (!line) return;
    if (transaction) transaction->Begin(0);
    // Only the voice is taken over; kind and height stay those of this line.
    ChangeVoice(transaction, line->GetVoice());
    if (transaction) transaction->End();
}

UINT CAll8ChunkData::GetDeleteLabel() const { return IsAlto() ? IDS_DELETE_OTTAVA_ALTO : IDS_DELETE_OTTAVA_BASSO; }

void CAll8ChunkData::AddMember(CStemChunk* stem)
{
    // Changes the line's list alone; CStemChunk::AddOctaveLine is the entry that updates both
    // sides.
    if (stem && std::find(m_members.begin(), m_members.end(), stem) == m_members.end()) m_members.push_back(stem);
}

void CAll8ChunkData::RemoveMember(CStemChunk* stem) { std::erase(m_members, stem); }

void CAll8ChunkData::ClearMembers()
{
    // RemoveOctaveLine calls back RemoveMember, which erases from m_members, so the loop needs a
    // copy.
    const std::vector<CStemChunk*> members = m_members;
    for (CStemChunk* stem : members) stem->RemoveOctaveLine(this);
    m_members.clear();
}

void CAll8ChunkData::CollectMembers()
{
    CTrillChunkData::ForEachCoveredEntry(*this, m_voice, [this](CDurationChunk* entry) {
        // Other covered entries are passed over, and the tag test is what makes the static_cast
        // valid. The stem adds itself to m_members through AddMember.
        if (entry->GetTag() == TAG_STEM) static_cast<CStemChunk*>(entry)->AddOctaveLine(this);
    });
}

void CAll8ChunkData::RebuildMembers()
{
    ClearMembers();
    CollectMembers();
}

void CAll8ChunkData::HighlightMembers(bool on)
{
    for (CStemChunk* stem : m_members) {
        if (on) stem->Highlight();
        else stem->Unhighlight();
    }
}

bool CAll8Chunk::MatchesTool(DWORD mode, UINT tool, DWORD extra) const
{
    if (extra & 1) return true;
    // Either octave tool matches, whichever direction the line has.
    if ((mode & TOOL_FLAG_PALETTE) && (tool == 0 || tool == kToolAlto || tool == kToolBasso)) return true;
    if (mode & (TOOL_FLAG_ALL | 0x400 | TOOL_FLAG_ANY)) return true;
    return (mode & TOOL_FLAG_TOOL) && (mode & TOOL_FLAG_SYMBOLS) && tool == 0;
}

void CAll8Chunk::BuildMeasureItems(CScreenItemPool* pool, int x0, int lineSpacing, std::vector<DWORD>& list, DWORD)
{
    CTrillChunk::BuildLineItem(*this, pool, x0, lineSpacing, list);
}

void CAll8Chunk::Draw(CScoreDrawer* drawer, CScreenItem* item, DWORD flags, DWORD)
{
    const CAll8ChunkData* line = GetLine();
    if (!drawer || !item || !line) return;
    CElementColorScope color(*drawer, *this, flags, line->GetVoice());
    const int spacing = item->GetLineSpacing();
    drawer->DrawOctaveLine(HoldsStart(), item->left - GetLengthBefore(spacing), item->left, item->right,
                           item->right + GetLengthAfter(spacing), line->IsAlto(), line->GetBasePitch());
}

// ---------------------------------------------------------------------------------------------
// The stem's side of octave lines and trills: both lists are kept in step from here.

void CStemChunk::AddOctaveLine(CAll8ChunkData* line)
{
    if (!line) return;
    AddSpan(EditSpans().octaveLines, line);
    line->AddMember(this);
    // Comes last, once both lists hold the line and GetOctaveShift gives the new result.
    RefreshKeys();
}

void CStemChunk::RemoveOctaveLine(CAll8ChunkData* line)
{
    if (!line) return;
    // A stem may have no span lists yet, hence the test. The line is told in either case, so a
    // one-sided entry goes too.
    if (m_spans) RemoveSpan(m_spans->octaveLines, line);
    line->RemoveMember(this);
    RefreshKeys();
}

int CStemChunk::GetOctaveShift() const
{
    int shift = 0;
    // Lines add up: two alto lines and one basso give a shift of 1, one of each cancels out.
    for (const CAll8ChunkData* line : Spans().octaveLines) shift += line->IsAlto() ? 1 : -1;
    return shift;
}

// Works like AddOctaveLine but without RefreshKeys, as trills do not count in GetOctaveShift.
void CStemChunk::AddTrill(CTrillChunkData* trill)
{
    if (!trill) return;
    AddSpan(EditSpans().trills, trill);
    trill->AddMember(this);
}

void CStemChunk::RemoveTrill(CTrillChunkData* trill)
{
    if (!trill) return;
    if (m_spans) RemoveSpan(m_spans->trills, trill);
    trill->RemoveMember(this);
}

void CStemChunk::LeaveOrnamentLines()
{
    // Both loops run over copies, because each removal erases from the list being walked.
    for (CAll8ChunkData* line : std::vector<CAll8ChunkData*>(Spans().octaveLines)) RemoveOctaveLine(line);
    for (CTrillChunkData* trill : std::vector<CTrillChunkData*>(Spans().trills)) RemoveTrill(trill);
}
