/*
 * Provides a scroll bar drawn from bitmaps that leaves range and position to a hidden system
 * scroll bar. Create makes and owns that value bar; Attach borrows an existing one, which must
 * outlive its use here. SetPos stores a position there and moves the thumb, while a drag turns the
 * thumb's edge into a position and reports it to the parent. A press beside the thumb sends a line
 * step and starts CVZRepetition, whose timer sends more at a growing pace. These steps carry the
 * current position without changing it, so the parent has to answer with SetPos.
 */
#include "console/VZScrollBar.h"

#include "console/VZKit.h"

#include <algorithm>
#include <mutex>

// ---- CVZRepetition ----

bool CVZRepetition::SetRepeatTimer(UINT_PTR id)
{
    return m_pOwner && m_pOwner->m_hWnd && m_pOwner->SetTimer(id, kTickMs) != 0;
}

void CVZRepetition::Start()
{
    m_nTotalTicks = 0;
    m_nRepeats = 0;
    m_nTicksSince = 0;
    m_nThreshold = kFirstThreshold;
    m_bInside = 1;
    m_bActive = 1;
    m_nTimer = 0;
    // Tries successive ids until one timer starts. If none does, m_nTimer stays 0 and the mouse is
    // still captured, but nothing repeats.
    for (int i = 0; i < kTimerTries; ++i) {
        if (SetRepeatTimer(kFirstTimerId + static_cast<UINT_PTR>(i))) {
            m_nTimer = kFirstTimerId + static_cast<UINT_PTR>(i);
            break;
        }
    }
    if (m_pOwner && m_pOwner->m_hWnd)
        m_pOwner->SetCapture();
}

// After a repeat the wait is halved, rounded down, to at least one tick. A threshold of 10 gives
// waits of 10, 5, 2, 1 and 1, so repeats come on ticks 10, 15, 17, 18 and 19. Ticks with the mouse
// outside do not count.
void CVZRepetition::OnRepeatTimer()
{
    if (!m_bActive || !m_bInside)
        return;
    ++m_nTicksSince;
    ++m_nTotalTicks;
    if (m_nTicksSince < m_nThreshold)
        return;
    OnRepeat();
    ++m_nRepeats;
    m_nTicksSince = 0;
    m_nThreshold = std::max(1, m_nThreshold - (m_nThreshold + 1) / 2);
}

void CVZRepetition::OnRepeatMouseMove(UINT flags, CPoint point)
{
    if (!(flags & MK_LBUTTON) || !m_bActive || !m_pOwner || !m_pOwner->m_hWnd)
        return;
    CRect client;
    m_pOwner->GetClientRect(&client);
    m_bInside = client.PtInRect(point) ? 1 : 0;
}

void CVZRepetition::Stop()
{
    // Button release, disabling, deactivation and destruction can each end a repetition, so a
    // second call has to do nothing.
    if (!m_bActive)
        return;
    m_bActive = 0;
    if (m_pOwner && m_pOwner->m_hWnd) {
        if (m_nTimer)
            m_pOwner->KillTimer(m_nTimer);
        if (CWnd::GetCapture() == m_pOwner)
            ::ReleaseCapture();
    }
    m_nTimer = 0;
}

// ---- CVZScrollBar ----

IMPLEMENT_DYNCREATE(CVZScrollBar, CWnd)
IMPLEMENT_DYNCREATE(CLScroll, CVZScrollBar)

BEGIN_MESSAGE_MAP(CVZScrollBar, CWnd)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_TIMER()
    ON_WM_SIZE()
    ON_WM_ENABLE()
    ON_WM_ACTIVATE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

bool CVZScrollBar::RegisterClass()
{
    // The result is remembered, so a failed registration is not tried again.
    static bool registered = false;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &::DefWindowProc;
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        wc.background = GetSysColor(COLOR_WINDOW);
        wc.lpszClassName = kClassName;
        registered = AfxRegisterClass(&wc) != FALSE;
    });
    return registered;
}

