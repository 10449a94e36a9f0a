/*
 * Edits the spacing of the staves on one page line and shows each change in the score at once.
 * LoadCurrent opens a transaction and fills the controls; a change in an edit, typed or made
 * through a spin, leads to ApplySpacing, which cancels the preview and writes the full set of
 * values again. Ending the transaction keeps the values, cancelling takes them back. A click in
 * the list opens an edit over the cell through BeginRowEdit, and CommitRowEdit closes it. Change
 * handlers do nothing until m_initialised is set or while m_writing is true.
 */
#include "ui/linedlg/SpacingDlg.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/DataExchange.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreEditController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CQSNSpacingDlg, CEMFPrevNextDialog)

BEGIN_MESSAGE_MAP(CQSNSpacingDlg, CEMFPrevNextDialog)
    ON_BN_CLICKED(CEMFPrevNextDialog::kApply, OnApply)
    ON_WM_LBUTTONDOWN()
    ON_CONTROL_RANGE(EN_CHANGE, CQSNSpacingDlg::kAboveEdit, CQSNSpacingDlg::kDistanceEdit, OnRowValueChange)
    ON_CONTROL_RANGE(EN_CHANGE, CQSNSpacingDlg::kLineSpacingEdit, CQSNSpacingDlg::kOffsetEdit, OnLineValueChange)
    ON_NOTIFY_RANGE(UDN_DELTAPOS, CQSNSpacingDlg::kAboveSpin, CQSNSpacingDlg::kOffsetSpin, OnSpinDelta)
END_MESSAGE_MAP()

namespace {

// Each spin with its buddy edit, the scale it holds the value at and its range.
struct SpinInfo {
    int spin;
    int edit;
    int scale;
    int lower;
    int upper;
};

// SetSpinPositions pairs these entries with its values by position, so the order must be the same
// in both. The range applies to the scaled number: 1 to 1000 at scale 10 means 0.1 to 100.0 in the
// edit.
constexpr SpinInfo kSpins[] = {
    {CQSNSpacingDlg::kAboveSpin, CQSNSpacingDlg::kAboveEdit, 10, 1, 1000},
    {CQSNSpacingDlg::kBelowSpin, CQSNSpacingDlg::kBelowEdit, 10, 1, 1000},
    {CQSNSpacingDlg::kDistanceSpin, CQSNSpacingDlg::kDistanceEdit, 100, 1, 1000},
    {CQSNSpacingDlg::kLineSpacingSpin, CQSNSpacingDlg::kLineSpacingEdit, 10, 1, 100},
    {CQSNSpacingDlg::kOffsetSpin, CQSNSpacingDlg::kOffsetEdit, 1, -3200, 3200},
};

const SpinInfo* SpinOf(int id)
{
    for (const SpinInfo& s : kSpins)
        if (s.spin == id) return &s;
    return nullptr;
}

// Six stops for six fields: the last stop is the right edge of the sixth field, which BeginRowEdit
// uses to size the edit.
constexpr int kSpacingTabStops[] = {15, 66, 94, 143, 200, 255};

bool Metric() { return AppGetInt(PROP_PAGE_UNITS) != 0; }

double RoundHalfUp(double value, int decimals)
{
    // Halves go up for negative values too: 2.25 becomes 2.3 at one decimal, and -0.5 becomes 0 at
    // none.
    const double scale = std::pow(10.0, decimals);
    return std::floor(value * scale + 0.5) / scale;
}

// The text as the edit shows it for the spin's scale.
CString FormatForSpin(const SpinInfo& s, int position)
{
    CString text;
    if (s.scale == 1)
        text.Format("%.0lf", static_cast<double>(position));
    else if (s.scale == 100)
        text.Format("%.02f", position / 100.0);
    else
        text.Format("%.1lf", position / 10.0);
    return text;
}

}  // namespace

CQSNSpacingDlg::CQSNSpacingDlg(CWnd* pParent) : CEMFPrevNextDialog(IDD, pParent) {}

void CQSNSpacingDlg::SetSpinBuddy(int spin, int edit)
{
    CWnd* buddy = GetDlgItem(edit);
    SendDlgItemMessage(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr));
}

