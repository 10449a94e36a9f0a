// Dialogs made from the templates of the resource set (platform/resource): the template's dialog units
// become pixels through its font's base units; the controls are created in template order, which is
// the tab and z order.
//
// DoModal disables the owner (the parent given, else the active window, else the main window), runs
// the layer's modal loop until EndDialog and answers the end code; modal dialogs nest, and an outer
// EndDialog takes effect once the inner dialogs have returned. Create makes a modeless dialog.
//
// The dialog keyboard (IsDialogMessage, run from PreTranslateMessage): Tab and Shift+Tab move over the
// WS_TABSTOP controls, arrows move inside a WS_GROUP group (and check an auto radio button), Enter
// clicks the focused push button or the default one, Esc sends IDCANCEL, Alt+letter (or the letter
// where the focus takes no characters) goes to the control whose text marks it with &.
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/ui/Controls.h"

#include <string>

struct CDialogTemplate;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;

// One message through the dialog keyboard of hDlg; TRUE when the keyboard used it.
BOOL IsDialogMessage(HWND hDlg, LPMSG lpMsg);

#define ON_WM_CTLCOLOR()                                                                                   \
    KANTOREL_WM(WM_CTLCOLORMSGBOX, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(                  \
        CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), CTLCOLOR_MSGBOX));) \
    KANTOREL_WM(WM_CTLCOLOREDIT, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(                    \
        CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), CTLCOLOR_EDIT));) \
    KANTOREL_WM(WM_CTLCOLORLISTBOX, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(                 \
        CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), CTLCOLOR_LISTBOX));) \
    KANTOREL_WM(WM_CTLCOLORBTN, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(                     \
        CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), CTLCOLOR_BTN));) \
    KANTOREL_WM(WM_CTLCOLORDLG, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(                     \
        CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), CTLCOLOR_DLG));) \
    KANTOREL_WM(WM_CTLCOLORSCROLLBAR, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(               \
        CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), CTLCOLOR_SCROLLBAR));) \
    KANTOREL_WM(WM_CTLCOLORSTATIC, c_.result = reinterpret_cast<LRESULT>(p_->OnCtlColor(                  \
        CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)), CTLCOLOR_STATIC));)

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // The end code given to EndDialog; -1 when the template is missing or the dialog died.
    virtual INT_PTR DoModal();
    // DoModal with a template made in code.
    INT_PTR DoModalIndirect(const CDialogTemplate& dialogTemplate);
    using CWnd::Create;
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    BOOL Create(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    BOOL CreateIndirect(const CDialogTemplate& dialogTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void GotoDlgCtrl(CWnd* pWndCtrl);
    void SetDefID(UINT nID);
    // Dialog units to pixels with this dialog's base units.
    void MapDialogRect(LPRECT lpRect) const;
    CSize GetBaseUnits() const { return m_baseUnits; }

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    std::string m_strTemplateName;
    CWnd* m_pParentWnd = nullptr;

protected:
    LRESULT HandleInitDialog(WPARAM, LPARAM);
    LRESULT HandleGetDefId(WPARAM, LPARAM);
    LRESULT HandleSetDefId(WPARAM, LPARAM);
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnClose();
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized);
    void HandleOK() { OnOK(); }
    void HandleCancel() { OnCancel(); }
    DECLARE_MESSAGE_MAP()

private:
    const CDialogTemplate* FindTemplate() const;

    CSize m_baseUnits{6, 13};
    UINT m_defId = IDOK;
    bool m_modal = false;
    bool m_endedEarly = false;  // EndDialog ran before the modal loop started
};

// The font of a dialog template's face and size (one object per face and size, kept while the program
// runs); the standard dialog faces are drawn with the stock interface face.
CFont* AfxGetDialogFont(const std::string& face, int points);
// Creates a template's controls in pWnd (a dialog or a form view) in template order, which becomes
// the tab order, each given the template's font (WM_SETFONT); pDefId receives the id of a default
// push button. FALSE when pWnd's window died meanwhile.
BOOL AfxCreateDlgControls(CWnd* pWnd, const CDialogTemplate& t, CSize baseUnits, UINT* pDefId = nullptr);

// Gives the control the focus as the dialog keyboard does (an edit's text is selected).
void AfxFocusDialogControl(HWND hCtrl);
