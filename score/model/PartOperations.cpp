/*
 * Part insertion, deletion and value changes are packed here as undoable operations. Insertion and
 * deletion are built from the same index and ids and create each other as inverse, so undoing and
 * redoing keeps the part's ids stable for operations that look it up by id. The value operations
 * read the old value while being constructed, so they must be created before the part is changed.
 * When run, they resolve the part through the captured path and write to it.
 */
#include "score/model/PartOperations.h"

#include "score/model/Part.h"
#include "score/model/Score.h"

namespace {

// The start barline takes the element slot and the end barline the child slot, so in these
// operations the child slot holds a second barline id.
void WriteSkeletonPath(CScorePath& path, const CPartSkeletonIds& ids)
{
    path.ids[SCORE_PATH_PART] = ids.part;
    path.ids[SCORE_PATH_SYSTEM] = ids.system;
    path.ids[SCORE_PATH_STAFF] = ids.staff;
    path.ids[SCORE_PATH_MEASURE] = ids.measure;
    path.ids[SCORE_PATH_ELEMENT] = ids.startBarline;
    path.ids[SCORE_PATH_CHILD] = ids.endBarline;
}

} // namespace

COpPartIns::COpPartIns(int index, const CPartSkeletonIds& ids) : m_index(index), m_ids(ids)
{
    WriteSkeletonPath(MutablePath(), ids);
}

std::unique_ptr<COperation> COpPartIns::CreateInverse() const
{
    auto inverse = std::make_unique<COpPartDel>(m_index, m_ids);
    inverse->InitInverseOf(*this);
    return inverse;
}

// The part does not exist before insertion, so there is no path to resolve.
bool COpPartIns::Do() { return Apply(); }

// With a null score nothing is inserted, yet the operation still succeeds.
bool COpPartIns::Apply()
{
    InsertScorePart(GetScore(), m_index, m_ids.part, m_ids.staff, m_ids.system, m_ids.measure, m_ids.startBarline,
                    m_ids.endBarline);
    return true;
}

COpPartDel::COpPartDel(int index, const CPartSkeletonIds& ids) : m_index(index), m_ids(ids)
{
    WriteSkeletonPath(MutablePath(), ids);
}

// The inverse carries just the index and the skeleton ids, so it brings back the part's frame and
// not its former contents.
std::unique_ptr<COperation> COpPartDel::CreateInverse() const
{
    auto inverse = std::make_unique<COpPartIns>(m_index, m_ids);
    inverse->InitInverseOf(*this);
    return inverse;
}

// Deletion goes by index: the part need not be found by its path.
bool COpPartDel::Do() { return Apply(); }

bool COpPartDel::Apply()
{
    if (CScore* score = GetScore()) score->RemovePartAt(m_index);
    return true;
}

namespace {

// A null part gives an empty list, which lets the base class be initialised without a check in the
// constructor.
CPageFormatList PageFormatsOf(const CPart* part) { return part ? part->GetPageFormats() : CPageFormatList(); }

} // namespace

COpPartPageTemplates::COpPartPageTemplates(CPart* part, const CPageFormatList& formats)
    : CValueSwapOperation(PageFormatsOf(part), formats)
{
    CapturePart(part);
}

// The part is looked up anew at each write; when the path leads to no part, the write is skipped.
void COpPartPageTemplates::WriteValue(const CPageFormatList& formats)
{
    if (auto* part = dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART))) part->GetPageFormats() = formats;
}

COpPartName::COpPartName(CPart* part, const CString& name) : CValueSwapOperation(part ? part->GetName() : CString(), name)
{
    CapturePart(part);
}

// Tells whether the path still leads to a part, since the write itself passes over a null one
// silently.
bool COpPartName::HasTarget() const { return dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART)) != nullptr; }

void COpPartName::WriteValue(const CString& name) { SetPartName(dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART)), name); }

COpPartParam::COpPartParam(CPart* part, int key, int value) : CValueSwapOperation(part ? part->GetParam(key) : 0, value), m_key(key)
{
    CapturePart(part);
}

bool COpPartParam::HasTarget() const { return dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART)) != nullptr; }

// The key stays fixed for the operation's life, so old and new value go to the same parameter.
void COpPartParam::WriteValue(const int& value) { SetPartParam(dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART)), m_key, value); }

bool InsertScorePart(CScore* score, int index, DWORD partId, DWORD staffId, DWORD systemId, DWORD measureId,
                     DWORD startBarlineId, DWORD endBarlineId)
{
    if (score) score->InsertPartAt(index, partId, staffId, systemId, measureId, startBarlineId, endBarlineId);
    return true;
}

bool SetPartName(CPart* part, const CString& name)
{
    if (part) part->SetName(name);
    return true;
}

bool SetPartParam(CPart* part, int key, int value)
{
    if (part) part->SetParam(key, value);
    return true;
}
