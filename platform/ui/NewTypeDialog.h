// The dialog File New shows when several document templates could make the document: a list of
// their file-new names, OK and Cancel.
#pragma once

#include "platform/ui/ChooseListDialog.h"

#include <vector>

class CDocTemplate;

class CNewTypeDlg {
public:
    // The ids of the list and of the dialog's template, for tests and scripted answers.
    static constexpr UINT kListId = CChooseListDlg::kListId;
    static constexpr UINT kTemplateId = 0x3001;

    explicit CNewTypeDlg(std::vector<CDocTemplate*> templates, CWnd* pParentWnd = nullptr);
    // The template chosen, or null when cancelled.
    CDocTemplate* Choose();

private:
    std::vector<CDocTemplate*> m_templates;
    CWnd* m_parent;
};
