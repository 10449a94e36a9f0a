/*
 * Runs a dialog that ticks and names the staves of the part at the cursor, sets their programs,
 * and writes the result as one undo action. Reload builds the rows from the score, fills the list
 * and lets the chosen scopes enable columns, boxes and buttons. Edits go into the copied rows, the
 * row states and the voice table; ApplyStaffChanges writes them to the score and loads everything
 * again, while ApplyToCopy writes them to another part. The list shows the staves of every part,
 * so list rows and the part's own row positions differ by m_firstRow.
 */
#include "ui/linedlg/SystemDlg.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "library/data/InstrumentNames.h"
#include "library/data/InstrumentTemplates.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "render/layout/SystemSizeSnapshot.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreOperations.h"
#include "score/model/Staff.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"
#include "view/ScoreEditController.h"

#include <algorithm>
#include <memory>

IMPLEMENT_DYNAMIC(CEMFSystemDlg, CEMFPrevNextDialog)

BEGIN_MESSAGE_MAP(CEMFSystemDlg, CEMFPrevNextDialog)
    ON_BN_CLICKED(CEMFPrevNextDialog::kApply, OnApply)
    ON_BN_CLICKED(CEMFSystemDlg::kOkNew, OnOkNew)
    ON_BN_CLICKED(CEMFSystemDlg::kInsertAbove, OnInsertAbove)
    ON_BN_CLICKED(CEMFSystemDlg::kInsertBelow, OnInsertBelow)
    ON_BN_CLICKED(CEMFSystemDlg::kDelete, OnDelete)
    ON_BN_CLICKED(CEMFSystemDlg::kTemplates, OnTemplates)
    ON_CONTROL_RANGE(BN_CLICKED, CEMFSystemDlg::kFirstBox, CEMFSystemDlg::kFirstBox + CEMFSystemDlg::kBoxCount - 1, OnBox)
    ON_CONTROL_RANGE(BN_CLICKED, CEMFSystemDlg::kFirstVoiceBox, CEMFSystemDlg::kFirstVoiceBox + 3, OnVoiceBox)
    ON_CONTROL_RANGE(BN_CLICKED, CEMFSystemDlg::kApplyVisibility, CEMFSystemDlg::kApplyPrograms, OnApplyFlag)
    ON_CONTROL(CBN_SELCHANGE, CEMFSystemDlg::kScopeFrom, OnScopeFromChange)
    ON_CONTROL(CBN_SELCHANGE, CEMFSystemDlg::kApplyScope, OnApplyScopeChange)
    ON_CONTROL(CBN_SETFOCUS, CEMFSystemDlg::kScopeFrom, CloseEditorOnFocus)
    ON_CONTROL(CBN_SETFOCUS, CEMFSystemDlg::kApplyScope, CloseEditorOnFocus)
    ON_CONTROL(CBN_SELCHANGE, CEMFSystemDlg::kNameEditor, OnNameChoice)
    ON_WM_LBUTTONDOWN()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

bool CEMFSystemDlg::s_openedAfterRecognition = false;

namespace {

// While this is null, EnableButtons keeps the templates button disabled, and choosing the first
// entry of the name list just puts the old name back.
CEMFSystemDlg::TemplatesEditor g_templatesEditor = nullptr;

// The text of column c runs from stop c - 1 to stop c, so the seven stops bound columns 1 to 6.
constexpr int kSystemTabStops[] = {12, 66, 91, 149, 208, 266, 325};
constexpr UINT kAddNewPart = 24607;
constexpr UINT kChangeScoreVoices = 44091;
constexpr UINT kDeleteStaffLabel = 44004;
constexpr UINT kOkNewText = 24608;
constexpr UINT kOkText = 24604;
constexpr UINT kCancelText = 24603;
constexpr UINT kDoNotAsk = 30;
constexpr int kAskBeforeLoss = PROP_SYSTEM_MANAGER_ASK_LOSS;
// Sizes a new document's part starts from: line spacing, space above and below, line distance.
constexpr int kCopyLineSpacing = 914;
constexpr int kCopyStaffSpace = 2743;
constexpr int kCopyLineDistance = 457;

}  // namespace

void CEMFSystemDlg::SetTemplatesEditor(TemplatesEditor editor) { g_templatesEditor = editor; }

CEMFSystemDlg::CEMFSystemDlg(CWnd* pParent) : CEMFPrevNextDialog(IDD, pParent) {}

// Rows, ticks and voice boxes are not exchanged here; ShowBoxes and ShowVoiceBoxes set the boxes
// from the dialog's tables. The list and the two editors are attached by the first exchange and
// have no window before it, which is why other methods test m_hWnd.
void CEMFSystemDlg::DoDataExchange(CDataExchange* pDX)
{
    CEMFPrevNextDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
    DDX_Control(pDX, kNameEditor, m_nameEditor);
    DDX_Control(pDX, kProgramEditor, m_programEditor);
    DDX_CBIndex(pDX, kScopeFrom, m_scopeFrom);
    DDX_CBIndex(pDX, kApplyScope, m_applyScope);
    DDX_Check(pDX, kApplyVisibility, m_applyVisibility);
    DDX_Check(pDX, kApplyNames, m_applyNamesFlag);
    DDX_Check(pDX, kApplyPrograms, m_applyProgramsFlag);
}

CPart* CEMFSystemDlg::CurrentPart() const
{
    return m_pController && m_pController->EnsureValid() ? m_pController->GetPart() : nullptr;
}

