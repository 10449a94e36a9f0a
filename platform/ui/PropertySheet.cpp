/*
 * Shows a set of dialog pages under one tab control, with shared OK, Cancel, Apply and Help
 * buttons. DoModal() builds the sheet's template in memory; HandleSheetInit() then fills the tabs,
 * lays out the window and shows the start page. A page's window is made by ShowPage() the first
 * time the page is shown and is kept, hidden, until the sheet closes. Changing the page by tab or
 * key first asks the current page's OnKillActive(), and OK and Apply both go through
 * ExchangeAndApply(). Sheet and pages point at each other without owning, so each destructor
 * undoes the link; m_nActive is -1 while no page is shown.
 */
#include "platform/ui/PropertySheet.h"

#include "platform/core/StringTable.h"
#include "platform/resource/DialogUnits.h"
#include "platform/resource/ResourceSet.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

namespace {

constexpr int kMargin = 7;  // pixels around the tab control and the buttons
constexpr int kButtonGap = 6;

// A template name wins over the numeric id. Null when the resources have no such dialog, which
// callers must expect.
const CDialogTemplate* PageTemplate(const CPropertyPage& page)
{
    const CResourceSet& set = CResourceSet::Instance();
    return page.m_strTemplateName.empty() ? set.FindDialog(page.m_nIDTemplate) : set.FindDialog(page.m_strTemplateName);
}

// The rectangle is a placeholder: Layout() places the controls in pixels.
CControlTemplate Control(ControlClass kind, const char* cls, int id, LPCSTR text, DWORD style)
{
    CControlTemplate c;
    c.kind = kind;
    c.className = cls;
    c.id = id;
    c.text = text;
    c.rect = CRect(0, 0, 50, 14);
    c.style = WS_CHILD | WS_VISIBLE | style;
    return c;
}

// Asks the focused control itself. Push buttons and controls that want all keys keep Enter; for
// others it goes to the sheet's default button.
bool WantsEnterItself(HWND focus)
{
    auto code = static_cast<UINT>(::SendMessage(focus, WM_GETDLGCODE, VK_RETURN, 0));
    return (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_WANTALLKEYS)) != 0;
}

}  // namespace

// ---- CPropertyPage ----

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CDialog(nIDTemplate)
{
    if (nIDCaption)
        AfxLoadString(nIDCaption, m_strCaption);
}

CPropertyPage::CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption) : CDialog(lpszTemplateName)
{
    if (nIDCaption)
        AfxLoadString(nIDCaption, m_strCaption);
}

CPropertyPage::~CPropertyPage()
{
    // Takes the page out of the sheet's list, so that the sheet is not left with a dangling
    // pointer.
    if (m_pSheet)
        m_pSheet->RemovePage(this);
}

// The first of these that is there: the title in m_psp when its flag is set, the caption string,
// the caption of the page's template, an empty text.
CString CPropertyPage::GetTabText() const
{
    if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle)
        return m_psp.pszTitle;
    if (!m_strCaption.IsEmpty())
        return m_strCaption;
    const CDialogTemplate* t = PageTemplate(*this);
    return t ? t->caption : CString();
}

