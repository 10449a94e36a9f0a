/*
 * Edits a table of instrument templates in place. The list rows hold no text: DrawItem reads it
 * from m_templates by row number, so list and templates must keep the same order and count. Names,
 * programs and transpositions go into m_templates when an edit ends, but colours live in the
 * list's item data, where the swatch window reads them, until OnOK copies them over. A click on a
 * cell runs StartEdit, which lays one of four shared editor controls over it and disables the
 * list; EndEdit stores or drops the value and puts the list back. Handlers that reload rows or
 * refill an editor call EndEdit first.
 */
#include "ui/insttempldlg/InstrumentTemplatesDialog.h"

#include "library/data/InstrumentNames.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/DataExchange.h"
#include "playback/MidiPortManager.h"
#include "ui/colordlg/KRColorDlg.h"

#include <algorithm>

namespace {

// Used both to answer MeasureItem and to set the height in OnInitDialog; the swatches follow it
// through the list's item rectangles.
constexpr int kRowHeight = 16;
// Percussion rows are written in red.
constexpr COLORREF kPercussionText = RGB(255, 0, 0);
constexpr COLORREF kDrumSetLabelText = RGB(255, 0, 0);
constexpr UINT kNotSavedMessage = 61640;
constexpr UINT kCaption = 61641;
// The name-set lists (positions are sets 0-5 and 6-11) and the transpositions, +24 at the top.
constexpr const char* kInstrumentSets[] = {"GM", "MT32", "RolandGS", "YamahaXG", "Numeric", "Custom"};
constexpr const char* kDrumSets[] = {"None", "GM", "RolandGS", "YamahaXG", "Numeric", "Custom"};

}  // namespace

// ---- the table ----

IMPLEMENT_DYNAMIC(CVoiceColorsListBox, CListBox)

void CVoiceColorsListBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) { lpMeasureItemStruct->itemHeight = kRowHeight; }

// An item number of -1 comes when an empty list gets the focus, and there is nothing to draw.
// Percussion rows stay red even when selected and have an empty transposition cell.
void CVoiceColorsListBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!m_owner || static_cast<int>(dis->itemID) < 0)
        return;
    const int row = static_cast<int>(dis->itemID);
    const tagInstrumentTemplate* t = m_owner->m_templates.GetAt(row);
    CDC* dc = CDC::FromHandle(dis->hDC);
    const CRect rect(dis->rcItem);
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    dc->FillSolidRect(&rect, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
    COLORREF text = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
    if (t && t->percussion)
        text = kPercussionText;
    const COLORREF oldText = dc->SetTextColor(text);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    if (t) {
        const CInstrumentTemplateList& list = m_owner->m_templates;
        CString transposition;
        if (!t->percussion)
            transposition.Format("%d", t->transposition);
        const CString texts[4] = {list.GetName(row), list.GetAbbreviation(row),
                                  t->percussion ? list.GetPercussionProgramName(row) : list.GetProgramName(row), transposition};
        int lefts[4] = {};
        m_owner->GetColumnLefts(lefts);
        for (int column = 0; column < 4; ++column) {
            const int left = rect.left + lefts[column] + 2;
            // Each cell ends 2 pixels before the next column and the last one at the row's edge;
            // longer text is clipped there. The std::max below keeps the cell from turning inside
            // out when two columns stand very close.
            const int right = column < 3 ? rect.left + lefts[column + 1] - 2 : rect.right;
            const CRect cell(left, rect.top, std::max(left, right), rect.bottom);
            dc->ExtTextOut(left, rect.top + 2, ETO_CLIPPED, &cell, texts[column]);
        }
    }
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    if (dis->itemState & ODS_FOCUS)
        dc->DrawFocusRect(&rect);
}