// The combo boxes are filled and their indices set before the base call, since the exchange it
// runs selects entries by index and attaches the list. Whatever uses m_list has to come after it.
BOOL CEMFSystemDlg::OnInitDialog()
{
    FillComboById(kScopeFrom, {"This system", "Whole part"});
    FillComboById(kApplyScope, {"This system", "To the end", "Whole part", "Names only", "Whole part, delete"});
    m_afterRecognition = s_openedAfterRecognition;
    m_scopeFrom = m_afterRecognition ? 1 : 0;
    m_applyScope = 4;
    CEMFPrevNextDialog::OnInitDialog();
    const CScore* score = m_pController ? m_pController->GetScore() : nullptr;
    const int set = score ? const_cast<CScore*>(score)->GetInstrumentTemplates().GetInstrumentSet() : 0;
    m_programNames.clear();
    // The position in this list is the program number. A program without a name still gets an
    // entry, for example "- 5 - " for number 5, so the later ones do not shift.
    for (int p = 0; p < 128; ++p) {
        CString name = GetInstrumentName(p, set);
        if (name.IsEmpty()) name.Format("- %d - ", p);
        m_programNames.push_back(name);
    }
    if (CWnd* programs = GetDlgItem(kProgramEditor)) programs->ShowWindow(SW_HIDE);
    int stops[std::size(kSystemTabStops)];
    std::copy(std::begin(kSystemTabStops), std::end(kSystemTabStops), stops);
    m_list.SetTabStops(static_cast<int>(std::size(stops)), stops);
    m_list.SetOptions(CScrollListBox::kRowColorsWin | CScrollListBox::kNoDisabledHighlight | CScrollListBox::kEllipsis |
                      CScrollListBox::kGreyOnlyWhenBoth);
    m_list.SetBackgroundColor(COLOR_BTNFACE);
    m_list.SetLeftGap(6);
    SendDlgItemMessage(kNameEditor, CB_LIMITTEXT, 127);
    SendDlgItemMessage(kAbbreviationEditor, EM_LIMITTEXT, 15);
    m_applyVisibility = m_applyNamesFlag = m_applyProgramsFlag = FALSE;
    Reload();
    UpdateData(FALSE);
    return TRUE;
}

// Derives what may be edited from the two combo boxes. With the whole part as source, names are
// open and ticks fixed; with the line as source it is normally the other way round. In
// ApplyVoicesAndStaves, code 128 covers the line's bars, 4 runs on to the last bar, 32 empties
// unticked staves over the whole part and 16 deletes them; with 8 that method is not called.
CEMFSystemDlg::Scope CEMFSystemDlg::CurrentScope() const
{
    Scope s;
    const bool line = m_scopeFrom == 0;
    s.visibility = line;
    s.voiceBoxes = line;
    s.names = !line;
    s.programs = true;
    s.insert = !line;
    s.remove = !line;
    s.box1052 = line;
    s.box1053 = !line;
    s.box1054 = true;
    const int code = GetApplyScopeCode();
    // A name belongs to the staff as a whole, so from the line it may be changed only with the
    // codes that are not limited to some bars.
    if (line && (code == 8 || code == 16 || code == 32)) s.names = s.box1053 = true;
    if (line && code == 8) s.visibility = false;
    return s;
}

// Turns a list row into a position in m_rows. With m_firstRow 3 and four rows, list row 5 gives 2,
// while rows 2 and 7 lie outside the part and give -1. A missing selection, which is -1, gives -1
// too.
int CEMFSystemDlg::PartRowOf(int listRow) const
{
    const int row = listRow - m_firstRow;
    return listRow >= 0 && row >= 0 && row < m_rows.GetCount() ? row : -1;
}

bool CEMFSystemDlg::VoiceUsed(int partRow, int voice) const
{
    const auto& table = m_scopeFrom == 0 ? m_lineVoiceUsed : m_partVoiceUsed;
    return partRow >= 0 && partRow < static_cast<int>(table.size()) && voice >= 0 && voice < 4 &&
           table[static_cast<size_t>(partRow)][static_cast<size_t>(voice)] != 0;
}

// The tables made here run parallel to m_rows, one entry per row, so none may be resized alone.
// The line's rows are merged in only when the line shows staves of the current part; otherwise no
// row is placed.
void CEMFSystemDlg::BuildRows()
{
    CPart* part = CurrentPart();
    CPageLine* line = m_pController ? m_pController->GetPageLine() : nullptr;
    m_lineRows.FillFromLine(line);
    m_partRows.FillFromPart(part);
    if (m_lineRows.GetCount() > 0 && m_lineRows.GetPart() == part)
        m_rows.MergeLine(m_lineRows);
    else
        m_rows.FillFromPart(part);
    const size_t n = static_cast<size_t>(m_rows.GetCount());
    m_partVisible.assign(n, 0);
    m_lineVisible.assign(n, 0);
    m_voiceVisible.assign(n, {1, 1, 1, 1});
    m_partVoiceUsed.assign(n, {0, 0, 0, 0});
    m_lineVoiceUsed.assign(n, {0, 0, 0, 0});
    // The usage tables are indexed by the staff's index in the grid, which counts ossia staves
    // too, and not by row position.
    int partTable[100][4];
    int lineTable[100][4];
    if (m_pController) {
        m_pController->GetPartVoiceUsage(partTable);
        m_pController->GetLineVoiceUsage(lineTable);
    } else {
        std::fill(&partTable[0][0], &partTable[0][0] + 400, 0);
        std::fill(&lineTable[0][0], &lineTable[0][0] + 400, 0);
    }
    for (size_t i = 0; i < n; ++i) {
        const tagStaffRow* row = m_rows.GetRow(static_cast<int>(i));
        m_partVisible[i] = row->staff && row->staff->HasVisibleMeasure() ? 1 : 0;
        m_lineVisible[i] = row->placed ? 1 : 0;
        const int s = row->staff ? row->staff->GetIndex() : -1;
        if (s < 0 || s >= 100) continue;
        for (size_t v = 0; v < 4; ++v) {
            m_partVoiceUsed[i][v] = partTable[s][v] ? 1 : 0;
            m_lineVoiceUsed[i][v] = lineTable[s][v] ? 1 : 0;
        }
    }
    m_placedRemoved = false;
}

