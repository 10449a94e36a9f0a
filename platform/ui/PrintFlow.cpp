// The framework's print flow of a view, and CPrintInfo.
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Printing.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"

#include <algorithm>

namespace {

// The window shown while a job prints: the document, the printer and the page being printed.
// Cancel stops the job before its next page; the job then leaves nothing behind.
class CPrintingDialog : public CDialog {
public:
    CPrintingDialog() : CDialog(static_cast<UINT>(IDD_PRINTING)) {}
    // Shows the window over owner; false when it cannot be made (the job prints without it).
    bool Open(CWnd* owner, const CString& document, const CString& printer)
    {
        if (!CResourceSet::Instance().FindDialog(static_cast<UINT>(IDD_PRINTING)) || !Create(static_cast<UINT>(IDD_PRINTING), owner))
            return false;
        SetDlgItemText(IDC_PRINTING_DOC, document);
        SetDlgItemText(IDC_PRINTING_PRINTER, printer);
        ShowWindow(SW_SHOW);
        UpdateWindow();
        return true;
    }
    void ShowPage(UINT page)
    {
        if (!m_hWnd)
            return;
        CString text;
        text.Format(LoadStringText(AFX_IDS_PRINTPAGENUM).GetString(), page);
        SetDlgItemText(IDC_PRINTING_PAGE, text);
        UpdateWindow();
    }
    // Lets the window answer a click on Cancel (and paint); true when the job is to stop.
    bool Cancelled()
    {
        if (m_hWnd)
            AfxPumpPending(1000);
        return m_cancelled;
    }
    void Close()
    {
        if (m_hWnd)
            DestroyWindow();
    }

protected:
    void OnCancel() override { m_cancelled = true; }  // the job closes the window when it has stopped
    void OnOK() override {}

private:
    bool m_cancelled = false;
};

}  // namespace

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
    // The PDF printer writes the file the dialog named. A job without the dialog (the print forms
    // of the command line) writes beside its document, the extension replaced by ".pdf"; otherwise
    // the user is asked for the file.
    const CString docPath = m_pDocument ? m_pDocument->GetPathName() : CString();
    if (bDirect && printing::WritesFile(hdc) && printing::OutputOf(hdc).IsEmpty() && !docPath.IsEmpty()) {
        const int dot = docPath.ReverseFind('.');
        const bool hasExt = dot > docPath.ReverseFind('/') && dot > docPath.ReverseFind('\\');
        printing::SetOutput(hdc, (hasExt ? docPath.Left(dot) : docPath) + ".pdf");
    }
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
    // The status window with its Cancel; the program's other windows take no input meanwhile.
    CWnd* main = AfxGetMainWnd();
    const bool disabled = main && main->m_hWnd && main->IsWindowEnabled();
    if (disabled)
        main->EnableWindow(FALSE);
    CPrintingDialog status;
    // A program that shows no window (the print forms of the command line) prints without it.
    if (!(bDirect && main && main->m_hWnd && !main->IsWindowVisible()))
        status.Open(main && main->m_hWnd ? main : nullptr, title, printing::PrinterOf(hdc));
    DOCINFO docInfo;
    docInfo.lpszDocName = title;
    bool started = dc->StartDoc(&docInfo) > 0;
    bool failed = !started;
    bool cancelled = false;
    if (started) {
        // One page printed: false when the view has no such page or the job stops.
        auto printPage = [&](UINT page) {
            info.m_nCurPage = page;
            OnPrepareDC(dc, &info);
            if (!info.m_bContinuePrinting)
                return false;
            if (status.Cancelled() || !printing::QueryAbort(hdc)) {
                cancelled = true;
                return false;
            }
            status.ShowPage(page);
            info.m_rectDraw.SetRect(0, 0, dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
            if (dc->StartPage() <= 0) {
                failed = true;
                return false;
            }
            OnPrint(dc, &info);
            if (dc->EndPage() <= 0) {
                failed = true;
                return false;
            }
            return true;
        };
        // A printer that makes no copies itself gets each copy printed: collated, the range once
        // per copy; otherwise each page as many times as there are copies.
        const UINT copies = printing::MakesCopies(hdc) ? 1 : std::max<UINT>(static_cast<UINT>(info.m_pPD->GetCopies()), 1);
        const bool collate = (info.m_pPD->m_pd.Flags & PD_COLLATE) != 0;
        const UINT rounds = collate ? copies : 1;
        const UINT repeats = collate ? 1 : copies;
        const UINT first = info.GetFromPage();
        const UINT last = info.GetToPage();
        for (UINT round = 0; round < rounds && !failed && !cancelled; ++round) {
            bool more = true;
            for (UINT page = first; more && page <= last; ++page) {
                for (UINT copy = 0; more && copy < repeats; ++copy)
                    more = printPage(page);
                if (page == kUnknownMaxPage)
                    break;
            }
        }
    }
    // A Cancel clicked while the last page printed still stops the job.
    if (started && !failed && !cancelled && status.Cancelled())
        cancelled = true;
    OnEndPrinting(dc, &info);
    status.Close();
    if (disabled)
        main->EnableWindow(TRUE);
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
