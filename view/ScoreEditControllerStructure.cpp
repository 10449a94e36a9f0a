// Structure and selection commands of the editing controller, undo and redo, and the clipboard.
// The structure engine (CStructureEditor) makes each change as one undo step; the controller
// validates its cursor before and acts on what the engine answers after.
#include "view/ScoreEditController.h"

#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "res/strings/StringIds.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/clipboard/ScoreClipboard.h"
#include "undo/core/OperationHistory.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteContext.h"
#include "view/ScoreSelection.h"
#include "view/StructureCommands.h"

#include <algorithm>
#include <climits>

// ---- helpers ----

template <typename Command> bool CScoreEditController::RunStructure(Command command)
{
    if (!m_score || !m_transaction) return false;
    Refresh();
    // The command may lay the score out again, which releases the hot item's record: its
    // highlight goes first.
    DropHotItem();
    CStructureEditor editor(*m_score, *m_transaction, m_part, m_page, m_line, m_lineStaff);
    const StructureResult result = command(editor);
    if (result.moveCursor) MoveCursorToPart(result.partIndex);
    if (result.repaginated || result.moveCursor)
        ValidateAfterLayout();
    else if (result.validate)
        Refresh();
    // Items the command released must not be used before the next validation: a command that
    // rebuilt them without re-paginating leaves the snapshot at 0, so the next entry validates.
    if (result.resetSnapshot && !result.moveCursor) ZeroSnapshot();
    if (result.commitSelection) CommitSelection(true, true);
    if (result.scrollToLine) ScrollToLine(0, nullptr);
    if (result.updateViews) NotifyViews();
    return result.changed;
}

void CScoreEditController::MoveCursorToPart(int partIndex)
{
    CPart* part = m_score ? m_score->GetPart(partIndex) : nullptr;
    if (!part) return;
    m_part = part;
    m_partIndex = partIndex;
    m_pageIndex = std::max(0, PartFirstPageIndex(part));
    m_lineIndex = 0;
    m_lineStaffIndex = 0;
}

void CScoreEditController::ValidateAfterLayout()
{
    // The page lines (and their item pools) went with the pagination.
    SetHotItem(nullptr);
    m_page = nullptr;
    m_line = nullptr;
    m_lineStaff = nullptr;
    Revalidate();
}

void CScoreEditController::AfterHistoryStep()
{
    if (m_score) m_score->Recalc(nullptr);
    ValidateAfterLayout();
    NotifyViews();
}

// ---- bars, staves, ossia staves and parts ----

bool CScoreEditController::AddSystem()
{
    return RunStructure([](CStructureEditor& e) { return e.AddSystem(); });
}

bool CScoreEditController::InsertSystem()
{
    return RunStructure([](CStructureEditor& e) { return e.InsertSystem(); });
}

bool CScoreEditController::RemoveLineSystems()
{
    return RunStructure([](CStructureEditor& e) { return e.RemoveLineSystems(); });
}

bool CScoreEditController::RemoveStaff()
{
    return RunStructure([](CStructureEditor& e) { return e.RemoveStaff(); });
}

bool CScoreEditController::InsertStaffAbove()
{
    return RunStructure([](CStructureEditor& e) { return e.InsertStaffAbove(); });
}

bool CScoreEditController::InsertStaffBelow()
{
    return RunStructure([](CStructureEditor& e) { return e.InsertStaffBelow(); });
}

bool CScoreEditController::InsertOssiaAt(const tagDocPoint& point, bool above)
{
    if (!m_score || !m_transaction) return false;
    // The point of the last right click, in score units at the present zoom.
    const tagDocPoint at = DocPointOf(point.pixels);
    HitTestPage(at);
    TrackHover(at, false);
    if (!GetLineStaff()) return false;
    return RunStructure([&at, above](CStructureEditor& e) { return e.InsertOssiaAt(at.units.x, above); });
}

bool CScoreEditController::DeleteOssiaAt(const tagDocPoint& point)
{
    if (!m_score || !m_transaction) return false;
    const tagDocPoint at = DocPointOf(point.pixels);
    HitTestPage(at);
    TrackHover(at, false);
    if (!GetLineStaff()) return false;
    return RunStructure([&at](CStructureEditor& e) { return e.DeleteOssiaAt(at.units.x); });
}

bool CScoreEditController::RemovePart()
{
    return RunStructure([](CStructureEditor& e) { return e.RemovePart(); });
}

bool CScoreEditController::CanRemoveStaff()
{
    Refresh();
    return m_line && m_line->CountNonOssiaStaves() > 1;
}

bool CScoreEditController::CanInsertStaff()
{
    Refresh();
    return true;
}

bool CScoreEditController::IsOssiaStaffCurrent()
{
    Refresh();
    return m_lineStaff && m_lineStaff->IsOssia();
}