// The text starts with a tab, which leaves column 0 empty. Program names show only for a ticked
// row and a used voice, so the text must be built again whenever the tick or the source changes.
CString CEMFSystemDlg::GetItemText(int row)
{
    const int pr = PartRowOf(row);
    if (pr < 0) {
        // A row of another part: name and abbreviation from its staff.
        const CScore* score = m_pController ? m_pController->GetScore() : nullptr;
        // Holds the list row at which part p starts. With parts of 2, 3 and 2 staves and the
        // middle one current, row 6 passes the starts 0 and 2 and is found at start 5 as staff 1.
        int at = 0;
        for (int p = 0; score && p < score->GetPartCount(); ++p) {
            CPart* part = score->GetPart(p);
            if (part == m_rows.GetPart()) {
                at += m_rows.GetCount();
                continue;
            }
            const std::vector<CStaff*> mains = MainStavesOf(part);
            if (row < at + static_cast<int>(mains.size())) {
                const CStaff* staff = mains[static_cast<size_t>(row - at)];
                CString text;
                text.Format("\t%s\t%s\t\t\t\t", staff->GetName().GetString(), staff->GetAbbreviation().GetString());
                return text;
            }
            at += static_cast<int>(mains.size());
        }
        return CString();
    }
    CString voices[4];
    const bool shown = static_cast<size_t>(row) < m_rowState.size() && (m_rowState[static_cast<size_t>(row)] & kTicked);
    for (int v = 0; v < 4; ++v) {
        const int program = m_rows.GetVoiceProgram(pr, v);
        if (shown && VoiceUsed(pr, v) && program >= 0 && program < static_cast<int>(m_programNames.size()))
            voices[v] = m_programNames[static_cast<size_t>(program)];
    }
    CString text;
    text.Format("\t%s\t%s\t%s\t%s\t%s\t%s", m_rows.GetName(pr).GetString(), m_rows.GetAbbreviation(pr).GetString(),
                voices[0].GetString(), voices[1].GetString(), voices[2].GetString(), voices[3].GetString());
    return text;
}

// Resetting the list loses scroll position and selection, so both are saved and put back if those
// rows still exist. The current part takes its count from m_rows and the others from their main
// staves, as in GetItemText; the two counts must agree.
void CEMFSystemDlg::FillList()
{
    const int top = m_list.GetTopIndex();
    const int selected = m_list.GetCurSel();
    m_list.ResetContent();
    const CScore* score = m_pController ? m_pController->GetScore() : nullptr;
    m_firstRow = 0;
    m_rowCount = 0;
    bool before = true;
    for (int p = 0; score && p < score->GetPartCount(); ++p) {
        CPart* part = score->GetPart(p);
        const int count = part == m_rows.GetPart() ? m_rows.GetCount() : static_cast<int>(MainStavesOf(part).size());
        if (part == m_rows.GetPart()) before = false;
        if (before) m_firstRow += count;
        m_rowCount += count;
    }
    // The row states are sized from the score, whatever its number of staves.
    m_rowState.assign(static_cast<size_t>(m_rowCount), kTicked | kLocked);
    for (int i = 0; i < m_rows.GetCount(); ++i) m_rowState[static_cast<size_t>(m_firstRow + i)] = 0;
    // The states come before the texts, because GetItemText reads the tick.
    DeriveStates();
    for (int row = 0; row < m_rowCount; ++row) {
        m_list.AddString(GetItemText(row));
        if (PartRowOf(row) < 0) m_list.SetRowEnabled(row, FALSE);
    }
    if (top > 0 && top < m_rowCount) m_list.SetTopIndex(top);
    if (selected >= 0 && selected < m_rowCount) m_list.SetCurSel(selected);
}

// Sets each tick again from the visibility table of the chosen source, which BuildRows filled, so
// ticks the user has changed since then are replaced.
void CEMFSystemDlg::DeriveStates()
{
    const Scope scope = CurrentScope();
    for (int i = 0; i < m_rows.GetCount(); ++i) {
        const size_t row = static_cast<size_t>(m_firstRow + i);
        if (row >= m_rowState.size()) break;
        const BYTE visible = m_scopeFrom == 0 ? m_lineVisible[static_cast<size_t>(i)] : m_partVisible[static_cast<size_t>(i)];
        m_rowState[row] = static_cast<BYTE>((visible ? kTicked : 0) | (scope.visibility ? 0 : kFixed));
    }
}

void CEMFSystemDlg::RewriteRow(int row)
{
    if (row >= 0 && row < m_list.GetCount()) m_list.ReplaceRowText(row, GetItemText(row));
}

void CEMFSystemDlg::ApplyScopeTable()
{
    const Scope scope = CurrentScope();
    for (int i = 0; i < m_rows.GetCount(); ++i) {
        const size_t row = static_cast<size_t>(m_firstRow + i);
        if (row >= m_rowState.size()) break;
        m_rowState[row] = static_cast<BYTE>((m_rowState[row] & ~kFixed) | (scope.visibility ? 0 : kFixed));
    }
    const struct {
        int id;
        bool on;
        BOOL* flag;
    } boxes[] = {{kApplyVisibility, scope.box1052, &m_applyVisibility},
                 {kApplyNames, scope.box1053, &m_applyNamesFlag},
                 {kApplyPrograms, scope.box1054, &m_applyProgramsFlag}};
    for (const auto& b : boxes) {
        CWnd* box = GetDlgItem(b.id);
        if (!box) continue;
        // A box that gets disabled also loses its flag; otherwise the next apply would still write
        // what the user can no longer switch off.
        if (!b.on) *b.flag = FALSE;
        box->EnableWindow(b.on ? TRUE : FALSE);
        SetCheckById(b.id, *b.flag != FALSE);
    }
    m_list.SetColumnEnabled(1, scope.names ? TRUE : FALSE);
    m_list.SetColumnEnabled(2, scope.names ? TRUE : FALSE);
    for (int c = 3; c <= 6; ++c) m_list.SetColumnEnabled(c, scope.programs ? TRUE : FALSE);
    ShowBoxes();
    ShowVoiceBoxes();
    EnableButtons();
}

