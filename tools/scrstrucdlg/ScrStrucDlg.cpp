/*
 * Edits a tree of score items whose levels run from documents (0) through score parts (1) and
 * parts (2) to voices (3). Mouse messages reach the control, which passes them to the dialog; the
 * dialog changes m_working, and Refresh repaints the control, which reads that same model through
 * a pointer. Changes are made on m_working while m_start serves as the reset point and as the
 * reference for the voice check. OnOK copies the working model to m_result only after the checks
 * return 0. Items are remembered by id across changes, because an index may no longer fit
 * afterwards.
 */
#include "tools/scrstrucdlg/ScrStrucDlg.h"

#include "app/dialogs/CheckedMessageBox.h"
#include "app/settings/PropertiesOwner.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/ui/Menu.h"
#include "res/strings/StringIds.h"

#include <algorithm>

namespace {

// Font request values of the column font.
constexpr int kLightWeight = 300;
constexpr BYTE kProofQuality = 2;

bool Shift(UINT flags) { return (flags & MK_SHIFT) != 0; }
bool Ctrl(UINT flags) { return (flags & MK_CONTROL) != 0; }

} // namespace

// ---- the columns ----

BEGIN_MESSAGE_MAP(CScrStrucCtrl, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CScrStrucCtrl::CScrStrucCtrl()
{
    // The positive height of 12 is a cell height, which leaves room inside a row of kRowHeight
    // (19) pixels.
    m_font.CreateFont(12, 0, 0, 0, kLightWeight, 0, 0, 0, ANSI_CHARSET, 0, 0, kProofQuality, 0, "Arial");
}

CRect CScrStrucCtrl::ItemRect(int level, const CScrStrucItem& item) const
{
    // An item without sources still takes one row. With a column width of 200, a single-source
    // item at level 1, row 2 gives 200..360 by 38..57, and after deflating 201..359 by 39..56,
    // before scrolling.
    CRect r(level * m_columnWidth, item.m_row * kRowHeight, level * m_columnWidth + m_columnWidth - kColumnGap,
            (item.m_row + std::max(1, item.SourceCount())) * kRowHeight);
    r.DeflateRect(1, 1);
    r.OffsetRect(0, -m_scroll);
    return r;
}

// The result is not limited to the shown levels, so callers compare it with ShownLevels before
// using it as a level.
int CScrStrucCtrl::ColumnAt(CPoint pt) const { return m_columnWidth > 0 ? pt.x / m_columnWidth : 0; }

int CScrStrucCtrl::RowAt(CPoint pt) const
{
    const int y = pt.y + m_scroll;
    // The test for negative values is needed because integer division rounds towards zero: -5 / 19
    // would give row 0.
    return y < 0 ? -1 : y / kRowHeight;
}

// Works in two passes, boxes first and then the lines to the parents. Both take their geometry
// from ItemRect, so scrolling is already included.
void CScrStrucCtrl::Draw(CDC* dc, int width, int height) const
{
    dc->FillSolidRect(0, 0, width, height, ::GetSysColor(COLOR_WINDOW));
    if (!m_model)
        return;
    CBrush boxBrush(kBoxColour);
    CBrush selectedBrush(kSelectedColour);
    CPen framePen(PS_SOLID, 1, kSelectionFrame);
    CPen linePen(PS_SOLID, 2, kSelectionFrame);
    // The cast is only there because SelectObject takes a non-const pointer while this method is
    // const.
    CFont* oldFont = dc->SelectObject(const_cast<CFont*>(&m_font));
    CBrush* oldBrush = dc->SelectObject(&boxBrush);
    CPen* oldPen = static_cast<CPen*>(dc->SelectStockObject(BLACK_PEN));
    dc->SetBkMode(TRANSPARENT);

    const int levels = m_model->ShownLevels();
    for (int level = 0; level < levels; ++level)
        for (const auto& item : m_model->Level(level)) {
            const CRect box = ItemRect(level, item);
            // Boxes wholly above or below the client area are skipped.
            if (box.bottom < 0 || box.top >= height)
                continue;
            if (item.IsSelected()) {
                // The selection frame is a hollow rectangle one pixel larger on each side, drawn
                // before the box. The black pen must be back before the box itself is drawn.
                CRect frame = box;
                frame.InflateRect(1, 1);
                dc->SelectObject(&framePen);
                dc->SelectStockObject(NULL_BRUSH);
                dc->Rectangle(&frame);
                dc->SelectStockObject(BLACK_PEN);
                dc->SelectObject(&selectedBrush);
            } else {
                dc->SelectObject(&boxBrush);
            }
            dc->Rectangle(&box);
            dc->SetTextColor(item.m_colour);
            // Names are written one per row from the top of the box, and clipped two pixels short
            // of its right edge so that long ones do not run over the border.
            const CRect clip(box.left, box.top, box.right - 2, box.bottom);
            for (size_t n = 0; n < item.m_names.size(); ++n)
                dc->ExtTextOut(box.left + 2, box.top + 1 + kRowHeight * static_cast<int>(n), ETO_CLIPPED, &clip,
                               item.m_names[n]);
        }

    // Starts at level 1 because level 0 has no level above it to connect to.
    for (int level = 1; level < levels; ++level)
        for (int i = 0; i < m_model->Count(level); ++i) {
            const int parent = m_model->FindParent(level, i);
            if (parent < 0)
                continue;
            const CScrStrucItem& item = m_model->Level(level)[i];
            const CRect box = ItemRect(level, item);
            const CRect parentBox = ItemRect(level - 1, m_model->Level(level - 1)[parent]);
            // A line is skipped only if both boxes lie above the view or both below it. If one is
            // above and the other below, the line still crosses the view and has to be drawn.
            if (std::max(box.bottom, parentBox.bottom) < 0 || std::min(box.top, parentBox.top) >= height)
                continue;
            // The line joins the vertical middles of the two boxes across the column gap. With a
            // column width of 200, it runs from x = 201 at level 1 to x = 158 at level 0.
            const CPoint from(box.left, (box.top + box.bottom) / 2);
            const CPoint to(parentBox.right - 1, (parentBox.top + parentBox.bottom) / 2);
            if (item.IsSelected()) {
                // A selected item gets a wide coloured line first; the thin black one drawn over
                // it afterwards leaves the colour showing as an edge.
                dc->SelectObject(&linePen);
                dc->MoveTo(from);
                dc->LineTo(to);
                dc->SelectStockObject(BLACK_PEN);
            }
            dc->MoveTo(from);
            dc->LineTo(to);
        }
    // The brushes and pens are locals, so the old objects must be selected again before these are
    // destroyed.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldFont);
}

// Reports the background as erased, because OnPaint covers the whole client area; erasing first
// would make it flicker.
BOOL CScrStrucCtrl::OnEraseBkgnd(CDC*) { return TRUE; }

void CScrStrucCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0 || client.Height() <= 0)
        return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap surface;
    // The bitmap is made compatible with the window's DC and not with mem, since a new memory DC
    // holds a monochrome bitmap and would yield another one.
    surface.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    CBitmap* old = mem.SelectObject(&surface);
    Draw(&mem, client.Width(), client.Height());
    dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
    // Takes the surface out of the DC before its destructor runs, as a bitmap should not be
    // deleted while selected.
    mem.SelectObject(old);
}