LRESULT CVoiceColorsListBox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Input that may scroll the rows (the list's own messages are left alone).
    const bool input = message == WM_VSCROLL || message == WM_MOUSEWHEEL || message == WM_KEYDOWN || message == WM_LBUTTONDOWN;
    // The first visible row is noted before the list handles the message, so that a change can be
    // seen afterwards.
    const int top = input && m_hWnd ? GetTopIndex() : 0;
    const LRESULT result = CListBox::WindowProc(message, wParam, lParam);
    if (!input || !m_owner || !m_hWnd)
        return result;
    // The swatches follow every scroll but the end of one.
    if (message == WM_VSCROLL ? LOWORD(static_cast<DWORD>(wParam)) != SB_ENDSCROLL : GetTopIndex() != top)
        m_owner->OnTableScrolled();
    // Runs after the list's own handling, which takes the focus on a click; the editor opened from
    // here must get the focus last. The casts through short keep negative coordinates negative.
    if (message == WM_LBUTTONDOWN)
        m_owner->OnListButtonDown(CPoint(static_cast<short>(LOWORD(static_cast<DWORD>(lParam))), static_cast<short>(HIWORD(static_cast<DWORD>(lParam)))));
    return result;
}

// ---- the swatches ----

IMPLEMENT_DYNAMIC(CVoiceColorsStatic, CStatic)

