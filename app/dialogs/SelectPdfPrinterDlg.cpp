/*
 * Lets the user pick a printer from a combo box; the chosen name travels through m_strPrinterName
 * in both directions.
 */
#include "app/dialogs/SelectPdfPrinterDlg.h"

#include "platform/ui/DataExchange.h"
#include "platform/ui/ShellHelpers.h"

IMPLEMENT_DYNAMIC(CSelectPDFPrinterDlg, CDialog)

CSelectPDFPrinterDlg::CSelectPDFPrinterDlg(CWnd* pParentWnd) : CDialog(360, pParentWnd) {}

void CSelectPDFPrinterDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The control is attached before its text is exchanged, since the next line works on the same
    // combo box.
    DDX_Control(pDX, kPrinterList, m_printerList);
    DDX_CBString(pDX, kPrinterList, m_strPrinterName);
}

BOOL CSelectPDFPrinterDlg::OnInitDialog()
{
    // The list is filled before the exchange selects the printer name given.
    if (m_printerList.GetSafeHwnd() || m_printerList.SubclassDlgItem(kPrinterList, this))
        FillPrinterList(&m_printerList);
    CDialog::OnInitDialog();
    return TRUE;
}
