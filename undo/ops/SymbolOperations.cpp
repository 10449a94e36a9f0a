/*
 * Creates, deletes and changes small measure symbols and chord symbols, both directly and as
 * undoable atoms. The insertion atoms keep the measure and the new element's id in their path, and
 * the deletion atoms point at the element itself; CreateInverse turns one into the other by
 * switching the path depth and copying the few fields needed to build the element again. The
 * simple-symbol atoms go through the two free functions, which also relink the staff's dynamics,
 * while the chord atoms add and detach their element directly. Value changes go through WriteValue
 * on the element found by the base.
 */
#include "undo/ops/SymbolOperations.h"

#include "score/elements/DynaSymbolChunk.h"
#include "score/elements/PedalChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

namespace {

// Breath marks and expressions return early because they take no kind and must skip the kind
// correction below. An unknown tag leaves the pointer null, which the caller treats as failure.
std::unique_ptr<CSimpleMeasureChunk> MakeSymbol(DWORD tag, int kind, DWORD id)
{
    std::unique_ptr<CSimpleMeasureChunk> symbol;
    if (tag == TAG_BRTH) return std::make_unique<CBreathChunk>(id);
    if (tag == TAG_EXPR) return std::make_unique<CExpressionChunk>(id);
    if (tag == TAG_DYNS) symbol = std::make_unique<CDynaSymbolChunk>(id, kind);
    else if (tag == TAG_FING) symbol = std::make_unique<CRehearsalChunk>(id, kind);
    else if (tag == TAG_PEDL) symbol = std::make_unique<CPedalChunk>(id, kind);
    else if (tag == TAG_TEMP) symbol = std::make_unique<CTempoSymbolChunk>(id, kind);
    // A kind the constructor clamps (as a file may carry it) comes back as it was.
    if (symbol && kind >= 0 && kind <= 0xFFFF && symbol->GetKind() != kind) {
        // The range test above keeps this cast lossless: 70000 would wrap to 4464, so a kind
        // outside 0 to 65535 stays as the constructor set it.
        symbol->SetKind(static_cast<WORD>(kind));
        symbol->UpdateWidth();
    }
    return symbol;
}

CMeasure* PathMeasure(const CScoreAtomOperation& atom) { return dynamic_cast<CMeasure*>(atom.GetPathObject(SCORE_PATH_MEASURE)); }

// The element at the element level, when it still lies in the path's measure.
template <class T>
T* PathElement(const CScoreAtomOperation& atom)
{
    // The cast rejects an element of another type, and the measure comparison rejects one that now
    // lies elsewhere, so a deletion can't remove it from the wrong measure.
    auto* element = dynamic_cast<T*>(atom.GetPathObject(SCORE_PATH_ELEMENT));
    return element && element->GetMeasure() == PathMeasure(atom) ? element : nullptr;
}

// Both insertion paths test this before they build anything, so a refusal leaves the measure
// unchanged. An id of 0 is refused, as is one the measure already holds, and the count must be
// below kMaxChunks because one more element is about to be added.
bool FreeSlotFor(const CMeasure* measure, DWORD id)
{
    return measure && id != 0 && !measure->FindChunkById(id) && measure->GetChunkCount() < CMeasure::kMaxChunks;
}

} // namespace

bool CreateSimpleMeasureChunk(CMeasure* measure, DWORD tag, int kind, DWORD id, int position)
{
    if (!FreeSlotFor(measure, id)) return false;
    std::unique_ptr<CSimpleMeasureChunk> symbol = MakeSymbol(tag, kind, id);
    if (!symbol) return false;
    // The position is set while the pointer is still held here; the move into AddChunk leaves it
    // null.
    symbol->SetPosition(position);
    if (!measure->AddChunk(std::move(symbol))) return false;
    // Only dynamic symbols affect the dynamics in force, and the relink has to come after the
    // symbol is in the measure to take it into account.
    if (tag == TAG_DYNS)
        if (CStaff* staff = measure->GetStaff()) staff->RelinkDynamics();
    return true;
}

bool DeleteSimpleMeasureChunk(CSimpleMeasureChunk* symbol)
{
    CMeasure* measure = symbol ? symbol->GetMeasure() : nullptr;
    if (!measure) return false;
    // The tag is read now, and the measure above, because the symbol no longer exists once it has
    // been detached.
    const bool dynamics = symbol->GetTag() == TAG_DYNS;
    if (!DetachMeasureChunk(symbol)) return false;   // destroyed here
    if (dynamics)
        if (CStaff* staff = measure->GetStaff()) staff->RelinkDynamics();
    return true;
}

CGuitarChunkData ClearedChordRecord()
{
    CGuitarChunkData record;
    record.diagramSize = CGuitarChunkData::kDefaultSize;
    return record;
}

// ---------------------------------------------------------------------------------------------

COpChangeTempo::COpChangeTempo(CTempoSymbolChunk* word, int bpm) : CElementValueOperation(word, word ? word->GetBpm() : 0, bpm) {}

void COpChangeTempo::WriteValue(const int& bpm) { Element()->SetBpm(bpm); }

COpDynamicsSymbolVolume::COpDynamicsSymbolVolume(CDynaSymbolChunk* symbol, int velocity)
    : CElementValueOperation(symbol, symbol ? symbol->GetVelocity() : 0, velocity)
{
}

