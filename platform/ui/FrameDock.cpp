// Floating bars, dragging bars between rows and mini frames, and the dock state a frame saves
// to the profile and restores.
#include "platform/sys/Profile.h"
#include "platform/ui/ContextMenuMessages.h"
#include "platform/ui/DockSides.h"
#include "platform/ui/Frame.h"
#include "platform/ui/UiInternal.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace {

// Coordinates from the profile stay where rectangle arithmetic cannot overflow.
constexpr int kCoordLimit = 32000;
// Limits a coordinate to -32000..32000, so 100000 becomes 32000 and -40000 becomes -32000. Both
// LoadState and SetDockState apply it, because a state can also be filled by a caller without
// going through the profile.
int ClampCoord(int v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

// Builds the section name of one bar entry: profile "Main" with index 2 gives "Main-Bar2".
// SaveState and LoadState must use the same form, or saved entries are not found again.
CString BarSection(LPCSTR profile, UINT index)
{
    CString s;
    s.Format("%s-Bar%u", profile, index);
    return s;
}

}  // namespace

// ---- CMiniDockFrameWnd ----

IMPLEMENT_DYNAMIC(CMiniDockFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CWnd)
    ON_WM_CLOSE()
    KANTOREL_WM(WM_NCLBUTTONDOWN, p_->OnNcLButtonDown(static_cast<UINT>(c_.wParam), CPoint(GET_X_LPARAM(c_.lParam), GET_Y_LPARAM(c_.lParam)));)
    // The frame's caption and border stand for its bar: a right click there asks the bar for its
    // context menu, the mouse as it came (screen coordinates).
    KANTOREL_WM(WM_NCRBUTTONUP, if (p_->m_pBar && p_->m_pBar->m_hWnd) p_->m_pBar->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(p_->m_hWnd), c_.lParam);)
END_MESSAGE_MAP()

void CMiniDockFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point)
{
    // Presses off the caption, and bars with no dockable side, keep the window's default handling,
    // so such a bar's frame is still moved in the ordinary way.
    if (nHitTest != HTCAPTION || !m_pBar || !m_pBar->m_hWnd || !m_pBar->m_dwDockStyle) {
        Default();
        return;
    }
    // The frame moves with the mouse: the drop point is its own top-left.
    CRect window;
    GetWindowRect(&window);
    // The second argument is the grip offset from the frame's top-left: a press at (310, 205) on a
    // frame at (300, 200) gives (10, 5).
    m_pBar->BeginDrag(point, CPoint(point.x - window.left, point.y - window.top));
}

// Makes the frame hidden and one pixel in size, titled with the bar's window text. FloatControlBar
// then reparents the bar, calls FitBar for the real size and shows the frame.
BOOL CMiniDockFrameWnd::Create(CFrameWnd* pDockSite, CControlBar* pBar, CPoint point)
{
    m_pDockSite = pDockSite;
    m_pBar = pBar;
    CString title;
    pBar->GetWindowText(title);
    return CreateEx(0, nullptr, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, CRect(point, CSize(1, 1)),
                    pDockSite, 0);
}

void CMiniDockFrameWnd::FitBar(CPoint point)
{
    if (!m_pBar || !m_hWnd)
        return;
    // A bar with neither left nor right alignment counts as horizontal, so m_dwStyle must hold the
    // wanted alignment before this is called.
    const bool horz = (m_pBar->m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) == 0;
    CSize size = m_pBar->CalcFixedLayout(FALSE, horz);
    m_pBar->MoveWindow(0, 0, size.cx, size.cy);
    // The window is the bar's size plus whatever caption and border the frame has, measured on
    // a window large enough that its client area is not cut to nothing.
    MoveWindow(point.x, point.y, size.cx + 100, size.cy + 100);
    CRect window;
    CRect client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Window minus client size is the border. For a 200x26 bar the trial window is 300x126; if its
    // client area measures 294x100, the border takes 6 and 26 and the final window is 206x52.
    MoveWindow(point.x, point.y, size.cx + window.Width() - client.Width(), size.cy + window.Height() - client.Height());
}

void CMiniDockFrameWnd::OnClose()
{
    // Closing hides the bar; the View menu (or ShowControlBar) brings it back here.
    if (m_pDockSite && m_pBar)
        m_pDockSite->ShowControlBar(m_pBar, FALSE);
    else
        ShowWindow(SW_HIDE);
}

// ---- floating ----

CMiniDockFrameWnd* CFrameWnd::MiniFrameOf(const CControlBar* pBar) const
{
    // Finds hidden frames as well, so a result does not mean the bar is floating now; m_bFloating
    // tells that.
    for (const auto& mini : m_miniFrames)
        if (mini->m_pBar == pBar)
            return mini.get();
    return nullptr;
}

