/*
 * Edits the staves' group flags in an owner-drawn list whose rows stand for the staves. The dialog
 * works on m_flags, a copy taken from CPartBracketing; a button changes the bits of the selected
 * rows, then AfterCommand repairs the groups, redoes the barlines as the check boxes ask and
 * repaints. The functions in the bracketing namespace that change flags know nothing of windows
 * and work on the flag vector alone. OnOK writes the copy back only when CorrectGroups reports no
 * error.
 */
#include "app/dialogs/BracketDlg.h"

#include "platform/core/MessageBox.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"
#include "res/strings/StringIds.h"

#include <algorithm>

namespace bracketing {

namespace {

constexpr DWORD kBarlineBits = GROUP_BARLINE_MEMBER | GROUP_BARLINE_BEGIN | GROUP_BARLINE_LAST;
constexpr DWORD kAllGroupBits = 0x777;
constexpr int kMaxSelectedRows = 100;

struct Grouping {
    DWORD member, start, end;
};
constexpr Grouping kBracket{GROUP_BRACKET_MEMBER, GROUP_BRACKET_BEGIN, GROUP_BRACKET_LAST};
constexpr Grouping kBrace{GROUP_BRACE_MEMBER, GROUP_BRACE_BEGIN, GROUP_BRACE_END};

// One staff's step of the walk for one grouping; false when the staff is in error.
bool WalkStaff(Flags& flags, size_t i, const Grouping& g, bool& open, bool repair)
{
    // The variable open carries from staff to staff whether a group is still running. Each
    // grouping needs its own, and the staves must be walked from the top down.
    const DWORD bits = flags[i] & (g.member | g.start | g.end);
    bool ok = true;
    if (bits == g.member) {
        if (!open) {
            ok = false;
            if (repair) {
                // A member with no running group above it is repaired into the start of one.
                flags[i] |= g.start;
                open = true;
            }
        }
    } else if (bits == (g.member | g.start)) {
        if (open) {
            ok = false;
            // The running group is ended on the staff above, and open stays true for the one
            // starting here: 0x30, 0x30, 0x50 becomes 0x70, 0x30, 0x50.
            if (repair && i > 0)
                flags[i - 1] |= g.end;
        } else {
            open = true;
        }
    } else if (bits == (g.member | g.end)) {
        if (open) {
            open = false;
        } else {
            ok = false;
            if (repair) {
                flags[i] |= g.start;
                open = true;
            }
        }
    } else if (open) {
        // This staff is outside the grouping or a group of its own, so the running group must end
        // on the staff above: 0x30, 0x00 becomes 0x70, 0x00.
        ok = false;
        if (repair) {
            if (i > 0)
                flags[i - 1] |= g.end;
            open = false;
        }
    }
    return ok;
}

}  // namespace

void SetGroup(Flags& flags, const std::vector<int>& rows, DWORD member, DWORD start, DWORD end)
{
    // The position in rows, not the staff index, decides the marks, so rows must be valid and
    // ascending, as SelectedRows delivers them. Rows 1, 2, 3 without flags get 0x30, 0x10, 0x50
    // for a bracket, and a single row 0x70. Old marks that would split the new group are cleared.
    // Staves between selected rows are not touched, and an empty list changes nothing.
    for (size_t k = 0; k < rows.size(); ++k) {
        DWORD& f = flags[static_cast<size_t>(rows[k])];
        if (rows.size() == 1)
            f |= member | start | end;
        else if (k == 0)
            f = (f & ~end) | member | start;
        else if (k + 1 == rows.size())
            f = (f & ~start) | member | end;
        else
            f = (f & ~(start | end)) | member;
    }
}

void SetBarlineGroup(Flags& flags, const std::vector<int>& rows)
{
    // Same pattern as SetGroup on the barline bits: three rows get 3, 1, 5 and a single one 7.
    for (size_t k = 0; k < rows.size(); ++k) {
        DWORD& f = flags[static_cast<size_t>(rows[k])];
        if (rows.size() == 1)
            f |= kBarlineBits;
        else if (k == 0)
            f = (f & ~GROUP_BARLINE_LAST) | GROUP_BARLINE_MEMBER | GROUP_BARLINE_BEGIN;
        else if (k + 1 == rows.size())
            f = (f & ~GROUP_BARLINE_BEGIN) | GROUP_BARLINE_MEMBER | GROUP_BARLINE_LAST;
        else
            f = (f & ~(GROUP_BARLINE_BEGIN | GROUP_BARLINE_LAST)) | GROUP_BARLINE_MEMBER;
    }
}

void ClearBits(Flags& flags, const std::vector<int>& rows, DWORD bits)
{
    // Only the given rows change. A neighbour may keep a group that now lacks its start or end,
    // which is left to CorrectGroups.
    for (int r : rows)
        flags[static_cast<size_t>(r)] &= ~bits;
}

int CorrectGroups(Flags& flags, bool repair)
{
    // With repair the walk covers all staves and answers the last one that was in error; without
    // it, it stops at the first and changes nothing. The answer is -1 when no error is found.
    bool bracketOpen = false;
    bool braceOpen = false;
    int last = -1;
    for (size_t i = 0; i < flags.size(); ++i) {
        bool ok = WalkStaff(flags, i, kBracket, bracketOpen, repair);
        // WalkStaff stands before "&& ok" so that it runs even when the bracket step failed;
        // otherwise braceOpen would fall behind the staves.
        ok = WalkStaff(flags, i, kBrace, braceOpen, repair) && ok;
        DWORD& f = flags[i];
        // A bracket starting or ending inside a grand staff starts or ends it too.
        if ((f & GROUP_BRACKET_BEGIN) && (f & GROUP_BRACE_MEMBER) && !(f & GROUP_BRACE_BEGIN)) {
            ok = false;
            if (repair)
                f |= GROUP_BRACE_BEGIN;
        }
        if ((f & GROUP_BRACKET_LAST) && (f & GROUP_BRACE_MEMBER) && !(f & GROUP_BRACE_END)) {
            ok = false;
            if (repair)
                f |= GROUP_BRACE_END;
        }
        if (!ok) {
            last = static_cast<int>(i);
            if (!repair)
                return last;
        }
    }
    return last;
}

void BreakBarlinesByBrackets(Flags& flags)
{
    // Rebuilds the barline groups from the brackets and braces, dropping the old ones. Flags 0x30,
    // 0x50, 0x00 become 0x33, 0x55, 0x07. Neighbouring staves outside any bracket or brace have
    // equal membership, so they share one barline group.
    DWORD previous = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        DWORD& f = flags[i];
        const DWORD g = f & (GROUP_BRACKET_MEMBER | GROUP_BRACE_MEMBER);
        // Membership alone can't separate two brackets that touch, so a begin mark also starts a
        // new barline group.
        if (i == 0 || g != previous || (f & (GROUP_BRACKET_BEGIN | GROUP_BRACE_BEGIN))) {
            if (i > 0)
                flags[i - 1] |= GROUP_BARLINE_LAST;
            // The end bit is cleared here and set later, when the next group starts or after the
            // loop for the last staff.
            f = (f & ~kBarlineBits) | GROUP_BARLINE_MEMBER | GROUP_BARLINE_BEGIN;
        } else {
            f = (f & ~kBarlineBits) | GROUP_BARLINE_MEMBER;
        }
        previous = g;
    }
    if (!flags.empty())
        flags.back() |= GROUP_BARLINE_LAST;
}

