// The printers the dialogs offer, and the print and print setup dialogs.
#include "platform/ui/CommonDialogs.h"

#include "platform/core/StringTable.h"
#include "platform/resource/ResourceSet.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/CommonDialogsInternal.h"
#include "platform/ui/Printing.h"
#include "platform/ui/SystemPaper.h"
#include "res/strings/StringIds.h"
#include "res/ui/ResourceIds.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

// Supplies the printer list and runs the print and print setup dialogs, both on one class, with
// the choices held in m_pd and m_devMode. DoModal takes a snapshot of the printers, then either
// applies a queued answer, when dialogs are not drawn, or shows a template. There OnInitDialog
// fills the controls, the change handlers keep them in step and OnOK stores what they hold. Both
// ways end in Finish, which creates the device context if the flags ask for one. Positions in the
// printer combo box serve as indexes into m_printers, so the two must keep the same order.
IMPLEMENT_DYNAMIC(CPrintDialog, CCommonDialog)

namespace {

// The first entry is the one FillPapers falls back to. Each size here needs a case in
// AfxGetPaperName, or its line in the paper list would be blank.
constexpr short kPapers[] = {DMPAPER_A4, DMPAPER_LETTER, DMPAPER_LEGAL, DMPAPER_A3, DMPAPER_A5};
// Limits typed and queued copies alike. It fits the signed short that CreatePrinterDC casts the
// count to.
constexpr int kMaxCopies = 9999;

// The system's printers: the PDF printer first, then the CUPS queues where a server answers. The
// default is the server's default queue, else the PDF printer.
class CSystemPrinters : public IPrinterList {
public:
    // The PDF entry goes in before the server is asked, so this list is not empty even when no
    // queue is found.
    std::vector<CPrinterEntry> GetPrinters() const override
    {
        CPrinterEntry pdf;
        pdf.name = AfxGetPdfPrinterName();
        pdf.papers.assign(std::begin(kPapers), std::end(kPapers));
        pdf.pdf = true;
        std::vector<CPrinterEntry> printers{pdf};
        // The null pointer asks for the queue names alone; GetDefaultPrinter passes a string there
        // to receive the default queue.
        for (const CString& queue : printing::ListCupsQueues(std::string(), nullptr)) {
            // Choices are remembered by name, so a queue named like the PDF printer could not be
            // told from it.
            if (queue == pdf.name)
                continue;
            CPrinterEntry entry;
            entry.name = queue;
            // A queue is not asked for its own sizes; it offers the same fixed set as the PDF
            // printer.
            entry.papers = pdf.papers;
            printers.push_back(entry);
        }
        return printers;
    }
    CString GetDefaultPrinter() const override
    {
        CString queue;
        printing::ListCupsQueues(std::string(), &queue);
        return queue.IsEmpty() || queue == AfxGetPdfPrinterName() ? AfxGetPdfPrinterName() : queue;
    }
};

// Null means the built-in list. The pointer is not owned: whoever sets it must keep the list alive
// until it is replaced.
IPrinterList* g_printers = nullptr;

// The folder that relative output names are resolved against. The error code is checked after the
// call, and a folder that cannot be read gives the root.
std::string CurrentFolder()
{
    std::error_code ec;
    std::string folder = std::filesystem::current_path(ec).string();
    return ec ? std::string("/") : folder;
}

void SetDeviceName(DEVMODE& dm, const CString& name)
{
    // Clearing the whole array first removes the rest of a longer old name and supplies the ending
    // zero, since the copy stops one byte short of the array's end.
    std::memset(dm.dmDeviceName, 0, sizeof(dm.dmDeviceName));
    std::memcpy(dm.dmDeviceName, name.GetString(), std::min<size_t>(static_cast<size_t>(name.GetLength()), CCHDEVICENAME - 1));
}

}  // namespace

IPrinterList& AfxGetPrinterList()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static CSystemPrinters builtIn;
    return g_printers ? *g_printers : builtIn;
}

