// The score view's side of the score frame's split and of the scan view window: the window asks the
// view that used it last to paint the scanned page under the mouse, and the view's commands show,
// hide and zoom the window, which takes the place of the frame's scan pane.
#include "image/pages/PageImage.h"
#include "platform/gdi/CDC.h"
#include "render/layout/ScorePage.h"
#include "score/model/Part.h"
#include "view/EMFSplitter.h"
#include "view/ScoreView.h"
#include "view/ScoreEditController.h"
#include "view/ZoomWnd.h"

#include <algorithm>
#include <vector>

namespace {

int Scaled(int value, int percent)
{
    const long long product = static_cast<long long>(value) * percent;
    return static_cast<int>(product >= 0 ? (product + 50) / 100 : (product - 50) / 100);
}

constexpr COLORREF kScanWindowGrey = RGB(128, 128, 128);

// A live scan view window, or null.
CZoomWnd* LiveZoomWnd()
{
    CZoomWnd* zoom = CZoomWnd::GetShared();
    return zoom && zoom->IsLive() ? zoom : nullptr;
}

// Sets the renderer up for the window's zoom, with the window's redrawing off meanwhile: the page
// drawn from the origin at the percentage, a 1-bit page's ink black and its paper light yellow.
void ConfigureScanGear(CGear& gear, CZoomWnd& zoom, int percent)
{
    zoom.SetRedraw(FALSE);
    gear.SetWindow(zoom.GetSafeHwnd());
    CRect display;
    if (gear.GetDisplayRect(&display) == 0 && (display.left != 0 || display.top != 0)) {
        display.OffsetRect(-display.left, -display.top);
        gear.SetViewRect(&display, 0, 0);
    }
    gear.SetZoom(percent);
    if (BITMAPINFO* header = gear.GetImageHeader(); header && header->bmiHeader.biBitCount == 1) {
        header->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        header->bmiColors[1] = RGBQUAD{192, 255, 255, 0};
    }
    zoom.SetRedraw(TRUE);
}

}  // namespace

CEMFSplitter* CKantorel4View::GetSplitter() const
{
    return m_hWnd ? DYNAMIC_DOWNCAST(CEMFSplitter, GetParent()) : nullptr;
}

LRESULT CKantorel4View::OnScanErase(WPARAM wParam, LPARAM)
{
    CZoomWnd* zoom = LiveZoomWnd();
    return wParam && zoom && zoom->IsWindowVisible() && zoom->IsShowingImage() && zoom->GetLoadedGear() ? 1 : 0;
}

int CKantorel4View::PaintScanWindow(CDC* pDC, int paintMode)
{
    // While dragging the window keeps its last picture.
    if (m_hWnd && ::GetCapture() == m_hWnd)
        return 0;
    CZoomWnd* zoom = LiveZoomWnd();
    if (!pDC || !zoom || !zoom->IsWindowVisible())
        return m_pController ? 1 : 0;
    const int percent = zoom->GetZoomPercent();
    const CPoint show = zoom->GetPointToShow();
    const CPoint scaled(Scaled(show.x, percent), Scaled(show.y, percent));
    if (zoom->IsShowingImage() && m_pController) {
        // The current part's scanned page under the mouse.
        std::string path;
        int pageInFile = 0;
        CScorePage* page = m_pController->GetPage();
        if (CPart* part = page ? page->GetPart() : nullptr; part && m_nImagePage >= 0) {
            std::vector<CPageImageInfo> images;
            part->ListPageImages(images);
            for (const CPageImageInfo& info : images)
                if (info.slot == m_nImagePage && info.page > 0) {
                    path = info.path;
                    pageInFile = info.page;
                }
        }
        const bool changed = zoom->SetImage(path.c_str(), pageInFile) != 0;
        if (CGear* gear = zoom->GetLoadedGear()) {
            if (paintMode == 0 || changed)
                ConfigureScanGear(*gear, *zoom, percent);
            CRect client;
            zoom->GetClientRect(&client);
            pDC->SetViewportOrg(-std::max(0, scaled.x - client.Width() / 2), -std::max(0, scaled.y - client.Height() / 2));
            gear->Draw(pDC);
        } else {
            // The background was left to the page that was open when erasing began: a page
            // without a readable scan shows the window's grey.
            CRect client;
            zoom->GetClientRect(&client);
            pDC->FillSolidRect(&client, kScanWindowGrey);
        }
    }
    return m_pController ? 1 : 0;
}

void CKantorel4View::ShowScanPoint(int imagePage, CPoint imagePoint)
{
    CZoomWnd* zoom = LiveZoomWnd();
    if (!zoom || !zoom->IsWindowVisible() || !zoom->IsFollowingMouse() || !m_hWnd)
        return;
    zoom->MoveOwnerToFront(m_hWnd);
    const int before = m_nImagePage;
    m_nImagePage = imagePage < 0 ? -1 : imagePage;
    if (m_nImagePage < 0) {
        zoom->SetImage(nullptr, 0);
        return;
    }
    zoom->Refresh(&imagePoint, 1, FALSE);
    // Another page: erased and drawn again whole.
    if (m_nImagePage != before)
        zoom->Refresh(nullptr, 0, TRUE);
}

void CKantorel4View::OnScanWindowCommand(UINT nID)
{
    CZoomWnd* zoom = LiveZoomWnd();
    if (!zoom)
        return;
    // The score pane runs the command; the scan pane may go away with it, so it only passes it on.
    if (IsScanPane()) {
        if (CKantorel4View* other = GetSiblingPane(); other && other != this && other->m_hWnd)
            other->PostMessage(WM_COMMAND, nID, 0);
        return;
    }
    CEMFSplitter* splitter = GetSplitter();
    const bool split = splitter && splitter->GetPaneCount() == 2;
    if (nID == ID_SCAN_WINDOW_TOGGLE) {
        if (zoom->IsWindowVisible()) {
            zoom->ShowWindow(SW_HIDE);
            // The scan pane takes the window's place.
            if (splitter && !split)
                splitter->PostSplit(GetViewClientRect().Height() / 2);
            return;
        }
    } else if (zoom->SetZoomEntry(CZoomWnd::FindEntryForCommand(nID)) < 0 || zoom->IsWindowVisible()) {
        return;
    }
    if (split)
        splitter->RemoveScanPane();
    zoom->ShowWindow(SW_SHOWNOACTIVATE);
}

void CKantorel4View::OnUpdateScanWindowCommand(CCmdUI* pCmdUI)
{
    CZoomWnd* zoom = LiveZoomWnd();
    pCmdUI->Enable(zoom != nullptr);
    if (!zoom)
        return;
    if (pCmdUI->m_nID == ID_SCAN_WINDOW_TOGGLE)
        pCmdUI->SetCheck(zoom->IsWindowVisible() ? 1 : 0);
    else
        pCmdUI->SetRadio(zoom->HasZoomBits(CZoomWnd::FindEntryForCommand(pCmdUI->m_nID)) != 0);
}

void CKantorel4View::OnDestroy()
{
    CScrollZoomView::OnDestroy();
    if (CZoomWnd* zoom = CZoomWnd::GetShared(); zoom && m_hWnd)
        if (zoom->RemoveOwner(m_hWnd) == 0) {
            zoom->SetImage(nullptr, 0);
            zoom->Refresh(nullptr, 0, TRUE);
        }
}
