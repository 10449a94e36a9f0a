/*
 * Shows a view's printed pages on screen by letting the view print into bitmaps. SetPrintView runs
 * the view's print preparation and opens its job; the preview window then takes the view's place
 * in the frame. Changes of page, zoom, page count or window size go through RenderPages, which
 * fills m_pages anew, while painting and scrolling only place these finished images. The job stays
 * open while the preview is shown, so OnBeginPrinting has to be matched by a single OnEndPrinting,
 * sent by Close or by the destructor, with m_closed telling them apart.
 */
#include "platform/ui/PrintPreview.h"

#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Frame.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/UiInternal.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPreviewView, CView)

BEGIN_MESSAGE_MAP(CPreviewView, CView)
    ON_COMMAND(AFX_ID_PREVIEW_NEXT, OnNextPage)
    ON_COMMAND(AFX_ID_PREVIEW_PREV, OnPrevPage)
    ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, OnNumPageChange)
    ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, OnZoomIn)
    ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, OnZoomOut)
    ON_COMMAND(AFX_ID_PREVIEW_PRINT, OnPreviewPrint)
    ON_COMMAND(AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
    ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, OnUpdateNextPage)
    ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, OnUpdatePrevPage)
    ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPageChange)
    ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, OnUpdateZoomIn)
    ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, OnUpdateZoomOut)
    ON_WM_KEYDOWN()
    ON_WM_SIZE()
    ON_WM_CREATE()
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
    ON_WM_MOUSEWHEEL()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {
constexpr int kMargin = 8;       // pixels around and between the pages
constexpr int kLine = 16;        // pixels of a scroll-bar arrow
constexpr COLORREF kDesk = RGB(128, 128, 128);
constexpr UINT kBarCommands[] = {AFX_ID_PREVIEW_PRINT,  AFX_ID_PREVIEW_NEXT,    AFX_ID_PREVIEW_PREV,  AFX_ID_PREVIEW_NUMPAGE,
                                 AFX_ID_PREVIEW_ZOOMIN, AFX_ID_PREVIEW_ZOOMOUT, AFX_ID_PREVIEW_CLOSE};

// The preview's button bar: a child dialog whose buttons' commands go to the preview. They are
// posted, so that a command closing the preview runs after the button and the bar have returned.
class CPreviewBar : public CDialog {
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        // A click arrives with the notification code in the high word and the button id in the low
        // word. Only the id is passed on, with a zero lParam, so the preview's message map sees it
        // as a menu command.
        if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED)
            if (CWnd* parent = GetParent())
                parent->PostMessage(WM_COMMAND, LOWORD(static_cast<DWORD>(wParam)), 0);
        (void)lParam;
        return TRUE;
    }

protected:
    // Enter and Escape reach a dialog as OK and Cancel; empty handlers keep them from closing the
    // bar.
    void OnOK() override {}
    void OnCancel() override {}
};
}  // namespace

CPreviewView::CPreviewView() = default;

CPreviewView::~CPreviewView()
{
    // A preview destroyed with its frame still ends the printing view's job.
    // (only while the view's window lives: a view going first with the frame takes its object along).
    if (!m_closed && m_pPrintView && m_pPreviewInfo && m_pPrinterDC && ::IsWindow(m_hPrintViewWnd))
        m_pPrintView->OnEndPrinting(m_pPrinterDC, m_pPreviewInfo.get());
}

// The window owns the object, so it is deleted with its window. Code that destroys the window must
// not touch a member afterwards.
void CPreviewView::PostNcDestroy() { delete this; }

BOOL CPreviewView::SetPrintView(CView* pView)
{
    if (!pView)
        return FALSE;
    // The info is kept in a local until preparation has succeeded. After a failure m_pPrintView is
    // still null, so the destructor ends no job that was never begun.
    auto info = std::make_unique<CPrintInfo>();
    info->m_bPreview = TRUE;
    if (!pView->OnPreparePrinting(info.get()))
        return FALSE;
    CDC* printer = CDC::FromHandle(info->m_pPD->m_pd.hDC);
    if (!printer)
        return FALSE;
    m_pPrintView = pView;
    // The handle is kept beside the pointer because the destructor has to test whether the view's
    // window still exists without touching a view that may be gone.
    m_hPrintViewWnd = pView->m_hWnd;
    m_pPreviewInfo = std::move(info);
    m_pPrinterDC = printer;
    // Printer pixels, the units in which the view lays out its pages; the bitmaps on screen are
    // scaled from this size.
    m_pageSize = CSize(printer->GetDeviceCaps(HORZRES), printer->GetDeviceCaps(VERTRES));
    m_pPrintView->OnBeginPrinting(printer, m_pPreviewInfo.get());
    // Read only after OnBeginPrinting, where a view may still set its page range or the number of
    // preview pages. A wanted count of 0 becomes 1, and 5 becomes 2.
    m_nCurrentPage = std::max<UINT>(m_pPreviewInfo->GetMinPage(), 1);
    m_nPagesWanted = std::clamp<UINT>(m_pPreviewInfo->m_nNumPreviewPages, 1, 2);
    return TRUE;
}

