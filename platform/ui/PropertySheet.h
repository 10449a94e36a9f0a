// Property sheets: a modal dialog with a tab control over pages made from dialog templates, and OK,
// Cancel and Apply below.
//
// A page's window is made the first time its tab is chosen and kept, hidden, while another page is
// shown, until the sheet closes; a page that never had a window keeps its member values untouched.
// Leaving a page asks it with OnKillActive (FALSE keeps it shown); showing one calls OnSetActive.
// OK and Apply first exchange the data of every page that has a window (a page whose values do not
// validate is shown and the sheet stays), then call OnApply of each; OK then ends the sheet with
// IDOK. Cancel asks the shown page with OnQueryCancel, then calls OnReset of every page that has a
// window and ends with IDCANCEL. Enter and Esc inside a page act on the sheet's buttons.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"

#include <vector>

// The sheet's child windows.
constexpr UINT AFX_IDC_TAB_CONTROL = 0x3020;
constexpr UINT ID_APPLY_NOW = 0x3021;
constexpr UINT IDHELP = 9;

constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_HASHELP = 0x00000200;
constexpr DWORD PSP_USETITLE = 0x00000008;
constexpr DWORD PSP_HASHELP = 0x00000020;

// PressButton's buttons.
constexpr int PSBTN_OK = 1;
constexpr int PSBTN_CANCEL = 2;
constexpr int PSBTN_APPLYNOW = 3;

struct PROPSHEETHEADER {
    DWORD dwSize = sizeof(PROPSHEETHEADER);
    DWORD dwFlags = 0;
    HWND hwndParent = nullptr;
    LPCSTR pszCaption = nullptr;
    UINT nPages = 0;
    UINT nStartPage = 0;
};

struct PROPSHEETPAGE {
    DWORD dwSize = sizeof(PROPSHEETPAGE);
    DWORD dwFlags = 0;
    LPCSTR pszTitle = nullptr;  // the tab's text with PSP_USETITLE
};

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    CPropertyPage();
    // nIDCaption: a string-table id for the tab's text (0: the template's caption).
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption = 0);
    // Leaves its sheet (a sheet's member pages go before the sheet itself).
    ~CPropertyPage() override;

    // The default takes the members into the controls (not the first time: OnInitDialog did).
    virtual BOOL OnSetActive();
    // The default takes the controls into the members; FALSE when a value does not validate.
    virtual BOOL OnKillActive();
    // OK or Apply: the default calls OnOK and clears the modified flag.
    virtual BOOL OnApply();
    // Cancel: the default calls OnCancel.
    virtual void OnReset();
    // FALSE keeps the sheet open on Cancel.
    virtual BOOL OnQueryCancel() { return TRUE; }
    // Called by OnApply and OnReset; a page does not end the sheet.
    void OnOK() override {}
    void OnCancel() override {}

    // The page's changes enable the sheet's Apply button until they are applied.
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bModified; }
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The text of the page's tab.
    CString GetTabText() const;
    // The sheet the page is in, or null.
    CPropertySheet* GetSheet() const { return m_pSheet; }

    PROPSHEETPAGE m_psp;

protected:
    friend class CPropertySheet;
    // The page itself given the focus (Tab from the sheet) hands it to its first control, or its
    // last when Shift is down.
    void OnSetFocus(CWnd* pOldWnd);
    DECLARE_MESSAGE_MAP()
    CString m_strCaption;
    CPropertySheet* m_pSheet = nullptr;
    bool m_bFirstSetActive = true;
    BOOL m_bModified = FALSE;
};

// A CDialog that builds its own window: the template is made from its pages'.
class CPropertySheet : public CDialog {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    // The sheet keeps a plain pointer; the caller keeps the page alive while the sheet uses it.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const;
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    // Shows the page (asking the page shown now to let go); FALSE when refused or out of range.
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);
    void SetTitle(LPCSTR lpszText, UINT nStyle = 0);
    CTabCtrl* GetTabControl() const;
    // Clicks OK, Cancel or Apply (posted, as a user's click).
    void PressButton(int nButton);

    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    // Ctrl+Tab and Ctrl+Page Down show the next page, with Shift or Page Up the previous one.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    PROPSHEETHEADER m_psh;

protected:
    friend class CPropertyPage;
    LRESULT HandleSheetInit(WPARAM, LPARAM);
    void OnOK() override;
    void OnCancel() override;
    void OnApplyNow();
    void OnTabChanging(NMHDR* pNMHDR, LRESULT* pResult);
    void OnTabChange(NMHDR* pNMHDR, LRESULT* pResult);
    void PageChanged();
    DECLARE_MESSAGE_MAP()

private:
    bool Layout();
    bool ShowPage(int nPage);
    // Every page with a window takes its controls into its members and applies; FALSE when one
    // refused (it is shown then).
    bool ExchangeAndApply();

    CString m_strCaption;
    std::vector<CPropertyPage*> m_pages;
    int m_nActive = -1;
    UINT m_nStartPage = 0;
    CTabCtrl m_tab;
    CRect m_pageRect;  // where pages go, client coordinates
};
