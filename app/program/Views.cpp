#include "app/program/Views.h"

#include "app/program/MainFrame.h"

IMPLEMENT_DYNCREATE(CMidiView, CView)
IMPLEMENT_DYNCREATE(CMidiOverView, CMidiView)
IMPLEMENT_DYNCREATE(CMidiPianoRoll, CMidiView)
IMPLEMENT_DYNCREATE(CMidiEventList, CMidiView)
IMPLEMENT_DYNCREATE(CMidiKaraokeView, CMidiView)

namespace {
void FillBlank(CWnd* wnd, CDC* pDC)
{
    CRect r;
    wnd->GetClientRect(&r);
    pDC->FillSolidRect(&r, RGB(255, 255, 255));
}
}  // namespace

void CMidiView::OnDraw(CDC* pDC) { FillBlank(this, pDC); }

void CMidiView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (bActivate)
        SetFrameLayoutForView(30, false);
}