// A fixed set of kBoxCount controls stands for the rows in view: with top row 4, box 2 shows row
// 6. They have to be set again after a scroll or a change of state, and those past the last row
// are hidden.
void CEMFSystemDlg::ShowBoxes()
{
    const int top = m_list.m_hWnd ? m_list.GetTopIndex() : 0;
    CRect lastBox;
    bool any = false;
    for (int k = 0; k < kBoxCount; ++k) {
        CWnd* box = GetDlgItem(kFirstBox + k);
        if (!box) continue;
        const int row = top + k;
        if (row >= m_rowCount) {
            box->ShowWindow(SW_HIDE);
            continue;
        }
        const BYTE state = m_rowState[static_cast<size_t>(row)];
        SetCheckById(kFirstBox + k, (state & kTicked) != 0);
        box->EnableWindow(state & (kLocked | kFixed) ? FALSE : TRUE);
        AlignBoxWithRow(m_list, kFirstBox + k, row);
        box->ShowWindow(SW_SHOW);
        box->GetWindowRect(&lastBox);
        any = true;
    }
    // The label sits just below the last box shown.
    if (CWnd* label = GetDlgItem(kBoxesLabel); label && any) {
        ScreenToClient(&lastBox);
        CRect r;
        label->GetWindowRect(&r);
        ScreenToClient(&r);
        label->MoveWindow(CRect(r.left, lastBox.bottom + 2, r.right, lastBox.bottom + 2 + r.Height()));
    }
}

// The four boxes belong to the selected row. They are open when that row is in the part and ticked
// and the line is the source, for a code other than 8. Otherwise they are shown clear, while
// m_voiceVisible keeps its values.
void CEMFSystemDlg::ShowVoiceBoxes()
{
    const int pr = PartRowOf(m_list.m_hWnd ? m_list.GetCurSel() : -1);
    const Scope scope = CurrentScope();
    const bool on = pr >= 0 && static_cast<size_t>(m_firstRow + pr) < m_rowState.size() &&
                    (m_rowState[static_cast<size_t>(m_firstRow + pr)] & kTicked) && scope.visibility &&
                    scope.voiceBoxes && GetApplyScopeCode() != 8;
    for (int v = 0; v < 4; ++v) {
        CWnd* box = GetDlgItem(kFirstVoiceBox + v);
        if (!box) continue;
        SetCheckById(kFirstVoiceBox + v, on && m_voiceVisible[static_cast<size_t>(pr)][static_cast<size_t>(v)]);
        box->EnableWindow(on ? TRUE : FALSE);
    }
}

void CEMFSystemDlg::EnableButtons()
{
    const auto enable = [this](int id, bool on) {
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on ? TRUE : FALSE);
    };
    // While an editor is open, OK stays enabled because OnOK then just closes the editor; applying
    // has to wait until the value is in the rows.
    if (m_editColumn >= 0) {
        enable(kApply, false);
        enable(kOkNew, false);
        enable(IDOK, true);
    } else {
        const bool any = m_applyVisibility || m_applyNamesFlag || m_applyProgramsFlag || m_listModified;
        const int code = GetApplyScopeCode();
        enable(kApply, any);
        enable(IDOK, any);
        enable(kOkNew, any && (code == 32 || code == 16) && m_scopeFrom == 0);
    }
    const Scope scope = CurrentScope();
    const int pr = PartRowOf(m_list.m_hWnd ? m_list.GetCurSel() : -1);
    enable(kInsertAbove, scope.insert && m_rows.CanAddStaff());
    enable(kInsertBelow, scope.insert && m_rows.CanAddStaff());
    // Delete needs another ticked row, so that a ticked staff is left in the part.
    bool otherTicked = false;
    for (int i = 0; i < m_rows.GetCount(); ++i)
        if (i != pr && static_cast<size_t>(m_firstRow + i) < m_rowState.size() &&
            (m_rowState[static_cast<size_t>(m_firstRow + i)] & kTicked))
            otherTicked = true;
    enable(kDelete, scope.remove && pr >= 0 && otherTicked && m_rows.CanDeleteStaff());
    enable(kTemplates, g_templatesEditor != nullptr);
}

// The order matters: the list needs the rows, and ApplyScopeTable works on the row states that
// FillList creates.
void CEMFSystemDlg::Reload()
{
    BuildRows();
    FillList();
    ApplyScopeTable();
    m_listModified = false;
}

void CEMFSystemDlg::LoadCurrent()
{
    Reload();
    UpdateData(FALSE);
}

// Closing the editor first takes its value into the rows, so ConfirmChanges runs with it included.
BOOL CEMFSystemDlg::CanLeave()
{
    CloseEditor();
    return ConfirmChanges();
}

void CEMFSystemDlg::OnVScroll(UINT, UINT, CScrollBar*)
{
    ShowBoxes();
    ShowVoiceBoxes();
    EnableButtons();
}

