/*
 * Edits a table of text styles on a private copy and carries the result to the score as one
 * transaction. The main dialog refers to styles by their index in the working copy, which each
 * list item carries as its data and the preview reads through a pointer. Styles present at the
 * start come first and are mapped to the caller's indexes; added and loaded ones follow behind
 * m_lastInitial. Add, delete and load must keep list data, map and boundary in step, because OK
 * relies on them to write back.
 */
#include "ui/textstyledlg/TextStylesDlg.h"

#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Wnd.h"
#include "res/strings/StringIds.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/ScoreOperations.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "undo/core/OperationTransaction.h"

#include <cstring>
#include <memory>

namespace {

constexpr COLORREF kPreviewBackground = 0xFFFFFF;

// The table without the style at the index (later styles move down by one).
void RemoveTextStyleAt(CETextStyleMgr& table, int index)
{
    // The kept styles are gathered before RemoveAll because the table itself is the source.
    // Removing index 1 from A, B, C leaves A, C, with C now at index 1; an index outside the table
    // changes nothing.
    std::vector<tagETextStyle> kept;
    for (int i = 0; i < table.GetSize(); ++i)
        if (i != index) kept.push_back(table.GetAt(i));
    table.RemoveAll();
    for (const tagETextStyle& style : kept) table.Add(style);
}

// The length is bounded by the field size, so a name that fills the field without a terminating
// zero is still read correctly.
CString StyleName(const tagETextStyle& style) { return CString(std::string(style.name, strnlen(style.name, TEXT_STYLE_NAME_SIZE))); }

// The string resource serves as the format, so its placeholder has to match the one name passed
// here.
CString Formatted(UINT id, const CString& name)
{
    CString text;
    text.Format(LoadStringText(id).GetString(), name.GetString());
    return text;
}

// Every selected text element of the score whose style differs takes the style.
void ApplyTextStyleToSelection(CScore& score, COperationTransaction& transaction, int style)
{
    // Null parts, grids, bars and measures are passed over; the null tests for grid and bar sit in
    // the loop conditions.
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const CPart* part = score.GetPart(p);
        const CSystemManager* grid = part ? part->GetGrid() : nullptr;
        for (int b = 0; grid && b < grid->GetSystemCount(); ++b) {
            const CSystem* bar = grid->GetSystem(b);
            for (int s = 0; bar && s < bar->GetMeasureCount(); ++s)
                if (CMeasure* measure = bar->GetMeasure(s)) measure->ChangeSelectedTextStyle(&transaction, style);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CTextCtrl

BEGIN_MESSAGE_MAP(CTextCtrl, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CTextCtrl::SetStyles(const CETextStyleMgr* styles, int index, const CString& text)
{
    // Only the pointer is kept, so the table has to outlive the control's use of it. Nothing is
    // repainted here; the caller invalidates the control.
    m_styles = styles;
    m_index = index;
    m_text = text;
}

// Answering TRUE tells Windows the background is done. Draw fills the whole area itself, which
// avoids flicker between erasing and painting.
BOOL CTextCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CTextCtrl::Draw(CDC& dc, int width, int height) const
{
    if (!m_styles || m_index < 0 || m_index >= m_styles->GetSize()) return;
    dc.FillSolidRect(0, 0, width, height, kPreviewBackground);
    const tagETextStyle& style = m_styles->GetAt(m_index);
    CFont font;
    font.CreateFontIndirect(&style.font);
    CFont* old = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(style.color);
    dc.TextOut(0, 0, m_text);
    // The old font goes back before the local CFont is destroyed, since a GDI font must not be
    // deleted while selected into a device context.
    dc.SelectObject(old);
}

void CTextCtrl::OnPaint()
{
    // The paint DC is created even when Draw has nothing to show: it validates the update region,
    // without which Windows would keep sending WM_PAINT.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Draw(dc, client.Width(), client.Height());
}

// ---------------------------------------------------------------------------------------------
// CTextStylesNewDlg

IMPLEMENT_DYNAMIC(CTextStylesNewDlg, CDialog)

CTextStylesNewDlg::CTextStylesNewDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd) {}

void CTextStylesNewDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kName, m_strName);
}

// ---------------------------------------------------------------------------------------------
// CTextStylesLibDialog

IMPLEMENT_DYNAMIC(CTextStylesLibDialog, CDialog)

BEGIN_MESSAGE_MAP(CTextStylesLibDialog, CDialog)
    ON_BN_CLICKED(CTextStylesLibDialog::kRemove, OnRemove)
END_MESSAGE_MAP()

CTextStylesLibDialog::CTextStylesLibDialog(CETextStyleMgr& library, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd), m_library(library)
{
}

void CTextStylesLibDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
}

