// CFormView: a view whose client area holds the controls of a dialog template (created the way a
// dialog creates them, with the template's font), the dialog keyboard and data exchange through
// UpdateData (OnInitialUpdate fills the controls).
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/DocView.h"

#include <string>

class CFormView : public CView {
    DECLARE_DYNAMIC(CFormView)
public:
    explicit CFormView(UINT nIDTemplate);
    explicit CFormView(LPCSTR lpszTemplateName);

    using CWnd::CreateEx;
    BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                UINT nID, void* pContext = nullptr) override;
    // Creates the view, then the template's controls; FALSE when the template is missing.
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr) override;

    void OnInitialUpdate() override;
    void OnDraw(CDC*) override {}
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    // Dialog units to pixels with the template's base units.
    void MapDialogRect(LPRECT lpRect) const;
    CSize GetBaseUnits() const { return m_baseUnits; }
    // The size the template asks for, in pixels.
    CSize GetTotalSize() const { return m_totalSize; }

    UINT m_nIDHelp = 0;

protected:
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnSetFocus(CWnd* pOldWnd);
    DECLARE_MESSAGE_MAP()

private:
    UINT m_nIDTemplate = 0;
    std::string m_strTemplateName;
    CSize m_baseUnits{6, 13};
    CSize m_totalSize{0, 0};
    HWND m_hWndFocus = nullptr;  // the control that had the focus when the view lost it
};