void CEMFSystemDlg::SetRowTicked(int row, bool ticked)
{
    const int pr = PartRowOf(row);
    // The click may already have switched the control, so for a row that must not change ShowBoxes
    // sets it back to the stored state.
    if (pr < 0 || static_cast<size_t>(row) >= m_rowState.size() || (m_rowState[static_cast<size_t>(row)] & (kLocked | kFixed))) {
        ShowBoxes();
        return;
    }
    BYTE& state = m_rowState[static_cast<size_t>(row)];
    const bool was = (state & kTicked) != 0;
    state = static_cast<BYTE>(ticked ? (state | kTicked) : (state & ~kTicked));
    if (was != ticked) {
        const CStaff* staff = m_rows.GetStaff(pr);
        const int main = staff ? staff->GetMainIndex() : -1;
        // Taking out a staff that the line shows can lose content, so m_placedRemoved is set for
        // the question on OK. The mark stays until BuildRows, even if the staff is ticked again.
        if (!ticked && m_lineVisible[static_cast<size_t>(pr)]) {
            m_lineRows.RemoveAt(m_lineRows.FindStaff(main));
            m_placedRemoved = true;
        }
        if (ticked) m_lineRows.InsertStaff(main);
        m_listModified = true;
        m_bModified = 1;
    }
    // The row is selected before ApplyScopeTable, whose voice boxes follow the selection; its text
    // is made again because programs show on ticked rows only.
    m_list.SetCurSel(row);
    RewriteRow(row);
    ApplyScopeTable();
}

void CEMFSystemDlg::OnBox(UINT id)
{
    const int k = static_cast<int>(id) - kFirstBox;
    if (!GetDlgItem(static_cast<int>(id))) return;
    SetRowTicked(m_list.GetTopIndex() + k, IsCheckedById(static_cast<int>(id)));
}

void CEMFSystemDlg::OnVoiceBox(UINT id)
{
    const int pr = PartRowOf(m_list.GetCurSel());
    if (pr < 0 || !GetDlgItem(static_cast<int>(id))) return;
    const bool on = IsCheckedById(static_cast<int>(id));
    m_voiceVisible[static_cast<size_t>(pr)][id - kFirstVoiceBox] = on ? 1 : 0;
    // A cleared voice has its content deleted when ticks are applied, so it counts as a loss for
    // the question too.
    if (!on) m_placedRemoved = true;
    m_listModified = true;
    m_bModified = 1;
    EnableButtons();
}

// Switching names on or off takes programs along, because a name chosen from a row or template
// brings its programs. The programs box can then be changed alone.
void CEMFSystemDlg::OnApplyFlag(UINT id)
{
    UpdateData(TRUE);
    if (static_cast<int>(id) == kApplyNames) {
        m_applyProgramsFlag = m_applyNamesFlag;
        SetCheckById(kApplyPrograms, m_applyProgramsFlag != FALSE);
    }
    EnableButtons();
}

void CEMFSystemDlg::OnScopeFromChange()
{
    // The exchange comes first, since the ticks and the used voices depend on m_scopeFrom, and
    // both decide which program names the rewritten rows show.
    UpdateData(TRUE);
    DeriveStates();
    for (int i = 0; i < m_rows.GetCount(); ++i) RewriteRow(m_firstRow + i);
    ApplyScopeTable();
}

void CEMFSystemDlg::OnApplyScopeChange()
{
    UpdateData(TRUE);
    EnableButtons();
    DeriveStates();
    for (int i = 0; i < m_rows.GetCount(); ++i) RewriteRow(m_firstRow + i);
    ApplyScopeTable();
}

// Ends the cell edit before a scope can change, as the new scope may close that column.
void CEMFSystemDlg::CloseEditorOnFocus() { CloseEditor(); }

// Returns false, with nothing open, for a row of another part, a column closed by the scope, an
// unused voice or, with the line as source, an unticked row. On success m_editRow and m_editColumn
// are set; a column of 0 or more is the mark of an open editor that CloseEditor, OnCancel and
// EnableButtons go by.
bool CEMFSystemDlg::BeginEdit(int row, int column)
{
    const int pr = PartRowOf(row);
    if (pr < 0 || m_list.IsRowEnabled(row) == FALSE) return false;
    if (static_cast<size_t>(row) >= m_rowState.size()) return false;
    if (m_scopeFrom == 0 && !(m_rowState[static_cast<size_t>(row)] & kTicked)) return false;
    const Scope scope = CurrentScope();
    int id = 0;
    if (column == 1 && scope.names) {
        const CScore* score = m_pController ? m_pController->GetScore() : nullptr;
        if (!m_nameEditor.m_hWnd || !score) return false;
        m_rows.FillNameList(m_nameEditor, pr, const_cast<CScore*>(score)->GetInstrumentTemplates());
        m_nameEditor.SetWindowText(m_rows.GetName(pr));
        id = kNameEditor;
    } else if (column == 2 && scope.names) {
        SetDlgItemText(kAbbreviationEditor, m_rows.GetAbbreviation(pr));
        id = kAbbreviationEditor;
    } else if (column >= 3 && column <= 6 && scope.programs && VoiceUsed(pr, column - 3)) {
        if (!m_programEditor.m_hWnd) return false;
        m_programEditor.ResetContent();
        for (const CString& name : m_programNames) m_programEditor.AddString(name);
        // The list index is the program number here and in CloseEditor, so the combo box must keep
        // the order of m_programNames.
        m_programEditor.SetCurSel(m_rows.GetVoiceProgram(pr, column - 3));
        id = kProgramEditor;
    } else {
        return false;
    }
    CRect item;
    m_list.GetItemRect(row, &item);
    const std::vector<int>& stops = m_list.GetTabStopPixels();
    // Column 2, for example, runs from stops[1] to stops[2]. A column without a further stop
    // reaches to the right edge of the row.
    const int left = static_cast<size_t>(column - 1) < stops.size() ? stops[static_cast<size_t>(column - 1)] : 0;
    const int right = static_cast<size_t>(column) < stops.size() ? stops[static_cast<size_t>(column)] : item.Width();
    CRect cell(item.left + left, item.top - 2, item.left + right, item.bottom + 2);
    m_list.ClientToScreen(&cell);
    ScreenToClient(&cell);
    m_editRow = row;
    m_editColumn = column;
    BeginItemEdit(m_list, id, cell);
    if (CWnd* editor = GetDlgItem(id)) editor->BringWindowToTop();
    EnableButtons();
    return true;
}

