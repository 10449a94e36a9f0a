// Printers and print jobs. The printers are the built-in PDF printer, always present, and the CUPS
// queues of a CUPS server where one answers. A printer DC draws in device pixels at 600 dots an
// inch on the paper and orientation of its settings; its job is a PDF document written to a
// temporary file: the PDF printer renames it to the file the document info (or the DC's output)
// names when the job is complete, a CUPS queue is sent the file. A job that fails or is aborted
// leaves no file behind and answers SP_ERROR.
//
// CPrintInfo carries a print job of a view through the framework's print flow (DocView.h).
#pragma once

#include "platform/ui/CommonDialogs.h"

#include <memory>
#include <string>
#include <vector>

constexpr int kPrinterDpi = 600;
constexpr int SP_ERROR = -1;

// ---- enumeration ----
constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;

struct PRINTER_INFO_4 {
    LPSTR pPrinterName;
    LPSTR pServerName;  // null for local printers
    DWORD Attributes;
};

// Level 4 only: the printers as PRINTER_INFO_4 records followed by their names, in the caller's
// buffer. A buffer too small (null included) answers FALSE with the size needed in *pcbNeeded.
BOOL EnumPrinters(DWORD Flags, LPSTR Name, DWORD Level, BYTE* pPrinterEnum, DWORD cbBuf, DWORD* pcbNeeded,
                  DWORD* pcReturned);

// ---- printer DCs ----
// A DC for the named printer (null device: the default printer) with the settings given (null:
// the printer's defaults); output names the file of the PDF printer. Null for an unknown printer.
// The DC lives until DeleteDC.
HDC CreateDC(LPCSTR lpszDriver, LPCSTR lpszDevice, LPCSTR lpszOutput, const DEVMODE* lpInitData);
BOOL DeleteDC(HDC hdc);

// Called between pages of a job; answering FALSE aborts the job.
using ABORTPROC = BOOL (*)(HDC hdc, int error);
int SetAbortProc(HDC hdc, ABORTPROC proc);

namespace printing {
// The size of a paper in device pixels at dpi, turned for landscape; A4 for an unknown paper.
CSize PaperPixels(short paper, short orientation, int dpi);
// The printer of a printer DC, and whether it writes a file (the PDF printer); the file it writes
// when the document info names none. Empty and false for other DCs.
CString PrinterOf(HDC hdc);
bool WritesFile(HDC hdc);
CString OutputOf(HDC hdc);
void SetOutput(HDC hdc, const CString& output);
// The abort procedure of a printer DC asked; TRUE when there is none.
BOOL QueryAbort(HDC hdc);

// The queues of the CUPS server at server (empty: the configured one) and its default queue;
// nothing when no server answers.
std::vector<CString> ListCupsQueues(const std::string& server, CString* defaultQueue);
// Sends a PDF file to a queue, copies of it collated or not; false when the server refuses it or
// does not answer.
bool SendCupsJob(const CString& queue, const std::string& path, const CString& title, int copies, bool collate);
// Whether the printer of a printer DC makes the copies of its settings itself (a CUPS queue); for
// the PDF printer the print flow prints each copy.
bool MakesCopies(HDC hdc);
}  // namespace printing

// ---- a view's print job ----
class CPrintInfo {
public:
    CPrintInfo();
    ~CPrintInfo();
    CPrintInfo(const CPrintInfo&) = delete;
    CPrintInfo& operator=(const CPrintInfo&) = delete;

    void SetMinPage(UINT nMinPage) { m_pPD->m_pd.nMinPage = static_cast<WORD>(nMinPage); }
    void SetMaxPage(UINT nMaxPage) { m_pPD->m_pd.nMaxPage = static_cast<WORD>(nMaxPage); }
    UINT GetMinPage() const { return m_pPD->m_pd.nMinPage; }
    UINT GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
    // The pages to print: the dialog's range, or every page.
    UINT GetFromPage() const;
    UINT GetToPage() const;

    std::unique_ptr<CPrintDialog> m_printDialog;
    CPrintDialog* m_pPD;          // the print dialog; its m_pd.hDC is the job's DC
    BOOL m_bDirect = FALSE;       // print without the dialog
    BOOL m_bPreview = FALSE;      // drawing for the print preview
    BOOL m_bContinuePrinting = TRUE;
    UINT m_nCurPage = 1;
    UINT m_nNumPreviewPages = 1;  // 1 or 2
    CString m_strPageDesc;
    LPVOID m_lpUserData = nullptr;
    CRect m_rectDraw;             // the printable area of the page, in device pixels
};

// A page count the print flow does not know: printing goes on until OnPrepareDC stops it.
constexpr UINT kUnknownMaxPage = 0xFFFF;
