#include "score/elements/DurationChunk.h"

#include "score/elements/VerticalEventChunk.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdint>

CDurationChunk::CDurationChunk(DWORD tag, DWORD id, int kind, int dots)
    : CChunk(tag, id), m_kind(ClampKind(kind)), m_dots(ClampDots(dots))
{
    InitLinks();
    // The fermata percent is the hidden application setting 1066 once the settings reach the
    // elements; 50 is its registered default.
}

CDurationChunk::~CDurationChunk() = default;

int CDurationChunk::ClampKind(int kind) { return std::clamp(kind, kMinKind, kMaxKind); }

int CDurationChunk::ClampDots(int dots) { return std::clamp(dots, 0, kMaxDots); }

int CDurationChunk::ComputeLength(int kind, int dots, std::span<const tagTupletRatio> tuplets, bool tremolo, bool grace)
{
    const int base = kBreveLength >> (ClampKind(kind) - 1);
    int length = base;
    for (int d = 1; d <= ClampDots(dots); ++d) length += base >> d;
    for (const tagTupletRatio& t : tuplets) {
        const long long scaled = static_cast<long long>(length) * std::max(t.inTimeOf, 1) / std::max(t.count, 1);
        length = static_cast<int>(std::clamp<long long>(scaled, INT32_MIN, INT32_MAX));
    }
    if (tremolo) length /= 2;
    if (grace) length /= 3;
    return length;
}

int CDurationChunk::GetDuration(bool full) const
{
    const bool grace = IsGrace();
    const int length = ComputeLength(m_kind, m_dots, m_tuplets, HasTremolo(), grace);
    if (grace || full) return length;
    const int leadIn = m_event ? m_event->GetGraceLeadIn() : 0;
    return length - leadIn - m_graceTail;
}

CMeasure* CDurationChunk::GetMeasure() const { return m_event ? m_event->GetMeasure() : nullptr; }

int CDurationChunk::GetPosition() const { return m_event ? m_event->GetPosition() : 0; }

bool CDurationChunk::IsGrace() const { return false; }

void CDurationChunk::SetDots(COperationTransaction*, int count, bool relative)
{
    // With an undo history this is COpStemParamChg (undo operations, later issue).
    SetParam(PARAM_DOTS, relative ? m_dots + count : count);
}

void CDurationChunk::SetVoiceIndex(int voice)
{
    m_voice = voice;
    if (m_voiceOrder == 0) m_voiceOrder = std::clamp(voice + 1, 0, 255);
}

int CDurationChunk::GetParam(int id) const
{
    switch (id) {
    case PARAM_DOTS: return m_dots;
    case PARAM_VOICE_ORDER: return m_voiceOrder;
    case PARAM_KIND: return m_kind;
    case PARAM_FERMATA: return m_fermata;
    case PARAM_FERMATA_PERCENT: return m_fermataPercent;
    default: return 0;
    }
}

void CDurationChunk::SetParam(int id, int value)
{
    // Tremolo partners, the measure's time pass, the voice layout and the MIDI fermata follow
    // once those subsystems exist.
    switch (id) {
    case PARAM_DOTS: m_dots = ClampDots(value); break;
    case PARAM_VOICE_ORDER: m_voiceOrder = value & 0xFF; break;
    case PARAM_KIND: m_kind = ClampKind(value); break;
    case PARAM_FERMATA: m_fermata = static_cast<signed char>(value & 0xFF); break;
    case PARAM_FERMATA_PERCENT: m_fermataPercent = value & 0xFF; break;
    default: break;
    }
}

DWORD CDurationChunk::GetPendingEventId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[0].empty() ? ids[0][0] : 0;
}

void CDurationChunk::InitLinks()
{
    CChunk::InitLinks();
    LinkedIds()[0].resize(1, 0);
}

void CDurationChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    InitLinks();
    LinkedIds()[0][0] = stream.ReadDword();
    m_voice = static_cast<int8_t>(stream.ReadByte());
    m_permanentVoice = static_cast<int8_t>(stream.ReadByte());
    // Kind and dots are held in range: a shift by the kind and the dot loop must stay defined.
    m_kind = ClampKind(stream.ReadWord());
    m_dots = ClampDots(stream.ReadByte());
    m_voiceOrder = stream.ReadByte();
    m_fermata = static_cast<int8_t>(stream.ReadByte());
    m_fermataPercent = stream.ReadByte();
    SetHidden(stream.ReadByte() != 0);
    m_recogRect.Read(stream);
}

void CDurationChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(m_event ? m_event->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_voice) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_permanentVoice) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_kind), 2);
    stream.Write(static_cast<DWORD>(m_dots), 1);
    stream.Write(static_cast<DWORD>(m_voiceOrder), 1);
    stream.Write(static_cast<DWORD>(m_fermata) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_fermataPercent), 1);
    stream.Write(IsHidden() ? 1 : 0, 1);
    m_recogRect.Write(stream);
}

// ---------------------------------------------------------------------------------------------
// Rests

namespace {

struct RestMetrics {
    int top;
    int bottom;
    int width;
};

constexpr RestMetrics kRestMetrics[] = {
    {2, -2, 6}, {2, 0, 8}, {2, 0, 8}, {3, -2, 4}, {2, -2, 4}, {2, -3, 4}, {4, -3, 6}, {4, -3, 6}, {4, -5, 6},
};

RestMetrics MetricsOfKind(int kind)
{
    if (kind < 1 || kind > 9) return {2, -2, 2};
    return kRestMetrics[kind - 1];
}

} // namespace

CRestChunk::CRestChunk(DWORD id, int kind, int dots) : CDurationChunk(TAG_REST, id, kind, dots) {}

int CRestChunk::TopStepsOfKind(int kind) { return MetricsOfKind(kind).top; }
int CRestChunk::BottomStepsOfKind(int kind) { return MetricsOfKind(kind).bottom; }
int CRestChunk::WidthOfKind(int kind) { return MetricsOfKind(kind).width; }

UINT CRestChunk::ToolIdOfKind(int kind)
{
    if (kind < 1 || kind > 9) return 16403;
    return 16421 + static_cast<UINT>(kind);
}

int CRestChunk::GetTopExtent(bool) const
{
    return static_cast<int>((static_cast<unsigned>(m_position) + static_cast<unsigned>(TopStepsOfKind(GetKind()))) << 8);
}

int CRestChunk::GetBottomExtent(bool) const
{
    return static_cast<int>((static_cast<unsigned>(m_position) + static_cast<unsigned>(BottomStepsOfKind(GetKind()))) << 8);
}

void CRestChunk::Read(CQsnReadStream& stream)
{
    CDurationChunk::Read(stream);
    m_position = static_cast<int32_t>(stream.ReadDword());
}

void CRestChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CDurationChunk::WriteBody(stream, markedOnly);
    stream.Write(static_cast<DWORD>(m_position), 4);
}
