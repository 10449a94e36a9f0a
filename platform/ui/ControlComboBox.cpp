// The combo box (a drop-down list, or an edit with a drop-down list) with its list pop-up, an owned
// top-level window that does not take activation.
#include "platform/ui/ControlItemList.h"

#include <algorithm>
#include <cstring>

namespace ui::controls {
namespace {

// The combo tells its always-shown list (CBS_SIMPLE) that the items changed; wParam: an item to bring
// into view, or -1.
constexpr UINT kMsgListChanged = 0x038A;

// One object serves the three combo kinds, told apart by the low two style bits. It owns the items
// and the selection; the edit part and the list windows are separate windows that hand their
// events back through Proc. m_cur is the chosen item, while m_highlight is the lit row that
// becomes m_cur only when CloseUp accepts it. Owner notifications run foreign code that may
// destroy the combo, so code that goes on to use the window after one tests IsWindow first.
class ComboControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        DWORD style = StyleOf(h);
        DWORD kind = style & 3;
        switch (m) {
        case WM_SETFONT: {
            LRESULT r = ::DefWindowProc(h, m, wp, lp);
            if (!m_ownerDraw)  // owner-drawn items keep the height their owner gave
                m_row = RowHeightOf(h);
            // The edit part is a window of its own and gets the font only if it is passed on.
            if (m_edit && IsWindow(m_edit))
                ::SendMessage(m_edit, WM_SETFONT, wp, lp);
            RefreshSimple(-1);
            return r;
        }
        case WM_CREATE: {
            // WS_VSCROLL and WS_HSCROLL on a combo box ask for a bar in its list, which always
            // has one when needed; the box itself shows none.
            if (WindowData* w = Data(h)) w->style &= ~(WS_VSCROLL | WS_HSCROLL);
            // The template's height is the height with the list dropped.
            CRect c = ClientOf(h);
            // Taken before the box is shrunk to its field below, since Drop later derives the
            // list's room from this full height.
            m_dropHeight = c.Height();
            m_ownerDraw = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
            m_list.variable = (style & CBS_OWNERDRAWVARIABLE) != 0;
            m_list.noStrings = m_ownerDraw && !(style & CBS_HASSTRINGS);
            if (m_ownerDraw) {
                // The owner gives the selection field's height (item -1) and, when fixed, the items'.
                m_field = MeasureOwnerItem(h, ODT_COMBOBOX, -1, 0, c.Width(), m_field);
                // Measuring the field has just called the owner, which may have destroyed the
                // combo, hence the IsWindow test. Items of variable height are measured one by one
                // in Measured instead.
                if (!m_list.variable && IsWindow(h))
                    m_row = MeasureOwnerItem(h, ODT_COMBOBOX, 0, 0, c.Width(), m_row);
            }
            if (WindowData* w = Data(h)) {
                CRect r = w->rect;
                // A simple combo keeps its full height because its list stays visible inside it;
                // the other kinds shrink to the field.
                if (kind != CBS_SIMPLE)
                    ::MoveWindow(h, r.left, r.top, r.Width(), FieldHeight(), FALSE);
            }
            if (kind == CBS_DROPDOWN || kind == CBS_SIMPLE) {
                // The edit leaves 2 pixels of frame on each side and room for the drop button. A
                // client width of 120 with a 17-pixel button gives an edit of 120 - 17 - 4 = 99
                // pixels; max keeps a very narrow combo from asking for a negative width.
                int button = kind == CBS_SIMPLE ? 0 : ButtonWidth();
                m_edit = ::CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 2, 2,
                                          std::max(0, c.Width() - button - 4), kComboHeight - 4, h, kEditId);
            }
            if (kind == CBS_SIMPLE) {
                // The list is always shown, under the edit, with its own bar.
                m_simple = ::CreateWindowEx(0, "ComboLBox", "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 0,
                                            kComboHeight, c.Width(), std::max(0, c.Height() - kComboHeight), h,
                                            kListId, h);
                RefreshSimple(-1);
            }
            return 0;
        }
        case WM_DESTROY:
            // The edit and the always-shown list are child windows and go with the combo. The
            // pop-up is only owned by it, so it is destroyed here.
            if (m_popup && IsWindow(m_popup))
                ::DestroyWindow(m_popup);
            m_popup = nullptr;
            return 0;
        case WM_GETDLGCODE:
            // While the list is down, all keys are claimed so that Enter and Escape reach Key and
            // close the list, rather than pressing a dialog's default or cancel button.
            return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped ? DLGC_WANTALLKEYS : 0);
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
        case WM_SETTEXT:
            // With an edit part the text is whatever the user typed, which need not match an item,
            // so the edit answers for it.
            if (m_edit && IsWindow(m_edit))
                return ::SendMessage(m_edit, m, wp, lp);
            // A plain drop-down list has no free text: setting the text means selecting a matching
            // item, and the result is false when there is none.
            if (m == WM_SETTEXT)
                return ::SendMessage(h, CB_SELECTSTRING, static_cast<WPARAM>(-1), lp) >= 0;
            {
                CString t = m_list.Valid(m_cur) ? m_list.items[static_cast<size_t>(m_cur)].text : CString();
                if (m == WM_GETTEXTLENGTH)
                    return t.GetLength();
                auto* buf = reinterpret_cast<char*>(lp);
                int max = static_cast<int>(wp);
                if (!buf || max <= 0)
                    return 0;
                // wp counts the terminating null, so at most wp - 1 characters are copied. A size
                // of 4 with the text "Hello" stores "Hel" and a null and returns 3.
                int n = std::min(max - 1, t.GetLength());
                std::memcpy(buf, static_cast<LPCSTR>(t), static_cast<size_t>(n));
                buf[n] = 0;
                return n;
            }
        case CB_ADDSTRING: {
            int i = m_list.Add(m_list.FromParam(lp), (style & CBS_SORT) != 0);
            // The selection follows its item, not its index. With item 2 selected, a sorted add
            // that lands at 1 pushes it to 3; with nothing selected, -1 stays as it is.
            if (m_cur >= i)
                ++m_cur;
            Measured(h, i);
            Redraw(h);
            return i;
        }
        case CB_INSERTSTRING: {
            int i = m_list.Insert(static_cast<int>(static_cast<INT_PTR>(wp)), m_list.FromParam(lp));
            // The i >= 0 test matters: a failed insert gives a negative index, and without the
            // test m_cur would pass the comparison and move although no item came in.
            if (i >= 0 && m_cur >= i)
                ++m_cur;
            Measured(h, i);
            return i;
        }
        case CB_SETITEMHEIGHT: {
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            int height = static_cast<int>(LOWORD(static_cast<DWORD>(lp)));
            // Heights from 1 to 255 are taken. The index has to exist only when items have their
            // own heights; otherwise any index from 0 up sets the one height shared by all rows.
            if (height <= 0 || height > 255 || (i >= 0 && m_list.variable && !m_list.Valid(i)))
                return CB_ERR;
            if (i < 0) {
                // The field's own height, as CB_GETITEMHEIGHT (-1) answers it; the frame comes on top.
                m_field = height;
                // The window must grow or shrink with its field, except for a simple combo, whose
                // height also holds the list.
                if (WindowData* w = Data(h); w && kind != CBS_SIMPLE) {
                    CRect r = w->rect;
                    ::MoveWindow(h, r.left, r.top, r.Width(), FieldHeight(), TRUE);
                }
            } else if (m_list.variable) {
                m_list.items[static_cast<size_t>(i)].height = height;
            } else {
                m_row = height;
            }
            Redraw(h);
            return 0;
        }
        case CB_GETITEMHEIGHT: {
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            // The 6 pixels are the frame that FieldHeight adds, so an owner-drawn combo gets back
            // exactly the m_field value that was set.
            if (i < 0)
                return FieldHeight() - 6;
            if (m_list.variable && !m_list.Valid(i))
                return CB_ERR;
            return m_list.HeightOf(i, m_row);
        }
        case CB_DELETESTRING: {
            int i = static_cast<int>(wp);
            if (!m_list.Valid(i))
                return CB_ERR;
            m_list.items.erase(m_list.items.begin() + i);
            // Deleting the selected item leaves nothing selected; deleting one above it moves the
            // index down. With 3 selected, deleting item 1 makes it 2. No CBN_SELCHANGE is sent.
            if (m_cur == i)
                m_cur = -1;
            else if (m_cur > i)
                --m_cur;
            Redraw(h);
            return m_list.Count();
        }
        case CB_RESETCONTENT:
            m_list.items.clear();
            m_cur = -1;
            if (m_edit)
                SetEditText("");
            Redraw(h);
            return 0;
        case CB_GETCOUNT:
            return m_list.Count();
        case CB_GETCURSEL:
            return m_cur;
        case CB_SETCURSEL: {
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            // An index out of range, -1 included, clears the selection and the edit text and then
            // returns CB_ERR, so that result is also what a deliberate clearing gives. Select
            // sends no notification, so the owner hears only of the user's choices.
            Select(h, m_list.Valid(i) ? i : -1);
            return m_list.Valid(i) ? i : CB_ERR;
        }
        case CB_GETLBTEXT:
            return m_list.CopyText(static_cast<int>(wp), lp);
        case CB_GETLBTEXTLEN:
            return m_list.Valid(static_cast<int>(wp)) ? m_list.items[wp].text.GetLength() : CB_ERR;
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
            return m_list.Find(static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCSTR>(lp), m == CB_FINDSTRINGEXACT);
        case CB_SELECTSTRING: {
            int i = m_list.Find(static_cast<int>(static_cast<INT_PTR>(wp)), reinterpret_cast<LPCSTR>(lp), false);
            // Without a match the current selection stays untouched.
            if (i >= 0)
                Select(h, i);
            return i;
        }
        case CB_GETITEMDATA:
            return m_list.Valid(static_cast<int>(wp)) ? static_cast<LRESULT>(m_list.items[wp].data) : CB_ERR;
        case CB_SETITEMDATA:
            if (!m_list.Valid(static_cast<int>(wp)))
                return CB_ERR;
            m_list.items[wp].data = static_cast<DWORD_PTR>(lp);
            return 0;
        case CB_SHOWDROPDOWN:
            // Closing through this message counts as a cancel: the highlighted row is dropped and
            // m_cur stays. The list window relies on this for clicks outside it and for a lost
            // capture.
            if (wp)
                Drop(h);
            else
                CloseUp(h, false);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return m_dropped;
        case CB_LIMITTEXT:
            if (m_edit)
                ::SendMessage(m_edit, EM_LIMITTEXT, wp, 0);
            return TRUE;
        case CB_GETEDITSEL:
            return m_edit ? ::SendMessage(m_edit, EM_GETSEL, wp, lp) : CB_ERR;
        case CB_SETEDITSEL:
            // The start is in the low word of lp and the end in the high word. The casts to SHORT
            // keep the sign, so 0xFFFF reaches the edit as -1: lp 0xFFFF0000 becomes start 0 and
            // end -1, which selects all the text.
            if (!m_edit)
                return CB_ERR;
            ::SendMessage(m_edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(static_cast<DWORD>(lp)))),
                          static_cast<SHORT>(HIWORD(static_cast<DWORD>(lp))));
            return TRUE;
        case WM_COMMAND:
            // The edit part's changes.
            if (reinterpret_cast<HWND>(lp) == m_edit) {
                UINT code = HIWORD(static_cast<DWORD>(wp));
                // The combo is writing the edit's text itself (see SetEditText), so nothing is
                // passed on to the owner.
                if (m_settingEdit)
                    return 0;
                if (code == EN_CHANGE)
                    Notify(h, CBN_EDITCHANGE);
                else if (code == EN_UPDATE)
                    Notify(h, CBN_EDITUPDATE);
                else if (code == EN_SETFOCUS)
                    Notify(h, CBN_SETFOCUS);
                else if (code == EN_KILLFOCUS)
                    Notify(h, CBN_KILLFOCUS);
            }
            return 0;
        case kMsgListPick:
            // The always-shown list has no closing step, so a click is a complete choice. In the
            // pop-up the clicked row is highlighted first because CloseUp accepts whatever
            // m_highlight holds.
            if (m_simple) {
                Pick(h, static_cast<int>(wp));
                return 0;
            }
            Highlight(static_cast<int>(wp));
            CloseUp(h, true);
            return 0;
        case kMsgListHover:
            // In an always-shown list the lit row is the selection, so moving the mouse over it
            // must not change it.
            if (!m_simple)
                Highlight(static_cast<int>(wp));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            ::SetFocus(m_edit ? m_edit : h);
            // Moving the focus runs handlers of other windows and of the owner, any of which may
            // have destroyed the combo.
            if (!IsWindow(h))
                return 0;
            int x = GET_X_LPARAM(lp);
            // A drop-down list opens from anywhere in its field; with an edit part only the strip
            // of the button does it. For a simple combo Drop returns at once.
            if (kind == CBS_DROPDOWNLIST || x >= ClientOf(h).Width() - ButtonWidth()) {
                if (m_dropped)
                    CloseUp(h, true);
                else
                    Drop(h);
            }
            return 0;
        }
        case WM_SYSKEYDOWN:
            // Alt with the up or down arrow toggles the list, and closing it this way accepts the
            // highlighted row. Other system keys go on to the default handling, which menus need.
            if (wp == VK_DOWN || wp == VK_UP) {
                if (m_dropped)
                    CloseUp(h, true);
                else
                    Drop(h);
                return 0;
            }
            return ::DefWindowProc(h, m, wp, lp);
        case WM_KEYDOWN:
            Key(h, static_cast<UINT>(wp));
            return 0;
        case WM_CHAR:
            if (m_edit) {
                ::SendMessage(m_edit, m, wp, lp);
            } else if (wp >= 32 && !m_list.noStrings) {
                // A typed character becomes a one-letter search that starts from the lit row when
                // the list is down, or from the selection when it is closed. In the open list it
                // only moves the highlight; in the closed one it selects and notifies at once.
                // Owner-drawn lists without strings have nothing to search.
                char key[2] = {static_cast<char>(wp), 0};
                int i = m_list.Find(m_dropped ? m_highlight : m_cur, key, false);
                if (i >= 0) {
                    if (m_dropped)
                        Highlight(i);
                    else
                        Pick(h, i);
                }
            }
            return 0;
        case WM_SETFOCUS:
            // The focus moves on to the edit with all its text selected. CBN_SETFOCUS is not sent
            // here, since the edit's EN_SETFOCUS is turned into it under WM_COMMAND.
            if (m_edit) {
                ::SetFocus(m_edit);
                ::SendMessage(m_edit, EM_SETSEL, 0, -1);
                return 0;
            }
            m_focused = true;
            Redraw(h);
            Notify(h, CBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            // Losing the focus cancels an open list, unless it only passes to the combo's own
            // edit.
            if (m_dropped && reinterpret_cast<HWND>(wp) != m_edit)
                CloseUp(h, false);
            if (!IsWindow(h))
                return 0;
            m_focused = false;
            Redraw(h);
            // With an edit part the owner is told through EN_KILLFOCUS, so sending it here too
            // would report the loss twice.
            if (!m_edit)
                Notify(h, CBN_KILLFOCUS);
            return 0;
        case WM_CANCELMODE:
            if (m_dropped)
                CloseUp(h, false);
            return 0;
        case WM_ERASEBKGND:
            // Paint covers the background itself; erasing first would only add flicker.
            return 1;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) { Paint(h, dc); });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

    // Read by the drop-down list's procedure.
    const ItemList& List() const { return m_list; }
    // Equals the selection after each Select, which is why the always-shown list can use it to
    // light the chosen item.
    int Highlighted() const { return m_highlight; }
    int RowHeight() const { return m_row; }
    bool OwnerDraw() const { return m_ownerDraw; }
    int ItemAt(int top, int y) const { return m_list.At(top, y, m_row); }
    int Fitting(int top, int height) const { return m_list.Fitting(top, height, m_row); }

