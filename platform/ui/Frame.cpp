/*
 * Runs the frame windows of an MFC-style UI: a main frame, an MDI main frame and its children,
 * plus a small in-process version of the file-drop handles. Creation goes from LoadFrame through
 * OnCreate to OnCreateClient, and layout then hands the client area to the menu bar, the bars and
 * finally the view through LayoutClient. Commands travel from the active child to its view, then
 * outward to the frame, the application and the document manager. Frames and views delete
 * themselves with their windows, so MDI links are held as window handles and looked up at each
 * use.
 */
#include "platform/ui/Frame.h"

#include "platform/core/StringTable.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/ChooseListDialog.h"
#include "platform/ui/DockSides.h"
#include "platform/ui/UiInternal.h"
#include "platform/ui/WinThread.h"

#include <algorithm>
#include <map>

namespace {

// The view in the frame's pane: the child with the pane id, or the first pane of the splitter
// that has that id.
CView* FirstPaneView(CWnd* frame)
{
    CWnd* pane = frame->GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
    if (auto* view = DYNAMIC_DOWNCAST(CView, pane))
        return view;
    return pane ? DYNAMIC_DOWNCAST(CView, pane->GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST))) : nullptr;
}

// Drop lists in flight: made by the sender of WM_DROPFILES, freed by DragFinish.
struct DropList {
    std::vector<CString> paths;
};
// One map for each thread, so a handle made on one thread is unknown on another. The handle is
// only a lookup key here and is not followed as a pointer.
std::map<HDROP, std::unique_ptr<DropList>>& Drops()
{
    static thread_local std::map<HDROP, std::unique_ptr<DropList>> drops;
    return drops;
}

// Gives an empty rectangle when the handle has no window object, so callers can compute sizes from
// it without a check of their own.
void ClientOf(HWND hwnd, CRect* rect)
{
    if (CWnd* w = CWnd::FromHandle(hwnd))
        w->GetClientRect(rect);
    else
        rect->SetRectEmpty();
}

const char* const kMdiClientClass = "MDIClient";

// The MDI client destroys the child a WM_MDIDESTROY names.
LRESULT MdiClientProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MDIDESTROY) {
        auto child = reinterpret_cast<HWND>(wParam);
        // The handle may be stale or name a window elsewhere, so only a live direct child of this
        // client is destroyed. The message counts as handled either way.
        if (::IsWindow(child) && ::GetParent(child) == hWnd)
            ::DestroyWindow(child);
        return 0;
    }
    return ::DefWindowProc(hWnd, message, wParam, lParam);
}

void RegisterMdiClientClass()
{
    // Set only when registration succeeds, so a failed attempt is repeated when the next MDI frame
    // is created.
    static bool done = false;
    if (done)
        return;
    WNDCLASS wc;
    wc.lpszClassName = kMdiClientClass;
    wc.lpfnWndProc = &MdiClientProc;
    wc.background = GetSysColor(COLOR_APPWORKSPACE);
    done = AfxRegisterClass(&wc) != FALSE;
}

}  // namespace

// Copies the paths into a new list and returns its address as the handle. The list stays in this
// thread's map until DragFinish, so the receiver of the handle has to call that once.
HDROP AfxMakeDropFiles(const std::vector<CString>& paths)
{
    auto list = std::make_unique<DropList>();
    list->paths = paths;
    // Taken before the move: list is null afterwards, while the object keeps its address because
    // only its ownership changes hands.
    auto h = reinterpret_cast<HDROP>(list.get());
    Drops()[h] = std::move(list);
    return h;
}

// With index 0xFFFFFFFF it returns the number of paths, otherwise the length of one path without
// the closing zero. An unknown handle or an index past the end gives 0.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch)
{
    auto it = Drops().find(hDrop);
    if (it == Drops().end())
        return 0;
    const auto& paths = it->second->paths;
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(paths.size());
    if (iFile >= paths.size())
        return 0;
    const CString& p = paths[iFile];
    if (lpszFile && cch > 0) {
        // Room for the closing zero comes out of cch, and the return value is still the full
        // length. A path of 10 characters with cch 5 stores 4 characters and a zero and returns
        // 10.
        UINT n = std::min<UINT>(cch - 1, static_cast<UINT>(p.GetLength()));
        std::copy_n(p.GetString(), n, lpszFile);
        lpszFile[n] = 0;
    }
    return static_cast<UINT>(p.GetLength());
}

void DragFinish(HDROP hDrop) { Drops().erase(hDrop); }

// ---- CFrameWnd ----

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_WM_CLOSE()
    ON_WM_SIZE()
    ON_WM_SETFOCUS()
    ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopup)
    ON_MESSAGE(WM_MENUSELECT, OnMenuSelect)
    ON_MESSAGE(WM_EXITMENULOOP, OnExitMenuLoop)
    ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
    ON_MESSAGE(WM_DROPFILES, OnDropFiles)
    ON_COMMAND_EX_RANGE(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, OnBarCheck)
    ON_UPDATE_COMMAND_UI_RANGE(AFX_IDW_CONTROLBAR_FIRST, AFX_IDW_CONTROLBAR_LAST, OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI_RANGE(ID_INDICATOR_CAPS, ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;

// The low bit of GetKeyState is the toggle state of a lock key, not whether it is held down. An id
// in the mapped range other than CAPS and NUM is treated as scroll lock.
void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    UINT vk = pCmdUI->m_nID == ID_INDICATOR_CAPS ? VK_CAPITAL : pCmdUI->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK : VK_SCROLL;
    pCmdUI->Enable((GetKeyState(static_cast<int>(vk)) & 1) != 0);
}

BOOL CFrameWnd::OnEraseBkgnd(CDC* pDC)
{
    // What the bars and the view leave uncovered (the rest of a bar row).
    CRect client;
    GetClientRect(&client);
    pDC->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    // TRUE tells the window system that the background is done, so it does not erase it again.
    return TRUE;
}

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    // Only a default: a class name chosen by the caller or a derived frame is kept.
    if (!cs.lpszClass)
        cs.lpszClass = "AfxFrameOrView";
    return CWnd::PreCreateWindow(cs);
}

// The frame owns itself. It has to be created with new, and no pointer to it may be used once its
// window has been destroyed.
void CFrameWnd::PostNcDestroy() { delete this; }