BEGIN_MESSAGE_MAP(CVoiceColorsStatic, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

void CVoiceColorsStatic::Draw(CDC& dc) const
{
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    if (m_owner) {
        CListBox& list = m_owner->GetList();
        // The rows' rectangles in this window's coordinates.
        CPoint offset(0, 0);
        // The list's origin is carried through screen coordinates into this window, which gives
        // the vertical shift between the two.
        list.ClientToScreen(&offset);
        ScreenToClient(&offset);
        // Starts at the first visible row and stops at the first one that would pass the lower
        // edge, so no swatch is cut off.
        for (int row = std::max(0, list.GetTopIndex()); row < list.GetCount(); ++row) {
            CRect item;
            list.GetItemRect(row, &item);
            item.OffsetRect(0, offset.y);
            if (item.bottom > client.bottom)
                break;
            // From 3 pixels below the row's top to 1 below its bottom: with rows of 16 pixels the
            // swatches are 14 high and 2 apart.
            const CRect swatch(4, item.top + 3, client.Width() - 4, item.bottom + 1);
            dc.FillSolidRect(&swatch, static_cast<COLORREF>(list.GetItemData(row)));
        }
    }
    // The two nested edges are drawn last, over the swatches, and give the window its sunken look.
    CRect edge = client;
    dc.Draw3dRect(&edge, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    edge.DeflateRect(1, 1);
    dc.Draw3dRect(&edge, GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
}

void CVoiceColorsStatic::OnPaint()
{
    CPaintDC dc(this);
    Draw(dc);
}

void CVoiceColorsStatic::OnLButtonDown(UINT, CPoint point)
{
    if (m_owner)
        m_owner->OnSwatchClick(point);
}

void CVoiceColorsStatic::OnLButtonDblClk(UINT, CPoint point)
{
    if (m_owner)
        m_owner->OnSwatchDoubleClick(point);
}

// ---- the dialog ----

IMPLEMENT_DYNAMIC(CInstrumentTemplatesDialog, CDialog)

BEGIN_MESSAGE_MAP(CInstrumentTemplatesDialog, CDialog)
    ON_WM_CTLCOLOR()
    ON_CONTROL(CBN_SELCHANGE, kInstrumentSet, OnInstrumentSetChange)
    ON_CONTROL(CBN_SELCHANGE, kDrumSet, OnDrumSetChange)
    ON_CONTROL(LBN_SELCHANGE, kList, OnListSelChange)
    ON_BN_CLICKED(kAdd, OnAdd)
    ON_BN_CLICKED(kDefault, OnDefault)
    ON_BN_CLICKED(kResetDefault, OnResetDefault)
    ON_BN_CLICKED(kInstrumentSettings, OnInstrumentSettings)
END_MESSAGE_MAP()

CInstrumentTemplatesDialog::CInstrumentTemplatesDialog(CWnd* parent) : CDialog(kTemplate, parent)
{
    m_listBrush.CreateSolidBrush(RGB(192, 192, 192));
}

// Answers false and leaves `name` untouched when the dialog was not closed by OK with a row
// selected.
bool CInstrumentTemplatesDialog::GetPickedName(CString& name) const
{
    if (m_picked)
        name = m_pickedName;
    return m_picked;
}

// Only attaches the controls to the members; the values are moved by OnInitDialog, StartEdit,
// EndEdit and OnOK.
void CInstrumentTemplatesDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
    DDX_Control(pDX, kSwatches, m_swatches);
    DDX_Control(pDX, kInstrumentSet, m_instrumentSet);
    DDX_Control(pDX, kDrumSet, m_drumSet);
    DDX_Control(pDX, kTextEditor, m_textEditor);
    DDX_Control(pDX, kProgramEditor, m_programEditor);
    DDX_Control(pDX, kDrumEditor, m_drumEditor);
    DDX_Control(pDX, kTransposeEditor, m_transposeEditor);
}

BOOL CInstrumentTemplatesDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.m_owner = this;
    m_swatches.m_owner = this;
    // An owner-drawn list asks for its row height while it is being created, before DDX_Control
    // attaches m_list, so the height is set here as well.
    m_list.SetItemHeight(0, kRowHeight);
    // A first limit only; StartEdit sets the limit of the column before each text edit.
    m_textEditor.LimitText(11);
    CComboBox* instrumentSet = &m_instrumentSet;
    CComboBox* drumSet = &m_drumSet;
    for (const char* name : kInstrumentSets)
        instrumentSet->AddString(name);
    for (const char* name : kDrumSets)
        drumSet->AddString(name);
    CComboBox* transpositions = &m_transposeEditor;
    // Position and value are tied by value = 24 - position: 0 is +24, 24 is 0 and 48 is -24.
    // StartEdit and EndEdit rely on this order.
    for (int halftones = 24; halftones >= -24; --halftones) {
        CString text;
        text.Format("%d", halftones);
        transpositions->AddString(text);
    }
    instrumentSet->SetCurSel(std::clamp(m_templates.GetInstrumentSet(), 0, NAMESET_FIRST_DRUM_SET - 1));
    // Drum sets are numbered after the instrument sets, so set 7 is position 1, "GM". A stored set
    // outside the list is moved to the nearest end.
    drumSet->SetCurSel(std::clamp(m_templates.GetDrumSet() - NAMESET_FIRST_DRUM_SET, 0, NAMESET_COUNT - NAMESET_FIRST_DRUM_SET - 1));
    EnableAdd();
    m_templates.SetInstrumentSet(instrumentSet->GetCurSel());
    // The list is still empty, so the colours come from the templates; the second fill below keeps
    // them.
    FillRows(false);
    FillProgramEditor();
    m_templates.SetDrumSet(drumSet->GetCurSel() + NAMESET_FIRST_DRUM_SET);
    FillRows(true);
    FillDrumEditor();
    if (m_initialRow >= 0 && m_initialRow < m_list.GetCount())
        m_list.SetCurSel(m_initialRow);
    // Posted and not called, so that it runs after the dialog has given its first control the
    // focus; otherwise the name editor opened by OnAdd would lose it again.
    if (m_startWithAdd)
        PostMessage(WM_COMMAND, MAKEWPARAM(kAdd, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(kAdd)->GetSafeHwnd()));
    return TRUE;
}

HBRUSH CInstrumentTemplatesDialog::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    // The brush is a member of the dialog, so it lasts as long as the list that paints with it.
    if (pWnd && pWnd->GetDlgCtrlID() == kList)
        return &m_listBrush;
    if (pWnd && pWnd->GetDlgCtrlID() == kDrumSetLabel)
        pDC->SetTextColor(kDrumSetLabelText);
    return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
}