// With the page units option nonzero, 360 units show as 1, otherwise 914.4 do. So 720 units read
// 2.0 or, rounded to one decimal, 0.8.
double CQSNSpacingDlg::ToDisplay(int units, int decimals)
{
    const double value = Metric() ? units / 360.0 : units * 10.0 / 9144.0;
    return RoundHalfUp(value, decimals);
}

int CQSNSpacingDlg::ToUnits(double display)
{
    const double units = Metric() ? display * 360.0 : display * 9144.0 / 10.0;
    // The cast drops the fraction, so a rounded display value need not lead back to the same
    // units: 0.8 at 914.4 gives 731, not 720. The clamp keeps the cast within the range of int.
    return static_cast<int>(std::clamp(units, -2147483647.0, 2147483647.0));
}

void CQSNSpacingDlg::DoDataExchange(CDataExchange* pDX)
{
    CEMFPrevNextDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
    DDX_CBIndex(pDX, kScope, m_scope);
}

BOOL CQSNSpacingDlg::OnInitDialog()
{
    CEMFPrevNextDialog::OnInitDialog();
    m_list.ResetContent();
    int stops[std::size(kSpacingTabStops)];
    std::copy(std::begin(kSpacingTabStops), std::end(kSpacingTabStops), stops);
    m_list.SetTabStops(static_cast<int>(std::size(stops)), stops);
    m_list.SetOptions(CScrollListBox::kRowColorsWin | CScrollListBox::kNoDisabledHighlight | CScrollListBox::kEllipsis |
                      CScrollListBox::kGreyOnlyWhenBoth);
    m_list.SetBackgroundColor(COLOR_BTNFACE);
    m_list.SetLeftGap(6);
    FillComboById(kScope, {"This system to the end", "Whole part"});
    SetComboSelById(kScope, m_scope);
    FillRows();
    for (const SpinInfo& s : kSpins)
        if (GetDlgItem(s.spin)) {
            SendDlgItemMessage(s.spin, UDM_SETRANGE32, static_cast<WPARAM>(s.lower), s.upper);
            SetSpinBuddy(s.spin, s.edit);
        }
    // The transaction must be known before LoadCurrent begins it, and the spin ranges before it
    // sets the positions. m_initialised comes last, so change notices during the setup do not
    // reach the score.
    m_pTransaction = m_pController ? m_pController->GetTransaction() : nullptr;
    LoadCurrent();
    m_initialised = 1;
    return TRUE;
}

CPageLine* CQSNSpacingDlg::CurrentLine()
{
    if (!m_pController || !m_pController->EnsureValid()) return nullptr;
    return m_pController->GetPageLine();
}

// Starts the action that later edits go into. Parameter 0 of the first system gives the line
// spacing and parameter 4 the offset; without a line both keep their former values. The row values
// are left to BeginRowEdit.
void CQSNSpacingDlg::LoadCurrent()
{
    if (m_pTransaction) m_pTransaction->Begin(kActionLabel);
    if (const CPageLine* line = CurrentLine())
        if (const CSystem* first = line->GetFirstSystem()) {
            m_lineSpacing = ToDisplay(first->GetFavSysParam(0), 1);
            m_offset = ToDisplay(first->GetFavSysParam(4), 0);
        }
    FillRows();
    ValuesToControls();
    SetSpinPositions();
}

// The field order is tied to BeginRowEdit: fields 3, 4 and 5, counted from 0, are the editable
// ones. A missing staff gives an empty text, and FillRows still adds that row, which keeps row
// numbers equal to line staff numbers.
CString CQSNSpacingDlg::GetItemText(int row)
{
    const CPageLine* line = CurrentLine();
    const CLineStaff* lineStaff = line ? line->GetLineStaff(row) : nullptr;
    const CStaff* staff = lineStaff ? lineStaff->GetStaff() : nullptr;
    if (!staff) return CString();
    CString text;
    text.Format("%i.\t%s\t%s\t%.1lf\t%.1lf\t%.2lf", staff->GetIndex() + 1, staff->GetName().GetString(),
                staff->GetAbbreviation().GetString(), ToDisplay(lineStaff->GetSpaceAbove(), 1),
                ToDisplay(lineStaff->GetSpaceBelow(), 1), ToDisplay(lineStaff->GetLineSpacing(), 2));
    return text;
}