BOOL CTextStylesLibDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_chosen.RemoveAll();
    m_removed.RemoveAll();
    FillList();
    return TRUE;
}

void CTextStylesLibDialog::FillList()
{
    m_list.ResetContent();
    for (int i = 0; i < m_library.GetSize(); ++i) m_list.AddString(StyleName(m_library.GetAt(i)));
}

template <class Visit> void CTextStylesLibDialog::WalkSelected(Visit visit)
{
    // The index advances only through visit or the unselected case, so a visitor that removes the
    // style can have the same index looked at again.
    for (int i = 0; i < m_library.GetSize();) {
        const int item = m_list.FindString(-1, StyleName(m_library.GetAt(i)));
        if (item < 0) break;
        i = m_list.GetSel(item) > 0 ? visit(i) : i + 1;
    }
}

void CTextStylesLibDialog::OnRemove()
{
    WalkSelected([this](int i) {
        m_removed.Add(m_library.GetAt(i));
        RemoveTextStyleAt(m_library, i);
        // The next style has moved down to i, so the walk stays there; i + 1 would skip it.
        return i;
    });
    // The list is refilled only after the walk, because resetting it earlier would lose the
    // selection the walk reads.
    FillList();
}

void CTextStylesLibDialog::OnOK()
{
    WalkSelected([this](int i) {
        m_chosen.Add(m_library.GetAt(i));
        return i + 1;
    });
    CDialog::OnOK();
}

void CTextStylesLibDialog::OnCancel()
{
    // Clearing m_removed after putting the styles back leaves GetRemoved empty after a cancel.
    for (int i = 0; i < m_removed.GetSize(); ++i) m_library.Add(m_removed.GetAt(i));
    m_removed.RemoveAll();
    CDialog::OnCancel();
}

// ---------------------------------------------------------------------------------------------
// CTextStylesDlg

IMPLEMENT_DYNAMIC(CTextStylesDlg, CDialog)

BEGIN_MESSAGE_MAP(CTextStylesDlg, CDialog)
    ON_CONTROL(LBN_SELCHANGE, CTextStylesDlg::kList, OnSelChangeStyle)
    ON_BN_CLICKED(CTextStylesDlg::kAdd, OnAddStyle)
    ON_BN_CLICKED(CTextStylesDlg::kModify, OnModifyStyle)
    ON_BN_CLICKED(CTextStylesDlg::kDelete, OnDeleteStyle)
    ON_BN_CLICKED(CTextStylesDlg::kSave, OnSaveStyle)
    ON_BN_CLICKED(CTextStylesDlg::kLoad, OnLoadStyles)
END_MESSAGE_MAP()

CTextStylesDlg::CTextStylesDlg(CETextStyleMgr& styles, const CString& previewText, int currentStyle, CWnd* pParentWnd)
    : CDialog(IDD, pParentWnd), m_target(styles), m_working(styles), m_current(currentStyle), m_previewText(previewText)
{
    // The map starts as the identity: working index i is the caller's index i until a deletion
    // shifts it.
    for (int i = 0; i < styles.GetSize(); ++i) m_indexMap.push_back(i);
}

void CTextStylesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kList, m_list);
    DDX_Control(pDX, kPreview, m_preview);
}

int CTextStylesDlg::AddListItem(int index)
{
    // The working index travels as item data, so code reading it does not depend on the order in
    // which the list shows the names.
    const int position = m_list.AddString(StyleName(m_working.GetAt(index)));
    if (position >= 0) m_list.SetItemData(position, static_cast<DWORD_PTR>(index));
    return position;
}

int CTextStylesDlg::ListPositionOf(int index) const
{
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (static_cast<int>(m_list.GetItemData(i)) == index) return i;
    return -1;
}

BOOL CTextStylesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_itemCount = m_working.GetSize();
    // Last working index that came from the caller, or -1 for an empty table. Higher indexes are
    // styles added in this dialog.
    m_lastInitial = m_itemCount - 1;
    if (m_current < 0 || m_current >= m_itemCount) m_current = 0;
    for (int i = 0; i < m_itemCount; ++i) AddListItem(i);
    m_preview.SetStyles(&m_working, m_current, m_previewText);
    EnableStyleButtons();
    m_list.SetCurSel(ListPositionOf(m_current));
    // SetCurSel sends no LBN_SELCHANGE, so the handler is called by hand here and after the other
    // selections made in code.
    OnSelChangeStyle();
    return TRUE;
}

