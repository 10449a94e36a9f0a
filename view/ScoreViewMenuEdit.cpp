// The score view's editing commands: structure and selection commands, the graphical controllers'
// resets, the score dialogs, undo and redo, the clipboard. Each calls the editing controller, which
// makes the change one undo step, and then lays out, repaints and updates as its row asks.
#include "view/ScoreView.h"

#include "app/settings/PropertiesOwner.h"
#include "library/guitar/GuchMainDlg.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "ui/imagedlg/AssociateDlg.h"
#include "ui/imagedlg/ImageInfoDlg.h"
#include "ui/textstyledlg/TextStylesDlg.h"
#include "view/EMFSplitter.h"
#include "view/ScoreEditController.h"
#include "view/ScoreViewDocument.h"

namespace {

constexpr UINT kCmdAssociateImageFiles = 32814;
constexpr UINT kCmdImageInformation = 32815;
constexpr UINT kCmdAddEmptyPages = 906;
constexpr UINT kCmdGuitarChordLibrary = 149;
constexpr UINT kCmdSystemManager = 32819;
constexpr UINT kCmdPartLinking = 32939;
constexpr UINT kCmdSpacing = 35025;

// The runners of the three line dialogs, shared by all views. A null runner is allowed:
// UpdateStructureCommand disables its command and RunLineDialog returns without showing anything.
CKantorel4View::tagLineDialogRunners g_lineDialogs;
constexpr UINT kCmdBracketing = 32945;
constexpr UINT kCmdBeamSelection = 32776;
constexpr UINT kCmdPreviousPage = 32807;
constexpr UINT kCmdNextPage = 32808;
constexpr UINT kCmdInsertSystem = 32827;
constexpr UINT kCmdInsertPartAbove = 32828;
constexpr UINT kCmdInsertPartBelow = 32829;
constexpr UINT kCmdAddSystem = 32830;
constexpr UINT kCmdRemovePart = 32831;
constexpr UINT kCmdRemoveSystem = 32833;
constexpr UINT kCmdTranspose = 32851;
constexpr UINT kCmdUnifySignatures = 32853;
constexpr UINT kCmdDrumTrack = 33174;
constexpr UINT kCmdGoTo = 32876;
constexpr UINT kCmdHeader = 32888;
constexpr UINT kCmdDefaultVoices = 32892;
constexpr UINT kCmdDeleteArticulations = 32900;
constexpr UINT kCmdJoinStems = 32901;
constexpr UINT kCmdInsertStaffAbove = 32917;
constexpr UINT kCmdInsertStaffBelow = 32919;
constexpr UINT kCmdRemoveStaff = 32921;
constexpr UINT kCmdSplitStems = 32936;
constexpr UINT kCmdFormatScore = 32947;
constexpr UINT kCmdSelectPart = 32970;
constexpr UINT kCmdResetVelocity = 32991;
constexpr UINT kCmdResetTempo = 32992;
constexpr UINT kCmdNormalizeVelocityFirst = 33140;
constexpr UINT kCmdNormalizeVelocityLast = 33143;
constexpr UINT kCmdNormalizeTempoFirst = 33144;
constexpr UINT kCmdNormalizeTempoLast = 33147;
constexpr UINT kCmdTextStyles = 33212;
constexpr UINT kCmdOssiaAbove = 33213;
constexpr UINT kCmdOssiaBelow = 33214;
constexpr UINT kCmdDeleteOssia = 33215;
constexpr UINT kCmdMoreUndo = 34110;
constexpr UINT kCmdMoreRedo = 34111;
constexpr UINT kCmdDocumentPreferences = 35024;
constexpr UINT kCmdStaffProperties = 35027;
constexpr UINT kCmdPrintDirect = 57608;
constexpr UINT kCmdFramePreview = 57609;
constexpr UINT kCmdDelete = 57632;
constexpr UINT kCmdCopy = 57634;
constexpr UINT kCmdCut = 57635;
constexpr UINT kCmdPaste = 57637;
constexpr UINT kCmdPasteSpecial = 57639;
constexpr UINT kCmdSelectAll = 57642;
constexpr UINT kCmdUndo = 57643;
constexpr UINT kCmdRedo = 57644;
constexpr UINT kCmdSwapStems = 63502;
constexpr UINT kCmdApplyAutoSpacing = 63545;
constexpr UINT kCmdApplyAutoBeaming = 63546;
constexpr UINT kCmdFlipHalfBeams = 63547;
constexpr UINT kCmdAlignChords = 63594;
// The document's properties dialog opens on its first page.
constexpr int kDocumentPropertiesPage = 1;

}  // namespace

