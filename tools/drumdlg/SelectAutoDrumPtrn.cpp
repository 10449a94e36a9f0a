/*
 * Edits m_settings, the dialog's copy of the assignments, and keeps its selected index in step
 * with the row of the assignment list. The button handlers change the copy and call
 * RefreshAssignments, which rebuilds the list, hands the selected row to the settings and has
 * UpdateControls show that entry. Typing a begin or end changes the selected entry directly, then
 * normalises and refreshes in the same way. m_ready separates that typing from values the dialog
 * writes into the fields itself. The pattern rows come from m_scan and are reordered by clicks on
 * the column headers.
 */
#include "tools/drumdlg/SelectAutoDrumPtrn.h"

#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"
#include "score/model/Part.h"
#include "score/model/Score.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CSelectAutoDrumPtrn, CDialog)

BEGIN_MESSAGE_MAP(CSelectAutoDrumPtrn, CDialog)
    ON_BN_CLICKED(CSelectAutoDrumPtrn::kInsert, OnInsert)
    ON_BN_CLICKED(CSelectAutoDrumPtrn::kInsertSilents, OnInsertSilents)
    ON_BN_CLICKED(CSelectAutoDrumPtrn::kRemove, OnRemove)
    ON_BN_CLICKED(CSelectAutoDrumPtrn::kDeleteAll, OnDeleteAll)
    ON_BN_CLICKED(CSelectAutoDrumPtrn::kSwapPrevious, OnSwapPrevious)
    ON_BN_CLICKED(CSelectAutoDrumPtrn::kSwapNext, OnSwapNext)
    ON_CONTROL(LBN_SELCHANGE, CSelectAutoDrumPtrn::kAssignments, OnAssignmentSelected)
    ON_CONTROL(LBN_SETFOCUS, CSelectAutoDrumPtrn::kAssignments, OnAssignmentFocus)
    ON_CONTROL(EN_CHANGE, CSelectAutoDrumPtrn::kBegin, OnBeginChanged)
    ON_CONTROL(EN_CHANGE, CSelectAutoDrumPtrn::kEnd, OnEndChanged)
    ON_CONTROL(CBN_SELCHANGE, CSelectAutoDrumPtrn::kPartList, OnPartSelected)
    ON_NOTIFY(UDN_DELTAPOS, CSelectAutoDrumPtrn::kBeginSpin, OnBeginSpinDelta)
    ON_NOTIFY(LVN_COLUMNCLICK, CSelectAutoDrumPtrn::kPatterns, OnColumnClick)
END_MESSAGE_MAP()

namespace {

// The spins count measures from 1; the settings from 0. Sums are kept within int.
int Plus1(int measure) { return measure >= INT_MAX ? INT_MAX : measure + 1; }

}  // namespace

CSelectAutoDrumPtrn::CSelectAutoDrumPtrn(CScore* score, CWnd* pParentWnd) : CDialog(IDD, pParentWnd), m_pScore(score)
{
    // Without a score the settings stay empty and the drum part null; the code below checks for a
    // missing score before using it.
    if (score) {
        m_settings = score->GetDrumTrackSettings();
        m_pDrumPart = score->GetDrumTrackPart() ? score->GetDrumTrackPart() : score->GetPart(0);
    }
}

void CSelectAutoDrumPtrn::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPatterns, m_patternList);
    DDX_Control(pDX, kAssignments, m_assignmentList);
    DDX_Control(pDX, kPartList, m_partList);
    DDX_Control(pDX, kFromSpin, m_fromSpin);
    DDX_Control(pDX, kBeginSpin, m_beginSpin);
    DDX_Control(pDX, kEndSpin, m_endSpin);
    // Typed values are read leniently by their handlers; here they are only shown.
    if (!pDX->m_bSaveAndValidate) {
        SetDlgItemInt(kFrom, m_fromMeasure, FALSE);
        SetDlgItemInt(kBegin, static_cast<UINT>(m_begin), TRUE);
        SetDlgItemInt(kEnd, static_cast<UINT>(m_end), TRUE);
    }
}