void CTextStylesDlg::EnableStyleButtons()
{
    // Standard styles occupy the first indexes of the table. They can be modified, but not deleted
    // or saved to the library.
    const BOOL own = m_current >= STANDARD_TEXT_STYLE_COUNT ? TRUE : FALSE;
    if (CWnd* button = GetDlgItem(kDelete)) button->EnableWindow(own);
    if (CWnd* button = GetDlgItem(kSave)) button->EnableWindow(own);
}

void CTextStylesDlg::OnSelChangeStyle()
{
    const int selected = m_list.GetCurSel();
    // Without a selection the current style stays as it was.
    if (selected >= 0) m_current = static_cast<int>(m_list.GetItemData(selected));
    m_preview.SetStyles(&m_working, m_current, m_previewText);
    EnableStyleButtons();
    m_preview.Invalidate(TRUE);
    Invalidate(FALSE);
}

bool CTextStylesDlg::ChooseFont(LOGFONT& font, COLORREF& color)
{
    CFontDialog dlg(&font, kFontDialogFlags | CF_INITTOLOGFONTSTRUCT, nullptr, this);
    dlg.m_cf.rgbColors = color;
    if (dlg.DoModal() != IDOK) return false;
    dlg.GetCurrentFont(&font);
    color = dlg.GetColor();
    return true;
}

void CTextStylesDlg::OnModifyStyle()
{
    tagETextStyle& style = m_working.ElementAt(m_current);
    // The font dialog works on copies, so cancelling leaves the style untouched.
    LOGFONT font = style.font;
    COLORREF color = style.color;
    if (!ChooseFont(font, color)) return;
    style.font = font;
    style.color = color;
    OnSelChangeStyle();
}

void CTextStylesDlg::OnAddStyle()
{
    // A new style starts as a copy of the current one, with its font and colour as the preset.
    tagETextStyle style = m_working.GetAt(m_current);
    if (!ChooseFont(style.font, style.color)) return;
    // One dialog object serves all rounds, so a refused name is still there to be corrected.
    CTextStylesNewDlg nameDlg(this);
    while (true) {
        if (nameDlg.DoModal() != IDOK) return;
        // An empty name counts as taken, and names differing only in case count as equal; either
        // way the question is asked again.
        bool taken = nameDlg.m_strName.IsEmpty();
        for (int i = 0; !taken && i < m_working.GetSize(); ++i)
            taken = StyleName(m_working.GetAt(i)).CompareNoCase(nameDlg.m_strName) == 0;
        if (!taken) break;
    }
    // Zeroing the field and copying at most one character less than its size keeps the name
    // terminated; a longer name is cut.
    std::memset(style.name, 0, sizeof style.name);
    std::strncpy(style.name, nameDlg.m_strName.GetString(), TEXT_STYLE_NAME_SIZE - 1);
    const int index = m_working.Add(style);
    ++m_itemCount;
    m_list.SetCurSel(AddListItem(index));
    OnSelChangeStyle();
}

void CTextStylesDlg::OnDeleteStyle()
{
    const CString name = StyleName(m_working.GetAt(m_current));
    if (m_current < STANDARD_TEXT_STYLE_COUNT) {
        AfxMessageBox(Formatted(IDS_TEXT_STYLE_STANDARD, name), MB_ICONEXCLAMATION);
        return;
    }
    AfxMessageBox(Formatted(IDS_TEXT_STYLE_DELETED, name), MB_OK | MB_ICONEXCLAMATION);
    const int deleted = m_current;
    // Only a style from the caller is recorded, under its original index. Deleting working index 7
    // and then 7 again from an untouched ten records 7 and 8, since the map closes up after the
    // first. A style added here just disappears.
    if (deleted <= m_lastInitial) {
        m_deleted.push_back(m_indexMap[static_cast<size_t>(deleted)]);
        m_indexMap.erase(m_indexMap.begin() + deleted);
        --m_lastInitial;
    }
    RemoveTextStyleAt(m_working, deleted);
    --m_itemCount;
    // The item is found and deleted before the renumbering; afterwards the following style would
    // carry the same index. With 5 deleted, items holding 6 and 7 become 5 and 6.
    const int position = ListPositionOf(deleted);
    if (position >= 0) m_list.DeleteString(static_cast<UINT>(position));
    for (int i = 0; i < m_list.GetCount(); ++i) {
        const int data = static_cast<int>(m_list.GetItemData(i));
        if (data > deleted) m_list.SetItemData(i, static_cast<DWORD_PTR>(data - 1));
    }
    const int count = m_list.GetCount();
    // Selects the item that moved into the gap, or the last one when the end of the list was
    // deleted. OnSelChangeStyle then takes m_current from it, replacing the stale index.
    m_list.SetCurSel(position < count ? position : count - 1);
    OnSelChangeStyle();
}

