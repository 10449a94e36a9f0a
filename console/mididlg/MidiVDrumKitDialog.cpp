/*
 * Edits which computer keys play which drum notes. Each list row packs its key code and note into
 * the item data, and after an edit the kit is reloaded from the rows, so it plays the new
 * assignment while the dialog is still open. The dialog is either idle, waiting for a key or
 * choosing an instrument; m_waitingForKey and m_changingInstrument hold that state, and
 * UpdateControls must follow each change of it. PreTranslateMessage takes keys before the controls
 * do and sends them to the kit or to the pending key change. OK rejects duplicates and saves,
 * while Cancel puts back the map copied at construction.
 */
#include "console/mididlg/MidiVDrumKitDialog.h"

#include "library/data/InstrumentNames.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "res/strings/StringIds.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr int kDrumNameSet = 7;
constexpr int kPrompt = 1088;
constexpr int kKeyHeading = 1089;
constexpr int kList = 1120;
constexpr int kInstruments = 1136;
constexpr int kChangeKey = 1025;
constexpr int kChangeInstrument = 1026;
constexpr int kAdd = 1027;
constexpr int kDelete = 1028;
constexpr int kDefault = 1024;
// The A key, which a new row starts with.
constexpr WORD kNewRowKey = 65;

int NoteOf(DWORD_PTR data)
{
    return static_cast<int>((data >> 16) & 0xFF);
}

WORD KeyOf(DWORD_PTR data)
{
    return static_cast<WORD>(data & 0xFFFF);
}

// The key code fills the low 16 bits and the note the 8 bits above them. Key 65 with note 38 gives
// 0x260041, from which KeyOf reads 0x41 and NoteOf 0x26.
DWORD_PTR RowData(WORD keyCode, int note)
{
    return static_cast<DWORD_PTR>(static_cast<DWORD>(note & 0xFF) << 16 | keyCode);
}

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP;
}

}  // namespace

// ---- the list ----

CVDKListBox::CVDKListBox()
{
    ShiftText();
    CtrlText();
}

// Loaded on the first call and kept for the rest of the run; the constructor makes that first
// call.
const CString& CVDKListBox::ShiftText()
{
    static const CString text = LoadStringText(IDS_VDRUMKIT_SHIFT);
    return text;
}

const CString& CVDKListBox::CtrlText()
{
    static const CString text = LoadStringText(IDS_VDRUMKIT_CTRL);
    return text;
}

// ---- the dialog ----

BEGIN_MESSAGE_MAP(CMidiVDrumKitDialog, CDialog)
    ON_BN_CLICKED(kChangeKey, OnChangeKey)
    ON_BN_CLICKED(kChangeInstrument, OnChangeInstrument)
    ON_BN_CLICKED(kAdd, OnAdd)
    ON_BN_CLICKED(kDelete, OnDelete)
    ON_BN_CLICKED(kDefault, OnDefault)
    ON_CONTROL(LBN_SELCHANGE, kList, OnListSelChange)
    ON_CONTROL(LBN_DBLCLK, kList, OnListDoubleClick)
    ON_CONTROL(CBN_SELCHANGE, kInstruments, OnInstrumentSelChange)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMidiVDrumKitDialog::CMidiVDrumKitDialog(CWnd* parent) : CDialog(IDD, parent), m_kit(GetVirtualDrumKit())
{
    // A copy taken before any edit reaches the kit, for OnCancel to restore.
    m_openedWith = m_kit.GetKeyMap();
}

CString CMidiVDrumKitDialog::KeyName(WORD keyCode)
{
    // The mask removes the top two bits before the key is looked up; the Shift and Ctrl flags are
    // tested on the full code below.
    const UINT scan = MapVirtualKey(keyCode & 0x3FFF, MAPVK_VK_TO_VSC);
    char name[65] = {};
    // GetKeyNameText expects the scan code from bit 16 upwards. For a key without a name the
    // zeroed buffer yields an empty text.
    GetKeyNameText(static_cast<LONG>(scan << 16), name, sizeof name);
    CString text(name);
    if (keyCode & DRUM_KEY_SHIFT) text += " + " + CVDKListBox::ShiftText();
    if (keyCode & DRUM_KEY_CTRL) text += " + " + CVDKListBox::CtrlText();
    return text;
}

CString CMidiVDrumKitDialog::RowText(WORD keyCode, int note)
{
    return GetDrumName(note, kDrumNameSet) + "\t" + KeyName(keyCode);
}

void CMidiVDrumKitDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
    DDX_Control(pDX, kInstruments, m_instruments);
}

