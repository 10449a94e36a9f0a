// Score and layout dialogs of the editing controller: go to, header, empty pages, unify, format,
// page setup and staff properties; the long work runs under progress.
#include "view/ScoreEditController.h"

#include "app/bracketing/PartBracketing.h"
#include "app/dialogs/BracketDlg.h"
#include "app/dialogs/DocumentPageSetupDlg.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Frame.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/ScorePage.h"
#include "render/layout/ScreenItem.h"
#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "tools/progress/ProgressWorker.h"
#include "score/model/ScoreOperations.h"
#include "tools/drumdlg/SelectAutoDrumPtrn.h"
#include "tools/unify/UnifyScoreDlg.h"
#include "ui/scoredlg/AddEmptyPagesDlg.h"
#include "ui/scoredlg/FirstPageDlg.h"
#include "ui/scoredlg/FormatScoreDlg.h"
#include "ui/scoredlg/GotoDlg.h"
#include "undo/core/OperationTransaction.h"
#include "view/BusyFlagScope.h"
#include "view/ScoreDialogWork.h"
#include "view/ScoreView.h"
#include "view/ScoreViewDocument.h"
#include "view/StructureCommands.h"

#include <algorithm>

namespace {

// Only the value 1 selects metric lengths; every other value of the property counts as not metric.
bool MetricUnits() { return AppGetInt(PROP_PAGE_UNITS) == 1; }

// Copies the header values into the dialog (toDialog) or the dialog's choices back into them.
void ExchangeHeader(HeaderValues& values, CFirstPageDlg& dlg, bool toDialog)
{
    // One generic helper serves both directions, so each pair below is listed once and a new
    // header value needs a single line here. Both parameters are references: toDialog only decides
    // which side is overwritten.
    const auto exchange = [toDialog](auto& value, auto& field) {
        if (toDialog)
            field = value;
        else
            value = field;
    };
    exchange(values.title, dlg.m_title);
    exchange(values.composer, dlg.m_composer);
    exchange(values.partName, dlg.m_partName);
    exchange(values.showTitle, dlg.m_showTitle);
    exchange(values.showComposer, dlg.m_showComposer);
    exchange(values.titleFont, dlg.m_titleFont);
    exchange(values.titleColor, dlg.m_titleColor);
    exchange(values.composerFont, dlg.m_composerFont);
    exchange(values.composerColor, dlg.m_composerColor);
}

// The largest content width and height (page size less its margins) over the score's pages.
void LargestContentArea(const CScore& score, int& width, int& height)
{
    // Both start at zero and stay there when the score has no pages, a case the caller must
    // expect.
    width = 0;
    height = 0;
    for (int i = 0; i < score.GetPageCount(); ++i)
        if (const CScorePage* page = score.GetPage(i)) {
            // The two maxima are independent and may come from different pages: printable areas of
            // 500 by 700 and 600 by 400 give 600 by 700.
            width = std::max(width, page->GetPrintableWidth());
            height = std::max(height, page->GetPrintableHeight());
        }
}

}  // namespace

// ---- shared ----

bool* CScoreEditController::FindBusyFlag() const
{
    // The controller's own flag wins over the document's. The result is null when there is
    // neither, for example without a view or with a document that does not implement the
    // interface.
    if (m_busyFlag) return m_busyFlag;
    auto* doc = m_view ? dynamic_cast<IScoreViewDocument*>(m_view->GetDocument()) : nullptr;
    return doc ? doc->GetBusyFlag() : nullptr;
}

CWnd* CScoreEditController::DialogParent() const { return m_view; }

// Runs a work function under a progress worker and returns the worker's result. The caller owns
// the record and the dialog it points to, and both must stay alive until Run returns. The
// controller and the function are filled in here, so callers need only supply the dialog and any
// extra input such as the reference bar.
int32_t CScoreEditController::RunDialogWork(
    int32_t (*work)(CScoreEditController&, CProgressWorker*, const tagDialogWork&), tagDialogWork& data)
{
    // The scope object is declared before the worker, so it outlives it and covers the whole run.
    CBusyFlagScope busy(FindBusyFlag());
    data.controller = this;
    data.run = work;
    // The lambda captures nothing because all its input travels through the untyped record
    // pointer. The cast back is valid only while the pointer passed below is a tagDialogWork.
    CProgressWorker worker(
        [](CProgressWorker* w, void* record) -> int32_t {
            const auto& dialogWork = *static_cast<const tagDialogWork*>(record);
            return dialogWork.run(*dialogWork.controller, w, dialogWork);
        },
        &data);
    if (m_progressSink) worker.SetSink(m_progressSink);
    return worker.Run();
}

