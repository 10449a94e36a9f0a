// Frame windows: CFrameWnd (a top-level window with a menu bar, control bars docked along its
// edges, a status bar and a view in the rest), CMDIFrameWnd (the main window whose MDI client
// holds child frames) and CMDIChildWnd (a frame inside it, showing one document's view).
//
// Commands go, in order, to the active view (and its document and template), the active child
// frame, the main frame, the application and its document manager; the first handler runs. An
// item whose command nobody handles is disabled. Keys pass a tracked menu first, then the
// accelerators of the active child's template, then the frame's own; Alt+letter opens a menu.
#pragma once

#include "platform/ui/ControlBar.h"
#include "platform/ui/DocView.h"
#include "platform/ui/FrameIds.h"
#include "platform/ui/Menu.h"

#include <array>
#include <memory>

// LoadFrame style: the title shows the active document.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;

constexpr UINT WM_MDINEXT = 0x0224;
constexpr UINT WM_MDIMAXIMIZE = 0x0225;
constexpr UINT WM_MDITILE = 0x0226;
constexpr UINT WM_MDICASCADE = 0x0227;
constexpr UINT MDITILE_VERTICAL = 0x0000;
constexpr UINT MDITILE_HORIZONTAL = 0x0001;

// Files dropped on a window (WM_DROPFILES): the list the message carries.
struct HDROP__;
using HDROP = HDROP__*;
// A drop list for WM_DROPFILES; the receiver frees it with DragFinish.
HDROP AfxMakeDropFiles(const std::vector<CString>& paths);
// The number of files (iFile 0xFFFFFFFF) or the length of file iFile, copied into lpszFile.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPSTR lpszFile, UINT cch);
void DragFinish(HDROP hDrop);

class CFrameWnd;

