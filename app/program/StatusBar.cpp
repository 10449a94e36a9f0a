/*
 * Draws the icon panes of the status bar and turns clicks on its panes into commands or the zoom
 * menu. The pictures follow m_states, which hovering, the current mode and the disabled flags all
 * influence. UpdateModePanes settles which of them wins: hovering and enabling end in a call to
 * it, and a newly set mode shows only after it has run. Setup addresses panes by index, so the
 * indicators must exist before it, and the tips it makes are placed again after each resize.
 */
#include "app/program/StatusBar.h"

#include "app/program/Kantorel4App.h"
#include "platform/core/MessageBox.h"
#include "platform/core/StringTable.h"
#include "platform/resource/ResourceSet.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinThread.h"
#include "res/strings/StringIds.h"

IMPLEMENT_DYNAMIC(CKRStatusBar, CStatusBar)

BEGIN_MESSAGE_MAP(CKRStatusBar, CStatusBar)
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_SETCURSOR()
    ON_WM_SIZE()
END_MESSAGE_MAP()

const UINT CKRStatusBar::kIndicators[11] = {
    0, ID_INDICATOR_PART, ID_INDICATOR_PAGE, ID_INDICATOR_POSITION, ID_INDICATOR_PAGE_SIZE,
    ID_INDICATOR_MODE_FIRST, ID_INDICATOR_MODE_FIRST + 1, ID_INDICATOR_MODE_FIRST + 2, ID_INDICATOR_MODE_FIRST + 3,
    ID_INDICATOR_MODE_FIRST + 4, ID_INDICATOR_ZOOM};

namespace {

constexpr int kIconWidth = 30;
constexpr int kIconHeight = 20;

}  // namespace

CKRStatusBar::CKRStatusBar()
{
    for (int state = 0; state < 4; ++state)
        for (int slot = 0; slot < kSlots; ++slot) {
            // Icon ids run in blocks of four per slot, one per state: slot 2 hovered is 40900 + 4
            // * 2 + 1 = 40909. An image that isn't found leaves its bitmap empty, and
            // DrawPaneExtra then paints nothing.
            const CImageResource* image =
                CResourceSet::Instance().FindImage(ImageKind::Icon, kStatusIconFirst + static_cast<UINT>(4 * slot + state));
            if (image && !image->path.empty())
                m_icons[static_cast<size_t>(state)][static_cast<size_t>(slot)].LoadPng(image->path);
        }
}

CKRStatusBar::~CKRStatusBar()
{
    if (m_tips && m_tips->m_hWnd)
        m_tips->DestroyWindow();
}

void CKRStatusBar::Setup()
{
    UpdateModePanes();
    for (int slot = 0; slot < kSlots; ++slot) {
        // The disabled bit is carried over because PaneHit and HoverAt read it from the pane
        // style; the other style bits are replaced.
        SetPaneStyle(kFirstModePane + slot, SBPS_NOBORDERS | (GetPaneStyle(kFirstModePane + slot) & SBPS_DISABLED));
        SetPaneWidth(kFirstModePane + slot, kIconWidth);
    }
    SetMinHeight(22);
    // The tips are made once, so a second Setup only restyles and places them. m_tips is set after
    // Create succeeds, so a failed attempt leaves it null and can be repeated.
    if (!m_tips && m_hWnd) {
        auto tips = std::make_unique<CToolTipCtrl>();
        if (tips->Create(this, TTS_ALWAYSTIP)) {
            for (int slot = 0; slot < kSlots; ++slot) {
                // A tool per icon pane (its id is slot + 1), found by the tip under the pointer.
                CString text = GetSlotTip(slot);
                TOOLINFO ti;
                ti.uFlags = TTF_SUBCLASS;
                ti.hwnd = m_hWnd;
                ti.uId = static_cast<UINT_PTR>(slot + 1);
                ti.lpszText = const_cast<LPSTR>(static_cast<LPCSTR>(text));
                tips->SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
            }
            m_tips = std::move(tips);
        }
    }
    PlaceTips();
}

