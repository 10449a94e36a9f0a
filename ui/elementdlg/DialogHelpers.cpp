#include "ui/elementdlg/DialogHelpers.h"

#include "app/settings/PropertiesOwner.h"
#include "platform/core/StringTable.h"

namespace elementdlg {

void FillCombo(CComboBox* combo, UINT firstId, int count)
{
    if (!combo)
        return;
    combo->ResetContent();
    for (int i = 0; i < count; ++i)
        combo->AddString(LoadStringText(firstId + static_cast<UINT>(i)));
}

void ShowItem(const CWnd* dialog, int id, bool show)
{
    if (CWnd* w = dialog->GetDlgItem(id))
        w->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void EnableItem(const CWnd* dialog, int id, bool enable)
{
    if (CWnd* w = dialog->GetDlgItem(id))
        w->EnableWindow(enable ? TRUE : FALSE);
}

bool IsChecked(const CWnd* dialog, int id)
{
    auto* b = Item<CButton>(dialog, id);
    return b && b->GetCheck() == BST_CHECKED;
}

int GetSetting(int id) { return AppGetHiddenInt(id); }

void SetSetting(int id, int value)
{
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetHiddenInt(id, value);
}

}  // namespace elementdlg