// The whole set is copied over the old one, so a caller that wants to change one runner must pass
// the other two again.
void CKantorel4View::SetLineDialogRunners(const tagLineDialogRunners& runners) { g_lineDialogs = runners; }

namespace {

// Runs a per-line dialog with the controller's line frame (and the spacing marks) shown.
void RunLineDialog(CKantorel4View& view, CScoreEditController* controller, void (*runner)(CKantorel4View&), bool spacing)
{
    // Returns before any flag is set, so a missing runner or controller leaves the controller as
    // it was.
    if (!runner || !controller) return;
    controller->EnsureValid();
    // The flags are set and the view invalidated before the runner starts, so that the frame can
    // be painted while the dialog is open.
    controller->SetPerLineDialog(true);
    controller->SetSpacingDialog(spacing);
    controller->InvalidateView();
    // The runner must not return before its dialog is closed, because the flags are cleared right
    // after it.
    runner(view);
    // Clearing the flags does not repaint. The three callers invalidate the score afterwards,
    // which removes the frame and the spacing marks from the screen.
    controller->SetPerLineDialog(false);
    controller->SetSpacingDialog(false);
}

}  // namespace

void CKantorel4View::OnSystemManager()
{
    RunLineDialog(*this, m_pController.get(), g_lineDialogs.systemManager, false);
    // Of the three line dialogs only this one is followed by a new layout. It runs after Cancel as
    // well, since the runner reports no result.
    RepaginateScore();
    if (m_pController) {
        // The snapshot is zeroed and the controller validated only after the layout, so it takes
        // its state from the new one. Undo, redo, cut and paste keep the same order.
        m_pController->ZeroSnapshot();
        m_pController->EnsureValid();
    }
    InvalidateScore(true);
    UpdateAllScoreViews();
}

void CKantorel4View::OnSpacing()
{
    // The last argument asks for the spacing marks beside the line frame. The other two dialogs
    // show the frame alone.
    RunLineDialog(*this, m_pController.get(), g_lineDialogs.spacing, true);
    InvalidateScore(true);
    UpdateAllScoreViews();
}

void CKantorel4View::OnPartLinking()
{
    RunLineDialog(*this, m_pController.get(), g_lineDialogs.relink, false);
    InvalidateScore(true);
    UpdateAllScoreViews();
}