// The common entry check of most editing dialogs. After true, callers may use the score,
// transaction and part without testing them again; the page, line and line staff are not covered
// and can still be null. The test comes after Refresh so that it sees the members as Refresh
// leaves them.
bool CScoreEditController::RefreshForEditing()
{
    Refresh();
    return m_score && m_transaction && m_part;
}

void CScoreEditController::RepaginateAndValidate()
{
    // The hot item is dropped while its record still names its element (see UpdateLayout).
    DropHotItem();
    // The recalculation comes before Refresh, so that the cursor is brought up to date against the
    // new layout and not the old one.
    if (m_score) m_score->Recalc(m_part);
    Refresh();
}

// ---- go to ----

void CScoreEditController::RunGoToDialog()
{
    Refresh();
    if (!m_score || !m_part) return;
    CGotoDlg dlg(DialogParent(), CGotoDlg::GetApplicationFlags());
    const CSystemManager* grid = m_part->GetGrid();
    // Part and page limits are at least 1, so the dialog gets a usable range even when a count is
    // zero.
    dlg.m_max[CGotoDlg::kPart] = std::max(GetPartCount(), 1);
    dlg.m_max[CGotoDlg::kPage] = std::max(GetPageCount(), 1);
    dlg.m_min[CGotoDlg::kBar] = grid ? grid->GetFirstMeasureNumber() : 1;
    // The upper bar limit is never below the lower one: a first number of 5 with a last number of
    // 3 gives the range 5 to 5. Without a grid both are 1.
    dlg.m_max[CGotoDlg::kBar] = std::max(grid ? grid->GetLastMeasureNumber() : 1, dlg.m_min[CGotoDlg::kBar]);
    // Part and page indices count from zero here and from one in the dialog, so index 0 is shown
    // as 1. Bars use their own start numbers and need no shift.
    dlg.m_current[CGotoDlg::kPart] = m_partIndex + 1;
    dlg.m_current[CGotoDlg::kPage] = m_pageIndex + 1;
    const CSystem* first = m_line ? m_line->GetFirstSystem() : nullptr;
    dlg.m_current[CGotoDlg::kBar] = first ? first->GetStartNumber() : dlg.m_min[CGotoDlg::kBar];
    if (dlg.DoModal() != IDOK) return;
    // The jump goes to this controller unless a new view is wanted and can really be made. Each
    // failure on the way, from a missing document template to a view of another class, leaves this
    // target in place, so the jump still happens.
    CScoreEditController* target = this;
    if (dlg.m_newView && m_view)
        if (CDocument* doc = m_view->GetDocument(); doc && doc->GetDocTemplate()) {
            CDocTemplate* docTemplate = doc->GetDocTemplate();
            CFrameWnd* frame = docTemplate->CreateNewFrame(doc, m_view->GetParentFrame());
            if (frame) {
                // The new frame has to go through its initial update before its active view is
                // asked for, since that step activates the view and lets it set itself up.
                docTemplate->InitialUpdateFrame(frame, doc, TRUE);
                auto* view = dynamic_cast<CKantorel4View*>(frame->GetActiveView());
                if (view && view->GetController()) target = view->GetController();
            }
        }
    target->GoTo(CGotoDlg::GetKind(), dlg.GetTarget());
}

// ---- header ----