BOOL CSelectAutoDrumPtrn::OnInitDialog()
{
    CDialog::OnInitDialog();
    // These two controls have no handler in the message map, so they are hidden.
    ShowControl(kModify, false);
    ShowControl(kNewPattern, false);
    m_patternList.InsertColumn(0, LoadStringText(IDS_DRUM_PATTERN_COLUMN_NAME), LVCFMT_LEFT, 130);
    m_patternList.InsertColumn(1, LoadStringText(IDS_DRUM_PATTERN_COLUMN_STYLE), LVCFMT_CENTER, 100);
    m_patternList.InsertColumn(2, LoadStringText(IDS_DRUM_PATTERN_COLUMN_BEATS), LVCFMT_CENTER, 50);
    m_patternList.InsertColumn(3, LoadStringText(IDS_DRUM_PATTERN_COLUMN_MEASURES), LVCFMT_CENTER, 58);
    m_scan.Scan();
    FillPatternList();
    int tab = 40;
    m_assignmentList.SetTabStops(1, &tab);
    m_fromSpin.SetRange32(1, 999);
    m_fromSpin.SetPos32(1);
    // Must come before the list is filled: rows and entries are matched by index, and normalising
    // can add, merge or drop entries.
    m_settings.Normalize(true);
    RefreshAssignments(0);
    if (m_pScore) {
        for (int i = 0; i < m_pScore->GetPartCount(); ++i) {
            const CPart* part = m_pScore->GetPart(i);
            CString line;
            if (part->GetName().IsEmpty())
                line.Format("%u", static_cast<unsigned>(i + 1));
            else
                line.Format("%u: %s", static_cast<unsigned>(i + 1), part->GetName().GetString());
            // The row has to equal the part's index, because SetCurSel below and OnPartSelected
            // both use one as the other.
            m_partList.AddString(line);
            if (part == m_pDrumPart)
                m_partList.SetCurSel(i);
        }
        if (m_pScore->GetPartCount() < 2) {
            ShowControl(kPartList, false);
            ShowControl(kPartLabel, false);
        }
    }
    m_ready = true;
    return TRUE;
}

void CSelectAutoDrumPtrn::FillPatternList()
{
    m_patternList.DeleteAllItems();
    int row = 0;
    for (const CDrumPatternScan::Row& entry : m_scan.FillPatternList()) {
        // The item data must be distinct for each row, as ComparePatternRows finds the row's texts
        // again through it. The returned index is used for the other columns.
        const int at = m_patternList.InsertItem(LVIF_TEXT | LVIF_PARAM, row++, entry.info.name, 0, 0, 0, entry.itemData);
        m_patternList.SetItemText(at, 1, CDrumData::GetStyleName(entry.info.style));
        CString number;
        number.Format("%i", entry.info.beats);
        m_patternList.SetItemText(at, 2, number);
        number.Format("%i", entry.info.measures);
        m_patternList.SetItemText(at, 3, number);
    }
}

