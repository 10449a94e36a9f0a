// The staff dialog of the editing controller: what it shows for one staff label entry, and the
// work that applies its choices (line spacing, visibility, percussion map, staff type and bars per
// line) over the chosen bars and staves as one undo step, under progress.
#include "view/ScoreEditController.h"

#include "render/layout/InsertCursor.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/elements/ClefChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"
#include "ui/elementdlg/StaffPropDlg.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreDialogWork.h"
#include "view/ScoreView.h"

#include <algorithm>
#include <vector>

namespace {

// Line spacing of a staff's measures after it became a melody staff from a tablature, and after it
// became a tablature.
constexpr int kMelodyLineSpacing = 457;
constexpr int kTablatureLineSpacing = 914;

CMeasure* FirstMeasureOf(const CStaffHandle& entry)
{
    if (entry.lineStaff && !entry.lineStaff->GetMeasures().empty() && entry.lineStaff->GetMeasures().front())
        return entry.lineStaff->GetMeasures().front();
    return entry.staff ? entry.staff->GetMeasure(0) : nullptr;
}

// The staff-type row the staff shows now; the tuning of a tablature goes into tuning.
int CurrentStaffType(const CStaffHandle& entry, tagTabTuning& tuning)
{
    const CMeasure* first = FirstMeasureOf(entry);
    if (!first || !entry.staff) return 0;
    const int lines = first->GetParam(CMeasure::PARAM_LINE_COUNT);
    const int position = first->GetParam(CMeasure::PARAM_FIRST_LINE);
    const int pattern = first->GetParam(CMeasure::PARAM_HIDDEN_LINES);
    if (entry.staff->IsPercussion()) return CStaffPropDlg::FindStaffType(lines, position, pattern, CStaffPropDlg::kKindPercussion);
    if (!entry.staff->IsTablature()) return 0;
    // The strings' pitches, last string first.
    const int strings = std::clamp(lines, 0, tagTabTuning::kMaxStrings);
    tuning.count = strings;
    for (int i = 0; i < strings; ++i) tuning.pitches[static_cast<size_t>(i)] = first->GetTabPitch(strings - 1 - i, 0);
    const CClefChunk* clef = first->GetStartClef();
    if (clef && clef->GetTabStringCount() > 0) return CStaffPropDlg::kCustomTabType;
    const int row = CStaffPropDlg::FindStaffType(lines, position, pattern, CStaffPropDlg::kKindTablature);
    return row != 0 ? row : CStaffPropDlg::kCustomTabType;
}

// Takes the line staff off its page line: it and the ossia line staves right above and below are
// emptied and hidden there, its key signatures and clefs go on to the measures after it (with
// handOn), and the first bar's voices are ordered again. One step "Delete staff".
void RemoveFromLine(COperationTransaction& t, CLineStaff& lineStaff, bool handOn)
{
    CPageLine* line = lineStaff.GetPageLine();
    if (!line) return;
    t.Begin(IDS_DELETE_STAFF);
    const int at = line->IndexOfLineStaff(&lineStaff);
    for (int i = at - 1; i >= 0; --i) {
        CLineStaff* above = line->GetLineStaff(i);
        if (!above || !above->GetStaff() || above->GetStaff()->GetKind() != CStaff::KIND_OSSIA_ABOVE) break;
        above->ClearAndHide(&t);
    }
    for (int i = at + 1; i < line->GetLineStaffCount(); ++i) {
        CLineStaff* below = line->GetLineStaff(i);
        if (!below || !below->GetStaff() || below->GetStaff()->GetKind() != CStaff::KIND_OSSIA_BELOW) break;
        below->ClearAndHide(&t);
    }
    if (handOn)
        for (CMeasure* measure : lineStaff.GetMeasures())
            if (CMeasure* next = measure ? measure->GetNextMeasure() : nullptr) measure->MoveKeyAndClefTo(&t, *next);
    lineStaff.ClearAndHide(&t);
    if (CSystem* first = line->GetFirstSystem())
        for (int s = 0; s < first->GetMeasureCount(); ++s)
            if (CMeasure* measure = first->GetMeasure(s)) measure->ReorderVoices(&t, false, true);
    t.End();
}

// The staff taken off every page line of the part whose first bar is at or after the bar index. The
// staff is hidden from there to its end, so no measure is left to hand its signatures on to.
void HideStaffFrom(COperationTransaction& t, const CPart& part, const CStaff* staff, int fromBar)
{
    std::vector<CLineStaff*> doomed;
    for (int p = 0; p < part.GetPageCount(); ++p) {
        const CScorePage* page = part.GetPage(p);
        for (int i = 0; page && i < page->GetLineCount(); ++i) {
            const CPageLine* line = page->GetLine(i);
            const CSystem* first = line ? line->GetFirstSystem() : nullptr;
            if (!first || first->GetIndex() < fromBar) continue;
            if (CLineStaff* lineStaff = line->FindLineStaffOfStaff(staff)) doomed.push_back(lineStaff);
        }
    }
    for (CLineStaff* lineStaff : doomed) RemoveFromLine(t, *lineStaff, false);
}

// Every page line of the part: its later bars take the parameters of its first bar.
void PropagateLineParams(COperationTransaction& t, const CPart& part)
{
    for (int p = 0; p < part.GetPageCount(); ++p) {
        const CScorePage* page = part.GetPage(p);
        for (int i = 0; page && i < page->GetLineCount(); ++i)
            if (CPageLine* line = page->GetLine(i); line && line->GetFirstSystem())
                line->CopyParamsFrom(&t, *line->GetFirstSystem());
    }
}

void ApplyStaffType(COperationTransaction& t, CStaff& staff, const CStaffPropDlg& dlg, int first, int last,
                    CProgressWorker* worker)
{
    const tagStaffTypeRow& row = CStaffPropDlg::StaffType(dlg.m_nStaffType);
    const int all = staff.GetMeasureCount() - 1;
    if (row.kind == CStaffPropDlg::kKindMelody) {
        const bool wasTablature = staff.IsTablature();
        // A melody staff keeps its clefs: only a percussion or tablature staff is converted.
        if (wasTablature || staff.IsPercussion()) staff.ConvertToNormal(t, worker);
        if (wasTablature) staff.ChangeLineSpacingInRange(t, kMelodyLineSpacing, 0, all);
    } else if (row.kind == CStaffPropDlg::kKindPercussion) {
        if (!staff.IsPercussion()) staff.MakePercussion(t, worker);
        staff.ChangeLinesInRange(t, first, last, row.lines, row.spacing, row.extra);
    } else {
        const bool custom = row.lines < 0;
        const int strings = custom ? dlg.m_tabTuning.count : row.lines;
        staff.MakeTablature(t, strings, custom ? dlg.m_tabTuning.pitches.data() : nullptr, dlg.m_bConvertFingerings != 0,
                            worker);
        staff.ChangeLineSpacingInRange(t, kTablatureLineSpacing, 0, all);
    }
}

}  // namespace