void COpDynamicsSymbolVolume::WriteValue(const int& velocity) { Element()->SetVelocity(velocity); }

// ---------------------------------------------------------------------------------------------

COpSimpleMeasureChunkIns::COpSimpleMeasureChunkIns(CMeasure* measure, DWORD tag, int kind, DWORD id, int position)
    : m_tag(tag), m_kind(kind), m_position(position)
{
    CaptureMeasure(measure);
    // The element does not exist yet, so only its id goes into the path, with no object beside it.
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
}

std::unique_ptr<COperation> COpSimpleMeasureChunkIns::CreateInverse() const
{
    std::unique_ptr<COpSimpleMeasureChunkDel> inverse(new COpSimpleMeasureChunkDel());
    inverse->InitInverseOf(*this);
    // A deletion addresses the element below the measure (depth 1), an insertion the measure
    // itself (depth 0), so each inverse has to switch the depth.
    inverse->SetDepth(1);
    inverse->m_tag = m_tag;
    inverse->m_kind = m_kind;
    inverse->m_position = m_position;
    return inverse;
}

bool COpSimpleMeasureChunkIns::Apply()
{
    // The id comes from the path, so each redo builds the symbol with the same id and later atoms
    // that name it still find it.
    return CreateSimpleMeasureChunk(PathMeasure(*this), m_tag, m_kind, GetPathId(SCORE_PATH_ELEMENT), m_position);
}

// Tag, kind and position are copied at construction because Apply destroys the symbol and the
// inverse can only work from these copies. A null symbol gives zeros.
COpSimpleMeasureChunkDel::COpSimpleMeasureChunkDel(CSimpleMeasureChunk* symbol)
    : m_tag(symbol ? symbol->GetTag() : 0), m_kind(symbol ? symbol->GetKind() : 0), m_position(symbol ? symbol->GetPosition() : 0)
{
    SetDepth(1);
    CaptureMeasure(symbol ? symbol->GetMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, symbol);
}

std::unique_ptr<COperation> COpSimpleMeasureChunkDel::CreateInverse() const
{
    std::unique_ptr<COpSimpleMeasureChunkIns> inverse(new COpSimpleMeasureChunkIns());
    inverse->InitInverseOf(*this);
    inverse->SetDepth(0);
    inverse->m_tag = m_tag;
    inverse->m_kind = m_kind;
    inverse->m_position = m_position;
    return inverse;
}

bool COpSimpleMeasureChunkDel::Apply()
{
    auto* symbol = PathElement<CSimpleMeasureChunk>(*this);
    return symbol && DeleteSimpleMeasureChunk(symbol);
}

// ---------------------------------------------------------------------------------------------

COpGuitarChordChunkChange::COpGuitarChordChunkChange(CGuitarChordChunk* chord, const CGuitarChunkData& record, int displayMode)
    : CElementValueOperation(chord, chord ? CChordValue{chord->GetChord(), chord->GetDisplayMode()} : CChordValue{},
                             CChordValue{record, displayMode})
{
}

void COpGuitarChordChunkChange::WriteValue(const CChordValue& value)
{
    // The record and the display mode live apart in the chord but are swapped as one value, so
    // undo never restores one without the other.
    Element()->SetChordRecord(value.chord);
    Element()->SetDisplayMode(static_cast<BYTE>(value.displayMode));
}

COpGuitarChordChunkIns::COpGuitarChordChunkIns(CMeasure* measure, DWORD id, int position) : m_position(position)
{
    CaptureMeasure(measure);
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
}

std::unique_ptr<COperation> COpGuitarChordChunkIns::CreateInverse() const
{
    std::unique_ptr<COpGuitarChordChunkDel> inverse(new COpGuitarChordChunkDel());
    inverse->InitInverseOf(*this);
    inverse->SetDepth(1);
    inverse->m_position = m_position;
    return inverse;
}

bool COpGuitarChordChunkIns::Apply()
{
    CMeasure* measure = PathMeasure(*this);
    const DWORD id = GetPathId(SCORE_PATH_ELEMENT);
    if (!FreeSlotFor(measure, id)) return false;
    auto chord = std::make_unique<CGuitarChordChunk>(id);
    chord->SetPosition(m_position);
    return measure->AddChunk(std::move(chord)) != nullptr;
}

// Only the position is kept. The record and display mode come back through a
// COpGuitarChordChunkChange recorded before this atom: undo runs backwards, so the chord is
// re-created first and its values are written afterwards.
COpGuitarChordChunkDel::COpGuitarChordChunkDel(CGuitarChordChunk* chord) : m_position(chord ? chord->GetPosition() : 0)
{
    SetDepth(1);
    CaptureMeasure(chord ? chord->GetMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, chord);
}

std::unique_ptr<COperation> COpGuitarChordChunkDel::CreateInverse() const
{
    std::unique_ptr<COpGuitarChordChunkIns> inverse(new COpGuitarChordChunkIns());
    inverse->InitInverseOf(*this);
    inverse->SetDepth(0);
    inverse->m_position = m_position;
    return inverse;
}

bool COpGuitarChordChunkDel::Apply()
{
    auto* chord = PathElement<CGuitarChordChunk>(*this);
    // No relink follows here, unlike in DeleteSimpleMeasureChunk, as a chord symbol plays no part
    // in the staff's dynamics.
    return chord && DetachMeasureChunk(chord);
}