// One resource id serves the title string, the menu and the accelerators. The menu has to be
// loaded before CreateEx, because OnCreate runs inside that call and builds the menu bar from
// m_hMenuDefault.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    CString docString;
    AfxLoadString(nIDResource, docString);
    // The string resource holds several fields split by newlines, and the first one is the title.
    // A string without a newline is used whole, and an empty title falls back to the
    // application's.
    int nl = docString.Find('\n');
    m_strTitle = nl >= 0 ? docString.Left(nl) : docString;
    if (m_strTitle.IsEmpty())
        m_strTitle = LoadStringText(AFX_IDS_APP_TITLE);
    if (!m_menuDefault.m_hMenu && m_menuDefault.LoadMenu(nIDResource))
        m_hMenuDefault = m_menuDefault.m_hMenu;
    m_hAccelTable = LoadAccelerators(nIDResource);
    // FWS_ADDTOTITLE is a flag of the framework and not a window style, so it must not reach
    // CreateEx.
    DWORD style = dwDefaultStyle & ~FWS_ADDTOTITLE;
    CRect work;
    SystemParametersInfoWorkArea(&work);
    // Offset by 20 from the corner of the work area and three quarters of its size. A work area of
    // 1600 by 1200 at 0,0 gives a frame at 20,20 that is 1200 wide and 900 high.
    CRect rect(work.left + 20, work.top + 20, work.left + 20 + work.Width() * 3 / 4, work.top + 20 + work.Height() * 3 / 4);
    return CreateEx(0, nullptr, m_strTitle, style, rect, pParentWnd, 0, pContext);
}

// The menu bar and the client content are made first so that the layout at the end finds both.
// Returning -1 makes the window creation fail.
int CFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    auto* context = lpcs ? static_cast<CCreateContext*>(lpcs->lpCreateParams) : nullptr;
    // Child frames get no menu bar of their own; an MDI child's menu is shown in the main frame's
    // bar by MDIActivate.
    if (!(GetStyle() & WS_CHILD) && m_hMenuDefault)
        m_wndMenuBar.Create(this, m_hMenuDefault);
    if (!OnCreateClient(lpcs, context))
        return -1;
    RecalcLayout();
    return 0;
}

// A missing context or view class is not an error: the frame is then created without a view.
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    return !pContext || !pContext->m_pNewViewClass || CreateView(pContext);
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    // The unique_ptr frees the object if it turns out not to be a window. After the release below,
    // the view's own window decides its lifetime.
    std::unique_ptr<CObject> object = pContext->m_pNewViewClass->Create();
    auto* view = DYNAMIC_DOWNCAST(CWnd, object.get());
    if (!view)
        return nullptr;
    object.release();  // a view deletes itself when its window goes
    ui::CreationWatch watch(view);
    if (!view->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, nID, pContext)) {
        // If a window was made and creation failed later, the view has already deleted itself
        // along with it, and a second delete would corrupt the heap. Only a view that never had a
        // window is still ours to free.
        if (!watch.MadeWindow())
            delete view;
        return nullptr;
    }
    return view;
}

// WM_DESTROY reaches a parent before its children, so the view, the bars and their windows still
// exist here. An open menu is ended first, since its tracking depends on the menu bar that is
// about to go.
void CFrameWnd::OnDestroy()
{
    if (m_wndMenuBar.m_hWnd && AfxGetTrackedPopup())
        AfxEndMenuTracking();
    // Cleared before the view's window goes, so that later command routing and focus changes do
    // not reach a deleted view.
    m_pViewActive = nullptr;
    // Floating bars go with their mini frames while the frame still knows them.
    for (auto& mini : m_miniFrames)
        if (mini->m_hWnd)
            mini->DestroyWindow();
    // Only the application's main window ends the message loop; closing another frame leaves the
    // program running.
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    Default();
}

// A main window closes the documents and then itself. Another frame asks its document first, and
// either closes the whole document, when this is its last frame, or just this window. A refusal to
// save or close leaves everything open.
void CFrameWnd::OnClose()
{
    CWinApp* app = AfxGetApp();
    if ((app && app->m_pMainWnd == this) || IsKindOf(RUNTIME_CLASS(CMDIFrameWnd))) {
        // The main window: every document is asked, then closed, then the window goes.
        if (CDocManager* manager = AfxGetDocManager()) {
            if (!manager->SaveAllModified())
                return;
            manager->CloseAllDocuments(FALSE);
        }
        DestroyWindow();
        return;
    }
    if (CDocument* doc = GetActiveDocument()) {
        if (!doc->CanCloseFrame(this))
            return;
        // A document that deletes itself must not outlive its last frame. With two frames open,
        // the first close falls through to DestroyWindow and the document stays.
        if (doc->GetFrames().size() == 1 && doc->m_bAutoDelete) {
            doc->OnCloseDocument();  // destroys this frame
            // The frame has been deleted by now, so no member may be touched after that call.
            return;
        }
    }
    DestroyWindow();
}

void CFrameWnd::OnSize(UINT, int, int) { RecalcLayout(); }

void CFrameWnd::OnSetFocus(CWnd*)
{
    if (m_pViewActive && ::IsWindow(m_pViewActive->m_hWnd))
        m_pViewActive->SetFocus();
}

CView* CFrameWnd::GetActiveView() const { return m_pViewActive; }

// Makes pViewNew the active view, or leaves none when it is null. With bNotify FALSE only the
// pointer changes and neither view hears of it.
void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* old = m_pViewActive;
    if (old == pViewNew)
        return;
    // Stored before the notifications, so a handler that asks for the active view already gets the
    // new one. The old view is told first, then the new one.
    m_pViewActive = pViewNew;
    if (!bNotify)
        return;
    if (old && ::IsWindow(old->m_hWnd))
        old->OnActivateView(FALSE, pViewNew, old);
    if (pViewNew)
        pViewNew->OnActivateView(TRUE, pViewNew, old);
}

// Before a view has been activated, or after the active one was cleared, the view in the pane
// stands in, so a frame with content still finds its document.
CDocument* CFrameWnd::GetActiveDocument()
{
    CView* v = GetActiveView();
    if (!v)
        v = FirstPaneView(this);
    return v ? v->GetDocument() : nullptr;
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    // No notification here: the view has not had its OnInitialUpdate yet, which comes next.
    if (CView* view = FirstPaneView(this))
        SetActiveView(view, FALSE);
    if (pDoc)
        for (CView* v : std::vector<CView*>(pDoc->GetViews()))
            if (v->GetParentFrame() == this)
                v->OnInitialUpdate();
    if (bMakeVisible)
        ActivateFrame();
    if (pDoc)
        pDoc->UpdateFrameCounts();
    else
        OnUpdateFrameTitle(TRUE);
    RecalcLayout();
}