void BreakBarlinesByStaff(Flags& flags)
{
    // Member, begin and end together make each staff a barline group of its own.
    for (DWORD& f : flags)
        f |= kBarlineBits;
}

void CompleteBarlineGroups(Flags& flags)
{
    // Fits the other staves around a group set by hand. With five staves, 0, 3, 5, 0, 0 becomes 7,
    // 3, 5, 3, 5: the staff above the new group is closed off, and the two below form a group of
    // their own. It works top down because each staff reads the marks already settled above it.
    for (size_t i = 0; i < flags.size(); ++i) {
        DWORD& f = flags[i];
        const DWORD prev = i > 0 ? flags[i - 1] : 0;
        const bool prevMember = (prev & GROUP_BARLINE_MEMBER) != 0;
        switch (f & kBarlineBits) {
        case 2:
        case 4:
        case 6:
            break;
        case 3:
        case 7:
            // A group starts here, so the one above must end.
            if (i > 0 && prevMember)
                flags[i - 1] |= GROUP_BARLINE_LAST;
            break;
        default:  // 0, 1, 5
            f |= GROUP_BARLINE_MEMBER;
            // Joins the group above while that is still running; otherwise starts a new one.
            if (!(prevMember && !(prev & GROUP_BARLINE_LAST)))
                f |= GROUP_BARLINE_BEGIN;
            break;
        }
    }
    if (!flags.empty() && (flags.back() & GROUP_BARLINE_MEMBER))
        flags.back() |= GROUP_BARLINE_LAST;
}