void CKRStatusBar::PlaceTips()
{
    if (!m_tips || !m_hWnd)
        return;
    for (int slot = 0; slot < kSlots; ++slot) {
        // Tips are tied to rectangles, not panes, so they would stay at the old places after a
        // resize without this pass.
        CRect r;
        GetItemRect(kFirstModePane + slot, &r);
        m_tips->SetToolRect(this, static_cast<UINT_PTR>(slot + 1), &r);
    }
}

void CKRStatusBar::OnSize(UINT nType, int cx, int cy)
{
    CStatusBar::OnSize(nType, cx, cy);
    PlaceTips();
}

CString CKRStatusBar::GetSlotTip(int slot) const
{
    CString tip;
    if (slot >= 0 && slot < kSlots)
        AfxLoadString(kSlotTips[slot], tip);
    return tip;
}

void CKRStatusBar::UpdateModePanes()
{
    // The three passes are ordered. Slots no longer disabled become Normal first, then the current
    // mode overrides Normal and Hover, and Disabled is written last so that it beats everything.
    for (size_t i = 0; i < kSlots; ++i)
        if (!m_disabled[i] && m_states[i] == Disabled)
            m_states[i] = Normal;
    for (size_t i = 0; i < kSlots; ++i) {
        // Mode 2 makes slot 3 current. Slot 0 belongs to no mode, and a mode outside 0 to 3, such
        // as the initial 5, leaves no slot current.
        const bool current = i >= 1 && m_nMode >= 0 && m_nMode <= 3 && static_cast<int>(i) == m_nMode + 1;
        if (current)
            m_states[i] = Current;
        else if (m_states[i] == Current)
            m_states[i] = Normal;
    }
    for (size_t i = 0; i < kSlots; ++i)
        if (m_disabled[i])
            m_states[i] = Disabled;
    if (m_hWnd)
        Invalidate(FALSE);
}

void CKRStatusBar::SetModePanesEnabled(const std::array<bool, kSlots>& enabled)
{
    for (size_t i = 0; i < kSlots; ++i) m_disabled[i] = !enabled[i];
    UpdateModePanes();
}

void CKRStatusBar::DrawPaneExtra(CDC& dc, int nIndex, const CRect& rect)
{
    const int slot = nIndex - kFirstModePane;
    if (slot < 0 || slot >= kSlots)
        return;
    const CBitmap& icon = GetIcon(m_states[static_cast<size_t>(slot)], slot);
    if (!icon.GetSafeHandle())
        return;
    CDC mem;
    mem.CreateCompatibleDC(&dc);
    // The cast only satisfies SelectObject; the icon is read, not drawn on. It is selected out
    // again below, before the memory DC goes away.
    CBitmap* old = mem.SelectObject(const_cast<CBitmap*>(&icon));
    const int x = rect.left + (rect.Width() - kIconWidth) / 2;
    const int y = rect.top + (rect.Height() - kIconHeight) / 2;
    // Magenta pixels of the icon are left out, so the pane's background shows through.
    dc.TransparentBlt(x, y, kIconWidth, kIconHeight, &mem, 0, 0, kIconWidth, kIconHeight, RGB(255, 0, 255));
    mem.SelectObject(old);
}

bool CKRStatusBar::PaneHit(int index, CPoint point) const
{
    if (GetPaneStyle(index) & SBPS_DISABLED)
        return false;
    CRect r;
    GetItemRect(index, &r);
    return r.PtInRect(point) != FALSE;
}