void CQSNSpacingDlg::FillRows()
{
    if (!m_list.m_hWnd) return;
    const int top = m_list.GetTopIndex();
    m_list.ResetContent();
    const CPageLine* line = CurrentLine();
    for (int i = 0; line && i < line->GetLineStaffCount(); ++i) m_list.AddString(GetItemText(i));
    if (top > 0 && top < m_list.GetCount()) m_list.SetTopIndex(top);
}

void CQSNSpacingDlg::ValuesToControls()
{
    // Setting an edit's text raises EN_CHANGE at once, and m_writing keeps that from starting
    // ApplySpacing. The former flag is put back, so a caller that has already set it stays
    // covered.
    const bool writing = m_writing;
    m_writing = true;
    const auto put = [this](int id, const char* format, double value) {
        CString text;
        text.Format(format, value);
        SetDlgItemText(id, text);
    };
    put(kAboveEdit, "%.1lf", m_above);
    put(kBelowEdit, "%.1lf", m_below);
    put(kDistanceEdit, "%.2lf", m_distance);
    put(kLineSpacingEdit, "%.1lf", m_lineSpacing);
    put(kOffsetEdit, "%.0lf", m_offset);
    SetComboSelById(kScope, m_scope);
    m_writing = writing;
}

void CQSNSpacingDlg::ControlsToValues()
{
    const auto take = [this](int id, double& value) {
        CString text;
        GetDlgItemText(id, text);
        char* end = nullptr;
        const double read = std::strtod(text.GetString(), &end);
        // Text without a number, such as an empty edit or a lone minus while typing, leaves the
        // old value; infinities and NaN are refused as well. "12x" counts as 12.
        if (end != text.GetString() && std::isfinite(read)) value = read;
    };
    take(kAboveEdit, m_above);
    take(kBelowEdit, m_below);
    take(kDistanceEdit, m_distance);
    take(kLineSpacingEdit, m_lineSpacing);
    take(kOffsetEdit, m_offset);
    if (GetDlgItem(kScope) && GetComboSelById(kScope) >= 0) m_scope = GetComboSelById(kScope);
}

void CQSNSpacingDlg::SetSpinPositions()
{
    const double values[] = {m_above, m_below, m_distance, m_lineSpacing, m_offset};
    for (size_t k = 0; k < std::size(kSpins); ++k) {
        const SpinInfo& s = kSpins[k];
        if (!GetDlgItem(s.spin)) continue;
        // A distance of 1.75 at scale 100 gives position 175. Values outside the range stop at its
        // ends, so 0 becomes position 1 there.
        const double position = std::floor(values[k] * s.scale + 0.5);
        const int clamped = static_cast<int>(std::clamp(position, static_cast<double>(s.lower), static_cast<double>(s.upper)));
        SendDlgItemMessage(s.spin, UDM_SETPOS32, 0, clamped);
    }
}

bool CQSNSpacingDlg::IsRowEditOpen()
{
    for (int id : {kAboveEdit, kBelowEdit, kDistanceEdit})
        if (CWnd* edit = GetDlgItem(id); edit && edit->IsWindowVisible()) return true;
    return false;
}

void CQSNSpacingDlg::Relayout()
{
    if (!m_pController) return;
    m_pController->UpdateLayout();
    m_pController->InvalidateView();
}

