/*
 * Draws buttons, check boxes and number boxes from resource images and solid fills. The cache owns
 * the bitmaps and buttons store plain pointers to them in numbered slots, so the images have to be
 * set before drawing and again after the cache is cleared. A draw request reaches DrawItem, which
 * picks a slot from the button's state and passes it to DrawBitmap. CChanBox works apart from
 * this: it colours a static control through the reflected colour message and its own brush.
 */
#include "console/VZKit.h"

#include "platform/gdi/TransparentBitmap.h"
#include "platform/ui/BitmapButton.h"

#include <algorithm>

namespace {
// The font request's precision and quality fields (the values GDI gives them).
constexpr BYTE kOutCharacterPrecis = 2;
constexpr BYTE kClipCharacterPrecis = 1;
constexpr BYTE kProofQuality = 2;
constexpr BYTE kDefaultPitch = 0;
}  // namespace

// ---- CVZResourceCache ----

CVZResourceCache& CVZResourceCache::Instance()
{
    static CVZResourceCache cache;
    return cache;
}

CVZResourceCache::~CVZResourceCache() { Clear(); }

void CVZResourceCache::Clear()
{
    m_bitmaps.clear();
    m_cursors.clear();
}

CBitmap* CVZResourceCache::GetBitmap(UINT id, int* width, int* height)
{
    auto it = m_bitmaps.find(id);
    if (it == m_bitmaps.end()) {
        AfxInstallBitmapResources();
        // Counted before the load is tried, so an id that fails raises the counter on every call.
        ++m_loads;
        auto record = std::make_unique<CVZBitmap>();
        record->bitmap = std::make_unique<CBitmap>();
        if (!record->bitmap->LoadBitmap(id))
            return nullptr;
        BITMAP info{};
        if (!record->bitmap->GetBitmap(&info) || info.bmWidth <= 0 || info.bmHeight <= 0)
            return nullptr;
        record->width = info.bmWidth;
        record->height = info.bmHeight;
        it = m_bitmaps.emplace(id, std::move(record)).first;
    }
    if (width)
        *width = it->second->width;
    if (height)
        *height = it->second->height;
    return it->second->bitmap.get();
}

HCURSOR CVZResourceCache::GetCursor(UINT id)
{
    if (auto it = m_cursors.find(id); it != m_cursors.end())
        return it->second;
    // Any instance handle asks for the program's own cursor resources.
    static int instance;
    HCURSOR cursor = ::LoadCursor(&instance, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)));
    if (cursor)
        m_cursors[id] = cursor;
    return cursor;
}

// ---- CVZButton ----

BEGIN_MESSAGE_MAP(CVZButton, CButton)
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CVZButton::CVZButton() = default;

CVZButton::~CVZButton()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CVZButton::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The caller's button type is replaced, since DrawItem is called for owner-drawn buttons.
    return CButton::Create(text, (style & ~BS_TYPEMASK) | BS_OWNERDRAW, rect, parent, id);
}

BOOL CVZButton::SubclassButton(UINT id, CWnd* parent)
{
    if (!parent || !SubclassDlgItem(id, parent))
        return FALSE;
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    return TRUE;
}

bool CVZButton::LoadSlot(int slot, UINT id)
{
    int w = 0;
    int h = 0;
    // Id 0 empties the slot and counts as success; a failed load also leaves it empty but returns
    // false.
    m_bitmaps[slot] = id ? CVZResourceCache::Instance().GetBitmap(id, &w, &h) : nullptr;
    m_sizes[slot] = m_bitmaps[slot] ? CSize(w, h) : CSize(0, 0);
    return !id || m_bitmaps[slot];
}

bool CVZButton::SetBitmaps(UINT normal0, UINT pressed0, UINT normal1, UINT pressed1, UINT normal2, UINT pressed2)
{
    // Slots 0-2 are normal, 3-5 pressed, 6-8 disabled and 9-11 hover, one per display state; 12 is
    // the mask. LoadSlot stands left of && so that one failure does not keep later images from
    // loading.
    bool all = LoadSlot(0, normal0);
    all = LoadSlot(3, pressed0) && all;
    const UINT rest[][2] = {{1, normal1}, {4, pressed1}, {2, normal2}, {5, pressed2}};
    for (const auto& r : rest)
        if (r[1])
            all = LoadSlot(static_cast<int>(r[0]), r[1]) && all;
    return all && normal0 && pressed0;
}

bool CVZButton::SetDisabledBitmaps(UINT state0, UINT state1, UINT state2)
{
    bool all = true;
    const UINT ids[] = {state0, state1, state2};
    for (int s = 0; s < 3; ++s)
        if (ids[s])
            all = LoadSlot(6 + s, ids[s]) && all;
    return all;
}