// Takes the columns from the header labels, so that the text stands below them. The editors take
// theirs from kColumnStarts in GetListCellRect; a moved column has to be changed in both places.
void CInstrumentTemplatesDialog::GetColumnLefts(int lefts[4]) const
{
    for (int i = 0; i < 4; ++i) {
        CRect r;
        GetDlgItem(kHeaders[i])->GetWindowRect(&r);
        m_list.ScreenToClient(&r);
        lefts[i] = r.left;
    }
}

// Rebuilds one row per template, with the scroll position and selection put back if they still
// exist. With `keepColors` the colours chosen in this dialog survive; without it they are replaced
// by those of the templates.
void CInstrumentTemplatesDialog::FillRows(bool keepColors)
{
    const int selected = m_list.GetCurSel();
    const int top = m_list.GetTopIndex();
    std::vector<COLORREF> colors;
    // Must be read before ResetContent, which discards the item data. Rows beyond the saved ones
    // take their template's colour.
    if (keepColors)
        for (int i = 0; i < m_list.GetCount(); ++i)
            colors.push_back(static_cast<COLORREF>(m_list.GetItemData(i)));
    m_list.ResetContent();
    for (int i = 0; i < m_templates.GetCount(); ++i) {
        const COLORREF color = i < static_cast<int>(colors.size()) ? colors[static_cast<size_t>(i)] : m_templates.GetAt(i)->color;
        // The empty string only creates the row; DrawItem supplies its text.
        const int at = m_list.AddString("");
        m_list.SetItemData(at, color);
    }
    if (top >= 0 && top < m_list.GetCount())
        m_list.SetTopIndex(top);
    if (selected >= 0 && selected < m_list.GetCount())
        m_list.SetCurSel(selected);
    m_swatches.Invalidate();
}

// The position in this combo box is the program number, 0 to 127, so each program needs its entry,
// in order. FillDrumEditor does the same with drum keys.
void CInstrumentTemplatesDialog::FillProgramEditor()
{
    CComboBox* editor = &m_programEditor;
    editor->ResetContent();
    for (int program = 0; program < 128; ++program)
        editor->AddString(GetInstrumentName(program, m_templates.GetInstrumentSet()));
}

void CInstrumentTemplatesDialog::FillDrumEditor()
{
    CComboBox* editor = &m_drumEditor;
    editor->ResetContent();
    for (int key = 0; key < 128; ++key)
        editor->AddString(GetDrumName(key, m_templates.GetDrumSet()));
}

void CInstrumentTemplatesDialog::EnableAdd() { GetDlgItem(kAdd)->EnableWindow(m_templates.GetCount() < MAX_INSTRUMENT_TEMPLATES); }

// With row 5 at the top and rows of 16 pixels, y = 40 is row 5 + 40 / 16 = 7. A point below the
// last row gives -1.
int CInstrumentTemplatesDialog::SwatchRowAt(CPoint point) const
{
    const int height = m_list.GetItemHeight(0);
    if (height <= 0 || point.y < 0)
        return -1;
    const int row = m_list.GetTopIndex() + point.y / height;
    return row < m_list.GetCount() ? row : -1;
}

// Gives the place of an editor over a cell of the selected row and returns the column, or -1
// without a selection. With a point, the column is the last one that starts at or left of it, and
// the `column` passed in is ignored.
int CInstrumentTemplatesDialog::GetListCellRect(const CPoint* listPoint, int column, CRect& editor) const
{
    const int row = m_list.GetCurSel();
    if (row < 0)
        return -1;
    CRect item;
    m_list.GetItemRect(row, &item);
    int bounds[5];
    for (int i = 0; i < 4; ++i) {
        // The starts are in dialog units, which MapDialogRect turns into pixels for the dialog's
        // font.
        CRect units(kColumnStarts[i], 0, 0, 0);
        MapDialogRect(&units);
        bounds[i] = item.left + units.left;
    }
    bounds[4] = item.right;
    if (listPoint) {
        column = 0;
        for (int i = 1; i < 4; ++i)
            if (listPoint->x >= bounds[i])
                column = i;
    }
    column = std::clamp(column, 0, 3);
    CRect cell(bounds[column], item.top, bounds[column + 1], item.bottom);
    // The editors are children of the dialog and not of the list, so the cell is moved into the
    // dialog's coordinates.
    m_list.ClientToScreen(&cell);
    ScreenToClient(&cell);
    // The editor stands 2 pixels over the row above and below, so a row of 16 pixels gets an
    // editor 20 high.
    cell.top -= 2;
    cell.bottom += 2;
    cell.right -= 1;
    cell.OffsetRect(-2, 0);
    editor = cell;
    return column;
}

