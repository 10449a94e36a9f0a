// The framework's print preview (command ID_FILE_PRINT_PREVIEW): a view that takes the place of the
// printing view in its frame and shows one or two pages, each drawn by that view's OnPrepareDC and
// OnPrint on a DC with the printer's page size and resolution, scaled to the window. Its commands:
// next and previous page, one or two pages, zoom in and out, print (the preview closes and the
// view's print command runs) and close, also sent by the buttons of its bar along the top. A page
// zoomed past the window scrolls with the window's scroll bars or the wheel. Page Down, Page Up and
// Escape do the same as the first two commands and close.
#pragma once

#include "platform/ui/DocView.h"
#include "platform/ui/Printing.h"

#include <memory>
#include <vector>

class CDialog;

class CPreviewView : public CView {
    DECLARE_DYNAMIC(CPreviewView)
public:
    CPreviewView();
    ~CPreviewView() override;

    // Prepares the preview of pView (OnPreparePrinting and OnBeginPrinting on the default printer);
    // FALSE when it refuses or there is no printer.
    BOOL SetPrintView(CView* pView);
    CView* GetPrintView() const { return m_pPrintView; }

    UINT GetCurrentPage() const { return m_nCurrentPage; }
    UINT GetPagesShown() const { return static_cast<UINT>(m_pages.size()); }
    int GetZoomState() const { return m_nZoomState; }
    // The bitmap of a shown page (0 or 1), or null.
    const CBitmap* GetPageImage(int index) const;
    // Where a shown page's top left corner is drawn, in client coordinates (after scrolling).
    CPoint GetPageOrigin(int index) const;
    // The button bar along the top (its buttons have the command ids), or null.
    CWnd* GetButtonBar() const;

    void OnDraw(CDC* pDC) override;

    static constexpr int kMaxZoomState = 2;  // zoom factors 1, 2 and 4 times the whole page

protected:
    void OnNextPage();
    void OnPrevPage();
    void OnNumPageChange();
    void OnZoomIn();
    void OnZoomOut();
    void OnPreviewPrint();
    void OnPreviewClose();
    void OnUpdateNextPage(CCmdUI* pCmdUI);
    void OnUpdatePrevPage(CCmdUI* pCmdUI);
    void OnUpdateNumPageChange(CCmdUI* pCmdUI);
    void OnUpdateZoomIn(CCmdUI* pCmdUI);
    void OnUpdateZoomOut(CCmdUI* pCmdUI);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnSize(UINT nType, int cx, int cy);
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    BOOL OnEraseBkgnd(CDC* pDC);
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    friend class CView;  // OnFilePrintPreview puts the preview in the view's place
    // Draws the pages from m_nCurrentPage; false when the first of them does not exist.
    bool RenderPages(UINT first);
    bool PageExists(UINT page);
    // Puts the printing view back and destroys the preview (the object with it).
    void Close();
    // The bar's buttons enabled and named by the update handlers.
    void UpdateBar();
    int BarHeight() const;
    // The scroll ranges for the pages shown, the positions kept within them.
    void UpdateScrollBars();
    void ScrollTo(int nBar, int pos);
    void OnScroll(int nBar, UINT nSBCode);

    CView* m_pPrintView = nullptr;
    HWND m_hPrintViewWnd = nullptr;
    int m_nPrintViewId = 0;
    std::unique_ptr<CPrintInfo> m_pPreviewInfo;
    CDC* m_pPrinterDC = nullptr;
    CSize m_pageSize;  // device pixels of the printer's page
    UINT m_nCurrentPage = 1;
    UINT m_nPagesWanted = 1;
    int m_nZoomState = 0;
    std::vector<std::unique_ptr<CBitmap>> m_pages;
    std::unique_ptr<CDialog> m_bar;
    bool m_closed = false;
};