// Leaves the bar a child of this frame but in no row; a caller that wants it docked adds it to one
// afterwards. Does nothing for a bar that is not floating.
void CFrameWnd::UnfloatBar(CControlBar* pBar)
{
    if (!pBar->m_bFloating)
        return;
    pBar->m_bFloating = FALSE;
    pBar->SetParent(this);
    if (CMiniDockFrameWnd* mini = MiniFrameOf(pBar); mini && mini->m_hWnd)
        mini->ShowWindow(SW_HIDE);  // kept for the bar's next float
}

// Also serves a bar that already floats: its frame is then just refitted and moved to the new
// point. The steps that can fail come first, so if no mini frame can be made the bar stays where
// it was.
void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle)
{
    if (!pBar || !pBar->m_hWnd || !m_hWnd)
        return;
    CMiniDockFrameWnd* mini = MiniFrameOf(pBar);
    if (!mini) {
        // A frame left behind by a bar that has gone is reused.
        for (auto& m : m_miniFrames)
            if (!m->m_pBar && m->m_hWnd) {
                // Taking over the frame ties it to this bar, so later MiniFrameOf calls find it.
                m->m_pBar = pBar;
                mini = m.get();
                break;
            }
    }
    if (!mini) {
        auto made = std::make_unique<CMiniDockFrameWnd>();
        if (!made->Create(this, pBar, point))
            return;
        // The raw pointer stays valid after the move and when the vector grows, since the vector
        // holds owning pointers and not the frames themselves.
        mini = made.get();
        m_miniFrames.push_back(std::move(made));
    }
    AddControlBar(pBar);
    UndockBar(pBar);
    // Replaces just the alignment bits; a dwStyle without any of them means horizontal. This comes
    // before FitBar, which reads the alignment to choose the shape.
    pBar->m_dwStyle = (pBar->m_dwStyle & ~CBRS_ALIGN_ANY) | (dwStyle & CBRS_ALIGN_ANY ? dwStyle & CBRS_ALIGN_ANY : CBRS_ALIGN_TOP);
    if (!pBar->m_bFloating) {
        pBar->SetParent(mini);
        pBar->SetOwner(this);  // its commands still go to this frame
        pBar->m_bFloating = TRUE;
    }
    // The bar must be inside the mini frame by now, as FitBar places it at (0, 0) relative to its
    // parent.
    mini->FitBar(point);
    mini->ShowWindow(pBar->IsVisible() ? SW_SHOWNOACTIVATE : SW_HIDE);
    RecalcLayout();
}

// Takes a screen point and returns 0 top, 1 bottom, 2 left or 3 right. A point outside the client
// area gives -1, so the bar floats there.
int CFrameWnd::DropSide(CControlBar* pBar, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    CPoint p = point;
    ScreenToClient(&p);
    // The bands just inside the view's edges, where rows sit or would start.
    int side = -1;
    if (client.PtInRect(p)) {
        // Each band also covers everything between the view and that edge, including existing
        // rows. With a view from y 50 to 400, the top band is y below 66 and the bottom band is y
        // from 384 on.
        const bool inBand[4] = {p.y < m_rectView.top + kDockBand, p.y >= m_rectView.bottom - kDockBand,
                                p.x < m_rectView.left + kDockBand, p.x >= m_rectView.right - kDockBand};
        // In a corner two bands overlap and the first allowed side wins: top left gives top, or
        // left if the bar or the frame does not allow top.
        for (int s = 0; s < 4; ++s)
            if (inBand[s] && (pBar->m_dwDockStyle & ui::kDockBarStyles[s]) && (m_dwDockStyle & ui::kDockBarStyles[s])) {
                side = s;
                break;
            }
    }
    return side;
}

void CFrameWnd::DropControlBar(CControlBar* pBar, CPoint point)
{
    if (!pBar || !pBar->m_hWnd || !m_hWnd)
        return;
    const int side = DropSide(pBar, point);
    if (side < 0) {
        // Passing the bar's present alignment keeps a vertical bar vertical when it floats.
        FloatControlBar(pBar, point, pBar->m_dwStyle & CBRS_ALIGN_ANY);
        return;
    }
    // Sides 0 and 1 are top and bottom, so the bar is measured horizontally for them and
    // vertically for left and right.
    CSize size = pBar->CalcFixedLayout(FALSE, side < 2);
    CRect at(point, size);
    DockControlBar(pBar, ui::kDockBarIds[side], &at);
}

