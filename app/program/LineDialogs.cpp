// The per-line dialogs the score view runs: the application installs their runners, as the
// dialogs live above the view.
#include "app/program/LineDialogs.h"

#include "app/program/DocTemplates.h"
#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "score/model/Score.h"
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"
#include "ui/linedlg/RelinkDlg.h"
#include "ui/linedlg/SpacingDlg.h"
#include "ui/linedlg/SystemDlg.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreEditController.h"
#include "view/ScoreView.h"

namespace {

void RunSpacingDialog(CKantorel4View& view)
{
    CQSNSpacingDlg dlg(&view);
    dlg.m_pController = view.GetController();
    dlg.DoModal();
}

// OK-New: a new document holding a copy of the current part takes the dialog's changes; the
// document the dialog was opened on stays as it is.
void RunSystemManager(CKantorel4View& view)
{
    CEMFSystemDlg dlg(&view);
    dlg.m_pController = view.GetController();
    if (dlg.DoModal() != IDYES || !dlg.m_pController) return;
    auto* source = dynamic_cast<CKantorel4Doc*>(view.GetDocument());
    CKantorel4App* app = GetKantorelApp();
    CKantorelMultiDocTemplate* scores = app ? app->m_pScoreTemplate : nullptr;
    CPart* part = dlg.m_pController->GetPart();
    if (!source || !scores || !part) return;
    CKantorel4Doc* copy = scores->OpenCopyOfPart(*source, part);
    CScore* score = copy ? copy->GetScore() : nullptr;
    CPart* copied = score ? score->GetPart(0) : nullptr;
    if (!copied || !copy->GetTransaction()) return;
    dlg.ApplyToCopy(*copied, *copy->GetTransaction());
    score->Recalc(nullptr);
    copy->UpdateAllViews(nullptr);
}

void RunRelinkDialog(CKantorel4View& view)
{
    CRelinkDlg dlg(&view);
    dlg.m_pController = view.GetController();
    dlg.DoModal();
}

// The system manager's template editor: the instrument templates dialog on a copy of the list.
bool EditTemplates(CWnd* parent, CInstrumentTemplateList& templates, bool startWithAdd, CString* picked)
{
    CInstrumentTemplatesDialog dlg(parent);
    dlg.m_templates = templates;
    dlg.m_startWithAdd = startWithAdd;
    if (dlg.DoModal() != IDOK) return false;
    templates = dlg.m_templates;
    if (picked && !dlg.GetPickedName(*picked)) picked->Empty();
    return true;
}

}  // namespace

void InstallLineDialogRunners()
{
    CEMFSystemDlg::SetTemplatesEditor(&EditTemplates);
    CKantorel4View::tagLineDialogRunners runners;
    runners.systemManager = &RunSystemManager;
    runners.spacing = &RunSpacingDialog;
    runners.relink = &RunRelinkDialog;
    CKantorel4View::SetLineDialogRunners(runners);
}
