// Small helpers shared by the element property dialogs: filling a list from consecutive string
// ids, reaching typed controls, and the application's hidden settings that hold their defaults.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/Dialog.h"

namespace elementdlg {

// Empties the combo box and adds the texts of the string ids first .. first + count - 1.
void FillCombo(CComboBox* combo, UINT firstId, int count);

template <class T> T* Item(const CWnd* dialog, int id) { return dynamic_cast<T*>(dialog->GetDlgItem(id)); }

// Shows or hides, and enables or disables, one control; a missing control is ignored.
void ShowItem(const CWnd* dialog, int id, bool show);
void EnableItem(const CWnd* dialog, int id, bool enable);
bool IsChecked(const CWnd* dialog, int id);

// The application's hidden integer settings (defaults of new elements); 0 and nothing written
// while the application has no settings.
int GetSetting(int id);
void SetSetting(int id, int value);

}  // namespace elementdlg
