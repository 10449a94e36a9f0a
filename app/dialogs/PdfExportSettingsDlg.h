// The PDF output configuration: which installed printer "Save as PDF" prints to (application
// property 8336: 0 none, 1 CutePDF Writer, 2 PDF995, 3 PDFCreator, 4 the printer named by 8337), the
// survey of the known PDF printers, and the small dialog (template 361) shown while no usable
// printer is configured.
#pragma once

#include "platform/ui/Dialog.h"

struct DEVMODE;

constexpr int kPdfDriverNone = 0;
constexpr int kPdfDriverOther = 4;
// The main frame's commands of the three drivers (33221 CutePDF, 33222 PDF995, 33223 PDFCreator).
constexpr UINT ID_PDF_INSTALL_FIRST = 33221;
constexpr UINT ID_PDF_INSTALL_LAST = 33223;

// The printer name of a driver choice 1 to 3; null for any other.
const char* PdfDriverPrinterName(int driver);
// Which of the drivers 1 to 3 are installed (index 0 is unused), by exact printer name.
void SurveyPdfPrinters(bool present[4]);
// Property 8336 is 4, or 1 to 3 with that driver installed according to a fresh survey.
bool IsPdfExportConfigured();
// Shows the dialog when the configuration is not usable; answers whether it is usable afterwards.
bool EnsurePdfExportConfigured(CWnd* pParentWnd);
// A DC of the printer the configuration chooses (1 to 3 the known drivers, 4 the printer 8337
// names) with the settings given (null: the printer's defaults); null when none is chosen or no
// local printer has that name. The caller deletes it (DeleteDC).
HDC CreatePdfExportDC(const DEVMODE* settings);

class CConfigPDFExportDlg : public CDialog {
    DECLARE_DYNAMIC(CConfigPDFExportDlg)
public:
    static constexpr UINT IDD = 361;
    static constexpr int kUseCutePdf = 2012;
    static constexpr int kUsePdf995 = 2016;
    static constexpr int kUsePdfCreator = 2017;
    static constexpr int kOpenPreferences = 2129;
    // The string id of the preferences page opened: "QSN-PDF".
    static constexpr int kPdfPage = 50049;

    explicit CConfigPDFExportDlg(CWnd* pParentWnd = nullptr);

protected:
    void OnUseCutePdf() { UseDriver(1); }
    void OnUsePdf995() { UseDriver(2); }
    void OnUsePdfCreator() { UseDriver(3); }
    void OnOpenPreferences();
    DECLARE_MESSAGE_MAP()

private:
    // Sets 8336 to the driver when the survey finds its printer; otherwise asks the main frame's
    // command of that driver, which installs nothing and says so. Closes with IDOK.
    void UseDriver(int driver);
};
