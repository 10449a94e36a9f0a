#include "app/program/Frames.h"

#include "platform/ui/DocView.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CEMFFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiBaseFrame, CChildFrame)
IMPLEMENT_DYNCREATE(CMidiFrame, CMidiBaseFrame)

BEGIN_MESSAGE_MAP(CChildFrame, CMDIChildWnd)
    ON_WM_CREATE()
END_MESSAGE_MAP()

int CChildFrame::OnCreate(LPCREATESTRUCT lpcs) { return CFrameWnd::OnCreate(lpcs) == -1 ? -1 : 0; }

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
        if (text.GetLength() + number.GetLength() <= kMaxTitle)
            text += number;
    }
    text += m_strTitleSuffix;
    CString current;
    GetWindowText(current);
    if (current != text) {
        SetWindowText(text);
        Invalidate();
    }
}
