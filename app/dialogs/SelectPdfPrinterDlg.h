// The choice of the printer that "Save as PDF" prints to (template 360): a sorted list of the
// system's printers.
#pragma once

#include "platform/ui/Dialog.h"

class CSelectPDFPrinterDlg : public CDialog {
    DECLARE_DYNAMIC(CSelectPDFPrinterDlg)
public:
    static constexpr int kPrinterList = 2036;

    explicit CSelectPDFPrinterDlg(CWnd* pParentWnd = nullptr);

    CString m_strPrinterName;  // the list's selected text, both ways
    CComboBox m_printerList;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};
