/*
 * Creates, removes, moves and edits single elements of a measure, as undoable atoms and as the
 * direct functions they share. COpMeasureChunkIns leads to CreateMeasureChunk, which checks for
 * room, picks a class by tag and gives the element to the measure; deletion takes it out and
 * destroys it. The two invert each other through the saved id, tag, position and extra value, so
 * undoing a deletion makes a new object under the old id. MIDI tags can be created only after
 * SetMidiMeasureChunkMaker has installed a maker.
 */
#include "undo/ops/MeasureChunkOperations.h"

#include "score/elements/MeasureSimplePosChunk.h"
#include "score/elements/TempoChunk.h"
#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/spanning/LongPedalChunk.h"
#include "undo/core/OperationTransaction.h"

namespace {

MeasureChunkMaker& MidiMaker()
{
    static MeasureChunkMaker maker;
    return maker;
}

bool IsMidiModelTag(DWORD tag)
{
    static constexpr DWORD kTags[] = {MakeTag("bend"), MakeTag("chpr"), MakeTag("ctrl"), MakeTag("kepr"),
                                      MakeTag("meta"), MakeTag("pchg"), MakeTag("sysx")};
    for (DWORD t : kTags)
        if (t == tag) return true;
    return false;
}

std::unique_ptr<CMeasureChunk> MakeByTag(DWORD tag, DWORD id, int extra)
{
    if (tag == TAG_TEMK) return std::make_unique<CTempoMarkChunk>(id);
    if (tag == TAG_TEXT) return std::make_unique<CTextChunk>(id);
    if (tag == TAG_VERT) return std::make_unique<CVerticalEventChunk>(id);
    if (tag == TAG_PEDAL_STEP) return std::make_unique<CLongPedalStepChunk>(id);
    // This is the one branch that uses extra; the four tags above ignore it. With no maker
    // installed a MIDI tag falls through to null, and the creation fails.
    if (IsMidiModelTag(tag) && MidiMaker()) return MidiMaker()(tag, id, extra);
    return nullptr;
}

CMeasure* PathMeasure(const CScoreAtomOperation& atom)
{
    return dynamic_cast<CMeasure*>(atom.GetPathObject(SCORE_PATH_MEASURE));
}

} // namespace

void SetMidiMeasureChunkMaker(MeasureChunkMaker maker) { MidiMaker() = std::move(maker); }

bool CreateMeasureChunk(DWORD tag, DWORD id, CMeasure* measure, int position, int extra)
{
    // The room check comes before anything is built: a measure holding kMaxChunks elements
    // refuses, one holding kMaxChunks - 1 takes a last one.
    if (!measure || measure->GetChunkCount() >= CMeasure::kMaxChunks) return false;
    std::unique_ptr<CMeasureChunk> element = MakeByTag(tag, id, extra);
    if (!element || element->GetTag() != tag) return false;
    // The position is set before the measure takes the element, so it is not added at a default
    // place.
    element->SetPosition(position);
    // The measure attaches it (its MIDI partner follows once the MIDI model links elements).
    return measure->AddChunk(std::move(element)) != nullptr;
}

// After a true result the element no longer exists, so the caller must drop its pointer.
bool DetachMeasureChunk(CMeasureChunk* element)
{
    CMeasure* measure = element ? element->GetMeasure() : nullptr;
    if (!measure) return false;
    std::unique_ptr<CMeasureChunk> owned = measure->RemoveChunk(element);
    return owned != nullptr;   // destroyed here
}

