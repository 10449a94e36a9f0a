// The static and button controls.
#include "platform/resource/ResourceSet.h"
#include "platform/ui/ControlsInternal.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace ui::controls {
namespace {

// Single-line text is centred vertically, which DrawText honours only together with DT_SINGLELINE;
// other text wraps at words from the top. Unless SS_NOPREFIX is set, an ampersand underlines the
// next character instead of being drawn.
UINT TextFormat(DWORD style, bool singleLine)
{
    UINT f = singleLine ? DT_SINGLELINE | DT_VCENTER : DT_WORDBREAK;
    if (style & SS_NOPREFIX)
        f |= DT_NOPREFIX;
    return f;
}

// The picture a template's SS_BITMAP or SS_ICON static names by its text (a resource name, or the
// number of its id); null when there is none.
std::unique_ptr<CBitmap> LoadPicture(ImageKind kind, const CString& text)
{
    if (text.IsEmpty())
        return nullptr;
    const CResourceSet& set = CResourceSet::Instance();
    std::string name(static_cast<LPCSTR>(text));
    // The '#' is dropped only for the number test; the lookup by name further down uses the text
    // as it was given.
    if (!name.empty() && name[0] == '#')
        name.erase(0, 1);
    const CImageResource* image = nullptr;
    char* end = nullptr;
    unsigned long id = std::strtoul(name.c_str(), &end, 10);
    // The whole text must parse as a number that fits 16 bits: "#130" and "130" both give id 130,
    // while "12abc" stops at the 'a' and is left for the name lookup. The range is tested before
    // the cast to UINT so that a large number can't wrap to another id.
    if (!name.empty() && end && *end == 0 && id <= 0xFFFF)
        image = set.FindImage(kind, static_cast<UINT>(id));
    // This also runs when the number was valid but no image has that id, so "130" may still be
    // found as a name.
    if (!image)
        image = set.FindImage(kind, std::string(static_cast<LPCSTR>(text)));
    auto bitmap = std::make_unique<CBitmap>();
    if (!image || image->path.empty() || !bitmap->LoadPng(image->path))
        return nullptr;
    return bitmap;
}

// A static control showing text, a picture, a plain rectangle or a frame, chosen by the type bits
// of its style. It keeps only its picture and icon; text and style are read from the window
// whenever they are needed.
class StaticControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        switch (m) {
        case WM_CREATE: {
            DWORD type = StyleOf(h) & SS_TYPEMASK;
            if (type == SS_BITMAP || type == SS_ICON) {
                // The text is used as a picture name only here, so a later WM_SETTEXT doesn't load
                // another picture. A failed load gives null, which ShowPicture accepts: the
                // control then keeps its size and paints just its background.
                m_loaded = LoadPicture(type == SS_BITMAP ? ImageKind::Bitmap : ImageKind::Icon, TextOf(h));
                ShowPicture(h, m_loaded.get());
            }
            return 0;
        }
        case STM_SETIMAGE:
        case STM_GETIMAGE:
        case STM_SETICON:
        case STM_GETICON: {
            // STM_SETICON carries the handle in wp, while the IMAGE messages carry the kind in wp
            // and the handle in lp. The message is therefore tested before wp is read as a kind.
            bool icon = m == STM_SETICON || m == STM_GETICON || wp == IMAGE_ICON;
            // Read before anything changes, since the set messages answer with the previous value
            // and the get messages with the current one. The answer may be the bitmap m_loaded
            // owns, so a caller must not delete it just because it was handed back.
            LRESULT old = icon ? reinterpret_cast<LRESULT>(m_icon) : reinterpret_cast<LRESULT>(m_image);
            if (m == STM_SETICON || m == STM_SETIMAGE) {
                if (icon) {
                    // Icon handles carry no pixels in this layer: the handle is kept and answered.
                    m_icon = reinterpret_cast<HICON>(m == STM_SETICON ? wp : static_cast<WPARAM>(lp));
                } else {
                    // Here lp is a CBitmap pointer, not a GDI handle. The control only borrows it,
                    // so the bitmap must outlive its use here or be replaced first.
                    ShowPicture(h, reinterpret_cast<CBitmap*>(lp));
                }
            }
            return old;
        }
        case WM_SETTEXT: {
            LRESULT r = ::DefWindowProc(h, m, wp, lp);
            Redraw(h);
            return r;
        }
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        // Claims the erase as done, because Paint fills the whole client area itself; erasing
        // first would only add flicker.
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            if (StyleOf(h) & SS_NOTIFY)
                Notify(h, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (StyleOf(h) & SS_NOTIFY)
                Notify(h, STN_DBLCLK);
            return 0;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) { Paint(h, dc); });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    // Kept until the control goes, even after STM_SETIMAGE shows another picture, so a pointer to
    // it answered earlier stays valid that long.
    std::unique_ptr<CBitmap> m_loaded;  // the template's picture
    // Not owned: it points at m_loaded's bitmap or at one passed in with STM_SETIMAGE.
    CBitmap* m_image = nullptr;         // the picture shown
    HICON m_icon = nullptr;