bool CKantorel4View::RunStructureCommand(UINT nID)
{
    // The commands come in two stages. Those up to the controller test below can run without a
    // controller or test for one themselves; the rest work on the controller directly.
    switch (nID) {
    case kCmdSystemManager:
        OnSystemManager();
        return true;
    case kCmdSpacing:
        OnSpacing();
        return true;
    case kCmdPartLinking:
        OnPartLinking();
        return true;
    default:
        break;
    }
    // Insert part above and below: the new-part dialog, then the part and a fresh layout.
    if (nID == kCmdInsertPartAbove || nID == kCmdInsertPartBelow) {
        // The views are refreshed only when the controller reports an inserted part. A cancelled
        // insert still counts as handled.
        if (m_pController && (nID == kCmdInsertPartAbove ? m_pController->InsertPartAbove() : m_pController->InsertPartBelow())) {
            InvalidateScore(true);
            UpdateAllScoreViews();
        }
        return true;
    }
    switch (nID) {
    case kCmdAssociateImageFiles:
        OnAssociateImageFiles();
        return true;
    case kCmdImageInformation:
        OnImageInformation();
        return true;
    case kCmdGuitarChordLibrary: {
        // The library alone: the working chord follows the document's settings and nothing is
        // applied to the score afterwards.
        CGuchMainDlg dlg(this);
        CScore* score = GetScore();
        // The chord gets its settings before the dialog opens. Without a score it gets null.
        dlg.m_chord.SetPropertiesOwner(score ? score->GetDocProperties() : nullptr);
        dlg.DoModal();
        // How the dialog was closed is not looked at. Only a changed scale marks the document as
        // modified and repaints the score.
        if (dlg.IsScaleChanged() && m_pDocument) {
            m_pDocument->SetModifiedFlag(TRUE);
            InvalidateScore(true);
        }
        return true;
    }
    case kCmdPrintDirect:
        OnFilePrintDirect();
        return true;
    case kCmdFramePreview:
        OnFilePrintPreview();
        return true;
    // Both ids undo a single step. The redo pair below works the same way.
    case kCmdUndo:
    case kCmdMoreUndo:
        OnUndoRedo(false);
        return true;
    case kCmdRedo:
    case kCmdMoreRedo:
        OnUndoRedo(true);
        return true;
    case kCmdCopy:
    case kCmdCut:
    case kCmdPaste:
    case kCmdPasteSpecial:
        OnClipboardCommand(nID);
        return true;
    default:
        break;
    }
    // From here on a controller is required. Without one only the ignored ids 300 to 304 are
    // reported as handled.
    if (!m_pController)
        return nID >= 300 && nID <= 304;
    CScoreEditController& controller = *m_pController;
    // The common endings of the rows.
    auto relayoutAndUpdate = [this] {
        RepaginateScore();
        UpdateAllScoreViews();
    };
    // For commands after which this view repaints in full. The layout is not calculated here, so
    // rows that need it call RepaginateScore first.
    auto invalidateAndUpdate = [this](bool erase) {
        InvalidateScore(erase);
        UpdateAllScoreViews();
    };
    switch (nID) {
    case kCmdAddEmptyPages:
        controller.AddEmptyPages();
        UpdateAllScoreViews();
        return true;
    case kCmdBracketing:
        controller.EditBracketing();
        UpdateAllScoreViews();
        return true;
    case kCmdBeamSelection:
        controller.BeamSelection();
        UpdateAllScoreViews();
        return true;
    case kCmdPreviousPage:
    case kCmdNextPage: {
        if (nID == kCmdPreviousPage)
            controller.PreviousPage();
        else
            controller.NextPage();
        // The views are updated and the controller validated before the page origin is read, so
        // the scrolling below goes to the page just reached.
        UpdateAllScoreViews();
        controller.EnsureValid();
        const CPoint origin = controller.GetCursorPageOrigin();
        // The thumb-track code makes both scroll calls take the position as an absolute target
        // rather than a step.
        ScrollToX(SB_THUMBTRACK, origin.x);
        ScrollToY(SB_THUMBTRACK, origin.y);
        // In a frame split in two the other pane scrolls to the same origin, which keeps both on
        // the same page.
        if (m_nPaneCount == 2)
            if (CKantorel4View* other = GetSiblingPane(); other && other != this) {
                other->ScrollToX(SB_THUMBTRACK, origin.x);
                other->ScrollToY(SB_THUMBTRACK, origin.y);
            }
        return true;
    }
    case kCmdInsertSystem:
        controller.InsertSystem();
        RepaginateScore();
        invalidateAndUpdate(true);
        return true;
    case kCmdAddSystem:
        controller.AddSystem();
        RepaginateScore();
        invalidateAndUpdate(false);
        return true;
    case kCmdRemovePart:
        controller.RemovePart();
        invalidateAndUpdate(false);
        return true;
    case kCmdRemoveSystem:
        controller.RemoveLineSystems();
        invalidateAndUpdate(false);
        return true;
    case kCmdUnifySignatures:
        controller.UnifySignatures();
        UpdateAllScoreViews();
        return true;
    case kCmdTranspose:
        controller.Transpose();
        UpdateAllScoreViews();
        return true;
    case kCmdDrumTrack:
        // A false result means no drum track was chosen, so there is nothing to update.
        if (controller.SelectDrumTrack())
            UpdateAllScoreViews();
        return true;
    case kCmdGoTo:
        controller.RunGoToDialog();
        return true;
    case kCmdHeader:
        controller.EditHeader();
        UpdateAllScoreViews();
        return true;
    case kCmdTextStyles:
        // The texts are measured and the parts paginated again after OK or Cancel alike.
        if (IScoreViewDocument* document = GetViewDocument(); document && document->GetTransaction() && GetScore())
            EditScoreTextStyles(*GetScore(), *document->GetTransaction(), this);
        // Measuring comes before the layout, which depends on the text sizes. Both also run when
        // the dialog was skipped for want of a document, a transaction or a score.
        MeasureTexts();
        RepaginateScore();
        InvalidateScore(true);
        UpdateAllScoreViews();
        return true;
    case kCmdDefaultVoices:
        controller.SetDefaultVoices();
        InvalidateScore(true);
        return true;
    // This row and those down to the delete command act on the current selection, then lay out the
    // score and update the views.
    case kCmdDeleteArticulations:
        controller.DeleteSelectedArticulations();
        relayoutAndUpdate();
        return true;
    case kCmdJoinStems:
        controller.JoinSelectedStems();
        relayoutAndUpdate();
        return true;
    case kCmdSplitStems:
        controller.SplitSelectedVoices();
        relayoutAndUpdate();
        return true;
    case kCmdSwapStems:
        controller.SwapSelectedStems();
        relayoutAndUpdate();
        return true;
    case kCmdFlipHalfBeams:
        controller.FlipHalfBeams();
        relayoutAndUpdate();
        return true;
    case kCmdDelete:
        controller.DeleteSelection();
        relayoutAndUpdate();
        return true;
    case kCmdInsertStaffAbove:
        controller.InsertStaffAbove();
        invalidateAndUpdate(false);
        return true;
    case kCmdInsertStaffBelow:
        controller.InsertStaffBelow();
        invalidateAndUpdate(false);
        return true;
    case kCmdRemoveStaff:
        controller.RemoveStaff();
        invalidateAndUpdate(false);
        return true;
    case kCmdFormatScore: {
        CScore* score = GetScore();
        // Must be read before FormatScore, which may change the value. Without a score the flag is
        // false.
        m_bPristineAtPress = score && score->GetParam(0) != 0;
        controller.FormatScore();
        UpdateAllScoreViews();
        ShowScanWindowAfterFirstEdit(true);
        return true;
    }
    case kCmdSelectPart:
        controller.SelectEntirePart();
        UpdateAllScoreViews();
        return true;
    case kCmdResetVelocity:
        controller.ResetVelocityGraph();
        return true;
    case kCmdResetTempo:
        controller.ResetTempoGraph();
        return true;
    case kCmdOssiaAbove:
    case kCmdOssiaBelow:
        // The place is the last mouse click, not the selection: the click becomes page pixels and
        // then a document point. The last argument is true for above and false for below.
        controller.InsertOssiaAt(controller.DocPointOf(LastClickPagePixels()), nID == kCmdOssiaAbove);
        invalidateAndUpdate(false);
        return true;
    case kCmdDeleteOssia:
        controller.DeleteOssiaAt(controller.DocPointOf(LastClickPagePixels()));
        invalidateAndUpdate(false);
        return true;
    case kCmdDocumentPreferences: {
        IScoreViewDocument* doc = GetViewDocument();
        // The dialog is skipped without document settings. Its result is not tested, so the
        // layout, the measure numbers and the views are renewed after Cancel too.
        if (IPropertiesOwner* settings = doc ? doc->GetDocProperties() : nullptr)
            settings->ShowPropertiesDialog(this, false, kDocumentPropertiesPage);
        // The layout is brought up to date first, then the measures are numbered and the views
        // show both.
        controller.UpdateLayout();
        if (CScore* score = GetScore())
            score->NumberMeasures();
        UpdateAllScoreViews();
        return true;
    }
    case kCmdStaffProperties:
        // As with the ossia commands, the staff is the one at the last click.
        controller.EditStaffPropertiesAt(controller.DocPointOf(LastClickPagePixels()));
        return true;
    case kCmdSelectAll:
        controller.SelectAllIn(-1, -1, -1);
        controller.SelectAllOnPage();
        UpdateAllScoreViews();
        return true;
    case kCmdApplyAutoSpacing:
        controller.ApplyAutoSpacing();
        UpdateAllScoreViews();
        return true;
    case kCmdApplyAutoBeaming:
        controller.ApplyAutoBeaming();
        UpdateAllScoreViews();
        return true;
    case kCmdAlignChords:
        controller.AlignChordSymbols();
        invalidateAndUpdate(true);
        return true;
    default:
        break;
    }
    if (nID >= kCmdNormalizeVelocityFirst && nID <= kCmdNormalizeVelocityLast) {
        // The four ids stand for steps of 20 percent: 33140 gives 1 * 20 / 100 = 0.2 and 33143
        // gives 0.8. The cast to double comes first, as integer division would turn every step
        // into 0.
        controller.NormalizeVelocityGraph(static_cast<double>(nID - (kCmdNormalizeVelocityFirst - 1)) * 20 / 100);
        return true;
    }
    if (nID >= kCmdNormalizeTempoFirst && nID <= kCmdNormalizeTempoLast) {
        // Same steps as for velocity: 33144 gives 0.2 and 33147 gives 0.8.
        controller.NormalizeTempoGraph(static_cast<double>(nID - (kCmdNormalizeTempoFirst - 1)) * 20 / 100);
        return true;
    }
    // 300-304 and 34112 are accepted and ignored.
    return nID >= 300 && nID <= 304;
}

