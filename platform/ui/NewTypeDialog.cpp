/*
 * Lets the user pick a document template by name. The names are listed in the order of
 * m_templates, so the chosen row number is the template's index.
 */
#include "platform/ui/NewTypeDialog.h"

#include "platform/core/StringTable.h"
#include "platform/ui/DocView.h"

CNewTypeDlg::CNewTypeDlg(std::vector<CDocTemplate*> templates, CWnd* pParentWnd)
    : m_templates(std::move(templates)), m_parent(pParentWnd)
{
}

CDocTemplate* CNewTypeDlg::Choose()
{
    std::vector<CString> names;
    for (CDocTemplate* t : m_templates) {
        CString name;
        t->GetDocString(name, DocStringIndex::fileNewName);
        names.push_back(name);
    }
    const int chosen = CChooseListDlg(AFX_IDS_NEWTYPE_TITLE, std::move(names), 0, m_parent, kTemplateId).Choose();
    // A cancelled list gives an index outside the range, hence null.
    return chosen >= 0 && chosen < static_cast<int>(m_templates.size()) ? m_templates[static_cast<size_t>(chosen)] : nullptr;
}
