// A dialog of two single-line edits, a multi-line one and OK and Cancel, built in code, for the
// keyboard focus tests on the headless and the X11 displays.
#pragma once

#include "platform/resource/ResourceTemplates.h"
#include "platform/ui/Dialog.h"

#include <functional>
#include <utility>

namespace dialogtest {

constexpr int IDC_FIRST = 2001;
constexpr int IDC_SECOND = 2002;
constexpr int IDC_NOTES = 2003;
constexpr UINT WM_RUN_TWO_FIELDS_SCRIPT = WM_USER + 60;

inline CControlTemplate TemplateControl(ControlClass kind, int id, const char* text, CRect rect, DWORD style)
{
    CControlTemplate c;
    c.kind = kind;
    c.id = id;
    c.text = text;
    c.rect = rect;
    c.style = WS_CHILD | WS_VISIBLE | style;
    return c;
}

// A label (no tab stop), two single-line edits, a multi-line one and the two buttons.
inline CDialogTemplate TwoFieldsTemplate()
{
    CDialogTemplate t;
    t.caption = "Two fields";
    t.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.rect = CRect(0, 0, 200, 110);
    t.controls.push_back(TemplateControl(ControlClass::Static, -1, "&Name:", CRect(7, 9, 47, 17), 0));
    t.controls.push_back(TemplateControl(ControlClass::Edit, IDC_FIRST, "", CRect(50, 7, 190, 19), ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP));
    t.controls.push_back(TemplateControl(ControlClass::Edit, IDC_SECOND, "", CRect(50, 24, 190, 36), ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP));
    t.controls.push_back(TemplateControl(ControlClass::Edit, IDC_NOTES, "", CRect(50, 41, 190, 71),
                                 ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_BORDER | WS_TABSTOP));
    t.controls.push_back(TemplateControl(ControlClass::Button, IDOK, "OK", CRect(84, 88, 134, 102), BS_DEFPUSHBUTTON | WS_TABSTOP));
    t.controls.push_back(TemplateControl(ControlClass::Button, IDCANCEL, "Cancel", CRect(140, 88, 190, 102), BS_PUSHBUTTON | WS_TABSTOP));
    return t;
}

// The dialog: its initialisation may focus a control itself (and answer FALSE, as dialogs that
// choose their control do); a script runs inside the modal loop once the dialog is up.
class CTwoFieldsDlg : public CDialog {
public:
    int focusInInit = 0;
    std::function<void(CTwoFieldsDlg&)> script;
    CString first, second, notes;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        PostMessage(WM_RUN_TWO_FIELDS_SCRIPT);
        if (!focusInInit)
            return TRUE;
        GetDlgItem(focusInInit)->SetFocus();
        return FALSE;
    }
    void OnOK() override
    {
        GetDlgItemText(IDC_FIRST, first);
        GetDlgItemText(IDC_SECOND, second);
        GetDlgItemText(IDC_NOTES, notes);
        CDialog::OnOK();
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != WM_RUN_TWO_FIELDS_SCRIPT)
            return CDialog::WindowProc(message, wParam, lParam);
        auto s = std::move(script);
        if (s)
            s(*this);
        return 0;
    }
};

}  // namespace dialogtest