void CKantorel4View::OnUndoRedo(bool redo)
{
    if (!m_pController)
        return;
    // False means that nothing was undone or redone, and the layout and repaint are then saved.
    const bool done = redo ? m_pController->Redo() : m_pController->Undo();
    if (!done)
        return;
    // The step may have changed any part of the score, so the layout is calculated first. The
    // controller then drops its snapshot and validates itself against the new layout, and the
    // repaint comes last.
    RepaginateScore();
    m_pController->ZeroSnapshot();
    m_pController->EnsureValid();
    InvalidateScore(true);
    UpdateAllScoreViews();
}

void CKantorel4View::OnClipboardCommand(UINT nID)
{
    if (!m_pController)
        return;
    // Copying leaves the score alone, so it returns before the layout and the view updates.
    if (nID == kCmdCopy) {
        m_pController->CopyToClipboard();
        return;
    }
    // Everything other than copy and cut arrives here as a paste, so Paste and Paste Special do
    // the same.
    const bool changed = nID == kCmdCut ? m_pController->CutToClipboard() : m_pController->PasteFromClipboard();
    // An empty selection or an unusable clipboard changes nothing and needs no new layout. The
    // views are updated in either case.
    if (changed) {
        RepaginateScore();
        m_pController->ZeroSnapshot();
        m_pController->EnsureValid();
        InvalidateScore(true);
    }
    UpdateAllScoreViews();
}