    // Shows a picture (not owned); the control takes the picture's size unless it centres it.
    void ShowPicture(HWND h, CBitmap* picture)
    {
        m_image = picture;
        if (picture && picture->GetSafeHandle() && !(StyleOf(h) & (SS_CENTERIMAGE | SS_REALSIZEIMAGE))) {
            if (WindowData* w = Data(h)) {
                // The window grows or shrinks by the difference between picture and client area,
                // which keeps its borders. With a window of 104 x 54, a client area of 100 x 50
                // and a picture of 32 x 32, the new window is 36 x 36 with its top-left corner
                // unmoved.
                CSize size = picture->GetSize();
                CRect client = ClientOf(h);
                CRect outer = w->rect;
                ::MoveWindow(h, outer.left, outer.top, outer.Width() - client.Width() + size.cx,
                             outer.Height() - client.Height() + size.cy, TRUE);
            }
        }
        Redraw(h);
    }

    void PaintPicture(CDC* dc, const CRect& r, bool centre) const
    {
        if (!m_image || !m_image->GetSafeHandle())
            return;
        CSize size = m_image->GetSize();
        // A picture larger than the area gets a negative offset and loses the same amount on both
        // sides: 32 pixels in a width of 20 start at -6. Without centring, the right and bottom
        // are cut instead.
        CPoint at = centre ? CPoint(r.left + (r.Width() - size.cx) / 2, r.top + (r.Height() - size.cy) / 2) : r.TopLeft();
        CDC memory;
        if (!memory.CreateCompatibleDC(dc))
            return;
        CBitmap* old = memory.SelectObject(m_image);
        dc->BitBlt(at.x, at.y, size.cx, size.cy, &memory, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before that DC is destroyed, and a bitmap can be
        // selected into only one DC at a time, so leaving it there would block its next use.
        memory.SelectObject(old);
    }

    void Paint(HWND h, CDC* dc)
    {
        DWORD style = StyleOf(h);
        CRect r = ClientOf(h);
        PaintBackground(h, dc, CTLCOLOR_STATIC, r);
        DWORD type = style & SS_TYPEMASK;
        switch (type) {
        case SS_BITMAP:
        case SS_ICON:
            PaintPicture(dc, r, (style & SS_CENTERIMAGE) != 0);
            return;
        case SS_OWNERDRAW:
            DrawOwnerItem(h, ODT_STATIC, dc, 0, ODA_DRAWENTIRE, IsWindowEnabled(h) ? 0 : ODS_DISABLED, r, 0);
            return;
        case SS_BLACKRECT: dc->FillSolidRect(&r, GetSysColor(COLOR_WINDOWFRAME)); return;
        case SS_GRAYRECT: dc->FillSolidRect(&r, GetSysColor(COLOR_BTNSHADOW)); return;
        case SS_WHITERECT: dc->FillSolidRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT)); return;
        case SS_BLACKFRAME: dc->Draw3dRect(&r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME)); return;
        case SS_GRAYFRAME: dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW)); return;
        case SS_WHITEFRAME: dc->Draw3dRect(&r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT)); return;
        case SS_ETCHEDHORZ:
            // A dark line with a light one directly below it reads as a groove. Only the top two
            // pixel rows are used, whatever the control's height.
            dc->FillSolidRect(r.left, r.top, r.Width(), 1, GetSysColor(COLOR_BTNSHADOW));
            dc->FillSolidRect(r.left, r.top + 1, r.Width(), 1, GetSysColor(COLOR_BTNHIGHLIGHT));
            return;
        case SS_ETCHEDVERT:
            dc->FillSolidRect(r.left, r.top, 1, r.Height(), GetSysColor(COLOR_BTNSHADOW));
            dc->FillSolidRect(r.left + 1, r.top, 1, r.Height(), GetSysColor(COLOR_BTNHIGHLIGHT));
            return;
        case SS_ETCHEDFRAME: {
            // Two frames, one pixel apart and with their light and dark sides swapped, make the
            // groove run all the way round.
            CRect outer = r;
            dc->Draw3dRect(&outer, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            outer.DeflateRect(1, 1);
            dc->Draw3dRect(&outer, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
            return;
        }
        default:
            break;
        }
        // Only text styles get this far, because the picture, rectangle, frame and owner-drawn
        // types have returned above.
        if (style & SS_SUNKEN)
            dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        // For text, SS_CENTERIMAGE means one line centred vertically, so it turns wrapping off
        // just as the two non-wrapping types do.
        UINT format = TextFormat(style, type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP || (style & SS_CENTERIMAGE));
        if (type == SS_CENTER)
            format |= DT_CENTER;
        else if (type == SS_RIGHT)
            format |= DT_RIGHT;
        // Set after PaintBackground so that the grey wins over a text colour chosen there.
        if (!IsWindowEnabled(h))
            dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        dc->SetBkMode(TRANSPARENT);
        CRect text = r;
        dc->DrawText(TextOf(h), &text, format);
    }
};