bool CScoreEditController::EditHeader()
{
    if (!RefreshForEditing()) return false;
    // The editor works on the cursor as it stands after the refresh above, and the same object
    // both fills the values and writes them back.
    CStructureEditor editor(*m_score, *m_transaction, m_part, m_page, m_line, m_lineStaff);
    HeaderValues values;
    if (!editor.FillHeader(values)) {
        // Without the title and composer styles the dialog has nothing to edit them in.
        AfxMessageBox(IDS_HEADER_STYLES_MISSING, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    CFirstPageDlg dlg(DialogParent());
    ExchangeHeader(values, dlg, true);
    bool changed = false;
    if (dlg.DoModal() == IDOK) {
        // The values are read back only after OK, so a cancelled dialog leaves the editor
        // untouched.
        ExchangeHeader(values, dlg, false);
        editor.EditHeader(values);
        changed = true;
        if (m_view) m_view->MeasureTexts();
    }
    // This runs after Cancel too, while the return value tells only whether the header was
    // confirmed. Confirming without altering a value still counts as a change.
    RepaginateAndValidate();
    return changed;
}

// ---- empty pages ----

bool CScoreEditController::AddEmptyPages()
{
    if (!RefreshForEditing()) return false;
    CAddEmptyPagesDlg dlg(DialogParent());
    // The current page and line serve as the pattern for the new ones, with 1 as the start value
    // if there is none. Clamping keeps the offer inside the dialog's limits, so a page with more
    // lines than kMaxSystems offers kMaxSystems.
    dlg.m_systems = std::clamp(m_page ? m_page->GetLineCount() : 1, CAddEmptyPagesDlg::kMinSystems,
                               CAddEmptyPagesDlg::kMaxSystems);
    dlg.m_barsPerSystem = std::clamp(m_line ? m_line->GetSystemCount() : 1, CAddEmptyPagesDlg::kMinBarsPerSystem,
                                     CAddEmptyPagesDlg::kMaxBarsPerSystem);
    if (dlg.DoModal() == IDCANCEL) return false;
    // The additions are bracketed by Begin and End and so form one transaction; the pages are laid
    // out again only once it is closed.
    m_transaction->Begin(IDS_ADD_EMPTY_PAGES);
    m_part->AddEmptyLines(*m_transaction, dlg.m_systems, dlg.m_barsPerSystem);
    m_transaction->End();
    RepaginateAndValidate();
    return true;
}

// ---- automatic drum track ----

bool CScoreEditController::SelectDrumTrack()
{
    // No part or refreshed cursor is needed, because the operation works on the score itself. The
    // layout is not recalculated afterwards either.
    if (!m_score || !m_transaction) return false;
    CSelectAutoDrumPtrn dlg(m_score, DialogParent());
    if (dlg.DoModal() != IDOK) return false;
    // If the dialog names no part, the first part of the score is used.
    CPart* part = dlg.m_pDrumPart ? dlg.m_pDrumPart : m_score->GetPart(0);
    m_transaction->Begin(IDS_CHANGE_DRUM_TRACK_PATTERN);
    // The transaction takes over ownership of the operation.
    m_transaction->Add(std::make_unique<COpScoreDrumTrack>(m_score, dlg.m_settings, part));
    m_transaction->End();
    return true;
}

// ---- bracketing ----

bool CScoreEditController::EditBracketing()
{
    if (!RefreshForEditing()) return false;
    // The part prepares the bracketing data and calls back to have it edited. The dialog works on
    // that data by reference, and the callback's result tells the part whether the user confirmed.
    const bool applied = m_part->EditBracketing(*m_transaction, [this](CPartBracketing& data) {
        CBracketDlg dlg(data, DialogParent());
        return dlg.DoModal() == IDOK;
    });
    // A result of false skips the layout work, as nothing was applied.
    if (applied) RepaginateAndValidate();
    return applied;
}

// ---- unify ----

bool CScoreEditController::UnifySignatures()
{
    if (!RefreshForEditing()) return false;
    // The remembered box shows the inverse of property 530 and goes back inverted after OK or
    // Cancel.
    CUnifyScoreDlg dlg(DialogParent());
    const INT_PTR answer = dlg.DoModal();
    dlg.StoreRemembered();
    if (answer != IDOK) return false;
    tagDialogWork work{this, &dlg};
    // The first bar of the current line is the reference for the layout choice unless the dialog
    // asks for the first bar of the part. It is null without a line.
    work.referenceBar = m_line ? m_line->GetFirstSystem() : nullptr;
    RunDialogWork(&UnifyScoreWork, work);
    RepaginateAndValidate();
    return true;
}

// Runs all the unifying steps in one transaction on the current part. Redundant key signatures are
// removed and the staves normalised whatever is ticked; the other four steps depend on the dialog.
int32_t CScoreEditController::UnifyScoreWork(CScoreEditController& self, CProgressWorker* worker,
                                             const tagDialogWork& work)
{
    const auto& dlg = work.GetDialog<CUnifyScoreDlg>();
    CPart* part = self.m_part;
    COperationTransaction& t = *self.m_transaction;
    t.Begin(IDS_UNIFY_SCORE);
    // The stage announces six steps, and each of the six Step calls runs even if its option is
    // off. A step added or removed below has to change this number as well.
    worker->BeginStage(6);
    part->RemoveRedundantKeySignatures(t, worker);
    worker->Step();
    part->NormaliseStaves(t, worker);
    worker->Step();
    if (dlg.m_keys) {
        if (dlg.m_keysChoice == 1)
            part->UnifyKeySignatures(t);
        else
            part->UnifyBarKeySignatures(t);
    }
    worker->Step();
    if (dlg.m_times) part->UnifyTimeSignatures(t);
    worker->Step();
    if (dlg.m_clefs) part->UnifyClefs(t);
    worker->Step();
    if (dlg.m_layout) {
        const CSystemManager* grid = part->GetGrid();
        // The condition covers both the choice and the grid, so choice 1 without a grid falls back
        // to the bar of the current line. If that is null too, the spacing is left alone.
        const CSystem* reference = dlg.m_layoutReference == 1 && grid ? grid->GetFirstSystem() : work.referenceBar;
        if (reference) part->CopyBarSpacing(t, reference);
    }
    worker->Step();
    worker->EndStage();
    t.End();
    return 0;
}

// ---- format score ----

bool CScoreEditController::FormatScore()
{
    if (!RefreshForEditing()) return false;
    CFormatScoreDlg dlg(DialogParent());
    const bool metric = MetricUnits();
    dlg.SetMetric(metric);
    dlg.m_barsPerLine = m_line ? m_line->GetSystemCount() : 1;
    CFormatScoreDlg::Lengths lengths;
    const CScorePage* firstPage = m_part->GetPage(0);
    const CPageLine* firstLine = firstPage ? firstPage->GetLine(0) : nullptr;
    const CSystem* firstBar = firstLine ? firstLine->GetFirstSystem() : nullptr;
    // The indent offered comes from the first bar of the part's first line, whichever line is
    // current. The staff distances and line spacing further down come from the current staff and
    // line. Whatever is missing is offered as zero.
    lengths.indent = firstBar ? firstBar->GetFavSysParam(1) : 0;
    lengths.spaceAbove = m_lineStaff ? m_lineStaff->GetSpaceAbove() : 0;
    lengths.spaceBelow = m_lineStaff ? m_lineStaff->GetSpaceBelow() : 0;
    const CSystem* lineBar = m_line ? m_line->GetFirstSystem() : nullptr;
    lengths.lineSpacing = lineBar ? lineBar->GetFavSysParam(0) : 0;
    dlg.SetLengthUnits(lengths);
    int width = 0, height = 0;
    // The whole score is measured, not just the current part, since scaling also applies to the
    // score.
    LargestContentArea(*m_score, width, height);
    // Without any content area the scale offered stays 100.
    dlg.m_optimalPercent = CFormatScoreDlg::OptimalPercent(width, height);
    if (dlg.DoModal() == IDCANCEL) return false;
    // The dialog stays alive on this stack frame, and the work function reads the choices straight
    // from it.
    tagDialogWork work{this, &dlg};
    RunDialogWork(&FormatScoreWork, work);
    RepaginateAndValidate();
    return true;
}

// Applies the ticked choices in a fixed order within one transaction: indents, bars per line,
// spacing, scale and finally the bar formatting, which therefore works on the scaled score.
int32_t CScoreEditController::FormatScoreWork(CScoreEditController& self, CProgressWorker* worker,
                                              const tagDialogWork& work)
{
    const auto& dlg = work.GetDialog<CFormatScoreDlg>();
    CPart* part = self.m_part;
    CScore* score = self.m_score;
    COperationTransaction& t = *self.m_transaction;
    const CFormatScoreDlg::Lengths lengths = dlg.GetLengthUnits();
    t.Begin(IDS_FORMAT_SCORE);
    // Five steps are announced and five Step calls follow, ticked or not, so that the progress
    // reaches its end.
    worker->BeginStage(5);
    worker->SetStatusText(IDS_FORMAT_SCORE);
    if (dlg.m_setIndent) part->ResetLineIndents(t, lengths.indent);
    worker->Step();
    // The range runs from 0 to the largest 32-bit integer, which covers every system without
    // asking for their number.
    if (dlg.m_setBarsPerLine) part->SetSystemsPerLine(t, 0, 2147483647, dlg.m_barsPerLine);
    worker->Step();
    if (dlg.m_setSpacing) part->SetSpacing(t, lengths.lineSpacing, lengths.spaceAbove, lengths.spaceBelow);
    worker->Step();
    if (dlg.m_scale) score->Scale(t, CFormatScoreDlg::AppliedScalePercent(dlg.m_scalePercent));
    worker->Step();
    if (dlg.m_respace) part->FormatBars(t);
    worker->Step();
    // Parameter 0 is set back to zero only if it is not zero already, so no needless change is
    // recorded. Being inside the transaction, it belongs to the same operation as the formatting.
    if (score->GetParam(0)) score->ChangeParam(t, 0, 0);
    worker->EndStage();
    t.End();
    return 0;
}

// ---- page setup ----

bool CScoreEditController::EditPageSetup(bool modeless)
{
    // The result is false only after Apply. Cancel, OK and each early exit return true, so true
    // does not mean that something changed.
    if (!RefreshForEditing()) return true;
    CDialogDocumentPageSetup dlg(DialogParent());
    dlg.m_pageFormats = m_part->GetPageFormats();
    dlg.m_partCount = GetPartCount();
    INT_PTR result = IDCANCEL;
    if (!modeless) {
        result = dlg.DoModal();
    } else {
        // This path shows no modal dialog. It goes on only if the format check yields exactly 2,
        // then creates the window, has it accept centring and uses the answer like a normal dialog
        // result.
        if (dlg.HasRecognisedFormats() != 2) return true;
        if (!dlg.Create(CDialogDocumentPageSetup::kTemplate, DialogParent())) return true;
        result = dlg.AcceptCenterOnPage();
        // The window may already be gone after accepting, so the handle is tested before it is
        // destroyed.
        if (dlg.GetSafeHwnd()) dlg.DestroyWindow();
    }
    if (result == IDOK || result == CDialogDocumentPageSetup::kApplyResult) {
        tagDialogWork work{this, &dlg};
        // The transaction is opened here and not in PageSetupWork, so that the parameter reset
        // after the work falls into the same transaction.
        m_transaction->Begin(IDS_PAGE_SETTINGS);
        RunDialogWork(&PageSetupWork, work);
        if (m_score->GetParam(0)) m_score->ChangeParam(*m_transaction, 0, 0);
        m_transaction->End();
        // No single part is named, because the formats may have been applied to all parts.
        m_score->Recalc(nullptr);
        Refresh();
    }
    return result != CDialogDocumentPageSetup::kApplyResult;
}

// Needs a transaction already opened by the caller. The formats go either to the whole score or to
// the current part alone, and the worker is handed on so that the long call can report its own
// progress within the single step.
int32_t CScoreEditController::PageSetupWork(CScoreEditController& self, CProgressWorker* worker,
                                            const tagDialogWork& work)
{
    const auto& dlg = work.GetDialog<CDialogDocumentPageSetup>();
    worker->BeginStage(1);
    if (dlg.m_applyToAllParts)
        self.m_score->ApplyPageFormats(*self.m_transaction, dlg.m_pageFormats, true, worker);
    else
        self.m_part->ChangePageFormats(*self.m_transaction, dlg.m_pageFormats, true, worker);
    worker->Step();
    worker->EndStage();
    return 0;
}
