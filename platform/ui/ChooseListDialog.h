// A dialog that asks for one entry of a list: a title, the list, OK and Cancel. Enter or a double
// click takes the selected entry.
#pragma once

#include "platform/ui/Dialog.h"

#include <vector>

class CChooseListDlg : public CDialog {
public:
    // The ids of the list and of the dialog's template, for tests and scripted answers.
    static constexpr UINT kListId = 0x3000;
    static constexpr UINT kTemplateId = 0x3002;

    CChooseListDlg(UINT nIDTitle, std::vector<CString> entries, int initial, CWnd* pParentWnd = nullptr,
                   UINT templateId = kTemplateId);
    // The index of the entry chosen, or -1 when cancelled.
    int Choose();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnListDblClk() { OnOK(); }
    DECLARE_MESSAGE_MAP()

private:
    UINT m_nIDTitle;
    std::vector<CString> m_entries;
    int m_initial;
    UINT m_templateId;
    int m_chosen = -1;
};