void CScrStrucCtrl::OnLButtonDown(UINT flags, CPoint pt)
{
    if (m_mouse)
        m_mouse->StrucButtonDown(flags, pt);
}

// Windows sends a double-click message in place of the second button-down, so it is handled as a
// press; otherwise every second quick click would be lost.
void CScrStrucCtrl::OnLButtonDblClk(UINT flags, CPoint pt) { OnLButtonDown(flags, pt); }

void CScrStrucCtrl::OnLButtonUp(UINT flags, CPoint pt)
{
    if (m_mouse)
        m_mouse->StrucButtonUp(flags, pt);
}

void CScrStrucCtrl::OnMouseMove(UINT flags, CPoint pt)
{
    if (m_mouse)
        m_mouse->StrucMouseMove(flags, pt);
}

void CScrStrucCtrl::OnRButtonDown(UINT flags, CPoint pt)
{
    if (m_mouse)
        m_mouse->StrucRightButtonDown(flags, pt);
}

// ---- the dialog ----

IMPLEMENT_DYNAMIC(CScrStrucDlg, CDialog)

BEGIN_MESSAGE_MAP(CScrStrucDlg, CDialog)
    ON_WM_VSCROLL()
    ON_BN_CLICKED(CScrStrucDlg::kAdd, OnAdd)
    ON_BN_CLICKED(CScrStrucDlg::kRemove, OnRemove)
    ON_BN_CLICKED(CScrStrucDlg::kDuplicate, OnDuplicate)
    ON_BN_CLICKED(CScrStrucDlg::kReset, OnReset)
    ON_BN_CLICKED(CScrStrucDlg::kArrange, OnArrange)
    ON_BN_CLICKED(CScrStrucDlg::kMerge, OnMerge)
    ON_BN_CLICKED(CScrStrucDlg::kJoin, OnJoin)
    ON_BN_CLICKED(CScrStrucDlg::kShowVoices, OnShowVoices)
    ON_COMMAND(CScrStrucDlg::kInsertDocument, OnInsertDocument)
    ON_COMMAND(CScrStrucDlg::kInsertScorePart, OnInsertScorePart)
    ON_COMMAND(CScrStrucDlg::kInsertPart, OnInsertPart)
    ON_COMMAND(CScrStrucDlg::kProperties, OnProperties)