// Uses the same DropSide test as DropControlBar, so the outline agrees with the drop; a change to
// one must be made in the other. Nothing is moved here.
CRect CFrameWnd::GetDropRect(CControlBar* pBar, CPoint point)
{
    if (!pBar || !pBar->m_hWnd || !m_hWnd)
        return CRect();
    const int side = DropSide(pBar, point);
    if (side >= 0)
        return CRect(point, pBar->CalcFixedLayout(FALSE, side < 2));
    // Floating: the mini frame the bar has, or the one it would get round its shape.
    if (CMiniDockFrameWnd* mini = MiniFrameOf(pBar); mini && mini->m_hWnd && pBar->m_bFloating) {
        CRect window;
        mini->GetWindowRect(&window);
        return CRect(point, window.Size());
    }
    const bool horz = (pBar->m_dwStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) == 0;
    const CSize size = pBar->CalcFixedLayout(FALSE, horz);
    const display::FrameInsets in = ui::Display()->GetFrameInsets(true);
    // Adds the border to the bar's shape: 200x26 with insets of 3 left, 3 right, 23 top and 3
    // bottom gives 206x52.
    return CRect(point, CSize(size.cx + in.left + in.right, size.cy + in.top + in.bottom));
}

void CFrameWnd::SendToFloatingBars(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The handles are gathered before anything is sent, so a handler that changes m_miniFrames
    // cannot upset the loop over it.
    std::vector<HWND> bars;
    for (const auto& mini : m_miniFrames)
        if (mini->m_pBar && mini->m_pBar->m_bFloating && mini->m_pBar->m_hWnd)
            bars.push_back(mini->m_pBar->m_hWnd);
    // By handle: a handler may take a bar away.
    for (HWND bar : bars)
        if (::IsWindow(bar))
            ::SendMessage(bar, message, wParam, lParam);
}

// ---- dock state ----

void CFrameWnd::GetDockState(CDockState& state) const
{
    state.Clear();
    for (CControlBar* bar : m_bars) {
        if (!bar->m_hWnd)
            continue;
        if (bar->m_bOwnPlacement)
            continue;
        // A bar that is neither floating nor docked keeps the defaults, with dock bar id 0, which
        // SetDockState reads as a bar fixed along an edge.
        CControlBarInfo info;
        info.m_nBarID = static_cast<UINT>(bar->GetDlgCtrlID());
        info.m_bVisible = bar->IsVisible();
        info.m_bFloating = bar->m_bFloating;
        if (bar->m_bFloating) {
            if (CMiniDockFrameWnd* mini = MiniFrameOf(bar); mini && mini->m_hWnd) {
                CRect r;
                mini->GetWindowRect(&r);
                info.m_pointPos = r.TopLeft();
            }
        } else if (int side = ui::DockSideOf(bar->m_nDockBarID); side >= 0) {
            // The row is saved as its index from the outer edge at this moment.
            info.m_nDockBarID = bar->m_nDockBarID;
            info.m_nDockPos = bar->m_nDockPos;
            const auto& rows = m_dockRows[static_cast<size_t>(side)];
            for (size_t i = 0; i < rows.size(); ++i)
                if (std::find(rows[i].bars.begin(), rows[i].bars.end(), bar) != rows[i].bars.end())
                    info.m_nRow = static_cast<int>(i);
        }
        state.m_arrBarInfo.push_back(info);
    }
}

void CFrameWnd::SetDockState(const CDockState& state)
{
    if (!m_hWnd)
        return;
    // The bars named, each once; ids the frame lacks are left out.
    std::vector<std::pair<CControlBar*, const CControlBarInfo*>> named;
    // With duplicate ids the first entry wins. The stored pointers refer into state, which must
    // stay unchanged until this method ends.
    std::set<CControlBar*> seen;
    for (const CControlBarInfo& info : state.m_arrBarInfo) {
        CControlBar* bar = info.m_nBarID ? GetControlBar(info.m_nBarID) : nullptr;
        if (bar && seen.insert(bar).second)
            named.emplace_back(bar, &info);
    }
    for (auto& [bar, info] : named)
        UndockBar(bar);
    // Docked bars row by row from the outer edge, each row's bars by offset.
    std::map<std::tuple<int, int>, std::vector<std::pair<CControlBar*, const CControlBarInfo*>>> rows;
    // All named bars have left their rows by now, so the rows built below do not mix with their
    // old places. Floating bars are placed at once, docked ones collected by side and row.
    for (auto& [bar, info] : named) {
        int side = ui::DockSideOf(info->m_nDockBarID);
        if (info->m_bFloating)
            FloatControlBar(bar, CPoint(ClampCoord(info->m_pointPos.x), ClampCoord(info->m_pointPos.y)),
                            bar->m_dwStyle & CBRS_ALIGN_ANY);
        else if (side >= 0)
            rows[{side, info->m_nRow}].emplace_back(bar, info);
        else
            UnfloatBar(bar);  // a bar fixed along an edge
    }
    // The map runs by side, then row number. The numbers give just the order: saved rows 0 and 3
    // become neighbours, placed after rows still holding bars the state does not name.
    for (auto& [key, bars] : rows) {
        const size_t side = static_cast<size_t>(std::get<0>(key));
        // Bars with equal offsets keep the order they have in the state.
        std::stable_sort(bars.begin(), bars.end(),
                         [](const auto& a, const auto& b) { return a.second->m_nDockPos < b.second->m_nDockPos; });
        auto& sideRows = m_dockRows[side];
        sideRows.emplace_back();
        for (auto& [bar, info] : bars) {
            UnfloatBar(bar);
            AddControlBar(bar);
            bar->m_nDockBarID = ui::kDockBarIds[side];
            bar->m_nDockPos = std::clamp(info->m_nDockPos, 0, kCoordLimit);
            sideRows.back().bars.push_back(bar);
        }
    }
    // Visibility comes after placement, so a hidden bar still gets its row or mini frame and
    // reappears there when shown.
    for (auto& [bar, info] : named)
        ShowControlBar(bar, info->m_bVisible);
    RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCSTR lpszProfileName) const
{
    CDockState state;
    GetDockState(state);
    state.SaveState(lpszProfileName);
}