void CSelectAutoDrumPtrn::ShowControl(int id, bool show)
{
    if (CWnd* control = GetDlgItem(id))
        control->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSelectAutoDrumPtrn::EnableControl(int id, bool enable)
{
    if (CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable ? TRUE : FALSE);
}

// Rebuilds the rows from the entries and selects again by row number. The offset lets the
// selection follow an entry that a swap has just moved by one row.
void CSelectAutoDrumPtrn::RefreshAssignments(int offset)
{
    // No selection (-1) is treated as the first row.
    int selected = std::max(m_assignmentList.GetCurSel(), 0);
    m_assignmentList.ResetContent();
    m_settings.ResetWalk();
    for (CDrumData* entry = nullptr; m_settings.NextEntry(entry);)
        m_assignmentList.AddString(entry->FormatRange());
    // If five rows shrink to three while row 4 was selected, row 2 is taken. An empty list gives
    // -1, which means no selection to the settings as well.
    selected = std::min(selected, m_assignmentList.GetCount() - 1);
    m_assignmentList.SetCurSel(selected + offset);
    // Read back from the list rather than computed, so both sides agree even when the list did not
    // accept the row.
    m_settings.Select(m_assignmentList.GetCurSel());
    UpdateControls();
}

void CSelectAutoDrumPtrn::UpdateControls()
{
    CDrumData* entry = m_settings.GetSelection();
    // A gap has no range of its own to edit: it only fills what the named entries leave free.
    if (!entry || entry->GetName().IsEmpty()) {
        EnableControl(kBeginSpin, false);
        EnableControl(kEndSpin, false);
        ShowControl(kBegin, false);
        ShowControl(kEnd, false);
        return;
    }
    const bool wasReady = m_ready;
    m_ready = false;  // showing the values is no typing
    EnableControl(kBeginSpin, true);
    ShowControl(kBegin, true);
    // The up arrow moves towards earlier measures.
    m_beginSpin.SetRange32(Plus1(m_settings.GetStartUpperBound()), Plus1(m_settings.GetStartLowerBound()));
    // An open end is no measure number that could be shown or edited, so the end field disappears
    // for the last entry of this kind.
    if (entry->GetLast() == CDrumData::kOpenEnd) {
        EnableControl(kEndSpin, false);
        ShowControl(kEnd, false);
    } else {
        EnableControl(kEndSpin, true);
        ShowControl(kEnd, true);
        // The end may not go below the entry's own first measure: an entry from 0-based measure 4
        // has 5 as its smallest end.
        m_endSpin.SetRange32(Plus1(m_settings.GetStartUpperBound()), Plus1(entry->GetFirst()));
        m_end = Plus1(entry->GetLast());
    }
    m_begin = Plus1(entry->GetFirst());
    EnableControl(kSwapPrevious, !m_settings.IsSelectionFirst());
    EnableControl(kSwapNext, !m_settings.IsSelectionLast());
    UpdateData(FALSE);
    m_ready = wasReady;
}

// Finds an edited entry again by its start, since normalising may have changed its row. Starts are
// unique after Normalize, so the first match is the right one; without a match the selection
// stays. The list must already be rebuilt, because the counted index is used as its row.
void CSelectAutoDrumPtrn::SelectByFirstMeasure(int first)
{
    int index = 0;
    m_settings.ResetWalk();
    for (CDrumData* entry = nullptr; m_settings.NextEntry(entry); ++index) {
        if (entry->GetFirst() == first) {
            m_assignmentList.SetCurSel(index);
            m_settings.Select(index);
            return;
        }
    }
}

void CSelectAutoDrumPtrn::OnInsert()
{
    BOOL read = FALSE;
    const UINT from = GetDlgItemInt(kFrom, &read, FALSE);
    // An unreadable field and a 0 both become measure 1.
    m_fromMeasure = read ? std::max<UINT>(from, 1) : 1;
    const int row = m_patternList.GetNextItem(-1, LVNI_SELECTED);
    // The field counts from 1 and the settings from 0, so 5 becomes 4. Limiting to INT_MAX before
    // the cast keeps a huge number from turning into a negative start, which the settings refuse.
    if (row >= 0)
        m_settings.SetPatternFrom(m_patternList.GetItemText(row, 0), static_cast<int>(std::min<UINT>(m_fromMeasure, INT_MAX)) - 1);
    RefreshAssignments(0);
}

void CSelectAutoDrumPtrn::OnInsertSilents()
{
    BOOL read = FALSE;
    const UINT from = GetDlgItemInt(kFrom, &read, FALSE);
    m_fromMeasure = read ? std::max<UINT>(from, 1) : 1;
    // An empty name makes the new entry a gap, so the drums are silent from that measure on.
    m_settings.SetPatternFrom(CString(), static_cast<int>(std::min<UINT>(m_fromMeasure, INT_MAX)) - 1);
    RefreshAssignments(0);
}

void CSelectAutoDrumPtrn::OnRemove()
{
    m_settings.RemoveSelected();
    RefreshAssignments(0);
}

void CSelectAutoDrumPtrn::OnDeleteAll()
{
    m_settings.Clear();
    RefreshAssignments(0);
}

void CSelectAutoDrumPtrn::OnSwapPrevious()
{
    // The offset keeps the moved entry selected: from row 3 it goes to row 2. A refused swap
    // leaves the list alone.
    if (m_settings.SwapWithPrevious())
        RefreshAssignments(-1);
}

void CSelectAutoDrumPtrn::OnSwapNext()
{
    if (m_settings.SwapWithNext())
        RefreshAssignments(1);
}

void CSelectAutoDrumPtrn::OnAssignmentSelected()
{
    m_settings.Select(m_assignmentList.GetCurSel());
    UpdateControls();
}

// Only aligns the settings with the list's row; the fields keep what they show.
void CSelectAutoDrumPtrn::OnAssignmentFocus() { m_settings.Select(m_assignmentList.GetCurSel()); }

void CSelectAutoDrumPtrn::OnBeginChanged()
{
    if (!m_ready)
        return;
    BOOL read = FALSE;
    // Read as signed, so that a negative number is still readable and can be raised to 1 below.
    const int typed = static_cast<int>(GetDlgItemInt(kBegin, &read, TRUE));
    CDrumData* entry = m_settings.GetSelection();
    if (!read || !entry)
        return;
    // A begin below 1 counts as the first measure.
    m_begin = std::max(typed, 1);
    const int first = m_begin - 1;
    entry->SetFirst(first);
    // Moving the begin past the end leaves a range of one measure: for 0-based 5 to 8, a typed 11
    // gives 10 to 10.
    if (entry->GetLast() < first)
        entry->SetLast(first);
    // Two entries must not start at the same measure. m_begin, counted from 1, is also the 0-based
    // measure after first: for a typed 11, first is 10 and the next entry moves to 11.
    if (!m_settings.IsSelectionLast())
        if (CDrumData* next = m_settings.GetEntryAfterSelection(); next && next->GetFirst() == first)
            next->SetFirst(m_begin);
    // Normalize may merge or remove entries, so neither entry nor next may be used after it; the
    // start kept in first finds the entry again. UpdateControls runs once more because
    // RefreshAssignments still showed the old row.
    m_settings.Normalize(true);
    RefreshAssignments(0);
    SelectByFirstMeasure(first);
    UpdateControls();
}

void CSelectAutoDrumPtrn::OnEndChanged()
{
    if (!m_ready)
        return;
    BOOL read = FALSE;
    const int typed = static_cast<int>(GetDlgItemInt(kEnd, &read, TRUE));
    CDrumData* entry = m_settings.GetSelection();
    if (!read || !entry)
        return;
    m_end = std::max(typed, 1);
    const int oldLast = entry->GetLast();
    entry->SetLast(m_end - 1);
    // A longer range pushes the next entry back: if 0 to 3 is followed by an entry from 4, a typed
    // 8 gives 0 to 7 and the next one starts at 8. A shorter range leaves the next entry in place,
    // and Normalize fills the hole.
    if (m_end - 1 > oldLast && !m_settings.IsSelectionLast())
        if (CDrumData* next = m_settings.GetEntryAfterSelection())
            next->SetFirst(m_end);
    m_settings.Normalize(true);
    RefreshAssignments(0);
    UpdateControls();
}

void CSelectAutoDrumPtrn::OnPartSelected()
{
    const int line = m_partList.GetCurSel();
    CPart* part = m_pScore && line >= 0 ? m_pScore->GetPart(line) : nullptr;
    m_pDrumPart = part ? part : (m_pScore ? m_pScore->GetPart(0) : nullptr);
}

// A result of 0 lets the spin control carry out the change.
void CSelectAutoDrumPtrn::OnBeginSpinDelta(NMHDR*, LRESULT* result) { *result = 0; }

void CSelectAutoDrumPtrn::OnColumnClick(NMHDR* header, LRESULT* result)
{
    // Set before sorting, as the comparison reads the column from the dialog passed to it.
    m_sortColumn = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
    m_patternList.SortItems(&CSelectAutoDrumPtrn::ComparePatternRows, reinterpret_cast<DWORD_PTR>(this));
    *result = 0;
}

int CSelectAutoDrumPtrn::ComparePatternRows(LPARAM item1, LPARAM item2, LPARAM dialog)
{
    const auto* self = reinterpret_cast<const CSelectAutoDrumPtrn*>(dialog);
    const CListCtrl& list = self->m_patternList;
    // The sort hands over item data, not row numbers, so each text is fetched through the row that
    // carries the data; one that is not found compares as empty.
    const auto text = [&list, self](LPARAM item) {
        LVFINDINFO find;
        find.flags = LVFI_PARAM;
        find.lParam = item;
        const int row = list.FindItem(&find);
        CString value = row >= 0 ? list.GetItemText(row, self->m_sortColumn) : CString();
        value = value.Left(260);
        value.MakeUpper();
        return value;
    };
    const CString a = text(item1);
    const CString b = text(item2);
    if (self->m_sortColumn <= 1) {
        const int order = a.Compare(b);
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    // Compared as text, "16" would come before "4".
    const long x = std::strtol(a.GetString(), nullptr, 10);
    const long y = std::strtol(b.GetString(), nullptr, 10);
    return x < y ? -1 : x > y ? 1 : 0;
}