END_MESSAGE_MAP()

CScrStrucDlg::CScrStrucDlg(const CScrStrucModel& start, CWnd* pParentWnd) : CDialog(IDD, pParentWnd)
{
    m_start.CopyFrom(start);
    m_start.SetShownLevels(start.ShownLevels());
}

void CScrStrucDlg::LoadWorkingModel()
{
    m_working.CopyFrom(m_start);
}

// The only place that fills m_result. OnOK calls it after the checks, so a cancelled dialog leaves
// the result as it was constructed.
void CScrStrucDlg::StoreResult()
{
    m_result.CopyFrom(m_working);
    m_result.SetShownLevels(m_working.ShownLevels());
}

BOOL CScrStrucDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadWorkingModel();
    m_working.SetShownLevels(m_start.ShownLevels());
    // The controls must be attached before their sizes are read and before UpdateScrollBar can do
    // anything.
    m_columns.SubclassDlgItem(kColumns, this);
    m_scrollBar.SubclassDlgItem(kScrollBar, this);
    m_columns.SetModel(&m_working);
    m_columns.SetMouse(this);

    CRect client;
    m_columns.GetClientRect(&client);
    // The gap is added because the last column needs none to its right. A client width of 760
    // gives (760 + 40) / 4 = 200, and the last box area then ends at 3 * 200 + 160 = 760.
    m_columnWidth = (client.Width() + CScrStrucCtrl::kColumnGap) / 4;
    m_columns.SetColumnWidth(m_columnWidth);
    CRect area;
    m_columns.GetWindowRect(&area);
    ScreenToClient(&area);
    for (int c = 0; c < 4; ++c)
        if (CWnd* header = GetDlgItem(kHeaderFirst + c)) {
            CRect r;
            header->GetWindowRect(&r);
            ScreenToClient(&r);
            // Lines each header up with the boxes of ItemRect, which start one pixel into the
            // column and are the gap plus two pixels narrower than it: 158 for a column of 200.
            header->MoveWindow(area.left + 1 + c * m_columnWidth, r.top, m_columnWidth - 42, r.Height());
        }
    CheckDlgButton(kShowVoices, m_working.ShownLevels() == 4 ? BST_CHECKED : BST_UNCHECKED);
    UpdateScrollBar();
    EnableButtons();
    // Goes through the message map to OnArrange, as a click on the button would, so the dialog
    // opens with an arranged model.
    SendMessage(WM_COMMAND, MAKEWPARAM(kArrange, BN_CLICKED), 0);
    return TRUE;
}

// Derives each button's state from the number of selected items, the level of the first one and
// whether any voice is among them. Two selected score parts enable both merging and joining, two
// documents only merging, and a selected voice leaves just removal.
void CScrStrucDlg::EnableButtons()
{
    const int selected = m_working.CountSelected();
    bool voice = false;
    for (CScrStrucPos p = m_working.FirstSelected(); p.IsValid(); p = m_working.NextSelected(p))
        voice = voice || p.level == 3;
    const CScrStrucPos first = m_working.FirstSelected();
    auto enable = [&](int id, bool on) {
        if (CWnd* w = GetDlgItem(id))
            w->EnableWindow(on ? TRUE : FALSE);
    };
    // Adding stays enabled with nothing selected, since OnAdd then offers a menu of levels.
    enable(kAdd, selected <= 1 && !voice);
    enable(kRemove, selected > 0);
    enable(kDuplicate, selected == 1 && !voice);
    // With an empty selection, first is not a valid position; the count is tested before its level
    // for that reason.
    enable(kMerge, selected >= 2 && !voice && (first.level == 0 || first.level == 1));
    enable(kJoin, selected >= 2 && !voice && first.level == 1);
}

