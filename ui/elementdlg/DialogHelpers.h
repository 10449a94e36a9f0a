// Small helpers shared by the element property dialogs: filling a list from consecutive string
// ids, reaching typed controls, and the application's hidden settings that hold their defaults.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"

#include <memory>
#include <vector>

// A dialog whose template controls are reached as typed control objects: the first Control<T>(id)
// attaches an object of that type to the control and keeps it while the dialog lives.
class CElementDialog : public CDialog {
public:
    using CDialog::CDialog;

    // The control of this id as a T; null without such a control or when it is attached as
    // another type.
    template <class T> T* Control(int id)
    {
        CWnd* w = GetDlgItem(id);
        if (!w)
            return nullptr;
        if (auto* typed = dynamic_cast<T*>(w))
            return typed;
        if (CWnd::FromHandlePermanent(w->GetSafeHwnd()))
            return nullptr;
        auto control = std::make_unique<T>();
        if (!control->SubclassDlgItem(static_cast<UINT>(id), this))
            return nullptr;
        T* raw = control.get();
        m_controls.push_back(std::move(control));
        return raw;
    }

private:
    std::vector<std::unique_ptr<CWnd>> m_controls;
};

namespace elementdlg {

// Empties the combo box and adds the texts of the string ids first .. first + count - 1.
void FillCombo(CComboBox* combo, UINT firstId, int count);

// Shows or hides, and enables or disables, one control; a missing control is ignored.
void ShowItem(const CWnd* dialog, int id, bool show);
void EnableItem(const CWnd* dialog, int id, bool enable);
bool IsChecked(const CWnd* dialog, int id);
void SetChecked(CWnd* dialog, int id, bool checked);

// The application's hidden integer settings (defaults of new elements); 0 and nothing written
// while the application has no settings.
int GetSetting(int id);
void SetSetting(int id, int value);

}  // namespace elementdlg