// Needs a successful SetPrintView. It changes m_nCurPage and m_bContinuePrinting in the shared
// info, so a caller that goes on to print must set both again.
bool CPreviewView::PageExists(UINT page)
{
    CPrintInfo& info = *m_pPreviewInfo;
    if (page < info.GetMinPage() || page > info.GetMaxPage())
        return false;
    // A view without a page count says in OnPrepareDC where its pages end.
    CImageDC probe(1, 1);
    // The flag is set to TRUE first, so that an answer left from an earlier page does not count.
    // The view's default OnPrepareDC, given no page count, accepts page 1 and refuses page 2.
    info.m_nCurPage = page;
    info.m_bContinuePrinting = TRUE;
    m_pPrintView->OnPrepareDC(&probe, &info);
    return info.m_bContinuePrinting != FALSE;
}

bool CPreviewView::RenderPages(UINT first)
{
    // Checked before anything changes: stepping past the last page leaves the current page and its
    // images as they are.
    if (!PageExists(first))
        return false;
    m_nCurrentPage = first;
    m_pages.clear();
    // The whole page fits the window at zoom 0; each zoom step doubles it. The fit is taken from
    // the window's whole area below the bar, so that scroll bars coming and going change nothing.
    CRect area;
    GetWindowRect(&area);
    const UINT wanted = m_nPagesWanted;
    // One margin stands left of each page and one after the last. For one page of 4800 by 6800 in
    // an area 1000 wide and 746 high with a bar of 50, fitX is 984 / 4800 = 0.205 and fitY is 680
    // / 6800 = 0.1. The smaller one wins, giving an image of 480 by 680, and 960 by 1360 at zoom
    // 1.
    const double fitX = (area.Width() - kMargin * (static_cast<int>(wanted) + 1)) / static_cast<double>(wanted * m_pageSize.cx);
    const double fitY = (area.Height() - BarHeight() - 2 * kMargin) / static_cast<double>(m_pageSize.cy);
    const double scale = std::max(std::min(fitX, fitY), 0.0) * (1 << m_nZoomState);
    // A window smaller than its margins gives a scale of 0; the bitmap is still at least one pixel
    // each way.
    const int width = std::max(1, static_cast<int>(m_pageSize.cx * scale));
    const int height = std::max(1, static_cast<int>(m_pageSize.cy * scale));
    CPrintInfo& info = *m_pPreviewInfo;
    for (UINT page = first; page < first + wanted; ++page) {
        // The first page was checked above. A missing second page is no error: the last page is
        // then shown alone.
        if (page != first && !PageExists(page))
            break;
        auto bitmap = std::make_unique<CBitmap>();
        bitmap->CreateBitmap(width, height, RGB(255, 255, 255));
        CPageImageDC dc;
        // The view draws in printer units and at printer resolution, while the device context maps
        // the page onto the smaller bitmap. That is why m_rectDraw below is the page size and not
        // the bitmap size.
        if (!dc.Create(bitmap.get(), m_pageSize.cx, m_pageSize.cy, m_pPrinterDC->GetDeviceCaps(LOGPIXELSX)))
            break;
        info.m_nCurPage = page;
        info.m_bContinuePrinting = TRUE;
        // The same order as in a real print job: OnPrepareDC first, then the drawing rectangle,
        // then OnPrint, so a view may adjust the rectangle in OnPrint.
        m_pPrintView->OnPrepareDC(&dc, &info);
        info.m_rectDraw.SetRect(0, 0, m_pageSize.cx, m_pageSize.cy);
        m_pPrintView->OnPrint(&dc, &info);
        // Drawing is ended before the bitmap is handed to m_pages, where OnDraw selects it into
        // another device context.
        dc.DeleteDC();
        m_pages.push_back(std::move(bitmap));
    }
    // The loop and its page checks moved m_nCurPage on; it goes back to the first page shown.
    info.m_nCurPage = m_nCurrentPage;
    if (::IsWindow(m_hWnd)) {
        UpdateScrollBars();
        UpdateBar();
        Invalidate(TRUE);
    }
    return true;
}

