// The common dialogs: file open and save, the folder browser, colour, font, print and print setup.
//
// Two modes. Headless (the default) answers from scripted queues and records what was asked: file
// dialogs take their answers from CCommonDialogService (DocView.h) like the framework's file
// prompts, the other dialogs from CCommonDialogAnswers below; an empty queue answers Cancel.
// AfxInstallCommonDialogs makes every common dialog a dialog of the layer, drawn through CDC from
// the templates of res/ui/commondlg.ui; AfxRemoveCommonDialogs returns to the headless mode.
//
// File names are taken as the user typed them, never shell-expanded ("~", "$HOME" and "*" are plain
// characters; a typed pattern only filters the list): a relative name is joined to the dialog's
// folder and "." and ".." are resolved, giving a full path. A selection that does not fit the
// caller's buffer (OPENFILENAME::nMaxFile) fails with FNERR_BUFFERTOOSMALL; nothing is cut. A
// multiple selection into the dialog's own buffer (lpstrFile left as the constructor set it) grows
// that buffer instead, so any number of files can be chosen.
#pragma once

#include "platform/core/GlobalMemory.h"
#include "platform/core/MessageBox.h"
#include "platform/ui/Dialog.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The iterator of GetStartPosition/GetNextPathName: null at the end.
struct PositionTag;
using POSITION = PositionTag*;

constexpr int MAX_PATH = 260;

// ---- errors (CommDlgExtendedError) ----
constexpr DWORD CDERR_FINDRESFAILURE = 0x0006;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;
constexpr DWORD PDERR_NODEFAULTPRN = 0x1008;
// The error of the last common dialog of this thread that failed; 0 after one that succeeded or
// was cancelled.
DWORD CommDlgExtendedError();

// ---- file dialogs ----
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAME {
    DWORD lStructSize = sizeof(OPENFILENAME);
    HWND hwndOwner = nullptr;
    LPCSTR lpstrFilter = nullptr;  // pairs of NUL-ended texts (description, patterns), ended by an empty text
    DWORD nFilterIndex = 0;        // 1-based; 0 takes the first pair
    LPSTR lpstrFile = nullptr;     // in: the name offered; out: the selection
    DWORD nMaxFile = 0;            // characters lpstrFile holds, its NUL included
    LPSTR lpstrFileTitle = nullptr;
    DWORD nMaxFileTitle = 0;
    LPCSTR lpstrInitialDir = nullptr;
    LPCSTR lpstrTitle = nullptr;
    DWORD Flags = 0;
    WORD nFileOffset = 0;
    WORD nFileExtension = 0;
    LPCSTR lpstrDefExt = nullptr;
};

class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* pParentWnd = nullptr);
};

class CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // lpszFilter: pairs "description|patterns|" ended by a second '|'; patterns joined by ';'.
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr, DWORD dwSize = 0, BOOL bVistaStyle = TRUE);
    INT_PTR DoModal() override;

    // The first path chosen, its name, its extension (no dot) and its name without the extension.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    // Every path chosen, in the order of the selection.
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION& pos) const;

    OPENFILENAME m_ofn;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnListChange();
    void OnListDblClk();
    void OnTypeChange();
    DECLARE_MESSAGE_MAP()

private:
    enum class Take { ok, stay, fail };
    // Checks the typed names against the flags (asking where it must) and writes them to the
    // caller's buffer.
    Take TakeNames(const std::string& folder, const std::vector<CString>& names);
    void Fill();
    void Navigate(const std::string& folder);
    std::vector<std::pair<CString, CString>> Filters() const;
    std::string StartFolder() const;

    // Whether lpstrFile is the dialog's own buffer (the fixed one or the grown one).
    bool OwnsSelectionBuffer() const;

    BOOL m_bOpenFileDialog;
    char m_szFileName[MAX_PATH] = {};
    std::vector<char> m_selection;  // the own buffer once a selection outgrew m_szFileName
    std::string m_strFilter;     // the constructor's filter with '|' made NUL
    std::string m_folder;        // the folder shown
    CString m_pattern;           // a typed pattern that replaces the filter's, or empty
    std::vector<CString> m_dirs;  // folders of the list, by item data - 1
};