// A negative nCmdShow, as callers pass for the default, means SW_SHOW.
void CFrameWnd::ActivateFrame(int nCmdShow)
{
    ShowWindow(nCmdShow < 0 ? SW_SHOW : nCmdShow);
    BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    if (bAddToTitle && doc) {
        CString docTitle = doc->GetTitle();
        // The number is added only when m_nWindow is positive. A document "Plan" in window 2 of a
        // frame titled "Editor" reads "Plan:2 - Editor".
        if (m_nWindow > 0) {
            CString n;
            n.Format(":%d", m_nWindow);
            docTitle += n;
        }
        title = docTitle + " - " + m_strTitle;
    }
    SetWindowText(title);
}

// ---- layout and bars ----

void CFrameWnd::AddControlBar(CControlBar* pBar)
{
    // A bar is listed once however often it is docked or added, so the layout does not give it
    // space twice.
    if (std::find(m_bars.begin(), m_bars.end(), pBar) == m_bars.end())
        m_bars.push_back(pBar);
}

// Takes the bar out of the dock rows, its mini frame and the bar list, so that none of them points
// to it when its owner deletes it. The mini frame is only hidden, not destroyed.
void CFrameWnd::RemoveControlBar(CControlBar* pBar)
{
    UndockBar(pBar);
    if (CMiniDockFrameWnd* mini = MiniFrameOf(pBar)) {
        mini->m_pBar = nullptr;
        if (mini->m_hWnd)
            mini->ShowWindow(SW_HIDE);
    }
    pBar->m_bFloating = FALSE;
    std::erase(m_bars, pBar);
}

// Searches the rows on the four sides, as the caller need not know where the bar is. Rows left
// empty are removed, and an id of 0 marks the bar as undocked for RecalcLayout. No layout is done
// here; the caller has to see to that.
void CFrameWnd::UndockBar(CControlBar* pBar)
{
    for (auto& rows : m_dockRows) {
        for (auto& row : rows)
            std::erase(row.bars, pBar);
        std::erase_if(rows, [](const DockRow& r) { return r.bars.empty(); });
    }
    pBar->m_nDockBarID = 0;
}

// Moves the bar to one side of the frame. A screen rectangle picks the row and the place in it;
// without one the bar gets a new row of its own, nearest to the view. The sides are numbered 0
// top, 1 bottom, 2 left, 3 right.
void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect)
{
    if (!pBar)
        return;
    int side = ui::DockSideOf(nDockBarID);
    if (side < 0) {
        // No known side was asked for, so the first one that both the bar and the frame allow is
        // taken, and the top if there is none.
        for (int s = 0; s < 4; ++s)
            if ((pBar->m_dwDockStyle & ui::kDockBarStyles[s]) && (m_dwDockStyle & ui::kDockBarStyles[s])) {
                side = s;
                break;
            }
        if (side < 0)
            side = 0;
    }
    AddControlBar(pBar);
    UnfloatBar(pBar);
    // Has to come before the new id is stored, because it resets that id to 0, and before a row is
    // picked, because it may erase rows and so invalidate pointers to them. It also keeps the bar
    // from standing in two rows.
    UndockBar(pBar);
    pBar->m_nDockBarID = ui::kDockBarIds[side];
    auto& rows = m_dockRows[static_cast<size_t>(side)];
    bool horz = side < 2;
    DockRow* row = nullptr;
    pBar->m_nDockPos = 0;
    if (lpRect) {
        CRect r(*lpRect);
        ScreenToClient(&r);
        int across = horz ? r.top : r.left;  // which row
        int along = horz ? r.left : r.top;   // where in it
        for (auto& candidate : rows) {
            int lo = horz ? candidate.rect.top : candidate.rect.left;
            int hi = horz ? candidate.rect.bottom : candidate.rect.right;
            // Half-open, so a point on the border of two rows belongs to just one of them. The
            // rectangles are those of the last RecalcLayout.
            if (across >= lo && across < hi) {
                row = &candidate;
                break;
            }
        }
        pBar->m_nDockPos = std::max(0, along - (horz ? m_rectView.left : m_rectView.top));
        if (!row) {
            // A new row where the rectangle lies: before the first row further from the edge.
            size_t at = rows.size();
            for (size_t i = 0; i < rows.size(); ++i) {
                int lo = horz ? rows[i].rect.top : rows[i].rect.left;
                // Rows are stored from the frame's edge inward. At the top and left their
                // coordinates grow with the index, at the bottom and right they shrink, so the
                // test flips. With bottom rows starting at 500 and 474, a point at 530 gives index
                // 0, a new outermost row.
                bool further = (side == 0 || side == 2) ? lo > across : lo < across;
                if (further) {
                    at = i;
                    break;
                }
            }
            // Inserting may move the other rows in memory, so the row pointer is taken only
            // afterwards.
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), DockRow());
            row = &rows[at];
        }
    } else {
        rows.emplace_back();
        row = &rows.back();
    }
    // Keeps the row sorted by position, which the layout relies on. A bar at 40 joining bars at 0,
    // 40 and 90 goes after the equal one and before 90.
    auto pos = std::find_if(row->bars.begin(), row->bars.end(),
                            [&](CControlBar* b) { return b->m_nDockPos > pBar->m_nDockPos; });
    row->bars.insert(pos, pBar);
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar || !pBar->m_hWnd)
        return;
    // Shown without activation, so the focus stays in the view the user is working in.
    pBar->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    // A floating bar shows and hides with its mini frame.
    if (CMiniDockFrameWnd* mini = pBar->m_bFloating ? MiniFrameOf(pBar) : nullptr; mini && mini->m_hWnd)
        mini->ShowWindow(bShow ? SW_SHOWNOACTIVATE : SW_HIDE);
    // Hidden bars take no space, so the view has to grow or shrink with each change.
    RecalcLayout();
}

CControlBar* CFrameWnd::GetControlBar(UINT nID)
{
    for (CControlBar* b : m_bars)
        if (b->m_hWnd && static_cast<UINT>(b->GetDlgCtrlID()) == nID)
            return b;
    return nullptr;
}

BOOL CFrameWnd::OnBarCheck(UINT nID)
{
    CControlBar* bar = GetControlBar(nID);
    // FALSE reports the command as not handled, so an id with no bar behind it can go on to the
    // next handler.
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsVisible());
    return TRUE;
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* bar = GetControlBar(pCmdUI->m_nID);
    if (!bar) {
        pCmdUI->ContinueRouting();
        return;
    }
    pCmdUI->SetCheck(bar->IsVisible() ? 1 : 0);
}