// Takes the editor's value into the rows and returns true if an editor was open, which lets OnOK
// tell the end of an edit from a real OK. The change marks are set even when the value is the
// same.
bool CEMFSystemDlg::CloseEditor()
{
    if (m_editColumn < 0) return false;
    const int row = m_editRow;
    const int pr = PartRowOf(row);
    int id = kProgramEditor;
    if (m_editColumn == 1) {
        id = kNameEditor;
        CString text;
        GetDlgItemText(kNameEditor, text);
        text.Trim();
        CString abbreviation = text;
        // A name of 16 or more characters is cut to 14 plus a full stop, which makes 15; a shorter
        // one serves whole as abbreviation.
        if (text.GetLength() >= 16) abbreviation = text.Left(14) + ".";
        const CScore* score = m_pController ? m_pController->GetScore() : nullptr;
        const CInstrumentTemplateList* templates = score ? &const_cast<CScore*>(score)->GetInstrumentTemplates() : nullptr;
        bool matched = false;
        if (templates) {
            const std::vector<CString> names = m_rows.NameList(*templates);
            // Starts at 1 because entry 0 is the one for adding a part. A name that is found goes
            // through MatchStaffName, which brings abbreviation, template and programs; others are
            // set as typed.
            for (size_t k = 1; k < names.size() && !matched; ++k)
                if (names[k].CompareNoCase(text) == 0) matched = m_rows.MatchStaffName(pr, text, *templates);
        }
        if (!matched) m_rows.SetNames(pr, abbreviation, text);
        m_applyNamesFlag = TRUE;
        m_applyProgramsFlag = TRUE;
    } else if (m_editColumn == 2) {
        id = kAbbreviationEditor;
        CString text;
        GetDlgItemText(kAbbreviationEditor, text);
        text.Trim();
        m_rows.SetAbbreviation(pr, text);
        m_applyNamesFlag = TRUE;
    } else {
        const int voice = m_editColumn - 3;
        const int program = m_programEditor.m_hWnd ? m_programEditor.GetCurSel() : -1;
        if (program >= 0 && program != m_rows.GetVoiceProgram(pr, voice)) m_rows.SetVoiceProgram(pr, voice, program);
        m_applyProgramsFlag = TRUE;
    }
    // Reset before EndItemEdit, so a CloseEditor call that comes in while focus moves finds
    // nothing open. The row was kept in a local for the call below.
    m_editColumn = -1;
    m_editRow = -1;
    m_listModified = true;
    m_bModified = 1;
    EndItemEdit(m_list, id, 0, row);
    ApplyScopeTable();
    return true;
}

// Reacts to the first entry alone, and only while a name is edited. The templates editor works on
// a copy of the list; when it returns true, the copy goes to the score as an undoable change.
void CEMFSystemDlg::OnNameChoice()
{
    CComboBox* names = &m_nameEditor;
    if (!names->m_hWnd || m_editColumn != 1 || names->GetCurSel() != 0) return;
    const int pr = PartRowOf(m_editRow);
    CScore* score = m_pController ? m_pController->GetScore() : nullptr;
    CString picked;
    if (g_templatesEditor && score) {
        CInstrumentTemplateList copy = score->GetInstrumentTemplates();
        if (g_templatesEditor(this, copy, true, &picked) && m_pController->GetTransaction()) {
            COperationTransaction* transaction = m_pController->GetTransaction();
            transaction->Begin(kChangeScoreVoices);
            transaction->Add(std::make_unique<COpScoreVoicesChange>(score, copy));
            transaction->End();
        }
    }
    if (picked.IsEmpty()) {
        names->SetWindowText(m_rows.GetName(pr));
        return;
    }
    // The picked name takes the place of the first entry and of the text, and CloseEditor then
    // handles it as if it had been typed.
    names->DeleteString(0);
    names->InsertString(0, picked);
    names->SetWindowText(picked);
    CloseEditor();
}

void CEMFSystemDlg::OnTemplates()
{
    CScore* score = m_pController ? m_pController->GetScore() : nullptr;
    if (!g_templatesEditor || !score || !m_pController->GetTransaction()) return;
    CInstrumentTemplateList copy = score->GetInstrumentTemplates();
    if (!g_templatesEditor(this, copy, false, nullptr)) return;
    COperationTransaction* transaction = m_pController->GetTransaction();
    transaction->Begin(kChangeScoreVoices);
    transaction->Add(std::make_unique<COpScoreVoicesChange>(score, copy));
    transaction->End();
}

// The point is in dialog coordinates. A click outside the list leaves an open editor alone; one
// inside first takes its value, then selects the row under the point and opens the cell if
// BeginEdit allows it.
void CEMFSystemDlg::OnLButtonDown(UINT, CPoint point)
{
    if (!m_list.m_hWnd) return;
    CRect listRect;
    m_list.GetWindowRect(&listRect);
    ScreenToClient(&listRect);
    if (!listRect.PtInRect(point)) return;
    CloseEditor();
    CPoint inList = point;
    ClientToScreen(&inList);
    m_list.ScreenToClient(&inList);
    int row = 0;
    int column = 0;
    if (!m_list.CellAtPoint(inList, row, column)) return;
    m_list.SetCurSel(row);
    ShowVoiceBoxes();
    EnableButtons();
    BeginEdit(row, column);
}

std::vector<BYTE> CEMFSystemDlg::TickedOfPart() const
{
    std::vector<BYTE> ticked(static_cast<size_t>(m_rows.GetCount()), 0);
    for (int i = 0; i < m_rows.GetCount(); ++i)
        if (static_cast<size_t>(m_firstRow + i) < m_rowState.size())
            ticked[static_cast<size_t>(i)] = m_rowState[static_cast<size_t>(m_firstRow + i)] & kTicked ? 1 : 0;
    return ticked;
}

