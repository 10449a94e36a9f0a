// The tool box's controls: bitmap buttons, separators and sliders.
#include "ui/toolbox/ToolBox.h"

#include "platform/ui/BitmapButton.h"
#include "platform/ui/Frame.h"
#include "platform/ui/WinThread.h"

#include <algorithm>

namespace {

void LoadImage(CBitmap& bitmap, UINT id)
{
    AfxInstallBitmapResources();
    // The same CBitmap is loaded again by SetBitmaps, so the old image has to be released first.
    // Id 0 leaves it empty and DrawImage then paints nothing.
    bitmap.DeleteObject();
    if (id)
        bitmap.LoadBitmap(id);  // a missing image leaves an empty one
}

void DrawImage(CDC& dc, const CBitmap& bitmap, int x, int y)
{
    if (!bitmap.GetSafeHandle())
        return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap* old = mem.SelectObject(const_cast<CBitmap*>(&bitmap));
    const CSize size = bitmap.GetSize();
    dc.TransparentBlt(x, y, size.cx, size.cy, &mem, 0, 0, size.cx, size.cy, kToolBoxTransparent);
    // The old bitmap goes back in before the DC dies, since a bitmap still selected into a DC
    // can't be deleted or selected into another.
    mem.SelectObject(old);
}

// The height of a floating bar's small caption.
constexpr int kSmallCaption = 14;

void PostToMainWindow(int command)
{
    // Posted, so the mouse handler finishes before the command runs. Without a main window the
    // command is dropped.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->PostMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(command), 0), 0);
}

}  // namespace

// ---- CKRToolBoxCtrl ----

BEGIN_MESSAGE_MAP(CKRToolBoxCtrl, CWnd)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

CKRToolBoxCtrl::~CKRToolBoxCtrl()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CKRToolBoxCtrl::CreateControl(CWnd* parent, UINT nID)
{
    return CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, m_nWidth, m_nHeight), parent, nID);
}

void CKRToolBoxCtrl::ForwardToBar(UINT message, UINT nFlags, CPoint point)
{
    CWnd* bar = m_pBar;
    if (!bar || !bar->m_hWnd)
        return;
    ClientToScreen(&point);
    bar->ScreenToClient(&point);
    bar->SendMessage(message, nFlags, MAKELPARAM(point.x, point.y));
}

void CKRToolBoxCtrl::OnPaint()
{
    CPaintDC dc(this);
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    CBitmap surface;
    // Made compatible with the window's DC, not with mem: a new memory DC holds a monochrome
    // bitmap, and the surface would be monochrome too.
    surface.CreateCompatibleBitmap(&dc, m_nWidth, m_nHeight);
    CBitmap* old = mem.SelectObject(&surface);
    // OnEraseBkgnd erases nothing, so DrawControl has to fill the whole surface itself.
    DrawControl(mem);
    dc.BitBlt(0, 0, m_nWidth, m_nHeight, &mem, 0, 0, SRCCOPY);
    mem.SelectObject(old);
}