namespace {

// One group column of a row by its 3-bit code: 1 runs through, 3 starts, 5 ends, 7 stands alone.
void DrawColumn(CDC& dc, const CRect& row, const CRect& column, DWORD code, COLORREF fill)
{
    // Edges where the group goes on are stretched to the row's edge, so the pieces in neighbouring
    // rows meet without a gap. Any other code draws nothing.
    CRect area = column;
    switch (code) {
    case 1: area.top = row.top; area.bottom = row.bottom; break;
    case 3: area.bottom = row.bottom; break;
    case 5: area.top = row.top; break;
    case 7: break;
    default: return;
    }
    dc.FillSolidRect(&area, fill);
    // A filled rectangle leaves out its right and bottom edge, so the outline moves in by one
    // pixel to lie on the fill.
    const int right = area.right - 1;
    const int bottom = area.bottom - 1;
    switch (code) {
    case 1:
        dc.MoveTo(area.left, area.top);
        dc.LineTo(area.left, area.bottom);
        dc.MoveTo(right, area.top);
        dc.LineTo(right, area.bottom);
        break;
    case 3:  // open at the bottom
        dc.MoveTo(right, area.bottom);
        dc.LineTo(right, area.top);
        dc.LineTo(area.left, area.top);
        dc.LineTo(area.left, area.bottom);
        break;
    case 5:  // open at the top
        dc.MoveTo(area.left, area.top);
        dc.LineTo(area.left, bottom);
        dc.LineTo(right, bottom);
        // LineTo leaves out its end point, so the line aims one pixel above the top.
        dc.LineTo(right, area.top - 1);
        break;
    default:
        dc.MoveTo(area.left, area.top);
        dc.LineTo(right, area.top);
        dc.LineTo(right, bottom);
        dc.LineTo(area.left, bottom);
        dc.LineTo(area.left, area.top);
        break;
    }
}

}  // namespace

void DrawRow(CDC& dc, const CRect& row, DWORD flags, int number, const CString& name, bool selected)
{
    const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
    dc.FillSolidRect(&row, selected ? highlight : ::GetSysColor(COLOR_WINDOW));
    CRect bracket = row;
    bracket.DeflateRect(8, 2);
    bracket.right -= 6;
    // Shifting brings each grouping's member, begin and end bits down to 1, 2 and 4, the codes
    // DrawColumn expects: 0x30 gives 3, a start.
    DrawColumn(dc, row, bracket, (flags >> 4) & 7, selected ? highlight : RGB(255, 255, 0));
    CRect brace = row;
    // Larger insets than the bracket's place the brace inside it, so it is drawn second.
    brace.DeflateRect(12, 5);
    brace.right -= 6;
    DrawColumn(dc, row, brace, (flags >> 8) & 7, RGB(0, 255, 0));
    CRect barline = row;
    barline.DeflateRect(6, 2);
    // A strip three pixels wide, to the right of the bracket and brace columns.
    barline.left = barline.right - 3;
    DrawColumn(dc, row, barline, flags & 7, RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    CString text;
    text.Format("%d", number);
    // Numbers end at x = 32 and names start at x = 40, both from the row's left edge. The previous
    // alignment is put back at the end.
    const UINT align = dc.SetTextAlign(TA_RIGHT | TA_TOP);
    dc.TextOut(row.left + 32, row.top + 6, text);
    dc.SetTextAlign(TA_LEFT | TA_TOP);
    dc.TextOut(row.left + 40, row.top + 6, name);
    dc.SetTextAlign(align);
}

}  // namespace bracketing