// ---- the folder browser ----
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;

struct ITEMIDLIST;  // a chosen folder; free it with CoTaskMemFree
using LPITEMIDLIST = ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

struct BROWSEINFO {
    HWND hwndOwner = nullptr;
    LPCITEMIDLIST pidlRoot = nullptr;
    LPSTR pszDisplayName = nullptr;  // MAX_PATH characters: the folder's name
    LPCSTR lpszTitle = nullptr;
    UINT ulFlags = 0;
    void* lpfn = nullptr;  // callbacks are not offered
    LPARAM lParam = 0;
    int iImage = 0;
};

// The chosen folder, or null when the user cancelled.
LPITEMIDLIST SHBrowseForFolder(BROWSEINFO* lpbi);
// The folder's path into pszPath (MAX_PATH characters); FALSE when it does not fit or pidl is null.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, LPSTR pszPath);
void CoTaskMemFree(void* pv);

// ---- the colour dialog ----
constexpr DWORD CC_RGBINIT = 0x0001;
constexpr DWORD CC_FULLOPEN = 0x0002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x0004;
constexpr DWORD CC_ANYCOLOR = 0x0100;

struct CHOOSECOLOR {
    DWORD lStructSize = sizeof(CHOOSECOLOR);
    HWND hwndOwner = nullptr;
    COLORREF rgbResult = 0;
    COLORREF* lpCustColors = nullptr;  // 16 colours, shown and given back on OK
    DWORD Flags = 0;
};

class CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF clr);
    // The process's custom colours, which the dialog uses unless the caller points at its own.
    static COLORREF* GetSavedCustomColors();

    CHOOSECOLOR m_cc;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnRgbChange();
    void OnAddCustom();
    DECLARE_MESSAGE_MAP()

private:
    CRect SwatchRect(int area, int index) const;
    void ShowRgb();

    COLORREF m_current = 0;
    COLORREF m_custom[16] = {};
    int m_nextCustom = 0;
    bool m_filling = false;
};

// ---- the font dialog ----
constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_BOTH = CF_SCREENFONTS | CF_PRINTERFONTS;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_LIMITSIZE = 0x00002000;
constexpr DWORD CF_TTONLY = 0x00040000;
constexpr DWORD CF_NOVERTFONTS = 0x01000000;

struct CHOOSEFONT {
    DWORD lStructSize = sizeof(CHOOSEFONT);
    HWND hwndOwner = nullptr;
    HDC hDC = nullptr;
    LOGFONT* lpLogFont = nullptr;
    INT iPointSize = 0;  // tenths of a point
    DWORD Flags = 0;
    COLORREF rgbColors = 0;
    INT nSizeMin = 0;
    INT nSizeMax = 0;
};

class CFontSampleWnd;

class CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    explicit CFontDialog(LPLOGFONT lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* pdcPrinter = nullptr, CWnd* pParentWnd = nullptr);
    ~CFontDialog() override;
    INT_PTR DoModal() override;

    void GetCurrentFont(LPLOGFONT lplf) const { *lplf = m_lf; }
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    int GetSize() const { return m_cf.iPointSize; }
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsBold() const { return m_lf.lfWeight >= 600; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }

    CHOOSEFONT m_cf;
    LOGFONT m_lf;

    // Points <-> lfHeight at the screen's 96 pixels an inch (a negative height is the em height).
    static int PointsOf(LONG lfHeight);
    static LONG HeightOf(int points);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnChange();
    void OnSizeEdit();
    void OnSizePick();
    DECLARE_MESSAGE_MAP()

private:
    friend class CFontSampleWnd;
    // Reads the controls into font and colour; false (with a message) when the size is not valid.
    bool ReadControls(LOGFONT* lf, int* points, COLORREF* color, bool report);
    void PaintSample(CDC& dc, const CRect& rect);

    std::vector<COLORREF> m_colors;  // the colour list's colours
    std::unique_ptr<CFontSampleWnd> m_sample;  // the sample box, drawn with the font chosen
};