int CPreviewView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    // The bar is optional. Without its template, or when it cannot be made, the preview still
    // opens and is worked by keys and scroll bars, and BarHeight gives 0.
    if (CResourceSet::Instance().FindDialog(static_cast<UINT>(IDD_PREVIEW_BAR))) {
        auto bar = std::make_unique<CPreviewBar>();
        if (bar->Create(static_cast<UINT>(IDD_PREVIEW_BAR), this)) {
            bar->ShowWindow(SW_SHOW);
            m_bar = std::move(bar);
        }
    }
    return 0;
}

CWnd* CPreviewView::GetButtonBar() const { return m_bar && m_bar->m_hWnd ? m_bar.get() : nullptr; }

int CPreviewView::BarHeight() const
{
    if (!GetButtonBar())
        return 0;
    CRect rect;
    m_bar->GetWindowRect(&rect);
    return rect.Height();
}

void CPreviewView::UpdateBar()
{
    CWnd* bar = GetButtonBar();
    if (!bar || !m_pPreviewInfo)
        return;
    for (UINT id : kBarCommands) {
        CWnd* button = bar->GetDlgItem(static_cast<int>(id));
        if (!button)
            continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_pOther = button;
        // Runs the preview's own update handlers for the button's id. Print and Close have none in
        // the message map, and FALSE keeps them from being disabled for that.
        ui.DoUpdate(this, FALSE);
        // The button is touched only when its state really differs, which saves needless
        // repainting.
        if (ui.m_bEnableChanged && (button->IsWindowEnabled() != FALSE) != (ui.m_bEnabled != FALSE))
            button->EnableWindow(ui.m_bEnabled);
        if (ui.m_bTextChanged)
            button->SetWindowText(ui.m_strText);
    }
}

void CPreviewView::UpdateScrollBars()
{
    if (!::IsWindow(m_hWnd))
        return;
    CRect client;
    GetClientRect(&client);
    // Counts the margins as GetPageOrigin places them: two pages of 480 give 8 + 488 + 488 = 984.
    int width = kMargin;
    int height = 0;
    for (const auto& page : m_pages) {
        width += page->GetSize().cx + kMargin;
        height = std::max(height, page->GetSize().cy);
    }
    height += 2 * kMargin;
    const int visibleWidth = std::max(1, client.Width());
    const int visibleHeight = std::max(1, client.Height() - BarHeight());
    SCROLLINFO info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    // The range includes its last value, hence the - 1. With a width of 984 and 600 visible, the
    // bar can move to 983 - 600 + 1 = 384, where the right margin meets the window's edge.
    info.nMax = width - 1;
    info.nPage = static_cast<UINT>(visibleWidth);
    SetScrollInfo(SB_HORZ, &info);
    info.nMax = height - 1;
    info.nPage = static_cast<UINT>(visibleHeight);
    SetScrollInfo(SB_VERT, &info);
}

void CPreviewView::ScrollTo(int nBar, int pos)
{
    const int before = GetScrollPos(nBar);
    // Clamped to the scroll limit, so callers may pass any position, even a negative one or the
    // full range.
    SetScrollPos(nBar, std::clamp(pos, 0, std::max(0, GetScrollLimit(nBar))));
    if (GetScrollPos(nBar) != before)
        Invalidate(TRUE);
}

void CPreviewView::OnScroll(int nBar, UINT nSBCode)
{
    // One function serves both bars, since the left and right scroll codes have the same values as
    // up and down. The thumb position is taken from the scroll info, not from the message.
    SCROLLINFO info;
    GetScrollInfo(nBar, &info);
    const int page = static_cast<int>(std::max<UINT>(info.nPage, 1));
    switch (nSBCode) {
    case SB_LINEUP: ScrollTo(nBar, info.nPos - kLine); break;
    case SB_LINEDOWN: ScrollTo(nBar, info.nPos + kLine); break;
    case SB_PAGEUP: ScrollTo(nBar, info.nPos - page); break;
    case SB_PAGEDOWN: ScrollTo(nBar, info.nPos + page); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: ScrollTo(nBar, info.nTrackPos); break;
    case SB_TOP: ScrollTo(nBar, 0); break;
    case SB_BOTTOM: ScrollTo(nBar, info.nMax); break;
    default: break;
    }
}