// Starts with the whole client area and cuts a strip off it for the menu bar, the undocked bars
// and the docked rows in turn. What remains goes to LayoutClient, so an earlier strip always lies
// outside a later one.
void CFrameWnd::RecalcLayout(BOOL)
{
    if (!m_hWnd)
        return;
    CRect area;
    GetClientRect(&area);
    if (m_wndMenuBar.m_hWnd) {
        int h = m_wndMenuBar.GetHeight();
        m_wndMenuBar.MoveWindow(area.left, area.top, area.Width(), h);
        area.top += h;
    }
    // Bars that are not docked: along their edge, outermost first.
    for (CControlBar* bar : m_bars) {
        // Docked bars are placed with their rows below, floating ones live in their mini frames,
        // and hidden ones take no room.
        if (bar->m_nDockBarID || bar->m_bFloating || !bar->IsVisible())
            continue;
        DWORD align = bar->m_dwStyle & CBRS_ALIGN_ANY;
        // A bar with no alignment is laid out as a horizontal one and lands at the bottom, through
        // the last branch below.
        bool horz = align == CBRS_ALIGN_TOP || align == CBRS_ALIGN_BOTTOM || align == 0;
        CSize size = bar->CalcFixedLayout(TRUE, horz);
        CRect r;
        if (align == CBRS_ALIGN_TOP) {
            r.SetRect(area.left, area.top, area.right, area.top + size.cy);
            area.top = r.bottom;
        } else if (align == CBRS_ALIGN_LEFT) {
            r.SetRect(area.left, area.top, area.left + size.cx, area.bottom);
            area.left = r.right;
        } else if (align == CBRS_ALIGN_RIGHT) {
            r.SetRect(area.right - size.cx, area.top, area.right, area.bottom);
            area.right = r.left;
        } else {
            r.SetRect(area.left, area.bottom - size.cy, area.right, area.bottom);
            area.bottom = r.top;
        }
        bar->MoveWindow(&r);
    }
    // Docked rows: top and bottom span the width, left and right what is left between them.
    for (int side = 0; side < 4; ++side) {
        bool horz = side < 2;
        for (DockRow& row : m_dockRows[static_cast<size_t>(side)]) {
            // A row is as thick as its thickest visible bar. When its bars are hidden this stays
            // 0: the row takes no space and its empty rectangle matches no point in
            // DockControlBar, but the row itself is kept for when they return.
            int thickness = 0;
            for (CControlBar* bar : row.bars)
                if (bar->IsVisible()) {
                    CSize s = bar->CalcFixedLayout(FALSE, horz);
                    thickness = std::max(thickness, horz ? s.cy : s.cx);
                }
            int start = horz ? area.left : area.top;
            int lineTop = 0;
            switch (side) {
            case 0: lineTop = area.top; area.top += thickness; break;
            case 1: lineTop = area.bottom - thickness; area.bottom -= thickness; break;
            case 2: lineTop = area.left; area.left += thickness; break;
            default: lineTop = area.right - thickness; area.right -= thickness; break;
            }
            // Stored in client coordinates for DockControlBar, which finds the row under a dropped
            // bar with it.
            row.rect = horz ? CRect(area.left, lineTop, area.right, lineTop + thickness)
                            : CRect(lineTop, area.top, lineTop + thickness, area.bottom);
            int next = start;
            for (CControlBar* bar : row.bars) {
                if (!bar->IsVisible())
                    continue;
                CSize s = bar->CalcFixedLayout(FALSE, horz);
                // A bar stands at its wished position unless the one before it reaches further.
                // Bars 100 wide with positions 0, 60 and 250 are placed at 0, 100 and 250 from the
                // start. The wish itself is not changed, so the second returns to 60 once the
                // first is hidden.
                int at = std::max(next, start + bar->m_nDockPos);
                CRect r = horz ? CRect(at, lineTop, at + s.cx, lineTop + s.cy) : CRect(lineTop, at, lineTop + s.cx, at + s.cy);
                bar->MoveWindow(&r);
                next = at + (horz ? s.cx : s.cy);
            }
        }
    }
    // Stored before LayoutClient, which derived frames replace to place an MDI client or to leave
    // room for a caption.
    m_rectView = area;
    LayoutClient(area);
}

void CFrameWnd::LayoutClient(const CRect& rect)
{
    if (CWnd* view = GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST)))
        view->MoveWindow(&rect);
}

void CFrameWnd::SetMenuBarMenu(HMENU hMenu)
{
    // Setting the same menu again is skipped, which spares a rebuild when switching between
    // children that share a menu.
    if (m_wndMenuBar.m_hWnd && m_wndMenuBar.GetMenuHandle() != hMenu)
        m_wndMenuBar.SetMenu(hMenu);
}

// ---- status text ----

CFrameWnd* CFrameWnd::GetTopLevelFrame()
{
    CFrameWnd* frame = this;
    // Does not stop at the first frame found but keeps the last one on the way up, so an MDI child
    // yields its main frame.
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (auto* f = DYNAMIC_DOWNCAST(CFrameWnd, p))
            frame = f;
    return frame;
}

CStatusBar* CFrameWnd::GetStatusBar()
{
    // Looks in the outermost frame, so messages from an MDI child appear in the main window. Null
    // when that frame has no bar with this id or the bar is of another kind.
    return DYNAMIC_DOWNCAST(CStatusBar, GetTopLevelFrame()->GetControlBar(AFX_IDW_STATUS_BAR));
}

void CFrameWnd::SetMessageText(LPCSTR lpszText)
{
    if (CStatusBar* bar = GetStatusBar())
        bar->SetPaneText(0, lpszText);
}

void CFrameWnd::SetMessageText(UINT nID)
{
    CString text;
    GetMessageString(nID, text);
    SetMessageText(text);
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    CString full;
    AfxLoadString(nID, full);
    // Only the part before the newline is the prompt; what follows is meant for other uses.
    int nl = full.Find('\n');
    rMessage = nl >= 0 ? full.Left(nl) : full;
}

LRESULT CFrameWnd::OnMenuSelect(WPARAM wParam, LPARAM)
{
    UINT id = LOWORD(static_cast<DWORD>(wParam));
    UINT flags = HIWORD(static_cast<DWORD>(wParam));
    // For a submenu the low word is a position and not a command id, so it must not be looked up
    // as a string. The flags 0xFFFF sent when a menu closes also match here and bring back the
    // idle text.
    if (flags & (MF_POPUP | MF_SEPARATOR))
        SetMessageText(AFX_IDS_IDLEMESSAGE);
    else
        SetMessageText(id);
    return 0;
}

