/*
 * Lets the user choose which main staves of the part the bars of the current page line belong to,
 * and merges that line with a neighbour. LoadRows reads the line into one row and one tick per
 * main staff; OnBox changes the ticks, and Relink writes them to the bars in one transaction. The
 * ticks live in m_ticked, indexed by row, while a fixed set of check boxes shows just the rows
 * scrolled into view. After each relink or merge the layout must be updated before LoadRows reads
 * the line again.
 */
#include "ui/linedlg/RelinkDlg.h"

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "score/model/Part.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "ui/linedlg/StaffRows.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreEditController.h"

#include <algorithm>
#include <cstdlib>

// The map of the derived class is searched first, so its kPrevLine and kNextLine entries take
// those clicks from the base class. The part and page buttons still reach the base handlers.
IMPLEMENT_DYNAMIC(CRelinkDlg, CEMFPrevNextDialog)

BEGIN_MESSAGE_MAP(CRelinkDlg, CEMFPrevNextDialog)
    ON_BN_CLICKED(CEMFPrevNextDialog::kApply, OnApply)
    ON_BN_CLICKED(CEMFPrevNextDialog::kPrevLine, OnPrevLineOrMerge)
    ON_BN_CLICKED(CEMFPrevNextDialog::kNextLine, OnNextLineOrMerge)
    ON_CONTROL_RANGE(BN_CLICKED, CRelinkDlg::kFirstBox, CRelinkDlg::kFirstBox + CRelinkDlg::kBoxCount - 1, OnBox)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

namespace {

constexpr int kRelinkTabStops[] = {86, 140};

}  // namespace

CRelinkDlg::CRelinkDlg(CWnd* pParent) : CEMFPrevNextDialog(IDD, pParent) {}

void CRelinkDlg::DoDataExchange(CDataExchange* pDX)
{
    CEMFPrevNextDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
    DDX_Check(pDX, kMergeWith, m_mergeWith);
    DDX_CBIndex(pDX, kScope, m_scope);
    for (int k = 0; k < kBoxCount; ++k) DDX_Check(pDX, kFirstBox + k, m_boxes[k]);
}

BOOL CRelinkDlg::OnInitDialog()
{
    // The combo is filled before the base call because the data exchange in there selects an entry
    // by m_scope.
    FillComboById(kScope, {"System", "System +"});
    CEMFPrevNextDialog::OnInitDialog();
    int stops[std::size(kRelinkTabStops)];
    std::copy(std::begin(kRelinkTabStops), std::end(kRelinkTabStops), stops);
    m_list.SetTabStops(static_cast<int>(std::size(stops)), stops);
    m_list.SetOptions(CScrollListBox::kNoDisabledHighlight | CScrollListBox::kEllipsis);
    m_list.SetBackgroundColor(COLOR_BTNFACE);
    m_list.SetLeftGap(6);
    m_scope = 0;
    SetComboSelById(kScope, m_scope);
    SendDlgItemMessage(1137, CB_LIMITTEXT, 127);
    SendDlgItemMessage(1152, EM_LIMITTEXT, 15);
    // Needs m_list bound by the base call, and its tab stops set.
    LoadRows();
    return TRUE;
}

// The row is an index into MainStavesOf, the same order LoadRows uses for m_ticked. A row out of
// range, or no valid controller, gives an empty text.
CString CRelinkDlg::GetItemText(int row)
{
    CPart* part = m_pController && m_pController->EnsureValid() ? m_pController->GetPart() : nullptr;
    const std::vector<CStaff*> mains = MainStavesOf(part);
    if (row < 0 || row >= static_cast<int>(mains.size())) return CString();
    const CStaff* staff = mains[static_cast<size_t>(row)];
    CString text;
    text.Format("%s\t%s", staff->GetName().GetString(), staff->GetAbbreviation().GetString());
    return text;
}