// Handles voices before staves, because a staff that has been deleted can no longer be asked for
// its bars. The code sets the range of bars; removeUnticked chooses between deleting an unticked
// staff and emptying it, and has no effect for codes 128 and 4. The caller must have begun the
// transaction.
void CEMFSystemDlg::ApplyVoicesAndStaves(CPart& part, COperationTransaction& transaction, int code,
                                         const std::vector<BYTE>& ticked, bool removeUnticked) const
{
    CSystemManager* grid = part.GetGrid();
    if (!grid || grid->GetSystemCount() == 0) return;
    // The line belongs to the part of the rows. For a copy it is null, so codes 128 and 4 return
    // without doing anything.
    CPageLine* line = m_pController && &part == m_rows.GetPart() ? m_pController->GetPageLine() : nullptr;
    int first = 0;
    int last = grid->GetSystemCount() - 1;
    if ((code == 128 || code == 4) && line && line->GetFirstSystem()) {
        // If the line covers bars 8 to 11 of 20, counted from 0, code 128 gives 8 to 11 and code 4
        // gives 8 to 19.
        first = line->GetFirstSystem()->GetIndex();
        if (code == 128) last = line->GetLastSystem()->GetIndex();
    } else if (code == 128 || code == 4) {
        return;
    }
    const std::vector<CStaff*> mains = MainStavesOf(&part);
    const size_t count = std::min({mains.size(), ticked.size(), m_voiceVisible.size()});
    // Voices whose box is clear lose their content in the bars of the scope.
    for (size_t i = 0; i < count; ++i)
        for (int v = 0; v < 4; ++v)
            if (!m_voiceVisible[i][static_cast<size_t>(v)])
                mains[i]->DeleteVoiceInRange(transaction, mains[i]->GetMeasure(first), mains[i]->GetMeasure(last), v);
    // Staves.
    for (size_t k = count; k-- > 0;) {
        CStaff* staff = mains[k];
        // The index in the grid counts ossia staves, so it can be larger than k.
        const int index = staff->GetIndex();
        if (code == 128 || code == 4) {
            if (ticked[k])
                line->SetStaffVisible(&transaction, index, code == 4);
            else
                line->ClearAndHideStaff(&transaction, index, code == 4);
        } else if (ticked[k]) {
            // Over the whole part a staff shown from a later bar on starts with its clef and key.
            if (code == 16) staff->RestoreOpening(transaction);
            staff->ShowAllMeasures(transaction);
        } else if (removeUnticked) {
            staff->Delete(&transaction);
        } else {
            // Takes in the ossia staves directly above and below: with the main staff at 4 and one
            // ossia on each side, staves 3 to 5 are emptied.
            int top = index;
            int bottom = index;
            while (top > 0 && grid->GetStaff(top - 1)->GetKind() == CStaff::KIND_OSSIA_ABOVE) --top;
            while (bottom + 1 < grid->GetStaffCount() && grid->GetStaff(bottom + 1)->GetKind() == CStaff::KIND_OSSIA_BELOW) ++bottom;
            for (int j = 0; j < grid->GetSystemCount(); ++j)
                for (int s = top; s <= bottom; ++s)
                    if (CMeasure* measure = grid->GetSystem(j)->GetMeasure(s)) measure->DeleteContent(&transaction, true);
        }
    }
}

// Returns true only when the changes were written. On false the dialog either stays open or has
// already been ended by OnOkNew.
bool CEMFSystemDlg::ApplyStaffChanges(bool asked)
{
    UpdateData(TRUE);
    if (m_applyVisibility) {
        bool any = false;
        // The rows of other parts are ticked from FillList on and count here as well.
        for (BYTE state : m_rowState) any = any || (state & kTicked);
        if (!any) {
            AfxMessageBox(kNoStaffChecked, MB_OK | MB_ICONERROR);
            return false;
        }
    }
    if (asked && m_applyVisibility && m_placedRemoved && AppGetBool(kAskBeforeLoss)) {
        int ticked = 0;
        const int answer = ShowCheckedMessageBoxCustom(AFX_IDS_APP_TITLE, kLossQuestion, kDoNotAsk, LoadStringText(kOkNewText),
                                                       LoadStringText(kOkText), LoadStringText(kCancelText), &ticked);
        if (ticked)
            if (IPropertiesOwner* app = GetApplicationProperties()) app->SetBool(kAskBeforeLoss, false);
        // OnOkNew ends the dialog with the changes unwritten, so false keeps OnOK from ending it
        // again. The remaining answer falls through and applies them here.
        if (answer == IDYES) {
            OnOkNew();
            return false;
        }
        if (answer == IDCANCEL) return false;
    }
    CPart* part = CurrentPart();
    COperationTransaction* transaction = m_pController ? m_pController->GetTransaction() : nullptr;
    if (!part || !transaction) return false;
    const int code = GetApplyScopeCode();
    transaction->Begin(kActionLabel);
    // Names go first, because ApplyNames pairs rows and staves by position and code 16 may delete
    // staves in the next step.
    m_rows.ApplyNames(*transaction, m_applyNamesFlag != FALSE, m_applyProgramsFlag != FALSE);
    if ((m_applyVisibility || m_applyProgramsFlag) && code != 8 && m_applyVisibility)
        ApplyVoicesAndStaves(*part, *transaction, code, TickedOfPart(), code == 16);
    transaction->End();
    m_bModified = 0;
    if (m_pController) {
        m_pController->UpdateLayout();
        m_pController->InvalidateView();
    }
    // Rows hold pointers to staves that may be gone now, so everything is built again.
    LoadCurrent();
    EnableStepButtons(TRUE);
    return true;
}

