/*
 * Maintains a key signature's values, the list of measures under it and its links to the
 * neighbouring keys, and derives naturals, width, accidental positions and tool ids from them. The
 * measure list and each measure's key pointer are two sides of one relation and must change
 * together. Changes either become operations in a transaction with a history or take effect at
 * once through helpers of the undo layer. Naturals and width depend on the previous key, so the
 * chain must be linked before they are asked for.
 */
#include "score/elements/KeySignatureChunk.h"

#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/stream/QsnStream.h"
#include "res/strings/StringIds.h"
#include "undo/core/OperationTransaction.h"
#include "undo/ops/SignatureOperations.h"

#include <algorithm>

namespace {

// The tool ids run without gaps: 16483..16489 for one to seven sharps, 16490..16496 for one to
// seven flats. GetToolId and IsKeyTool count on that.
constexpr UINT kToolCMajor = 16482;
constexpr UINT kToolFirstSharp = 16483;
constexpr UINT kToolFirstFlat = 16490;
constexpr UINT kToolLastKey = 16496;

// Steps (C = 0 .. B = 6) in the order the accidentals are added.
constexpr int kSharpSteps[7] = {3, 0, 4, 1, 5, 2, 6};
// The sharp order backwards.
constexpr int kFlatSteps[7] = {6, 2, 5, 1, 4, 0, 3};

// Both arrays are indexed by the accidental's place in the order of adding, not by its step. In
// the first row sharps[0] is 8, the top line; -1 in the bass row lies below the bottom line.
struct PositionRow {
    int sharps[7];
    int flats[7];
};
// Steps above the bottom line, by clef row: treble family, bass family, mezzosoprano, alto, tenor.
constexpr PositionRow kPositionRows[] = {
    {{8, 5, 9, 6, 3, 7, 4}, {4, 7, 3, 6, 2, 5, 1}},
    {{6, 3, 7, 4, 1, 5, 2}, {2, 5, 1, 4, 0, 3, -1}},
    {{5, 2, 6, 3, 7, 4, 8}, {8, 4, 7, 3, 6, 2, 5}},
    {{7, 4, 8, 5, 9, 6, 3}, {3, 6, 2, 5, 1, 4, 0}},
    {{2, 6, 3, 7, 4, 8, 5}, {5, 8, 4, 7, 3, 6, 2}},
};

int PositionRowOfClef(int clefKind)
{
    switch (clefKind) {
    case CLEF_TREBLE: case CLEF_TREBLE_8VA: case CLEF_TREBLE_8VB: return 0;
    case CLEF_BASS: case CLEF_BASS_8VA: case CLEF_BASS_8VB: return 1;
    case CLEF_MEZZOSOPRANO: return 2;
    case CLEF_ALTO: return 3;
    case CLEF_TENOR: return 4;
    default: return -1;
    }
}

bool IsKeyTool(UINT tool) { return tool >= kToolCMajor && tool <= kToolLastKey; }

// A measure without a system answers -1 and so sorts before the placed ones.
int BarIndexOf(const CMeasure* measure)
{
    const CSystem* bar = measure ? measure->GetSystem() : nullptr;
    return bar ? bar->GetIndex() : -1;
}

} // namespace

CKeySignatureChunk::CKeySignatureChunk(DWORD id) : CChunk(TAG_KYSG, id) { InitLinks(); }

// The neighbours are cut loose but not joined to each other, so whoever destroys a key in
// mid-chain must relink the rest.
CKeySignatureChunk::~CKeySignatureChunk()
{
    if (m_prev && m_prev->m_next == this) m_prev->m_next = nullptr;
    if (m_next && m_next->m_prev == this) m_next->m_prev = nullptr;
    std::vector<CMeasure*> measures;
    // The loop runs over a local list, so it stays valid even if m_measures is touched while the
    // measures let go of this key.
    measures.swap(m_measures);
    for (CMeasure* m : measures) m->DropKeySignature(this);
    // The MIDI measures' keys are cleared by the MIDI model once it exists.
}

void CKeySignatureChunk::SetKey(int count, int kind, bool courtesy)
{
    m_count = std::clamp(count, 0, kMaxCount);
    m_kind = std::clamp(kind, 0, 255);
    m_courtesy = courtesy;
    // The score-to-MIDI builder re-applies the key to the MIDI side once it exists.
}

