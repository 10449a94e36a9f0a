/*
 * Builds a view from a dialog template and gives it a dialog's keyboard, focus and background
 * behaviour. CreateEx finds the template, creates the window and then its controls, and the base
 * units it stores also serve later MapDialogRect calls. OnActivateView records the focused control
 * in m_hWndFocus, and OnSetFocus hands the focus back to it.
 */
#include "platform/ui/FormView.h"

#include "platform/resource/DialogUnits.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/UiInternal.h"

IMPLEMENT_DYNAMIC(CFormView, CView)

BEGIN_MESSAGE_MAP(CFormView, CView)
    ON_WM_ERASEBKGND()
    ON_WM_SETFOCUS()
END_MESSAGE_MAP()

CFormView::CFormView(UINT nIDTemplate) : m_nIDTemplate(nIDTemplate) {}

CFormView::CFormView(LPCSTR lpszTemplateName) : m_strTemplateName(lpszTemplateName ? lpszTemplateName : "") {}

BOOL CFormView::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                       UINT nID, void* pContext)
{
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

BOOL CFormView::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                         CWnd* pParentWnd, UINT nID, LPVOID lpParam)
{
    const CResourceSet& set = CResourceSet::Instance();
    const CDialogTemplate* t = m_strTemplateName.empty() ? set.FindDialog(m_nIDTemplate) : set.FindDialog(m_strTemplateName);
    // A view that already has a window is refused too.
    if (!t || m_hWnd)
        return FALSE;
    // Set before the window exists, so that handlers running during its creation can already use
    // the units and the size.
    m_baseUnits = GetDialogBaseUnits(t->fontFace, t->fontPoints);
    m_totalSize = ::MapDialogRect(CRect(0, 0, t->rect.Width(), t->rect.Height()), m_baseUnits).Size();
    if (!CView::CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, lpParam))
        return FALSE;
    // From here on a handler may destroy the view, and with it this object: only the handle is used.
    HWND self = m_hWnd;
    ::SendMessage(self, WM_SETFONT, reinterpret_cast<WPARAM>(AfxGetDialogFont(t->fontFace, t->fontPoints)), FALSE);
    // Null here means the view was destroyed meanwhile; the result is then FALSE and no member is
    // read.
    CWnd* object = CWnd::FromHandlePermanent(self);
    return object && AfxCreateDlgControls(object, *t, m_baseUnits, nullptr);
}

void CFormView::OnInitialUpdate()
{
    UpdateData(FALSE);
    CView::OnInitialUpdate();
}

BOOL CFormView::PreTranslateMessage(MSG* pMsg)
{
    if (CView::PreTranslateMessage(pMsg))
        return TRUE;
    // TRUE means IsDialogMessage has already processed the message, so the caller must not
    // dispatch it again.
    return ::IsDialogMessage(m_hWnd, pMsg);
}

void CFormView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    // The focus stays on (or comes back to) the form's control.
    HWND focus = ::GetFocus();
    // The view itself does not count, since OnSetFocus would reject it as a target.
    if (focus && focus != m_hWnd && ui::IsDescendantOrSelf(m_hWnd, focus)) {
        m_hWndFocus = focus;
        return;
    }
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void CFormView::OnSetFocus(CWnd*)
{
    // The recorded control may be gone or moved elsewhere by now; the first tab stop then replaces
    // it.
    HWND target = m_hWndFocus;
    if (!target || !::IsWindow(target) || !ui::IsDescendantOrSelf(m_hWnd, target) || target == m_hWnd) {
        m_hWndFocus = nullptr;
        CWnd* first = GetNextDlgTabItem(nullptr);
        target = first ? first->m_hWnd : nullptr;
    }
    if (target)
        AfxFocusDialogControl(target);
}

void CFormView::MapDialogRect(LPRECT lpRect) const
{
    if (lpRect)
        *lpRect = ::MapDialogRect(CRect(*lpRect), m_baseUnits);
}

BOOL CFormView::OnEraseBkgnd(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    // Asks through the dialog colour message, so a handler can choose the background; zero selects
    // the button face colour.
    LRESULT brush = SendMessage(WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(pDC->GetSafeHdc()), reinterpret_cast<LPARAM>(m_hWnd));
    if (brush)
        pDC->FillRect(&r, reinterpret_cast<CBrush*>(brush));
    else
        pDC->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
    return TRUE;
}
