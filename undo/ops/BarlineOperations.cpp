/*
 * Changes barline values and jump symbols as undoable steps. The constructors record the part, the
 * barline's id at the element level and, for jump symbols, the jump's id at the child level. On
 * every apply the part is the starting point, and the barline and jump are searched for by id, so
 * an atom does not depend on old pointers. Changes to alternative endings also renumber the bars,
 * and the insertion and deletion of a jump symbol are each other's inverse.
 */
#include "undo/ops/BarlineOperations.h"

#include "score/elements/BarlineChunk.h"
#include "score/model/Part.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

namespace {

// Does nothing when the barline leads to no part or the part has no grid.
void RenumberBars(CBarlineChunk* barline)
{
    CPart* part = PartOfBarline(barline);
    if (CSystemManager* grid = part ? part->GetGrid() : nullptr) grid->NumberMeasures();
}

} // namespace

CPart* PartOfBarline(const CBarlineChunk* barline)
{
    if (!barline) return nullptr;
    // A bar that has no part is passed over like a missing one, so the search goes on to the bar
    // after and then to the barline's own part.
    if (CSystem* before = barline->GetBarBefore(); before && before->GetPart()) return before->GetPart();
    if (CSystem* after = barline->GetBarAfter(); after && after->GetPart()) return after->GetPart();
    return barline->GetPart();
}

CBarlineChunk* FindPathBarline(const CScoreAtomOperation& atom)
{
    // The part is the one object taken from the path. An id of 0 means that no barline was
    // captured and ends the search.
    auto* part = dynamic_cast<CPart*>(atom.GetPathObject(SCORE_PATH_PART));
    const DWORD id = atom.GetPathId(SCORE_PATH_ELEMENT);
    return part && id != 0 ? part->FindBarlineById(id) : nullptr;
}

CJumpChunk* FindPathJump(const CScoreAtomOperation& atom)
{
    // The jump is searched for within its barline, so it is not found once that barline has left
    // the part.
    CBarlineChunk* barline = FindPathBarline(atom);
    const DWORD id = atom.GetPathId(SCORE_PATH_CHILD);
    return barline && id != 0 ? barline->FindJumpById(id) : nullptr;
}

// ---------------------------------------------------------------------------------------------

COpBarlineAltRepeatEnd::COpBarlineAltRepeatEnd(CBarlineChunk* barline, bool flag)
    : CBarlineValueOperation(barline && barline->IsEndingEnd(), flag)
{
    // No measure is captured, since a barline is reached through its part alone.
    CapturePart(PartOfBarline(barline));
    SetPathLevel(SCORE_PATH_ELEMENT, barline);
}

void COpBarlineAltRepeatEnd::WriteValue(const bool& flag)
{
    // HasTarget has already found the barline, so the pointer is used without a test.
    CBarlineChunk* barline = Barline();
    barline->StoreEndingEnd(flag);
    // Renumbering follows the store so that it works from the new flag.
    RenumberBars(barline);
}

COpBarlineAltRepeatNum::COpBarlineAltRepeatNum(CBarlineChunk* barline, DWORD mask)
    : CBarlineValueOperation(barline ? barline->GetEndingMask() : 0, mask)
{
    CapturePart(PartOfBarline(barline));
    SetPathLevel(SCORE_PATH_ELEMENT, barline);
}

void COpBarlineAltRepeatNum::WriteValue(const DWORD& mask)
{
    CBarlineChunk* barline = Barline();
    // As with the end flag, the mask must be in place before the bars are counted again.
    barline->StoreEndingMask(mask);
    RenumberBars(barline);
}

// The old value is read from the same parameter that WriteValue later sets. The inverse is a copy
// of the atom and so keeps m_param.
COpBarlineParam::COpBarlineParam(CBarlineChunk* barline, int param, int value)
    : CBarlineValueOperation(barline ? barline->GetParam(param) : 0, value), m_param(param)
{
    CapturePart(PartOfBarline(barline));
    SetPathLevel(SCORE_PATH_ELEMENT, barline);
}

void COpBarlineParam::WriteValue(const int& value) { Barline()->SetParam(m_param, value); }