// The same column can need different controls: the instrument of a percussion row is a drum key,
// chosen from the drum list. Null means the cell cannot be edited.
CWnd* CInstrumentTemplatesDialog::EditorOf(int column, int row)
{
    const tagInstrumentTemplate* t = m_templates.GetAt(row);
    if (!t)
        return nullptr;
    switch (column) {
    case kNameColumn:
    case kAbbreviationColumn: return &m_textEditor;
    case kInstrumentColumn: return t->percussion ? static_cast<CWnd*>(&m_drumEditor) : &m_programEditor;
    default: return t->percussion ? nullptr : &m_transposeEditor;
    }
}

// Needs a selected row. It fills and shows the editor, then puts the list out of use until
// EndEdit; false means that nothing was changed.
bool CInstrumentTemplatesDialog::StartEdit(const CPoint* listPoint, int column)
{
    CRect rect;
    column = GetListCellRect(listPoint, column, rect);
    const int row = m_list.GetCurSel();
    CWnd* editor = column >= 0 ? EditorOf(column, row) : nullptr;
    // A percussion row has no transposition: its cell only selects the row.
    if (!editor)
        return false;
    const tagInstrumentTemplate* t = m_templates.GetAt(row);
    switch (column) {
    case kNameColumn:
        static_cast<CEdit*>(editor)->LimitText(INSTRUMENT_TEMPLATE_NAME_SIZE - 1);
        editor->SetWindowText(m_templates.GetName(row));
        break;
    case kAbbreviationColumn:
        static_cast<CEdit*>(editor)->LimitText(INSTRUMENT_TEMPLATE_ABBREV_SIZE - 1);
        editor->SetWindowText(m_templates.GetAbbreviation(row));
        break;
    case kInstrumentColumn: static_cast<CComboBox*>(editor)->SetCurSel(t->program); break;
    // +5 selects position 19. A value without an entry leaves nothing selected, and EndEdit then
    // keeps the stored one.
    default: static_cast<CComboBox*>(editor)->SetCurSel(24 - t->transposition); break;
    }
    // A drop-down list keeps its own height (that of its list); an edit takes the cell's.
    CRect current;
    editor->GetWindowRect(&current);
    const bool isEdit = column <= kAbbreviationColumn;
    editor->MoveWindow(rect.left, rect.top, rect.Width(), isEdit ? rect.Height() : current.Height());
    // EndEdit works from these three values, because the list's own selection is removed below.
    m_editColumn = column;
    m_editRow = row;
    m_editTop = m_list.GetTopIndex();
    editor->ShowWindow(SW_SHOW);
    if (isEdit)
        static_cast<CEdit*>(editor)->SetSel(0, -1);
    // The focus moves before the list is disabled; a disabled window that still had it would leave
    // the keyboard without a target.
    editor->SetFocus();
    m_list.EnableWindow(FALSE);
    m_list.SetCurSel(-1);
    GetDlgItem(kAdd)->EnableWindow(FALSE);
    return true;
}

