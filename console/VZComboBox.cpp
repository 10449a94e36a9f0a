/*
 * Builds a drop-down box from separate windows: a text field or edit, a button for the editable
 * kinds, and a pop-up holding a list and a scroll bar. The pop-up's list is the only store of the
 * entries and the selection, and the box's calls go through to it once Create has made it. A click
 * on the field or button opens the pop-up, which captures the mouse and hands its messages to the
 * child under the pointer. A press on an entry comes back as LBN_SELCHANGE; the pop-up then
 * updates the box, closes and tells the box's parent through CBN_ codes.
 */
#include "console/VZComboBox.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

namespace {

// Class style: the window keeps one device context of its own.
constexpr UINT kClassOwnDc = 0x0020;
constexpr const char* kPopUpClass = "VZPopUnroll";

// Registers the window class on the first call and keeps the outcome, so a failed registration is
// not tried again and later calls answer false as well.
bool RegisterPopUpClass()
{
    static bool registered = false;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc;
        wc.style = kClassOwnDc | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &::DefWindowProc;
        wc.lpszClassName = kPopUpClass;
        registered = AfxRegisterClass(&wc) != FALSE;
    });
    return registered;
}

// Compares at most count bytes, ignoring case. With the length of the sought text as count it is a
// prefix test: "pi" against "Piano" with 2 is true. A count of 0 is true.
bool EqualNoCase(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        // tolower is undefined for negative values, so bytes above 127 must become unsigned first.
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb))
            return false;
        // Both bytes are equal here, so a zero ends both strings together and nothing past the
        // terminator is read.
        if (!ca)
            return true;
    }
    return true;
}

}  // namespace

// ---- CVZListBox ----

BEGIN_MESSAGE_MAP(CVZListBox, CListBox)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

int CVZListBox::ItemFromPoint(CPoint point) const
{
    CRect client;
    GetClientRect(&client);
    // At least 1, because the height divides below.
    const int height = std::max(1, GetItemHeight(0));
    if (!client.PtInRect(point))
        return -1;
    // With top entry 5, entries 16 high and y at 40, this gives 5 + 2 = 7. A point below the last
    // entry gives -1.
    const int item = GetTopIndex() + point.y / height;
    return item < GetCount() ? item : -1;
}

// The selection follows the pointer without telling anyone. While the pop-up is open it is
// therefore only a highlight, and m_nRemembered holds the real choice.
void CVZListBox::OnMouseMove(UINT, CPoint point)
{
    const int item = ItemFromPoint(point);
    if (item >= 0 && item != GetCurSel())
        SetCurSel(item);
}

