#include "score/elements/NoteChunk.h"

#include "score/elements/ClefChunk.h"
#include "score/elements/StemChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/stream/DrumMap.h"
#include "score/stream/QsnStream.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr int kStepSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
// Own staff, 8 steps below the bottom line: the first column of the drum map.
constexpr int kDrumFirstPosition = 0x87FF8;
constexpr int kDrumColumns = 25;
constexpr int kDrumRows = 5;

// In 64 bits: a step from an extreme position word may be the most negative int.
int FloorDiv(int a, int b)
{
    const long long n = a;
    return static_cast<int>(n >= 0 ? n / b : -((-n + b - 1) / b));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Base

void CNoteBaseChunk::SetVelocityPercent(int percent)
{
    m_velocityPercent = std::clamp(percent, 0, kMaxVelocityPercent);
    // The linked MIDI note takes the new velocity once the MIDI model is joined to the score.
}

int CNoteBaseChunk::GetVelocity() const
{
    const int governing = GetGoverningVelocity();
    if (governing < 0) return m_velocityPercent;
    return governing * m_velocityPercent / 100;
}

void CNoteBaseChunk::ChangeVelocity(COperationTransaction*, int velocity)
{
    // With an undo history the percent is recorded as COpNoteParam (undo operations, later issue).
    const int governing = GetGoverningVelocity();
    long long percent = velocity;
    if (governing > 0) percent = static_cast<long long>(velocity) * 100 / governing;
    else if (governing == 0) percent = static_cast<long long>(velocity) * 100;
    SetVelocityPercent(static_cast<int>(std::clamp<long long>(percent, 0, kMaxVelocityPercent)));
}

void CNoteBaseChunk::SetMidiKey(int key) { m_midiKey = std::clamp(key, 0, kMaxKey); }

// ---------------------------------------------------------------------------------------------
// Staff notes

CNoteChunk::CNoteChunk(DWORD id, int position, int accidental)
    : CNoteBaseChunk(TAG_NOTE, id), m_position(position), m_accidental(accidental & 0xFF)
{
    InitLinks();
}

CNoteChunk::~CNoteChunk() { Untie(); }

CVerticalEventChunk* CNoteChunk::GetVerticalEvent() const { return m_stem ? m_stem->GetVerticalEvent() : nullptr; }

int CNoteChunk::GetGoverningVelocity() const
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    return event ? event->GetDynamicsVelocity() : -1;
}

void CNoteChunk::SetPosition(int position, bool alone)
{
    m_position = position;
    if (m_stem) m_stem->RearrangeNoteHeads();
    if (alone) return;
    // Every note of the tie chain takes the position (walks bounded, chains acyclic).
    int steps = 0;
    for (CNoteChunk* n = m_prevTied; n && steps < kMaxTieWalk; n = n->m_prevTied, ++steps) {
        if (n->m_position == position) continue;
        n->m_position = position;
        if (n->m_stem) n->m_stem->RearrangeNoteHeads();
    }
    steps = 0;
    for (CNoteChunk* n = m_nextTied; n && steps < kMaxTieWalk; n = n->m_nextTied, ++steps) {
        if (n->m_position == position) continue;
        n->m_position = position;
        if (n->m_stem) n->m_stem->RearrangeNoteHeads();
    }
    // The linked MIDI notes follow once the MIDI model is joined to the score.
}

void CNoteChunk::SetHeadKind(int kind) { m_headKind = std::clamp(kind, 0, kMaxHeadKind); }

bool CNoteChunk::AlterationOfCode(int code, int& alteration)
{
    switch (code & 0xFC) {
    case ACC_NATURAL: alteration = 0; return true;
    case ACC_FLAT: alteration = -1; return true;
    case ACC_DOUBLE_FLAT: alteration = -2; return true;
    case ACC_SHARP: alteration = 1; return true;
    case ACC_DOUBLE_SHARP: alteration = 2; return true;
    default: return false;
    }
}

int CNoteChunk::GetParam(int id) const
{
    switch (id) {
    case PARAM_ACCIDENTAL: return m_accidental;
    case PARAM_POSITION_CHAIN:
    case PARAM_POSITION: return m_position;
    case PARAM_VELOCITY: return GetVelocityPercent();
    case PARAM_HEAD_KIND: return m_headKind;
    default: return 0;
    }
}

void CNoteChunk::SetParam(int id, int value)
{
    switch (id) {
    case PARAM_ACCIDENTAL:
        SetAccidental(value);
        if (m_stem) m_stem->RearrangeNoteHeads();
        break;
    case PARAM_POSITION_CHAIN: SetPosition(value, false); break;
    case PARAM_POSITION: SetPosition(value, true); break;
    case PARAM_VELOCITY: SetVelocityPercent(value); break;
    case PARAM_HEAD_KIND: SetHeadKind(value); break;
    default: break;
    }
}