LRESULT CFrameWnd::OnExitMenuLoop(WPARAM, LPARAM)
{
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    return 0;
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    // A text pointer in lParam wins; the string id in wParam counts only when it is null.
    if (lParam)
        SetMessageText(reinterpret_cast<LPCSTR>(lParam));
    else
        SetMessageText(static_cast<UINT>(wParam));
    return 0;
}

// ---- menus, keys, commands ----

namespace {

// A menu item's state set by update handlers.
class CMenuCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        CCmdUI::Enable(on);
        // Addressed by position, since the loop in OnInitMenuPopup walks the items by index.
        m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int check) override
    {
        CCmdUI::SetCheck(check);
        m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(LPCSTR text) override
    {
        CCmdUI::SetText(text);
        // ModifyMenu replaces the state along with the text, so the grayed and checked flags are
        // read first and passed back. Without that, a handler that sets the text last would undo
        // its own Enable and SetCheck.
        UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION);
        m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)), m_nID, text);
    }
};

}  // namespace

// Asks the command handlers for the state of each item just before the popup opens. The queries
// start at this frame and so take the same route as the commands themselves.
LRESULT CFrameWnd::OnInitMenuPopup(WPARAM wParam, LPARAM lParam)
{
    CMenu* popup = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
    // The system menu's states are the window's own, not those of commands.
    if (!popup || HIWORD(static_cast<DWORD>(lParam)))
        return 0;
    CMenuCmdUI state;
    state.m_pMenu = popup;
    state.m_nIndexMax = static_cast<UINT>(popup->GetMenuItemCount());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
        state.m_nID = popup->GetMenuItemID(static_cast<int>(state.m_nIndex));
        // GetMenuItemID gives 0 for a separator and 0xFFFFFFFF for a submenu, and neither has a
        // command to ask about.
        if (state.m_nID == 0 || state.m_nID == 0xFFFFFFFF)
            continue;  // separators and submenus
        state.DoUpdate(this, m_bAutoMenuEnable);
        // The handler may have changed the items (the recent files); go on from the same place.
        state.m_nIndexMax = static_cast<UINT>(popup->GetMenuItemCount());
    }
    return 0;
}

std::vector<HACCEL> CFrameWnd::AcceleratorTables() { return {m_hAccelTable}; }

// The menu bar and an open menu get the message before the accelerators, so keys typed in a menu
// do not run commands. Returning TRUE means the message is used up and must not be dispatched.
BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg)
{
    if (m_wndMenuBar.m_hWnd && m_wndMenuBar.TranslateBarKey(pMsg))
        return TRUE;
    if (AfxMenuTrackMessage(pMsg))
        return TRUE;
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST) {
        // The first table with a match wins, so the order from AcceleratorTables sets the
        // priority. A frame without accelerators has a null table, which is skipped.
        for (HACCEL table : AcceleratorTables())
            if (table && ::TranslateAccelerator(m_hWnd, table, pMsg))
                return TRUE;
        // Alt with a letter opens a menu only after the accelerators have passed on it, so an
        // accelerator on the same key takes precedence.
        if (pMsg->message == WM_SYSCHAR && m_wndMenuBar.m_hWnd &&
            m_wndMenuBar.OnMnemonic(static_cast<char>(pMsg->wParam)))
            return TRUE;
    }
    return FALSE;
}

// Offers the command to the active view, this frame, the application and the document manager, and
// stops at the first that handles it. A frame whose RoutesToApplication is false ends the search
// at itself.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (!RoutesToApplication())
        return FALSE;
    if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CDocManager* manager = AfxGetDocManager();
    return manager && manager->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT CFrameWnd::OnDropFiles(WPARAM wParam, LPARAM)
{
    auto drop = reinterpret_cast<HDROP>(wParam);
    UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    std::vector<CString> paths;
    for (UINT i = 0; i < count; ++i) {
        // The first call returns the length without the closing zero, hence the extra byte.
        std::vector<char> buf(DragQueryFile(drop, i, nullptr, 0) + 1);
        DragQueryFile(drop, i, buf.data(), static_cast<UINT>(buf.size()));
        paths.emplace_back(buf.data());
    }
    // The handle is dead after this, which is why the paths were copied out first.
    DragFinish(drop);
    if (!paths.empty())
        SetActiveWindow();
    if (CDocManager* manager = AfxGetDocManager())
        for (const CString& p : paths)
            manager->OpenDocumentFile(p);
    return 0;
}

// ---- CMDIFrameWnd ----

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
    ON_COMMAND(ID_WINDOW_CASCADE, OnWindowCascade)
    ON_COMMAND(ID_WINDOW_TILE_HORZ, OnWindowTileHorz)
    ON_COMMAND(ID_WINDOW_TILE_VERT, OnWindowTileVert)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_HORZ, OnUpdateMDIWindowCmd)
    ON_UPDATE_COMMAND_UI(ID_WINDOW_TILE_VERT, OnUpdateMDIWindowCmd)
    ON_MESSAGE(WM_INITMENUPOPUP, OnInitWindowMenu)
    ON_COMMAND_EX_RANGE(AFX_IDM_FIRST_MDICHILD, AFX_IDM_LAST_MDICHILD, OnWindowListCmd)
    ON_UPDATE_COMMAND_UI_RANGE(AFX_IDM_FIRST_MDICHILD, AFX_IDM_LAST_MDICHILD, OnUpdateWindowList)
END_MESSAGE_MAP()

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetAllWindows() const
{
    // Sorted by the number each child got at creation, because GetChildFrames follows the z-order.
    // That keeps an entry's place in the Window menu steady while children are activated.
    std::vector<CMDIChildWnd*> children = GetChildFrames();
    std::stable_sort(children.begin(), children.end(),
                     [](const CMDIChildWnd* a, const CMDIChildWnd* b) { return a->m_nMDIOrder < b->m_nMDIOrder; });
    return children;
}

std::vector<CMDIChildWnd*> CMDIFrameWnd::GetWindowList() const
{
    std::vector<CMDIChildWnd*> children = GetAllWindows();
    if (children.size() > kWindowListMax)
        children.resize(kWindowListMax);
    return children;
}