// Writes the dialog's state into a copy of the part, which must have its main staves in the same
// order as m_rows. Names come before the pass that deletes staves, since deleted staves would
// shift the pairing.
void CEMFSystemDlg::ApplyToCopy(CPart& copy, COperationTransaction& transaction) const
{
    transaction.Begin(kActionLabel);
    std::vector<BYTE> ticked = TickedOfPart();
    if (m_applyVisibility) {
        // The voices first, over the whole part; the staves after the names.
        const std::vector<BYTE> all(ticked.size(), 1);
        // With every staff ticked, this pass deletes the cleared voices over all bars and shows
        // the staves throughout; no staff is removed yet.
        ApplyVoicesAndStaves(copy, transaction, 32, all, false);
    }
    m_rows.ApplyNames(transaction, m_applyNamesFlag != FALSE, m_applyProgramsFlag != FALSE, &copy);
    if (m_applyVisibility) {
        // Only the staves: every voice was handled above.
        CEMFSystemDlg& self = const_cast<CEMFSystemDlg&>(*this);
        const auto voices = self.m_voiceVisible;
        // ApplyVoicesAndStaves reads the member table, so it is set to all visible for this pass
        // and put back afterwards.
        for (auto& v : self.m_voiceVisible) v = {1, 1, 1, 1};
        ApplyVoicesAndStaves(copy, transaction, 16, ticked, true);
        self.m_voiceVisible = voices;
    }
    if (CSystemManager* grid = copy.GetGrid()) {
        for (int j = 0; j < grid->GetSystemCount(); ++j) {
            CSystem* bar = grid->GetSystem(j);
            bar->ChangeFavSysParam(&transaction, 0, kCopyLineSpacing);
            for (int s = 0; s < bar->GetMeasureCount(); ++s)
                if (CMeasure* measure = bar->GetMeasure(s))
                    measure->SetSizes(&transaction, kCopyStaffSpace, kCopyStaffSpace, kCopyLineDistance);
        }
    }
    CSystemSizeSnapshot sizes(nullptr, &copy);
    // The sizes are captured after the loop above has set them, and are applied inside the same
    // action.
    sizes.Capture(true);
    sizes.Apply(transaction);
    transaction.End();
}

void CEMFSystemDlg::OnApply() { ApplyStaffChanges(false); }

void CEMFSystemDlg::OnOK()
{
    // The first OK with an open editor just takes its value; a second one applies.
    if (CloseEditor()) return;
    m_endedNew = false;
    const bool applied = ApplyStaffChanges(true);
    if (applied && !m_endedNew) EndDialog(IDOK);
}

void CEMFSystemDlg::OnCancel()
{
    if (m_editColumn >= 0) {
        // The typed text is dropped: the row is drawn again from its data.
        const int row = m_editRow;
        const int id = m_editColumn == 1 ? kNameEditor : m_editColumn == 2 ? kAbbreviationEditor : kProgramEditor;
        // The marks are reset without reading the editor, so the rows and the apply flags stay as
        // they were.
        m_editColumn = -1;
        m_editRow = -1;
        EndItemEdit(m_list, id, 0, row);
        EnableButtons();
        return;
    }
    CEMFPrevNextDialog::OnCancel();
}

// Leaves with IDYES and writes nothing to the score. The exchange has to come before the names
// flag is set, as it would overwrite the flag from its box.
void CEMFSystemDlg::OnOkNew()
{
    CloseEditor();
    UpdateData(TRUE);
    if (!m_afterRecognition)
        for (size_t i = 0; i < m_partVisible.size() && i < m_lineVisible.size(); ++i) m_partVisible[i] = m_lineVisible[i];
    m_applyNamesFlag = TRUE;
    m_endedNew = true;
    EndDialog(IDYES);
}

void CEMFSystemDlg::InsertStaff(bool below)
{
    // Open changes are written first, since LoadCurrent below builds the rows anew and would drop
    // them.
    if (m_applyVisibility || m_applyNamesFlag || m_applyProgramsFlag || m_listModified) ApplyStaffChanges(false);
    const int pr = PartRowOf(m_list.GetCurSel());
    CPart* part = CurrentPart();
    CStaff* staff = m_rows.GetStaff(pr);
    COperationTransaction* transaction = m_pController ? m_pController->GetTransaction() : nullptr;
    if (!staff || !part || !transaction) return;
    int index = staff->GetIndex();
    // Goes past the ossia staves below: staff 4 with two of them gives 4 + 1 + 2 = 7.
    if (below) index += 1 + std::max(0, staff->CountOssiaBelow());
    part->InsertStaff(*transaction, index, CStaff::KIND_MAIN, staff);
    m_pController->UpdateLayout();
    m_pController->InvalidateView();
    LoadCurrent();
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(TRUE);
}

void CEMFSystemDlg::OnInsertAbove() { InsertStaff(false); }

void CEMFSystemDlg::OnInsertBelow() { InsertStaff(true); }

void CEMFSystemDlg::OnDelete()
{
    if (m_applyVisibility || m_applyNamesFlag || m_applyProgramsFlag || m_listModified) ApplyStaffChanges(false);
    const int pr = PartRowOf(m_list.GetCurSel());
    CStaff* staff = m_rows.GetStaff(pr);
    COperationTransaction* transaction = m_pController ? m_pController->GetTransaction() : nullptr;
    // CanDeleteStaff is asked again here, because writing the open changes may already have
    // deleted staves.
    if (!staff || !transaction || !m_rows.CanDeleteStaff()) return;
    transaction->Begin(kDeleteStaffLabel);
    staff->Delete(transaction);
    transaction->End();
    m_pController->UpdateLayout();
    m_pController->InvalidateView();
    LoadCurrent();
}
