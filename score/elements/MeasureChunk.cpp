#include "score/elements/MeasureChunk.h"

#include "score/model/Measure.h"
#include "score/model/System.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"

#include <cmath>

CMeasureChunk::CMeasureChunk(DWORD tag, DWORD id) : CChunk(tag, id) { InitLinks(); }

CMeasureChunk::~CMeasureChunk() = default;

bool CMeasureChunk::AttachToMeasure(CMeasure* measure)
{
    if (m_measure == measure) return false;
    m_measure = measure;
    // The MIDI events of the element are attached by the score-to-MIDI builder once it exists.
    return true;
}

bool CMeasureChunk::DetachFromMeasure(CMeasure* measure)
{
    if (!measure || m_measure != measure) return false;
    m_measure = nullptr;
    return true;
}

void CMeasureChunk::ChangePosition(COperationTransaction* transaction, int position)
{
    // With a history the move is recorded as COpMeasureChunkMove (undo operations, later issue).
    if (transaction && transaction->HasHistory()) return;
    m_position = position;
    if (m_measure) m_measure->SortChunks();
    // The measure's pitch and time recalculation follows once it is built.
}

int CMeasureChunk::GetX() const
{
    if (!m_measure) return 0;
    const double x = m_measure->GetContentLeft() + static_cast<double>(m_measure->GetContentWidth()) * m_position / 32768.0;
    return static_cast<int>(std::trunc(x));
}

CStaff* CMeasureChunk::GetStaff() const { return m_measure ? m_measure->GetStaff() : nullptr; }

long long CMeasureChunk::GetTimeKey() const
{
    const CSystem* bar = m_measure ? m_measure->GetSystem() : nullptr;
    const long long index = bar ? bar->GetIndex() : 0;
    return static_cast<long long>(static_cast<unsigned long long>(index) << 32) | static_cast<DWORD>(m_position);
}

DWORD CMeasureChunk::GetPendingMeasureId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[0].empty() ? ids[0][0] : 0;
}

void CMeasureChunk::InitLinks()
{
    CChunk::InitLinks();
    LinkedIds()[0].resize(1, 0);
}

void CMeasureChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(m_measure ? m_measure->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_position), 4);
}

void CMeasureChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    InitLinks();
    LinkedIds()[0][0] = stream.ReadDword();
    m_position = static_cast<int32_t>(stream.ReadDword());
}

void CMeasureChunk::ResolveLink(CLinkCandidate& candidate)
{
    if (candidate->GetTag() != TAG_MEAS || candidate->GetId() != GetPendingMeasureId()) return;
    if (auto* measure = dynamic_cast<CMeasure*>(candidate.Get())) m_measure = measure;
}
