#include "app/program/DialogSeams.h"

#include "app/dialogs/TaskDlg.h"
#include "view/ScoreViewCommands.h"

CProgramDialogSeams::CProgramDialogSeams() { SetTaskWindowCloser(&CTaskDlg::CloseCurrent); }

bool CProgramDialogSeams::IsPresent(ProgramSeam seam) const { return seam == ProgramSeam::TaskWindow; }

void CProgramDialogSeams::RunTaskWindow()
{
    CTaskDlg dlg(AfxGetMainWnd());
    dlg.DoModal();
}

void CProgramDialogSeams::CloseTaskWindow() { CTaskDlg::CloseCurrent(); }