// Does nothing when no edit is open, so handlers can call it at any time. `commit` false drops the
// editor's content, yet the row is selected again either way.
void CInstrumentTemplatesDialog::EndEdit(bool commit)
{
    if (m_editColumn < 0)
        return;
    CWnd* editor = EditorOf(m_editColumn, m_editRow);
    if (commit && editor) {
        CString text;
        switch (m_editColumn) {
        case kNameColumn:
            editor->GetWindowText(text);
            m_templates.SetName(m_editRow, text);
            break;
        case kAbbreviationColumn:
            editor->GetWindowText(text);
            m_templates.SetAbbreviation(m_editRow, text);
            break;
        case kInstrumentColumn:
            // No selection gives -1, which must not be stored as a program.
            if (const int position = static_cast<CComboBox*>(editor)->GetCurSel(); position >= 0)
                m_templates.GetAt(m_editRow)->program = static_cast<SHORT>(position);
            break;
        default:
            if (const int position = static_cast<CComboBox*>(editor)->GetCurSel(); position >= 0)
                m_templates.GetAt(m_editRow)->transposition = static_cast<SHORT>(24 - position);
            break;
        }
    }
    const int row = m_editRow;
    // Cleared before the windows below change, so that a call made meanwhile finds no open edit.
    // The editor was looked up above because it depends on both values.
    m_editColumn = -1;
    m_editRow = -1;
    if (editor)
        editor->ShowWindow(SW_HIDE);
    m_list.SetTopIndex(m_editTop);
    m_list.SetCurSel(row);
    CRect item;
    if (m_list.GetItemRect(row, &item) != LB_ERR)
        m_list.InvalidateRect(&item);
    // Enabled first, since a disabled window cannot take the focus.
    m_list.EnableWindow(TRUE);
    m_list.SetFocus();
    EnableAdd();
}

// A single click both selects the row and opens the editor of the cell under it. Clicks below the
// last row only close an open edit.
void CInstrumentTemplatesDialog::OnListButtonDown(CPoint listPoint)
{
    EndEdit(true);
    const int height = m_list.GetItemHeight(0);
    const int row = height > 0 && listPoint.y >= 0 ? m_list.GetTopIndex() + listPoint.y / height : -1;
    if (row < 0 || row >= m_list.GetCount())
        return;
    m_list.SetCurSel(row);
    m_swatches.Invalidate();
    StartEdit(&listPoint, 0);
}

// Ignored during an edit: the selection is removed then, and EndEdit restores the edited row.
void CInstrumentTemplatesDialog::OnSwatchClick(CPoint point)
{
    if (m_editColumn >= 0)
        return;
    const int row = SwatchRowAt(point);
    if (row < 0)
        return;
    m_list.SetCurSel(row);
    m_list.SetFocus();
    m_swatches.Invalidate();
}

void CInstrumentTemplatesDialog::OnSwatchDoubleClick(CPoint point)
{
    if (m_editColumn >= 0)
        return;
    const int row = SwatchRowAt(point);
    if (row < 0)
        return;
    CKRColorDlg dialog(static_cast<COLORREF>(m_list.GetItemData(row)), 0, this);
    if (dialog.DoModal() != IDOK)
        return;
    // The colour goes only into the item data, so it is lost if the dialog is cancelled.
    m_list.SetItemData(row, dialog.GetColor());
    m_swatches.Invalidate();
}

void CInstrumentTemplatesDialog::OnTableScrolled() { m_swatches.Invalidate(); }

void CInstrumentTemplatesDialog::OnListSelChange() { m_swatches.Invalidate(); }

void CInstrumentTemplatesDialog::OnInstrumentSetChange()
{
    // Must come before the refill, which empties the combo box an open edit may still have to be
    // read from.
    EndEdit(true);
    const int set = m_instrumentSet.GetCurSel();
    if (set < 0)
        return;
    m_templates.SetInstrumentSet(set);
    FillRows(true);
    FillProgramEditor();
}