bool CKantorel4View::UpdateStructureCommand(CCmdUI* pCmdUI)
{
    const UINT id = pCmdUI->m_nID;
    if (id == kCmdSystemManager || id == kCmdSpacing || id == kCmdPartLinking) {
        const auto runner = id == kCmdSystemManager ? g_lineDialogs.systemManager
                            : id == kCmdSpacing     ? g_lineDialogs.spacing
                                                    : g_lineDialogs.relink;
        // Mirrors the test in RunLineDialog, so the command is available exactly when the dialog
        // can run.
        pCmdUI->Enable(m_pController != nullptr && runner != nullptr);
        return true;
    }
    if (id == kCmdInsertPartAbove || id == kCmdInsertPartBelow) {
        pCmdUI->Enable(m_pController != nullptr);
        return true;
    }
    // May be null. The cases below test it before use, so their commands are disabled without a
    // controller.
    CScoreEditController* controller = m_pController.get();
    switch (id) {
    case kCmdAssociateImageFiles:
        pCmdUI->Enable(GetScore() != nullptr);
        return true;
    case kCmdImageInformation: {
        // The path and the page are only needed for the call. Its result alone tells whether the
        // current page has an image.
        std::string path;
        int page = 0;
        pCmdUI->Enable(controller && controller->GetPageImageSource(path, page));
        return true;
    }
    case kCmdPreviousPage:
        // The controller is validated first, as the page index read below could otherwise be out
        // of date.
        if (controller)
            controller->EnsureValid();
        // Pages count from 0, so the first page has no previous one.
        pCmdUI->Enable(controller && controller->GetPageIndex() != 0);
        return true;
    case kCmdNextPage:
        pCmdUI->Enable(controller && !controller->IsLastPage());
        return true;
    case kCmdRemovePart:
        // A score with a single part keeps it: the command is available only with several.
        pCmdUI->Enable(controller && controller->HasSeveralParts());
        return true;
    case kCmdDrumTrack:
        pCmdUI->Enable(controller && controller->GetScore() && controller->GetScore()->GetPartCount() > 0);
        return true;
    case kCmdTranspose:
        pCmdUI->Enable(controller != nullptr);
        return true;
    case kCmdInsertStaffAbove:
    case kCmdInsertStaffBelow:
        pCmdUI->Enable(controller && controller->CanInsertStaff());
        return true;
    case kCmdRemoveStaff:
        pCmdUI->Enable(controller && controller->CanRemoveStaff());
        return true;
    case kCmdDeleteOssia:
        pCmdUI->Enable(controller && controller->IsOssiaStaffCurrent());
        return true;
    case kCmdUndo:
    case kCmdMoreUndo:
        pCmdUI->Enable(controller && controller->CanUndo());
        return true;
    case kCmdRedo:
    case kCmdMoreRedo:
        pCmdUI->Enable(controller && controller->CanRedo());
        return true;
    default:
        // Commands without a case end at the general enable in OnUpdateViewCommand. They stay
        // enabled without a controller, and RunStructureCommand then does nothing for them.
        return false;
    }
}