// Later activations refill the controls from the members. ShowPage() sets the flag whenever it
// makes the window anew, so a second DoModal() starts the same way.
BOOL CPropertyPage::OnSetActive()
{
    // OnInitDialog filled the controls when the window was made.
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

// Reads the controls into the members. FALSE, when a value is refused, keeps the page in front:
// SetActivePage(), OnTabChanging() and ExchangeAndApply() all stop on it.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply()
{
    OnOK();
    m_bModified = FALSE;
    return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// The flag is set before the sheet looks, because PageChanged() works out the Apply button from
// the flags of all pages. Clearing one page therefore leaves Apply enabled while another is still
// modified.
void CPropertyPage::SetModified(BOOL bChanged)
{
    m_bModified = bChanged;
    if (m_pSheet)
        m_pSheet->PageChanged();
}

// When the page window itself gets the focus it passes it on: to its first control, or to its last
// when Shift is held, as when tabbing backwards into the page.
void CPropertyPage::OnSetFocus(CWnd*)
{
    bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    if (CWnd* first = GetNextDlgTabItem(nullptr, back))
        AfxFocusDialogControl(first->m_hWnd);
}

BOOL CPropertyPage::PreTranslateMessage(MSG* pMsg)
{
    if (CWnd::PreTranslateMessage(pMsg))
        return TRUE;
    if (pMsg->message == WM_KEYDOWN) {
        // Esc, and Enter where the focus is no push button, belong to the sheet's buttons.
        if (pMsg->wParam == VK_ESCAPE || (pMsg->wParam == VK_RETURN && !WantsEnterItself(pMsg->hwnd)))
            return FALSE;
        // Ctrl+Tab and Ctrl+Page Up or Down change the page: the sheet's.
        bool ctrl = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
        if (ctrl && (pMsg->wParam == VK_TAB || pMsg->wParam == VK_NEXT || pMsg->wParam == VK_PRIOR))
            return FALSE;
        // Tab past the last control (Shift+Tab before the first) goes on among the sheet's.
        if (pMsg->wParam == VK_TAB) {
            bool back = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
            CWnd* focus = CWnd::GetFocus();
            // Climbs to the page's direct child, so that focus in an inner window, such as the
            // edit field of a combo box, counts as the control around it.
            while (focus && focus->GetParent() != this)
                focus = focus->GetParent();
            CWnd* next = GetNextDlgTabItem(focus, back);
            // The search wraps round, so arriving at the end where it would start means the page
            // is used up. With controls A, B and C, Tab on C finds A, which is also the first, and
            // the key is left to the sheet; Shift+Tab on A finds C in the same way.
            if (!next || next == GetNextDlgTabItem(nullptr, back))
                return FALSE;
        }
    }
    return ::IsDialogMessage(m_hWnd, pMsg);
}

// ---- CPropertySheet ----

BEGIN_MESSAGE_MAP(CPropertySheet, CDialog)
    ON_MESSAGE(WM_INITDIALOG, HandleSheetInit)
    ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
    ON_NOTIFY(TCN_SELCHANGING, AFX_IDC_TAB_CONTROL, OnTabChanging)
    ON_NOTIFY(TCN_SELCHANGE, AFX_IDC_TAB_CONTROL, OnTabChange)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) : m_nStartPage(iSelectPage)
{
    m_pParentWnd = pParentWnd;
    AfxLoadString(nIDCaption, m_strCaption);
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption ? pszCaption : ""), m_nStartPage(iSelectPage)
{
    m_pParentWnd = pParentWnd;
}

// The window goes first, while the pages are still linked. Then the back pointers are cleared,
// because a page that outlives the sheet would otherwise call RemovePage() on a destroyed object.
CPropertySheet::~CPropertySheet()
{
    if (m_hWnd)
        DestroyWindow();
    for (CPropertyPage* p : m_pages)
        p->m_pSheet = nullptr;
}

// Null and a page already in the sheet are ignored. The pointer is stored as it is, so the page
// must live until it is removed or the sheet is gone. With the sheet open its tab goes last and
// the layout is redone, since the new page may be larger than the others.
void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (!pPage || GetPageIndex(pPage) >= 0)
        return;
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
    if (m_tab.m_hWnd) {
        m_tab.InsertItem(GetPageCount() - 1, pPage->GetTabText());
        Layout();
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage) { RemovePage(GetPageIndex(pPage)); }

void CPropertySheet::RemovePage(int nPage)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return;
    CPropertyPage* page = m_pages[static_cast<size_t>(nPage)];
    bool wasActive = nPage == m_nActive;
    m_pages.erase(m_pages.begin() + nPage);
    // The link is cut before the window is destroyed, so a SetModified() made while the page
    // closes no longer reaches the sheet.
    page->m_pSheet = nullptr;
    if (page->m_hWnd)
        page->DestroyWindow();
    if (!m_tab.m_hWnd)
        return;
    m_tab.DeleteItem(nPage);
    // Pages after the removed one move down: with page 3 active, removing page 1 makes it page 2.
    if (nPage < m_nActive)
        --m_nActive;
    if (wasActive) {
        // ShowPage() must not take the page that slid into this index for the old one. The next
        // page is shown, or the last when there is none: of three pages, removing the active page
        // 2 shows min(2, 1) = 1. The removed page is not asked by OnKillActive().
        m_nActive = -1;
        if (GetPageCount() > 0)
            ShowPage(std::min(nPage, GetPageCount() - 1));
    }
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const
{
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Without a window this is the page the sheet will open with. DoModal() stores the last active
// page there when it ends, so the answer still holds after closing.
int CPropertySheet::GetActiveIndex() const { return m_hWnd ? m_nActive : static_cast<int>(m_nStartPage); }

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(GetActiveIndex()); }

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) { return SetActivePage(GetPageIndex(pPage)); }