// ---- commands on the selection ----

bool CScoreEditController::BeamSelection()
{
    return RunStructure([](CStructureEditor& e) { return e.BeamSelection(); });
}

bool CScoreEditController::FlipSelectedStems()
{
    return RunStructure([](CStructureEditor& e) { return e.FlipSelectedStems(); });
}

bool CScoreEditController::SplitSelectedVoices()
{
    return RunStructure([](CStructureEditor& e) { return e.SplitSelectedVoices(); });
}

bool CScoreEditController::JoinSelectedStems()
{
    return RunStructure([](CStructureEditor& e) { return e.JoinSelectedStems(); });
}

bool CScoreEditController::SwapSelectedStems()
{
    return RunStructure([](CStructureEditor& e) { return e.SwapSelectedStems(); });
}

bool CScoreEditController::FlipHalfBeams()
{
    return RunStructure([](CStructureEditor& e) { return e.FlipHalfBeams(); });
}

bool CScoreEditController::DeleteSelectedArticulations()
{
    return RunStructure([](CStructureEditor& e) { return e.DeleteSelectedArticulations(); });
}

bool CScoreEditController::SetDefaultVoices()
{
    return RunStructure([](CStructureEditor& e) { return e.SetDefaultVoices(); });
}

bool CScoreEditController::DeleteSelection()
{
    return RunStructure([](CStructureEditor& e) { return e.DeleteSelection(); });
}

bool CScoreEditController::NudgeSelection(int steps, int accidentalShift)
{
    if (!m_score || !m_transaction) return false;
    Refresh();
    if (!m_part) return false;
    // The selected stems move their heads by the steps (a head tied from a selected head moves
    // with it); the accidental shift moves the heads' sharp or flat state; rests move by steps.
    DropHotItem();
    m_transaction->Begin(IDS_EDIT_SHAPE_AND_POSITION);
    m_part->MoveSelection(*m_transaction, steps, accidentalShift);
    const bool recorded = m_transaction->End();
    m_score->Recalc(m_part);
    ValidateAfterLayout();
    return recorded;
}

bool CScoreEditController::AlignChordSymbols()
{
    return RunStructure([](CStructureEditor& e) { return e.AlignChordSymbols(); });
}

bool CScoreEditController::ApplyAutoBeaming()
{
    return RunStructure([](CStructureEditor& e) { return e.ApplyAutoBeaming(); });
}

bool CScoreEditController::ApplyAutoSpacing()
{
    return RunStructure([](CStructureEditor& e) { return e.ApplyAutoSpacing(); });
}

// ---- graphs ----

bool CScoreEditController::ResetVelocityGraph()
{
    return RunStructure([](CStructureEditor& e) { return e.ResetVelocityGraph(); });
}

bool CScoreEditController::ResetTempoGraph()
{
    // The page's screen items are rebuilt: the engine answers a zeroed snapshot with it.
    return RunStructure([](CStructureEditor& e) { return e.ResetTempoGraph(); });
}

bool CScoreEditController::NormalizeVelocityGraph(double factor)
{
    return RunStructure([factor](CStructureEditor& e) { return e.NormalizeVelocityGraph(factor); });
}

bool CScoreEditController::NormalizeTempoGraph(double factor)
{
    return RunStructure([factor](CStructureEditor& e) { return e.NormalizeTempoGraph(factor); });
}

// ---- undo and redo ----

bool CScoreEditController::CanUndo() const
{
    const COperationHistory* history = m_transaction ? m_transaction->GetHistory() : nullptr;
    return history && history->CanUndo();
}

bool CScoreEditController::CanRedo() const
{
    const COperationHistory* history = m_transaction ? m_transaction->GetHistory() : nullptr;
    return history && history->CanRedo();
}

bool CScoreEditController::Undo()
{
    COperationHistory* history = m_transaction ? m_transaction->GetHistory() : nullptr;
    if (!history || !history->CanUndo()) return false;
    // The step's layout releases the hot item's record: its highlight goes first.
    DropHotItem();
    if (!history->Undo()) return false;
    AfterHistoryStep();
    return true;
}

bool CScoreEditController::Redo()
{
    COperationHistory* history = m_transaction ? m_transaction->GetHistory() : nullptr;
    if (!history || !history->CanRedo()) return false;
    // The step's layout releases the hot item's record: its highlight goes first.
    DropHotItem();
    if (!history->Redo()) return false;
    AfterHistoryStep();
    return true;
}

// ---- clipboard ----

