// The framework's print flow of a view, and CPrintInfo.
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"

#include <algorithm>

// ---- CPrintInfo

CPrintInfo::CPrintInfo() : m_printDialog(std::make_unique<CPrintDialog>(FALSE, PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOSELECTION | PD_HIDEPRINTTOFILE))
{
    m_pPD = m_printDialog.get();
    SetMinPage(1);
    SetMaxPage(kUnknownMaxPage);
    m_pPD->m_pd.nFromPage = 1;
    m_pPD->m_pd.nToPage = static_cast<WORD>(kUnknownMaxPage);
}

CPrintInfo::~CPrintInfo()
{
    if (m_pPD && m_pPD->m_pd.hDC) {
        DeleteDC(m_pPD->m_pd.hDC);
        m_pPD->m_pd.hDC = nullptr;
    }
}

UINT CPrintInfo::GetFromPage() const
{
    return m_pPD->PrintRange() ? std::max<UINT>(m_pPD->m_pd.nFromPage, GetMinPage()) : GetMinPage();
}

UINT CPrintInfo::GetToPage() const
{
    return m_pPD->PrintRange() ? std::min<UINT>(m_pPD->m_pd.nToPage, GetMaxPage()) : GetMaxPage();
}

// ---- the view's part

BOOL CView::OnPreparePrinting(CPrintInfo* pInfo) { return DoPreparePrinting(pInfo); }

BOOL CView::DoPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo || !pInfo->m_pPD)
        return FALSE;
    CPrintDialog* pd = pInfo->m_pPD;
    CWinApp* app = AfxGetApp();
    if (pd->m_pd.nMinPage > pd->m_pd.nMaxPage)
        std::swap(pd->m_pd.nMinPage, pd->m_pd.nMaxPage);
    if (pInfo->m_bDirect || pInfo->m_bPreview) {
        // The default settings, no dialog, every page.
        if (app && app->GetPrinterDeviceDefaults(&pd->m_pd)) {
            if (const auto* dm = static_cast<const DEVMODE*>(GlobalLock(app->m_hDevMode))) {
                pd->m_devMode = *dm;
                GlobalUnlock(app->m_hDevMode);
            }
        }
        pd->m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
    } else {
        pd->m_pd.hwndOwner = m_hWnd;
        const INT_PTR result = app ? app->DoPrintDialog(pd) : pd->DoModal();
        if (result != IDOK)
            return FALSE;
    }
    if (!pd->m_pd.hDC && !pd->CreatePrinterDC()) {
        AfxMessageBox(AFX_IDP_FAILED_TO_START_PRINT, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return TRUE;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrepareDC(CDC*, CPrintInfo* pInfo)
{
    // Without a page count, one page.
    if (pInfo)
        pInfo->m_bContinuePrinting = pInfo->GetMaxPage() != kUnknownMaxPage || pInfo->m_nCurPage == 1;
}

void CView::OnPrint(CDC* pDC, CPrintInfo*) { OnDraw(pDC); }

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::PrintJob(BOOL bDirect)
{
    CPrintInfo info;
    info.m_bDirect = bDirect;
    if (!OnPreparePrinting(&info))
        return FALSE;  // cancelled: nothing printed
    const HDC hdc = info.m_pPD->m_pd.hDC;
    CDC* dc = CDC::FromHandle(hdc);
    if (!dc)
        return FALSE;
    const CString title = m_pDocument ? m_pDocument->GetTitle() : CString();
    // The PDF printer writes the file the dialog named; without one it asks for it.
    if (printing::WritesFile(hdc) && printing::OutputOf(hdc).IsEmpty()) {
        const CString title2 = LoadStringText(AFX_IDS_PRINTTOFILE);
        const CString filter = LoadStringText(AFX_IDS_PDF_FILTER);
        CFileDialog dlg(FALSE, "pdf", title.IsEmpty() ? nullptr : (title + ".pdf").GetString(),
                        OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter, this);
        dlg.m_ofn.lpstrTitle = title2;
        if (dlg.DoModal() != IDOK)
            return FALSE;
        printing::SetOutput(hdc, dlg.GetPathName());
    }

    OnBeginPrinting(dc, &info);
    DOCINFO docInfo;
    docInfo.lpszDocName = title;
    bool started = dc->StartDoc(&docInfo) > 0;
    bool failed = !started;
    bool cancelled = false;
    if (started) {
        const UINT last = info.GetToPage();
        for (info.m_nCurPage = info.GetFromPage(); info.m_nCurPage <= last; ++info.m_nCurPage) {
            OnPrepareDC(dc, &info);
            if (!info.m_bContinuePrinting)
                break;
            if (!printing::QueryAbort(hdc)) {
                cancelled = true;
                break;
            }
            info.m_rectDraw.SetRect(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
            if (dc->StartPage() <= 0) {
                failed = true;
                break;
            }
            OnPrint(dc, &info);
            if (dc->EndPage() <= 0) {
                failed = true;
                break;
            }
            if (info.m_nCurPage == kUnknownMaxPage)
                break;
        }
    }
    OnEndPrinting(dc, &info);
    if (started) {
        if (failed || cancelled)
            dc->AbortDoc();
        else if (dc->EndDoc() <= 0)
            failed = true;
    }
    if (failed)
        AfxMessageBox(started ? AFX_IDP_FAILED_TO_PRINT : AFX_IDP_FAILED_TO_START_PRINT, MB_OK | MB_ICONEXCLAMATION);
    return !failed && !cancelled;
}
