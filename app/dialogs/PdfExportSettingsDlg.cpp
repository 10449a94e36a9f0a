#include "app/dialogs/PdfExportSettingsDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/ShellHelpers.h"
#include "platform/ui/WinThread.h"

const char* PdfDriverPrinterName(int driver)
{
    static const char* const names[] = {nullptr, "CutePDF Writer", "PDF995", "PDFCreator"};
    return driver >= 1 && driver <= 3 ? names[driver] : nullptr;
}

void SurveyPdfPrinters(bool present[4])
{
    for (int kind = 0; kind < 4; ++kind)
        present[kind] = false;
    for (const CString& printer : LocalPrinterNames())
        for (int kind = 1; kind <= 3; ++kind)
            if (printer == PdfDriverPrinterName(kind))
                present[kind] = true;
}

bool IsPdfExportConfigured()
{
    const int driver = AppGetInt(PROP_PDF_DRIVER);
    if (driver == kPdfDriverOther)
        return true;
    if (driver < 1 || driver > 3)
        return false;
    bool present[4];
    SurveyPdfPrinters(present);
    return present[driver];
}

bool EnsurePdfExportConfigured(CWnd* pParentWnd)
{
    if (IsPdfExportConfigured())
        return true;
    CConfigPDFExportDlg dlg(pParentWnd);
    dlg.DoModal();
    return IsPdfExportConfigured();
}

IMPLEMENT_DYNAMIC(CConfigPDFExportDlg, CDialog)

BEGIN_MESSAGE_MAP(CConfigPDFExportDlg, CDialog)
    ON_BN_CLICKED(CConfigPDFExportDlg::kUseCutePdf, OnUseCutePdf)
    ON_BN_CLICKED(CConfigPDFExportDlg::kUsePdf995, OnUsePdf995)
    ON_BN_CLICKED(CConfigPDFExportDlg::kUsePdfCreator, OnUsePdfCreator)
    ON_BN_CLICKED(CConfigPDFExportDlg::kOpenPreferences, OnOpenPreferences)
END_MESSAGE_MAP()

CConfigPDFExportDlg::CConfigPDFExportDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CConfigPDFExportDlg::UseDriver(int driver)
{
    bool present[4];
    SurveyPdfPrinters(present);
    if (present[driver]) {
        if (IPropertiesOwner* app = GetApplicationProperties())
            app->SetInt(PROP_PDF_DRIVER, driver);
    } else if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) {
        main->SendMessage(WM_COMMAND, ID_PDF_INSTALL_FIRST + static_cast<UINT>(driver - 1));
    }
    if (GetSafeHwnd())
        EndDialog(IDOK);
}

void CConfigPDFExportDlg::OnOpenPreferences()
{
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->ShowPropertiesDialog(nullptr, false, kPdfPage);
    if (GetSafeHwnd())
        EndDialog(IDOK);
}
