// The dialog File New shows when several document templates could make the document: a list of
// their file-new names, OK and Cancel.
#pragma once

#include "platform/ui/Dialog.h"

#include <vector>

class CDocTemplate;

class CNewTypeDlg : public CDialog {
public:
    // The ids of the list and of the dialog's template, for tests and scripted answers.
    static constexpr UINT kListId = 0x3000;
    static constexpr UINT kTemplateId = 0x3001;

    explicit CNewTypeDlg(std::vector<CDocTemplate*> templates, CWnd* pParentWnd = nullptr);
    // The template chosen, or null when cancelled.
    CDocTemplate* Choose();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnListDblClk() { OnOK(); }
    DECLARE_MESSAGE_MAP()

private:
    std::vector<CDocTemplate*> m_templates;
    CDocTemplate* m_chosen = nullptr;
};