void CScrStrucDlg::UpdateScrollBar()
{
    // Refresh is public and can run before the scroll bar has a window.
    if (!m_scrollBar.GetSafeHwnd())
        return;
    CRect client;
    m_columns.GetClientRect(&client);
    int rows = m_working.RowCount();
    // The last item may span more rows than its first.
    for (int l = 0; l < m_working.ShownLevels(); ++l)
        for (const auto& item : m_working.Level(l))
            rows = std::max(rows, item.m_row + std::max(1, item.SourceCount()));
    // An item at row 5 with three sources reaches row 8, so the content is at least 8 * 19 = 152
    // pixels high.
    const int content = rows * CScrStrucCtrl::kRowHeight;
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    // Scroll bar units are pixels and nMax is inclusive. Content of 380 in a view of 300 gives
    // nMax 379 and page 300, so the furthest offset is 379 - 300 + 1 = 80.
    info.nMax = std::max(0, content - 1);
    info.nPage = static_cast<UINT>(std::max(0, static_cast<int>(client.Height())));
    const bool needed = content > client.Height();
    // The clamp runs only if the content is taller than the view, which keeps its upper bound
    // above zero. When items disappear, it also pulls the view back to the new end.
    int offset = needed ? std::clamp(m_columns.ScrollOffset(), 0, content - static_cast<int>(client.Height())) : 0;
    info.nPos = offset;
    m_scrollBar.SetScrollInfo(&info);
    m_scrollBar.EnableWindow(needed ? TRUE : FALSE);
    m_columns.SetScrollOffset(offset);
}

void CScrStrucDlg::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar*)
{
    CRect client;
    m_columns.GetClientRect(&client);
    SCROLLINFO info;
    m_scrollBar.GetScrollInfo(&info);
    // The same furthest offset that UpdateScrollBar allows, worked out here from the bar's own
    // values.
    const int limit = std::max(0, info.nMax - static_cast<int>(info.nPage) + 1);
    int offset = m_columns.ScrollOffset();
    switch (nSBCode) {
    case SB_LINEUP: offset -= CScrStrucCtrl::kRowHeight; break;
    case SB_LINEDOWN: offset += CScrStrucCtrl::kRowHeight; break;
    case SB_PAGEDOWN:
    case SB_BOTTOM: offset = limit; break;
    case SB_PAGEUP:
    case SB_TOP: offset = 0; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: offset = static_cast<int>(nPos); break;
    // Other codes, such as the end of scrolling, leave the offset alone.
    default: return;
    }
    offset = std::clamp(offset, 0, limit);
    m_columns.SetScrollOffset(offset);
    m_scrollBar.SetScrollPos(offset);
    m_columns.Invalidate();
}

// Scrolls by the least amount that shows the item's first row, then lets UpdateScrollBar limit the
// offset and set the bar. In a view of 190 at offset 0, row 12 ends at 247, so the offset becomes
// 57. It does not repaint; callers follow it with Refresh.
void CScrStrucDlg::ScrollIntoView(int row)
{
    CRect client;
    m_columns.GetClientRect(&client);
    const int top = row * CScrStrucCtrl::kRowHeight;
    int offset = m_columns.ScrollOffset();
    if (top < offset)
        offset = top;
    else if (top + CScrStrucCtrl::kRowHeight > offset + client.Height())
        offset = top + CScrStrucCtrl::kRowHeight - client.Height();
    m_columns.SetScrollOffset(std::max(0, offset));
    UpdateScrollBar();
}

void CScrStrucDlg::Refresh()
{
    // Comes before the repaint because it may correct the scroll offset that drawing uses.
    UpdateScrollBar();
    EnableButtons();
    if (m_columns.GetSafeHwnd())
        m_columns.Invalidate();
}