// Discards the user's ticks and takes them anew from the line. Without a line the rows still
// appear, all unticked.
void CRelinkDlg::LoadRows()
{
    CPageLine* line = m_pController && m_pController->EnsureValid() ? m_pController->GetPageLine() : nullptr;
    CPart* part = m_pController ? m_pController->GetPart() : nullptr;
    m_lineStaffCount = line ? line->CountNonOssiaStaves() : 0;
    const std::vector<CStaff*> mains = MainStavesOf(part);
    m_staffCount = static_cast<int>(mains.size());
    m_list.ResetContent();
    for (int i = 0; i < m_staffCount; ++i) m_list.AddString(GetItemText(i));
    m_ticked.assign(static_cast<size_t>(m_staffCount), 0);
    m_placed.assign(static_cast<size_t>(m_staffCount), 0);
    m_tickedCount = 0;
    for (int i = 0; line && i < line->GetLineStaffCount(); ++i) {
        const CLineStaff* lineStaff = line->GetLineStaff(i);
        const int main = lineStaff ? lineStaff->GetMainIndex() : -1;
        // Several line staves can share a main index, and it counts once: indexes 0, 2, 2 tick
        // rows 0 and 2 and make m_tickedCount 2.
        if (main < 0 || main >= m_staffCount || m_ticked[static_cast<size_t>(main)]) continue;
        m_ticked[static_cast<size_t>(main)] = m_placed[static_cast<size_t>(main)] = 1;
        ++m_tickedCount;
    }
    ShowBoxes(m_list.GetTopIndex());
}

// Box k stands for row top + k. With 5 staves and top 3, boxes 0 and 1 show rows 3 and 4, and the
// boxes after them are cleared and hidden.
void CRelinkDlg::ShowBoxes(int top)
{
    const int shown = std::min(m_staffCount, kBoxCount);
    for (int k = 0; k < kBoxCount; ++k) {
        CWnd* box = GetDlgItem(kFirstBox + k);
        if (!box) continue;
        const int row = top + k;
        if (k < shown && row >= 0 && row < m_staffCount) {
            m_boxes[k] = m_ticked[static_cast<size_t>(row)] ? TRUE : FALSE;
            SetCheckById(kFirstBox + k, m_boxes[k] != FALSE);
            AlignBoxWithRow(m_list, kFirstBox + k, row);
            box->ShowWindow(SW_SHOW);
        } else {
            m_boxes[k] = FALSE;
            SetCheckById(kFirstBox + k, false);
            box->ShowWindow(SW_HIDE);
        }
    }
}

// After scrolling, the same boxes stand for other rows, so they are set again from m_ticked.
void CRelinkDlg::OnVScroll(UINT, UINT, CScrollBar*) { ShowBoxes(m_list.GetTopIndex()); }

void CRelinkDlg::OnBox(UINT id)
{
    const int k = static_cast<int>(id) - kFirstBox;
    const int row = m_list.GetTopIndex() + k;
    if (!GetDlgItem(static_cast<int>(id)) || row < 0 || row >= m_staffCount) return;
    const BYTE ticked = IsCheckedById(static_cast<int>(id)) ? 1 : 0;
    m_boxes[k] = ticked;
    // The count moves only when the tick really changes, which keeps it equal to the number of
    // ticked rows.
    if (m_ticked[static_cast<size_t>(row)] != ticked) m_tickedCount += ticked ? 1 : -1;
    m_ticked[static_cast<size_t>(row)] = ticked;
    m_list.SetCurSel(row);
    m_bModified = 1;
}

