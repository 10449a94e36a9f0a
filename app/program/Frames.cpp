/*
 * Keeps the titles of the document windows, hands the playback console from one document to the
 * next, and arranges the split panes of score and MIDI windows. The score frame's commands act on
 * its splitter alone, and their update handlers read the state back from the splitter's
 * orientation, pane count and coverage. No separate display mode is stored, so the check marks
 * also follow a split bar that was moved by hand. The MIDI frame leaves its layout to its own
 * splitter.
 */
#include "app/program/Frames.h"

#include "app/program/Kantorel4App.h"
#include "app/program/Kantorel4Doc.h"
#include "app/program/Views.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "console/MidiConsole.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"
#include "view/ZoomWnd.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CEMFFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiBaseFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiFrame, CMidiBaseFrame)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

int CChildFrame::OnCreate(LPCREATESTRUCT lpcs) { return CFrameWnd::OnCreate(lpcs) == -1 ? -1 : 0; }

// MFC makes this call on the frame that loses activation as well as on the one that gains it; the
// test of bActivate lets only the gaining frame move the console.
void CChildFrame::OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd)
{
    CMDIChildWnd::OnMDIActivate(bActivate, pActivateWnd, pDeactivateWnd);
    CMidiConsole* console = CMidiConsole::GetCurrent();
    // A console whose drop-down list is closing stays as it is.
    if (!bActivate || !console || !console->IsFollowingActivation())
        return;
    auto* active = DYNAMIC_DOWNCAST(CFrameWnd, pActivateWnd);
    auto* inactive = DYNAMIC_DOWNCAST(CFrameWnd, pDeactivateWnd);
    auto* next = active ? dynamic_cast<CKantorel4Doc*>(active->GetActiveDocument()) : nullptr;
    auto* previous = inactive ? dynamic_cast<CKantorel4Doc*>(inactive->GetActiveDocument()) : nullptr;
    // The console moves only between two different documents, and only when it shows the song of
    // the one being left. Switching between two windows of one document leaves it alone.
    if (!next || !previous || next == previous || !MidiConsoleShows(previous->GetSong()))
        return;
    // Closed because another document became active: no conversion is offered; the console then
    // shows the active document's song.
    console->SetOfferConversion(false);
    console->OnBnClickedClose();
    next->OnShowConsole();
}

// Builds the title from the document's title, the window number and the suffix. The main frame is
// updated first, even when bAddToTitle is false and this window's own title stays as it is.
void CChildFrame::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (CMDIFrameWnd* main = GetMDIFrame())
        main->OnUpdateFrameTitle(bAddToTitle);
    if (!bAddToTitle)
        return;
    CDocument* doc = GetActiveDocument();
    CString text = doc ? doc->GetTitle() : m_strTitle;
    if (text.GetLength() > kMaxTitle)
        text = text.Left(kMaxTitle);
    if (m_nWindow > 0) {
        CString number;
        number.Format(":%d", m_nWindow);
        // The number is added whole or not at all: a title of 512 characters with ":12" makes 515
        // and keeps it, one of 513 would make 516 and goes without. The suffix that follows is
        // outside this limit.
        if (text.GetLength() + number.GetLength() <= kMaxTitle)
            text += number;
    }
    text += m_strTitleSuffix;
    CString current;
    GetWindowText(current);
    // Setting the text only when it differs spares the window a needless repaint.
    if (current != text) {
        SetWindowText(text);
        Invalidate();
    }
}

// ---- the score frame ----

BEGIN_MESSAGE_MAP(CEMFFrame, CChildFrame)
    ON_WM_SIZE()
    ON_COMMAND(ID_SPLIT_STACKED, OnStacked)
    ON_UPDATE_COMMAND_UI(ID_SPLIT_STACKED, OnUpdateStacked)
    ON_COMMAND(ID_SPLIT_SIDE_BY_SIDE, OnSideBySide)
    ON_UPDATE_COMMAND_UI(ID_SPLIT_SIDE_BY_SIDE, OnUpdateSideBySide)
    ON_COMMAND(ID_CLOSE_OVERLAY, OnCloseOverlay)
    ON_COMMAND(ID_SHOW_SCORE_AND_SCAN, OnShowScoreAndScan)
    ON_UPDATE_COMMAND_UI(ID_SHOW_SCORE_AND_SCAN, OnUpdateShowScoreAndScan)
    ON_COMMAND(ID_SHOW_ONLY_SCORE, OnShowOnlyScore)
    ON_UPDATE_COMMAND_UI(ID_SHOW_ONLY_SCORE, OnUpdateShowOnlyScore)
    ON_COMMAND(ID_SHOW_ONLY_SCAN, OnShowOnlyScan)
    ON_UPDATE_COMMAND_UI(ID_SHOW_ONLY_SCAN, OnUpdateShowOnlyScan)
END_MESSAGE_MAP()

BOOL CEMFFrame::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    auto* main = DYNAMIC_DOWNCAST(CMDIFrameWnd, pParentWnd ? pParentWnd : AfxGetMainWnd());
    // Asked before the base class creates the window, because afterwards the new frame could
    // itself be the active child.
    if (main && !main->MDIGetActive())
        dwDefaultStyle |= WS_MAXIMIZE;
    return CChildFrame::LoadFrame(nIDResource, dwDefaultStyle, pParentWnd, pContext);
}

BOOL CEMFFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // The first score frame makes the process-wide scan view window (hidden until asked for); a
    // print from the command line shows no window and needs none.
    CKantorel4App* app = GetKantorelApp();
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd && !(app && app->IsPrintForm()))
        CZoomWnd::Shared().Create();
    return m_wndSplitter.CreateForFrame(this, pContext);
}

