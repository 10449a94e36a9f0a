// What the MIDI dialog tests do to a dialog's controls as the user would: type into an edit (one
// undoable change), move the focus, click a spin's arrow, scroll a bar, pick list entries with the
// notification the control sends (the control's window in lParam), and read texts and selections.
#pragma once

#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinThread.h"

#include <string>
#include <vector>

namespace mididlgtest {

inline CString Text(CDialog& dlg, int id)
{
    CString text;
    dlg.GetDlgItem(id)->GetWindowText(text);
    return text;
}

// Replaces the whole text of an edit the way typing over a selection does: one change the edit
// can undo, notified with EN_CHANGE.
inline void Type(CDialog& dlg, int id, const char* text)
{
    CWnd* edit = dlg.GetDlgItem(id);
    edit->SendMessage(EM_SETSEL, 0, -1);
    edit->SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text));
    AfxPumpPending();
}

inline void Focus(CDialog& dlg, int id)
{
    dlg.GetDlgItem(id)->SetFocus();
    AfxPumpPending();
}

// The whole text of the edit is selected.
inline bool AllSelected(CDialog& dlg, int id)
{
    DWORD start = 0;
    DWORD end = 0;
    CWnd* edit = dlg.GetDlgItem(id);
    edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    CString text;
    edit->GetWindowText(text);
    return start == 0 && static_cast<int>(end) == text.GetLength();
}

// Clicks the upper (up) or lower (down) arrow of a spin.
inline void ClickSpin(display::CHeadlessDisplay& display, CDialog& dlg, int id, bool up)
{
    CRect r;
    dlg.GetDlgItem(id)->GetWindowRect(&r);
    const CPoint at(r.CenterPoint().x, up ? r.top + r.Height() / 4 : r.bottom - 1 - r.Height() / 4);
    display.InjectButton(at, display::Button::Left, true);
    AfxPumpPending();
    display.InjectButton(at, display::Button::Left, false);
    AfxPumpPending();
}

// The scroll message a horizontal scroll bar control sends its dialog.
inline void Scroll(CDialog& dlg, int id, UINT code, int pos = 0)
{
    dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
}

// A control's notification to the dialog, as the control sends it.
inline void Notify(CDialog& dlg, int id, UINT code)
{
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
    AfxPumpPending();
}

// A button clicked: checked state toggled by the button, BN_CLICKED to the dialog.
inline void ClickButton(CDialog& dlg, int id)
{
    dlg.GetDlgItem(id)->SendMessage(BM_CLICK);
    AfxPumpPending();
}

inline bool Checked(CDialog& dlg, int id) { return dlg.IsDlgButtonChecked(id) == BST_CHECKED; }
inline bool Enabled(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
inline bool Shown(CDialog& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }
inline bool Focused(CDialog& dlg, int id) { return CWnd::GetFocus() && CWnd::GetFocus()->GetSafeHwnd() == dlg.GetDlgItem(id)->GetSafeHwnd(); }

inline int ComboSelection(CDialog& dlg, int id) { return static_cast<int>(dlg.GetDlgItem(id)->SendMessage(CB_GETCURSEL)); }

inline std::vector<std::string> ComboItems(CDialog& dlg, int id)
{
    std::vector<std::string> items;
    CWnd* combo = dlg.GetDlgItem(id);
    const int count = static_cast<int>(combo->SendMessage(CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        char buffer[256] = {};
        combo->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        items.emplace_back(buffer);
    }
    return items;
}

inline void ChooseCombo(CDialog& dlg, int id, int index)
{
    dlg.GetDlgItem(id)->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index));
    Notify(dlg, id, CBN_SELCHANGE);
}

inline std::vector<std::string> ListItems(CDialog& dlg, int id)
{
    std::vector<std::string> items;
    CWnd* list = dlg.GetDlgItem(id);
    const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        char buffer[256] = {};
        list->SendMessage(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
        items.emplace_back(buffer);
    }
    return items;
}

// The selected entries of a multiple-selection list, in order.
inline std::vector<int> ListSelection(CDialog& dlg, int id)
{
    std::vector<int> selected;
    CWnd* list = dlg.GetDlgItem(id);
    const int count = static_cast<int>(list->SendMessage(LB_GETCOUNT));
    for (int i = 0; i < count; ++i)
        if (list->SendMessage(LB_GETSEL, static_cast<WPARAM>(i)) > 0)
            selected.push_back(i);
    return selected;
}

// Selects (or deselects) one entry of a multiple-selection list as a click does, notified.
inline void SelectListEntry(CDialog& dlg, int id, int index, bool on)
{
    dlg.GetDlgItem(id)->SendMessage(LB_SETSEL, on ? TRUE : FALSE, index);
    Notify(dlg, id, LBN_SELCHANGE);
}

}  // namespace mididlgtest