void AfxSetPrinterList(IPrinterList* list) { g_printers = list; }

CString AfxGetPdfPrinterName() { return LoadStringText(AFX_IDS_CD_PDF_PRINTER); }

CString AfxGetPaperName(short paper)
{
    switch (paper) {
    case DMPAPER_LETTER: return LoadStringText(AFX_IDS_CD_PAPER_LETTER);
    case DMPAPER_LEGAL: return LoadStringText(AFX_IDS_CD_PAPER_LEGAL);
    case DMPAPER_A3: return LoadStringText(AFX_IDS_CD_PAPER_A3);
    case DMPAPER_A4: return LoadStringText(AFX_IDS_CD_PAPER_A4);
    case DMPAPER_A5: return LoadStringText(AFX_IDS_CD_PAPER_A5);
    default: return CString();
    }
}

// The two templates have printer combo boxes with different ids. Both lead to one handler, which
// goes by m_bPrintSetupOnly.
BEGIN_MESSAGE_MAP(CPrintDialog, CCommonDialog)
    ON_CONTROL(CBN_SELCHANGE, IDC_CD_SETUP_PRINTER, OnPrinterChange)
    ON_CONTROL(CBN_SELCHANGE, IDC_CD_PRINTER, OnPrinterChange)
    ON_BN_CLICKED(IDC_CD_PRINT_ALL, OnRangeChange)
    ON_BN_CLICKED(IDC_CD_PRINT_PAGES, OnRangeChange)
END_MESSAGE_MAP()

CPrintDialog::CPrintDialog(BOOL bPrintSetupOnly, DWORD dwFlags, CWnd* pParentWnd)
    : CCommonDialog(pParentWnd), m_bPrintSetupOnly(bPrintSetupOnly)
{
    m_pd.Flags = dwFlags | (bPrintSetupOnly ? PD_PRINTSETUP : 0);
    // Only a starting value: DM_PAPERSIZE is added to dmFields later, when a size is chosen.
    m_devMode.dmPaperSize = printing::SystemPaper();
    // The default is read when the object is made, so the printer may be gone by the time the
    // dialog runs; DoModal looks it up again.
    SetDeviceName(m_devMode, AfxGetPrinterList().GetDefaultPrinter());
}

