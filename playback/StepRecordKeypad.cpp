/*
 * Shows a numeric keypad as a picture whose rectangles act as buttons, and turns clicks and real
 * keys into step commands. A click ends in CBtnBmpStatic::OnLButtonUp, which notifies the parent,
 * and CStepRecWnd::OnNotify hands the command to SendStepCommand. A key comes through
 * PreTranslateMessage and HandleStepKeypadMessage to OnStepKey, which sinks the button and sends
 * the command. Both paths ask the installed finder for the current recorder at each message, so
 * nothing is sent before SetStepRecordTargetFinder has been called.
 */
#include "playback/StepRecordKeypad.h"

#include "platform/core/StringTable.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WinThread.h"
#include "res/ui/ResourceIds.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128);

StepRecordTargetFinder g_finder = nullptr;

bool IsCtrlDown() { return GetKeyState(VK_CONTROL) < 0; }

}  // namespace

// Ctrl matters for Left and Right alone: Left gives 324, and 326 with Ctrl. Key codes and
// character codes share the table, so a typed '.' (character 0x2E) takes a step back just as
// Delete does.
int GetStepCommandForKey(UINT key, bool ctrl)
{
    switch (key) {
    case 0x6F: return 310;         // numpad /
    case 0x6A: return 311;         // numpad *
    case 0x6D: return 312;         // numpad -
    case 0x67: return 313;         // numpad 7
    case 0x68: return 314;         // numpad 8
    case 0x69: case 0x39: return 315;  // numpad 9, and 9
    case 0x60: return 316;         // numpad 0
    case 0x61: return 317;         // numpad 1
    case 0x62: return 318;         // numpad 2
    case 0x63: return 319;         // numpad 3
    case 0x64: return 320;         // numpad 4
    case 0x65: return 321;         // numpad 5
    case 0x66: return 322;         // numpad 6
    case 0x2E: case 0x6E: return STEP_CMD_TAKE_BACK;  // Delete, numpad .
    case 0x25: return ctrl ? STEP_CMD_PREVIOUS_BAR : STEP_CMD_PREVIOUS_BEAT;  // Left
    case 0x27: return ctrl ? STEP_CMD_NEXT_BAR : STEP_CMD_NEXT_BEAT;          // Right
    case 0x0D: return STEP_CMD_NEXT_BEAT;  // Enter
    case 0x6B: return STEP_CMD_NEXT_BAR;   // numpad +
    default: return 0;
    }
}

// ---- the picture with buttons -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBtnBmpStatic, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BOOL CBtnBmpStatic::LoadBitmap(UINT id)
{
    AfxInstallBitmapResources();
    m_image.DeleteObject();
    if (!m_image.LoadBitmap(id)) {
        m_size = CSize(0, 0);
        return FALSE;
    }
    m_size = m_image.GetSize();
    if (GetSafeHwnd()) Repaint();
    return TRUE;
}

void CBtnBmpStatic::AddButton(int left, int top, int right, int bottom, int command, UINT key, int ctrl)
{
    m_buttons.push_back({CRect(left, top, right, bottom), command, key, ctrl});
}

// PtInRect leaves out the right and bottom edges, so with buttons at x 150-199 and 200-249 a click
// at x = 199 hits neither.
int CBtnBmpStatic::HitTest(int x, int y) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].rect.PtInRect(CPoint(x, y))) return static_cast<int>(i);
    return -1;
}

int CBtnBmpStatic::FindButtonByKey(UINT key, int ctrl) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i)
        if (m_buttons[i].key == key && m_buttons[i].ctrl == ctrl) return static_cast<int>(i);
    return -1;
}

void CBtnBmpStatic::PressKey(UINT key, int ctrl, bool down)
{
    if (!down) {
        if (m_keyPressed != -1) {
            m_keyPressed = -1;
            Repaint();
        }
        return;
    }
    const int index = FindButtonByKey(key, ctrl);
    if (index < 0 || index == m_keyPressed) return;
    m_keyPressed = index;
    // Dropping the mouse press means that letting go of the mouse button later sends no command
    // for it.
    m_mousePressed = -1;
    m_pressedShown = true;
    if (index < kSelectable) m_selected = index;
    Repaint();
}