void CKRStatusBar::HoverAt(CPoint point)
{
    for (int slot = 0; slot < kSlots; ++slot) {
        if (GetPaneStyle(kFirstModePane + slot) & SBPS_DISABLED)
            continue;
        CRect r;
        GetItemRect(kFirstModePane + slot, &r);
        // This overwrites Current as well; the UpdateModePanes call after the loop puts it back,
        // so the current slot never looks hovered.
        m_states[static_cast<size_t>(slot)] = r.PtInRect(point) ? Hover : Normal;
    }
    UpdateModePanes();
}

void CKRStatusBar::OnMouseMove(UINT nFlags, CPoint point)
{
    HoverAt(point);
    CStatusBar::OnMouseMove(nFlags, point);
}

// A point outside the client area hits no pane, so the hovered slot falls back to Normal or
// Current.
void CKRStatusBar::OnMouseLeave() { HoverAt(CPoint(-1, -1)); }

BOOL CKRStatusBar::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // A leave request is used up once WM_MOUSELEAVE arrives, so it is renewed with each cursor
    // message; otherwise an icon could stay hovered after the pointer has left.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = m_hWnd;
    ::TrackMouseEvent(&track);
    return CStatusBar::OnSetCursor(pWnd, nHitTest, message);
}

void CKRStatusBar::PostCommand(UINT command)
{
    if (CFrameWnd* frame = GetDockingFrame())
        frame->PostMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

LRESULT CKRStatusBar::SendCommand(UINT command)
{
    CWnd* main = AfxGetMainWnd();
    return main && main->m_hWnd ? main->SendMessage(WM_COMMAND, MAKEWPARAM(command, 0), 0) : 0;
}

void CKRStatusBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    const struct {
        int pane;
        DWORD field;
    } gotos[] = {{kPartPane, 0x100}, {kPagePane, 0x200}, {kPositionPane, 0x300}};
    for (const auto& g : gotos) {
        if (!PaneHit(g.pane, point))
            continue;
        // The old field is cleared first: setting 0x200 over a leftover 0x100 would give 0x300,
        // the position field. The flags are written before ID_GOTO is posted, so its handler finds
        // them ready.
        if (CKantorel4App* app = GetKantorelApp())
            app->m_dwFlags = (app->m_dwFlags & ~APPFLAG_GOTO_FIELD) | g.field;
        PostCommand(ID_GOTO);
        return;
    }
    if (PaneHit(kPageSizePane, point)) {
        // Sent rather than posted because the answer is needed: 0, which SendCommand also gives
        // without a main window, leads to the image information instead.
        if (SendCommand(ID_MODIFY_PAGE_STRUCTURE) == 0)
            PostCommand(ID_SHOW_IMAGE_INFORMATION);
        return;
    }
    for (int slot : {0, 4, 2, 1, 3}) {
        if (m_disabled[static_cast<size_t>(slot)] || !PaneHit(kFirstModePane + slot, point))
            continue;
        PostCommand(kSlotCommands[slot]);
        return;
    }
    if (PaneHit(kZoomPane, point)) {
        ShowZoomMenu(point);
        return;
    }
    CStatusBar::OnLButtonDown(nFlags, point);
}

void CKRStatusBar::ShowZoomMenu(CPoint point)
{
    CMenu menu;
    CMenu* popup = menu.LoadMenu(IDR_ZOOM_MENU) ? CKantorel4App::FindMenuWithCommand(&menu, ID_ZOOM_FIRST_STEP) : nullptr;
    bool shown = false;
    if (popup) {
        // The popup is tracked with this bar as owner, so the main window gets the init message by
        // hand to prepare the items.
        if (CWnd* main = AfxGetMainWnd())
            main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), 0);
        CPoint screen = point;
        ClientToScreen(&screen);
        shown = popup->TrackPopupMenu(TPM_LEFTALIGN, screen.x, screen.y, this) != FALSE;
    }
    // Reached when the menu resource fails to load, when it has no popup with the zoom command, or
    // when tracking returns FALSE.
    if (!shown)
        AfxMessageBox(IDS_CANT_FIND_MENU, MB_OK | MB_ICONWARNING);
}
