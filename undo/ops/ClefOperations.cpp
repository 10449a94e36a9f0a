/*
 * Changes, creates and deletes clefs and sets the string pitches of a tablature clef. The free
 * functions do the work on the kind and on the measure's chunks, then have the staff relink its
 * clefs; the atoms call them after resolving their path. Deletion and insertion are each other's
 * inverse and pass on the position and the chunk index.
 */
#include "undo/ops/ClefOperations.h"

#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"

bool SetClefKind(CClefChunk* clef, int kind)
{
    if (!clef) return false;
    clef->SetKind(kind);
    // Relinking comes after the new kind is stored. A clef without a staff still gets its kind.
    if (CStaff* staff = clef->GetStaff()) staff->RelinkClefs();
    return true;
}

bool CreateClefChunk(CMeasure* measure, int position, DWORD id, int index)
{
    // A full measure is refused, and so is an id already in use there, since a lookup by id could
    // then find the wrong chunk.
    if (!measure || measure->GetChunkCount() >= CMeasure::kMaxChunks || measure->FindChunkById(id)) return false;
    auto clef = std::make_unique<CClefChunk>(id);
    clef->SetPosition(position);
    // An index of 0 or more puts the clef back at that place among the chunks, as when a deletion
    // is undone; a negative one leaves the place to AddChunk. A failure ends here, before any
    // relinking.
    if (!(index >= 0 ? measure->InsertChunkAt(std::move(clef), index) : measure->AddChunk(std::move(clef)))) return false;
    if (CStaff* staff = measure->GetStaff()) staff->RelinkClefs();
    return true;
}

bool DeleteClefChunk(CClefChunk* clef)
{
    CMeasure* measure = clef ? clef->GetMeasure() : nullptr;
    if (!measure) return false;
    CStaff* staff = measure->GetStaff();
    std::unique_ptr<CMeasureChunk> owned = measure->RemoveChunk(clef);
    if (!owned) return false;
    // The clef must be destroyed before the relink, or the staff would be relinked while measures
    // still refer to it.
    owned.reset();   // the clef's measures forget it
    if (staff) staff->RelinkClefs();
    return true;
}

// ---------------------------------------------------------------------------------------------

COpClefChg::COpClefChg(CClefChunk* clef, int kind) : CElementValueOperation(clef, clef ? clef->GetKind() : CLEF_TREBLE, kind) {}

void COpClefChg::WriteValue(const int& kind) { SetClefKind(Element(), kind); }

namespace {

// The count is kept beside the pitch so that undo can also restore the length of the list.
TabStringPitch PitchOf(const CClefChunk* clef, int string)
{
    if (!clef) return {};
    return {clef->GetTabStringPitch(string), clef->GetTabStringCount()};
}

// The list grows to reach the string (one the clef can hold).
TabStringPitch NewPitchOf(const CClefChunk* clef, int string, int pitch)
{
    const int count = clef ? clef->GetTabStringCount() : 0;
    // With 6 strings, index 6 gives a count of 7 if the clef can hold that many, while index 3
    // leaves it at 6.
    const bool grows = string >= count && string < CClefChunk::kMaxStrings;
    return {pitch, grows ? string + 1 : count};
}

} // namespace

COpClefTabStringPitch::COpClefTabStringPitch(CClefChunk* clef, int string, int pitch)
    : CElementValueOperation(clef, PitchOf(clef, string), NewPitchOf(clef, string, pitch)), m_string(string)
{
}

void COpClefTabStringPitch::WriteValue(const TabStringPitch& value)
{
    CClefChunk* clef = Element();
    // The pitch goes first and the trim second. Undoing the growth from 6 to 7 writes the old
    // pitch at index 6, then cuts the list back to 6.
    clef->SetTabStringPitch(m_string, value.pitch);
    // A string that the list did not reach before leaves it again.
    clef->TrimTabStrings(value.count);
}

// Position and index are read while the clef is still in its measure; -1 stands for no known
// index.
COpClefDel::COpClefDel(CClefChunk* clef)
    : m_position(clef ? clef->GetPosition() : 0), m_index(clef && clef->GetMeasure() ? clef->GetMeasure()->GetChunkIndex(clef) : -1)
{
    SetDepth(1);
    CaptureMeasure(clef ? clef->GetMeasure() : nullptr);
    SetPathLevel(SCORE_PATH_ELEMENT, clef);
}

std::unique_ptr<COperation> COpClefDel::CreateInverse() const
{
    std::unique_ptr<COpClefIns> inverse(new COpClefIns());
    inverse->InitInverseOf(*this);
    // The clef is absent when the inverse runs, so its path ends at the measure.
    inverse->SetDepth(0);
    inverse->m_position = m_position;
    inverse->m_index = m_index;
    return inverse;
}

bool COpClefDel::Apply()
{
    auto* clef = dynamic_cast<CClefChunk*>(GetPathObject(SCORE_PATH_ELEMENT));
    // The clef must still belong to the measure that the path resolved to.
    if (!clef || clef->GetMeasure() != GetPathObject(SCORE_PATH_MEASURE)) return false;
    return DeleteClefChunk(clef);
}

COpClefIns::COpClefIns(CMeasure* measure, int position, DWORD id) : m_position(position)
{
    CaptureMeasure(measure);
    SetPathEntry(SCORE_PATH_ELEMENT, id, nullptr);
}

std::unique_ptr<COperation> COpClefIns::CreateInverse() const
{
    std::unique_ptr<COpClefDel> inverse(new COpClefDel());
    inverse->InitInverseOf(*this);
    inverse->SetDepth(1);
    // Deletion reads neither value, but hands both on so that its own inverse inserts at the same
    // place.
    inverse->m_position = m_position;
    inverse->m_index = m_index;
    return inverse;
}

bool COpClefIns::Apply()
{
    const DWORD id = GetPathId(SCORE_PATH_ELEMENT);
    // An id of 0 is refused here; a null measure is refused by CreateClefChunk.
    return id != 0 && CreateClefChunk(dynamic_cast<CMeasure*>(GetPathObject(SCORE_PATH_MEASURE)), m_position, id, m_index);
}