// Inserts the item, finds it a parent, makes it the only selected one and returns its index. The
// id is taken right after insertion, and the index is looked up from it again at the end because
// arranging may have changed it.
int CScrStrucDlg::InsertItem(int level, int row)
{
    // No level is numbered -1, so no level keeps its selection.
    m_working.DeselectOthers(-1);
    const int index = m_working.Insert(level, row);
    if (index < 0) {
        Refresh();
        return -1;
    }
    CScrStrucItem& item = m_working.Level(level)[index];
    const int16_t id = item.m_id;
    if (level == 0) {
        const int part = m_working.Insert(1, row);
        if (part >= 0)
            m_working.Level(1)[part].m_parent = id;
    } else {
        // The parent of the nearest earlier item of the level that has one, else of the nearest
        // later one, else the first item of the level above.
        const auto& items = m_working.Level(level);
        // Stays -1, meaning no parent, if no neighbour offers one and the level above is empty.
        int parent = -1;
        int bestEarlier = -1, bestLater = -1;
        for (int i = 0; i < m_working.Count(level); ++i) {
            // Skips the new item itself and items whose parent is unset or can't be found, as they
            // have nothing to pass on.
            if (i == index || items[i].m_parent < 0 || m_working.FindParent(level, i) < 0)
                continue;
            // Keeps the closest item at or above the row. With items at rows 1, 4 and 7 and a new
            // one at row 5, the item at row 4 wins and its parent is used; the one at row 7 would
            // count only if neither earlier item had a parent.
            if (items[i].m_row <= row && (bestEarlier < 0 || items[i].m_row > items[bestEarlier].m_row))
                bestEarlier = i;
            if (items[i].m_row > row && (bestLater < 0 || items[i].m_row < items[bestLater].m_row))
                bestLater = i;
        }
        if (bestEarlier >= 0)
            parent = items[bestEarlier].m_parent;
        else if (bestLater >= 0)
            parent = items[bestLater].m_parent;
        else if (m_working.Count(level - 1) > 0)
            parent = m_working.Level(level - 1)[0].m_id;
        m_working.Level(level)[index].m_parent = static_cast<int16_t>(parent);
    }
    const int at = m_working.FindById(level, id);
    m_working.Level(level)[at].SetSelected(true);
    if (level == 0)
        OnArrange();
    else
        Refresh();
    return m_working.FindById(level, id);
}

// The submenu belongs to the local menu, which therefore has to live until the pop-up closes. The
// chosen command comes back to the dialog through its message map. Submenu 0 serves the right
// click and 1 the add button.
void CScrStrucDlg::TrackPopup(int popup, CPoint screen)
{
    CMenu menu;
    if (!menu.LoadMenu(kMenu))
        return;
    if (CMenu* sub = menu.GetSubMenu(popup))
        sub->TrackPopupMenu(TPM_LEFTALIGN, screen.x, screen.y, this);
}

void CScrStrucDlg::OnAdd()
{
    const CScrStrucPos first = m_working.FirstSelected();
    // With no selection there is no level to add to, so the insert menu opens just below the
    // button.
    if (!first.IsValid()) {
        CRect button;
        GetDlgItem(kAdd)->GetWindowRect(&button);
        TrackPopup(1, CPoint(button.left, button.bottom));
        return;
    }
    if (first.level == 3)
        return;
    // The limit on parts is checked here and in InsertOfLevel, before InsertItem, which does not
    // check it itself.
    if (first.level == 2 && m_working.Count(2) >= CScrStrucModel::kMaxParts) {
        MessageBeep(MB_ICONASTERISK);
        return;
    }
    // The new item takes the level and row of the selected one.
    InsertItem(first.level, m_working.Item(first).m_row);
}

void CScrStrucDlg::InsertOfLevel(int level)
{
    if (level == 2 && m_working.Count(2) >= CScrStrucModel::kMaxParts) {
        MessageBeep(MB_ICONASTERISK);
        return;
    }
    InsertItem(level, 0);
}

void CScrStrucDlg::OnInsertDocument() { InsertOfLevel(0); }
void CScrStrucDlg::OnInsertScorePart() { InsertOfLevel(1); }
void CScrStrucDlg::OnInsertPart() { InsertOfLevel(2); }

void CScrStrucDlg::OnRemove()
{
    for (int level = 0; level < CScrStrucModel::kLevels; ++level)
        for (int i = m_working.Count(level) - 1; i >= 0; --i)
            if (i < m_working.Count(level) && m_working.Level(level)[i].IsSelected())
                m_working.Delete(level, i);
    Refresh();
}

void CScrStrucDlg::OnDuplicate()
{
    const CScrStrucPos first = m_working.FirstSelected();
    if (!first.IsValid() || m_working.CountSelected() != 1)
        return;
    // The copy goes into the row below the original and takes over the selection, so repeated
    // clicks continue from the newest copy. If the copy is refused, the selection stays.
    const int copy = m_working.Duplicate(first.level, first.index, m_working.Item(first).m_row + 1);
    if (copy >= 0) {
        m_working.DeselectOthers(-1);
        m_working.Level(first.level)[copy].SetSelected(true);
    }
    Refresh();
}