void CQSNSpacingDlg::ApplySpacing(bool toEnd)
{
    CPageLine* line = CurrentLine();
    if (!line || !m_pTransaction) return;
    ControlsToValues();
    struct Triple {
        int above, below, distance;
    };
    // The sizes are collected before Cancel, which also takes back earlier edits of other rows.
    // Rows other than m_editRow keep their raw units and so escape the rounding of the display;
    // with m_editRow at -1 that holds for every row.
    std::vector<Triple> triples;
    for (int i = 0; i < line->GetLineStaffCount(); ++i) {
        const CLineStaff* lineStaff = line->GetLineStaff(i);
        if (i == m_editRow)
            triples.push_back({ToUnits(m_above), ToUnits(m_below), ToUnits(m_distance)});
        else
            triples.push_back({lineStaff->GetSpaceAbove(), lineStaff->GetSpaceBelow(), lineStaff->GetLineSpacing()});
    }
    // The previous preview goes back; the new values make the whole action.
    m_pTransaction->Cancel();
    m_pTransaction->Begin(kActionLabel);
    for (size_t i = 0; i < triples.size(); ++i)
        line->SetStaffSizes(m_pTransaction, static_cast<int>(i), triples[i].above, triples[i].below, triples[i].distance, toEnd);
    line->SetSystemSpacing(m_pTransaction, ToUnits(m_lineSpacing), toEnd);
    line->SetFirstSpaceAbove(m_pTransaction, ToUnits(m_offset));
    Relayout();
}

void CQSNSpacingDlg::OnRowValueChange(UINT)
{
    if (!m_initialised || m_writing || !IsRowEditOpen()) return;
    ApplySpacing(false);
    SetSpinPositions();
}

void CQSNSpacingDlg::OnLineValueChange(UINT)
{
    if (!m_initialised || m_writing) return;
    ApplySpacing(false);
    SetSpinPositions();
}

void CQSNSpacingDlg::OnSpinDelta(UINT id, NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    // The score changes only through the edit: the new text raises EN_CHANGE, and that handler
    // applies it. A distance spin at 175 with a step of 1 writes "1.76". Adding in long long
    // avoids an overflow before the clamp.
    const SpinInfo* s = SpinOf(static_cast<int>(id));
    const auto* change = reinterpret_cast<const NMUPDOWN*>(pNMHDR);
    if (!s || !change) return;
    const long long position = std::clamp<long long>(static_cast<long long>(change->iPos) + change->iDelta, s->lower, s->upper);
    SetDlgItemText(s->edit, FormatForSpin(*s, static_cast<int>(position)));
}

bool CQSNSpacingDlg::BeginRowEdit(int row, int column)
{
    CPageLine* line = CurrentLine();
    const CLineStaff* lineStaff = line ? line->GetLineStaff(row) : nullptr;
    if (!lineStaff || column < 3 || column > 5) return false;
    const int editId = column == 3 ? kAboveEdit : column == 4 ? kBelowEdit : kDistanceEdit;
    const int spinId = column == 3 ? kAboveSpin : column == 4 ? kBelowSpin : kDistanceSpin;
    m_editRow = row;
    // All three values are loaded, not just the clicked one, because ApplySpacing replaces the
    // edited row's sizes as a set.
    m_above = ToDisplay(lineStaff->GetSpaceAbove(), 1);
    m_below = ToDisplay(lineStaff->GetSpaceBelow(), 1);
    m_distance = ToDisplay(lineStaff->GetLineSpacing(), 2);
    ValuesToControls();
    // The cell: from the column's tab stop to the next, on the row.
    CRect item;
    m_list.GetItemRect(row, &item);
    const std::vector<int>& stops = m_list.GetTabStopPixels();
    // Column c starts at stop c - 1, so column 3 runs from stops[2] to stops[3]. The cell is built
    // in list coordinates and then goes by way of the screen into the dialog's.
    const int left = static_cast<size_t>(column - 1) < stops.size() ? stops[static_cast<size_t>(column - 1)] : item.left;
    const int right = static_cast<size_t>(column) < stops.size() ? stops[static_cast<size_t>(column)] : item.right;
    CRect cell(item.left + left, item.top - 2, item.left + right, item.bottom + 2);
    m_list.ClientToScreen(&cell);
    ScreenToClient(&cell);
    const bool writing = m_writing;
    m_writing = true;
    BeginItemEdit(m_list, editId, cell);
    if (CWnd* editor = GetDlgItem(editId)) editor->BringWindowToTop();
    m_writing = writing;
    if (CWnd* spin = GetDlgItem(spinId)) {
        SetSpinBuddy(spinId, editId);
        spin->MoveWindow(CRect(cell.right, cell.top, cell.right + 12, cell.bottom));
        spin->ShowWindow(SW_SHOW);
        spin->BringWindowToTop();
    }
    SetSpinPositions();
    return true;
}