void CBtnBmpStatic::Press(CPoint point)
{
    const int index = HitTest(point.x, point.y);
    if (index < 0 || index == m_mousePressed) return;
    m_mousePressed = index;
    // Capture brings the button-up here even when the pointer has left the control; without it the
    // press would stay sunken.
    SetCapture();
    m_captured = true;
    m_pressedShown = true;
    if (index < kSelectable) m_selected = index;
    Repaint();
}

void CBtnBmpStatic::OnLButtonDown(UINT, CPoint point) { Press(point); }

// The second press of a quick pair arrives as a double-click message, so it is handled as a press
// too; otherwise every other fast click would be lost.
void CBtnBmpStatic::OnLButtonDblClk(UINT, CPoint point) { Press(point); }

void CBtnBmpStatic::OnMouseMove(UINT nFlags, CPoint point)
{
    const int index = HitTest(point.x, point.y);
    if (nFlags & MK_LBUTTON) {
        const bool shown = index == m_mousePressed;
        if (shown != m_pressedShown) {
            m_pressedShown = shown;
            Repaint();
        }
        return;
    }
    if (index != m_hover) {
        m_hover = index;
        Repaint();
    }
    // Captured while over a button, so leaving all buttons is seen.
    if (index >= 0 && !m_captured) {
        SetCapture();
        m_captured = true;
    } else if (index < 0 && m_captured) {
        ReleaseCapture();
        m_captured = false;
    }
}

void CBtnBmpStatic::OnLButtonUp(UINT, CPoint point)
{
    const int index = HitTest(point.x, point.y);
    // The command goes out on release over the button that was pressed, so dragging away cancels
    // it. SendMessage returns after the parent has handled the notification, so the header may
    // live on the stack.
    if (m_mousePressed >= 0 && index == m_mousePressed) {
        NMHDR header;
        header.hwndFrom = GetSafeHwnd();
        header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
        header.code = static_cast<UINT>(m_buttons[static_cast<size_t>(index)].command);
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(header.idFrom), reinterpret_cast<LPARAM>(&header));
    }
    m_hover = index;
    m_mousePressed = -1;
    if (m_captured) {
        ReleaseCapture();
        m_captured = false;
    }
    Repaint();
}

void CBtnBmpStatic::OnDestroy()
{
    if (m_offscreenReady) {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first. Clearing the flag stops later use of the deleted objects.
        m_offscreenDC.SelectObject(m_offscreenOld);
        m_offscreenDC.DeleteDC();
        m_offscreen.DeleteObject();
        m_offscreenReady = false;
    }
    CStatic::OnDestroy();
}

BOOL CBtnBmpStatic::OnEraseBkgnd(CDC*) { return TRUE; }

void CBtnBmpStatic::OnPaint()
{
    CPaintDC dc(this);
    // The buffer is made at the first paint that has an image size. A DC left without its bitmap
    // is deleted so that the next paint can try again; until then Draw goes straight to the
    // window.
    if (!m_offscreenReady && m_size.cx > 0 && m_size.cy > 0 && m_offscreenDC.CreateCompatibleDC(&dc)) {
        if (m_offscreen.CreateCompatibleBitmap(&dc, m_size.cx, m_size.cy)) {
            m_offscreenOld = m_offscreenDC.SelectObject(&m_offscreen);
            m_offscreenReady = true;
        } else {
            m_offscreenDC.DeleteDC();
        }
    }
    if (m_offscreenReady) {
        Draw(m_offscreenDC);
        dc.BitBlt(0, 0, m_size.cx, m_size.cy, &m_offscreenDC, 0, 0, SRCCOPY);
    } else {
        Draw(dc);
    }
}

void CBtnBmpStatic::Draw(CDC& dc)
{
    if (m_size.cx <= 0 || m_size.cy <= 0) return;
    CDC image;
    if (!image.CreateCompatibleDC(&dc)) return;
    CBitmap* old = image.SelectObject(&m_image);
    dc.BitBlt(0, 0, m_size.cx, m_size.cy, &image, 0, 0, SRCCOPY);
    // A held key takes precedence over a mouse press. The order of drawing matters: the selected
    // button comes last, so on that button its sunken frame covers the raised hover frame.
    const int pressed = m_keyPressed >= 0 ? m_keyPressed : m_mousePressed;
    if (pressed >= 0 && m_pressedShown) DrawFrame(dc, image, pressed, true);
    if (m_hover >= 0 && m_hover != pressed) DrawFrame(dc, image, m_hover, false);
    if (m_selected >= 0) DrawFrame(dc, image, m_selected, true);
    image.SelectObject(old);
}