const CClefChunk* CNoteChunk::GetClef() const
{
    // Notes on a neighbouring staff take that staff's clef through the visiting copy of the
    // event, which comes with cross-staff notation; until then the event's own clef counts.
    const CVerticalEventChunk* event = GetVerticalEvent();
    return event ? event->GetClef() : nullptr;
}

int CNoteChunk::ComputeKey(int position, int accidental) const
{
    const CClefChunk* clef = GetClef();
    const int stepPart = position & static_cast<int>(0xFFD0FFFF);
    if (!clef) return stepPart;
    if (clef->GetKind() == CLEF_PERCUSSION) {
        // The drum map of the staff, by the note's own position; a measure whose lines are all
        // hidden has no row and sounds no key.
        const CVerticalEventChunk* event = GetVerticalEvent();
        const CMeasure* measure = event ? event->GetMeasure() : nullptr;
        const CStaff* staff = measure ? measure->GetStaff() : nullptr;
        if (!staff) return 0;
        const int lines = measure->GetVisibleLineCount();
        if (lines <= 0) return 0;
        const long long column = static_cast<long long>(m_position) - kDrumFirstPosition;
        if (column < 0 || column >= kDrumColumns) return 0;
        return std::clamp<int>(staff->GetDrumMap().Get((lines - 1) % kDrumRows, static_cast<int>(column)), 0, kMaxKey);
    }
    if (clef->GetKind() == CLEF_TABLATURE) return 0;
    const int step = clef->PositionToDiatonic(stepPart);
    if (step < 0) return 0;
    int alteration = 0;
    if ((accidental & 0xFC) == ACC_NONE) {
        const CVerticalEventChunk* event = GetVerticalEvent();
        if (event) alteration = event->GetAccidentalStateAfter()[static_cast<size_t>((step / 7) % 11 * 7 + step % 7)];
    } else {
        AlterationOfCode(accidental, alteration);
    }
    // Octave lines shift the octave once the spanning elements exist.
    const long long key = static_cast<long long>(kStepSemitones[step % 7]) + alteration + 12LL * (step / 7);
    return static_cast<int>(std::clamp<long long>(key, INT32_MIN, INT32_MAX));
}

int CNoteChunk::GetKey(bool alone) const
{
    if (!alone && m_prevTied) {
        const CNoteChunk* start = GetChainStart();
        if (start != this) return start->GetKey(true);
    }
    const int code = (m_accidental & ACC_PARENTHESIS) ? ACC_NONE : (m_accidental & 0xFC);
    return ComputeKey(m_position, code);
}

void CNoteChunk::RefreshStep()
{
    if (const CClefChunk* clef = GetClef()) m_step = clef->PositionToDiatonic(GetStepPart());
}

void CNoteChunk::RefreshKeyAlteration()
{
    const CVerticalEventChunk* event = GetVerticalEvent();
    if (!event || !GetClef()) {
        m_keyAlteration = 0;
        return;
    }
    const int octave = ((FloorDiv(m_step, 7) % 11) + 11) % 11;
    const int name = ((m_step % 7) + 7) % 7;
    m_keyAlteration = event->GetAccidentalStateAfter()[static_cast<size_t>(octave * 7 + name)];
}

bool CNoteChunk::TieTo(CNoteChunk* next)
{
    if (!next || next == this || m_nextTied || next->m_prevTied) return false;
    // next starts its chain: tying to it closes a circle when it starts this note's chain too.
    if (GetChainStart() == next) return false;
    m_nextTied = next;
    next->m_prevTied = this;
    return true;
}

void CNoteChunk::Untie()
{
    if (m_prevTied) m_prevTied->m_nextTied = nullptr;
    if (m_nextTied) m_nextTied->m_prevTied = nullptr;
    m_prevTied = nullptr;
    m_nextTied = nullptr;
}

CNoteChunk* CNoteChunk::GetChainStart() const
{
    const CNoteChunk* n = this;
    for (int steps = 0; n->m_prevTied && steps < kMaxTieWalk; ++steps) n = n->m_prevTied;
    return const_cast<CNoteChunk*>(n);
}

bool CNoteChunk::CheckTieChains(const std::vector<CNoteChunk*>& notes)
{
    std::unordered_map<DWORD, CNoteChunk*> starts;
    std::unordered_map<DWORD, CNoteChunk*> ends;
    for (CNoteChunk* n : notes) {
        const auto& ids = n->LinkedIds()[1];
        const DWORD in = ids[LINK_TIE_IN];
        const DWORD out = ids[LINK_TIE_OUT];
        if (in != 0 && in == out) return false;
        if (out != 0 && !starts.emplace(out, n).second) return false;
        if (in != 0 && !ends.emplace(in, n).second) return false;
    }
    std::vector<CNoteChunk*> linked;
    for (const auto& [id, start] : starts) {
        const auto end = ends.find(id);
        if (end == ends.end()) continue;   // a tie whose other note is gone: no link
        start->m_nextTied = end->second;
        end->second->m_prevTied = start;
        linked.push_back(start);
        linked.push_back(end->second);
    }
    // Walk every chain from its first note; a note with links that no walk reaches lies on a circle.
    std::unordered_set<const CNoteChunk*> reached;
    for (CNoteChunk* n : linked) {
        if (n->m_prevTied) continue;
        for (const CNoteChunk* m = n; m && reached.insert(m).second; m = m->m_nextTied) {}
    }
    for (CNoteChunk* n : linked) {
        if (reached.count(n)) continue;
        for (CNoteChunk* m : linked) m->Untie();
        return false;
    }
    return true;
}