void CKeySignatureChunk::AddMeasure(CMeasure* measure)
{
    if (!measure) return;
    measure->SetKeySignature(this);
    if (std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end()) m_measures.push_back(measure);
    // Sorting also happens for a measure already listed, since its bar index may have changed.
    SortMeasures();
}

void CKeySignatureChunk::AppendMeasure(CMeasure* measure)
{
    if (measure && std::find(m_measures.begin(), m_measures.end(), measure) == m_measures.end()) m_measures.push_back(measure);
}

// The measure's pointer is cleared only if it still names this key, so a measure that has already
// moved to another key keeps that one.
void CKeySignatureChunk::RemoveMeasure(CMeasure* measure, bool remove)
{
    if (!measure) return;
    if (measure->GetKeySignature() == this) measure->DropKeySignature(this);
    ForgetMeasure(measure);
    SortMeasures();
    // The staff is reached through the measure because the list is empty by now. This must stay
    // the last step, as it destroys the object.
    if (remove && m_measures.empty())
        if (CStaff* staff = measure->GetStaff()) staff->DestroyKeySignature(this);
}

// A signature without measures, or whose first measure has no staff, cannot be deleted this way
// and answers false.
bool CKeySignatureChunk::Delete(COperationTransaction* transaction)
{
    const CMeasure* first = GetFirstMeasure();
    if (!first || !first->GetStaff()) return false;
    if (!transaction || !transaction->HasHistory()) return DeleteKeySignatureChunk(this);   // destroys this signature
    // The re-created signature has no accidentals and is shown: its values come back on undo.
    transaction->Begin(IDS_UNDO_CHANGE_KEY_SIGNATURE);
    transaction->Add(std::make_unique<COpKeySignatureChg>(this, m_count, m_kind, m_courtesy));
    // ChangeHidden opens and closes a step of its own inside the one begun above, so this relies
    // on transactions nesting.
    ChangeHidden(transaction, false);
    const bool removed = transaction->Add(std::make_unique<COpKeySignatureDel>(this));
    transaction->End();
    return removed;
}

void CKeySignatureChunk::ChangeKey(COperationTransaction* transaction, int count, int kind, bool courtesy)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Add(std::make_unique<COpKeySignatureChg>(this, count, kind, courtesy));
        return;
    }
    SetKeySignature(this, count, kind, courtesy);
}

void CKeySignatureChunk::ChangeHidden(COperationTransaction* transaction, bool hidden)
{
    if (transaction && transaction->HasHistory()) {
        transaction->Begin(IDS_CHANGE_CHUNK_VISIBILITY);
        transaction->Add(std::make_unique<COpHideKeySignature>(this, hidden));
        transaction->End();
        return;
    }
    SetHidden(hidden);
}

CKeySignatureChunk* InsertKeySignature(COperationTransaction* transaction, DWORD id, CMeasure* measure)
{
    if (!measure) return nullptr;
    if (transaction && transaction->HasHistory()) transaction->Add(std::make_unique<COpKeySignatureIns>(measure, id));
    else InsertKeySignatureChunk(measure, id);
    // The answer is read back from the measure on both routes; it is whatever key is in force
    // there, and is not checked against the id.
    return measure->GetKeySignature();
}

void CKeySignatureChunk::ForgetMeasure(const CMeasure* measure)
{
    m_measures.erase(std::remove(m_measures.begin(), m_measures.end(), measure), m_measures.end());
}

CMeasure* CKeySignatureChunk::GetMeasure(int i) const
{
    return i >= 0 && i < GetMeasureCount() ? m_measures[static_cast<size_t>(i)] : nullptr;
}

// The order decides which measure counts as the first, the one where the signature begins.
// Measures with equal bar indexes keep their order.
void CKeySignatureChunk::SortMeasures()
{
    std::stable_sort(m_measures.begin(), m_measures.end(),
                     [](const CMeasure* a, const CMeasure* b) { return BarIndexOf(a) < BarIndexOf(b); });
}

// Cuts the old links on both sides before making the new one, so no key is left pointing at a
// neighbour that doesn't point back. With chains A-B and C-D, linking D after A gives A-D and
// leaves B without a previous and C without a next key. A key given itself just ends the chain.
void CKeySignatureChunk::SetNextKey(CKeySignatureChunk* next)
{
    if (next == this) next = nullptr;
    if (m_next && m_next->m_prev == this) m_next->m_prev = nullptr;
    m_next = next;
    if (!next) return;
    if (next->m_prev && next->m_prev != this && next->m_prev->m_next == next) next->m_prev->m_next = nullptr;
    next->m_prev = this;
}