INT_PTR CPrintDialog::DoModal()
{
    // Cleared first, so that an error set below can be told from a plain cancel, which also
    // returns IDCANCEL.
    commdlg::SetLastError(0);
    m_printers = AfxGetPrinterList().GetPrinters();
    // The built-in list has at least one entry, but a list given to AfxSetPrinterList may be
    // empty, and front() below needs an entry.
    if (m_printers.empty()) {
        commdlg::SetLastError(PDERR_NODEFAULTPRN);
        return IDCANCEL;
    }
    // A printer not in the list gives way to the first one.
    auto known = [this](const CString& name) {
        return std::any_of(m_printers.begin(), m_printers.end(), [&](const CPrinterEntry& p) { return p.name == name; });
    };
    if (!known(GetDeviceName()))
        SetDeviceName(m_devMode, m_printers.front().name);
    // With the limits reversed, such as 9 and 2, the range checks would refuse every range.
    if (m_pd.nMinPage > m_pd.nMaxPage)
        std::swap(m_pd.nMinPage, m_pd.nMaxPage);
    if (!AfxCommonDialogsDrawn()) {
        CCommonDialogAnswers& answers = CCommonDialogAnswers::Instance();
        // Noted before an answer is looked for, so the request is on record even when no answer
        // waits.
        answers.m_asked.emplace_back(m_bPrintSetupOnly ? "printsetup" : "print");
        std::optional<CPrintAnswer> answer = CCommonDialogAnswers::Take(answers.m_prints);
        if (!answer)
            return IDCANCEL;
        // An empty printer, a zero paper or orientation and an empty output mean no choice, and
        // the present setting stays. A printer that is not in the list refuses the whole answer.
        if (!answer->printer.IsEmpty()) {
            if (!known(answer->printer))
                return IDCANCEL;
            SetDeviceName(m_devMode, answer->printer);
        }
        if (answer->paper) {
            m_devMode.dmPaperSize = answer->paper;
            m_devMode.dmFields |= DM_PAPERSIZE;
        }
        if (answer->orientation) {
            m_devMode.dmOrientation = answer->orientation;
            m_devMode.dmFields |= DM_ORIENTATION;
        }
        if (!answer->output.IsEmpty())
            m_strOutput = CString(commdlg::ResolveName(CurrentFolder(), answer->output));
        if (!m_bPrintSetupOnly) {
            // A queued count is brought into range, 0 becoming 1 and 12000 becoming 9999, where
            // OnOK would refuse the same number typed.
            m_pd.nCopies = std::clamp<WORD>(answer->copies, 1, kMaxCopies);
            m_pd.Flags = answer->collate ? (m_pd.Flags | PD_COLLATE) : (m_pd.Flags & ~PD_COLLATE);
            m_pd.Flags &= ~(PD_PAGENUMS | PD_SELECTION);
            // When the caller has ruled out page ranges, a queued range is ignored, not refused,
            // and all pages are printed.
            if (answer->pages && !(m_pd.Flags & PD_NOPAGENUMS)) {
                auto [from, to] = *answer->pages;
                // A range outside the view's pages is refused, as the dialog refuses it.
                if (from < m_pd.nMinPage || to > m_pd.nMaxPage || from > to)
                    return IDCANCEL;
                m_pd.Flags |= PD_PAGENUMS;
                m_pd.nFromPage = from;
                m_pd.nToPage = to;
            }
        }
        return Finish();
    }
    const CDialogTemplate* t =
        CResourceSet::Instance().FindDialog(static_cast<UINT>(m_bPrintSetupOnly ? IDD_CD_PRINTSETUP : IDD_CD_PRINT));
    if (!t) {
        commdlg::SetLastError(CDERR_FINDRESFAILURE);
        return IDCANCEL;
    }
    // OnOK has stored the choices by the time IDOK comes back, so Finish can rely on them.
    return DoModalIndirect(*t) == IDOK ? Finish() : IDCANCEL;
}

INT_PTR CPrintDialog::Finish()
{
    // Print setup creates no device context even when PD_RETURNDC is set.
    if ((m_pd.Flags & PD_RETURNDC) && !m_bPrintSetupOnly) {
        m_pd.hDC = CreatePrinterDC();
        if (!m_pd.hDC) {
            commdlg::SetLastError(PDERR_NODEFAULTPRN);
            return IDCANCEL;
        }
    }
    return IDOK;
}

HDC CPrintDialog::CreatePrinterDC()
{
    // The object holds one device context at a time; a handle from an earlier call is no longer
    // valid after this.
    if (m_pd.hDC)
        DeleteDC(m_pd.hDC);
    m_devMode.dmCopies = static_cast<short>(std::max<WORD>(m_pd.nCopies, 1));
    m_devMode.dmCollate = (m_pd.Flags & PD_COLLATE) ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    // A driver reads only the members marked in dmFields, so the two values set above need their
    // bits.
    m_devMode.dmFields |= DM_COPIES | DM_COLLATE;
    m_pd.hDC = CreateDC(nullptr, m_devMode.dmDeviceName, m_strOutput.IsEmpty() ? nullptr : m_strOutput.GetString(), &m_devMode);
    return m_pd.hDC;
}