CVZScrollBar::CVZScrollBar() : m_backColor(GetSysColor(COLOR_BTNFACE)) { m_pOwner = this; }

CVZScrollBar::~CVZScrollBar()
{
    if (m_hWnd)
        DestroyWindow();
    // Destroying the window runs OnDestroy, which deletes an owned bar and clears the flag, so it
    // is not deleted twice.
    if (m_bOwnsValueBar)
        delete m_pValueBar;
}

BOOL CVZScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!parent || !RegisterClass())
        return FALSE;
    m_bHorizontal = (style & SBS_VERT) ? 0 : 1;
    if (!CreateEx(0, kClassName, "", WS_CHILD | (style & (WS_VISIBLE | WS_DISABLED)), rect, parent, id))
        return FALSE;
    auto bar = std::make_unique<CScrollBar>();
    // A hidden sibling under the same parent, with twice the id so that it does not share this
    // window's.
    if (!bar->Create((style & ~WS_VISIBLE) | WS_CHILD, rect, parent, id * 2)) {
        DestroyWindow();
        return FALSE;
    }
    m_pValueBar = bar.release();
    m_bOwnsValueBar = 1;
    FitThumbAcross();
    return TRUE;
}

BOOL CVZScrollBar::Attach(CScrollBar* existing)
{
    CWnd* parent = existing && existing->m_hWnd ? existing->GetParent() : nullptr;
    if (!parent || !RegisterClass())
        return FALSE;
    CRect rect;
    existing->GetWindowRect(&rect);
    parent->ScreenToClient(&rect);
    const int id = existing->GetDlgCtrlID();
    m_bHorizontal = (existing->GetStyle() & SBS_VERT) ? 0 : 1;
    // The placeholder gives up its id so that this window can take it: 1005 becomes 2010. If
    // creation fails, the old id is put back.
    existing->SetDlgCtrlID(id * 2);
    if (!CreateEx(0, kClassName, "", WS_CHILD | WS_VISIBLE, rect, parent, static_cast<UINT>(id))) {
        existing->SetDlgCtrlID(id);
        return FALSE;
    }
    // In the placeholder's place in the tab and z order.
    SetWindowPos(existing, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    existing->ShowWindow(SW_HIDE);
    m_pValueBar = existing;
    m_bOwnsValueBar = 0;
    FitThumbAcross();
    return TRUE;
}

int CVZScrollBar::OnCreate(LPCREATESTRUCT)
{
    // Until SetBitmaps is called, the travel is the whole client area and the thumb has no length.
    GetClientRect(&m_rcClient);
    m_rcTravel = m_rcClient;
    m_rcThumbHome = CRect(m_rcTravel.TopLeft(), CSize(0, 0));
    m_rcThumb = m_rcThumbHome;
    return 0;
}

bool CVZScrollBar::SetBitmaps(UINT track, UINT thumb, int travelLeft, int travelTop, int travelRight, int travelBottom,
                              UINT trackMask, UINT thumbMask, UINT disabledTrack, UINT disabledThumb)
{
    CVZResourceCache& cache = CVZResourceCache::Instance();
    bool all = true;
    auto load = [&](UINT id, int* w = nullptr, int* h = nullptr) -> CBitmap* {
        if (!id)
            return nullptr;
        CBitmap* b = cache.GetBitmap(id, w, h);
        all = all && b;
        return b;
    };
    int tw = 0;
    int th = 0;
    int thumbW = 0;
    int thumbH = 0;
    m_pTrack = load(track, &tw, &th);
    m_trackSize = CSize(tw, th);
    m_pThumb = load(thumb, &thumbW, &thumbH);
    m_pTrackMask = load(trackMask);
    m_pThumbMask = load(thumbMask);
    m_pTrackDisabled = load(disabledTrack);
    m_pThumbDisabled = load(disabledThumb);
    m_rcTravel = CRect(travelLeft, travelTop, travelRight, travelBottom);
    // The home rectangle keeps the picture's size and so fixes the thumb's length. The thumb
    // returns to the start of the travel until SetPos or a drag places it.
    m_rcThumbHome = CRect(CPoint(travelLeft, travelTop), CSize(thumbW, thumbH));
    m_rcThumb = m_rcThumbHome;
    FitThumbAcross();
    if (m_hWnd)
        Invalidate(FALSE);
    return all && track && thumb;
}

// Across the bar the thumb fills the client area whatever its picture measures; DrawPart stretches
// it.
void CVZScrollBar::FitThumbAcross()
{
    if (m_bHorizontal) {
        m_rcThumb.top = m_rcClient.top;
        m_rcThumb.bottom = m_rcClient.bottom;
    } else {
        m_rcThumb.left = m_rcClient.left;
        m_rcThumb.right = m_rcClient.right;
    }
}

void CVZScrollBar::SetRange(int minimum, int maximum, BOOL redraw)
{
    if (m_pValueBar)
        m_pValueBar->SetScrollRange(minimum, maximum, redraw);
}

void CVZScrollBar::GetRange(int* minimum, int* maximum) const
{
    int lo = 0;
    int hi = 0;
    if (m_pValueBar)
        m_pValueBar->GetScrollRange(&lo, &hi);
    if (minimum)
        *minimum = lo;
    if (maximum)
        *maximum = hi;
}

int CVZScrollBar::GetPos() const { return m_pValueBar ? m_pValueBar->GetScrollPos() : 0; }

void CVZScrollBar::SetPos(int position, BOOL redraw)
{
    if (!m_pValueBar)
        return;
    // The thumb is placed from the position read back, so a value the system bar limits to its
    // range shows at the limited place.
    m_pValueBar->SetScrollPos(position, FALSE);
    PlaceThumb(ThumbFromPos());
    if (redraw && m_hWnd) {
        Invalidate(FALSE);
        UpdateWindow();
    }
}

BOOL CVZScrollBar::GetScrollInfo(SCROLLINFO* info, UINT mask)
{
    if (!info || !m_pValueBar)
        return FALSE;
    const BOOL ok = m_pValueBar->GetScrollInfo(info, mask);
    // Drags are tracked here and not by the value bar. This is the full int, where the scroll
    // message carries 16 bits.
    if (mask & SIF_TRACKPOS)
        info->nTrackPos = m_nTrackPos;
    return ok;
}

int CVZScrollBar::ThumbLength() const { return m_bHorizontal ? m_rcThumbHome.Width() : m_rcThumbHome.Height(); }
int CVZScrollBar::From() const { return m_bHorizontal ? m_rcTravel.left : m_rcTravel.top; }
// The last place for the thumb's leading edge: with a travel of 10 to 110 and a thumb of 20, the
// edge runs from 10 to 90.
int CVZScrollBar::To() const { return (m_bHorizontal ? m_rcTravel.right : m_rcTravel.bottom) - ThumbLength(); }

int CVZScrollBar::PosFromThumb(int edge) const
{
    int lo = 0;
    int hi = 0;
    GetRange(&lo, &hi);
    const int from = From();
    const int to = To();
    // A thumb as long as its travel (or longer) cannot move: the bar answers its minimum.
    if (lo >= hi || to <= from)
        return lo;
    // With edges 10 to 90 and a range of 0 to 100, edge 30 gives 20 * 100 / 80 = 25.
    const double exact = lo + static_cast<double>(edge - from) * (hi - lo) / (to - from);
    return std::clamp(static_cast<int>(exact + 0.5), lo, hi);
}

int CVZScrollBar::ThumbFromPos() const
{
    int lo = 0;
    int hi = 0;
    GetRange(&lo, &hi);
    const int from = From();
    const int to = To();
    int edge;
    // The reverse of PosFromThumb: position 25 gives 10 + 80 * 25 / 100 = 30. With an empty range
    // the thumb rests in the middle, at 50.
    if (lo < hi)
        edge = static_cast<int>(from + static_cast<double>(to - from) * (GetPos() - lo) / (hi - lo) + 0.5);
    else
        edge = from + (to - from) / 2;
    return std::max(from, std::min(edge, to));
}

bool CVZScrollBar::PlaceThumb(int edge)
{
    // The lower bound is applied last, so a thumb longer than its travel stays at the start.
    edge = std::max(From(), std::min(edge, To()));
    const int length = ThumbLength();
    const CRect before = m_rcThumb;
    if (m_bHorizontal) {
        m_rcThumb.left = edge;
        m_rcThumb.right = edge + length;
    } else {
        m_rcThumb.top = edge;
        m_rcThumb.bottom = edge + length;
    }
    return m_rcThumb != before;
}

// Sends what a system bar would, with this window as the sender. The position is cut to 16 bits,
// so 70000 arrives as 4464.
void CVZScrollBar::SendScroll(UINT code, int position)
{
    CWnd* parent = GetParent();
    if (!parent)
        return;
    parent->SendMessage(m_bHorizontal ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(position)),
                        reinterpret_cast<LPARAM>(m_hWnd));
}

