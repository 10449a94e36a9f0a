// The application's default printer settings and the print setup command.
#include "platform/ui/Printing.h"
#include "platform/ui/SystemPaper.h"
#include "platform/ui/WinThread.h"

#include <cstring>
#include <new>

BOOL CWinApp::GetPrinterDeviceDefaults(PRINTDLG* pPrintDlg)
{
    // Built once and kept: later calls hand out the same handle, with whatever the print dialog
    // last stored in it.
    if (!m_hDevMode) {
        const CString printer = AfxGetPrinterList().GetDefaultPrinter();
        if (printer.IsEmpty())
            return FALSE;
        m_hDevMode = GlobalAlloc(GHND, sizeof(DEVMODE));
        auto* dm = static_cast<DEVMODE*>(GlobalLock(m_hDevMode));
        if (!dm)
            return FALSE;
        // The block is raw memory, so the DEVMODE is constructed in place. This has to come before
        // the fields are set, or it would overwrite them.
        new (dm) DEVMODE();
        dm->dmPaperSize = printing::SystemPaper();
        std::strncpy(dm->dmDeviceName, printer.GetString(), CCHDEVICENAME - 1);
        dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
        GlobalUnlock(m_hDevMode);
    }
    if (pPrintDlg)
        pPrintDlg->hDevMode = m_hDevMode;
    return TRUE;
}

INT_PTR CWinApp::DoPrintDialog(CPrintDialog* pPD)
{
    if (!pPD)
        return IDCANCEL;
    // Without a default printer the dialog still opens, only without these settings.
    if (GetPrinterDeviceDefaults(&pPD->m_pd)) {
        if (const auto* dm = static_cast<const DEVMODE*>(GlobalLock(m_hDevMode))) {
            pPD->m_devMode = *dm;
            GlobalUnlock(m_hDevMode);
        }
    }
    const INT_PTR result = pPD->DoModal();
    // The dialog works on its own copy, so Cancel leaves the defaults as they were.
    if (result == IDOK && m_hDevMode) {
        if (auto* dm = static_cast<DEVMODE*>(GlobalLock(m_hDevMode))) {
            *dm = pPD->m_devMode;
            dm->dmCopies = 1;  // copies belong to one job, not to the defaults
            GlobalUnlock(m_hDevMode);
        }
    }
    return result;
}

void CWinApp::OnFilePrintSetup()
{
    CPrintDialog dlg(TRUE);
    DoPrintDialog(&dlg);
}