LRESULT CMDIFrameWnd::OnInitWindowMenu(WPARAM wParam, LPARAM lParam)
{
    // The popup holding a window command lists the children after a separator of its own.
    CMenu* popup = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
    bool windowMenu = false;
    for (int i = 0; popup && i < popup->GetMenuItemCount(); ++i) {
        UINT id = popup->GetMenuItemID(i);
        // A popup counts as the Window menu if one of its items has an id from ID_WINDOW_NEW to
        // ID_WINDOW_TILE_VERT.
        windowMenu = windowMenu || (id >= ID_WINDOW_NEW && id <= ID_WINDOW_TILE_VERT);
    }
    if (windowMenu) {
        // The list from the last time, with its separator, goes first.
        bool hadList = false;
        // Runs backwards, so deleting an item does not shift the positions still to be visited.
        for (int i = popup->GetMenuItemCount() - 1; i >= 0; --i) {
            UINT id = popup->GetMenuItemID(i);
            if (id >= AFX_IDM_FIRST_MDICHILD && id <= AFX_IDM_LAST_MDICHILD) {
                popup->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
                hadList = true;
            }
        }
        int last = popup->GetMenuItemCount() - 1;
        // Removed only if there was a list; otherwise a separator at the end belongs to the menu
        // itself.
        if (hadList && last >= 0 && (popup->GetMenuState(static_cast<UINT>(last), MF_BYPOSITION) & MF_SEPARATOR))
            popup->DeleteMenu(static_cast<UINT>(last), MF_BYPOSITION);
        std::vector<CMDIChildWnd*> children = GetWindowList();
        if (!children.empty())
            popup->AppendMenu(MF_SEPARATOR);
        for (size_t i = 0; i < children.size(); ++i) {
            CString title;
            children[i]->GetWindowText(title);
            // A single ampersand would mark the next letter as a mnemonic and vanish from the
            // title.
            title.Replace("&", "&&");
            CString text;
            text.Format("&%d %s", static_cast<int>(i + 1), static_cast<LPCSTR>(title));
            // The offset from the first id is the index into GetWindowList, and OnWindowListCmd
            // and OnUpdateWindowList decode it the same way. The order of that list must therefore
            // be the same in the three places.
            popup->AppendMenu(MF_STRING, AFX_IDM_FIRST_MDICHILD + i, text);
        }
        if (GetAllWindows().size() > kWindowListMax)
            popup->AppendMenu(MF_STRING, kMoreWindowsId, LoadStringText(AFX_IDS_MDI_MOREWINDOWS));
    }
    // Comes last, so the items just added also get their enabled and checked states.
    return CFrameWnd::OnInitMenuPopup(wParam, lParam);
}

BOOL CMDIFrameWnd::OnWindowListCmd(UINT nID)
{
    if (nID == kMoreWindowsId && GetAllWindows().size() > kWindowListMax) {
        OnWindowMore();
        return TRUE;
    }
    std::vector<CMDIChildWnd*> children = GetWindowList();
    // The list is built anew, so an index may lie past its end if children have closed since the
    // menu was filled. The command is then reported as not handled.
    size_t index = nID - AFX_IDM_FIRST_MDICHILD;
    if (index >= children.size())
        return FALSE;
    CMDIChildWnd* child = children[index];
    if (!child->IsWindowVisible())
        child->ShowWindow(SW_SHOW);
    MDIActivate(child);
    return TRUE;
}

// Offers the full list of children, not just those that fit in the menu, with the active one
// preselected. A negative index from the dialog means nothing was chosen.
void CMDIFrameWnd::OnWindowMore()
{
    std::vector<CMDIChildWnd*> children = GetAllWindows();
    std::vector<CString> titles;
    int active = -1;
    for (size_t i = 0; i < children.size(); ++i) {
        CString title;
        children[i]->GetWindowText(title);
        titles.push_back(title);
        if (children[i] == MDIGetActive())
            active = static_cast<int>(i);
    }
    HWND chosen = nullptr;
    {
        CChooseListDlg dlg(AFX_IDS_MDI_SELECTWINDOW, std::move(titles), active, this);
        int index = dlg.Choose();
        if (index >= 0 && static_cast<size_t>(index) < children.size())
            chosen = children[static_cast<size_t>(index)]->m_hWnd;
    }
    // A child may have gone while the dialog ran.
    auto* child = static_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(chosen));
    if (!child || !::IsWindow(chosen))
        return;
    if (!child->IsWindowVisible())
        child->ShowWindow(SW_SHOW);
    MDIActivate(child);
}

void CMDIFrameWnd::OnUpdateWindowList(CCmdUI* pCmdUI)
{
    if (pCmdUI->m_nID == kMoreWindowsId && GetAllWindows().size() > kWindowListMax) {
        pCmdUI->Enable(TRUE);
        pCmdUI->SetCheck(0);
        return;
    }
    std::vector<CMDIChildWnd*> children = GetWindowList();
    size_t index = pCmdUI->m_nID - AFX_IDM_FIRST_MDICHILD;
    pCmdUI->Enable(index < children.size());
    pCmdUI->SetCheck(index < children.size() && children[index] == MDIGetActive());
}

BOOL CMDIFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    return CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle | WS_CLIPCHILDREN, pParentWnd, pContext);
}

// The MDI client has to exist before the base class runs, because that ends in RecalcLayout and so
// in LayoutClient, which needs its handle.
int CMDIFrameWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    RegisterMdiClientClass();
    // The client is made without an object of ours, so system code may subclass it.
    CWnd client;
    if (!client.CreateEx(WS_EX_CLIENTEDGE, kMdiClientClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                         CRect(0, 0, 0, 0), this, AFX_IDW_PANE_FIRST))
        return -1;
    // Detach lets the window outlive the local object, so only the handle is kept.
    m_hWndMDIClient = client.Detach();
    return CFrameWnd::OnCreate(lpcs);
}

void CMDIFrameWnd::LayoutClient(const CRect& rect)
{
    if (!::IsWindow(m_hWndMDIClient))
        return;
    ::MoveWindow(m_hWndMDIClient, rect.left, rect.top, rect.Width(), rect.Height(), TRUE);
    // Maximised children fill the client by plain size, so they are fitted again each time the
    // client changes.
    for (CMDIChildWnd* child : GetChildFrames())
        if (child->IsMaximized())
            child->SetMaximized(true);
}

