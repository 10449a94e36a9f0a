// The bracketing dialog (template 190): one owner-drawn row per staff of a part showing its
// bracket, grand-staff and barline groups, buttons that set and clear groups on the selected rows,
// the correction that keeps groups consistent, and the barline rebuilds. It edits a copy of the
// flags and writes them to the part's bracketing only when it closes with OK.
#pragma once

#include "app/bracketing/PartBracketing.h"

#include "platform/ui/Dialog.h"

#include <vector>

class CDC;

constexpr UINT IDD_BRACKETING = 190;
constexpr int kBracketList = 1120;
constexpr int kBracketSet = 1024;
constexpr int kBraceSet = 1025;
constexpr int kClearSelectedStaves = 1026;
constexpr int kBarlineSet = 1027;
constexpr int kBarlineClearAll = 1028;
constexpr int kBracketClear = 1029;
constexpr int kBraceClear = 1030;
constexpr int kGroupsCorrection = 1040;
constexpr int kBreakByBrackets = 1041;
constexpr int kBreakByStaff = 1042;
constexpr int kBracketRowHeight = 24;

namespace bracketing {

using Flags = std::vector<DWORD>;

// A bracket or grand-staff group over the rows (ascending): one row gets all three bits; several
// get the start on the first, the end on the last and membership on all.
void SetGroup(Flags& flags, const std::vector<int>& rows, DWORD member, DWORD start, DWORD end);
// A barline group over the rows (ascending).
void SetBarlineGroup(Flags& flags, const std::vector<int>& rows);
void ClearBits(Flags& flags, const std::vector<int>& rows, DWORD bits);
// Walks the bracket and grand-staff groups: checking stops at the first staff in error, repairing
// fixes each one and goes on. The (last) staff in error, or -1.
int CorrectGroups(Flags& flags, bool repair);
// The barline bits rebuilt: broken where the bracket or grand-staff grouping changes or a group
// starts; or each staff its own barline.
void BreakBarlinesByBrackets(Flags& flags);
void BreakBarlinesByStaff(Flags& flags);
// Starts and ends added around the barline members after a barline group was set.
void CompleteBarlineGroups(Flags& flags);
// One list row: background, the three group columns, the staff's number and name.
void DrawRow(CDC& dc, const CRect& row, DWORD flags, int number, const CString& name, bool selected);

}  // namespace bracketing

class CBracketDlg : public CDialog {
public:
    CBracketDlg(CPartBracketing& data, CWnd* pParent = nullptr);

    const bracketing::Flags& Flags() const { return m_flags; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
    DECLARE_MESSAGE_MAP()

private:
    std::vector<int> SelectedRows() const;
    bool Checked(int id) const;
    void AfterCommand(bool onSelection, bool barlineSet);
    void UpdateButtons();
    void Repaint();

    CPartBracketing& m_data;
    bracketing::Flags m_flags;
};