// ---- CBracketDlg ----

BEGIN_MESSAGE_MAP(CBracketDlg, CDialog)
    ON_WM_DRAWITEM()
    ON_WM_MEASUREITEM()
END_MESSAGE_MAP()

CBracketDlg::CBracketDlg(CPartBracketing& data, CWnd* pParent) : CDialog(IDD_BRACKETING, pParent), m_data(data)
{
    // A copy, so cancelling leaves m_data as it was.
    for (int i = 0; i < data.GetCount(); ++i)
        m_flags.push_back(data.GetFlags(i));
}

BOOL CBracketDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CheckDlgButton(kGroupsCorrection, BST_CHECKED);
    if (CWnd* list = GetDlgItem(kBracketList)) {
        // Set here as well as in OnMeasureItem, because Windows asks for the height of
        // fixed-height rows while the list is being created, before the dialog is initialised.
        list->SendMessage(LB_SETITEMHEIGHT, 0, kBracketRowHeight);
        // Row numbers serve as indexes into m_flags, so the list must keep the order in which the
        // names are added.
        for (int i = 0; i < m_data.GetCount(); ++i)
            list->SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_data.GetStaffName(i).GetString()));
    }
    UpdateButtons();
    return TRUE;
}

void CBracketDlg::OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT item)
{
    if (nIDCtl == kBracketList && item)
        item->itemHeight = kBracketRowHeight;
}

void CBracketDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT item)
{
    // An empty list that has the focus sends an itemID of -1; as an unsigned value it fails the
    // size test.
    if (nIDCtl != kBracketList || !item || item->itemID >= m_flags.size())
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    const int index = static_cast<int>(item->itemID);
    bracketing::DrawRow(*dc, CRect(item->rcItem), m_flags[item->itemID], index + 1, m_data.GetStaffName(index),
                        (item->itemState & ODS_SELECTED) != 0);
}

std::vector<int> CBracketDlg::SelectedRows() const
{
    std::vector<int> rows(100);
    CWnd* list = GetDlgItem(kBracketList);
    // Reads at most as many rows as the buffer holds, 100. LB_ERR is negative and becomes an empty
    // selection below.
    const int n = list ? static_cast<int>(list->SendMessage(LB_GETSELITEMS, rows.size(), reinterpret_cast<LPARAM>(rows.data()))) : 0;
    rows.resize(static_cast<size_t>(std::max(n, 0)));
    // SetGroup and SetBarlineGroup take the first and last entry as the ends of the group, so the
    // order matters.
    std::sort(rows.begin(), rows.end());
    std::erase_if(rows, [&](int r) { return r < 0 || r >= static_cast<int>(m_flags.size()); });
    return rows;
}

bool CBracketDlg::Checked(int id) const { return IsDlgButtonChecked(id) == BST_CHECKED; }

