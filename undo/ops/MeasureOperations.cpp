/*
 * Records changes of a measure as atoms that hold a path of ids and fetch the objects again each
 * time they run. The setting atoms give the old and new value to the swap base when built, then
 * write through the measure found on the path and do nothing if there is none. Creation and
 * deletion build each other as inverses and pass the measure id between a member and the path. The
 * exchange of two cells is its own inverse and resolves a second path for the other cell.
 */
#include "undo/ops/MeasureOperations.h"

#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"

namespace {

CMeasure* MeasureOf(const CScoreAtomOperation& atom) { return dynamic_cast<CMeasure*>(atom.GetPathObject(SCORE_PATH_MEASURE)); }

} // namespace

// The old value is the negated visibility: a visible measure being hidden records false and true,
// and writing false back calls SetVisible(true).
COpHideMeasure::COpHideMeasure(CMeasure* measure, bool hidden)
    : CValueSwapOperation(measure ? !measure->IsVisible() : false, hidden)
{
    CaptureMeasure(measure);
}

void COpHideMeasure::WriteValue(const bool& hidden)
{
    if (CMeasure* measure = MeasureOf(*this)) measure->SetVisible(!hidden);
}

COpMeasureMakeRepeatLast::COpMeasureMakeRepeatLast(CMeasure* measure, bool flag)
    : CValueSwapOperation(measure ? measure->IsRepeatLast() : false, flag)
{
    CaptureMeasure(measure);
}

void COpMeasureMakeRepeatLast::WriteValue(const bool& flag)
{
    if (CMeasure* measure = MeasureOf(*this)) measure->SetRepeatLast(flag);
}

// The old value is read with the argument n because the base is constructed before m_n is set.
COpMeasureParam::COpMeasureParam(CMeasure* measure, int n, int value)
    : CValueSwapOperation(measure ? measure->GetParam(n) : 0, value), m_n(n)
{
    CaptureMeasure(measure);
}

void COpMeasureParam::WriteValue(const int& value)
{
    if (CMeasure* measure = MeasureOf(*this)) measure->SetParam(m_n, value);
}

COpMeasureRecogRect::COpMeasureRecogRect(CMeasure* measure, const tagRecogRect& rect)
    : CValueSwapOperation(measure ? measure->GetRecogRect() : tagRecogRect{}, rect)
{
    CaptureMeasure(measure);
}

void COpMeasureRecogRect::WriteValue(const tagRecogRect& rect)
{
    if (CMeasure* measure = MeasureOf(*this)) measure->SetRecogRect(rect);
}

COpMeasureCreate::COpMeasureCreate(CStaff* staff, CSystem* bar, DWORD measureId) : m_measureId(measureId)
{
    CaptureStaff(staff);
    CaptureSystem(bar, false);
}

std::unique_ptr<COperation> COpMeasureCreate::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpMeasureDel>(new COpMeasureDel());
    inverse->InitInverseOf(*this);
    // Once the creation has run the measure exists, so its id goes to the path level where the
    // deletion looks for it.
    inverse->MutablePath().ids[SCORE_PATH_MEASURE] = m_measureId;
    return inverse;
}

bool COpMeasureCreate::Apply()
{
    auto* staff = dynamic_cast<CStaff*>(GetPathObject(SCORE_PATH_STAFF));
    auto* bar = dynamic_cast<CSystem*>(GetPathObject(SCORE_PATH_SYSTEM));
    if (!staff || !bar || staff->GetGrid() != bar->GetGrid()) return false;
    // The cell is checked from both sides: staff index 2 and bar index 5 ask the bar for entry 2
    // and the staff for entry 5, and a measure found by either refuses the creation.
    if (bar->GetMeasure(staff->GetIndex()) || staff->GetMeasure(bar->GetIndex())) return false;
    CMeasure* measure = CMeasure::AttachToSystemAndStaff(std::make_unique<CMeasure>(m_measureId), bar, staff);
    if (measure) staff->RelinkClefs();
    return measure != nullptr;
}

COpMeasureDel::COpMeasureDel(CMeasure* measure) { CaptureMeasure(measure); }

std::unique_ptr<COperation> COpMeasureDel::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpMeasureCreate>(new COpMeasureCreate());
    inverse->InitInverseOf(*this);
    inverse->m_measureId = GetPathId(SCORE_PATH_MEASURE);
    // The measure is gone when this inverse runs, so the id travels in m_measureId and the path
    // level is cleared.
    inverse->MutablePath().ids[SCORE_PATH_MEASURE] = 0;
    return inverse;
}

bool COpMeasureDel::Apply()
{
    CMeasure* measure = MeasureOf(*this);
    if (!measure) return false;
    // The staff is fetched first, as the measure is destroyed on leaving the grid.
    CStaff* staff = measure->GetStaff();
    measure->RemoveFromGrid(nullptr);
    if (staff) staff->RelinkClefs();
    return true;
}

COpSwapMeasures::COpSwapMeasures(CStaff* staff1, CSystem* bar1, CStaff* staff2, CSystem* bar2)
{
    CaptureStaff(staff1);
    CaptureSystem(bar1, false);
    CaptureStaff(staff2, &m_second);
    CaptureSystem(bar2, false, &m_second);
}

std::unique_ptr<COperation> COpSwapMeasures::CreateInverse() const
{
    auto inverse = std::unique_ptr<COpSwapMeasures>(new COpSwapMeasures());
    inverse->InitInverseOf(*this);
    inverse->m_second.CopyIdsFrom(m_second);
    // Both cells are looked up in the same part, matching Apply, which takes a single grid from
    // the first path.
    inverse->m_second.ids[SCORE_PATH_PART] = GetPathId(SCORE_PATH_PART);
    return inverse;
}

bool COpSwapMeasures::ResolveSecondPath()
{
    return ResolvePath(GetScore(), m_second) && m_second.objects[SCORE_PATH_STAFF] && m_second.objects[SCORE_PATH_SYSTEM];
}

bool COpSwapMeasures::Apply()
{
    auto* part = dynamic_cast<CPart*>(GetPathObject(SCORE_PATH_PART));
    auto* staff1 = dynamic_cast<CStaff*>(GetPathObject(SCORE_PATH_STAFF));
    auto* bar1 = dynamic_cast<CSystem*>(GetPathObject(SCORE_PATH_SYSTEM));
    auto* staff2 = dynamic_cast<CStaff*>(m_second.objects[SCORE_PATH_STAFF]);
    auto* bar2 = dynamic_cast<CSystem*>(m_second.objects[SCORE_PATH_SYSTEM]);
    CSystemManager* grid = part ? part->GetGrid() : nullptr;
    if (!grid || !staff1 || !bar1 || !staff2 || !bar2) return false;
    // Bars are turned into indexes only now, so bars inserted or removed since the capture do not
    // misdirect the exchange.
    return grid->SwapMeasures(staff1, grid->IndexOfSystem(bar1), staff2, grid->IndexOfSystem(bar2));
}