// Push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons in one class.
// Mouse, Space and BM_CLICK all end in Click, which changes the check state of the automatic types
// and then notifies. The mouse and Space share m_pressed for the pushed look, with m_tracking and
// m_space telling which of them started the press.
class ButtonControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        // Read afresh for each message, since BM_SETSTYLE can change the type while the control
        // lives.
        DWORD type = StyleOf(h) & BS_TYPEMASK;
        switch (m) {
        case WM_GETDLGCODE:
            // A dialog uses these codes to move the default-button look between push buttons and
            // to recognise radio buttons. An owner-drawn button answers as a push button that
            // isn't the default.
            switch (type) {
            case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
            case BS_PUSHBUTTON:
            case BS_OWNERDRAW: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
            case BS_GROUPBOX: return DLGC_STATIC;
            default: return DLGC_BUTTON;
            }
        case BM_GETCHECK:
            return m_check;
        case BM_SETCHECK:
            if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON && type != BS_GROUPBOX) {
                int check = static_cast<int>(wp);
                // The indeterminate state is taken only by the three-state types; on others the
                // message leaves m_check alone. Any other nonzero value is stored as BST_CHECKED,
                // so m_check stays within 0 to 2.
                if (check != BST_INDETERMINATE || type == BS_3STATE || type == BS_AUTO3STATE)
                    m_check = check == BST_INDETERMINATE ? BST_INDETERMINATE : (check ? BST_CHECKED : BST_UNCHECKED);
                // A checked radio button is the one Tab reaches in its group.
                if (type == BS_AUTORADIOBUTTON) {
                    if (WindowData* w = Data(h))
                        w->style = m_check ? (w->style | WS_TABSTOP) : (w->style & ~WS_TABSTOP);
                }
                Redraw(h);
            }
            return 0;
        case BM_GETSTATE:
            // The check state takes the low bits and the flags are added to it: checked, pushed
            // and focused together give 1 + 4 + 8 = 13.
            return m_check | (m_pressed ? BST_PUSHED : 0) | (m_focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            m_pressed = wp != 0;
            Redraw(h);
            return 0;
        case BM_SETSTYLE:
            // Only the low 16 bits, where the button styles are, get replaced; the window styles
            // above them stay. 0x50010000 with a wp of 1 becomes 0x50010001.
            if (WindowData* w = Data(h))
                w->style = (w->style & 0xFFFF0000u) | LOWORD(static_cast<DWORD>(wp));
            if (lp)
                Redraw(h);
            return 0;
        case BM_CLICK:
            // Acts at once, without taking focus or capture and without showing the button pushed.
            Click(h);
            return 0;
        case WM_SETTEXT: {
            LRESULT r = ::DefWindowProc(h, m, wp, lp);
            Redraw(h);
            return r;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
        // The second press of a double click counts as a normal press, so quick clicking loses no
        // clicks.
        case WM_LBUTTONDBLCLK:
            if (type == BS_GROUPBOX)
                return 0;
            ::SetFocus(h);
            // SetFocus runs focus handlers before it returns, and one of them may destroy this
            // window, so the handle is checked before capturing the mouse.
            if (!IsWindow(h))
                return 0;
            ::SetCapture(h);
            m_tracking = true;
            m_pressed = true;
            Redraw(h);
            return 0;
        case WM_MOUSEMOVE:
            if (m_tracking) {
                // With the mouse captured, the point may lie left of or above the control.
                // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so such a point tests as outside
                // and the button pops up until the mouse returns.
                bool in = ClientOf(h).PtInRect(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
                if (in != m_pressed) {
                    m_pressed = in;
                    Redraw(h);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            if (m_tracking) {
                // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED: that handler must
                // find no press left to cancel.
                m_tracking = false;
                bool in = ClientOf(h).PtInRect(CPoint(GET_X_LPARAM(lp), GET_Y_LPARAM(lp)));
                m_pressed = false;
                ::ReleaseCapture();
                Redraw(h);
                // Click comes last because the parent's handler may do anything, including
                // destroying this window; no member is used after it.
                if (in)
                    Click(h);
            }
            return 0;
        case WM_CANCELMODE:
        case WM_CAPTURECHANGED:
            // Capture lost in the middle of a press, for example to a message box, drops the press
            // without a click.
            if (m_tracking) {
                m_tracking = false;
                m_pressed = false;
                Redraw(h);
            }
            return ::DefWindowProc(h, m, wp, lp);
        case WM_KEYDOWN:
            if (wp == VK_SPACE && type != BS_GROUPBOX) {
                // Key repeat sends this again while Space is held, which only sets the same flags;
                // the click waits for the key's release.
                m_space = true;
                m_pressed = true;
                Redraw(h);
            }
            return 0;
        case WM_KEYUP:
            // The release counts only if the key went down here and focus stayed, as WM_KILLFOCUS
            // clears m_space. A Space pressed in another control and released in this one does
            // nothing.
            if (wp == VK_SPACE && m_space) {
                m_space = false;
                m_pressed = false;
                Redraw(h);
                Click(h);
            }
            return 0;
        case WM_SETFOCUS:
            m_focused = true;
            Redraw(h);
            if (StyleOf(h) & BS_NOTIFY)
                Notify(h, BN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            m_focused = false;
            m_space = false;
            // A press by mouse is left alone here; button up or the loss of capture ends it.
            if (m_pressed && !m_tracking)
                m_pressed = false;
            Redraw(h);
            if (StyleOf(h) & BS_NOTIFY)
                Notify(h, BN_KILLFOCUS);
            return 0;
        case WM_ENABLE:
            Redraw(h);
            return 0;
        case WM_PAINT:
            PaintWith(h, [this, h](CDC* dc) { Paint(h, dc); });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    // The new check state is set before BN_CLICKED goes out, so the parent's handler reads the new
    // value. Types that aren't automatic only notify and leave the checking to the parent; a group
    // box does neither.
    void Click(HWND h)
    {
        DWORD type = StyleOf(h) & BS_TYPEMASK;
        switch (type) {
        case BS_AUTOCHECKBOX:
            ::SendMessage(h, BM_SETCHECK, m_check ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        // Steps from unchecked to checked to indeterminate and round again: 0, 1, 2, then (2 + 1)
        // % 3 = 0.
        case BS_AUTO3STATE:
            ::SendMessage(h, BM_SETCHECK, static_cast<WPARAM>((m_check + 1) % 3), 0);
            break;
        case BS_AUTORADIOBUTTON:
            CheckInGroup(h);
            break;
        case BS_GROUPBOX:
            return;
        default:
            break;
        }
        Notify(h, BN_CLICKED);
    }

    // Checks this auto radio button and clears the other auto radio buttons of its group.
    static void CheckInGroup(HWND h)
    {
        // The group is found through the parent's list of children, so without a parent the check
        // state stays as it is.
        WindowData* w = Data(h);
        if (!w || !w->parent)
            return;
        WindowData* p = Data(w->parent);
        // A copy, because the messages sent below can run code that changes the parent's children,
        // which would invalidate the iterators.
        const std::vector<HWND> siblings = p->children;
        auto self = std::find(siblings.begin(), siblings.end(), h);
        if (self == siblings.end())
            return;
        auto first = self;
        // Walks back to the window that opens the group: the nearest one with WS_GROUP, this
        // button included, or else the first child.
        while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP))
            --first;
        for (auto it = first; it != siblings.end(); ++it) {
            // The next WS_GROUP window starts another group; the first one is exempt as it opens
            // this group. With children A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks
            // back to A, clears A and B, stops at D and then checks C.
            if (it != first && (StyleOf(*it) & WS_GROUP))
                break;
            // Other controls within the group are passed over. The clearing goes through
            // BM_SETCHECK, so each button also gives up its WS_TABSTOP and redraws.
            if (*it != h && (StyleOf(*it) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                ::SendMessage(*it, BM_SETCHECK, BST_UNCHECKED, 0);
        }
        ::SendMessage(h, BM_SETCHECK, BST_CHECKED, 0);
    }

    void Paint(HWND h, CDC* dc)
    {
        DWORD style = StyleOf(h);
        DWORD type = style & BS_TYPEMASK;
        CRect r = ClientOf(h);
        bool enabled = IsWindowEnabled(h) != FALSE;
        const CString& text = TextOf(h);
        bool pushLike = type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || (style & BS_PUSHLIKE);
        if (type == BS_OWNERDRAW) {
            // The owner draws the whole button in its state.
            PaintBackground(h, dc, CTLCOLOR_BTN, r);
            UINT state = (m_pressed ? ODS_SELECTED : 0) | (m_focused ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
            DrawOwnerItem(h, ODT_BUTTON, dc, 0, ODA_DRAWENTIRE, state, r, 0);
            return;
        }
        if (type == BS_GROUPBOX) {
            // The face around the controls inside the box: they show through it, whichever of
            // them paints last.
            const int saved = dc->SaveDC();
            if (WindowData* self = Data(h); self && self->parent)
                if (WindowData* parent = Data(self->parent))
                    for (HWND sibling : parent->children) {
                        WindowData* other = Data(sibling);
                        if (sibling == h || !other || !(other->style & WS_VISIBLE))
                            continue;
                        CRect inside = other->rect;
                        // Sibling rectangles are relative to the parent, so they are shifted to
                        // this box's corner. With the box at (10, 10), a sibling from (20, 30) to
                        // (80, 50) becomes (10, 20) to (70, 40).
                        inside.OffsetRect(-self->rect.left, -self->rect.top);
                        // Only siblings wholly inside the box are cut out; one that merely
                        // overlaps its edge is painted over.
                        if (inside.left >= r.left && inside.top >= r.top && inside.right <= r.right && inside.bottom <= r.bottom)
                            dc->ExcludeClipRect(inside.left, inside.top, inside.right, inside.bottom);
                    }
            PaintBackground(h, dc, CTLCOLOR_STATIC, r);
            // The label's colours outlast the clipping.
            const COLORREF back = dc->GetBkColor();
            const COLORREF ink = dc->GetTextColor();
            // Lifts the clipping so that the frame is drawn whole, and also puts back the DC's
            // earlier colours, which is why the two read above are set again below.
            dc->RestoreDC(saved);
            CRect frame = r;
            // The top edge runs through the middle of the label's line, so the text seems to sit
            // in the frame.
            frame.top += kItemHeight / 2;
            dc->Draw3dRect(&frame, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            dc->SetBkColor(back);
            dc->SetTextColor(ink);
            if (!text.IsEmpty()) {
                CRect label(r.left + 8, r.top, r.right - 8, r.top + kItemHeight);
                CRect measure = label;
                dc->DrawText(text, &measure, DT_SINGLELINE | DT_CALCRECT);
                // The filled strip that interrupts the frame ends two pixels past the text, or at
                // the box's inner margin for a long label. In a box 200 wide, a text of 50 is
                // measured from 8 to 58 and the strip ends at 60, at most at 192.
                label.right = std::min(label.right, measure.right + 2);
                dc->SetBkMode(OPAQUE);
                if (!enabled)
                    dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
                dc->FillSolidRect(&label, dc->GetBkColor());
                dc->DrawText(text, &label, DT_SINGLELINE | DT_LEFT);
            }
            return;
        }
        if (pushLike) {
            PaintBackground(h, dc, CTLCOLOR_BTN, r);
            // A push-like check box or radio button stays down while checked; the indeterminate
            // state isn't shown as down.
            bool down = m_pressed || ((style & BS_PUSHLIKE) && m_check == BST_CHECKED);
            AfxDrawButtonFrame(dc, r, down, type == BS_DEFPUSHBUTTON);
            dc->SetBkMode(TRANSPARENT);
            dc->SetTextColor(GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
            CRect t = r;
            if (down)
                t.OffsetRect(1, 1);
            dc->DrawText(text, &t, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
            if (m_focused) {
                CRect f = r;
                f.DeflateRect(4, 4);
                dc->DrawFocusRect(&f);
            }
            return;
        }
        // Check boxes and radio buttons: the mark, then the text beside it.
        PaintBackground(h, dc, CTLCOLOR_STATIC, r);
        constexpr int kBox = 13;
        bool left = (style & BS_LEFTTEXT) != 0;
        // The mark is centred vertically: in a height of 20 it starts (20 - 13) / 2 = 3 pixels
        // down. BS_LEFTTEXT puts it at the right edge.
        CRect box(left ? r.right - kBox : r.left, r.top + (r.Height() - kBox) / 2, 0, 0);
        box.right = box.left + kBox;
        box.bottom = box.top + kBox;
        COLORREF face = m_pressed || !enabled ? GetSysColor(COLOR_BTNFACE) : GetSysColor(COLOR_WINDOW);
        COLORREF mark = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
        if (radio) {
            CBrush faceBrush(face);
            CBrush* oldBrush = dc->SelectObject(&faceBrush);
            dc->Ellipse(&box);
            // The old brush goes back before faceBrush is destroyed at the end of the block, as a
            // brush must not be deleted while selected.
            dc->SelectObject(oldBrush);
            if (m_check) {
                CRect dot = box;
                // Four pixels off each side of the 13-pixel circle leave a dot 5 pixels across.
                dot.DeflateRect(4, 4);
                CBrush markBrush(mark);
                oldBrush = dc->SelectObject(&markBrush);
                dc->Ellipse(&dot);
                dc->SelectObject(oldBrush);
            }
        } else {
            dc->FillSolidRect(&box, m_check == BST_INDETERMINATE ? GetSysColor(COLOR_BTNFACE) : face);
            dc->Draw3dRect(&box, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
            if (m_check) {
                COLORREF c = m_check == BST_INDETERMINATE ? GetSysColor(COLOR_BTNSHADOW) : mark;
                for (int i = 0; i < 7; ++i) {
                    int x = box.left + 3 + i;
                    // The tick is seven columns, each three pixels high. Their tops lie 5, 6, 7,
                    // 8, 7, 6 and 5 pixels below the box's top, so it falls to the fourth column
                    // and rises again.
                    int y = i < 3 ? box.top + 5 + i : box.top + 9 - (i - 2);
                    dc->FillSolidRect(x, y, 1, 3, c);
                }
            }
        }
        CRect t = r;
        if (left)
            t.right = box.left - 4;
        else
            t.left = box.right + 4;
        dc->SetBkMode(TRANSPARENT);
        if (!enabled)
            dc->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
        // Wrapped text starts at the top, since DrawText centres vertically only a single line.
        const UINT format = (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
        dc->DrawText(text, &t, format);
        if (m_focused && !text.IsEmpty()) {
            // The dotted frame goes around the label, one pixel clear of its cell on every side,
            // and inside the control: it never crosses the letters.
            CRect f = t;
            dc->DrawText(text, &f, (format & ~DT_VCENTER) | DT_CALCRECT);
            // The height is saved before f.top moves, and f.bottom is then built from it. For a
            // 13-pixel line in a 20-pixel cell the frame spans 3 to 16, or 2 to 17 once inflated.
            const int height = f.Height();
            if (format & DT_VCENTER)
                f.top = t.top + (t.Height() - height) / 2;
            f.bottom = f.top + height;
            // The measured text can be wider than its cell, so the frame stops where the drawn
            // text is cut off.
            f.right = std::min(f.right, t.right);
            f.InflateRect(1, 1);
            f.IntersectRect(f, r);
            dc->DrawFocusRect(&f);
        }
    }

    // Holds BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE (0, 1, 2); the cycling in Click relies
    // on that numbering.
    int m_check = BST_UNCHECKED;
    bool m_pressed = false;
    bool m_focused = false;
    // Set from the mouse press until its release or the loss of capture, also while the pointer is
    // outside and m_pressed is false.
    bool m_tracking = false;
    bool m_space = false;
};

}  // namespace

// Each call makes a separate object, so no state is shared between windows. The handle isn't
// stored, as Proc receives it with each message.
std::shared_ptr<Control> MakeStatic(HWND) { return std::make_shared<StaticControl>(); }
std::shared_ptr<Control> MakeButton(HWND) { return std::make_shared<ButtonControl>(); }

}  // namespace ui::controls