void CPreviewView::OnHScroll(UINT nSBCode, UINT, CScrollBar*) { OnScroll(SB_HORZ, nSBCode); }
void CPreviewView::OnVScroll(UINT nSBCode, UINT, CScrollBar*) { OnScroll(SB_VERT, nSBCode); }

BOOL CPreviewView::OnMouseWheel(UINT, short zDelta, CPoint)
{
    // Turning the wheel forward gives a positive delta and moves up. One notch of 120 is three
    // lines, 48 pixels.
    ScrollTo(SB_VERT, GetScrollPos(SB_VERT) - zDelta / WHEEL_DELTA * 3 * kLine);
    return TRUE;
}

// In client coordinates, below the bar and less the scrolled distance. Unscrolled, with pages 480
// wide and a bar of 50, page 0 is at (8, 58) and page 1 at (496, 58).
CPoint CPreviewView::GetPageOrigin(int index) const
{
    int x = kMargin - GetScrollPos(SB_HORZ);
    for (int i = 0; i < index && static_cast<size_t>(i) < m_pages.size(); ++i)
        x += m_pages[static_cast<size_t>(i)]->GetSize().cx + kMargin;
    return CPoint(x, BarHeight() + kMargin - GetScrollPos(SB_VERT));
}

// Null for an index outside the pages shown. The image belongs to m_pages and is gone after the
// next RenderPages, so the pointer must not be kept.
const CBitmap* CPreviewView::GetPageImage(int index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_pages.size() ? m_pages[static_cast<size_t>(index)].get() : nullptr;
}

// OnDraw fills the whole client area itself; erasing first would only make it flicker.
BOOL CPreviewView::OnEraseBkgnd(CDC*) { return TRUE; }

void CPreviewView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, kDesk);
    for (size_t i = 0; i < m_pages.size(); ++i) {
        const CBitmap& page = *m_pages[i];
        const CSize size = page.GetSize();
        const CPoint at = GetPageOrigin(static_cast<int>(i));
        CDC memory;
        memory.CreateCompatibleDC(pDC);
        CBitmap* old = memory.SelectObject(const_cast<CBitmap*>(&page));
        pDC->BitBlt(at.x, at.y, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
        // The bitmap must be out of the memory context before that context is destroyed at the end
        // of the loop body.
        memory.SelectObject(old);
        // The black edge lies one pixel outside the image, within the margin, and hides nothing of
        // the page.
        pDC->Draw3dRect(CRect(at.x - 1, at.y - 1, at.x + size.cx + 1, at.y + size.cy + 1), RGB(0, 0, 0), RGB(0, 0, 0));
    }
}

void CPreviewView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (CWnd* bar = GetButtonBar())
        bar->SetWindowPos(nullptr, 0, 0, std::max(cx, 0), BarHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
    // The fit depends on the window size, so the pages are printed again. A window without area,
    // as when minimised, keeps its images.
    if (m_pPrintView && cx > 0 && cy > 0)
        RenderPages(m_nCurrentPage);
}

// Steps by one page even when two are shown: pages 1 and 2 are followed by 2 and 3.
void CPreviewView::OnNextPage() { RenderPages(m_nCurrentPage + 1); }

void CPreviewView::OnPrevPage()
{
    if (m_nCurrentPage > m_pPreviewInfo->GetMinPage())
        RenderPages(m_nCurrentPage - 1);
}

void CPreviewView::OnNumPageChange()
{
    m_nPagesWanted = m_nPagesWanted == 1 ? 2 : 1;
    // Written back so that the view, which shares this info, sees the count now in use.
    m_pPreviewInfo->m_nNumPreviewPages = m_nPagesWanted;
    RenderPages(m_nCurrentPage);
}

void CPreviewView::OnZoomIn()
{
    if (m_nZoomState < kMaxZoomState) {
        ++m_nZoomState;
        RenderPages(m_nCurrentPage);
    }
}