BOOL CPrintDialog::OnInitDialog()
{
    CCommonDialog::OnInitDialog();
    commdlg::CItemList printers(GetDlgItem(m_bPrintSetupOnly ? IDC_CD_SETUP_PRINTER : IDC_CD_PRINTER), true);
    for (const CPrinterEntry& p : m_printers)
        printers.AddString(p.name);
    // The selection must be made before FillPapers or OnPrinterChange runs, since both read it
    // back from the combo box. Starting at -1 searches from the first entry.
    printers.SelectString(-1, GetDeviceName());
    if (m_bPrintSetupOnly) {
        FillPapers();
        CheckRadioButton(IDC_CD_SETUP_PORTRAIT, IDC_CD_SETUP_LANDSCAPE,
                         m_devMode.dmOrientation == DMORIENT_LANDSCAPE ? IDC_CD_SETUP_LANDSCAPE : IDC_CD_SETUP_PORTRAIT);
        return TRUE;
    }
    // PD_NOPAGENUMS wins over PD_PAGENUMS. Without a range, the fields start with the full span of
    // pages.
    const bool pages = (m_pd.Flags & PD_PAGENUMS) && !(m_pd.Flags & PD_NOPAGENUMS);
    CheckRadioButton(IDC_CD_PRINT_ALL, IDC_CD_PRINT_PAGES, pages ? IDC_CD_PRINT_PAGES : IDC_CD_PRINT_ALL);
    WORD from = pages ? m_pd.nFromPage : m_pd.nMinPage;
    WORD to = pages ? m_pd.nToPage : m_pd.nMaxPage;
    SetDlgItemInt(IDC_CD_PRINT_FROM, std::max<WORD>(from, 1), FALSE);
    SetDlgItemInt(IDC_CD_PRINT_TO, std::max<WORD>(to, 1), FALSE);
    SetDlgItemInt(IDC_CD_PRINT_COPIES, std::max<WORD>(m_pd.nCopies, 1), FALSE);
    CheckDlgButton(IDC_CD_PRINT_COLLATE, (m_pd.Flags & PD_COLLATE) ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_CD_PRINT_FILE, m_strOutput);
    // Selecting through a message sends no CBN_SELCHANGE, so the handler is called by hand to set
    // the output field's state.
    OnPrinterChange();
    if (m_pd.Flags & PD_NOPAGENUMS)
        if (CWnd* item = GetDlgItem(IDC_CD_PRINT_PAGES))
            item->EnableWindow(FALSE);
    OnRangeChange();
    return TRUE;
}

void CPrintDialog::FillPapers()
{
    commdlg::CItemList papers(GetDlgItem(IDC_CD_SETUP_PAPER), true);
    papers.ResetContent();
    int printer = static_cast<int>(SendDlgItemMessage(IDC_CD_SETUP_PRINTER, CB_GETCURSEL));
    if (printer < 0 || static_cast<size_t>(printer) >= m_printers.size())
        return;
    // If the stored size is not offered, the first entry is selected.
    int chosen = 0;
    for (short paper : m_printers[static_cast<size_t>(printer)].papers) {
        int at = papers.AddString(AfxGetPaperName(paper));
        // The size code travels with the line, so OnOK reads it back without going through the
        // translated name.
        papers.SetItemData(at, static_cast<DWORD_PTR>(paper));
        if (paper == m_devMode.dmPaperSize)
            chosen = at;
    }
    papers.SetCurSel(chosen);
}

void CPrintDialog::OnPrinterChange()
{
    if (m_bPrintSetupOnly) {
        FillPapers();
        return;
    }
    // The output file is asked only of a printer that writes files.
    int printer = static_cast<int>(SendDlgItemMessage(IDC_CD_PRINTER, CB_GETCURSEL));
    const bool file = printer >= 0 && static_cast<size_t>(printer) < m_printers.size() && m_printers[static_cast<size_t>(printer)].pdf;
    if (CWnd* item = GetDlgItem(IDC_CD_PRINT_FILE))
        item->EnableWindow(file);
}

void CPrintDialog::OnRangeChange()
{
    const bool pages = IsDlgButtonChecked(IDC_CD_PRINT_PAGES) != 0;
    for (int id : {IDC_CD_PRINT_FROM, IDC_CD_PRINT_TO})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(pages);
}