bool CVZButton::SetHoverBitmaps(UINT state0, UINT state1, UINT state2)
{
    bool all = true;
    const UINT ids[] = {state0, state1, state2};
    // Zero ids are passed on here, unlike for disabled images, so a call with one id drops the
    // hover images of states 1 and 2.
    for (int s = 0; s < 3; ++s)
        all = LoadSlot(9 + s, ids[s]) && all;
    return all;
}

bool CVZButton::SetMaskBitmap(UINT id) { return LoadSlot(kMaskSlot, id); }

void CVZButton::SetState(int state)
{
    if (state < 0 || state > 2 || state == m_nState)
        return;
    m_nState = state;
    if (m_hWnd)
        Invalidate(FALSE);
}

CSize CVZButton::GetMaxBitmapSize() const
{
    CSize size(0, 0);
    // The mask is left out. Width and height are taken separately: images of 20 x 10 and 12 x 16
    // give 20 x 16.
    for (int i = 0; i < kMaskSlot; ++i) {
        if (!m_bitmaps[i])
            continue;
        size.cx = std::max(size.cx, m_sizes[i].cx);
        size.cy = std::max(size.cy, m_sizes[i].cy);
    }
    return size;
}

// Disabled beats pressed, and pressed beats hover. In state 2 a disabled button takes slot 8, or
// slot 6 if 8 is empty, or else -1. Pressed and normal slots are returned unchecked, as DrawBitmap
// ignores an empty one.
int CVZButton::ChooseSlot(bool disabled, bool pressed) const
{
    const int s = m_nState;
    if (disabled) {
        if (m_bitmaps[6 + s])
            return 6 + s;
        return m_bitmaps[6] ? 6 : -1;
    }
    if (pressed)
        return 3 + s;
    if (m_bHover && m_bitmaps[9 + s])
        return 9 + s;
    return s;
}

void CVZButton::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = dis ? CDC::FromHandle(dis->hDC) : nullptr;
    if (!dc)
        return;
    const int slot = ChooseSlot((dis->itemState & ODS_DISABLED) || (m_hWnd && !IsWindowEnabled()),
                                (dis->itemState & ODS_SELECTED) != 0);
    if (slot >= 0)
        DrawBitmap(dc, slot, CRect(dis->rcItem));
}

void CVZButton::DrawBitmap(CDC* dc, int slot, const CRect& rect)
{
    CBitmap* image = slot >= 0 && slot < kMaskSlot ? m_bitmaps[slot] : nullptr;
    if (!dc || !image || rect.IsRectEmpty())
        return;
    const CSize size = m_sizes[slot];
    const bool stretch = rect.Size() != size;
    CDC source;
    if (!source.CreateCompatibleDC(dc))
        return;
    auto blit = [&](CDC* target, int x, int y, DWORD rop) {
        if (stretch)
            target->StretchBlt(x, y, rect.Width(), rect.Height(), &source, 0, 0, size.cx, size.cy, rop);
        else
            target->BitBlt(x, y, size.cx, size.cy, &source, 0, 0, rop);
    };
    // White mask pixels keep what is behind and black ones clear it for the image ORed on top, so
    // the image has to be black where the mask is white. The mask is read with the image's size
    // and must match it.
    if (m_bMaskMode) {
        CBitmap* old = nullptr;
        if (CBitmap* mask = m_bitmaps[kMaskSlot]) {
            old = source.SelectObject(mask);
            blit(dc, rect.left, rect.top, SRCAND);
            source.SelectObject(image);
            blit(dc, rect.left, rect.top, SRCPAINT);
        } else {
            old = source.SelectObject(image);
            blit(dc, rect.left, rect.top, SRCCOPY);
        }
        source.SelectObject(old);
        return;
    }
    // Colour key: what lies behind goes into a bitmap of the rectangle's size, the image is drawn
    // over it without its magenta pixels, and the result goes back.
    CDC back;
    CBitmap surface;
    if (!back.CreateCompatibleDC(dc) || !surface.CreateCompatibleBitmap(dc, rect.Width(), rect.Height()))
        return;
    CBitmap* oldBack = back.SelectObject(&surface);
    back.BitBlt(0, 0, rect.Width(), rect.Height(), dc, rect.left, rect.top, SRCCOPY);
    if (stretch) {
        CBitmap* old = source.SelectObject(image);
        back.TransparentBlt(0, 0, rect.Width(), rect.Height(), &source, 0, 0, size.cx, size.cy, kTransparent);
        source.SelectObject(old);
    } else {
        DrawTransparentBitmap(&back, image, 0, 0, size.cx, size.cy, kTransparent, 0, 0);
    }
    dc->BitBlt(rect.left, rect.top, rect.Width(), rect.Height(), &back, 0, 0, SRCCOPY);
    // The surface is destroyed before the DC, and GDI does not delete a selected bitmap, so it is
    // deselected first.
    back.SelectObject(oldBack);
}