void CVZListBox::OnLButtonDown(UINT, CPoint point)
{
    const int item = ItemFromPoint(point);
    if (item < 0)
        return;
    SetCurSel(item);
    // Sent by hand even if hovering has already selected this entry, so a press on the highlighted
    // entry still counts as a choice.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- the pop-up's scroll bar ----

namespace {

// Gives the mouse back to the open pop-up when a drag or a repeat run on the bar ends, so that a
// click outside still closes it.
class CPopUpScrollBar : public CVZScrollBar {
protected:
    void OnPopUpLButtonUp(UINT flags, CPoint point)
    {
        // The base handler goes first, so that GetCapture then shows whether anything still holds
        // the mouse. The pop-up takes it only if nothing does and it is still visible.
        CVZScrollBar::OnLButtonUp(flags, point);
        CWnd* popup = GetParent();
        if (popup && popup->IsWindowVisible() && !GetCapture())
            popup->SetCapture();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPopUpScrollBar, CVZScrollBar)
    KANTOREL_WM(WM_LBUTTONUP, p_->OnPopUpLButtonUp(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
END_MESSAGE_MAP()

}  // namespace

// ---- CVZPopUnrollWnd ----

BEGIN_MESSAGE_MAP(CVZPopUnrollWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_ACTIVATE()
    ON_WM_MOUSEACTIVATE()
    ON_WM_KEYDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_RBUTTONDOWN()
    ON_WM_VSCROLL()
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVZPopUnrollWnd::CVZPopUnrollWnd() : m_pList(std::make_unique<CVZListBox>()), m_pScrollBar(std::make_unique<CPopUpScrollBar>()) {}

// The window goes here, while the list and scroll bar objects still exist, because OnDestroy uses
// both.
CVZPopUnrollWnd::~CVZPopUnrollWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CVZPopUnrollWnd::Create(CVZComboBox* box, UINT listId, UINT scrollId)
{
    if (!box || !RegisterPopUpClass())
        return FALSE;
    // These must be set before CreateEx: OnCreate runs inside that call and reads the box's style
    // and both ids.
    m_pBox = box;
    m_nListId = listId;
    m_nScrollId = scrollId;
    return CreateEx(WS_EX_TOOLWINDOW, kPopUpClass, "VZComboBox-PopUnroll", WS_POPUP | WS_BORDER, CRect(0, 0, 100, 100),
                    box, 0);
}

int CVZPopUnrollWnd::OnCreate(LPCREATESTRUCT)
{
    DWORD listStyle = WS_CHILD | WS_VISIBLE | LBS_NOTIFY | LBS_HASSTRINGS;
    // The box's sort style has to be passed on at creation, since the list does the sorting when
    // AddString is called.
    if (m_pBox && (m_pBox->GetStyleBits() & CBS_SORT))
        listStyle |= LBS_SORT;
    if (!m_pList->Create(listStyle, CRect(0, 0, 100, 100), this, m_nListId))
        return -1;
    m_pList->m_nId = static_cast<int>(m_nListId);
    m_nItemHeight = std::max(1, m_pList->GetItemHeight(0));
    if (!m_pScrollBar->Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(100 - m_nScrollWidth, 0, 100, 100), this, m_nScrollId)) {
        // Returning -1 makes the creation of the pop-up fail, so the list already made is taken
        // down first.
        m_pList->DestroyWindow();
        return -1;
    }
    CRect bar;
    m_pScrollBar->GetClientRect(&bar);
    m_pScrollBar->SetBitmaps(20817, 20819, bar.left, bar.top, bar.right, bar.bottom);
    return 0;
}

// Sizes the pop-up and lays it over the box, given in screen coordinates, so that the selected
// entry covers the box's text. The position is then kept within the work area and the height cut
// to whole entries. Open calls this each time, so changes of content, font or selection since the
// last opening are taken in.
void CVZPopUnrollWnd::Place(const CRect& box)
{
    if (!m_hWnd)
        return;
    // A font given since creation changes the entries' height.
    m_nItemHeight = std::max(1, m_pList->GetItemHeight(0));
    const int count = m_pList->GetCount();
    const int rows = std::min(count, m_nVisibleRows);
    const bool scrolling = count > m_nVisibleRows;
    // The 2 leaves room for the thin border above and below the entries.
    const int height = rows * m_nItemHeight + 2;
    // Used when no selected entry is in view: the pop-up is centred on the box.
    int top = (box.top + box.bottom - height) / 2;
    const int left = box.left;
    int width = m_nDropWidth ? m_nDropWidth : box.Width();

    const int selected = m_pList->GetCurSel();
    // Puts the selection about half way down the visible rows. The top index is read back
    // afterwards, since the list may not accept the requested one near its end.
    m_pList->SetTopIndex(std::max(0, selected - m_nVisibleRows / 2));
    const int first = m_pList->GetTopIndex();
    // With 8 visible rows of height 16, 20 entries and entry 10 selected, the top index is 6 and
    // centre is 4 * 16 + 8 = 72. For a box from 100 to 120 the pop-up's top becomes 110 - 72 = 38.
    if (selected >= first && selected < first + rows) {
        // The selected entry's middle on the box's middle.
        const int centre = (selected - first) * m_nItemHeight + m_nItemHeight / 2;
        top = (box.top + box.bottom) / 2 - centre;
    }
    CRect area;
    if (!SystemParametersInfoWorkArea(&area))
        area = CRect(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (top < area.top)
        top = area.top;
    else if (top + height > area.bottom)
        top = area.bottom - height;
    // The bar's width is added outside, so the entries keep the full box or drop width.
    if (scrolling)
        width += m_nScrollWidth;

    MoveWindow(left, top, width, height, TRUE);
    CRect client;
    GetClientRect(&client);
    const int listWidth = client.Width() - (scrolling ? m_nScrollWidth : 0);
    m_pList->MoveWindow(0, 0, listWidth, client.Height());
    // The list shows whole entries only: its height is a multiple of the entries' height, and the
    // pop-up's bottom follows it.
    m_pList->MoveWindow(0, 0, listWidth, client.Height() / m_nItemHeight * m_nItemHeight);
    CRect list;
    m_pList->GetWindowRect(&list);
    // The pop-up shrinks by what the list lost in rounding: a client height of 130 with a list of
    // 128 takes 2 off.
    if (list.Height() != client.Height()) {
        MoveWindow(left, top, width, height + list.Height() - client.Height(), TRUE);
        GetClientRect(&client);
    }
    m_nItemHeight = std::max(1, m_pList->GetItemHeight(0));
    m_pScrollBar->MoveWindow(client.right - m_nScrollWidth, 0, m_nScrollWidth, client.Height());
    m_pScrollBar->ShowWindow(scrolling ? SW_SHOW : SW_HIDE);
}

void CVZPopUnrollWnd::Open()
{
    if (!m_hWnd || !m_pBox || IsOpen())
        return;
    CRect box;
    m_pBox->GetWindowRect(&box);
    Place(box);
    const int count = m_pList->GetCount();
    if (count > m_nVisibleRows) {
        // The bar's position is the index of the top entry, so 20 entries with 8 visible give a
        // range of 0 to 12. It is read after Place, which sets the top index.
        m_pScrollBar->SetRange(0, count - m_nVisibleRows, FALSE);
        m_pScrollBar->SetPos(m_pList->GetTopIndex(), FALSE);
    }
    // Noted before the box takes the focus below, so that Close can give it back. SW_SHOWNA shows
    // the pop-up without activating it.
    m_hFocusBefore = ::GetFocus();
    ShowWindow(SW_SHOWNA);
    // Hovering changes the list's selection from here on; this is the value Close restores.
    m_nRemembered = m_pList->GetCurSel();
    // Open, the pop-up holds the mouse (a click outside closes it) and the box the keys: they stay
    // in the box's window, where the display sends them, and Escape is caught on their way.
    if (m_pBox->m_hWnd)
        m_pBox->SetFocus();
    SetCapture();
}

// Closes without notifying the parent, which is what a click outside or a loss of focus does.
// Cancel and Choose add their own codes.
void CVZPopUnrollWnd::Close()
{
    if (!IsOpen())
        return;
    // Only the pop-up's own capture is released; another window's is left alone.
    if (GetCapture() == this)
        ::ReleaseCapture();
    ShowWindow(SW_HIDE);
    // Undoes the hover highlight. After a choice m_nRemembered already holds the new entry, so the
    // same line keeps it.
    m_pList->SetCurSel(m_nRemembered);
    // The member is cleared before SetFocus, because moving the focus can lead back into Close
    // through the box's OnKillFocus.
    HWND focus = m_hFocusBefore;
    m_hFocusBefore = nullptr;
    // The earlier focus window may have been destroyed while the pop-up was open.
    if (focus && ::IsWindow(focus))
        ::SetFocus(focus);
}

void CVZPopUnrollWnd::Cancel()
{
    if (!IsOpen())
        return;
    Close();
    if (m_pBox)
        m_pBox->Notify(CBN_SELENDCANCEL);
}

BOOL CVZPopUnrollWnd::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && IsOpen()) {
        Cancel();
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CVZPopUnrollWnd::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_ESCAPE) {
        Cancel();
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CVZPopUnrollWnd::OnActivate(UINT state, CWnd* other, BOOL minimized)
{
    CWnd::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE)
        Close();
}

int CVZPopUnrollWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    // A click on the list leaves the keys with the box.
    return MA_NOACTIVATE;
}

CWnd* CVZPopUnrollWnd::ChildAt(CPoint point)
{
    // The bar is tried before the list, and a hidden bar is skipped. Rectangles are brought into
    // the pop-up's client coordinates to match the point.
    for (CWnd* child : {static_cast<CWnd*>(m_pScrollBar.get()), static_cast<CWnd*>(m_pList.get())}) {
        if (!child->m_hWnd || !child->IsWindowVisible())
            continue;
        CRect r;
        child->GetWindowRect(&r);
        ScreenToClient(&r);
        if (r.PtInRect(point))
            return child;
    }
    return nullptr;
}

// The capture delivers mouse messages in the pop-up's coordinates, so the point goes through the
// screen to the child's own. With a bar starting at x 100, (105, 20) arrives as (5, 20).
void CVZPopUnrollWnd::Forward(CWnd* child, UINT message, UINT flags, CPoint point)
{
    ClientToScreen(&point);
    child->ScreenToClient(&point);
    child->SendMessage(message, flags, MAKELPARAM(point.x, point.y));
}

void CVZPopUnrollWnd::OnMouseMove(UINT flags, CPoint point)
{
    if (CWnd* child = ChildAt(point))
        Forward(child, WM_MOUSEMOVE, flags, point);
}

void CVZPopUnrollWnd::OnLButtonDown(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // The captured mouse also reports presses outside the pop-up, as points beyond its client
    // area.
    if (!client.PtInRect(point)) {
        // A click elsewhere takes the activation away.
        Close();
        return;
    }
    if (CWnd* child = ChildAt(point))
        Forward(child, WM_LBUTTONDOWN, flags, point);
}

void CVZPopUnrollWnd::OnLButtonUp(UINT flags, CPoint point)
{
    // The list acts on the press already, so only the bar is given the release.
    if (CWnd* child = ChildAt(point); child == m_pScrollBar.get())
        Forward(child, WM_LBUTTONUP, flags, point);
}

void CVZPopUnrollWnd::OnRButtonDown(UINT, CPoint) { Cancel(); }

BOOL CVZPopUnrollWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == m_nListId && HIWORD(wParam) == LBN_SELCHANGE) {
        Choose();
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

// Takes the highlighted entry as the choice. The parent hears CBN_SELCHANGE while the pop-up is
// still open and CBN_SELENDOK after it has closed.
void CVZPopUnrollWnd::Choose()
{
    if (!m_pBox)
        return;
    // Must come before Close, which would otherwise put the old selection back.
    m_nRemembered = m_pList->GetCurSel();
    m_pBox->SetCurSel(m_nRemembered);
    m_pBox->Notify(CBN_SELCHANGE);
    IVZActivationFollower* console = nullptr;
    // Looks from the box upwards for the nearest window that follows activation. Its following is
    // off during Close, where the focus moves back, and on again afterwards. With none found both
    // calls are skipped.
    for (CWnd* w = m_pBox; w && !console; w = w->GetParent())
        console = dynamic_cast<IVZActivationFollower*>(w);
    if (console)
        console->SetFollowActivation(false);
    Close();
    if (console)
        console->SetFollowActivation(true);
    // Set again, as a handler run by the notification or the focus change may have moved the
    // selection.
    m_pBox->SetCurSel(m_nRemembered);
    m_pBox->Notify(CBN_SELENDOK);
}

void CVZPopUnrollWnd::OnVScroll(UINT code, UINT pos, CScrollBar* bar)
{
    if (!bar || reinterpret_cast<CWnd*>(bar)->m_hWnd != m_pScrollBar->m_hWnd)
        return;
    int lo = 0;
    int hi = 0;
    m_pScrollBar->GetRange(&lo, &hi);
    const int current = m_pScrollBar->GetPos();
    int next = current;
    switch (code) {
    case SB_LINEUP: next = current - 1; break;
    case SB_LINEDOWN: next = current + 1; break;
    // A page is one row less than is visible, so one entry stays in view: with 8 rows it moves by
    // 7.
    case SB_PAGEUP: next = current - m_nVisibleRows + 1; break;
    case SB_PAGEDOWN: next = current + m_nVisibleRows - 1; break;
    case SB_TOP: next = lo; break;
    case SB_BOTTOM: next = hi; break;
    case SB_THUMBPOSITION:
    // The position comes as 16 bits; read as signed, 65535 becomes -1 and the clamp turns it into
    // lo instead of hi.
    case SB_THUMBTRACK: next = static_cast<short>(pos); break;
    default: return;
    }
    next = std::clamp(next, lo, hi);
    const bool thumb = code == SB_THUMBPOSITION || code == SB_THUMBTRACK;
    // A step that is already at the limit ends here. A thumb message goes on, because the bar may
    // already hold the dragged position while the list has yet to scroll. For the same reason the
    // bar is not set below for thumb codes.
    if (next == current && !thumb)
        return;
    if (!thumb)
        m_pScrollBar->SetPos(next);
    m_pList->SetTopIndex(next);
}

void CVZPopUnrollWnd::OnDestroy()
{
    // Each handle is checked because OnCreate can fail before both windows exist.
    if (m_pList->m_hWnd)
        m_pList->DestroyWindow();
    if (m_pScrollBar->m_hWnd)
        m_pScrollBar->DestroyWindow();
    CWnd::OnDestroy();
}

// ---- CVZComboBox ----

BEGIN_MESSAGE_MAP(CVZComboBox, CWnd)
    ON_MESSAGE(WM_SETFONT, OnSetFontMessage)
    ON_MESSAGE(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    ON_WM_SETCURSOR()
    ON_WM_KEYDOWN()
    ON_WM_KILLFOCUS()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CVZComboBox::CVZComboBox() : m_pPopup(std::make_unique<CVZPopUnrollWnd>()) {}

CVZComboBox::~CVZComboBox()
{
    if (m_hWnd)
        DestroyWindow();
}

// Makes the box and all its parts, and shows it only after they are laid out. Until it succeeds
// the list calls have no effect. The low two style bits choose the kind: CBS_SIMPLE and
// CBS_DROPDOWN get an edit and a button, other values a static text without a button.
BOOL CVZComboBox::Create(DWORD comboStyle, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent)
        return FALSE;
    m_nStyle = comboStyle;
    m_nId = static_cast<int>(id);
    const DWORD type = comboStyle & 0x3;
    const bool editable = type == CBS_SIMPLE || type == CBS_DROPDOWN;
    if (editable) {
        m_pEdit = std::make_unique<CEdit>();
        m_pText.reset();
        m_pButton = std::make_unique<CVZComboButton>();
    } else {
        m_pText = std::make_unique<CVZStatic>();
        m_pEdit.reset();
        m_pButton.reset();
    }
    m_bHasButton = editable ? 1 : 0;
    // Only these style bits reach the window itself; the full combo style stays in m_nStyle, where
    // the pop-up looks for CBS_SORT.
    if (!CreateEx(0, nullptr, "VZComboBox", WS_CHILD | (comboStyle & (WS_TABSTOP | WS_GROUP | WS_DISABLED)), rect,
                  parent, id))
        return FALSE;
    // Destroying the box runs OnDestroy, which takes down whichever parts were already made.
    auto fail = [this] {
        DestroyWindow();
        return FALSE;
    };
    const CRect whole(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    // The parts are numbered from twice the box's id: for 300 the edit is 601, the text 602, the
    // button 603, the list 604 and the bar 605. OnCommand works out the same base, so both must
    // change together. Commands carry 16-bit ids, so the box's id can be at most 32765.
    const UINT base = 2 * id;
    if (m_pEdit && !m_pEdit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, whole, this, base + 1))
        return fail();
    if (m_pText && !m_pText->Create("", WS_CHILD | WS_VISIBLE | SS_CENTER | SS_NOTIFY, whole, this, base + 2))
        return fail();
    m_hHand = CVZResourceCache::Instance().GetCursor(kHandCursor);
    if (m_pButton) {
        if (!m_pButton->Create("VZComboBox-BtnUnroll", WS_CHILD | WS_VISIBLE, CRect(0, 0, 14, 14), this, base + 3))
            return fail();
        m_pButton->SetBitmaps(148, 150);
        m_pButton->SetMaskBitmap(149);
    }
    if (!m_pPopup->Create(this, base + 4, base + 5))
        return fail();
    // Layout takes screen coordinates and does nothing until every part exists, so it comes after
    // the pop-up's creation.
    CRect onScreen(rect);
    parent->ClientToScreen(&onScreen);
    Layout(onScreen);
    ShowWindow(SW_SHOW);
    return TRUE;
}

// Puts a box in the place of a dialog's control, taking over its rectangle, style, font, entries
// and selection. The old control stays alive but hidden. Answers FALSE for a null dialog or an
// unknown id.
BOOL CVZComboBox::ReplaceDlgItem(UINT id, CWnd* dialog)
{
    CWnd* old = dialog ? dialog->GetDlgItem(static_cast<int>(id)) : nullptr;
    if (!old)
        return FALSE;
    CRect rect;
    old->GetWindowRect(&rect);
    dialog->ScreenToClient(&rect);
    const DWORD style = old->GetStyle();
    // The old control gives up its id first, so that a lookup of id finds the new box: 1200
    // becomes 600.
    old->SetDlgCtrlID(static_cast<int>(id / 2));
    if (!Create(style, rect, dialog, id))
        return FALSE;
    if (CFont* font = old->GetFont())
        SetFont(font);
    CopyFromWindow(old);
    if (old->IsWindowVisible())
        old->ShowWindow(SW_HIDE);
    return TRUE;
}

void CVZComboBox::CopyFrom(CComboBox* source) { CopyFromWindow(source); }

// Replaces all entries, their data and the selection. The source is read through CB_ messages
// only, so it need not be a CComboBox object.
void CVZComboBox::CopyFromWindow(CWnd* source)
{
    if (!source || !source->m_hWnd || !HasList())
        return;
    CVZListBox& list = m_pPopup->List();
    list.ResetContent();
    const int count = static_cast<int>(source->SendMessage(CB_GETCOUNT));
    for (int i = 0; i < count; ++i) {
        const auto index = static_cast<WPARAM>(i);
        const int length = static_cast<int>(source->SendMessage(CB_GETLBTEXTLEN, index));
        // One byte more for the terminator; a negative length from a failed query counts as empty.
        std::string text(static_cast<size_t>(std::max(0, length)) + 1, '\0');
        source->SendMessage(CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
        // Inserting at -1 appends without sorting even in a sorted list, which keeps the indexes
        // equal to the source's and its selection index valid.
        const int at = list.InsertString(-1, text.c_str());
        if (at >= 0)
            list.SetItemData(at, static_cast<DWORD_PTR>(source->SendMessage(CB_GETITEMDATA, index)));
    }
    SetCurSel(static_cast<int>(source->SendMessage(CB_GETCURSEL)));
}

bool CVZComboBox::HasList() const { return m_pPopup && m_pPopup->m_hWnd && m_pPopup->List().m_hWnd; }

CWnd* CVZComboBox::TextWindow() const
{
    if (m_pEdit)
        return m_pEdit.get();
    return m_pText.get();
}

int CVZComboBox::SetItemHeight(int index, UINT height)
{
    if (!HasList())
        return -1;
    // As with a standard combo box, -1 means the field itself: the box keeps its top edge and is
    // laid out again at the new height.
    if (index != -1)
        return m_pPopup->List().SetItemHeight(index, height);
    CRect r;
    GetWindowRect(&r);
    r.bottom = r.top + static_cast<int>(height);
    Layout(r);
    return 0;
}

// Affects the static text only. Both bits are cleared first, so a style with neither aligns left.
void CVZComboBox::SetTextAlignment(DWORD style)
{
    if (m_pText && m_pText->m_hWnd) {
        m_pText->ModifyStyle(SS_CENTER | SS_RIGHT, style & (SS_CENTER | SS_RIGHT));
        m_pText->Invalidate();
    }
}

void CVZComboBox::SetDropWidth(int width)
{
    m_nDropWidth = width;
    if (m_pPopup)
        m_pPopup->SetDropWidth(width);
}

// Without a list these answer 0, so a 0 from GetCurSel can also mean that the box is not created
// yet.
int CVZComboBox::GetCount() const { return HasList() ? m_pPopup->List().GetCount() : 0; }
int CVZComboBox::GetCurSel() const { return HasList() ? m_pPopup->List().GetCurSel() : 0; }
DWORD_PTR CVZComboBox::GetItemData(int index) const { return HasList() ? m_pPopup->List().GetItemData(index) : 0; }
int CVZComboBox::SetItemData(int index, DWORD_PTR data) { return HasList() ? m_pPopup->List().SetItemData(index, data) : 0; }
int CVZComboBox::AddString(LPCSTR text) { return HasList() ? m_pPopup->List().AddString(text) : 0; }

void CVZComboBox::ResetContent()
{
    if (HasList())
        m_pPopup->List().ResetContent();
}

int CVZComboBox::FindStringExact(int start, LPCSTR text) const
{
    if (!HasList() || !text)
        return -1;
    const CVZListBox& list = m_pPopup->List();
    const int count = list.GetCount();
    const size_t length = std::char_traits<char>::length(text);
    // The search starts after start, so -1 covers the whole list and 4 begins at entry 5. It ends
    // at the last entry without wrapping round.
    for (int i = std::max(0, start + 1); i < count; ++i) {
        CString entry;
        list.GetText(i, entry);
        if (static_cast<size_t>(entry.GetLength()) == length && EqualNoCase(entry.GetString(), text, length))
            return i;
    }
    return -1;
}

// Selects the first entry after start that begins with the text, ignoring case. An empty text
// matches the first entry looked at; no match leaves the selection as it was.
int CVZComboBox::SelectString(int start, LPCSTR text)
{
    if (!HasList() || !text)
        return -1;
    const CVZListBox& list = m_pPopup->List();
    const int count = list.GetCount();
    const size_t length = std::char_traits<char>::length(text);
    for (int i = std::max(0, start + 1); i < count; ++i) {
        CString entry;
        list.GetText(i, entry);
        if (static_cast<size_t>(entry.GetLength()) >= length && EqualNoCase(entry.GetString(), text, length)) {
            SetCurSel(i);
            return i;
        }
    }
    return -1;
}

int CVZComboBox::SetCurSel(int index)
{
    if (!HasList())
        return -1;
    CVZListBox& list = m_pPopup->List();
    // An index out of range clears the selection but leaves the shown text, so an editable box
    // keeps what was typed.
    if (index < 0 || index >= list.GetCount()) {
        list.SetCurSel(-1);
        return -1;
    }
    list.SetCurSel(index);
    CString text;
    list.GetText(index, text);
    // The box window carries a copy of the text, so reading the box's own window text gives the
    // current entry.
    SetWindowText(text);
    // Writing to an edit raises EN_CHANGE, so for an editable box the parent can receive
    // CBN_EDITCHANGE from this call too.
    if (CWnd* field = TextWindow(); field && field->m_hWnd)
        field->SetWindowText(text);
    return index;
}

void CVZComboBox::Layout(const CRect& onScreen)
{
    CWnd* field = TextWindow();
    if (!m_hWnd || !field || !field->m_hWnd || !m_pPopup->m_hWnd || (m_bHasButton && (!m_pButton || !m_pButton->m_hWnd)))
        return;
    m_nButtonWidth = m_nButtonHeight = onScreen.Height();
    CRect inParent = onScreen;
    if (CWnd* parent = GetParent())
        parent->ScreenToClient(&inParent);
    MoveWindow(&inParent);
    const int width = onScreen.Width();
    const int height = onScreen.Height();
    // The button is as wide as the box is high, plus one: a box of 100 by 20 gives the field 79
    // and the button 21.
    const int buttonRoom = m_bHasButton ? m_nButtonWidth + 1 : 0;
    field->MoveWindow(0, 0, width - buttonRoom, height);
    if (m_bHasButton)
        m_pButton->MoveWindow(width - buttonRoom, 0, buttonRoom, height);
    m_pPopup->Place(onScreen);
}

void CVZComboBox::ShowPopUp()
{
    if (m_pPopup)
        m_pPopup->Open();
}

// Reports to the parent in the form of a standard combo box, with the box's id and handle.
// SendMessage waits, so the parent's handler has finished when this returns.
void CVZComboBox::Notify(UINT code)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(m_nId, code), reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL CVZComboBox::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT from = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    const UINT base = 2 * static_cast<UINT>(m_nId);
    // Any notification from the text or the button opens the pop-up, whatever its code.
    if (from == base + 2 || from == base + 3) {
        ShowPopUp();
        return TRUE;
    }
    if (from == base + 1 && m_pEdit) {
        if (code == EN_CHANGE) {
            CString text;
            m_pEdit->GetWindowText(text);
            // The box's copy is updated before the parent is told, so a handler reading the box
            // sees the new text.
            SetWindowText(text);
            Notify(CBN_EDITCHANGE);
        } else if (code == EN_KILLFOCUS) {
            Notify(CBN_KILLFOCUS);
        }
        return TRUE;  // the edit's other notifications stay here
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT CVZComboBox::OnSetFontMessage(WPARAM wParam, LPARAM lParam)
{
    auto* font = reinterpret_cast<CFont*>(wParam);
    if (CWnd* field = TextWindow(); field && field->m_hWnd)
        field->SetFont(font, static_cast<BOOL>(lParam));
    // The list's entries may change height with the font; Place reads the height again.
    if (HasList())
        m_pPopup->List().SetFont(font, static_cast<BOOL>(lParam));
    return Default();
}

LRESULT CVZComboBox::OnCtlColorStatic(WPARAM wParam, LPARAM lParam)
{
    // Applies to the box's own text only, and only once a brush is set. The transparent mode lets
    // the brush show behind the letters.
    if (m_pBackBrush && m_pText && reinterpret_cast<HWND>(lParam) == m_pText->m_hWnd) {
        if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam)))
            dc->SetBkMode(TRANSPARENT);
        return reinterpret_cast<LRESULT>(m_pBackBrush);
    }
    return Default();
}

BOOL CVZComboBox::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    const bool overText = m_pText && wnd == m_pText.get();
    const bool overButton = m_pButton && wnd == m_pButton.get();
    // An edit is left out, so it keeps its usual text cursor.
    if ((overText || overButton) && m_hHand) {
        ::SetCursor(m_hHand);
        return TRUE;
    }
    return CWnd::OnSetCursor(wnd, hitTest, message);
}

BOOL CVZComboBox::PreTranslateMessage(MSG* msg)
{
    // Caught before dispatch, so Escape closes the pop-up even when the focus is in the box's
    // edit. OnKeyDown handles an Escape that reaches the box directly.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE && m_pPopup && m_pPopup->IsOpen()) {
        m_pPopup->Cancel();
        return TRUE;
    }
    return CWnd::PreTranslateMessage(msg);
}

void CVZComboBox::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_ESCAPE && m_pPopup && m_pPopup->IsOpen()) {
        m_pPopup->Cancel();
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CVZComboBox::OnKillFocus(CWnd* next)
{
    // The keys going elsewhere is the pop-up losing the activation.
    if (m_pPopup && m_pPopup->IsOpen())
        m_pPopup->Close();
    CWnd::OnKillFocus(next);
}

void CVZComboBox::OnDestroy()
{
    // Which parts exist depends on the kind of box and on how far Create got, so both the pointer
    // and the handle are checked.
    for (CWnd* w : {static_cast<CWnd*>(m_pEdit.get()), static_cast<CWnd*>(m_pText.get()),
                    static_cast<CWnd*>(m_pButton.get()), static_cast<CWnd*>(m_pPopup.get())})
        if (w && w->m_hWnd)
            w->DestroyWindow();
    CWnd::OnDestroy();
}