void CKRToolBoxCtrl::AskForLeave()
{
    // TME_LEAVE gives a single WM_MOUSELEAVE and then ends, so it is asked for again on every
    // WM_SETCURSOR.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&track);
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

// ---- CKRToolBoxBtn ----

BEGIN_MESSAGE_MAP(CKRToolBoxBtn, CKRToolBoxCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CKRToolBoxBtn::CKRToolBoxBtn(CKRToolBox* bar, int command, UINT normal, UINT hover, UINT disabled, UINT pressed,
                             int width, int height)
    : CKRToolBoxCtrl(bar, width, height), m_ids{normal, hover, disabled, pressed}, m_nCommand(command)
{
    LoadImages();
}

CKRToolBoxBtn::~CKRToolBoxBtn()
{
    // The window goes while this is still a whole button; by the base destructor its images and
    // sub box would be gone.
    if (m_hWnd)
        DestroyWindow();
}

void CKRToolBoxBtn::LoadImages()
{
    for (size_t i = 0; i < m_images.size(); ++i) LoadImage(m_images[i], m_ids[i]);
}

void CKRToolBoxBtn::SetBitmaps(UINT normal, UINT hover, UINT disabled, UINT pressed)
{
    m_ids = {normal, hover, disabled, pressed};
    LoadImages();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CKRToolBoxBtn::SetCommandId(int command)
{
    m_nCommand = command;
    // The window's id must follow the command, because the tip text is looked up by that id.
    if (m_hWnd)
        SetDlgCtrlID(command);
}

void CKRToolBoxBtn::SelectCommand(int id)
{
    // The sub box goes first: a match there makes its owner button take over the command id. If
    // that is this button, the test below then succeeds too and passes the choice on to the bar
    // above.
    if (m_subBox)
        m_subBox->SelectCommand(id);
    if (id == m_nCommand && m_pBar)
        m_pBar->OnSubToolChosen(this, false);
}

void CKRToolBoxBtn::ClosePopups()
{
    if (m_subBox)
        m_subBox->ClosePopups();
}

int CKRToolBoxBtn::ShownImage() const
{
    // The result indexes m_images. Disabled (2) has no State value, as it comes from the window; a
    // button without a window counts as enabled.
    if (m_hWnd && !IsWindowEnabled())
        return 2;
    if (m_bChecked)
        return 3;
    return m_nState;
}

void CKRToolBoxBtn::DrawControl(CDC& dc)
{
    dc.FillSolidRect(0, 0, m_nWidth, m_nHeight, GetSysColor(COLOR_BTNFACE));
    DrawImage(dc, m_images[static_cast<size_t>(ShownImage())], 0, 0);
    if (m_subBox) {
        // The corner marker: a small filled triangle.
        for (int i = 0; i < 5; ++i)
            dc.FillSolidRect(m_nWidth - 2 - i, m_nHeight - 6 + i, i + 1, 1, GetSysColor(COLOR_BTNTEXT));
    }
}

bool CKRToolBoxBtn::Active() const { return IsWindowEnabled() && m_nCommand != -1; }

void CKRToolBoxBtn::OnLButtonDown(UINT nFlags, CPoint)
{
    if (!Active())
        return;
    m_nState = Pressed;
    Invalidate(FALSE);
    // Holding for 500 ms opens the sub box through OnTimer; with Ctrl down the timer fires almost
    // at once.
    if (m_subBox)
        SetTimer(kToolBoxHoldTimer, (nFlags & MK_CONTROL) ? 0 : 500);
    m_bHeld = true;
}

void CKRToolBoxBtn::OnMButtonDown(UINT, CPoint)
{
    if (!Active())
        return;
    Invalidate(FALSE);
    if (m_subBox)
        SetTimer(kToolBoxHoldTimer, 0);
}

void CKRToolBoxBtn::OnMouseMove(UINT nFlags, CPoint)
{
    // Moving in with the left button already down shows the pressed image, but letting go sends
    // the command only if m_bHeld was set by a press on this button.
    const int state = (nFlags & MK_LBUTTON) ? Pressed : Hover;
    if (state != m_nState) {
        m_nState = state;
        Invalidate(FALSE);
    }
}

BOOL CKRToolBoxBtn::OnSetCursor(CWnd*, UINT, UINT)
{
    AskForLeave();
    return TRUE;
}

// Ends a press from either the button-up or the hold timer. Killing the timer keeps a plain click
// from opening the sub box and makes the repeating timer fire just once. Clearing m_bHeld makes
// the button-up that follows a hold do nothing, so the command is posted once.
void CKRToolBoxBtn::Release()
{
    m_nState = Normal;
    Invalidate(FALSE);
    if (m_pBar)
        m_pBar->OnSubToolChosen(this, true);
    KillTimer(kToolBoxHoldTimer);
    m_bHeld = false;
    PostToMainWindow(m_nCommand);
}

void CKRToolBoxBtn::OnLButtonUp(UINT, CPoint)
{
    if (!Active() || !m_bHeld)
        return;
    Release();
}

void CKRToolBoxBtn::PopOutSubBox()
{
    if (!m_subBox)
        return;
    // Opens at the button's right edge, raised by the caption's height so that the box's content
    // starts level with the button's top.
    CPoint at(m_nWidth, -kSmallCaption);
    ClientToScreen(&at);
    m_subBox->FloatAt(at);
    if (m_subBox->m_hWnd) {
        CRect r;
        m_subBox->GetWindowRect(&r);
        // OnSubToolChosen later compares with this rectangle to see whether the box was moved.
        m_subBox->SetPopOutRect(r);
    }
}

void CKRToolBoxBtn::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kToolBoxHoldTimer)
        return;
    Release();
    PopOutSubBox();
}

void CKRToolBoxBtn::OnMouseLeave()
{
    // Dragging off a held button with a sub box opens the box at once and posts no command.
    // Without a sub box m_bHeld stays set, so coming back and letting go still sends the command.
    if (m_subBox && m_bHeld) {
        KillTimer(kToolBoxHoldTimer);
        m_bHeld = false;
        PopOutSubBox();
    }
    m_nState = Normal;
    Invalidate(FALSE);
}

// ---- CKRToolBoxSeparator ----

BEGIN_MESSAGE_MAP(CKRToolBoxSeparator, CKRToolBoxCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CKRToolBoxSeparator::SetHorizontal()
{
    // Taking the smaller and larger side, rather than swapping, makes repeated calls harmless: 10
    // x 40 stays 10 x 40 in a row and becomes 40 x 10 in a column. Both are worked out before
    // either member changes.
    const int w = std::min(m_nWidth, m_nHeight);
    const int h = std::max(m_nWidth, m_nHeight);
    m_nWidth = w;
    m_nHeight = h;
}

void CKRToolBoxSeparator::SetVertical()
{
    const int w = std::max(m_nWidth, m_nHeight);
    const int h = std::min(m_nWidth, m_nHeight);
    m_nWidth = w;
    m_nHeight = h;
}

void CKRToolBoxSeparator::DrawControl(CDC& dc) { dc.FillSolidRect(0, 0, m_nWidth, m_nHeight, GetSysColor(COLOR_BTNFACE)); }

// ---- CKRToolBoxSlider ----

BEGIN_MESSAGE_MAP(CKRToolBoxSlider, CKRToolBoxCtrl)
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CKRToolBoxSlider::CKRToolBoxSlider(CKRToolBox* bar, int command) : CKRToolBoxCtrl(bar, kWidth, kHeight), m_nCommand(command)
{
    for (size_t i = 0; i < m_thumbs.size(); ++i) LoadImage(m_thumbs[i], kThumbImages[i]);
    for (size_t i = 0; i < m_tracks.size(); ++i) LoadImage(m_tracks[i], kTrackImages[i]);
}

void CKRToolBoxSlider::SetPos(int value)
{
    // The command below is sent synchronously, so a handler that calls SetPos again would
    // re-enter; the guard ignores such calls. The position is stored first, so the handler already
    // reads the new one.
    if (m_bGuard)
        return;
    const int pos = std::clamp(value, m_nMin, m_nMax);
    if (pos == m_nPos)
        return;
    m_nPos = pos;
    m_bGuard = true;
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        main->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(m_nCommand), 0), 0);
    m_bGuard = false;
    if (m_hWnd)
        Invalidate(FALSE);
}