BOOL CMidiVDrumKitDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    int tabs[] = {80, 200};
    m_list.SetTabStops(2, tabs);
    FillList();
    m_kit.Enable(0);
    m_instruments.ResetContent();
    // Names are added in note order, because the combo's index is used as the note number when an
    // instrument is shown or chosen.
    for (int note = 0; note < 128; ++note) m_instruments.AddString(GetDrumName(note, kDrumNameSet));
    UpdateControls();
    return TRUE;
}

void CMidiVDrumKitDialog::FillList()
{
    m_kit.FillListBox(m_list, [this](CListBox&, WORD key, BYTE note) { InsertRow(key, note); });
}

// Keeps the rows sorted from the highest note down, a new row going behind those with the same
// note. With notes 50, 42, 42 and 36, another 42 lands at row 3. The caller needs the returned row
// to select it.
int CMidiVDrumKitDialog::InsertRow(WORD keyCode, int note)
{
    int at = 0;
    const int count = m_list.GetCount();
    while (at < count && NoteOf(m_list.GetItemData(at)) >= note) ++at;
    const int row = m_list.InsertString(at, RowText(keyCode, note));
    if (row >= 0) m_list.SetItemData(row, RowData(keyCode, note));
    return row;
}

// kCancelKey and kCancelNote mean that the old key or note stays. A row with a new note is sorted
// in afresh and may land elsewhere, while a change of key alone keeps its position. The result is
// the row's new index, or -1 for an invalid row.
int CMidiVDrumKitDialog::ReplaceRow(int row, WORD keyCode, int note)
{
    if (row < 0 || row >= m_list.GetCount()) return -1;
    // Read before the row is deleted, since its old key and note are gone afterwards.
    const DWORD_PTR data = m_list.GetItemData(row);
    const WORD key = keyCode == kCancelKey ? KeyOf(data) : keyCode;
    const int newNote = note == kCancelNote ? NoteOf(data) : note;
    m_list.DeleteString(static_cast<UINT>(row));
    if (newNote != NoteOf(data)) return InsertRow(key, newNote);
    const int at = m_list.InsertString(row, RowText(key, newNote));
    if (at >= 0) m_list.SetItemData(at, RowData(key, newNote));
    return at;
}

void CMidiVDrumKitDialog::UpdateControls()
{
    const bool selected = m_list.GetCurSel() >= 0;
    const int rowButtons[] = {kDelete, kChangeInstrument, kChangeKey};
    const int controls[] = {kPrompt, IDOK, kList, kDelete, kAdd, kChangeInstrument, kChangeKey, kDefault, kInstruments};
    for (int id : controls) {
        bool enable = false;
        // Waiting for a key leaves just the prompt enabled, and choosing an instrument just the
        // combo. Otherwise both are disabled, and the three buttons that act on a row also need a
        // selection.
        if (m_waitingForKey) enable = id == kPrompt;
        else if (m_changingInstrument) enable = id == kInstruments;
        else enable = id != kPrompt && id != kInstruments &&
                      (selected || std::find(std::begin(rowButtons), std::end(rowButtons), id) == std::end(rowButtons));
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
    }
    if (CWnd* prompt = GetDlgItem(kPrompt)) prompt->ShowWindow(m_waitingForKey ? SW_SHOW : SW_HIDE);
    m_instruments.ShowWindow(m_changingInstrument && !m_waitingForKey ? SW_SHOW : SW_HIDE);
    // The dialog itself takes the focus, as the control that had it may just have been disabled.
    // Whoever wants it elsewhere must set it after this call.
    SetFocus();
}

CRect CMidiVDrumKitDialog::SelectedRowRect() const
{
    CRect row;
    // Without a selected row the rectangle is empty; otherwise it is converted from the list's
    // coordinates to the dialog's.
    if (m_list.GetItemRect(m_list.GetCurSel(), &row) < 0) return CRect();
    m_list.ClientToScreen(&row);
    ScreenToClient(&row);
    return row;
}

