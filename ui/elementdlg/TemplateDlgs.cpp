/*
 * Fills a list with template names when a dialog opens and hands back a single name when OK closes
 * it. The two base dialogs work the controls and get the names through the virtual LoadNames,
 * which each derived dialog answers by loading its own store and passing it to NamesOf. No
 * template is applied or written here.
 */
#include "ui/elementdlg/TemplateDlgs.h"

namespace {

template <class Store> std::vector<std::string> NamesOf(const Store& store)
{
    std::vector<std::string> names;
    for (const auto& entry : store.Templates())
        names.push_back(entry.first);
    return names;
}

}  // namespace

CLoadTemplateDlg::CLoadTemplateDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

BOOL CLoadTemplateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* list = Control<CComboBox>(kList)) {
        list->ResetContent();
        const std::vector<std::string> names = LoadNames();
        for (const std::string& name : names)
            list->AddString(name.c_str());
        // Selects the first name in store order. It is looked up by its text because the list
        // sorts, so its row need not be 0.
        if (!names.empty())
            list->SetCurSel(list->FindStringExact(-1, names.front().c_str()));
    }
    return TRUE;
}

void CLoadTemplateDlg::OnOK()
{
    // Emptied first, so that OK without a selection still closes the dialog but returns an empty
    // choice.
    m_strChoice.Empty();
    if (auto* list = Control<CComboBox>(kList); list && list->GetCurSel() >= 0)
        list->GetLBText(list->GetCurSel(), m_strChoice);
    EndDialog(IDOK);
}

CSaveTemplateDlg::CSaveTemplateDlg(CWnd* pParentWnd) : CElementDialog(IDD, pParentWnd) {}

BOOL CSaveTemplateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (auto* list = Control<CComboBox>(kName)) {
        list->ResetContent();
        for (const std::string& name : LoadNames())
            list->AddString(name.c_str());
    }
    return TRUE;
}

void CSaveTemplateDlg::OnOK()
{
    CString text;
    GetDlgItemText(kName, text);
    text.Trim();
    if (text.IsEmpty())
        return;
    m_strName = text;
    EndDialog(IDOK);
}

std::vector<std::string> CCustTabLoadTemplateDlg::LoadNames()
{
    m_store.LoadTabTemplates();
    return NamesOf(m_store);
}

std::vector<std::string> CCustTabSaveTemplateDlg::LoadNames()
{
    m_store.LoadTabTemplates();
    return NamesOf(m_store);
}

std::vector<std::string> CDrumSetLoadTemplateDlg::LoadNames()
{
    m_store.LoadDrumSetTemplates();
    return NamesOf(m_store);
}

std::vector<std::string> CDrumSetSaveTemplateDlg::LoadNames()
{
    m_store.LoadDrumSetTemplates();
    return NamesOf(m_store);
}