void CScrStrucDlg::OnReset()
{
    // No method assigns to m_start after construction, so a reset always returns to the model the
    // dialog was opened with.
    LoadWorkingModel();
    OnArrange();
}

void CScrStrucDlg::OnArrange()
{
    m_working.Arrange();
    Refresh();
}

// Gathers the children of the selected items of one level under the first of them. If documents A
// and B are selected and B has two score parts, both are duplicated, the copies get A's id as
// parent, and B is deleted.
void CScrStrucDlg::OnMerge()
{
    const CScrStrucPos first = m_working.FirstSelected();
    if (!first.IsValid())
        return;
    const int level = first.level;
    const int16_t keepId = m_working.Item(first).m_id;
    // The ids are collected before anything changes, because duplicating and deleting would upset
    // a walk over the selection.
    std::vector<int16_t> others;
    for (CScrStrucPos p = m_working.NextSelected(first); p.IsValid(); p = m_working.NextSelected(p))
        if (p.level == level)
            others.push_back(m_working.Item(p).m_id);
    for (int16_t otherId : others) {
        const int other = m_working.FindById(level, otherId);
        std::vector<int16_t> childIds;
        // The level below exists because EnableButtons offers merging only for levels 0 and 1.
        for (int c : m_working.Children(level, other))
            childIds.push_back(m_working.Level(level + 1)[c].m_id);
        // An item without children has nothing to hand over; it is kept and merely loses its
        // selection.
        if (childIds.empty()) {
            m_working.Level(level)[other].SetSelected(false);
            continue;
        }
        for (int16_t childId : childIds) {
            const int child = m_working.FindById(level + 1, childId);
            const int copy = m_working.Duplicate(level + 1, child, m_working.Level(level + 1)[child].m_row + 1);
            if (copy >= 0)
                m_working.Level(level + 1)[copy].m_parent = keepId;
        }
        m_working.Delete(level, m_working.FindById(level, otherId));
    }
    OnArrange();
}

void CScrStrucDlg::OnJoin()
{
    const CScrStrucPos first = m_working.FirstSelected();
    if (!first.IsValid() || first.level != 1)
        return;
    const int16_t keepId = m_working.Item(first).m_id;
    std::vector<int16_t> others;
    for (CScrStrucPos p = m_working.NextSelected(first); p.IsValid(); p = m_working.NextSelected(p))
        if (p.level == 1)
            others.push_back(m_working.Item(p).m_id);
    // Both indexes are looked up for every pair, since the previous join may have moved either
    // item.
    for (int16_t otherId : others)
        m_working.JoinScoreParts(m_working.FindById(1, keepId), m_working.FindById(1, otherId));
    OnArrange();
}

void CScrStrucDlg::OnShowVoices()
{
    m_working.SetShownLevels(IsDlgButtonChecked(kShowVoices) ? 4 : 3);
    // Voices are deselected when hidden. OnRemove goes through all levels, shown or not, and would
    // otherwise delete items the user can't see.
    if (!IsDlgButtonChecked(kShowVoices))
        for (auto& item : m_working.Level(3))
            item.SetSelected(false);
    OnArrange();
}

void CScrStrucDlg::OnProperties()
{
    const CScrStrucPos first = m_working.FirstSelected();
    if (!first.IsValid())
        return;
    // A copy, so the texts and the id stay usable whatever happens to the model's own item.
    const CScrStrucItem item = m_working.Item(first);
    CScrStrucInfoDlg dlg(this);
    dlg.m_name = item.JoinedNames();
    dlg.m_editable = first.level < 3;
    CString info;
    // The first source tells where the item came from: none means new, its own id means original,
    // and another id names the item of the same level it was derived from, which may since have
    // been removed.
    const int source = item.m_sources.empty() ? -1 : item.m_sources.front();
    if (source < 0) {
        info = LoadStringText(IDS_SCRSTRUC_NEW_ITEM);
    } else if (source == item.m_id) {
        info = LoadStringText(IDS_SCRSTRUC_ORIGINAL);
    } else if (const int from = m_working.FindById(first.level, source); from >= 0) {
        info.Format(LoadStringText(IDS_SCRSTRUC_DERIVED_FROM).GetString(),
                    m_working.Level(first.level)[from].JoinedNames().GetString());
    } else {
        info = LoadStringText(IDS_SCRSTRUC_DERIVED_FROM_REMOVED);
    }
    if (const int parent = m_working.FindParent(first.level, first.index); parent >= 0) {
        CString line;
        line.Format(LoadStringText(IDS_SCRSTRUC_CHILD_OF).GetString(),
                    m_working.Level(first.level - 1)[parent].JoinedNames().GetString());
        info += line;
    } else {
        info += LoadStringText(IDS_SCRSTRUC_NO_PARENT_INFO);
    }
    dlg.m_info = info;
    if (dlg.DoModal() == IDOK && dlg.m_editable) {
        // Finds the item again by id after the modal dialog. The edited text then replaces its
        // whole list of names with a single entry.
        const int at = m_working.FindById(first.level, item.m_id);
        if (at >= 0)
            m_working.Level(first.level)[at].m_names = {dlg.m_name};
    }
    Refresh();
}