// A small frame holding one floating bar of its dock site. Closing it hides the bar; the dock
// site owns it and keeps it for the bar's next float.
class CMiniDockFrameWnd : public CWnd {
    DECLARE_DYNAMIC(CMiniDockFrameWnd)
public:
    using CWnd::Create;
    BOOL Create(CFrameWnd* pDockSite, CControlBar* pBar, CPoint point);
    // Sizes the frame around its bar, its top-left at point (screen coordinates).
    void FitBar(CPoint point);
    CFrameWnd* m_pDockSite = nullptr;
    CControlBar* m_pBar = nullptr;

protected:
    void OnClose();
    // A press on the caption drags the bar: it docks where it is let go over an edge band.
    void OnNcLButtonDown(UINT nHitTest, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// Where one bar is: docked on a side (m_nDockBarID, its row from the outer edge and offset in it),
// floating at a point, or neither (a bar fixed along an edge); and whether it shows.
struct CControlBarInfo {
    UINT m_nBarID = 0;
    BOOL m_bVisible = TRUE;
    BOOL m_bFloating = FALSE;
    UINT m_nDockBarID = 0;
    int m_nRow = 0;
    int m_nDockPos = 0;
    CPoint m_pointPos;  // a floating bar's frame, top-left in screen coordinates
    bool operator==(const CControlBarInfo&) const = default;
};

// The arrangement of a frame's bars, captured by GetDockState and applied by SetDockState.
class CDockState {
public:
    // At most one entry per bar id in the control-bar range.
    static constexpr UINT kMaxBars = 256;
    std::vector<CControlBarInfo> m_arrBarInfo;
    // The profile: section lpszProfileName holds the count, "<name>-Bar<n>" each bar.
    void SaveState(LPCSTR lpszProfileName) const;
    void LoadState(LPCSTR lpszProfileName);
    void Clear() { m_arrBarInfo.clear(); }
};

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Makes the window with the title, menu and accelerators of nIDResource (the string's first
    // '\n' field is the title); with a context, the view it names.
    virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

    // The view and document.
    CView* GetActiveView() const;
    void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
    virtual CDocument* GetActiveDocument();
    virtual CFrameWnd* GetActiveFrame() { return this; }
    CWnd* CreateView(CCreateContext* pContext, UINT nID = AFX_IDW_PANE_FIRST);
    // Makes the client window at creation: the default makes the context's view (when it names
    // one); a frame with a splitter makes the splitter instead. FALSE fails the creation.
    virtual BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext);
    virtual void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
    virtual void ActivateFrame(int nCmdShow = -1);
    virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
    // The frame's own title (without a document).
    CString m_strTitle;
    int m_nWindow = 0;  // the number of this frame among its document's frames (0: the only one)
    BOOL m_bAutoMenuEnable = TRUE;
    HACCEL m_hAccelTable = nullptr;
    HMENU m_hMenuDefault = nullptr;

    // Layout: menu bar, docked bars, status bar, then the view (or MDI client) in the rest.
    virtual void RecalcLayout(BOOL bNotify = TRUE);
    void EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY; }
    // Docks the bar on a side (AFX_IDW_DOCKBAR_*; 0: the first side both allow). With a rectangle
    // (screen coordinates) the bar joins the row the rectangle's top edge lies in, at its left
    // (or top) edge, and beside the bars already there; otherwise it starts a new row.
    void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
    void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay = FALSE);
    // Takes the bar out of its row into a mini frame whose top-left is point (screen coordinates);
    // dwStyle's alignment says how the bar lies (CBRS_ALIGN_TOP: horizontal).
    void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = CBRS_ALIGN_TOP);
    // Ends a drag of the bar at point (screen coordinates): docked on the side whose edge band the
    // point lies in (when both allow it), floating there otherwise.
    void DropControlBar(CControlBar* pBar, CPoint point);
    // Where DropControlBar would put the bar, in screen coordinates: its docked shape at point over
    // an edge band, else the mini frame it would float in.
    CRect GetDropRect(CControlBar* pBar, CPoint point);
    static constexpr int kDockBand = 16;
    void GetDockState(CDockState& state) const;
    // Bars the state names and the frame has go where it says; unknown ids are left out.
    void SetDockState(const CDockState& state);
    void SaveBarState(LPCSTR lpszProfileName) const;
    void LoadBarState(LPCSTR lpszProfileName);
    // Sends a message to the bars floating in this frame's mini frames (which are not its
    // descendants), such as the idle update of their items.
    void SendToFloatingBars(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    CControlBar* GetControlBar(UINT nID);
    // The menu bar (null for frames without a menu, such as MDI children).
    CMenuBarWnd* GetMenuBar() { return m_wndMenuBar.m_hWnd ? &m_wndMenuBar : nullptr; }
    void SetMenuBarMenu(HMENU hMenu);

    // Status text: pane 0 of the status bar of the top-level frame.
    void SetMessageText(LPCSTR lpszText);
    void SetMessageText(UINT nID);
    // The prompt of a command: its string up to the '\n'.
    virtual void GetMessageString(UINT nID, CString& rMessage) const;
    CStatusBar* GetStatusBar();
    CFrameWnd* GetTopLevelFrame();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Commands and update handlers.
    BOOL OnBarCheck(UINT nID);
    void OnUpdateControlBarMenu(CCmdUI* pCmdUI);
    // CAP, NUM and SCRL show while their lock is on.
    void OnUpdateKeyIndicator(CCmdUI* pCmdUI);

protected:
    // Whether OnCmdMsg goes on to the application after this frame.
    virtual bool RoutesToApplication() const { return true; }
    // The accelerators to try, first one first.
    virtual std::vector<HACCEL> AcceleratorTables();
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnClose();
    void OnSize(UINT nType, int cx, int cy);
    void OnSetFocus(CWnd* pOldWnd);
    BOOL OnEraseBkgnd(CDC* pDC);
    LRESULT OnInitMenuPopup(WPARAM wParam, LPARAM lParam);
    LRESULT OnMenuSelect(WPARAM wParam, LPARAM lParam);
    LRESULT OnExitMenuLoop(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetMessageString(WPARAM wParam, LPARAM lParam);
    LRESULT OnDropFiles(WPARAM wParam, LPARAM lParam);
    // The area left for the view after the bars (client coordinates).
    CRect m_rectView;
    CView* m_pViewActive = nullptr;
    CMenu m_menuDefault;
    CMenuBarWnd m_wndMenuBar;
    DWORD m_dwDockStyle = 0;
    struct DockRow {
        std::vector<CControlBar*> bars;
        CRect rect;  // where the last layout put it (client coordinates)
    };
    std::array<std::vector<DockRow>, 4> m_dockRows;  // top, bottom, left, right; outer row first
    std::vector<CControlBar*> m_bars;  // every bar of the frame, docked or not
    std::vector<std::unique_ptr<CMiniDockFrameWnd>> m_miniFrames;  // one per bar that has floated
    CMiniDockFrameWnd* MiniFrameOf(const CControlBar* pBar) const;
    // Brings a floating bar back into the frame (not yet in a row).
    void UnfloatBar(CControlBar* pBar);
    // The side (index of the dock side tables) whose edge band point lies in, where the bar and the
    // frame allow it; -1 for none.
    int DropSide(CControlBar* pBar, CPoint point);
    CCreateContext* m_pCreatingContext = nullptr;
    friend class CControlBar;
    friend class CStatusBar;
    friend class CToolBar;
    void AddControlBar(CControlBar* pBar);
    void RemoveControlBar(CControlBar* pBar);
    void UndockBar(CControlBar* pBar);
    virtual void LayoutClient(const CRect& rect);
    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    HWND m_hWndMDIClient = nullptr;  // a window of its own class, free for system code to subclass

    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    CMDIChildWnd* MDIGetActive() const;
    void MDIActivate(CWnd* pWndActivate);
    void MDINext();
    void MDICascade();
    void MDITile(UINT nType);
    // The child frames, in creation order.
    std::vector<CMDIChildWnd*> GetChildFrames() const;
    CFrameWnd* GetActiveFrame() override;
    CDocument* GetActiveDocument() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;

    void OnWindowNew();
    void OnWindowCascade() { MDICascade(); }
    void OnWindowTileHorz() { MDITile(MDITILE_HORIZONTAL); }
    void OnWindowTileVert() { MDITile(MDITILE_VERTICAL); }
    void OnUpdateMDIWindowCmd(CCmdUI* pCmdUI);
    // The Window menu's list: the children in the order they were made, "&1 title" and on, the
    // active one checked; choosing one activates it. With more than nine children a last item
    // (kMoreWindowsId) opens a list of them all to choose from.
    static constexpr size_t kWindowListMax = 9;
    static constexpr UINT kMoreWindowsId = AFX_IDM_FIRST_MDICHILD + kWindowListMax;
    std::vector<CMDIChildWnd*> GetWindowList() const;
    // Every child, in the order they were made.
    std::vector<CMDIChildWnd*> GetAllWindows() const;
    // Lists every child in a dialog and activates the one chosen.
    void OnWindowMore();
    BOOL OnWindowListCmd(UINT nID);
    void OnUpdateWindowList(CCmdUI* pCmdUI);

protected:
    friend class CMDIChildWnd;
    std::vector<HACCEL> AcceleratorTables() override;
    void LayoutClient(const CRect& rect) override;
    void OnChildGone(CMDIChildWnd* child);
    int OnCreate(LPCREATESTRUCT lpcs);
    LRESULT OnInitWindowMenu(WPARAM wParam, LPARAM lParam);
    HWND m_hWndActiveChild = nullptr;
    DECLARE_MESSAGE_MAP()
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    // The height of the caption the child draws at its top.
    static constexpr int kCaptionHeight = 18;

    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const;
    void MDIActivate();
    void MDIDestroy() { DestroyWindow(); }
    // Sends WM_MDIDESTROY to the MDI client, which destroys the child.
    BOOL DestroyWindow() override;
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    virtual void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
    // Keys are the main frame's: it tries this child's accelerators first.
    BOOL PreTranslateMessage(MSG*) override { return FALSE; }
    HMENU m_hMenuShared = nullptr;
    unsigned m_nMDIOrder = 0;  // when the child was made, for the Window menu's order
    // A maximised child (made with WS_MAXIMIZE) fills the MDI client and follows its size until
    // the children are cascaded or tiled.
    bool IsMaximized() const { return m_bMaximized; }
    void SetMaximized(bool on);

protected:
    bool RoutesToApplication() const override { return false; }
    void LayoutClient(const CRect& rect) override;
    void OnPaint();
    void OnDestroy();
    int OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message);
    friend class CMDIFrameWnd;
    HWND m_hWndMDIFrame = nullptr;
    bool m_bMaximized = false;
    DECLARE_MESSAGE_MAP()
};