int CKRToolBoxSlider::ThumbX() const
{
    // The thumb's left edge runs over the width less the thumb: position 50 gives 50 * 105 / 100 =
    // 52, and 100 gives 105, where the thumb ends at 120. An empty range gives 0 instead of
    // dividing by zero.
    return m_nMax > m_nMin ? (m_nPos - m_nMin) * (m_nWidth - kThumbWidth) / (m_nMax - m_nMin) : 0;
}

UINT CKRToolBoxSlider::ShownThumb() const
{
    if (m_hWnd && !IsWindowEnabled())
        return kThumbImages[2];
    return (m_bDragging || m_bHot) ? kThumbImages[1] : kThumbImages[0];
}

void CKRToolBoxSlider::DrawControl(CDC& dc)
{
    dc.FillSolidRect(0, 0, m_nWidth, m_nHeight, GetSysColor(COLOR_BTNFACE));
    const bool enabled = !m_hWnd || IsWindowEnabled();
    DrawImage(dc, m_tracks[enabled ? 0 : 1], 0, 0);
    const UINT thumb = ShownThumb();
    for (size_t i = 0; i < m_thumbs.size(); ++i)
        if (kThumbImages[i] == thumb)
            DrawImage(dc, m_thumbs[i], ThumbX(), 0);
}