void CVZScrollBar::OnLButtonDown(UINT, CPoint point)
{
    if (m_rcThumb.PtInRect(point)) {
        int lo = 0;
        GetRange(&lo, nullptr);
        m_nTrackPos = lo - 1;  // the first move always reports
        m_bDragging = 1;
        // Keeps the thumb from jumping: gripped at 37 with its edge at 30 the offset is 7, and a
        // move to 57 puts the edge at 50.
        m_nDragOffset = Along(point) - (m_bHorizontal ? m_rcThumb.left : m_rcThumb.top);
        SetCapture();
        return;
    }
    // Started before the first step is sent, so that if the parent disables the bar in answer,
    // OnEnable can stop the repetition.
    Start();
    if (Along(point) < (m_bHorizontal ? m_rcThumb.left : m_rcThumb.top)) {
        m_nDirection = 1;
        SendScroll(SB_LINEUP, GetPos());
    } else {
        m_nDirection = 0;
        SendScroll(SB_LINEDOWN, GetPos());
    }
}

// Once the thumb reaches the cursor no step is sent, but the timer keeps running, so steps resume
// if the cursor moves further on.
void CVZScrollBar::OnRepeat()
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    if (m_nDirection == 1) {
        if (Along(cursor) < (m_bHorizontal ? m_rcThumb.left : m_rcThumb.top))
            SendScroll(SB_LINEUP, GetPos());
    } else if (Along(cursor) >= (m_bHorizontal ? m_rcThumb.right : m_rcThumb.bottom)) {
        SendScroll(SB_LINEDOWN, GetPos());
    }
}