DWORD CNoteChunk::GetPendingStemId() const
{
    const auto& ids = LinkedIds();
    return !ids.empty() && !ids[0].empty() ? ids[0][0] : 0;
}

UINT CNoteChunk::GetToolId() const { return m_stem ? m_stem->GetToolId() : 0; }

void CNoteChunk::InitLinks()
{
    CChunk::InitLinks();
    LinkedIds()[0].resize(1, 0);
    LinkedIds()[1].resize(4, 0);
}

void CNoteChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    InitLinks();
    LinkedIds()[0][0] = stream.ReadDword();
    m_position = static_cast<int32_t>(stream.ReadDword());
    m_accidental = stream.ReadByte();
    m_step = static_cast<int8_t>(stream.ReadByte());
    m_keyAlteration = static_cast<int8_t>(stream.ReadByte());
    if (stream.GetVersion() >= kVersionMidiKey) SetMidiKey(static_cast<int8_t>(stream.ReadByte()));
    std::vector<DWORD> ties;
    stream.ReadIdList(ties);
    ties.resize(4, 0);
    LinkedIds()[1] = ties;
    SetVelocityPercent(stream.ReadByte());
    SetHeadKind(stream.ReadByte());
    m_recogRect.Read(stream);
}

void CNoteChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    if (markedOnly) {
        RefreshStep();
        RefreshKeyAlteration();
    }
    RefreshKey();
    stream.Write(m_stem ? m_stem->GetId() : 0, 4);
    stream.Write(static_cast<DWORD>(m_position), 4);
    stream.Write(static_cast<DWORD>(m_accidental), 1);
    stream.Write(static_cast<DWORD>(m_step) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(m_keyAlteration) & 0xFF, 1);
    stream.Write(static_cast<DWORD>(GetMidiKey()), 1);
    // The tie and glissando ids of the file; the spanning elements write their own records.
    std::vector<DWORD> ties = LinkedIds()[1];
    ties.resize(4, 0);
    stream.WriteIdList(ties);
    stream.Write(static_cast<DWORD>(GetVelocityPercent()), 1);
    stream.Write(static_cast<DWORD>(m_headKind), 1);
    m_recogRect.Write(stream);
}

namespace {

// The vertical events after one along its staff, across measures, in list order.
template <class F>
void ForEachEventAfter(const CVerticalEventChunk& from, F&& visit)
{
    const CMeasure* measure = from.GetMeasure();
    const CMeasureChunk* after = &from;
    while (measure) {
        for (const CMeasureChunk* c = measure->FindNextChunk(after, TAG_VERT); c; c = measure->FindNextChunk(c, TAG_VERT)) {
            if (const auto* event = dynamic_cast<const CVerticalEventChunk*>(c); event && visit(*event)) return;
        }
        measure = measure->GetNextMeasure();
        after = nullptr;
    }
}

} // namespace

CNoteChunk* CNoteChunk::FindTieTarget() const
{
    const CVerticalEventChunk* own = GetVerticalEvent();
    if (!own || !own->GetMeasure()) return nullptr;
    bool follows = false;
    ForEachEventAfter(*own, [&](const CVerticalEventChunk& e) { return follows = !e.IsGrace(); });
    if (!follows) return nullptr;
    CNoteChunk* best = nullptr;
    long long bestKey = 0;
    const int voices[] = {m_stem->GetVoice(), 0, 1, 2, 3};
    for (int voice : voices) {
        if (voice < 0 || voice >= CVerticalEventChunk::kVoices) continue;
        const CDurationChunk* next = nullptr;
        ForEachEventAfter(*own, [&](const CVerticalEventChunk& e) { return (next = e.GetVoiceEntry(voice)) != nullptr; });
        const auto* stem = dynamic_cast<const CStemChunk*>(next);
        for (int n = 0; stem && n < stem->GetNoteCount(); ++n) {
            CNoteChunk* candidate = stem->GetNote(n);
            if (candidate->GetPositionWord() != m_position) continue;
            const long long key = stem->GetVerticalEvent()->GetTimeKey();
            if (!best || key < bestKey) {
                best = candidate;
                bestKey = key;
            }
            break;
        }
    }
    if (!best || best->m_prevTied) return nullptr;
    const long long distance = bestKey - own->GetTimeKey();
    if (distance > (2LL << 32)) return nullptr;
    return best;
}