void CBtnBmpStatic::DrawFrame(CDC& dc, CDC& image, int index, bool sunken)
{
    // m_selected starts at 10 before a button has been added, so the index can lie past the end of
    // the list.
    if (index < 0 || index >= static_cast<int>(m_buttons.size())) return;
    CRect r = m_buttons[static_cast<size_t>(index)].rect;
    // The source is the untouched image, not the DC being drawn, so a button that is both pressed
    // and selected is shifted once, not twice.
    if (sunken) {
        // The key's picture moves one pixel down and to the right.
        dc.BitBlt(r.left + 1, r.top + 1, r.Width() - 1, r.Height() - 1, &image, r.left, r.top, SRCCOPY);
    }
    const COLORREF topLeft = sunken ? kGrey : kWhite;
    const COLORREF bottomRight = sunken ? kWhite : kGrey;
    dc.Draw3dRect(&r, topLeft, bottomRight);
    r.DeflateRect(1, 1);
    dc.Draw3dRect(&r, topLeft, bottomRight);
}

// ---- the dialog with a picture and a check box ------------------------------------------------------

CCheckedWindow::CCheckedWindow(CWnd* parent) : CDialog(IDD_CHECKED_WINDOW, parent) {}

void CCheckedWindow::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHECKED_WINDOW_CHECK, m_checkBox);
    DDX_Control(pDX, IDC_CHECKED_WINDOW_PICTURE, m_picture);
    DDX_Control(pDX, IDCANCEL, m_close);
    DDX_Check(pDX, IDC_CHECKED_WINDOW_CHECK, m_check);
}

void CCheckedWindow::OnCancel()
{
    // Reads the check box into m_check, so GetCheck gives the state at closing. The base OnCancel
    // is not called: it ends a modal dialog, and this one is modeless.
    UpdateData(TRUE);
    ShowWindow(SW_HIDE);
}