// ---- printers and the print dialogs ----
constexpr short DMORIENT_PORTRAIT = 1;
constexpr short DMORIENT_LANDSCAPE = 2;
constexpr short DMPAPER_LETTER = 1;
constexpr short DMPAPER_LEGAL = 5;
constexpr short DMPAPER_A3 = 8;
constexpr short DMPAPER_A4 = 9;
constexpr short DMPAPER_A5 = 11;
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr short DMCOLLATE_FALSE = 0;
constexpr short DMCOLLATE_TRUE = 1;
constexpr int CCHDEVICENAME = 32;

struct DEVMODE {
    char dmDeviceName[CCHDEVICENAME] = {};
    DWORD dmFields = 0;
    short dmOrientation = DMORIENT_PORTRAIT;
    short dmPaperSize = DMPAPER_A4;
    short dmCopies = 1;
    short dmCollate = DMCOLLATE_FALSE;  // copies made whole document after whole document
};
using LPDEVMODE = DEVMODE*;

// A printer the dialogs offer: its name and the papers it takes.
struct CPrinterEntry {
    CString name;
    std::vector<short> papers;  // DMPAPER_ values
    bool pdf = false;           // writes a PDF file
};

// The printers there are. The built-in PDF printer is always present.
class IPrinterList {
public:
    virtual ~IPrinterList() = default;
    virtual std::vector<CPrinterEntry> GetPrinters() const = 0;
    virtual CString GetDefaultPrinter() const = 0;
};
// The installed list (the system's printers when none is installed); the list must outlive its use.
IPrinterList& AfxGetPrinterList();
void AfxSetPrinterList(IPrinterList* list);
// The name of the built-in PDF printer.
CString AfxGetPdfPrinterName();
// The name of a paper kind ("A4", "Letter", ...), empty for an unknown kind.
CString AfxGetPaperName(short paper);

constexpr DWORD PD_ALLPAGES = 0x00000000;
constexpr DWORD PD_SELECTION = 0x00000001;
constexpr DWORD PD_PAGENUMS = 0x00000002;
constexpr DWORD PD_NOSELECTION = 0x00000004;
constexpr DWORD PD_NOPAGENUMS = 0x00000008;
constexpr DWORD PD_COLLATE = 0x00000010;
constexpr DWORD PD_PRINTTOFILE = 0x00000020;
constexpr DWORD PD_PRINTSETUP = 0x00000040;
constexpr DWORD PD_RETURNDC = 0x00000100;
constexpr DWORD PD_RETURNDEFAULT = 0x00000400;
constexpr DWORD PD_USEDEVMODECOPIES = 0x00040000;
constexpr DWORD PD_HIDEPRINTTOFILE = 0x00100000;

struct PRINTDLG {
    DWORD lStructSize = sizeof(PRINTDLG);
    HWND hwndOwner = nullptr;
    HGLOBAL hDevMode = nullptr;  // a DEVMODE block (the application's default settings)
    HDC hDC = nullptr;
    DWORD Flags = 0;
    WORD nFromPage = 0;
    WORD nToPage = 0;
    WORD nMinPage = 0;
    WORD nMaxPage = 0;
    WORD nCopies = 1;
};

class CPrintDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CPrintDialog)
public:
    explicit CPrintDialog(BOOL bPrintSetupOnly,
                          DWORD dwFlags = PD_ALLPAGES | PD_USEDEVMODECOPIES | PD_NOPAGENUMS | PD_HIDEPRINTTOFILE |
                                          PD_NOSELECTION,
                          CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;

    CString GetDeviceName() const { return CString(m_devMode.dmDeviceName); }
    LPDEVMODE GetDevMode() { return &m_devMode; }
    int GetCopies() const { return m_pd.nCopies; }
    int GetFromPage() const { return m_pd.nFromPage; }
    int GetToPage() const { return m_pd.nToPage; }
    BOOL PrintAll() const { return (m_pd.Flags & (PD_PAGENUMS | PD_SELECTION)) == 0; }
    BOOL PrintRange() const { return (m_pd.Flags & PD_PAGENUMS) != 0; }
    BOOL PrintSelection() const { return (m_pd.Flags & PD_SELECTION) != 0; }
    // The printer DC made on OK with PD_RETURNDC (or by CreatePrinterDC); the caller deletes it
    // with DeleteDC.
    HDC GetPrinterDC() const { return m_pd.hDC; }
    HDC CreatePrinterDC();
    // The file the PDF printer writes.
    CString GetOutputName() const { return m_strOutput; }

    PRINTDLG m_pd;
    DEVMODE m_devMode;  // in: the printer, paper and orientation offered; out: the ones chosen
    CString m_strOutput;  // in: the file offered for the PDF printer; out: the one named (full path)

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnPrinterChange();
    void OnRangeChange();
    DECLARE_MESSAGE_MAP()

private:
    void FillPapers();
    // After OK: the printer DC of PD_RETURNDC.
    INT_PTR Finish();
    BOOL m_bPrintSetupOnly;
    std::vector<CPrinterEntry> m_printers;
};

