#include "app/program/MainFrame.h"

#include "app/program/Kantorel4App.h"
#include "app/shell/ScoreStructureCommand.h"
#include "app/shell/WindowRect.h"
#include "platform/ui/ShellHelpers.h"
#include "res/strings/StringIds.h"

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_MESSAGE(WM_OPEN_HANDED_OVER, OnOpenHandedOver)
    ON_MESSAGE(WM_RECOVERY_OFFER, OnRecoveryOffer)
    ON_COMMAND(ID_TASK_WINDOW, OnTaskWindow)
    ON_UPDATE_COMMAND_UI(ID_TASK_WINDOW, OnUpdateAbsent)
    ON_COMMAND(ID_SCORE_STRUCTURE, OnScoreStructure)
    ON_UPDATE_COMMAND_UI(ID_SCORE_STRUCTURE, OnUpdateScoreStructure)
END_MESSAGE_MAP()

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    CRect work;
    if (GetWorkArea(work)) {
        cs.x = work.left + kPaletteStripWidth;
        cs.y = work.top;
        cs.cx = work.right - (work.left + kPaletteStripWidth);
        cs.cy = work.bottom - work.top;
    }
    // Another running instance is found before the frame exists (the application's start-up), so
    // the frame is always made here.
    return CMDIFrameWnd::PreCreateWindow(cs);
}

void CMainFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CString title = m_strTitle;
    CMDIChildWnd* child = MDIGetActive();
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (bAddToTitle && doc)
        title += " - " + doc->GetTitle();
    CString current;
    GetWindowText(current);
    if (current != title)
        SetWindowText(title);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs)
{
    if (CMDIFrameWnd::OnCreate(lpcs) == -1)
        return -1;
    RestoreWindowRect(IDS_PROFILE_WINDOW_RECT, this);
    return 0;
}

void CMainFrame::OnClose()
{
    SaveWindowRect(IDS_PROFILE_WINDOW_RECT, this);
    CMDIFrameWnd::OnClose();
}

LRESULT CMainFrame::OnOpenHandedOver(WPARAM, LPARAM)
{
    CKantorel4App* app = GetKantorelApp();
    if (!app)
        return 0;
    CString path;
    bool raised = false;
    while (app->TakeHandedOver(path)) {
        if (!raised) {
            if (IsIconic())
                ShowWindow(SW_RESTORE);
            SetForegroundWindow();
            raised = true;
        }
        if (!path.IsEmpty())
            app->OpenDocumentFile(path);
    }
    return 0;
}

void CMainFrame::OnUpdateAbsent(CCmdUI* pCmdUI)
{
    CKantorel4App* app = GetKantorelApp();
    pCmdUI->Enable(app && app->Seams().IsPresent(ProgramSeam::TaskWindow));
}

void CMainFrame::OnTaskWindow()
{
    if (CKantorel4App* app = GetKantorelApp(); app && app->Seams().IsPresent(ProgramSeam::TaskWindow))
        app->Seams().RunTaskWindow();
}

LRESULT CMainFrame::OnRecoveryOffer(WPARAM, LPARAM)
{
    if (CKantorel4App* app = GetKantorelApp())
        app->RunRecoveryOffer();
    return 0;
}

void CMainFrame::OnScoreStructure()
{
    if (CKantorel4App* app = GetKantorelApp(); app && CanRunScoreStructure())
        RunScoreStructureCommand(app->m_bStructureChangeRunning);
}

void CMainFrame::OnUpdateScoreStructure(CCmdUI* pCmdUI) { pCmdUI->Enable(CanRunScoreStructure()); }