void CMidiVDrumKitDialog::BeginChangeInstrument()
{
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    m_instruments.SetCurSel(NoteOf(m_list.GetItemData(sel)));
    CRect list;
    m_list.GetWindowRect(&list);
    ScreenToClient(&list);
    const CRect row = SelectedRowRect();
    m_instruments.SetWindowPos(nullptr, list.left + 2, row.top - 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_changingInstrument = true;
    UpdateControls();
    // The combo can take the focus only now that UpdateControls has enabled and shown it.
    m_instruments.SetFocus();
}

void CMidiVDrumKitDialog::BeginChangeKey()
{
    if (m_list.GetCurSel() < 0) return;
    CWnd* prompt = GetDlgItem(kPrompt);
    if (!prompt) return;
    CRect list;
    m_list.GetWindowRect(&list);
    ScreenToClient(&list);
    CRect box;
    prompt->GetWindowRect(&box);
    const CRect row = SelectedRowRect();
    // The prompt goes below the row if it fits within the list, otherwise above it. With the list
    // ending at 200 and a row from 150 to 165, a box 30 high is placed at 165, but one 40 high at
    // 110.
    const int top = box.Height() < list.bottom - row.bottom ? row.bottom : row.top - box.Height();
    prompt->SetWindowPos(nullptr, list.left + 2, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_waitingForKey = true;
    UpdateControls();
    SetActiveWindow();
    SetFocus();
}

void CMidiVDrumKitDialog::EndChangeInstrument(int note)
{
    int sel = m_list.GetCurSel();
    if (sel >= 0 && note != kCancelNote) {
        sel = ReplaceRow(sel, kCancelKey, note);
        // Replacing the row dropped its selection, and UpdateControls would disable the row
        // buttons without one.
        m_list.SetCurSel(sel);
        m_kit.LoadFromListBox(m_list);
    }
    m_changingInstrument = false;
    // Ends an addition on cancelling too; the added row then stays with the note it has.
    m_adding = false;
    UpdateControls();
    m_list.SetCurSel(sel);
}

void CMidiVDrumKitDialog::EndChangeKey(WORD keyCode)
{
    int sel = m_list.GetCurSel();
    if (sel >= 0 && keyCode != kCancelKey) {
        sel = ReplaceRow(sel, keyCode, kCancelNote);
        m_kit.LoadFromListBox(m_list);
    }
    // Must be cleared before the instrument step, because UpdateControls lets the wait for a key
    // take precedence and would keep the combo hidden.
    m_waitingForKey = false;
    m_list.SetCurSel(sel);
    // An added row goes on to its instrument whether a key was pressed or the wait was cancelled.
    if (m_adding) BeginChangeInstrument();
    else UpdateControls();
}

// The row starts as key A with note 0, which sorts to the end of the list. m_adding then chains
// the two steps: EndChangeKey starts the instrument choice, and EndChangeInstrument ends the
// addition.
void CMidiVDrumKitDialog::OnAdd()
{
    const int row = InsertRow(kNewRowKey, 0);
    m_list.SetCurSel(row);
    m_adding = true;
    m_kit.LoadFromListBox(m_list);
    BeginChangeKey();
}

void CMidiVDrumKitDialog::OnDelete()
{
    const int sel = m_list.GetCurSel();
    if (sel < 0) return;
    m_list.DeleteString(static_cast<UINT>(sel));
    const int count = m_list.GetCount();
    // Selects the row that moved up, or the new last one: after deleting row 4 of five, row 3 is
    // selected. An emptied list gives -1, which means no selection.
    m_list.SetCurSel(sel < count ? sel : count - 1);
    UpdateControls();
    m_kit.LoadFromListBox(m_list);
}

void CMidiVDrumKitDialog::OnDefault()
{
    // The defaults act in the kit at once, yet Cancel can still undo them from the saved map.
    m_kit.LoadDefaults();
    FillList();
    UpdateControls();
}

void CMidiVDrumKitDialog::OnListDoubleClick()
{
    CPoint point;
    GetCursorPos(&point);
    CRect list;
    m_list.GetWindowRect(&list);
    if (!list.PtInRect(point) || m_list.GetCurSel() < 0) return;
    CRect heading;
    if (CWnd* key = GetDlgItem(kKeyHeading)) key->GetWindowRect(&heading);
    // Everything here is in screen coordinates. A click left of the key heading falls in the
    // instrument column, any other in the key column.
    if (point.x < heading.left) BeginChangeInstrument();
    else BeginChangeKey();
}

void CMidiVDrumKitDialog::OnInstrumentSelChange()
{
    const int note = m_instruments.GetCurSel();
    // An index that is no note ends the choice and leaves the row unchanged.
    if (note >= 0 && note < 128) {
        EndChangeInstrument(note);
        return;
    }
    const int sel = m_list.GetCurSel();
    m_changingInstrument = false;
    m_adding = false;
    UpdateControls();
    m_list.SetCurSel(sel);
}

// Handles key messages for the dialog and its children, so Enter, Tab and the arrows can be
// assigned or played instead of working the controls. Messages for other windows, and those that
// are not about keys, take the normal route.
BOOL CMidiVDrumKitDialog::PreTranslateMessage(MSG* pMsg)
{
    CWnd* target = CWnd::FromHandle(pMsg->hwnd);
    const bool ours = pMsg->hwnd == m_hWnd || (target && IsChild(target));
    if (!ours) return CDialog::PreTranslateMessage(pMsg);
    // Alt combinations do not reach the dialog while it waits for a key.
    if (m_waitingForKey && (pMsg->message == WM_SYSKEYDOWN || pMsg->message == WM_SYSKEYUP)) return TRUE;
    if (!IsKeyMessage(pMsg->message)) return CDialog::PreTranslateMessage(pMsg);
    const auto key = static_cast<UINT>(pMsg->wParam);
    const UINT repeat = LOWORD(pMsg->lParam);
    const UINT flags = HIWORD(pMsg->lParam);
    if (pMsg->message == WM_KEYDOWN) {
        if (m_waitingForKey) {
            // Shift and Ctrl do not end the wait, so they can be held while another key is
            // pressed. Space is ignored here and Escape keeps the old key.
            if (key == VK_SHIFT || key == VK_CONTROL) m_kit.KeyDown(key, repeat, flags);
            else if (key == VK_ESCAPE) EndChangeKey(kCancelKey);
            else if (key != VK_SPACE) EndChangeKey(CVirtualDrumKit::MakeKeyCode(key));
        } else if (key == VK_ESCAPE) {
            // Backs out of a pending instrument choice first and closes the dialog only when none
            // is open.
            OnCancel();
        } else {
            m_kit.KeyDown(key, repeat, flags);
        }
    } else if (!m_waitingForKey && key != VK_ESCAPE) {
        m_kit.KeyUp(key, repeat, flags);
    }
    // The dialog's own processing sees the key; no control moves the selection or the focus on it.
    DefWindowProc(pMsg->message, pMsg->wParam, pMsg->lParam);
    return TRUE;
}

bool CMidiVDrumKitDialog::CheckRows(CString& keys, CString& instruments) const
{
    const int count = m_list.GetCount();
    std::vector<WORD> rowKeys;
    std::vector<int> rowNotes;
    for (int i = 0; i < count; ++i) {
        rowKeys.push_back(KeyOf(m_list.GetItemData(i)));
        rowNotes.push_back(NoteOf(m_list.GetItemData(i)));
    }
    // Marks an entry already counted as a duplicate, so that it is reported once. For the keys A,
    // B, A, A the first row adds A to the text and marks rows 2 and 3, which are not compared
    // again. Notes take 8 bits in a row and cannot equal the mark.
    constexpr int kMarked = 0xFFFF;
    for (int i = 0; i < count; ++i) {
        if (rowKeys[i] == kMarked && rowNotes[i] == kMarked) continue;
        bool keyListed = false;
        bool noteListed = false;
        for (int j = i + 1; j < count; ++j) {
            if (rowKeys[i] != kMarked && rowKeys[j] == rowKeys[i]) {
                if (!keyListed) keys += "   " + KeyName(rowKeys[i]);
                keyListed = true;
                rowKeys[j] = kMarked;
            }
            if (rowNotes[i] != kMarked && rowNotes[j] == rowNotes[i]) {
                if (!noteListed) instruments += "\n   " + GetDrumName(rowNotes[i], kDrumNameSet);
                noteListed = true;
                rowNotes[j] = kMarked;
            }
        }
    }
    return keys.IsEmpty() && instruments.IsEmpty();
}

void CMidiVDrumKitDialog::OnOK()
{
    CString keys;
    CString instruments;
    // Duplicate keys are reported first, and duplicate instruments only when no key is listed
    // twice. The dialog stays open in both cases, with nothing saved.
    if (!CheckRows(keys, instruments)) {
        CString text;
        if (!keys.IsEmpty()) text.Format(LoadStringText(IDS_VDRUMKIT_DUPLICATED_KEYS), keys.GetString());
        else text.Format(LoadStringText(IDS_VDRUMKIT_DUPLICATED_INSTRUMENTS), instruments.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return;
    }
    m_kit.LoadFromListBox(m_list);
    m_kit.SaveToSettings();
    EndDialog(IDOK);
}

void CMidiVDrumKitDialog::OnCancel()
{
    // A pending step is cancelled on its own and the dialog stays open; a further Cancel, with no
    // step pending, closes it.
    if (m_waitingForKey) {
        EndChangeKey(kCancelKey);
        return;
    }
    if (m_changingInstrument) {
        EndChangeInstrument(kCancelNote);
        return;
    }
    // Nothing of the dialog is kept: the kit plays the keys it opened with.
    m_kit.GetKeyMap() = m_openedWith;
    EndDialog(IDCANCEL);
}

void CMidiVDrumKitDialog::OnDestroy()
{
    // Reached after OK and Cancel alike, this is the counterpart of the Enable call in
    // OnInitDialog.
    m_kit.Disable();
    CDialog::OnDestroy();
}