void CVZScrollBar::OnMouseMove(UINT flags, CPoint point)
{
    OnRepeatMouseMove(flags, point);
    if (!m_bDragging || !(flags & MK_LBUTTON))
        return;
    const bool moved = PlaceThumb(Along(point) - m_nDragOffset);
    const int position = PosFromThumb(m_bHorizontal ? m_rcThumb.left : m_rcThumb.top);
    if (moved) {
        Invalidate(FALSE);
        UpdateWindow();
    }
    // Several pixels can share a position: a range of 0 to 4 over 80 pixels changes about every
    // 20. The thumb is repainted anyway, but the parent hears of new positions.
    if (position != m_nTrackPos) {
        // Stored before the message so that GetScrollInfo gives the handler the new value. The
        // value bar follows after it, so GetPos in the handler starts out with the former one.
        m_nTrackPos = position;
        SendScroll(SB_THUMBTRACK, position);
        if (m_pValueBar)
            m_pValueBar->SetScrollPos(position, FALSE);
    }
}

void CVZScrollBar::OnLButtonUp(UINT, CPoint point)
{
    Stop();
    if (!m_bDragging)
        return;
    m_bDragging = 0;
    if (GetCapture() == this)
        ::ReleaseCapture();
    if (PlaceThumb(Along(point) - m_nDragOffset))
        Invalidate(FALSE);
    SendScroll(SB_THUMBPOSITION, PosFromThumb(m_bHorizontal ? m_rcThumb.left : m_rcThumb.top));
}