void CPreviewView::OnZoomOut()
{
    if (m_nZoomState > 0) {
        --m_nZoomState;
        RenderPages(m_nCurrentPage);
    }
}

// Asks about the page after the last one shown: with pages 3 and 4 on screen, whether page 5
// exists.
void CPreviewView::OnUpdateNextPage(CCmdUI* pCmdUI) { pCmdUI->Enable(PageExists(m_nCurrentPage + static_cast<UINT>(m_pages.size()))); }
void CPreviewView::OnUpdatePrevPage(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nCurrentPage > m_pPreviewInfo->GetMinPage()); }

void CPreviewView::OnUpdateNumPageChange(CCmdUI* pCmdUI)
{
    // The button names what a click will switch to, not the present state.
    pCmdUI->SetText(LoadStringText(m_nPagesWanted == 1 ? AFX_IDS_TWOPAGE : AFX_IDS_ONEPAGE));
}

void CPreviewView::OnUpdateZoomIn(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nZoomState < kMaxZoomState); }
void CPreviewView::OnUpdateZoomOut(CCmdUI* pCmdUI) { pCmdUI->Enable(m_nZoomState > 0); }

void CPreviewView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    switch (nChar) {
    case VK_NEXT: OnNextPage(); return;
    case VK_PRIOR: OnPrevPage(); return;
    // Closing deletes this object, so nothing may follow the call but the return.
    case VK_ESCAPE: OnPreviewClose(); return;
    default: CView::OnKeyDown(nChar, nRepCnt, nFlags);
    }
}

void CPreviewView::Close()
{
    // Needed as a local for the steps below. m_closed is set before the window goes, or the
    // destructor would end the job a second time.
    CView* view = m_pPrintView;
    m_closed = true;
    m_pPrintView->OnEndPrinting(m_pPrinterDC, m_pPreviewInfo.get());
    CFrameWnd* frame = GetParentFrame();
    // The preview gives up the pane id before the view takes it back, so that the two windows
    // never share it and the frame's layout finds the right one.
    SetDlgCtrlID(0);
    if (::IsWindow(view->m_hWnd)) {
        view->SetDlgCtrlID(m_nPrintViewId);
        view->ShowWindow(SW_SHOW);
    }
    if (frame) {
        // The frame must have its old active view again before the preview is destroyed, or it
        // would be left with a pointer to a deleted one.
        frame->SetActiveView(view);
        frame->RecalcLayout();
    }
    DestroyWindow();  // deletes this
}

void CPreviewView::OnPreviewClose() { Close(); }

void CPreviewView::OnPreviewPrint()
{
    // Fetched before Close, which deletes this object. The print command is sent only once the
    // preview's job has ended and the view is back in its place.
    CView* view = m_pPrintView;
    Close();
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT);
}

// ---- the view's command

void CView::OnFilePrintPreview()
{
    CFrameWnd* frame = GetParentFrame();
    CWnd* parent = GetParent();
    if (!frame || !parent)
        return;
    auto preview = std::make_unique<CPreviewView>();
    // On failure the preview is deleted here, and the view has not been changed yet.
    if (!preview->SetPrintView(this))
        return;
    CRect rect;
    GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    // The preview takes the view's place and pane id while it is shown.
    preview->m_nPrintViewId = GetDlgCtrlID();
    SetDlgCtrlID(0);
    const int id = preview->m_nPrintViewId;
    CPreviewView* shown = preview.release();  // the window owns it from here (PostNcDestroy)
    // A failed Create can come after a window was made, in which case PostNcDestroy has already
    // deleted the object. Only when no window was made is the delete below due; the destructor
    // then also ends the view's job.
    ui::CreationWatch watch(shown);
    if (!shown->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_HSCROLL | WS_VSCROLL, rect, parent,
                       static_cast<UINT>(id), nullptr)) {
        if (!watch.MadeWindow())
            delete shown;
        // The view is still visible at this point; with its pane id back, the frame is as before.
        SetDlgCtrlID(id);
        return;
    }
    // Hidden, not destroyed: the view goes on printing the pages and returns when the preview
    // closes.
    ShowWindow(SW_HIDE);
    frame->SetActiveView(shown);
    frame->RecalcLayout();
    // Comes after the layout, so that the pages are fitted to the final window size.
    shown->RenderPages(shown->m_nCurrentPage);
}