void CInstrumentTemplatesDialog::OnDrumSetChange()
{
    EndEdit(true);
    const int position = m_drumSet.GetCurSel();
    if (position < 0)
        return;
    m_templates.SetDrumSet(position + NAMESET_FIRST_DRUM_SET);
    FillRows(true);
    FillDrumEditor();
}

// The new row goes to the end of the list and must have the same number as the new template,
// because StartEdit takes the selected list row as the template's index.
void CInstrumentTemplatesDialog::OnAdd()
{
    if (m_editColumn >= 0 || m_templates.GetCount() >= MAX_INSTRUMENT_TEMPLATES)
        return;
    const int index = m_templates.Add();
    if (index < 0)
        return;
    // The abbreviation starts as the first three characters of the name, so "Violin" would give
    // "Vio".
    m_templates.SetAbbreviation(index, m_templates.GetName(index).Left(3));
    m_templates.GetAt(index)->percussion = 0;
    const int at = m_list.AddString("");
    // New rows start black; OnOK copies this colour into the template like the others.
    m_list.SetItemData(at, 0);
    m_list.SetCurSel(at);
    m_swatches.Invalidate();
    StartEdit(nullptr, kNameColumn);
}

void CInstrumentTemplatesDialog::SaveUserDefault()
{
    if (m_templates.SaveUserTemplates())
        return;
    // Not saying so would let the user believe the default was kept.
    CString text;
    text.Format(LoadStringText(kNotSavedMessage), CInstrumentTemplateList::GetUserTemplatesPath().GetString());
    CMessageBoxService::Instance().Show(text, LoadStringText(kCaption), MB_OK | MB_ICONEXCLAMATION);
}

// Replaces all rows and their colours by those of the templates just loaded. The selection is read
// first because ResetContent drops it; if that row no longer exists, row 0 is selected.
void CInstrumentTemplatesDialog::AfterReload()
{
    const int selected = m_list.GetCurSel();
    m_list.ResetContent();
    FillRows(false);
    m_list.SetCurSel(selected > 0 && selected < m_list.GetCount() ? selected : 0);
    EnableAdd();
    m_swatches.Invalidate();
}

void CInstrumentTemplatesDialog::OnDefault()
{
    EndEdit(true);
    // Without loadable user templates the built-in ones are used and saved at once as the user's
    // default.
    if (!m_templates.LoadUserTemplates()) {
        m_templates.LoadDefaultTemplates();
        SaveUserDefault();
    }
    AfterReload();
}

void CInstrumentTemplatesDialog::OnResetDefault()
{
    EndEdit(true);
    m_templates.LoadDefaultTemplates();
    SaveUserDefault();
    AfterReload();
}

void CInstrumentTemplatesDialog::OnInstrumentSettings()
{
    EndEdit(true);
    GetMidiPortManager().ShowInstrumentSettings(this);
    // The settings may have changed the custom names the program list shows.
    FillProgramEditor();
}

// While a cell is being edited, Enter or OK only stores that cell and the dialog stays open; a
// second OK closes it.
void CInstrumentTemplatesDialog::OnOK()
{
    if (m_editColumn >= 0) {
        EndEdit(true);
        return;
    }
    // Must run before SaveUserDefault below, or the saved default would miss the colours chosen in
    // this dialog.
    for (int i = 0; i < m_list.GetCount() && i < m_templates.GetCount(); ++i)
        m_templates.GetAt(i)->color = static_cast<COLORREF>(m_list.GetItemData(i));
    const int selected = m_list.GetCurSel();
    m_picked = selected >= 0 && selected < m_templates.GetCount();
    m_pickedName = m_picked ? m_templates.GetName(selected) : CString();
    if (IsDlgButtonChecked(kSaveAsDefault))
        SaveUserDefault();
    CDialog::OnOK();
}

// Esc during an edit drops that edit and keeps the dialog open, as OnOK does for Enter.
void CInstrumentTemplatesDialog::OnCancel()
{
    if (m_editColumn >= 0) {
        EndEdit(false);
        return;
    }
    CDialog::OnCancel();
}
