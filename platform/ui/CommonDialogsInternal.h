// What the common dialogs' sources share.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

namespace commdlg {
// A string-table text with %1 and %2 put in.
CString FormatMessage2(UINT id, const CString& first, const CString& second);
CString Number(long long n);
// Sets what CommDlgExtendedError answers on this thread.
void SetLastError(DWORD error);
}  // namespace commdlg

class CWnd;

namespace commdlg {
// A list box or combo box of a dialog template, driven through its messages (the window of a
// template's control has no CListBox or CComboBox object).
class CItemList {
public:
    CItemList(CWnd* wnd, bool combo) : m_wnd(wnd), m_combo(combo) {}
    int AddString(LPCSTR text) const;
    int FindStringExact(int start, LPCSTR text) const;
    int SelectString(int start, LPCSTR text) const;
    int GetCurSel() const;
    int SetCurSel(int index) const;
    void ResetContent() const;
    int SetItemData(int index, DWORD_PTR data) const;
    void GetText(int index, CString& text) const;
    void GetLBText(int index, CString& text) const { GetText(index, text); }

private:
    int Msg(UINT lbMessage, UINT cbMessage, WPARAM wParam = 0, LPARAM lParam = 0) const;
    CWnd* m_wnd;
    bool m_combo;
};
}  // namespace commdlg