bool CScoreEditController::EditStaffPropertiesAt(const tagDocPoint& point)
{
    HitTestPage(point);
    TrackHover(point, false);
    if (m_view) m_view->ShowPositionStatus(point.units);
    if (!m_lineStaff || !m_line) return false;
    m_gesture = 0;
    m_guide->Reset();
    Refresh();
    if (!m_lineStaff || !m_line || !m_part) return false;
    m_part->UnhighlightAll();
    CStaff* staff = m_lineStaff->GetStaff();
    if (const CStaffHandle* found = m_line->FindStaffHandle(staff)) {
        // The handle goes back to its pool at the next layout: the dialog works on a copy.
        const CStaffHandle entry = *found;
        return EditStaffProperties(entry);
    }
    CStaffHandle entry;
    entry.staff = staff;
    entry.lineStaff = m_lineStaff;
    entry.pageLine = m_line;
    return EditStaffProperties(entry);
}

bool CScoreEditController::EditStaffProperties(const CStaffHandle& entry)
{
    if (!m_score || !m_transaction || !m_part || !entry.staff) return false;
    CStaffPropDlg dlg(DialogParent());
    dlg.m_strPartName = entry.staff->GetName();
    dlg.m_nMeasuresPerLine = 4;
    dlg.m_nHideOrShow = entry.lineStaff ? 1 : 0;
    dlg.m_bLineSpacingAvailable = entry.lineStaff != nullptr;
    dlg.m_drumMap = entry.staff->GetDrumMap();
    dlg.m_nStaffType = CurrentStaffType(entry, dlg.m_tabTuning);
    if (dlg.DoModal() != IDOK) return false;
    tagDialogWork work{this, &dlg};
    work.entry = &entry;
    RunDialogWork(&StaffPropertiesWork, work);
    Refresh();
    return true;
}