// Before the sheet is open this just records the start page. Afterwards the current page may
// refuse to be left, which answers FALSE and changes nothing; choosing the page already active
// succeeds without checking its values.
BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    if (!m_hWnd) {
        m_nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    if (nPage == m_nActive)
        return TRUE;
    if (CPropertyPage* cur = GetPage(m_nActive); cur && cur->m_hWnd && !cur->OnKillActive())
        return FALSE;
    return ShowPage(nPage);
}

void CPropertySheet::SetTitle(LPCSTR lpszText, UINT)
{
    m_strCaption = lpszText ? lpszText : "";
    if (m_hWnd)
        SetWindowText(m_strCaption);
}

CTabCtrl* CPropertySheet::GetTabControl() const
{
    return m_tab.m_hWnd ? const_cast<CTabCtrl*>(&m_tab) : nullptr;
}

void CPropertySheet::PressButton(int nButton)
{
    UINT id = nButton == PSBTN_OK ? IDOK : nButton == PSBTN_CANCEL ? IDCANCEL : nButton == PSBTN_APPLYNOW ? ID_APPLY_NOW : 0;
    if (!id || !m_hWnd)
        return;
    CWnd* button = GetDlgItem(static_cast<int>(id));
    // A disabled button can't be pressed, but a missing one still can: with PSH_NOAPPLYNOW there
    // is no Apply button, yet PSBTN_APPLYNOW posts the command.
    if (button && !button->IsWindowEnabled())
        return;
    // Posted rather than sent, so the command runs after the caller has returned and a page may
    // press OK from its own handler.
    PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button ? button->m_hWnd : nullptr));
}