// Four sharps followed by one sharp need 3 naturals, one followed by four need none, and three
// flats followed by two sharps need all 3.
int CKeySignatureChunk::GetNaturalCount() const
{
    if (!m_prev) return 0;
    if (m_prev->m_kind != m_kind) return m_prev->m_count;
    return std::max(m_prev->m_count - m_count, 0);
}

// With a unit of 10, two sharps after three flats take 10 x (3 + 2) + 5 = 55, or 25 without
// naturals. A key without accidentals still takes the half unit, unless it repeats the previous
// key and naturals are asked for.
int CKeySignatureChunk::GetWidth(int unit, bool withNaturals) const
{
    if (withNaturals && m_prev && m_prev->m_kind == m_kind && m_prev->m_count == m_count) return 0;
    const int naturals = withNaturals ? GetNaturalCount() : 0;
    return unit * (naturals + m_count) + unit / 2;
}

// Only the altered steps are written, so the caller must have set the other entries beforehand.
// Two sharps set steps 3 and 0 in each octave: entries 3, 10, up to 73 and 0, 7, up to 70.
void CKeySignatureChunk::FillAccidentalState(AccidentalState& state) const
{
    const int* steps = IsSharps() ? kSharpSteps : kFlatSteps;
    const int value = IsSharps() ? 1 : -1;
    for (int i = 0; i < m_count && i < kMaxCount; ++i)
        for (int octave = 0; octave < kOctaves; ++octave) state[static_cast<size_t>(octave * 7 + steps[i])] = value;
}

int CKeySignatureChunk::AccidentalPosition(int clefKind, bool sharps, int i)
{
    const int row = PositionRowOfClef(clefKind);
    if (row < 0 || i < 0 || i >= kMaxCount) return 0;
    const PositionRow& r = kPositionRows[row];
    // The first sharp in the alto row is 7 steps up, giving 0x8007. A real position is never 0, so
    // 0 can mean that nothing is to be drawn.
    return 0x8000 + (sharps ? r.sharps[i] : r.flats[i]);
}

// Three flats give 16490 + 2 = 16492. No accidentals, or a kind that is neither flats nor sharps,
// give the C major tool.
UINT CKeySignatureChunk::GetToolId() const
{
    if (m_count >= 1 && m_count <= kMaxCount) {
        if (m_kind == kFlats) return kToolFirstFlat + static_cast<UINT>(m_count - 1);
        if (m_kind == kSharps) return kToolFirstSharp + static_cast<UINT>(m_count - 1);
    }
    return kToolCMajor;
}

// Any key tool matches any key signature, whatever its count or kind; the tool isn't compared with
// GetToolId.
bool CKeySignatureChunk::MatchesTool(DWORD flags, UINT toolId, DWORD extra) const
{
    if (extra & 1) return true;
    if ((flags & TOOL_FLAG_TOOL) && IsKeyTool(toolId)) return true;
    if ((flags & TOOL_FLAG_PALETTE) && (toolId == 0 || IsKeyTool(toolId))) return true;
    if (flags & (TOOL_FLAG_ALL | TOOL_FLAG_ANY)) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && toolId == 0;
}

// Four bytes, read back by Read in this order. The measures and chain links are not part of the
// body.
void CKeySignatureChunk::WriteBody(CQsnWriteStream& stream, bool)
{
    stream.Write(static_cast<DWORD>(m_kind), 1);
    stream.Write(static_cast<DWORD>(m_count), 1);
    stream.Write(m_courtesy ? 1 : 0, 1);
    stream.Write(IsHidden() ? 1 : 0, 1);
}

void CKeySignatureChunk::Read(CQsnReadStream& stream)
{
    CChunk::Read(stream);
    // The bytes go into locals first because C++ doesn't fix the order in which the arguments of
    // one call are evaluated.
    const int kind = stream.ReadByte();
    const int count = stream.ReadByte();
    const bool courtesy = stream.ReadByte() != 0;
    SetHidden(stream.ReadByte() != 0);
    // Going through SetKey brings a count out of range back to the tables' size: a stored 200
    // becomes 7.
    SetKey(count, kind, courtesy);
}