bool CScoreEditController::GetSelectedBlock(int& topStaff, int& firstBar, int& lastBar)
{
    Refresh();
    topStaff = INT_MAX;
    firstBar = INT_MAX;
    lastBar = -1;
    const CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    // The grid is walked and the selection's list only compared with: a listed measure may be
    // gone since it was listed.
    for (int s = 0; grid && s < grid->GetStaffCount() && s <= topStaff; ++s) {
        const CStaff* staff = grid->GetStaff(s);
        for (int j = 0; staff && j < staff->GetMeasureCount(); ++j) {
            const CMeasure* measure = staff->GetMeasure(j);
            if (!measure || !(measure->IsWholeSelected() || m_selection->ContainsMeasure(measure))) continue;
            const int bar = grid->IndexOfSystem(measure->GetSystem());
            if (bar < 0) continue;
            topStaff = s;
            firstBar = std::min(firstBar, bar);
            lastBar = std::max(lastBar, bar);
        }
    }
    return lastBar >= 0;
}

bool CScoreEditController::GetSelectedElementBlock(int& staffIndex, int& firstBar, int& lastBar)
{
    Refresh();
    firstBar = INT_MAX;
    lastBar = -1;
    const CSystemManager* grid = m_part ? m_part->GetGrid() : nullptr;
    for (int s = 0; grid && s < grid->GetStaffCount() && lastBar < 0; ++s) {
        const CStaff* staff = grid->GetStaff(s);
        for (int j = 0; staff && j < staff->GetMeasureCount(); ++j) {
            const CMeasure* measure = staff->GetMeasure(j);
            bool selected = false;
            for (int i = 0; measure && i < measure->GetChunkCount() && !selected; ++i) {
                const CMeasureChunk* chunk = measure->GetChunk(i);
                selected = chunk && (chunk->GetTag() == TAG_VERT ? static_cast<const CVerticalEventChunk*>(chunk)->HasSelectedPart(0)
                                                                 : chunk->IsStored() && chunk->IsSelected());
            }
            const int bar = selected ? grid->IndexOfSystem(measure->GetSystem()) : -1;
            if (bar < 0) continue;
            staffIndex = s;
            firstBar = std::min(firstBar, bar);
            lastBar = std::max(lastBar, bar);
        }
    }
    return lastBar >= 0;
}

bool CScoreEditController::CopySelectedBars()
{
    CScoreClipboard* clipboard = GetApplicationScoreClipboard();
    int staff = 0, first = 0, last = 0;
    if (!clipboard) return false;
    if (GetSelectedBlock(staff, first, last)) return clipboard->CopyPart(m_part, false, staff) && clipboard->KeepBars(first, last);
    // Selected elements (a band of notes): their bars on the top staff that holds any, with only
    // what is selected in them.
    if (!GetSelectedElementBlock(staff, first, last)) return false;
    const CSystemManager* grid = m_part->GetGrid();
    std::vector<const CMeasure*> sources;
    for (int j = first; j <= last; ++j) sources.push_back(grid->GetStaff(staff)->GetMeasure(j));
    return clipboard->CopyPart(m_part, false, staff) && clipboard->KeepBars(first, last) && clipboard->KeepSelectedOf(sources);
}

bool CScoreEditController::CopyToClipboard() { return CopySelectedBars(); }

bool CScoreEditController::CutToClipboard()
{
    if (!m_score || !m_transaction) return false;
    // Nothing is deleted that did not reach the clipboard.
    if (!CopySelectedBars()) return false;
    DropHotItem();
    m_transaction->Begin(IDS_CUT);
    DeleteSelectionKeepingWholeParts(*m_score, *m_transaction);
    const bool recorded = m_transaction->End();
    m_score->Recalc(m_part);
    ValidateAfterLayout();
    CommitSelection(true, true);
    NotifyViews();
    return recorded;
}

bool CScoreEditController::PasteFromClipboard()
{
    CScoreClipboard* clipboard = GetApplicationScoreClipboard();
    if (!m_score || !m_transaction || !clipboard || !clipboard->GetCopiedPart()) return false;
    Refresh();
    CStaff* target = m_lineStaff ? m_lineStaff->GetStaff() : nullptr;
    if (!target) return false;
    int staff = 0, bar = 0, last = 0;
    if (!GetSelectedBlock(staff, bar, last)) {
        const CSystem* first = m_line ? m_line->GetFirstSystem() : nullptr;
        bar = first ? first->GetIndex() : 0;
    }
    CPasteContext context;
    // Onto selected bars the copy replaces their music; else it joins what is there.
    if (GetSelectedBlock(staff, bar, last)) context.SetFlag(CPasteContext::FLAG_CLEAR_TARGETS, true);
    DropHotItem();
    m_transaction->Begin(IDS_PASTE);
    clipboard->Paste(target, *m_transaction, context, bar);
    const bool recorded = m_transaction->End();
    m_score->Recalc(m_part);
    ValidateAfterLayout();
    NotifyViews();
    return recorded;
}