void CScrStrucDlg::OnOK()
{
    // Sorting comes first, then validation, and voice mixing is checked only if validation
    // returned 0, so the user gets one message at a time.
    m_working.SortAll();
    int code = m_working.Validate();
    if (code == 0)
        code = m_working.CheckVoiceMixing(m_start);
    if (code != 0) {
        const CScrStrucPos selected = m_working.FirstSelected();
        // Brings the first selected item into view before the message appears. The dialog then
        // stays open for corrections.
        if (selected.IsValid())
            ScrollIntoView(m_working.Item(selected).m_row);
        Refresh();
        AfxMessageBox(CScrStrucModel::MessageText(code), MB_OK | MB_ICONWARNING);
        return;
    }
    StoreResult();
    EndDialog(IDOK);
}

// ---- the mouse ----

void CScrStrucDlg::StrucButtonDown(UINT flags, CPoint pt)
{
    const int level = m_columns.ColumnAt(pt);
    const int row = m_columns.RowAt(pt);
    // A column beyond the shown levels counts as empty space, so hidden items can't be hit.
    const int index = level < m_working.ShownLevels() ? m_working.ItemAtRow(level, row, true) : -1;
    if (index < 0) {
        if (!Ctrl(flags))
            m_working.DeselectOthers(-1);
        Refresh();
        return;
    }
    CScrStrucItem& item = m_working.Level(level)[index];
    m_pressed = true;
    m_startLevel = m_currentLevel = level;
    m_startRow = m_currentRow = row;
    m_pressedId = item.m_id;
    // This and the count below must be read before the selection changes, because StrucButtonUp
    // uses them to decide what a click meant.
    m_wasSelected = item.IsSelected();
    m_selectedAtPress = m_working.CountSelected();
    m_moved = false;
    m_refused = false;
    // An item that is already selected leaves the selection untouched here, so that several items
    // can be dragged together; StrucButtonUp narrows it if no drag follows.
    if (!m_wasSelected) {
        const CScrStrucPos first = m_working.FirstSelected();
        // Shift extends from the first selected item if it is on the same level, and Ctrl adds to
        // the selection within the level. Any other press selects just this item.
        if (Shift(flags) && !Ctrl(flags) && first.IsValid() && first.level == level) {
            m_working.DeselectOthers(level);
            m_working.SelectRange(first, {level, index});
        } else if (Ctrl(flags) && !Shift(flags)) {
            m_working.DeselectOthers(level);
            item.SetSelected(true);
        } else {
            m_working.DeselectOthers(-1);
            item.SetSelected(true);
        }
    }
    // Capture keeps moves and the release coming while the mouse is outside the control.
    m_columns.SetCapture();
    ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
    Refresh();
}