BOOL CPropertySheet::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && (::GetKeyState(VK_CONTROL) & 0x8000) && m_tab.m_hWnd && GetPageCount() > 1) {
        int step = 0;
        if (pMsg->wParam == VK_TAB)
            step = (::GetKeyState(VK_SHIFT) & 0x8000) ? -1 : 1;
        else if (pMsg->wParam == VK_NEXT)
            step = 1;
        else if (pMsg->wParam == VK_PRIOR)
            step = -1;
        if (step) {
            int n = GetPageCount();
            // Adding n keeps the remainder from going negative: of three pages, one step back from
            // page 0 gives (0 - 1 + 3) % 3 = 2. The key is used up even when the current page
            // refuses to be left.
            SetActivePage((m_nActive + step + n) % n);
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(pMsg);
}

// Answers -1 without showing anything when the sheet is already open or has no pages. The sheet
// can be run again afterwards, since the state of the run is reset at both ends.
INT_PTR CPropertySheet::DoModal()
{
    if (m_hWnd || m_pages.empty())
        return -1;
    // The sheet's template: the first page's font, the tab control and the buttons; the layout
    // is made in pixels once the pages' sizes are known.
    CDialogTemplate t;
    if (const CDialogTemplate* first = PageTemplate(*m_pages.front())) {
        t.fontFace = first->fontFace;
        t.fontPoints = first->fontPoints;
    }
    t.caption = m_psh.pszCaption ? CString(m_psh.pszCaption) : m_strCaption;
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER;
    t.rect = CRect(0, 0, 200, 150);
    t.controls.push_back(Control(ControlClass::Other, WC_TABCONTROL, static_cast<int>(AFX_IDC_TAB_CONTROL), "", WS_TABSTOP));
    t.controls.push_back(Control(ControlClass::Button, "button", IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP));
    t.controls.push_back(Control(ControlClass::Button, "button", IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP));
    // Starts disabled; PageChanged() enables it once a page with a window calls SetModified().
    if (!(m_psh.dwFlags & PSH_NOAPPLYNOW))
        t.controls.push_back(Control(ControlClass::Button, "button", static_cast<int>(ID_APPLY_NOW), "&Apply",
                                     BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED));
    if (m_psh.dwFlags & PSH_HASHELP)
        t.controls.push_back(Control(ControlClass::Button, "button", static_cast<int>(IDHELP), "&Help", BS_PUSHBUTTON | WS_TABSTOP));
    InitCommonControls();
    // A run that was cancelled may have left flags set, which would enable Apply too early in this
    // one.
    for (CPropertyPage* p : m_pages)
        p->m_bModified = FALSE;
    m_nActive = -1;
    INT_PTR result = DoModalIndirect(t);
    // The page windows went with the sheet; the pages keep their values.
    if (m_tab.m_hWnd)
        m_tab.UnsubclassWindow();
    // A null handle is how AddPage(), RemovePage(), Layout() and GetTabControl() know that the
    // sheet is closed.
    m_tab.m_hWnd = nullptr;
    if (m_nActive >= 0)
        m_nStartPage = static_cast<UINT>(m_nActive);
    m_nActive = -1;
    return result;
}

// The order matters: Layout() measures with the tab control and sets m_pageRect, which ShowPage()
// needs to place the page. The answer is FALSE throughout, so that the dialog code doesn't move
// the focus set here.
LRESULT CPropertySheet::HandleSheetInit(WPARAM, LPARAM)
{
    m_tab.SubclassDlgItem(AFX_IDC_TAB_CONTROL, this);
    for (int i = 0; i < GetPageCount(); ++i)
        m_tab.InsertItem(i, m_pages[static_cast<size_t>(i)]->GetTabText());
    Layout();
    // A start page out of range becomes page 0, and page 0 is also tried when the start page can't
    // be made.
    int start = m_nStartPage < m_pages.size() ? static_cast<int>(m_nStartPage) : 0;
    if (!ShowPage(start) && start != 0)
        ShowPage(0);
    // Making the page runs its own initialisation, which may already have closed the sheet.
    if (!IsWindow(m_hWnd))
        return FALSE;
    // The focus starts in the page, unless OnInitDialog placed it.
    HWND self = m_hWnd;
    if (!OnInitDialog() || !IsWindow(self))
        return FALSE;
    if (CPropertyPage* page = GetPage(m_nActive); page && page->m_hWnd)
        if (CWnd* first = page->GetNextDlgTabItem(nullptr))
            AfxFocusDialogControl(first->m_hWnd);
    return FALSE;
}

BOOL CPropertySheet::OnInitDialog() { return CDialog::OnInitDialog(); }

// Sizes the sheet to its pages, working from the templates so that pages without a window count as
// well.
bool CPropertySheet::Layout()
{
    if (!m_tab.m_hWnd)
        return false;
    CSize pageSize(0, 0);
    for (CPropertyPage* p : m_pages)
        if (const CDialogTemplate* t = PageTemplate(*p)) {
            CRect r = ::MapDialogRect(CRect(0, 0, t->rect.Width(), t->rect.Height()), GetDialogBaseUnits(t->fontFace, t->fontPoints));
            // Width and height are taken separately: pages of 200 x 100 and 150 x 180 pixels give
            // an area of 200 x 180.
            pageSize.cx = std::max(pageSize.cx, r.Width());
            pageSize.cy = std::max(pageSize.cy, r.Height());
        }
    CRect tab(0, 0, pageSize.cx, pageSize.cy);
    // Grows the display area to the whole tab control around it. Once that is moved to the margin,
    // the opposite call below gives the display area in its final place.
    m_tab.AdjustRect(TRUE, &tab);
    tab.OffsetRect(kMargin - tab.left, kMargin - tab.top);
    m_pageRect = tab;
    m_tab.AdjustRect(FALSE, &m_pageRect);
    m_tab.MoveWindow(&tab);
    CRect button(0, 0, 50, 14);
    MapDialogRect(&button);
    int x = tab.right;
    int y = tab.bottom + kMargin;
    // Placed from the right edge leftwards, so they read OK, Cancel, Apply, Help. A button that
    // was not made is skipped and leaves no gap.
    for (UINT id : {static_cast<UINT>(IDHELP), ID_APPLY_NOW, static_cast<UINT>(IDCANCEL), static_cast<UINT>(IDOK)}) {
        CWnd* b = GetDlgItem(static_cast<int>(id));
        if (!b)
            continue;
        b->MoveWindow(x - button.Width(), y, button.Width(), button.Height());
        x -= button.Width() + kButtonGap;
    }
    // The window grows or shrinks around its centre to the client size the layout needs.
    CRect client;
    GetClientRect(&client);
    CRect window;
    GetWindowRect(&window);
    // The difference between the client size needed and the present one, negative to shrink. Half
    // of it shifts the corner: growing by 40 pixels moves the left edge 20 to the left.
    int dx = tab.right + kMargin - client.Width();
    int dy = y + button.Height() + kMargin - client.Height();
    if (dx || dy)
        MoveWindow(window.left - dx / 2, window.top - dy / 2, window.Width() + dx, window.Height() + dy);
    // The shown page follows the new area at once; hidden ones are moved by ShowPage() when their
    // turn comes.
    if (CPropertyPage* page = GetPage(m_nActive); page && page->m_hWnd)
        page->MoveWindow(&m_pageRect);
    return true;
}

// Makes the page's window if needed and swaps it with the active one. The old page is not asked
// here, so callers that must respect its values call OnKillActive() first. On false m_nActive is
// unchanged.
bool CPropertySheet::ShowPage(int nPage)
{
    CPropertyPage* page = GetPage(nPage);
    if (!page)
        return false;
    HWND self = m_hWnd;
    if (!page->m_hWnd) {
        const CDialogTemplate* found = PageTemplate(*page);
        if (!found)
            return false;
        // A child of the sheet at the display area's corner, without the frame of a dialog.
        CDialogTemplate t = *found;
        // WS_VISIBLE is removed so that the page appears only after it is placed and filled.
        // DS_CONTROL lets Tab move between the page's controls and the sheet's.
        t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DISABLED | WS_VISIBLE | DS_MODALFRAME | DS_CENTER)) |
                  WS_CHILD | DS_CONTROL | WS_TABSTOP;
        t.rect = CRect(0, 0, t.rect.Width(), t.rect.Height());
        page->m_bFirstSetActive = true;
        // The page's initialisation may close the sheet, so the sheet's window is checked by the
        // handle saved before.
        if (!page->CreateIndirect(t, this) || !IsWindow(self))
            return false;
        // Above the tab control, whose display area it covers, and first in the tab order.
        page->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    CPropertyPage* old = GetPage(m_nActive);
    m_nActive = nPage;
    if (m_tab.GetCurSel() != nPage)
        m_tab.SetCurSel(nPage);
    page->MoveWindow(&m_pageRect);
    page->OnSetActive();
    if (old && old != page && old->m_hWnd)
        old->ShowWindow(SW_HIDE);
    if (page->m_hWnd)
        page->ShowWindow(SW_SHOW);
    return true;
}

