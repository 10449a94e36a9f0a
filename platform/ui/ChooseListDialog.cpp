/*
 * Asks for one entry of a list with a modal dialog whose template is built in memory. Choose lays
 * out the controls and waits in DoModalIndirect; while it waits, OnInitDialog fills the list from
 * m_entries, and OnOK, also reached by a double click, puts the selected row in m_chosen. Choose
 * returns that row only when the dialog ended with IDOK.
 */
#include "platform/ui/ChooseListDialog.h"

#include "platform/core/StringTable.h"
#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/Controls.h"

BEGIN_MESSAGE_MAP(CChooseListDlg, CDialog)
    ON_CONTROL(LBN_DBLCLK, kListId, OnListDblClk)
END_MESSAGE_MAP()

CChooseListDlg::CChooseListDlg(UINT nIDTitle, std::vector<CString> entries, int initial, CWnd* pParentWnd,
                               UINT templateId)
    : CDialog(static_cast<UINT>(0), pParentWnd), m_nIDTitle(nIDTitle), m_entries(std::move(entries)),
      m_initial(initial), m_templateId(templateId)
{
}

int CChooseListDlg::Choose()
{
    CDialogTemplate t;
    t.id = m_templateId;
    AfxLoadString(m_nIDTitle, t.caption);
    t.style = DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.rect = CRect(0, 0, 200, 110);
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
    add(ControlClass::ListBox, "listbox", static_cast<int>(kListId), CString(), CRect(7, 7, 136, 103),
        LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP);
    add(ControlClass::Button, "button", IDOK, ok, CRect(143, 7, 193, 21), BS_DEFPUSHBUTTON | WS_TABSTOP);
    add(ControlClass::Button, "button", IDCANCEL, cancel, CRect(143, 24, 193, 38), BS_PUSHBUTTON | WS_TABSTOP);
    // Cleared for each run, so an index from an earlier call cannot be taken for this one's
    // answer.
    m_chosen = -1;
    return DoModalIndirect(t) == IDOK ? m_chosen : -1;
}

BOOL CChooseListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* list = GetDlgItem(static_cast<int>(kListId));
    if (!list)
        return TRUE;
    // The list is created without LBS_SORT, so rows keep the vector's order and OnOK can use a row
    // number as an index into m_entries.
    for (const CString& entry : m_entries)
        list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(entry)));
    list->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(m_initial >= 0 ? m_initial : 0));
    GotoDlgCtrl(list);
    // FALSE says the focus has been set here, so the default focus is not applied over it.
    return FALSE;
}

void CChooseListDlg::OnOK()
{
    CWnd* list = GetDlgItem(static_cast<int>(kListId));
    int sel = list ? static_cast<int>(list->SendMessage(LB_GETCURSEL)) : -1;
    // LB_GETCURSEL answers -1 without a selection, as in an empty list.
    if (sel < 0 || sel >= static_cast<int>(m_entries.size()))
        return;  // nothing chosen: the dialog stays
    m_chosen = sel;
    EndDialog(IDOK);
}