void CScrStrucDlg::StrucMouseMove(UINT, CPoint pt)
{
    if (!m_pressed)
        return;
    const int level = m_columns.ColumnAt(pt);
    // Above the first row RowAt gives -1, which is treated as row 0.
    const int row = std::max(0, m_columns.RowAt(pt));
    // Work is done only when the mouse enters another cell, not for every pixel.
    if (level == m_currentLevel && row == m_currentRow)
        return;
    m_currentLevel = level;
    m_currentRow = row;
    const int pressed = m_working.FindById(m_startLevel, m_pressedId);
    if (pressed < 0)
        return;
    if (level == m_startLevel) {
        // The whole selection shifts by the distance from the pressed item's first row to the
        // mouse: from row 3 to row 5 is 2. Measuring from the item's present row keeps successive
        // moves from adding up.
        const int by = row - m_working.Level(m_startLevel)[pressed].m_row;
        if (by != 0) {
            m_working.MoveSelected(m_startLevel, by);
            m_moved = true;
            ScrollIntoView(m_working.Level(m_startLevel)[m_working.FindById(m_startLevel, m_pressedId)].m_row);
        }
    } else if (level == m_startLevel - 1) {
        // One column to the left lie the possible parents. The selected items are reconnected as
        // soon as the mouse is over one, not at the release.
        const int target = m_working.ItemAtRow(level, row, true);
        if (target >= 0) {
            // The check needs the new parents in place, so the model is saved first and restored
            // if the check objects.
            m_remembered.CopyFrom(m_working);
            const int16_t parentId = m_working.Level(level)[target].m_id;
            for (auto& item : m_working.Level(m_startLevel))
                if (item.IsSelected())
                    item.m_parent = parentId;
            if (m_working.CheckVoiceMixing(m_start) != 0) {
                MessageBeep(MB_ICONASTERISK);
                m_working.CopyFrom(m_remembered);
                // Ends the drag at once, so further moves are ignored, while m_refused stays set
                // for the notice in StrucButtonUp.
                m_pressed = false;
                m_refused = true;
                ::ReleaseCapture();
            } else {
                m_moved = true;
            }
        }
    }
    Refresh();
}

void CScrStrucDlg::StrucButtonUp(UINT flags, CPoint)
{
    // A press without a move is a click. With Ctrl, it deselects an item that was selected before;
    // without, it leaves only this item selected, or none if it was already the sole one. So with
    // three selected, a first click keeps one and a second clears it.
    if (m_pressed && !m_moved) {
        const int index = m_working.FindById(m_startLevel, m_pressedId);
        if (index >= 0 && !Shift(flags)) {
            CScrStrucItem& item = m_working.Level(m_startLevel)[index];
            if (Ctrl(flags)) {
                if (m_wasSelected)
                    item.SetSelected(false);
            } else if (m_wasSelected && m_selectedAtPress == 1) {
                item.SetSelected(false);
            } else {
                m_working.DeselectOthers(-1);
                item.SetSelected(true);
            }
        }
    }
    if (m_pressed)
        ::ReleaseCapture();
    // The notice waits for the release so that no modal box opens in the middle of a drag. Ticking
    // its box switches the property off for later refusals.
    if (m_refused && AppGetBool(kMixingNoticeProperty)) {
        int check = 0;
        ShowCheckedMessageBox(AFX_IDS_APP_TITLE, IDS_SCRSTRUC_MIXING_REFUSED, IDS_DO_NOT_DISPLAY_AGAIN,
                              MB_OK | MB_ICONINFORMATION, &check);
        if (check != 0)
            if (IPropertiesOwner* app = GetApplicationProperties())
                app->SetBool(kMixingNoticeProperty, false);
    }
    // The drag state is cleared last because the click handling and the notice above still read
    // it.
    m_pressed = false;
    m_refused = false;
    m_moved = false;
    m_pressedId = -1;
    m_startLevel = m_currentLevel = -1;
    m_startRow = m_currentRow = -1;
    Refresh();
}

void CScrStrucDlg::StrucRightButtonDown(UINT, CPoint pt)
{
    const int level = m_columns.ColumnAt(pt);
    const int index =
        level < m_working.ShownLevels() ? m_working.ItemAtRow(level, m_columns.RowAt(pt), true) : -1;
    if (index < 0)
        return;
    // Other selected items of the same level stay selected; those of other levels do not.
    m_working.DeselectOthers(level);
    m_working.Level(level)[index].SetSelected(true);
    // Called before the pop-up opens, as TrackPopup returns only after the menu has closed.
    Refresh();
    CPoint screen = pt;
    m_columns.ClientToScreen(&screen);
    TrackPopup(0, screen);
}

// ---- item properties ----

BOOL CScrStrucInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetDlgItemText(kName, m_name);
    SetDlgItemText(kInfo, m_info);
    // Read-only instead of disabled, so the name can still be selected and copied.
    if (CWnd* name = GetDlgItem(kName))
        name->SendMessage(EM_SETREADONLY, m_editable ? FALSE : TRUE, 0);
    return TRUE;
}

void CScrStrucInfoDlg::OnOK()
{
    // The text is fetched while the control still exists; OnProperties reads m_name after DoModal
    // returns.
    GetDlgItemText(kName, m_name);
    CDialog::OnOK();
}