private:
    // The closed combo's height: the selection field and its frame.
    int FieldHeight() const { return m_ownerDraw ? m_field + 6 : kComboHeight; }

    // A new owner-drawn item of variable height asks its owner for its height.
    void Measured(HWND h, int at)
    {
        // An index from a failed add or insert is not valid and is skipped here, so callers need
        // not check it.
        if (m_list.variable && m_list.Valid(at)) {
            int height = MeasureOwnerItem(h, ODT_COMBOBOX, at, m_list.items[static_cast<size_t>(at)].data,
                                          ClientOf(h).Width(), m_row);
            // The owner has just been called and may have changed the items, so the index is
            // checked again before it is used.
            if (m_list.Valid(at))
                m_list.items[static_cast<size_t>(at)].height = height;
        }
    }

    static constexpr UINT kEditId = 1001;
    static constexpr UINT kListId = 1000;

    // A change of the items also redraws the always-shown list and sets its bar.
    void Redraw(HWND h)
    {
        // The qualified name is needed: plain Redraw would call this method again without end.
        controls::Redraw(h);
        RefreshSimple(-1);
    }

    void RefreshSimple(int show)
    {
        // With show at -1 the list brings no item into view; it only limits its scroll position to
        // the new count, sets its bar and repaints.
        if (m_simple && IsWindow(m_simple))
            ::SendMessage(m_simple, kMsgListChanged, static_cast<WPARAM>(show), 0);
    }
    static int ButtonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

    void SetEditText(const CString& text)
    {
        if (m_edit && IsWindow(m_edit)) {
            // The edit part's own EN_CHANGE is not a user edit.
            m_settingEdit = true;
            ::SendMessage(m_edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(text)));
            // SendMessage returns only after the edit has handled the text, so the notifications
            // it sends meanwhile meet the flag still set. A posted message would arrive after it
            // was cleared.
            m_settingEdit = false;
        }
    }

    void Select(HWND h, int i)
    {
        // The shared step behind every change of selection by message, key or click. It updates
        // the edit and the list windows but tells the owner nothing; Pick and CloseUp add the
        // notifications for the user's actions.
        m_cur = i;
        m_highlight = i;
        if (m_edit)
            SetEditText(m_list.Valid(i) ? m_list.items[static_cast<size_t>(i)].text : CString());
        controls::Redraw(h);
        RefreshSimple(i);
        if (m_popup && IsWindow(m_popup))
            Redraw(m_popup);
    }

    // The user chooses item i while the list is closed.
    void Pick(HWND h, int i)
    {
        // Choosing the same item again is no change, so CBN_SELCHANGE is not sent, for example for
        // the up arrow on the first item.
        if (i == m_cur)
            return;
        Select(h, i);
        Notify(h, CBN_SELCHANGE);
    }

    void Highlight(int i)
    {
        if (!m_list.Valid(i))
            return;
        // Only the lit row moves; m_cur waits for CloseUp, so Escape can still return to the old
        // choice. The pop-up is then asked to scroll the row into view.
        m_highlight = i;
        if (m_popup && IsWindow(m_popup))
            ::SendMessage(m_popup, kMsgListChanged, static_cast<WPARAM>(i), 0);
    }

    void Key(HWND h, UINT vk)
    {
        // Keys move the highlight in an open list and the selection in a closed one.
        int base = m_dropped ? m_highlight : m_cur;
        int to = base;
        switch (vk) {
        case VK_UP: to = base - 1; break;
        case VK_DOWN: to = base + 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = m_list.Count() - 1; break;
        case VK_PRIOR: to = base - 8; break;
        case VK_NEXT: to = base + 8; break;
        case VK_F4:
            if (m_dropped)
                CloseUp(h, true);
            else
                Drop(h);
            return;
        case VK_RETURN:
            if (m_dropped)
                CloseUp(h, true);
            return;
        case VK_ESCAPE:
            if (m_dropped)
                CloseUp(h, false);
            return;
        default:
            return;
        }
        // The clamp below needs a lower bound no greater than the upper one; an empty list would
        // give 0 and -1.
        if (m_list.Count() == 0)
            return;
        // Steps past either end stop there: with 10 items, page down from 5 aims at 13 and lands
        // on 9. With nothing selected (-1), the down arrow gives 0, and the up arrow aims at -2
        // and also gives 0.
        to = std::clamp(to, 0, m_list.Count() - 1);
        if (m_dropped)
            Highlight(to);
        else
            Pick(h, to);
    }

    void Drop(HWND h)
    {
        if (m_dropped || m_simple)
            return;
        // Sent before the items are counted, so an owner that fills its list on this notification
        // gets a pop-up of the right height.
        Notify(h, CBN_DROPDOWN);
        if (!IsWindow(h))
            return;
        // The list drops below the combo on the screen (a window rectangle is in screen
        // coordinates, a child's too).
        CRect screen;
        CWnd::FromHandle(h)->GetWindowRect(&screen);
        // The list gets the room the creation height leaves under the field, but no more rows than
        // there are items. With a drop height of 120, a field height of 24 and rows of 16 pixels,
        // 96 pixels hold 6 rows.
        int rows = std::min(m_list.Count(), m_list.Fitting(0, m_dropHeight - FieldHeight(), m_row));
        // An empty list still opens one row high. The 2 extra pixels make room for the top and
        // bottom border.
        int height = m_list.TopOf(0, std::max(1, rows), m_row) + 2;
        // The pop-up is created on the first drop, then hidden and reused. It is moved each time,
        // as the combo may have moved or its item count changed.
        if (!m_popup || !IsWindow(m_popup))
            m_popup = ::CreateWindowEx(WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP | WS_BORDER | WS_VSCROLL,
                                       screen.left, screen.bottom, screen.Width(), height, h, 0, h);
        else
            ::MoveWindow(m_popup, screen.left, screen.bottom, screen.Width(), height, TRUE);
        if (!m_popup)
            return;
        m_dropped = true;
        // The highlight starts at the selection, so accepting without moving changes nothing.
        m_highlight = m_cur;
        ::ShowWindow(m_popup, SW_SHOWNA);
        // While dropped, the list holds the mouse: a click outside it closes it. Its bar comes when
        // it holds more items than rows; the chosen item is in view.
        ::SetCapture(m_popup);
        ::SendMessage(m_popup, kMsgListChanged, static_cast<WPARAM>(std::max(0, m_cur)), 0);
    }

    void CloseUp(HWND h, bool accept)
    {
        if (!m_dropped)
            return;
        // Cleared before the capture is released: ReleaseCapture sends the list WM_CAPTURECHANGED,
        // which comes back as CB_SHOWDROPDOWN with FALSE and enters CloseUp again. With the flag
        // already down, that inner call returns at once; otherwise an accepted choice would be
        // cancelled.
        m_dropped = false;
        if (m_popup && ::GetCapture() == m_popup)
            ::ReleaseCapture();
        if (m_popup && IsWindow(m_popup))
            ::ShowWindow(m_popup, SW_HIDE);
        // Worked out before Select, which makes m_cur equal to m_highlight and would hide the
        // change.
        bool changed = accept && m_list.Valid(m_highlight) && m_highlight != m_cur;
        if (accept && m_list.Valid(m_highlight))
            Select(h, m_highlight);
        // The selection is already set, so an owner asking for it in any of these handlers gets
        // the new one. Accepting row 3 while 1 was selected sends CBN_SELENDOK, CBN_CLOSEUP and
        // CBN_SELCHANGE in that order; a cancel sends CBN_SELENDCANCEL and CBN_CLOSEUP.
        Notify(h, accept ? CBN_SELENDOK : CBN_SELENDCANCEL);
        if (!IsWindow(h))
            return;
        Notify(h, CBN_CLOSEUP);
        if (changed && IsWindow(h))
            Notify(h, CBN_SELCHANGE);
    }

    void Paint(HWND h, CDC* dc)
    {
        CRect r = ClientOf(h);
        bool enabled = IsWindowEnabled(h) != FALSE;
        PaintBackground(h, dc, m_edit ? CTLCOLOR_EDIT : CTLCOLOR_STATIC, r);
        if (m_simple) {
            // The edit's frame only: the list draws itself below it.
            CRect edit(r.left, r.top, r.right, std::min(r.bottom, r.top + kComboHeight));
            dc->Draw3dRect(&edit, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            return;
        }
        dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        CRect button(r.right - ButtonWidth() - 1, r.top + 1, r.right - 1, r.bottom - 1);
        AfxDrawButtonFrame(dc, button, m_dropped, false);
        CPoint c = button.CenterPoint();
        COLORREF arrow = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
        // Four one-pixel rows, 7, 5, 3 and 1 pixels wide, each starting one pixel further right,
        // form a triangle pointing down.
        for (int k = 0; k < 4; ++k)
            dc->FillSolidRect(c.x - 3 + k, c.y - 1 + k, 7 - 2 * k, 1, arrow);
        // The edit window draws the text itself.
        if (m_edit)
            return;
        CRect text(r.left + 2, r.top + 2, button.left - 1, r.bottom - 2);
        if (m_ownerDraw) {
            // The owner draws the selected item in the field; -1 when nothing is selected.
            UINT state = ODS_COMBOBOXEDIT | (m_focused && !m_dropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                         (enabled ? 0 : ODS_DISABLED);
            DWORD_PTR data = m_list.Valid(m_cur) ? m_list.items[static_cast<size_t>(m_cur)].data : 0;
            DrawOwnerItem(h, ODT_COMBOBOX, dc, m_list.Valid(m_cur) ? m_cur : -1, ODA_DRAWENTIRE, state, text, data);
            return;
        }
        CString t = m_list.Valid(m_cur) ? m_list.items[static_cast<size_t>(m_cur)].text : CString();
        dc->SetBkMode(TRANSPARENT);
        // The field is lit only while the list is closed; once it is down, the lit row in the list
        // shows where the keys act.
        if (m_focused && !m_dropped) {
            dc->FillSolidRect(&text, GetSysColor(COLOR_HIGHLIGHT));
            dc->SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!enabled) {
            dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        }
        CRect inner = text;
        inner.left += 1;
        dc->DrawText(t, &inner, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }

    ItemList m_list;
    int m_cur = -1;
    int m_highlight = -1;
    // The client height at creation: field and list together.
    int m_dropHeight = 0;
    int m_row = kItemHeight;  // one row of the list, in the combo's font
    int m_field = kComboHeight - 6;  // an owner-drawn combo's selection field
    bool m_ownerDraw = false;
    bool m_dropped = false;
    bool m_focused = false;
    // True only while SetEditText runs.
    bool m_settingEdit = false;
    HWND m_edit = nullptr;
    HWND m_popup = nullptr;
    HWND m_simple = nullptr;  // CBS_SIMPLE: the list always shown
};

// The drop-down list of a combo box.
class ComboListControl : public Control {
public:
    // The same class serves the pop-up and the always-shown list. It holds no items: it looks up
    // its combo for each message that needs them and keeps only its own scroll position. The style
    // is read once here, so the window must already have its WS_VSCROLL bit.
    explicit ComboListControl(HWND h) : m_wantsBar((StyleOf(h) & WS_VSCROLL) != 0) {}

    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case kMsgListChanged: {
            int show = static_cast<int>(static_cast<INT_PTR>(wp));
            if (auto combo = Combo(); combo && show >= 0) {
                // The least scrolling that shows the item: one above the view becomes the top row,
                // one below it the last. With top 0 and 6 equal rows visible, item 8 gives 8 - 6 +
                // 1 = 3, so rows 3 to 8 show.
                int visible = Visible(h, *combo);
                if (show < m_top)
                    m_top = show;
                else if (show >= m_top + visible)
                    m_top = show - visible + 1;
            }
            // Called even when nothing has to come into view, as the item count may have changed
            // and both the position and the bar depend on it.
            Scroll(h, m_top);
            return 0;
        }
        case WM_VSCROLL: {
            auto combo = Combo();
            if (!combo)
                return 0;
            int top = m_top;
            switch (LOWORD(static_cast<DWORD>(wp))) {
            case SB_LINEUP: --top; break;
            case SB_LINEDOWN: ++top; break;
            case SB_PAGEUP: top -= Visible(h, *combo); break;
            case SB_PAGEDOWN: top += Visible(h, *combo); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                SCROLLINFO si;
                // The position is asked for because the message itself carries only 16 bits of it.
                CWnd::FromHandle(h)->GetScrollInfo(SB_VERT, &si, SIF_TRACKPOS);
                top = si.nTrackPos;
                break;
            }
            default: return 0;
            }
            Scroll(h, top);
            return 0;
        }
        case WM_MOUSEWHEEL:
            if (!m_wantsBar)
                return 0;
            // One wheel notch (120) moves three rows, and turning away from the user scrolls up.
            // Multiplying before dividing keeps part of a notch: a delta of 40 gives 3 * 40 / 120
            // = 1 row, where dividing first would give 0.
            Scroll(h, m_top - 3 * GET_WHEEL_DELTA_WPARAM(wp) / WHEEL_DELTA);
            return 0;
        case WM_CREATE:
            // Both places that create this window pass the combo's handle as the creation
            // parameter; the other messages reach the combo through it.
            m_combo = static_cast<HWND>(reinterpret_cast<LPCREATESTRUCT>(lp)->lpCreateParams);
            return 0;
        case WM_MOUSEACTIVATE:
            // A click must not activate the pop-up: the combo would lose the focus and cancel the
            // list before the pick arrived.
            return MA_NOACTIVATE;
        case WM_CAPTURECHANGED:
            // Another window took the mouse: the list closes, nothing chosen.
            ::SendMessage(m_combo, CB_SHOWDROPDOWN, FALSE, 0);
            return 0;
        case WM_LBUTTONUP:
            // Items are picked when the button goes down, so its release matters only to a scroll
            // bar being worked.
            if (WindowData* w = Data(h); w && w->trackBar >= 0)
                ui::ScrollBarMouse(h, WM_NCLBUTTONUP, HTVSCROLL, ScreenParam(h, lp));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE: {
            // The list holds the mouse while dropped: a click on its own bar works the bar (the
            // mouse then stays with the bar until let go), a click outside it closes it, nothing
            // chosen.
            if (WindowData* w = Data(h); w && w->trackBar >= 0) {
                ui::ScrollBarMouse(h, m == WM_MOUSEMOVE ? WM_NCMOUSEMOVE : WM_NCLBUTTONDOWN, HTVSCROLL, ScreenParam(h, lp));
                return 0;
            }
            if (!ClientOf(h).PtInRect(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)))) {
                // Moving outside the rows leaves the last highlight in place; only a click there
                // has an effect.
                if (m != WM_LBUTTONDOWN)
                    return 0;
                LPARAM at = ScreenParam(h, lp);
                // A window holding the capture gets clicks on its own scroll bar as client
                // messages, so the list has to find out for itself whether the point lies on the
                // bar.
                if (::SendMessage(h, WM_NCHITTEST, 0, at) == HTVSCROLL)
                    ui::ScrollBarMouse(h, WM_NCLBUTTONDOWN, HTVSCROLL, at);
                else
                    ::SendMessage(m_combo, CB_SHOWDROPDOWN, FALSE, 0);
                return 0;
            }
            auto combo = Combo();
            int i = combo ? combo->ItemAt(m_top, GET_Y_LPARAM(lp)) : -1;
            // The space below the last row belongs to no item; a click there does nothing and the
            // list stays open.
            if (!combo || !combo->List().Valid(i))
                return 0;
            ::SendMessage(m_combo, m == WM_LBUTTONDOWN ? kMsgListPick : kMsgListHover, static_cast<WPARAM>(i), 0);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) {
                CRect r = ClientOf(h);
                dc->FillSolidRect(&r, GetSysColor(COLOR_WINDOW));
                dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
                // If the combo can no longer be found, only the empty background is drawn.
                if (auto combo = Combo()) {
                    if (WindowData* cw = Data(m_combo); cw && cw->font)
                        dc->SelectObject(cw->font);  // the list shows the combo's font
                    if (combo->OwnerDraw())
                        PaintOwnerItems(m_combo, ODT_COMBOBOX, dc, combo->List(), m_top, r, combo->Highlighted(), false,
                                        -1, combo->RowHeight());
                    else
                        PaintItems(dc, combo->List(), m_top, r, combo->Highlighted(), false, {}, -1, combo->RowHeight());
                }
            });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    // A client point of a mouse message as the screen point non-client messages carry.
    static LPARAM ScreenParam(HWND h, LPARAM lp)
    {
        CPoint pt(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        CWnd::FromHandle(h)->ClientToScreen(&pt);
        // Each coordinate is packed into 16 bits. GET_X_LPARAM and GET_Y_LPARAM restore the sign,
        // so points on a monitor left of or above the main one, which are negative, come through.
        return MAKELPARAM(pt.x, pt.y);
    }

    // The result is empty when the handle no longer belongs to a combo, so callers test it. The
    // shared pointer also keeps the combo object alive while the caller uses it.
    std::shared_ptr<ComboControl> Combo() const { return std::dynamic_pointer_cast<ComboControl>(Find(m_combo)); }

    int Visible(HWND h, const ComboControl& combo) const { return combo.Fitting(m_top, ClientOf(h).Height()); }

    void Scroll(HWND h, int top)
    {
        auto combo = Combo();
        if (!combo)
            return;
        int count = combo->List().Count();
        int visible = Visible(h, *combo);
        // Keeps the last page full: with 10 items and 6 visible the top row goes no further than
        // 4. If deletions leave 7 items, a top of 4 falls back to 1; when all items fit it is 0.
        m_top = std::clamp(top, 0, std::max(0, count - visible));
        if (m_wantsBar) {
            SCROLLINFO si;
            si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
            si.nMin = 0;
            // The range includes its last value, so the bar's furthest position is nMax - nPage +
            // 1: for 10 items and 6 rows 9 - 6 + 1 = 4, the same limit as the clamp above. When
            // the page covers the whole range, Windows hides the bar.
            si.nMax = std::max(0, count - 1);
            si.nPage = static_cast<UINT>(visible);
            si.nPos = m_top;
            CWnd::FromHandle(h)->SetScrollInfo(SB_VERT, &si, TRUE);
        }
        Redraw(h);
    }

    HWND m_combo = nullptr;
    int m_top = 0;
    bool m_wantsBar;
};

}  // namespace

std::shared_ptr<Control> MakeComboBox(HWND) { return std::make_shared<ComboControl>(); }
// The handle is passed on because the constructor reads the window's style.
std::shared_ptr<Control> MakeComboList(HWND h) { return std::make_shared<ComboListControl>(h); }

}  // namespace ui::controls