void CPropertySheet::OnTabChanging(NMHDR*, LRESULT* pResult)
{
    // TRUE tells the tab control to stay on the present tab.
    CPropertyPage* cur = GetPage(m_nActive);
    *pResult = cur && cur->m_hWnd && !cur->OnKillActive() ? TRUE : FALSE;
}

void CPropertySheet::OnTabChange(NMHDR*, LRESULT*)
{
    int want = m_tab.GetCurSel();
    // The control has already moved its selection by now. When the page can't be shown, the
    // selection goes back to the page still in front.
    if (!ShowPage(want))
        m_tab.SetCurSel(m_nActive);
}

// Works in two passes so that nothing is applied until the values of all opened pages have been
// accepted. A page that fails is brought to the front. If an OnApply() refuses in the second pass,
// pages before it have already been applied.
bool CPropertySheet::ExchangeAndApply()
{
    if (CPropertyPage* cur = GetPage(m_nActive); cur && cur->m_hWnd && !cur->OnKillActive())
        return false;
    // Pages that never had a window are left alone: their members are what they were given.
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = m_pages[static_cast<size_t>(i)];
        if (i != m_nActive && p->m_hWnd && !p->UpdateData(TRUE)) {
            ShowPage(i);
            return false;
        }
    }
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = m_pages[static_cast<size_t>(i)];
        if (p->m_hWnd && !p->OnApply()) {
            if (i != m_nActive)
                ShowPage(i);
            return false;
        }
    }
    PageChanged();
    return true;
}

// The sheet closes only when all pages agree, and the handle is checked because a page's OnApply()
// may have closed it already.
void CPropertySheet::OnOK()
{
    HWND self = m_hWnd;
    if (!ExchangeAndApply() || !IsWindow(self))
        return;
    EndDialog(IDOK);
}

void CPropertySheet::OnApplyNow() { ExchangeAndApply(); }

void CPropertySheet::OnCancel()
{
    // Only the active page can refuse the cancel. After that, each page that has a window gets
    // OnReset(), hidden ones included.
    if (CPropertyPage* cur = GetPage(m_nActive); cur && cur->m_hWnd && !cur->OnQueryCancel())
        return;
    for (CPropertyPage* p : m_pages)
        if (p->m_hWnd)
            p->OnReset();
    EndDialog(IDCANCEL);
}

// Recomputes the Apply button from all pages, so callers need not say which one changed. Pages
// without a window don't count, and a sheet without the button is left as it is.
void CPropertySheet::PageChanged()
{
    if (!m_hWnd)
        return;
    bool any = std::any_of(m_pages.begin(), m_pages.end(), [](const CPropertyPage* p) { return p->m_hWnd && p->m_bModified; });
    if (CWnd* apply = GetDlgItem(static_cast<int>(ID_APPLY_NOW)))
        apply->EnableWindow(any);
}