void CVZScrollBar::OnTimer(UINT_PTR id)
{
    // A timer message already queued can arrive after KillTimer; Stop has set m_nTimer to 0, so it
    // is ignored.
    if (id == m_nTimer && m_nTimer)
        OnRepeatTimer();
}

void CVZScrollBar::OnSize(UINT, int cx, int cy)
{
    // Keeps the far margins: with a client width of 100 and a travel ending at 90, a width of 120
    // moves the end to 110. The thumb's place along the bar waits for the next SetPos.
    m_rcTravel.right += cx - m_rcClient.Width();
    m_rcTravel.bottom += cy - m_rcClient.Height();
    m_rcClient = CRect(0, 0, cx, cy);
    FitThumbAcross();
}

void CVZScrollBar::OnEnable(BOOL)
{
    // A disabled window gets no mouse input, so the release that would end a repetition may not
    // come.
    Stop();
    Invalidate(FALSE);
}

void CVZScrollBar::OnActivate(UINT state, CWnd*, BOOL)
{
    if (state == WA_INACTIVE)
        Stop();
}

void CVZScrollBar::OnDestroy()
{
    // Needs the window handle still valid to kill the timer and give back the capture.
    Stop();
    if (m_bOwnsValueBar && m_pValueBar) {
        // As a sibling, the value bar's window may already be gone with the parent; the object is
        // deleted either way. An attached bar is left alone.
        if (m_pValueBar->m_hWnd)
            m_pValueBar->DestroyWindow();
        delete m_pValueBar;
        m_pValueBar = nullptr;
        m_bOwnsValueBar = 0;
    }
    CWnd::OnDestroy();
}

namespace {

// Draws an image over the rectangle: the mask ANDed, then the image ORed; without a mask a copy.
// Stretched when the rectangle's size is not the image's.
void DrawPart(CDC& dc, CBitmap* image, CBitmap* mask, const CRect& rect)
{
    if (!image || rect.IsRectEmpty())
        return;
    CDC source;
    if (!source.CreateCompatibleDC(&dc))
        return;
    // The image's size is used for the mask too, so both need the same dimensions.
    const CSize size = image->GetSize();
    auto blit = [&](CBitmap* b, DWORD rop) {
        CBitmap* old = source.SelectObject(b);
        if (rect.Size() == size)
            dc.BitBlt(rect.left, rect.top, size.cx, size.cy, &source, 0, 0, rop);
        else
            dc.StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), &source, 0, 0, size.cx, size.cy, rop);
        source.SelectObject(old);
    };
    if (mask) {
        blit(mask, SRCAND);
        blit(image, SRCPAINT);
    } else {
        blit(image, SRCCOPY);
    }
}

}  // namespace

void CVZScrollBar::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CDC mem;
    CBitmap surface;
    // Copying a finished picture once avoids flicker. If the DC or bitmap cannot be made, the same
    // steps draw straight to the window.
    const bool buffered = mem.CreateCompatibleDC(&paint) && surface.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* old = buffered ? mem.SelectObject(&surface) : nullptr;
    CDC& dc = buffered ? mem : static_cast<CDC&>(paint);
    if (m_pBackBrush)
        dc.FillRect(&client, m_pBackBrush);
    else
        dc.FillSolidRect(&client, m_backColor);
    CBitmap* track = m_pTrack;
    CBitmap* thumb = m_pThumb;
    if (!IsWindowEnabled()) {
        if (m_pTrackDisabled)
            track = m_pTrackDisabled;
        if (m_pThumbDisabled)
            thumb = m_pThumbDisabled;
    }
    DrawPart(dc, track, m_pTrackMask, client);
    // Stretched when the thumb's place is not its picture's size.
    DrawPart(dc, thumb, m_pThumbMask, m_rcThumb);
    if (buffered) {
        paint.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
        // Comes after the copy, which needs the surface selected, and before its destruction,
        // since GDI does not delete a selected bitmap.
        mem.SelectObject(old);
    }
}
