/*
 * Decides which local printer receives PDF output, and opens a device context on it. The chosen
 * driver number comes from the application properties and is checked against the names of the
 * local printers, surveyed afresh on each call. The platform's built-in PDF printer is the
 * fallback: its presence alone counts as configured, and CreatePdfExportDC turns to it when the
 * chosen printer is not found. EnsurePdfExportConfigured shows the small dialog only when neither
 * route works, then tests the configuration again.
 */
#include "app/dialogs/PdfExportSettingsDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Printing.h"
#include "platform/ui/ShellHelpers.h"
#include "platform/ui/WinThread.h"

#include <vector>

const char* PdfDriverPrinterName(int driver)
{
    // The null at index 0 lets the driver number index the table directly, so driver 2 gives
    // "PDF995".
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

namespace {

// Whether the platform's own PDF printer is among the local printers.
bool HasBuiltInPdfPrinter()
{
    // An empty built-in name means there is no such printer and must not match anything.
    const CString builtIn = AfxGetPdfPrinterName();
    for (const CString& printer : LocalPrinterNames())
        if (!builtIn.IsEmpty() && printer == builtIn)
            return true;
    return false;
}

}  // namespace

bool IsPdfExportConfigured()
{
    // The built-in PDF printer serves whenever the chosen driver is not installed.
    if (HasBuiltInPdfPrinter())
        return true;
    const int driver = AppGetInt(PROP_PDF_DRIVER);
    if (driver == kPdfDriverOther)
        return true;
    if (driver < 1 || driver > 3)
        return false;
    // A stored choice of 1 to 3 counts only while its printer is still installed.
    bool present[4];
    SurveyPdfPrinters(present);
    return present[driver];
}

bool EnsurePdfExportConfigured(CWnd* pParentWnd)
{
    if (IsPdfExportConfigured())
        return true;
    CConfigPDFExportDlg dlg(pParentWnd);
    // The result of DoModal says nothing about success, because the dialog closes with IDOK on
    // each of its buttons; the configuration itself is tested instead.
    dlg.DoModal();
    return IsPdfExportConfigured();
}

HDC CreatePdfExportDC(const DEVMODE* settings)
{
    const int driver = AppGetInt(PROP_PDF_DRIVER);
    CString name;
    if (driver == kPdfDriverOther)
        name = AppGetString(PROP_PDF_OTHER_PRINTER);
    else if (const char* known = PdfDriverPrinterName(driver))
        name = known;
    // The first call only asks for the buffer size; zero means there are no local printers. The
    // buffer also holds the name strings that the PRINTER_INFO_4 entries point to, so it must
    // outlive the loops below.
    DWORD needed = 0, count = 0;
    EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
    if (needed == 0)
        return nullptr;
    std::vector<BYTE> buffer(needed);
    if (!EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, buffer.data(), needed, &needed, &count))
        return nullptr;
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4*>(buffer.data());
    if (!name.IsEmpty())
        for (DWORD i = 0; i < count; ++i)
            if (printers[i].pPrinterName && name == printers[i].pPrinterName)
                return CreateDC(nullptr, name, nullptr, settings);
    // The chosen driver is not installed: the built-in PDF printer writes the file.
    const CString builtIn = AfxGetPdfPrinterName();
    for (DWORD i = 0; i < count; ++i)
        if (printers[i].pPrinterName && !builtIn.IsEmpty() && builtIn == printers[i].pPrinterName)
            return CreateDC(nullptr, builtIn, nullptr, settings);
    return nullptr;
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
        // The command ids follow the driver numbers: driver 3 sends 33221 + 2 = 33223.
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