// Returns false only when the number of ticks does not match the line; nothing is changed then and
// m_bModified stays set. True also covers the case where there is no line or transaction to work
// on.
bool CRelinkDlg::Relink()
{
    UpdateData(TRUE);
    // Each non-ossia staff of the line needs one main staff. With 4 staves and 2 ticks the kTooFew
    // text is shown with the number 2.
    if (m_tickedCount != m_lineStaffCount) {
        CString count;
        count.Format("%u", static_cast<unsigned>(std::abs(m_tickedCount - m_lineStaffCount)));
        CString text = LoadStringText(m_tickedCount < m_lineStaffCount ? kTooFew : kTooMany);
        text.Replace("%1", count.GetString());
        AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    m_bModified = 0;
    CPageLine* line = m_pController && m_pController->EnsureValid() ? m_pController->GetPageLine() : nullptr;
    COperationTransaction* transaction = m_pController ? m_pController->GetTransaction() : nullptr;
    CPart* part = m_pController ? m_pController->GetPart() : nullptr;
    if (!line || !transaction || !part || !part->GetGrid()) return true;
    // The ticked rows go in ascending order, top staff first.
    std::vector<int> list;
    for (int i = 0; i < m_staffCount; ++i)
        if (m_ticked[static_cast<size_t>(i)]) list.push_back(i);
    // The bars are gathered first, so the loop that changes them does not walk the line's own
    // list.
    std::vector<CSystem*> bars;
    for (const tagPlacedSystem& placed : line->GetPlacedSystems()) bars.push_back(placed.system);
    // Any selection other than 1, including -1 for none, uses the first code.
    const int code = kScopeCodes[m_scope == 1 ? 1 : 0];
    transaction->Begin(kRelinkLabel);
    for (CSystem* bar : bars)
        if (bar) bar->RelinkStaves(list.data(), static_cast<int>(list.size()), *transaction, code);
    CSystemManager* grid = part->GetGrid();
    // Runs once all bars are relinked, over every staff of the grid and not just the ticked ones.
    // Empty ossia staves are deleted afterwards, since that can change the staff count this loop
    // runs on.
    for (int s = 0; s < grid->GetStaffCount(); ++s) grid->GetStaff(s)->ValidateSpanningElements(transaction);
    grid->DeleteEmptyOssiaStaves(*transaction);
    transaction->End();
    return true;
}

void CRelinkDlg::Relayout()
{
    if (!m_pController) return;
    m_pController->UpdateLayout();
    m_pController->InvalidateView();
}

// Used when changed data is applied on leaving the line. Unlike OnApply it also notifies the
// views, and it leaves reloading the rows to the code that moves on.
void CRelinkDlg::ApplyChanges()
{
    Relink();
    Relayout();
    if (m_pController) m_pController->NotifyViews();
}

void CRelinkDlg::OnApply()
{
    // A refused relink keeps the ticks, so the user can correct them.
    if (!Relink()) return;
    Relayout();
    LoadRows();
    EnableStepButtons(TRUE);
}

void CRelinkDlg::OnOK()
{
    // With a wrong number of ticks the dialog stays open.
    if (!Relink()) return;
    Relayout();
    EndDialog(IDOK);
}

void CRelinkDlg::Merge(bool withPrevious)
{
    CPageLine* line = m_pController && m_pController->EnsureValid() ? m_pController->GetPageLine() : nullptr;
    COperationTransaction* transaction = m_pController ? m_pController->GetTransaction() : nullptr;
    if (!line || !transaction) return;
    // Tested before Begin, so an impossible merge opens no transaction.
    if (!(withPrevious ? line->CanMergeWithPrevious() : line->CanMergeWithNext())) return;
    transaction->Begin(kMergeLabel);
    const bool merged = withPrevious ? line->MergeWithPrevious(*transaction) : line->MergeWithNext(*transaction);
    // A merge that fails half-way is taken back whole, in either direction.
    if (merged)
        transaction->End();
    else
        transaction->Cancel();
    // The layout is updated after a cancelled merge too, as the line may have been altered before
    // it was taken back.
    Relayout();
    EnableStepButtons(TRUE);
}

void CRelinkDlg::OnPrevLineOrMerge()
{
    // Fetches m_mergeWith, which decides between merging and stepping.
    UpdateData(TRUE);
    // A refused question leaves the cursor and the ticks as they are.
    if (!CanLeave()) return;
    if (m_mergeWith)
        Merge(true);
    else
        OnPrevLine();
    // Both ways change which staves the current line holds, so the rows are read again.
    LoadRows();
}

void CRelinkDlg::OnNextLineOrMerge()
{
    UpdateData(TRUE);
    if (!CanLeave()) return;
    if (m_mergeWith)
        Merge(false);
    else
        OnNextLine();
    // OnNextLine asks CanLeave once more inside Step, so CanLeave has to bear two calls for one
    // click.
    LoadRows();
}