// Besides the dialog's own clicks this takes those CScrollListBox posts, already in dialog
// coordinates. An open edit is committed before the hit test, and a click on a row outside columns
// 3 to 5 only selects it.
void CQSNSpacingDlg::OnLButtonDown(UINT, CPoint point)
{
    if (!m_list.m_hWnd) return;
    CRect listRect;
    m_list.GetWindowRect(&listRect);
    ScreenToClient(&listRect);
    if (!listRect.PtInRect(point)) return;
    if (IsRowEditOpen()) CommitRowEdit();
    CPoint inList = point;
    ClientToScreen(&inList);
    m_list.ScreenToClient(&inList);
    int row = 0;
    int column = 0;
    if (!m_list.CellAtPoint(inList, row, column)) return;
    m_list.SetCurSel(row);
    BeginRowEdit(row, column);
}

// Closes the row edits without applying anything, since changes reach the score as they are made;
// FillRows then shows the result. The refill drops the selection, so it is set again.
void CQSNSpacingDlg::CommitRowEdit()
{
    ControlsToValues();
    for (const SpinInfo& s : kSpins) {
        if (s.edit > kDistanceEdit) continue;
        CWnd* edit = GetDlgItem(s.edit);
        if (!edit || !edit->IsWindowVisible()) continue;
        edit->ShowWindow(SW_HIDE);
        if (CWnd* spin = GetDlgItem(s.spin)) spin->ShowWindow(SW_HIDE);
    }
    FillRows();
    if (m_editRow >= 0 && m_editRow < m_list.GetCount()) m_list.SetCurSel(m_editRow);
    m_list.EnableWindow(TRUE);
}

BOOL CQSNSpacingDlg::CanLeave()
{
    // CommitRowEdit still needs m_editRow for the selection, so it runs first. The reset keeps the
    // old row's values from being written to the same row of another line.
    CommitRowEdit();
    m_editRow = -1;
    if (m_pTransaction) m_pTransaction->End();
    return TRUE;
}

void CQSNSpacingDlg::OnApply()
{
    ControlsToValues();
    // Scope 1 is the second combo entry, the whole part. ApplySpacing first brings this line to
    // the entered values; then the line spacing and the sizes of its staves are copied to the
    // systems of the grid. Staves not in the line keep their sizes, and the offset is not copied.
    if (m_scope == 1) {
        ApplySpacing(false);
        CPageLine* line = CurrentLine();
        CSystemManager* grid = line && line->GetFirstSystem() ? line->GetFirstSystem()->GetGrid() : nullptr;
        if (grid && m_pTransaction) {
            for (int j = 0; j < grid->GetSystemCount(); ++j)
                grid->GetSystem(j)->ChangeFavSysParam(m_pTransaction, 0, ToUnits(m_lineSpacing));
            for (int i = 0; i < line->GetLineStaffCount(); ++i) {
                const CLineStaff* lineStaff = line->GetLineStaff(i);
                const CStaff* staff = lineStaff->GetStaff();
                if (!staff) continue;
                for (int j = 0; j < grid->GetSystemCount(); ++j)
                    if (CMeasure* measure = grid->GetSystem(j)->GetMeasure(staff->GetIndex()))
                        measure->SetSizes(m_pTransaction, lineStaff->GetSpaceAbove(), lineStaff->GetSpaceBelow(), lineStaff->GetLineSpacing());
            }
        }
    } else {
        ApplySpacing(true);
    }
    // Ends the action and starts a new one, so a later Cancel leaves the applied values in place.
    // The layout is updated again because the copying came after ApplySpacing's own update.
    CanLeave();
    LoadCurrent();
    Relayout();
}

void CQSNSpacingDlg::OnOK()
{
    // With a row edit open, OK only closes the edit; the dialog ends at the next OK.
    if (IsRowEditOpen()) {
        CommitRowEdit();
        return;
    }
    if (m_pTransaction) m_pTransaction->End();
    EndDialog(IDOK);
}

void CQSNSpacingDlg::OnCancel()
{
    // Cancelling comes before the layout update, so the view shows the restored values.
    if (m_pTransaction) m_pTransaction->Cancel();
    Relayout();
    EndDialog(IDCANCEL);
}