void CKRToolBoxSlider::OnLButtonDown(UINT, CPoint)
{
    m_bDragging = true;
    // With the capture the drag goes on outside the window; SetPos clamps the positions this
    // yields.
    SetCapture();
    Invalidate(FALSE);
}

void CKRToolBoxSlider::OnMouseMove(UINT nFlags, CPoint point)
{
    if ((nFlags & MK_LBUTTON) && m_bDragging)
        SetPos(m_nMin + (m_nMax - m_nMin) * (point.x - 7) / (m_nWidth - kThumbWidth));
    m_bHot = true;
    Invalidate(FALSE);
}

void CKRToolBoxSlider::OnMouseLeave()
{
    m_bHot = false;
    Invalidate(FALSE);
}

BOOL CKRToolBoxSlider::OnSetCursor(CWnd*, UINT, UINT)
{
    AskForLeave();
    return TRUE;
}

void CKRToolBoxSlider::OnLButtonUp(UINT, CPoint)
{
    Invalidate(FALSE);
    KillTimer(kToolBoxHoldTimer);
    if (GetCapture() == this)
        ::ReleaseCapture();
    m_bDragging = false;
    // Runs before the command is posted, so the command's handler finds a tempo slider already
    // back in the middle.
    OnReleased();
    PostToMainWindow(m_nCommand);
}

// ---- CKRTempoToolBoxSlider ----

DWORD CKRTempoToolBoxSlider::TempoWord(int pos)
{
    // At most one of the two values leaves 100, by 4 per step up to 300, which fits its 12 bits.
    // Position 50 gives 0x9D064064, 75 gives 0x9D0C8064 (200 in the upper field) and 0 gives
    // 0x9D06412C (300 in the lower).
    int speedUp = 100;
    int slowDown = 100;
    if (pos < kMiddle)
        slowDown = 100 + 4 * (kMiddle - pos);
    else if (pos > kMiddle)
        speedUp = 100 + 4 * (pos - kMiddle);
    return 0x9D000000u | ((static_cast<DWORD>(speedUp) & 0xFFF) << 12) | (static_cast<DWORD>(slowDown) & 0xFFF);
}

// Unlike the base, a change goes to the sink and sends no command to the main window. It doesn't
// repaint either; the mouse handlers that call it invalidate the slider themselves. An unchanged
// position sends nothing, so a release in the middle is silent.
void CKRTempoToolBoxSlider::SetPos(int value)
{
    const int pos = std::clamp(value, m_nMin, m_nMax);
    if (pos == m_nPos)
        return;
    m_nPos = pos;
    if (m_sink)
        m_sink(TempoWord(pos), -1);
}

void CKRTempoToolBoxSlider::OnReleased() { SetPos(kMiddle); }

// ---- CKRToolCmdUI ----

CKRToolCmdUI::CKRToolCmdUI(CKRToolBoxCtrl* control) : m_pControl(control)
{
    m_pOther = control;
    m_nID = control ? static_cast<UINT>(control->GetCommandId()) : 0;
}

void CKRToolCmdUI::Enable(BOOL on)
{
    CCmdUI::Enable(on);
    // CCmdUI::DoUpdate reads this flag and, when set, doesn't disable the control for want of a
    // handler.
    m_bEnableChanged = TRUE;
    if (!m_pControl || !m_pControl->m_hWnd)
        return;
    // Updates come again and again, so the window is touched only on a real change, which avoids
    // flicker.
    if ((m_pControl->IsWindowEnabled() != FALSE) != (on != FALSE)) {
        m_pControl->EnableWindow(on);
        m_pControl->Invalidate(FALSE);
    }
}

void CKRToolCmdUI::SetCheck(int check)
{
    CCmdUI::SetCheck(check);
    // Any nonzero check, the indeterminate 2 included, counts as checked; an unchanged state
    // causes no repaint.
    if (!m_pControl || m_pControl->GetCheck() == (check != 0))
        return;
    m_pControl->SetCheck(check != 0);
    if (m_pControl->m_hWnd)
        m_pControl->Invalidate(FALSE);
}