void CFrameWnd::LoadBarState(LPCSTR lpszProfileName)
{
    CDockState state;
    state.LoadState(lpszProfileName);
    SetDockState(state);
}

void CDockState::SaveState(LPCSTR lpszProfileName) const
{
    // The old count must be read before it is overwritten, as the last loop needs it to find
    // leftover sections: 7 bars before and 5 now means sections 5 and 6 are removed.
    const UINT old = std::min<UINT>(GetProfileInt(lpszProfileName, "Bars", 0), kMaxBars);
    const UINT count = static_cast<UINT>(std::min<size_t>(m_arrBarInfo.size(), kMaxBars));
    WriteProfileInt(lpszProfileName, "Bars", static_cast<int>(count));
    for (UINT i = 0; i < count; ++i) {
        const CControlBarInfo& info = m_arrBarInfo[i];
        CString section = BarSection(lpszProfileName, i);
        // A null entry name removes the whole section, so no stale values remain under the new
        // ones.
        WriteProfileString(section, nullptr, nullptr);
        WriteProfileInt(section, "BarID", static_cast<int>(info.m_nBarID));
        WriteProfileInt(section, "Visible", info.m_bVisible ? 1 : 0);
        WriteProfileInt(section, "Floating", info.m_bFloating ? 1 : 0);
        WriteProfileInt(section, "DockBarID", static_cast<int>(info.m_nDockBarID));
        WriteProfileInt(section, "Row", info.m_nRow);
        WriteProfileInt(section, "DockPos", info.m_nDockPos);
        WriteProfileInt(section, "X", info.m_pointPos.x);
        WriteProfileInt(section, "Y", info.m_pointPos.y);
    }
    // Bars of an earlier, longer save would otherwise come back.
    for (UINT i = count; i < old; ++i)
        WriteProfileString(BarSection(lpszProfileName, i), nullptr, nullptr);
}

void CDockState::LoadState(LPCSTR lpszProfileName)
{
    // Without a saved count the state ends up empty, and SetDockState then leaves the bars where
    // they are.
    Clear();
    const UINT count = std::min<UINT>(GetProfileInt(lpszProfileName, "Bars", 0), kMaxBars);
    for (UINT i = 0; i < count; ++i) {
        CString section = BarSection(lpszProfileName, i);
        CControlBarInfo info;
        info.m_nBarID = GetProfileInt(section, "BarID", 0);
        // A missing section or id reads as 0 and is skipped, so the state may hold fewer entries
        // than the saved count.
        if (info.m_nBarID == 0)
            continue;
        info.m_bVisible = GetProfileInt(section, "Visible", 1) != 0;
        info.m_bFloating = GetProfileInt(section, "Floating", 0) != 0;
        info.m_nDockBarID = GetProfileInt(section, "DockBarID", 0);
        // An id that is no dock side becomes 0, the value for a bar that is not docked.
        if (ui::DockSideOf(info.m_nDockBarID) < 0)
            info.m_nDockBarID = 0;
        info.m_nRow = std::clamp(static_cast<int>(GetProfileInt(section, "Row", 0)), 0, static_cast<int>(kMaxBars));
        info.m_nDockPos = std::clamp(static_cast<int>(GetProfileInt(section, "DockPos", 0)), 0, kCoordLimit);
        // The cast back to int restores negative positions, which are valid on a screen left of or
        // above the main one.
        info.m_pointPos.x = ClampCoord(static_cast<int>(GetProfileInt(section, "X", 0)));
        info.m_pointPos.y = ClampCoord(static_cast<int>(GetProfileInt(section, "Y", 0)));
        m_arrBarInfo.push_back(info);
    }
}