void CTextStylesDlg::OnSaveStyle()
{
    const tagETextStyle& style = m_working.GetAt(m_current);
    const CString name = StyleName(style);
    CETextStyleLib library;
    const int found = library.FindByName(name);
    if (found < 0) {
        library.Add(style);
        AfxMessageBox(Formatted(IDS_TEXT_STYLE_ADDED, name), MB_OK);
        return;
    }
    const int answer = CMessageBoxService::Instance().Show(Formatted(IDS_TEXT_STYLE_EXISTS, name),
                                                           LoadStringText(IDS_TEXT_STYLE_EXISTS_CAPTION),
                                                           MB_YESNO | MB_ICONQUESTION);
    if (answer != IDYES) return;
    // A library style of the same name is overwritten in place, and only after a yes.
    library.SetAt(found, style);
    AfxMessageBox(Formatted(IDS_TEXT_STYLE_ADDED, name), MB_OK);
}

void CTextStylesDlg::OnLoadStyles()
{
    CETextStyleLib library;
    CTextStylesLibDialog dlg(library, this);
    if (dlg.DoModal() != IDOK) return;
    const int position = m_list.GetCurSel();
    const CETextStyleMgr& chosen = dlg.GetChosen();
    for (int i = 0; i < chosen.GetSize(); ++i) {
        // A chosen style that FindStyle already finds in the working table is not added again.
        if (m_working.FindStyle(chosen.GetAt(i)) >= 0) continue;
        AddListItem(m_working.Add(chosen.GetAt(i)));
        ++m_itemCount;
    }
    m_list.SetCurSel(position);
    OnSelChangeStyle();
}

void CTextStylesDlg::OnOK()
{
    for (int i = 0; i < m_list.GetCount(); ++i) {
        const int index = static_cast<int>(m_list.GetItemData(i));
        // Initial styles return to their original places, and the caller's entry for a deleted
        // style is not written. If 8 of ten styles was deleted, working index 8 goes to the
        // caller's 9.
        if (index <= m_lastInitial) m_target.SetAt(m_indexMap[static_cast<size_t>(index)], m_working.GetAt(index));
    }
    m_chosen = m_current <= m_lastInitial ? m_indexMap[static_cast<size_t>(m_current)] : -1;
    // Added styles are appended in working order, so the caller's existing indexes stay valid. In
    // the same example a new style at working index 9 becomes the caller's 10, and m_chosen is 10
    // if it is current.
    for (int index = m_lastInitial + 1; index < m_working.GetSize(); ++index) {
        const int added = m_target.Add(m_working.GetAt(index));
        if (index == m_current) m_chosen = added;
    }
    CDialog::OnOK();
}

// ---------------------------------------------------------------------------------------------

int EditScoreTextStyles(CScore& score, COperationTransaction& transaction, CWnd* pParentWnd)
{
    // The dialog writes into this copy, so the score is untouched until the transaction begins
    // after OK.
    CETextStyleMgr styles = score.GetTextStyles();
    CTextStylesDlg dlg(styles, LoadStringText(IDS_TEXT_STYLE_PREVIEW), 0, pParentWnd);
    if (dlg.DoModal() != IDOK) return -1;
    const int chosen = dlg.GetChosenStyle();
    transaction.Begin(IDS_CHANGE_TEXT_STYLES);
    // The deleted indexes refer to the score's table as it was before the edit, so the texts are
    // detached before the table is changed. The chosen style may be one just appended, so it is
    // applied to the selection only after the change.
    for (const int deleted : dlg.GetDeletedStyles()) score.DetachTextStyle(transaction, deleted);
    transaction.Add(std::make_unique<COpScoreTextStylesChange>(&score, styles));
    if (chosen >= 0) ApplyTextStyleToSelection(score, transaction, chosen);
    transaction.End();
    return chosen;
}