// Returning without EndDialog keeps the dialog open. In the print dialog both checks come before
// the first store, so a refused entry leaves the earlier settings whole.
void CPrintDialog::OnOK()
{
    int printer = static_cast<int>(SendDlgItemMessage(m_bPrintSetupOnly ? IDC_CD_SETUP_PRINTER : IDC_CD_PRINTER, CB_GETCURSEL));
    if (printer < 0 || static_cast<size_t>(printer) >= m_printers.size())
        return;
    if (m_bPrintSetupOnly) {
        int paper = static_cast<int>(SendDlgItemMessage(IDC_CD_SETUP_PAPER, CB_GETCURSEL));
        if (paper >= 0) {
            m_devMode.dmPaperSize = static_cast<short>(SendDlgItemMessage(IDC_CD_SETUP_PAPER, CB_GETITEMDATA, static_cast<WPARAM>(paper)));
            m_devMode.dmFields |= DM_PAPERSIZE;
        }
        m_devMode.dmOrientation = IsDlgButtonChecked(IDC_CD_SETUP_LANDSCAPE) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
        m_devMode.dmFields |= DM_ORIENTATION;
    } else {
        BOOL ok = FALSE;
        UINT copies = GetDlgItemInt(IDC_CD_PRINT_COPIES, &ok, FALSE);
        if (!ok || copies < 1 || copies > static_cast<UINT>(kMaxCopies)) {
            AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_COPIES, "1", commdlg::Number(kMaxCopies)), MB_OK | MB_ICONEXCLAMATION);
            GotoDlgCtrl(GetDlgItem(IDC_CD_PRINT_COPIES));
            return;
        }
        const bool pages = IsDlgButtonChecked(IDC_CD_PRINT_PAGES) != 0;
        if (pages) {
            BOOL okFrom = FALSE, okTo = FALSE;
            UINT from = GetDlgItemInt(IDC_CD_PRINT_FROM, &okFrom, FALSE);
            UINT to = GetDlgItemInt(IDC_CD_PRINT_TO, &okTo, FALSE);
            // With pages 1 to 10, the entry 3 to 12 is refused and so is 7 to 4. Both send the
            // focus to the second field, because the first is in range; 0 to 5 sends it to the
            // first.
            if (!okFrom || !okTo || from < m_pd.nMinPage || to > m_pd.nMaxPage || from > to) {
                AfxMessageBox(commdlg::FormatMessage2(AFX_IDP_CD_PAGE_RANGE, commdlg::Number(m_pd.nMinPage),
                                                      commdlg::Number(m_pd.nMaxPage)),
                              MB_OK | MB_ICONEXCLAMATION);
                GotoDlgCtrl(GetDlgItem(okFrom && from >= m_pd.nMinPage ? IDC_CD_PRINT_TO : IDC_CD_PRINT_FROM));
                return;
            }
            // The casts lose nothing, as from is at most to and to is at most nMaxPage.
            m_pd.nFromPage = static_cast<WORD>(from);
            m_pd.nToPage = static_cast<WORD>(to);
        }
        m_pd.Flags = (m_pd.Flags & ~(PD_PAGENUMS | PD_SELECTION)) | (pages ? PD_PAGENUMS : 0);
        m_pd.nCopies = static_cast<WORD>(copies);
        m_pd.Flags = IsDlgButtonChecked(IDC_CD_PRINT_COLLATE) ? (m_pd.Flags | PD_COLLATE) : (m_pd.Flags & ~PD_COLLATE);
        // The output name is read only for a printer that writes files. A field with nothing but
        // blanks clears the stored name.
        if (m_printers[static_cast<size_t>(printer)].pdf) {
            CString output;
            GetDlgItemText(IDC_CD_PRINT_FILE, output);
            output.Trim();
            m_strOutput = output.IsEmpty() ? CString() : CString(commdlg::ResolveName(CurrentFolder(), output));
        }
    }
    SetDeviceName(m_devMode, m_printers[static_cast<size_t>(printer)].name);
    EndDialog(IDOK);
}