// Lists the children from the bottom of the z-order to the top, so the last entry is the one in
// front. Windows in the client that have no CMDIChildWnd object are left out.
std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const
{
    std::vector<CMDIChildWnd*> children;
    CWnd* client = CWnd::FromHandle(m_hWndMDIClient);
    if (!client)
        return children;
    for (CWnd* c = client->GetWindow(GW_CHILD); c; c = c->GetWindow(GW_HWNDNEXT))
        if (auto* child = DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandlePermanent(c->m_hWnd)))
            children.push_back(child);
    std::reverse(children.begin(), children.end());  // bottom of the z-order is the oldest
    return children;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const
{
    // The active child is kept as a handle, so one whose object has gone gives null here and not a
    // dangling pointer.
    return DYNAMIC_DOWNCAST(CMDIChildWnd, CWnd::FromHandlePermanent(m_hWndActiveChild));
}

// Raises the child and switches the active state, the menu and the title to it. A null pointer, or
// a window that is not an MDI child, leaves no child active and brings back the default menu.
void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate)
{
    auto* next = DYNAMIC_DOWNCAST(CMDIChildWnd, pWndActivate);
    CMDIChildWnd* old = MDIGetActive();
    if (next)
        next->BringWindowToTop();
    // The child was raised all the same, but nothing else has changed, so no notifications go out.
    if (old == next)
        return;
    // Changed before the notifications, because OnPaint and command routing ask MDIGetActive and
    // must see the new state.
    m_hWndActiveChild = next ? next->m_hWnd : nullptr;
    if (old)
        old->OnMDIActivate(FALSE, next, old);
    if (next)
        next->OnMDIActivate(TRUE, next, old);
    SetMenuBarMenu(next && next->m_hMenuShared ? next->m_hMenuShared : m_hMenuDefault);
    OnUpdateFrameTitle(TRUE);
}

// Called while the child's window is being destroyed, so the child is still in the client's list
// and has to be skipped. If another child is active, nothing needs to change.
void CMDIFrameWnd::OnChildGone(CMDIChildWnd* child)
{
    if (m_hWndActiveChild != child->m_hWnd)
        return;
    // Cleared first, so that MDIActivate below finds no old child and sends no notification to the
    // one being destroyed.
    m_hWndActiveChild = nullptr;
    CMDIChildWnd* next = nullptr;
    for (CMDIChildWnd* c : GetChildFrames())
        if (c != child && c->IsWindowVisible())
            next = c;  // the newest other one
    if (next)
        MDIActivate(next);
    else {
        SetMenuBarMenu(m_hMenuDefault);
        OnUpdateFrameTitle(TRUE);
    }
}

// Repeated calls go round through the children, since the activated one moves to the top and
// another becomes the bottom. With fewer than two there is nothing to switch to.
void CMDIFrameWnd::MDINext()
{
    std::vector<CMDIChildWnd*> children = GetChildFrames();
    if (children.size() < 2)
        return;
    // The bottom of the z-order comes up.
    CWnd* client = CWnd::FromHandle(m_hWndMDIClient);
    CWnd* last = client ? client->GetWindow(GW_CHILD) : nullptr;
    while (last && last->GetWindow(GW_HWNDNEXT))
        last = last->GetWindow(GW_HWNDNEXT);
    if (last)
        MDIActivate(CWnd::FromHandlePermanent(last->m_hWnd));
}

void CMDIFrameWnd::MDICascade()
{
    CRect client;
    ClientOf(m_hWndMDIClient, &client);
    std::vector<CMDIChildWnd*> children = GetChildFrames();
    int step = CMDIChildWnd::kCaptionHeight + GetSystemMetrics(SM_CYFRAME);
    int n = static_cast<int>(children.size());
    // Without this, the next layout would stretch the maximised children over the client again.
    for (CMDIChildWnd* child : children)
        child->m_bMaximized = false;
    // The size leaves room for the steps of the other windows. With a step of 24, three children
    // and a client 800 wide, each is 752 wide and the last, at 48, ends exactly at the right edge.
    // Small clients stop at 100 by 60.
    int w = std::max(100, client.Width() - step * std::max(0, n - 1));
    int h = std::max(60, client.Height() - step * std::max(0, n - 1));
    for (int i = 0; i < n; ++i)
        children[static_cast<size_t>(i)]->MoveWindow(i * step, i * step, w, h);
    if (CMDIChildWnd* active = MDIGetActive())
        active->BringWindowToTop();
}