bool CCheckedWindow::Setup(UINT titleId, UINT checkTextId, UINT bitmapId, bool show)
{
    CString title;
    CString checkText;
    CBitmap probe;
    AfxInstallBitmapResources();
    // The probe shows that the bitmap loads before a window exists, so a missing resource leaves
    // nothing behind; the picture loads its own copy below.
    if (!title.LoadString(titleId) || !checkText.LoadString(checkTextId) || !probe.LoadBitmap(bitmapId)) return false;
    if (!Create(IDD_CHECKED_WINDOW, AfxGetMainWnd())) return false;
    SetWindowText(title);
    m_checkBox.SetWindowText(checkText);
    m_picture.LoadBitmap(bitmapId);

    CRect picture;
    m_picture.GetWindowRect(&picture);
    ScreenToClient(&picture);
    const CSize size = m_picture.GetImageSize();
    // The growth is the image size less the control's size: a control from x = 10 to 110 with an
    // image 300 wide gives dx = 10 + 300 - 110 = 200. It must be worked out before the picture is
    // resized. A smaller image makes dx or dy negative, and the window shrinks.
    const int dx = picture.left + size.cx - picture.right;
    const int dy = picture.top + size.cy - picture.bottom;
    m_picture.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    CRect close;
    m_close.GetWindowRect(&close);
    ScreenToClient(&close);
    m_close.SetWindowPos(nullptr, close.left + dx, close.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    CRect check;
    m_checkBox.GetWindowRect(&check);
    ScreenToClient(&check);
    m_checkBox.SetWindowPos(nullptr, check.left, check.top + dy, check.Width() + dx, check.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    CRect window;
    GetWindowRect(&window);
    SetWindowPos(nullptr, 0, 0, window.Width() + dx, window.Height() + dy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (show) ShowWindow(SW_SHOW);
    return true;
}

// ---- the keypad window ------------------------------------------------------------------------------

CStepRecWnd::CStepRecWnd(CWnd* parent) : CCheckedWindow(parent)
{
    Setup(IDS_STEP_KEYPAD_TITLE, IDS_STEP_KEYPAD_HIDE, IDB_STEP_KEYPAD, false);
    // Order matters here: the first thirteen entries are the note values 310-322, matching
    // kSelectable, and the initially selected index 10 is numpad 2 (318). Take-back and the moves
    // follow, so they leave the selected note value marked.
    static const struct {
        int left, top, right, bottom, command;
        UINT key;
        int ctrl;
    } buttons[] = {
        {150, 14, 199, 49, 310, VK_DIVIDE, 0},     {200, 14, 249, 49, 311, VK_MULTIPLY, 0},
        {250, 14, 298, 49, 312, VK_SUBTRACT, 0},   {101, 50, 149, 99, 313, VK_NUMPAD7, 0},
        {150, 50, 199, 99, 314, VK_NUMPAD8, 0},    {200, 50, 249, 99, 315, VK_NUMPAD9, 0},
        {101, 101, 149, 149, 320, VK_NUMPAD4, 0},  {150, 101, 199, 149, 321, VK_NUMPAD5, 0},
        {200, 101, 249, 149, 322, VK_NUMPAD6, 0},  {101, 150, 149, 199, 317, VK_NUMPAD1, 0},
        {150, 150, 199, 199, 318, VK_NUMPAD2, 0},  {200, 150, 249, 199, 319, VK_NUMPAD3, 0},
        {101, 200, 199, 234, 316, VK_NUMPAD0, 0},  {200, 200, 249, 234, 323, VK_DECIMAL, 0},
        {8, 53, 37, 80, 324, VK_LEFT, 0},          {58, 53, 87, 80, 325, VK_RIGHT, 0},
        {250, 126, 298, 234, 325, VK_RETURN, 0},   {8, 152, 37, 179, 326, VK_LEFT, 1},
        {58, 152, 87, 179, 327, VK_RIGHT, 1},      {250, 50, 298, 124, 327, VK_ADD, 0},
    };
    for (const auto& b : buttons) m_picture.AddButton(b.left, b.top, b.right, b.bottom, b.command, b.key, b.ctrl);
}

BOOL CStepRecWnd::PreTranslateMessage(MSG* pMsg)
{
    // Runs before the dialog's own key handling, which would use Enter for the default button and
    // the arrows to move the focus.
    if (HandleStepKeypadMessage(pMsg)) return TRUE;
    return CCheckedWindow::PreTranslateMessage(pMsg);
}

void CStepRecWnd::OnStepKey(UINT key, bool ctrl, bool down)
{
    // The picture changes first. An auto-repeat leaves it as it is but sends the command again, so
    // a held arrow keeps moving.
    m_picture.PressKey(key, ctrl ? 1 : 0, down);
    if (const int command = GetStepCommandForKey(key, ctrl); command != 0 && down) SendStepCommand(this, command);
}

BOOL CStepRecWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->hwndFrom == m_picture.GetSafeHwnd() && header->code >= static_cast<UINT>(STEP_CMD_FIRST) &&
        header->code <= static_cast<UINT>(STEP_CMD_LAST))
        SendStepCommand(this, static_cast<int>(header->code));
    return CCheckedWindow::OnNotify(wParam, lParam, pResult);
}

// ---- the recorder's side ----------------------------------------------------------------------------

void SetStepRecordTargetFinder(StepRecordTargetFinder finder) { g_finder = finder; }

IStepRecordTarget* FindStepRecordTarget() { return g_finder ? g_finder() : nullptr; }

void SendStepCommand(CStepRecWnd* window, int command)
{
    IStepRecordTarget* target = FindStepRecordTarget();
    // Clicks in a window that the current recorder does not name as its keypad are dropped here.
    if (target && window && target->GetStepKeypad() == window) target->OnStepCommand(command);
}

bool HandleStepKeypadMessage(const MSG* msg)
{
    if (!msg) return false;
    IStepRecordTarget* target = FindStepRecordTarget();
    CStepRecWnd* keypad = target ? target->GetStepKeypad() : nullptr;
    if (!keypad) return false;
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
        const UINT key = static_cast<UINT>(msg->wParam);
        const bool ctrl = IsCtrlDown();
        // Press and release of a mapped key are both taken; the release just raises the button.
        // WM_CHAR counts as a press.
        if (GetStepCommandForKey(key, ctrl) == 0) return false;
        keypad->OnStepKey(key, ctrl, msg->message != WM_KEYUP);
        return true;
    }
    case WM_COMMAND: {
        const int id = static_cast<int>(LOWORD(msg->wParam));
        if (id < STEP_CMD_FIRST || id > STEP_CMD_LAST) return false;
        SendStepCommand(keypad, id);
        return true;
    }
    default:
        return false;
    }
}