void CEMFFrame::OnSize(UINT nType, int cx, int cy)
{
    // Two panes share the frame equally whenever it is resized.
    if (m_wndSplitter.m_hWnd && nType != SIZE_MINIMIZED) {
        // With 627 pixels left below the caption and a scroll bar of 17, the upper row gets (627 -
        // 17 - 10) / 2 = 300. The floor of 20 takes over in small frames, where the result could
        // even be negative.
        const int height = cy - kCaptionHeight;
        if (m_wndSplitter.GetRowCount() == 2)
            m_wndSplitter.SetRowInfo(0, std::max(20, (height - GetSystemMetrics(SM_CYHSCROLL) - 10) / 2), 20);
        if (m_wndSplitter.GetColumnCount() == 2)
            m_wndSplitter.SetColumnInfo(0, std::max(20, (cx - GetSystemMetrics(SM_CXVSCROLL) - 10) / 2), 20);
    }
    // The base class lays out the frame's client, so it runs last and finds the pane sizes set
    // above.
    CChildFrame::OnSize(nType, cx, cy);
}

// Compares areas, so one formula serves both orientations: a pane of 1000 by 150 in a client area
// of 1000 by 600 gives 25. The result is cut to a whole percent. The pane's rectangle is in screen
// coordinates, which does not matter as only its width and height are used.
int CEMFFrame::FirstPaneCoverage() const
{
    CWnd* first = m_wndSplitter.GetPane(0, 0);
    if (!first || !m_wndSplitter.m_hWnd)
        return 0;
    CRect client;
    m_wndSplitter.GetClientRect(&client);
    CRect pane;
    first->GetWindowRect(&pane);
    const long long area = static_cast<long long>(client.Width()) * client.Height();
    if (area <= 0)
        return 0;
    return static_cast<int>(static_cast<long long>(pane.Width()) * pane.Height() * 100 / area);
}

void CEMFFrame::OnStacked()
{
    if (m_wndSplitter.IsSideBySide())
        m_wndSplitter.MakeStacked();
}

void CEMFFrame::OnSideBySide()
{
    if (!m_wndSplitter.IsSideBySide())
        m_wndSplitter.MakeSideBySide();
}

void CEMFFrame::OnUpdateStacked(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_wndSplitter.IsSideBySide() ? 0 : 1);
}

void CEMFFrame::OnUpdateSideBySide(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(m_wndSplitter.IsSideBySide() ? 1 : 0);
}

void CEMFFrame::OnCloseOverlay()
{
    // The question appears while this setting is true; ticking the box stores false, and later
    // calls go straight to the stacked layout.
    if (AppGetHiddenBool(PROP_SCAN_FRAME_MESSAGE)) {
        CCheckedMessageBox box(AfxGetMainWnd());
        box.ShowCustomIds(IDS_OVERLAY_CAPTION, IDS_OVERLAY_QUESTION, IDS_DONT_SHOW_AGAIN, IDS_OVERLAY_KEEP,
                          IDS_OVERLAY_SPLIT, 0, MB_ICONQUESTION, 0, -1);
        if (box.m_nCheck)
            if (IPropertiesOwner* app = GetApplicationProperties())
                app->SetHiddenBool(PROP_SCAN_FRAME_MESSAGE, false);
    }
    // Either answer goes on alike: the choice itself is recorded nowhere.
    OnStacked();
}

void CEMFFrame::OnShowScoreAndScan()
{
    // The scan pane is removed first so that Split starts from a single pane; the split then falls
    // in the middle.
    m_wndSplitter.RemoveScanPane();
    m_wndSplitter.Split(m_wndSplitter.GetClientExtent() / 2);
}

void CEMFFrame::OnShowOnlyScore() { m_wndSplitter.RemoveScanPane(); }

void CEMFFrame::OnShowOnlyScan()
{
    // In a stacked frame with an extent of 600 the split falls at 560, which leaves the score 40
    // pixels at the bottom.
    m_wndSplitter.RemoveScanPane();
    // The score pane keeps a 20-pixel column or a 40-pixel row.
    m_wndSplitter.Split(m_wndSplitter.IsSideBySide() ? 20 : m_wndSplitter.GetClientExtent() - 40);
}

void CEMFFrame::OnUpdateShowScoreAndScan(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    const int cover = FirstPaneCoverage();
    pCmdUI->SetRadio(m_wndSplitter.GetPaneCount() == 2 && cover > 20 && cover < 80);
}

// Pane (0, 0) is the score side by side but the scan when stacked, so the limits swap with the
// orientation. A single pane is the score and needs no measuring.
void CEMFFrame::OnUpdateShowOnlyScore(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    const int cover = FirstPaneCoverage();
    const bool side = m_wndSplitter.IsSideBySide();
    pCmdUI->SetRadio(m_wndSplitter.GetPaneCount() == 1 ||
                     (m_wndSplitter.GetPaneCount() == 2 && (side ? cover > 80 : cover < 20)));
}

// Mirrors OnUpdateShowOnlyScore. A score column of 20 pixels in a width of 1000 covers 2 percent
// and checks the command; so does a stacked scan of 560 in 600, at 93.
void CEMFFrame::OnUpdateShowOnlyScan(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(TRUE);
    const int cover = FirstPaneCoverage();
    const bool side = m_wndSplitter.IsSideBySide();
    pCmdUI->SetRadio(m_wndSplitter.GetPaneCount() == 2 && (side ? cover < 20 : cover > 80));
}

BOOL CMidiFrame::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // The extra argument names the view class for the splitter's second row, the controller lanes.
    return m_wndSplitter.CreateForFrame(this, pContext, RUNTIME_CLASS(CMidiControllersView));
}