COpHideJumpSymbol::COpHideJumpSymbol(CJumpChunk* jump, bool hidden) : CBarlineValueOperation(jump && jump->IsHidden(), hidden)
{
    // A null jump leads to a null barline and an old value of false; the atom then has no target.
    CBarlineChunk* barline = jump ? jump->GetBarline() : nullptr;
    CapturePart(PartOfBarline(barline));
    SetPathLevel(SCORE_PATH_ELEMENT, barline);
    SetPathLevel(SCORE_PATH_CHILD, jump);
}

void COpHideJumpSymbol::WriteValue(const bool& hidden) { Jump()->SetHidden(hidden); }

COpJumpSymbolPos::COpJumpSymbolPos(CJumpChunk* jump, DWORD placement, int xOffset)
    : CBarlineValueOperation(jump ? std::pair<DWORD, int>(jump->GetPlacement(), jump->GetXOffset()) : std::pair<DWORD, int>(0, 0),
                             std::pair<DWORD, int>(placement, xOffset))
{
    // Placement and offset are compared as a pair. With the placement unchanged, moves of the
    // offset from 0 to 4 and from 4 to 9 become one from 0 to 9.
    SetMergeKey(MERGE_KEY_POINT);
    CBarlineChunk* barline = jump ? jump->GetBarline() : nullptr;
    CapturePart(PartOfBarline(barline));
    SetPathLevel(SCORE_PATH_ELEMENT, barline);
    SetPathLevel(SCORE_PATH_CHILD, jump);
}

void COpJumpSymbolPos::WriteValue(const std::pair<DWORD, int>& value)
{
    CJumpChunk* jump = Jump();
    jump->SetPlacement(value.first);
    jump->SetXOffset(value.second);
}

// ---------------------------------------------------------------------------------------------

COpJumpSymbolIns::COpJumpSymbolIns(CBarlineChunk* barline, DWORD jumpId, int kind) : m_kind(kind)
{
    CapturePart(PartOfBarline(barline));
    SetPathLevel(SCORE_PATH_ELEMENT, barline);
    // Just the id is known at this point; the jump is created in Apply.
    SetPathEntry(SCORE_PATH_CHILD, jumpId, nullptr);
}

std::unique_ptr<COperation> COpJumpSymbolIns::CreateInverse() const
{
    // The default constructor is private, so make_unique cannot be used here and friendship allows
    // the plain new.
    std::unique_ptr<COpJumpSymbolDel> inverse(new COpJumpSymbolDel());
    inverse->InitInverseOf(*this);
    inverse->m_kind = m_kind;
    return inverse;
}

bool COpJumpSymbolIns::Apply()
{
    CBarlineChunk* barline = FindPathBarline(*this);
    const DWORD id = GetPathId(SCORE_PATH_CHILD);
    // A second jump with the same id would make every later lookup ambiguous.
    if (!barline || id == 0 || barline->FindJumpById(id)) return false;
    // The barline takes over the new jump, and a null result makes the atom fail.
    return barline->AddJump(std::make_unique<CJumpChunk>(id, m_kind)) != nullptr;
}

// The kind is saved while the jump still exists, because the inverse creates a new one from it and
// the id.
COpJumpSymbolDel::COpJumpSymbolDel(CJumpChunk* jump) : m_kind(jump ? jump->GetKind() : 0)
{
    CBarlineChunk* barline = jump ? jump->GetBarline() : nullptr;
    CapturePart(PartOfBarline(barline));
    SetPathLevel(SCORE_PATH_ELEMENT, barline);
    SetPathLevel(SCORE_PATH_CHILD, jump);
}

std::unique_ptr<COperation> COpJumpSymbolDel::CreateInverse() const
{
    std::unique_ptr<COpJumpSymbolIns> inverse(new COpJumpSymbolIns());
    inverse->InitInverseOf(*this);
    inverse->m_kind = m_kind;
    return inverse;
}

bool COpJumpSymbolDel::Apply()
{
    CJumpChunk* jump = FindPathJump(*this);
    if (!jump) return false;
    // Ownership passes from the barline to this local pointer, which frees the jump on return.
    std::unique_ptr<CJumpChunk> removed = jump->GetBarline()->RemoveJump(jump);
    return removed != nullptr;   // destroyed here
}

// Writes directly, with no atom to undo it; a null barline gives false.
bool SetBarlineParam(CBarlineChunk* barline, int param, int value)
{
    if (!barline) return false;
    barline->SetParam(param, value);
    return true;
}