int32_t CScoreEditController::StaffPropertiesWork(CScoreEditController& self, CProgressWorker* worker,
                                                  const tagDialogWork& work)
{
    const auto& dlg = work.GetDialog<CStaffPropDlg>();
    const CStaffHandle entry = *work.entry;
    CPart& part = *self.m_part;
    COperationTransaction& t = *self.m_transaction;
    CSystemManager* grid = part.GetGrid();
    if (!grid) return 0;
    worker->SetStatusText(IDS_PROCESSING_PLEASE_WAIT);
    worker->BeginStage(6);

    // The bars and staves the choices apply to.
    int first = 0;
    int last = grid->GetSystemCount() - 1;
    const CSystem* lineFirst = entry.pageLine ? entry.pageLine->GetFirstSystem() : nullptr;
    const CSystem* lineLast = entry.pageLine ? entry.pageLine->GetLastSystem() : nullptr;
    if (dlg.m_nApplyTo == CStaffPropDlg::APPLY_SYSTEM_ON || dlg.m_nApplyTo == CStaffPropDlg::APPLY_LINE)
        first = lineFirst ? lineFirst->GetIndex() : 0;
    if (dlg.m_nApplyTo == CStaffPropDlg::APPLY_LINE && lineLast) last = lineLast->GetIndex();
    std::vector<CStaff*> staves;
    if (dlg.m_nApplyTo == CStaffPropDlg::APPLY_ALL_PARTS) {
        for (int s = 0; s < grid->GetStaffCount(); ++s)
            if (CStaff* staff = grid->GetStaff(s)) staves.push_back(staff);
    } else {
        staves.push_back(entry.staff);
    }

    t.Begin(IDS_STAFF_PROPERTIES);
    if (dlg.m_bApplyLineSpacing && entry.lineStaff) {
        const int spacing = entry.lineStaff->GetLineSpacing();
        for (CStaff* staff : staves)
            if (staff->GetKind() == CStaff::KIND_MAIN) staff->ChangeLineSpacingInRange(t, spacing, first, last);
    }
    worker->Step();

    if (dlg.m_bVisibility) {
        if (dlg.m_nHideOrShow == 1) {
            for (CStaff* staff : staves)
                if (staff->GetKind() == CStaff::KIND_MAIN) staff->ShowMeasuresInRange(t, first, last);
        } else if (dlg.m_nApplyTo == CStaffPropDlg::APPLY_LINE) {
            if (entry.lineStaff) RemoveFromLine(t, *entry.lineStaff, true);
        } else if (dlg.m_nApplyTo == CStaffPropDlg::APPLY_SYSTEM_ON) {
            HideStaffFrom(t, part, entry.staff, lineFirst ? lineFirst->GetIndex() : 0);
        } else if (dlg.m_nApplyTo == CStaffPropDlg::APPLY_PART) {
            HideStaffFrom(t, part, entry.staff, 0);
        }
        // "All parts in all systems" hides nothing.
    }
    worker->Step();

    if (dlg.m_bDrumMapChanged)
        for (CStaff* staff : staves) {
            staff->ChangeDrumMap(&t, dlg.m_drumMap);
            staff->RecalcTimes();
        }
    worker->Step();

    if (dlg.m_bApplyStaffType)
        for (CStaff* staff : staves) ApplyStaffType(t, *staff, dlg, first, last, worker);
    worker->Step();

    if (dlg.m_bSetMeasures) {
        part.SetSystemsPerLine(t, first, last, std::clamp(dlg.m_nMeasuresPerLine, 1, 20));
        self.Refresh();
    }
    worker->Step();

    self.m_score->Recalc(&part);
    self.Refresh();
    PropagateLineParams(t, part);
    t.End();
    worker->Step();
    worker->EndStage();
    return 0;
}
