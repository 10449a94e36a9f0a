/*
 * Thin wrappers over dialog controls and application settings that tolerate missing targets: a
 * null combo box, an absent control or absent settings are passed over, so dialogs can call them
 * without checking first.
 */
#include "ui/elementdlg/DialogHelpers.h"

#include "app/settings/PropertiesOwner.h"
#include "platform/core/StringTable.h"

namespace elementdlg {

void FillCombo(CComboBox* combo, UINT firstId, int count)
{
    if (!combo)
        return;
    // Emptied first, so a second fill replaces the items rather than adding to them.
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

// The third state of a three-state box counts as not checked, as does an absent control.
bool IsChecked(const CWnd* dialog, int id) { return dialog->GetDlgItem(id) && dialog->IsDlgButtonChecked(id) == BST_CHECKED; }

void SetChecked(CWnd* dialog, int id, bool checked)
{
    if (dialog->GetDlgItem(id))
        dialog->CheckDlgButton(id, checked ? BST_CHECKED : BST_UNCHECKED);
}

int GetSetting(int id) { return AppGetHiddenInt(id); }

void SetSetting(int id, int value)
{
    if (IPropertiesOwner* app = GetApplicationProperties())
        app->SetHiddenInt(id, value);
}

}  // namespace elementdlg
