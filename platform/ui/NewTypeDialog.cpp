#include "platform/ui/NewTypeDialog.h"

#include "platform/core/StringTable.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/DocView.h"

BEGIN_MESSAGE_MAP(CNewTypeDlg, CDialog)
    ON_CONTROL(LBN_DBLCLK, kListId, OnListDblClk)
END_MESSAGE_MAP()

CNewTypeDlg::CNewTypeDlg(std::vector<CDocTemplate*> templates, CWnd* pParentWnd)
    : CDialog(static_cast<UINT>(0), pParentWnd), m_templates(std::move(templates))
{
}

CDocTemplate* CNewTypeDlg::Choose()
{
    CDialogTemplate t;
    t.id = kTemplateId;
    AfxLoadString(AFX_IDS_NEWTYPE_TITLE, t.caption);
    t.style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.rect = CRect(0, 0, 180, 84);
    auto add = [&t](ControlClass kind, const char* className, int id, const CString& text, CRect rect, DWORD style) {
        CControlTemplate c;
        c.kind = kind;
        c.className = className;
        c.id = id;
        c.text = text;
        c.rect = rect;
        c.style = WS_CHILD | WS_VISIBLE | style;
        t.controls.push_back(c);
    };
    CString ok, cancel;
    AfxLoadString(AFX_IDS_BOX_OK, ok);
    AfxLoadString(AFX_IDS_BOX_CANCEL, cancel);
    add(ControlClass::ListBox, "listbox", static_cast<int>(kListId), CString(), CRect(7, 7, 116, 77),
        LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
    add(ControlClass::Button, "button", IDOK, ok, CRect(123, 7, 173, 21), BS_DEFPUSHBUTTON | WS_TABSTOP);
    add(ControlClass::Button, "button", IDCANCEL, cancel, CRect(123, 24, 173, 38), BS_PUSHBUTTON | WS_TABSTOP);
    m_chosen = nullptr;
    return DoModalIndirect(t) == IDOK ? m_chosen : nullptr;
}

BOOL CNewTypeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* list = GetDlgItem(static_cast<int>(kListId));
    if (!list)
        return TRUE;
    for (CDocTemplate* t : m_templates) {
        CString name;
        t->GetDocString(name, DocStringIndex::fileNewName);
        list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
    }
    list->SendMessage(LB_SETCURSEL, 0);
    GotoDlgCtrl(list);
    return FALSE;
}

void CNewTypeDlg::OnOK()
{
    CWnd* list = GetDlgItem(static_cast<int>(kListId));
    int sel = list ? static_cast<int>(list->SendMessage(LB_GETCURSEL)) : -1;
    if (sel < 0 || sel >= static_cast<int>(m_templates.size()))
        return;  // nothing chosen: the dialog stays
    m_chosen = m_templates[static_cast<size_t>(sel)];
    EndDialog(IDOK);
}
