/*
 * Connects the program's requests for dialogs to the real ones: each runs modally on the stack, so
 * a call returns once its dialog has closed. CProgramSeams builds on CProgramDialogSeams, adding
 * the about box.
 */
#include "app/program/DialogSeams.h"

#include "app/dialogs/AboutDlg.h"
#include "app/dialogs/TaskDlg.h"
#include "app/program/Kantorel4App.h"
#include "view/ScoreViewCommands.h"

// The closer is a static function, so the registration does not depend on this object's lifetime.
CProgramDialogSeams::CProgramDialogSeams() { SetTaskWindowCloser(&CTaskDlg::CloseCurrent); }

bool CProgramDialogSeams::IsPresent(ProgramSeam seam) const { return seam == ProgramSeam::TaskWindow; }

void CProgramDialogSeams::RunTaskWindow()
{
    CTaskDlg dlg(AfxGetMainWnd());
    dlg.DoModal();
}

void CProgramDialogSeams::CloseTaskWindow() { CTaskDlg::CloseCurrent(); }

bool CProgramSeams::IsPresent(ProgramSeam seam) const
{
    return seam == ProgramSeam::AboutBox || CProgramDialogSeams::IsPresent(seam);
}

void CProgramSeams::ShowAboutBox()
{
    CAboutDlg dlg(false, nullptr);
    if (CKantorel4App* app = GetKantorelApp())
        dlg.m_runStartTicks = app->m_dwStartTicks;
    dlg.DoModal();
}

void CProgramSeams::RunDownloadManual()
{
    CDownloadManualDlg dlg(nullptr);
    if (CKantorel4App* app = GetKantorelApp(); app && !app->GetProgramFolder().IsEmpty()) {
        CString folder = app->GetProgramFolder();
        // Keeps one character so that the root folder stays "/".
        while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == '/')
            folder = folder.Left(folder.GetLength() - 1);
        dlg.m_programFolder = folder;
    }
    dlg.DoModal();
}