BOOL CBracketDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    using namespace bracketing;
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const std::vector<int> rows = SelectedRows();
    switch (id) {
    case kBracketList:
        if (code == LBN_SELCHANGE)
            UpdateButtons();
        return CDialog::OnCommand(wParam, lParam);
    case kBracketSet:
        SetGroup(m_flags, rows, GROUP_BRACKET_MEMBER, GROUP_BRACKET_BEGIN, GROUP_BRACKET_LAST);
        AfterCommand(true, false);
        return TRUE;
    case kBraceSet:
        SetGroup(m_flags, rows, GROUP_BRACE_MEMBER, GROUP_BRACE_BEGIN, GROUP_BRACE_END);
        AfterCommand(true, false);
        return TRUE;
    case kBarlineSet:
        SetBarlineGroup(m_flags, rows);
        AfterCommand(true, true);
        return TRUE;
    case kBracketClear:
        ClearBits(m_flags, rows, 0x70);
        AfterCommand(true, false);
        return TRUE;
    case kBraceClear:
        ClearBits(m_flags, rows, 0x700);
        AfterCommand(true, false);
        return TRUE;
    case kClearSelectedStaves:
        ClearBits(m_flags, rows, 0x777);
        AfterCommand(true, false);
        return TRUE;
    case kBarlineClearAll:
        for (DWORD& f : m_flags)
            f &= ~static_cast<DWORD>(7);
        AfterCommand(false, false);
        return TRUE;
    case kGroupsCorrection:
        // Ticking the box repairs the groups at once; clearing it changes no flags.
        if (code == BN_CLICKED && Checked(kGroupsCorrection)) {
            CorrectGroups(m_flags, true);
            Repaint();
        }
        return TRUE;
    case kBreakByBrackets:
    case kBreakByStaff:
        if (code == BN_CLICKED) {
            if (Checked(id)) {
                // The two break modes exclude each other. CheckDlgButton sends no BN_CLICKED, so
                // this doesn't come back here.
                CheckDlgButton(id == kBreakByBrackets ? kBreakByStaff : kBreakByBrackets, BST_UNCHECKED);
                if (id == kBreakByBrackets)
                    BreakBarlinesByBrackets(m_flags);
                else
                    BreakBarlinesByStaff(m_flags);
                Repaint();
            }
            // Runs after clearing a box too: the barlines then stay as they are, but can be edited
            // again.
            UpdateButtons();
        }
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CBracketDlg::AfterCommand(bool onSelection, bool barlineSet)
{
    using namespace bracketing;
    // The repair comes first because BreakBarlinesByBrackets derives the barlines from the bracket
    // and brace marks. CompleteBarlineGroups runs only when no break mode is on, as either mode
    // rewrites all barline bits anyway.
    if (onSelection && Checked(kGroupsCorrection))
        CorrectGroups(m_flags, true);
    if (Checked(kBreakByBrackets))
        BreakBarlinesByBrackets(m_flags);
    else if (Checked(kBreakByStaff))
        BreakBarlinesByStaff(m_flags);
    else if (barlineSet)
        CompleteBarlineGroups(m_flags);
    Repaint();
}

void CBracketDlg::UpdateButtons()
{
    const bool selection = !SelectedRows().empty();
    // While a break mode is on, AfterCommand would overwrite barlines set by hand, so both barline
    // buttons are disabled.
    const bool rebuilt = Checked(kBreakByBrackets) || Checked(kBreakByStaff);
    for (int id : {kBracketSet, kBracketClear, kBraceSet, kBraceClear, kClearSelectedStaves})
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(selection);
    if (CWnd* w = GetDlgItem(kBarlineSet))
        w->EnableWindow(selection && !rebuilt);
    if (CWnd* w = GetDlgItem(kBarlineClearAll))
        w->EnableWindow(!rebuilt);
}

void CBracketDlg::Repaint()
{
    if (CWnd* list = GetDlgItem(kBracketList))
        list->Invalidate();
}

// Closes only with consistent groups; otherwise the staff in error is selected and named.
void CBracketDlg::OnOK()
{
    // Checked without repair, so faulty groups are reported to the user and not silently changed.
    bracketing::Flags check = m_flags;
    const int error = bracketing::CorrectGroups(check, false);
    if (error < 0) {
        for (int i = 0; i < static_cast<int>(m_flags.size()); ++i)
            m_data.SetFlags(i, m_flags[static_cast<size_t>(i)]);
        CDialog::OnOK();
        return;
    }
    if (CWnd* list = GetDlgItem(kBracketList)) {
        // An index of -1 clears the whole selection before the faulty row is selected.
        list->SendMessage(LB_SETSEL, FALSE, -1);
        list->SendMessage(LB_SETSEL, TRUE, error);
    }
    // Selecting by message sends no LBN_SELCHANGE, so the buttons must be updated by hand.
    UpdateButtons();
    CString format;
    format.LoadString(IDS_BRACKETING_ERROR);
    CString number;
    // Counted from 1, like the number DrawRow paints in the row.
    number.Format("%d", error + 1);
    format.Replace("%1", number);
    format.Replace("%2", m_data.GetStaffName(error));
    // Retry leaves the dialog open with its edits; Cancel closes it without writing them back.
    if (AfxMessageBox(format.GetString(), MB_RETRYCANCEL | MB_ICONERROR) == IDCANCEL)
        CDialog::OnCancel();
}