bool SetMeasureChunkPosition(CMeasureChunk* element, int position)
{
    if (!element) return false;
    element->SetPosition(position);
    // Sorting comes first so that pitches and times are recalculated over the elements in their
    // new order. An element outside a measure just stores the position.
    if (CMeasure* measure = element->GetMeasure()) {
        measure->SortChunks();
        measure->RecalcPitches();
        measure->RecalcTimes();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

COpHideChunk::COpHideChunk(CMeasureChunk* element, bool hidden) : CElementValueOperation(element, element && element->IsHidden(), hidden) {}

// Needs a resolved element, as the pointer is used without a test.
void COpHideChunk::WriteValue(const bool& hidden) { Element()->SetHidden(hidden); }

COpMeasureChunkMove::COpMeasureChunkMove(CMeasureChunk* element, int position)
    : CElementValueOperation(element, element ? element->GetPosition() : 0, position)
{
    SetMergeKey(MERGE_KEY_MEASURE_CHUNK_MOVE);
}

// Going through SetMeasureChunkPosition means that each write of this atom also sorts and
// recalculates the measure.
void COpMeasureChunkMove::WriteValue(const int& position) { SetMeasureChunkPosition(Element(), position); }

COpMeasureChunkSetUncommonName::COpMeasureChunkSetUncommonName(CMeasureChunk* element, const CString& name)
    : CElementValueOperation(element, element ? element->GetText() : CString(), name)
{
}

void COpMeasureChunkSetUncommonName::WriteValue(const CString& name) { Element()->SetText(name); }

bool ChangeMeasureChunkUncommonName(CMeasureChunk* element, COperationTransaction* transaction, const CString& name)
{
    if (!element) return false;
    // With a history the change goes in as an atom and the result of Add is returned. Without one
    // the text is written directly and the old text is not kept.
    if (transaction && transaction->HasHistory())
        return transaction->Add(std::make_unique<COpMeasureChunkSetUncommonName>(element, name));
    element->SetText(name);
    return true;
}

COpMeasureChunkSimplePosPitch::COpMeasureChunkSimplePosPitch(CMeasureSimplePosChunk* symbol, DWORD placement)
    : CElementValueOperation(symbol, symbol ? symbol->GetVerticalPlacement() : 0, placement)
{
    SetMergeKey(MERGE_KEY_BASE_PITCH);
}

void COpMeasureChunkSimplePosPitch::WriteValue(const DWORD& placement) { Element()->SetVerticalPlacement(placement); }

// ---------------------------------------------------------------------------------------------

COpMeasureChunkChangeMeasure::COpMeasureChunkChangeMeasure(CMeasureChunk* element, CMeasure* target)
{
    SetDepth(1);
    CaptureMeasure(element ? element->GetMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, element);
    CaptureMeasure(target, &m_target);
}

std::unique_ptr<COperation> COpMeasureChunkChangeMeasure::CreateInverse() const
{
    std::unique_ptr<COpMeasureChunkChangeMeasure> inverse(new COpMeasureChunkChangeMeasure());
    inverse->InitInverseOf(*this);
    // The element, found by its id, goes back from the target measure to the first one.
    CScorePath& path = inverse->MutablePath();
    // Saved before CopyIdsFrom overwrites it. Element 9 moving from measure 3 to measure 4 gives
    // an inverse with path 4/9 and target 3/0.
    const DWORD element = path.ids[SCORE_PATH_ELEMENT];
    inverse->m_target.CopyIdsFrom(path);
    inverse->m_target.ids[SCORE_PATH_ELEMENT] = 0;
    path.CopyIdsFrom(m_target);
    path.ids[SCORE_PATH_ELEMENT] = element;
    return inverse;
}

bool COpMeasureChunkChangeMeasure::ResolveSecondPath() { return ResolvePath(GetScore(), m_target) && m_target.objects[SCORE_PATH_MEASURE]; }

bool COpMeasureChunkChangeMeasure::Apply()
{
    auto* element = dynamic_cast<CMeasureChunk*>(GetPathObject(SCORE_PATH_ELEMENT));
    auto* target = dynamic_cast<CMeasure*>(m_target.objects[SCORE_PATH_MEASURE]);
    CMeasure* from = element ? element->GetMeasure() : nullptr;
    // The element must still be in the measure the path names; if it has gone elsewhere, the move
    // is refused and nothing changes.
    if (!element || !target || !from || from != PathMeasure(*this)) return false;
    if (target == from) return true;
    // A full measure would refuse (and free) the element.
    if (target->GetChunkCount() >= CMeasure::kMaxChunks) return false;
    // From here until AddChunk takes it, the local unique_ptr is the element's owner.
    std::unique_ptr<CMeasureChunk> owned = from->RemoveChunk(element);
    return owned && target->AddChunk(std::move(owned)) != nullptr;
}

COpMeasureChunkIns::COpMeasureChunkIns(CMeasure* measure, DWORD tag, int position, DWORD id, int extra)
    : m_position(position), m_tag(tag), m_extra(extra)
{
    CaptureMeasure(measure);
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
}

std::unique_ptr<COperation> COpMeasureChunkIns::CreateInverse() const
{
    std::unique_ptr<COpMeasureChunkDel> inverse(new COpMeasureChunkDel());
    inverse->InitInverseOf(*this);
    // The deletion must resolve the element itself, one level below the measure, whereas an
    // insertion has only the measure to find.
    inverse->SetDepth(1);
    inverse->m_position = m_position;
    inverse->m_tag = m_tag;
    inverse->m_extra = m_extra;
    return inverse;
}

bool COpMeasureChunkIns::Apply()
{
    CMeasure* measure = PathMeasure(*this);
    const DWORD id = GetPathId(SCORE_PATH_ELEMENT);
    // A second element with the same id would make every later lookup ambiguous.
    if (!measure || id == 0 || measure->FindChunkById(id)) return false;
    return CreateMeasureChunk(m_tag, id, measure, m_position, m_extra);
}

// These values and the id are all that the inverse has to build from, the kind value going back in
// as extra. Text or a hidden flag is not among them and needs its own atom if undo is to restore
// it.
COpMeasureChunkDel::COpMeasureChunkDel(CMeasureChunk* element)
    : m_position(element ? element->GetPosition() : 0), m_tag(element ? element->GetTag() : 0),
      m_extra(element ? element->GetKindValue() : 0)
{
    SetDepth(1);
    CaptureMeasure(element ? element->GetMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, element);
}

std::unique_ptr<COperation> COpMeasureChunkDel::CreateInverse() const
{
    std::unique_ptr<COpMeasureChunkIns> inverse(new COpMeasureChunkIns());
    inverse->InitInverseOf(*this);
    inverse->SetDepth(0);
    inverse->m_position = m_position;
    inverse->m_tag = m_tag;
    inverse->m_extra = m_extra;
    return inverse;
}

bool COpMeasureChunkDel::Apply()
{
    auto* element = dynamic_cast<CMeasureChunk*>(GetPathObject(SCORE_PATH_ELEMENT));
    // A null element or one that now belongs to another measure fails here, before anything is
    // removed.
    if (!element || element->GetMeasure() != PathMeasure(*this)) return false;
    return DetachMeasureChunk(element);
}
