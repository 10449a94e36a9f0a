// The Transpose command of the score view: the sheet is filled from the saved settings, the
// selection and the cursor's measure; on OK the chosen measures are transposed in one undo step
// "Transpose" on the progress worker, with the document's busy flag raised so that no view paints
// the score while it changes.
#include "view/ScoreEditController.h"

#include "platform/core/MessageBox.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "res/strings/StringIds.h"
#include "score/elements/MeasureChunk.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/transpose/ScoreTransposer.h"
#include "tools/transposedlg/TransposeSettings.h"
#include "tools/transposedlg/TransposeSheet.h"
#include "undo/core/OperationTransaction.h"
#include "view/BusyFlagScope.h"
#include "view/ScoreSelection.h"

#include <algorithm>
#include <memory>

namespace {

// A copied selection as whole measures: the measures of its elements join its own, widened to the
// block of bars by staves they span.
void MakeWholeMeasures(CScoreSelection& selection, const CSystemManager& grid)
{
    for (CScoreObject* object : selection.GetElements())
        if (auto* chunk = dynamic_cast<CMeasureChunk*>(object))
            if (CMeasure* measure = chunk->GetMeasure(); measure && !selection.ContainsMeasure(measure))
                selection.AppendMeasure(measure);
    selection.WidenToBlock(grid);
}

// The bar index of the bar numbered n, or the fallback when no bar carries that number.
int BarIndexOfNumber(const CSystemManager& grid, int number, int fallback)
{
    const CSystem* bar = grid.FindBarByNumber(number);
    const int index = bar ? grid.IndexOfSystem(bar) : -1;
    return index >= 0 ? index : fallback;
}

// Every measure of bars first..last, bar by bar, of the staff with the index (-1: all staves).
void FillBars(CScoreSelection& list, const CSystemManager& grid, int first, int last, int staff)
{
    for (int j = first; j <= last; ++j)
        if (const CSystem* bar = grid.GetSystem(j))
            for (int s = 0; s < bar->GetMeasureCount(); ++s)
                if (staff < 0 || s == staff) list.AppendMeasure(bar->GetMeasure(s));
}

}  // namespace

bool CScoreEditController::Transpose()
{
    if (!RefreshForEditing()) return false;
    const CSystemManager* grid = m_part->GetGrid();
    if (!grid || grid->GetStaffCount() == 0 || grid->GetSystemCount() == 0) return false;

    TransposeSettings settings;
    settings.Load();
    CTransposeSheet sheet(DialogParent());

    std::unique_ptr<CScoreSelection> selection = CopySelection();
    if (selection) {
        MakeWholeMeasures(*selection, *grid);
        if (selection->GetMeasures().empty()) selection.reset();
    }
    std::vector<CString> names;
    for (int i = 0; i < grid->GetStaffCount(); ++i)
        names.push_back(grid->GetStaff(i)->GetName());
    const CStaff* cursorStaff = m_lineStaff ? m_lineStaff->GetStaff() : nullptr;
    const int firstNumber = grid->GetFirstMeasureNumber();
    const int lastNumber = std::max(grid->GetLastMeasureNumber(), firstNumber);
    CTransposeRangePage& limits = sheet.m_limits;
    limits.SetPart(firstNumber, lastNumber, std::move(names), cursorStaff ? grid->IndexOfStaff(cursorStaff) : -1,
                   selection != nullptr);
    if (selection) {
        limits.m_range = CTransposeRangePage::RANGE_SELECTION;
        limits.m_from = std::clamp(selection->GetFirstMeasureNumber(), firstNumber, lastNumber);
        limits.m_through = std::clamp(selection->GetLastMeasureNumber(), limits.m_from, lastNumber);
    } else {
        limits.m_range = CTransposeRangePage::RANGE_ENTIRE;
        limits.m_from = firstNumber;
        limits.m_through = lastNumber;
    }

    // The starting key and clef: the selection's first measure, else the cursor's, else the part's
    // first.
    const CMeasure* start = selection ? selection->GetMeasures().front() : nullptr;
    if (!start && cursorStaff && m_line) {
        const int bar = grid->IndexOfSystem(m_line->GetFirstSystem());
        if (bar >= 0) start = cursorStaff->GetMeasure(bar);
    }
    if (!start) start = grid->GetStaff(0)->GetMeasure(0);
    settings.ToPage(sheet.m_type);
    sheet.m_type.InitFromMeasure(start);
    const int keyAtOpening = sheet.m_type.GetStartKey();
    const int clefAtOpening = sheet.m_type.GetStartClef();

    bool ran = false;
    if (sheet.DoModal() == IDOK) {
        CTransposeTypePage& type = sheet.m_type;
        type.m_octaves = std::clamp(type.m_octaves, -2, 2);
        type.m_semitones = std::clamp(type.m_semitones, -12, 12);
        settings.FromPage(type);
        settings.Save();

        const int staff = limits.m_partChoice - 1;
        CScoreSelection range;
        const CScoreSelection* measures = &range;
        if (limits.m_range == CTransposeRangePage::RANGE_SELECTION && selection)
            measures = selection.get();
        else if (limits.m_range == CTransposeRangePage::RANGE_MEASURES)
            FillBars(range, *grid, BarIndexOfNumber(*grid, limits.m_from, 0),
                     BarIndexOfNumber(*grid, limits.m_through, grid->GetSystemCount() - 1), staff);
        else
            FillBars(range, *grid, 0, grid->GetSystemCount() - 1, staff);
        const int keyChosen = type.GetKey();
        const int mode = type.GetMode();
        CScoreTransposer transposer(this, measures, m_partIndex, limits.m_from, limits.m_through, keyAtOpening, keyChosen,
                                    staff, limits.m_voiceChoice - 1, settings.adjustStems, settings.transposeSymbols, mode,
                                    settings.strategy, clefAtOpening, settings.moveRests);
        m_transaction->Begin(IDS_TRANSPOSE);
        switch (mode) {
        case TRANSPOSE_MODE_CLEF:
            transposer.SetAction(m_transaction, type.GetClef(), settings.octaves, settings.askNewChord);
            break;
        case TRANSPOSE_MODE_KEY:
            transposer.SetAction(m_transaction, keyChosen - keyAtOpening, settings.movement, settings.askNewChord);
            break;
        default:
            transposer.SetAction(m_transaction, settings.semitones, settings.movement, settings.askNewChord);
            break;
        }
        int32_t result = 0;
        {
            CBusyFlagScope busy(FindBusyFlag());
            result = RunTransposition(&transposer, m_progressSink);
        }
        m_transaction->End();
        ran = true;
        if (result != 0 && transposer.HasFailed()) AfxMessageBox(IDS_TRANSPOSE_FAILED, MB_OK);
    }
    CancelGesture(true);
    UpdateLayout();
    return ran;
}