void CKantorel4View::OnAssociateImageFiles()
{
    CScore* score = GetScore();
    if (!score)
        return;
    CAssociateDlg dlg(this);
    // The dialog edits this list in place. On Cancel the method returns before any of it is
    // written back, so the score is untouched.
    score->ListPageImages(dlg.m_records);
    dlg.m_nParts = score->GetPartCount();
    if (dlg.DoModal() != IDOK)
        return;
    for (const CPageImageInfo& record : dlg.m_records) {
        // A record counts as linked only with both a page count and a path. Any other record is
        // treated as unlinked below.
        if (record.pageCount > 0 && !record.path.empty()) {
            score->SetPageImage(record.partIndex, record.slot, record.path, record.page);
            continue;
        }
        // A page unlinked in the dialog ("Clear All") loses its image.
        std::string path;
        int page = 0;
        // The empty path is written only where the page has an image now, so pages that never had
        // one are not touched.
        if (CPart* part = score->GetPart(record.partIndex); part && part->GetPageImageSource(record.slot, path, page))
            score->SetPageImage(record.partIndex, record.slot, std::string(), 0);
    }
    if (m_pDocument)
        m_pDocument->SetModifiedFlag(TRUE);
    // With images and a single pane the view is split at half its client height, for example at
    // 400 of 800, which makes room for a second pane.
    if (CEMFSplitter* splitter = GetSplitter(); splitter && splitter->GetPaneCount() == 1 && score->HasPageImages())
        splitter->Split(GetViewClientRect().Height() / 2);
    // Sent after the split, so that a pane just created is updated as well.
    if (m_pDocument)
        m_pDocument->UpdateAllViews(nullptr, HINT_SCORE_LAYOUT_RESET);
}

void CKantorel4View::OnImageInformation()
{
    std::string path;
    int page = 0;
    // The information is shown only when the current page has an image. Otherwise the command does
    // nothing.
    if (m_pController && m_pController->GetPageImageSource(path, page))
        ShowImageInfo(path, page, this);
}
