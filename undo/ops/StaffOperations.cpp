/*
 * Carries out staff changes as atoms that undo can reverse. The setting atoms share one pattern:
 * the constructor hands the old and new value to the value-swap base and records the staff's path,
 * and WriteValue later looks the staff up by that path and sets whichever value it is given.
 * Insertion and deletion are each other's inverse and pass index, kind, staff id and measure ids
 * back and forth, so a staff that is deleted and re-created keeps its identity for the other atoms
 * that refer to it by id.
 */
#include "undo/ops/StaffOperations.h"

#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"
#include "score/model/VoiceInstrument.h"

namespace {

// Gives null when the path does not lead to a CStaff, which is why each caller tests the result
// before using it.
CStaff* StaffOf(const CScoreAtomOperation& atom) { return dynamic_cast<CStaff*>(atom.GetPathObject(SCORE_PATH_STAFF)); }

} // namespace

COpStaffBracketing::COpStaffBracketing(CStaff* staff, DWORD flags)
    : CValueSwapOperation(staff ? staff->GetGroupingFlags() : 0, flags)
{
    CaptureStaff(staff);
}

void COpStaffBracketing::WriteValue(const DWORD& flags)
{
    if (CStaff* staff = StaffOf(*this)) staff->SetGroupingFlags(flags);
}

COpStaffDrumSet::COpStaffDrumSet(CStaff* staff, const CDrumMap& map)
    : CValueSwapOperation(staff ? staff->GetDrumMap() : CDrumMap(), map)
{
    CaptureStaff(staff);
}

void COpStaffDrumSet::WriteValue(const CDrumMap& map)
{
    if (CStaff* staff = StaffOf(*this)) staff->SetDrumMap(map);
}

namespace {

CStaffNames OwnNamesOf(const CStaff* staff)
{
    return staff ? CStaffNames{staff->GetOwnName(), staff->GetOwnAbbreviation()} : CStaffNames{};
}

} // namespace

COpStaffNameAbbr::COpStaffNameAbbr(CStaff* staff, const CString& name, const CString& abbreviation)
    : CValueSwapOperation(OwnNamesOf(staff), CStaffNames{name, abbreviation})
{
    CaptureStaff(staff);
}

void COpStaffNameAbbr::WriteValue(const CStaffNames& names)
{
    CStaff* staff = StaffOf(*this);
    if (!staff) return;
    // Both texts are written together because they form one swapped value, so a single undo step
    // restores the pair.
    staff->SetName(names.name);
    staff->SetAbbreviation(names.abbreviation);
    // The track-name element is changed by its own recorded step beside this one.
}

COpStaffTemplate::COpStaffTemplate(CStaff* staff, int templateIndex)
    : CValueSwapOperation(staff ? staff->GetInstrumentTemplate() : 0, templateIndex)
{
    CaptureStaff(staff);
}

void COpStaffTemplate::WriteValue(const int& templateIndex)
{
    if (CStaff* staff = StaffOf(*this)) staff->SetInstrumentTemplate(templateIndex);
}

namespace {

// 255 when the voice follows the template, else its own program.
int OwnProgramOf(CStaff* staff, int voice)
{
    // The marker is stored instead of the program that sounds: for a voice that follows a template
    // with program 40 the old value is 255, not 40, so undo makes it follow the template again
    // instead of fixing it at 40.
    if (!staff) return VOICE_TEMPLATE_PROGRAM;
    return staff->UsesTemplateProgram(voice) ? VOICE_TEMPLATE_PROGRAM : staff->GetVoiceProgram(voice);
}

} // namespace

COpStaffVoiceInstr::COpStaffVoiceInstr(CStaff* staff, int voice, int program)
    : CValueSwapOperation(OwnProgramOf(staff, voice), program), m_voice(voice)
{
    CaptureStaff(staff);
}

void COpStaffVoiceInstr::WriteValue(const int& program)
{
    if (CStaff* staff = StaffOf(*this)) staff->SetVoiceProgram(m_voice, program);
}

COpStaffIns::COpStaffIns(CPart* part, int index, DWORD staffId, int kind) : m_staffId(staffId), m_index(index), m_kind(kind)
{
    CapturePart(part);
}

std::unique_ptr<COperation> COpStaffIns::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpStaffDel>(new COpStaffDel());
    inverse->InitInverseOf(*this);
    // The insertion holds the staff id in a member, while the deletion finds its staff through the
    // path, so the id moves into the staff level here.
    inverse->MutablePath().ids[SCORE_PATH_STAFF] = m_staffId;
    inverse->m_index = m_index;
    inverse->m_kind = m_kind;
    inverse->m_measureIds = m_measureIds;
    return inverse;
}

bool COpStaffIns::Apply()
{
    auto* part = dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART));
    CSystemManager* grid = part ? part->GetGrid() : nullptr;
    // An id already present in the grid is refused, since later lookups by id could not tell the
    // two staves apart.
    if (!grid || grid->FindStaffById(m_staffId)) return false;
    return grid->CreateStaff(m_index, m_staffId, m_kind, m_measureIds) != nullptr;
}

COpStaffDel::COpStaffDel(CStaff* staff)
{
    CaptureStaff(staff);
    CSystemManager* grid = staff ? staff->GetGrid() : nullptr;
    m_index = grid ? grid->IndexOfStaff(staff) : 0;
    m_kind = staff ? staff->GetKind() : 0;
    for (int j = 0; staff && j < staff->GetMeasureCount(); ++j) {
        const CMeasure* measure = staff->GetMeasure(j);
        // A bar without a measure adds a 0, so that entry j still belongs to bar j: three bars
        // with the middle one missing give {id, 0, id}.
        m_measureIds.push_back(measure ? measure->GetId() : 0);
    }
}

std::unique_ptr<COperation> COpStaffDel::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpStaffIns>(new COpStaffIns());
    inverse->InitInverseOf(*this);
    inverse->m_staffId = GetPathId(SCORE_PATH_STAFF);
    // The insertion's path names the part only, so the staff level is emptied once the id has been
    // saved in m_staffId.
    inverse->MutablePath().ids[SCORE_PATH_STAFF] = 0;
    inverse->m_index = m_index;
    inverse->m_kind = m_kind;
    inverse->m_measureIds = m_measureIds;
    return inverse;
}

bool COpStaffDel::Apply()
{
    CStaff* staff = StaffOf(*this);
    CSystemManager* grid = staff ? staff->GetGrid() : nullptr;
    if (!grid) return false;
    // The key signatures and clefs of the staff go with it; the measures' elements were deleted
    // by the atoms recorded before this one.
    grid->RemoveStaff(staff);
    return true;
}