void CVZButton::OnMouseMove(UINT flags, CPoint point)
{
    // One tracking request yields one WM_MOUSELEAVE. The flag limits this to once per entry;
    // OnMouseLeave clears it, so the next entry asks again.
    if (!m_bHover) {
        m_bHover = 1;
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_hWnd;
        ::TrackMouseEvent(&track);
        Invalidate(FALSE);
    }
    CButton::OnMouseMove(flags, point);
}

void CVZButton::OnMouseLeave()
{
    m_bHover = 0;
    Invalidate(FALSE);
    CButton::OnMouseLeave();
}

void CVZButton::OnLButtonDblClk(UINT flags, CPoint point)
{
    // The second press of a quick pair arrives as a double-click. Sent on as a normal press it
    // goes through the message map, so a check box flips for both.
    SendMessage(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
}

// ---- CVZCheckBox ----

BEGIN_MESSAGE_MAP(CVZCheckBox, CVZButton)
    ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

void CVZCheckBox::SetChecked(BOOL checked)
{
    m_bChecked = checked ? 1 : 0;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CVZCheckBox::DrawItem(LPDRAWITEMSTRUCT dis)
{
    CDC* dc = dis ? CDC::FromHandle(dis->hDC) : nullptr;
    // State 1 draws slot 4 when checked, else slot 1. ChooseSlot is bypassed, so hover and
    // disabled images are not used.
    if (dc)
        DrawBitmap(dc, m_bChecked ? m_nState + 3 : m_nState, CRect(dis->rcItem));
}

void CVZCheckBox::OnLButtonDown(UINT flags, CPoint point)
{
    CVZButton::OnLButtonDown(flags, point);
    SetChecked(!m_bChecked);
}

// ---- CChanBox ----

BEGIN_MESSAGE_MAP(CChanBox, CStatic)
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CChanBox::~CChanBox()
{
    if (m_hWnd)
        DestroyWindow();
}

COLORREF CChanBox::TextColorFor(COLORREF fill)
{
    // The sum runs from 0 to 1020. Pure red gives 255 and white text, pure green 510 and black;
    // grey 96 gives 384, the lightest grey with white text.
    const int light = GetRValue(fill) + 2 * GetGValue(fill) + GetBValue(fill);
    return light <= 384 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

BOOL CChanBox::Create(int number, COLORREF colour, const RECT& rect, CWnd* parent, UINT id)
{
    SetColor(colour);
    if (!m_font) {
        m_font = std::make_unique<CFont>();
        // A box height of 24 gives a font height of 16. The font stays with the object, so
        // creating the box again at another height keeps the first size.
        const int height = (rect.bottom - rect.top) * 2 / 3;
        m_font->CreateFont(height, 0, 0, 0, 300, FALSE, FALSE, FALSE, ANSI_CHARSET, kOutCharacterPrecis,
                           kClipCharacterPrecis, kProofQuality, kDefaultPitch, "Arial");
    }
    if (!CStatic::Create("", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE, rect, parent, id))
        return FALSE;
    SetFont(m_font.get());
    SetNumber(number);
    return TRUE;
}

void CChanBox::SetColor(COLORREF colour)
{
    // The display is true colour: the nearest colour is the colour itself.
    m_fillColor = colour & 0xFFFFFF;
    m_textColor = TextColorFor(m_fillColor);
    m_brush.DeleteObject();
    m_brush.CreateSolidBrush(m_fillColor);
    if (m_hWnd)
        Invalidate();
}

void CChanBox::SetNumber(int number)
{
    m_nNumber = number;
    if (!m_hWnd)
        return;
    // A negative number leaves the text empty. Others are padded to two places: 15 gives "16", and
    // 0 gives a space and "1".
    CString text;
    if (number >= 0)
        text.Format("%2d", number + 1);
    SetWindowText(text);
    Invalidate();
}

// Sets the colours for the text and its background; the returned brush fills the rest of the box
// in the same colour.
HBRUSH CChanBox::CtlColor(CDC* dc, UINT)
{
    if (dc) {
        dc->SetTextColor(m_textColor);
        dc->SetBkColor(m_fillColor);
    }
    return &m_brush;
}

void CChanBox::OnDestroy()
{
    // The brush goes with the window, while colour and font stay. Create calls SetColor, which
    // builds the brush anew.
    m_brush.DeleteObject();
    CStatic::OnDestroy();
}