void CMDIFrameWnd::MDITile(UINT nType)
{
    CRect client;
    ClientOf(m_hWndMDIClient, &client);
    std::vector<CMDIChildWnd*> children = GetChildFrames();
    int n = static_cast<int>(children.size());
    for (int i = 0; i < n; ++i) {
        CMDIChildWnd* c = children[static_cast<size_t>(i)];
        c->m_bMaximized = false;
        if (nType & MDITILE_HORIZONTAL) {
            // Both edges come from the same formula, so rounding leaves no gaps. A height of 100
            // for three children gives tops 0, 33 and 66 and heights 33, 33 and 34.
            int top = client.Height() * i / n;
            c->MoveWindow(0, top, client.Width(), client.Height() * (i + 1) / n - top);
        } else {
            int left = client.Width() * i / n;
            c->MoveWindow(left, 0, client.Width() * (i + 1) / n - left, client.Height());
        }
    }
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

// The main frame has no document of its own, so the answer is the active child's, or null without
// one.
CDocument* CMDIFrameWnd::GetActiveDocument()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

// The active child, and through it its view, comes before the main frame, so it can override a
// command the main frame also handles.
BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

std::vector<HACCEL> CMDIFrameWnd::AcceleratorTables()
{
    std::vector<HACCEL> tables;
    // Placed first, so the child's keys win over the same keys in the main frame's table.
    if (CMDIChildWnd* child = MDIGetActive())
        tables.push_back(child->m_hAccelTable);
    tables.push_back(m_hAccelTable);
    return tables;
}

// Shows just the application's title; document names appear in the captions of the children.
void CMDIFrameWnd::OnUpdateFrameTitle(BOOL) { SetWindowText(m_strTitle); }

// Opens a second frame on the document of the active child. Without a child, a document or a
// template there is nothing to copy from, and the command does nothing.
void CMDIFrameWnd::OnWindowNew()
{
    CMDIChildWnd* active = MDIGetActive();
    CDocument* doc = active ? active->GetActiveDocument() : nullptr;
    CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr;
    if (!tmpl)
        return;
    if (CFrameWnd* frame = tmpl->CreateNewFrame(doc, active))
        tmpl->InitialUpdateFrame(frame, doc);
}

void CMDIFrameWnd::OnUpdateMDIWindowCmd(CCmdUI* pCmdUI) { pCmdUI->Enable(MDIGetActive() != nullptr); }

// ---- CMDIChildWnd ----

IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_WM_MOUSEACTIVATE()
END_MESSAGE_MAP()

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    // The parent, or the application's main window if none is given, has to be an MDI frame whose
    // client already exists.
    auto* main = DYNAMIC_DOWNCAST(CMDIFrameWnd, pParentWnd ? pParentWnd : AfxGetMainWnd());
    if (!main || !::IsWindow(main->m_hWndMDIClient))
        return FALSE;
    m_hWndMDIFrame = main->m_hWnd;
    // Counts up across the children of the whole program, so the Window menu can list them by age.
    static unsigned s_nextOrder = 0;
    m_nMDIOrder = ++s_nextOrder;
    // Menu and accelerators from the template stay with the template; the child only borrows the
    // handles. MDIActivate puts the shared menu into the main frame's bar.
    if (pContext && pContext->m_pNewDocTemplate) {
        m_hMenuShared = pContext->m_pNewDocTemplate->m_hMenuShared;
        m_hAccelTable = pContext->m_pNewDocTemplate->m_hAccelTable;
    } else {
        m_hAccelTable = LoadAccelerators(nIDResource);
    }
    CString docString;
    AfxLoadString(nIDResource, docString);
    int nl = docString.Find('\n');
    m_strTitle = nl >= 0 ? docString.Left(nl) : docString;
    // Each new child a step lower and to the right of the one before; a maximised one fills the client.
    CRect client;
    ClientOf(main->m_hWndMDIClient, &client);
    m_bMaximized = (dwDefaultStyle & WS_MAXIMIZE) != 0;
    int step = kCaptionHeight + GetSystemMetrics(SM_CYFRAME);
    // The steps start over after six children. With seven already open, 7 % 6 is 1, so the new one
    // sits one step from the corner.
    int n = static_cast<int>(main->GetChildFrames().size()) % 6;
    CRect rect(n * step, n * step, n * step + std::max(200, client.Width() * 2 / 3),
               n * step + std::max(150, client.Height() * 2 / 3));
    if (m_bMaximized)
        rect.SetRect(0, 0, client.Width(), client.Height());
    // Created without WS_VISIBLE: the child appears when ActivateFrame shows it, after its views
    // have had their first update.
    return CreateEx(0, nullptr, m_strTitle, WS_CHILD | WS_BORDER | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, rect,
                    CWnd::FromHandle(main->m_hWndMDIClient), 0, pContext);
}

// Turning it on also fits the window to the client. Turning it off only clears the flag and leaves
// the size as it is.
void CMDIChildWnd::SetMaximized(bool on)
{
    m_bMaximized = on;
    CMDIFrameWnd* main = GetMDIFrame();
    if (!on || !main || !m_hWnd)
        return;
    CRect client;
    ClientOf(main->m_hWndMDIClient, &client);
    MoveWindow(0, 0, client.Width(), client.Height());
}

BOOL CMDIChildWnd::DestroyWindow()
{
    // Through the MDI client, which a program may have subclassed to watch children go.
    const HWND self = m_hWnd;
    CMDIFrameWnd* main = GetMDIFrame();
    // Only the local handle may be used after the message, because the child deletes itself when
    // its window goes and its members with it.
    if (self && main && ::IsWindow(main->m_hWndMDIClient) && ::GetParent(self) == main->m_hWndMDIClient) {
        ::SendMessage(main->m_hWndMDIClient, WM_MDIDESTROY, reinterpret_cast<WPARAM>(self), 0);
        // A client that left the child alive: it goes here.
        return ::IsWindow(self) ? ::DestroyWindow(self) : TRUE;
    }
    return CFrameWnd::DestroyWindow();
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const
{
    return DYNAMIC_DOWNCAST(CMDIFrameWnd, CWnd::FromHandlePermanent(m_hWndMDIFrame));
}

void CMDIChildWnd::MDIActivate()
{
    if (CMDIFrameWnd* main = GetMDIFrame())
        main->MDIActivate(this);
}

void CMDIChildWnd::ActivateFrame(int nCmdShow)
{
    ShowWindow(nCmdShow < 0 ? SW_SHOW : nCmdShow);
    MDIActivate();
}

void CMDIChildWnd::OnMDIActivate(BOOL bActivate, CWnd*, CWnd*)
{
    Invalidate();
    if (bActivate) {
        CView* view = GetActiveView();
        // Becoming the active child wakes the view it already had, so the view is passed as both
        // the new and the old one. On deactivation the caption is just repainted.
        if (view && ::IsWindow(view->m_hWnd))
            view->OnActivateView(TRUE, view, view);
    }
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    CDocument* doc = GetActiveDocument();
    CString title = m_strTitle;
    if (bAddToTitle && doc) {
        title = doc->GetTitle();
        if (m_nWindow > 0) {
            CString n;
            n.Format(":%d", m_nWindow);
            title += n;
        }
    }
    SetWindowText(title);
    // The caption is drawn by OnPaint and not by the window system, so a new title shows only
    // after a repaint.
    Invalidate();
}

void CMDIChildWnd::LayoutClient(const CRect& rect)
{
    CRect r = rect;
    // Keeps the caption strip free for OnPaint. In a window lower than the caption the top stops
    // at the bottom, so the view gets height 0 and not a negative one.
    r.top = std::min(r.bottom, r.top + kCaptionHeight);
    CFrameWnd::LayoutClient(r);
}

void CMDIChildWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMDIFrameWnd* main = GetMDIFrame();
    bool active = main && main->MDIGetActive() == this;
    CRect caption(client.left, client.top, client.right, client.top + kCaptionHeight);
    // The window has no system caption, so the strip is painted here, in the active colours only
    // for the child the main frame names as active.
    dc.FillSolidRect(&caption, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    CString title;
    GetWindowText(title);
    CRect text = caption;
    text.left += 4;
    dc.DrawText(title, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void CMDIChildWnd::OnDestroy()
{
    if (CMDIFrameWnd* main = GetMDIFrame())
        main->OnChildGone(this);
    CFrameWnd::OnDestroy();
}

int CMDIChildWnd::OnMouseActivate(CWnd*, UINT, UINT)
{
    // A click in the child, its view included, brings it to the front. MA_ACTIVATE does not
    // discard the click, so it still reaches the window under the mouse.
    MDIActivate();
    return MA_ACTIVATE;
}
