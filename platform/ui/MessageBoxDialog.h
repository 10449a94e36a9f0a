// The message box as a dialog of the layer: the text, an icon mark, and the buttons of the box's
// type with its default button. Enter takes the default button (or the focused one), a letter the
// button it marks, Esc answers Cancel where the box has a Cancel button (OK for an OK-only box).
#pragma once

#include "platform/core/MessageBox.h"
#include "platform/ui/Dialog.h"

#include <vector>

class CMessageBoxDialog : public CDialog {
    DECLARE_DYNAMIC(CMessageBoxDialog)
public:
    CMessageBoxDialog(const CString& text, const CString& caption, UINT type, CWnd* pParentWnd = nullptr);
    INT_PTR DoModal() override;

    // The answers of the type's buttons, left to right.
    static std::vector<int> ButtonsOf(UINT type);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CString m_text;
    CString m_caption;
    UINT m_type;
};

// Makes CMessageBoxService show its boxes as layer dialogs (on the calling thread, or on the main
// window's thread for a call from elsewhere); AfxRemoveMessageBoxDialog restores the headless mode.
void AfxInstallMessageBoxDialog();
void AfxRemoveMessageBoxDialog();