// ---- scripted answers of the headless mode ----
struct CFontAnswer {
    LOGFONT font;
    COLORREF color = 0;
};
struct CPrintAnswer {
    CString printer;  // empty: the one offered
    std::optional<std::pair<WORD, WORD>> pages;  // from and to; none prints all
    WORD copies = 1;
    bool collate = false;
    short paper = 0;        // 0: keep
    short orientation = 0;  // 0: keep
    CString output;         // the file a printer that writes files writes; empty: keep
};

class CCommonDialogAnswers {
public:
    static CCommonDialogAnswers& Instance();
    // Each queue answers in order; nothing (or an empty queue) is Cancel.
    void PushColor(std::optional<COLORREF> color) { m_colors.push_back(color); }
    void PushFont(std::optional<CFontAnswer> font) { m_fonts.push_back(std::move(font)); }
    void PushPrint(std::optional<CPrintAnswer> print) { m_prints.push_back(std::move(print)); }
    void PushFolder(std::optional<CString> folder) { m_folders.push_back(std::move(folder)); }
    void Clear();

    // What the headless dialogs were asked, by kind: "color", "font", "print", "printsetup", "folder".
    const std::vector<std::string>& Asked() const { return m_asked; }

    template <class T>
    static std::optional<T> Take(std::deque<std::optional<T>>& queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::optional<T> answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }

    std::deque<std::optional<COLORREF>> m_colors;
    std::deque<std::optional<CFontAnswer>> m_fonts;
    std::deque<std::optional<CPrintAnswer>> m_prints;
    std::deque<std::optional<CString>> m_folders;
    std::vector<std::string> m_asked;
};

// Shows the common dialogs as dialogs of the layer (also the framework's file prompts); the remove
// call restores the headless mode.
void AfxInstallCommonDialogs();
void AfxRemoveCommonDialogs();
bool AfxCommonDialogsDrawn();

// The pieces of the file dialog that read what callers and users give it (bounded and total).
namespace commdlg {
// Pairs of a NUL-separated filter; reads at most maxBytes and stops at an empty text.
std::vector<std::pair<CString, CString>> ParseFilter(const char* filter, size_t maxBytes = 65536);
// The names of a file-name field: one plain name, or several in double quotes.
std::vector<CString> SplitNames(const CString& text);
// True when the name matches one of the ';'-separated patterns (* and ?, any case).
bool MatchesPatterns(const CString& name, const CString& patterns);
bool HasWildcard(const CString& name);
// A typed name made a full path: '\' read as '/', joined to the folder unless absolute, "." and
// ".." resolved; no other expansion.
std::string ResolveName(const std::string& folder, const CString& name);
// The selection written as the caller's buffer takes it: one path, or the folder then each name,
// each NUL-ended, then a second NUL. False (the buffer untouched) when it needs more than maxChars.
bool WriteSelection(const std::vector<std::string>& paths, bool multi, char* buffer, size_t maxChars,
                    WORD* fileOffset, WORD* extOffset, size_t* needed);
// The paths of a buffer written as above, read within maxChars.
std::vector<std::string> ReadSelection(const char* buffer, size_t maxChars);
}  // namespace commdlg
