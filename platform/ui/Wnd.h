// CWnd: the object over a window handle, and the window functions system code calls (the Win32
// names, at global scope: PostMessage, SendMessage, SetTimer, GetKeyState, ...).
//
// Windows belong to the thread that creates them; their state is read and changed on that thread.
// PostMessage and SendMessage work from any thread. A window's messages go to its window procedure;
// for a window created through a CWnd (or subclassed by one) that is the CWnd's WindowProc, which
// looks the message up in the message map and otherwise calls DefWindowProc (the procedure the
// window had before, or the default one).
//
// Destruction: DestroyWindow sends WM_DESTROY to the window, destroys its owned windows and
// children, then sends WM_NCDESTROY (children first); CWnd's OnNcDestroy detaches the object and
// calls PostNcDestroy, which a class may use to delete itself. A handler that destroys its own
// window returns safely: nothing touches the window or the object afterwards.
#pragma once

#include "platform/core/CString.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/CmdTarget.h"
#include "platform/ui/UiTypes.h"

#include <cstdint>
#include <vector>

class CWnd;
class CScrollBar;
class CMenu;
class CDataExchange;
struct SCROLLINFO;

class CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The permanent object of a window, or a temporary one (kept until the next idle time) for a
    // window no object owns; null for a dead handle.
    static CWnd* FromHandle(HWND hWnd);
    // Only the permanent object, or null.
    static CWnd* FromHandlePermanent(HWND hWnd);
    static void DeleteTempMap();
    BOOL Attach(HWND hWnd);
    HWND Detach();
    // Takes over a window made elsewhere: its messages reach this object, and DefWindowProc calls
    // the procedure it had.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // Creation. A class name of null is the layer's default window class.
    virtual BOOL Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd,
                        UINT nID, void* pContext = nullptr);
    virtual BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                          CWnd* pParentWnd, UINT nID, LPVOID lpParam = nullptr);
    BOOL CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = nullptr);
    virtual BOOL DestroyWindow();
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual void PostNcDestroy() {}

    // Messages.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL bDeep = TRUE);
    // Brings the window's child controls up to date with their commands (DialogControlsUpdate.cpp):
    // each child with an id is offered to this window's own update handlers, then to pTarget's; the
    // handlers enable it, check it (buttons) or set its text. Without a handler only push buttons
    // are disabled, and only when bDisableIfNoHndler is set.
    void UpdateDialogControls(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Reflection: offers the message being handled (a notification from hWndChild, or its request
    // for colours or owner drawing) to that control's own object; TRUE when its map took it.
    static BOOL ReflectLastMsg(HWND hWndChild, LRESULT* pResult = nullptr);
    // The control's side: the default looks the message up among the reflected entries.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Walks from pWnd up to (not including) hWndStop, calling each object's PreTranslateMessage.
    static BOOL WalkPreTranslateTree(HWND hWndStop, MSG* pMsg);
    // The current message passed on to the default procedure.
    LRESULT Default();
    static const MSG* GetCurrentMessage();

    // Family.
    CWnd* GetParent() const;
    CWnd* GetOwner() const;
    void SetOwner(CWnd* owner);
    CWnd* GetTopLevelParent() const;
    CWnd* GetParentFrame() const;
    CWnd* GetWindow(UINT nCmd) const;
    CWnd* GetDlgItem(int nID) const;
    int GetDlgCtrlID() const;
    int SetDlgCtrlID(int nID);
    BOOL IsChild(const CWnd* pWnd) const;
    CWnd* SetParent(CWnd* pWndNewParent);
    LRESULT SendDlgItemMessage(int nID, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Dialog items (Dialog.cpp): texts, numbers, check states, the tab and group order.
    void SetDlgItemText(int nID, LPCSTR lpszString);
    int GetDlgItemText(int nID, CString& rString) const;
    void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
    UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;
    void CheckDlgButton(int nIDButton, UINT nCheck);
    UINT IsDlgButtonChecked(int nIDButton) const;
    void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
    int GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton);
    CWnd* GetNextDlgTabItem(CWnd* pWndCtl, BOOL bPrevious = FALSE) const;
    // Data exchange with the controls (DataExchange.cpp): FALSE when a value failed validation.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange*) {}

    // Geometry (client coordinates of the parent for children, screen coordinates otherwise).
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    void ClientToScreen(LPPOINT lpPoint) const;
    void ClientToScreen(LPRECT lpRect) const;
    void ScreenToClient(LPPOINT lpPoint) const;
    void ScreenToClient(LPRECT lpRect) const;
    void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
    void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
    BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
    CWnd* ChildWindowFromPoint(POINT point) const;
    static CWnd* WindowFromPoint(POINT point);

    // State.
    BOOL ShowWindow(int nCmdShow);
    BOOL IsWindowVisible() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    // Tips for the window's child controls (ControlToolTip.cpp): each child present now is a tool
    // whose text the window gives in answer to TTN_NEEDTEXT; FALSE takes them away.
    BOOL EnableToolTips(BOOL bEnable = TRUE);
    // The window's system menu (SystemMenu.cpp; see AfxGetSystemMenu).
    CMenu* GetSystemMenu(BOOL bRevert) const;
    void SetWindowText(LPCSTR lpszString);
    // The font the window's text is drawn with (WM_SETFONT); the caller keeps the font alive.
    void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
    CFont* GetFont() const;
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;
    DWORD GetStyle() const;
    BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
    BOOL ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);

    // Focus, activation, capture.
    CWnd* SetFocus();
    static CWnd* GetFocus();
    CWnd* SetActiveWindow();
    static CWnd* GetActiveWindow();
    BOOL SetForegroundWindow();
    void BringWindowToTop();
    CWnd* SetCapture();
    // The window takes files dropped on it (WM_DROPFILES).
    void DragAcceptFiles(BOOL bAccept = TRUE);
    static CWnd* GetCapture();

    // The window's own scroll bars (nBar SB_HORZ or SB_VERT; WndScroll.cpp). The position stays in
    // min .. max - page + 1. The bars keep their state; they are not drawn or dragged yet.
    BOOL SetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(int nBar, SCROLLINFO* lpScrollInfo, UINT nMask = 0x17 /* SIF_ALL */);
    int GetScrollPos(int nBar) const;
    int SetScrollPos(int nBar, int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int nBar, int* lpMinPos, int* lpMaxPos) const;
    void SetScrollRange(int nBar, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    int GetScrollLimit(int nBar);
    // Shows or hides the bar (SB_BOTH for both): the client area changes with it.
    void ShowScrollBar(UINT nBar, BOOL bShow = TRUE);
    // A scroll-bar control that stands in for the window's own bar (a splitter's shared bar); the
    // functions above then work on that control.
    virtual CScrollBar* GetScrollBarCtrl(int) const { return nullptr; }

    // Painting.
    void Invalidate(BOOL bErase = TRUE);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void ValidateRect(LPCRECT lpRect);
    void UpdateWindow();
    BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);
    void SetRedraw(BOOL bRedraw = TRUE);
    void ScrollWindow(int xAmount, int yAmount, LPCRECT lpRect = nullptr, LPCRECT lpClipRect = nullptr);
    CDC* BeginPaint(struct PAINTSTRUCT* lpPaint);
    void EndPaint(struct PAINTSTRUCT* lpPaint);
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);

    // Timers (the window's thread).
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // Modal loops: RunModalLoop dispatches messages until EndModalLoop (loops nest; an outer loop
    // ends only after the inner ones have returned).
    static constexpr DWORD MLF_NOIDLEMSG = 0x0001;
    static constexpr DWORD MLF_NOKICKIDLE = 0x0002;
    static constexpr DWORD MLF_SHOWONIDLE = 0x0004;
    // Limited: painting, timers and this window's own messages only.
    static constexpr DWORD MLF_LIMITED = 0x0100;
    virtual int RunModalLoop(DWORD dwFlags = 0);
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int nResult);

    CMenu* GetMenu() const { return nullptr; }
    static const MSG* GetLastMessage();

    // Frequent handlers (message map entries call them; the defaults pass the message on).
protected:
    int OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
    void OnDestroy() { Default(); }
    void OnNcDestroy();
    void OnClose() { Default(); }
    void OnPaint() { Default(); }
    BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
    void OnTimer(UINT_PTR) { Default(); }
    void OnSize(UINT, int, int) { Default(); }
    void OnMove(int, int) { Default(); }
    void OnShowWindow(BOOL, UINT) { Default(); }
    void OnSetFocus(CWnd*) { Default(); }
    void OnKillFocus(CWnd*) { Default(); }
    void OnActivate(UINT, CWnd*, BOOL) { Default(); }
    int OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
    BOOL OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
    void OnCancelMode() { Default(); }
    void OnCaptureChanged(CWnd*) { Default(); }
    void OnMouseMove(UINT, CPoint) { Default(); }
    void OnLButtonDown(UINT, CPoint) { Default(); }
    void OnLButtonUp(UINT, CPoint) { Default(); }
    void OnLButtonDblClk(UINT, CPoint) { Default(); }
    void OnRButtonDown(UINT, CPoint) { Default(); }
    void OnRButtonUp(UINT, CPoint) { Default(); }
    void OnRButtonDblClk(UINT, CPoint) { Default(); }
    void OnMButtonDown(UINT, CPoint) { Default(); }
    void OnMButtonUp(UINT, CPoint) { Default(); }
    BOOL OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
    void OnMouseLeave() { Default(); }
    void OnKeyDown(UINT, UINT, UINT) { Default(); }
    void OnKeyUp(UINT, UINT, UINT) { Default(); }
    void OnChar(UINT, UINT, UINT) { Default(); }
    void OnSysKeyDown(UINT, UINT, UINT) { Default(); }
    void OnSysKeyUp(UINT, UINT, UINT) { Default(); }
    void OnSysChar(UINT, UINT, UINT) { Default(); }
    void OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
    void OnEnable(BOOL) { Default(); }
    void OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
    void OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
    // The control asking may answer through its reflected entries, else the default.
    CBrush* OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor);
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);

    WNDPROC m_pfnSuper = nullptr;  // the procedure DefWindowProc passes messages to
    int m_nModalResult = -1;
    int m_nModalDepth = 0;  // RunModalLoop calls of this window still running
    bool m_bContinueModal = false;

    DECLARE_MESSAGE_MAP()

private:
    friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
    bool m_bTemporary = false;
};

// The scroll-bar control (Controls.h has the styles and SCROLLINFO). Its owner gets WM_HSCROLL or
// WM_VSCROLL with the request; a thumb position there has 16 bits, GetScrollInfo's nTrackPos all 32.
class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    using CWnd::Create;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetScrollPos() const;
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL SetScrollInfo(SCROLLINFO* lpScrollInfo, BOOL bRedraw = TRUE);
    BOOL GetScrollInfo(SCROLLINFO* lpScrollInfo, UINT nMask = 0x17 /* SIF_ALL */);
    int GetScrollLimit();
};

struct PAINTSTRUCT {
    CDC* hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

// A DC for painting a window's invalid part between BeginPaint and EndPaint (in OnPaint).
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;
    PAINTSTRUCT m_ps;
    HWND GetWindowHandle() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

// A DC over a window's client area, any time.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;
    HWND GetWindowHandle() const { return m_hWnd; }

private:
    HWND m_hWnd;
};

// The window procedure of windows that a CWnd handles.
LRESULT AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Window classes. The layer registers "AfxWnd" (the default, double clicks on) and "AfxFrameOrView".
BOOL AfxRegisterClass(const WNDCLASS* wc);
LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor = nullptr, COLORREF background = 0xFFFFFFFF,
                           HICON hIcon = nullptr);

// The Win32 functions system code calls.
BOOL IsWindow(HWND hWnd);
// The window whose painting or client DC the handle is; null for a memory, printer or other DC.
HWND WindowFromDC(HDC hdc);
// The display server's handle of a top-level window (an X window id), for a foreign toolkit to draw
// into; 0 for a child window, an unknown one, or when the display has no such handles (headless).
uint64_t GetNativeWindowHandle(const CWnd* wnd);
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL DestroyWindow(HWND hWnd);
BOOL IsWindowVisible(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
BOOL IsWindowEnabled(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL enable);
HWND GetParent(HWND hWnd);
HWND GetFocus();
HWND SetFocus(HWND hWnd);
HWND GetActiveWindow();
HWND GetCapture();
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);
// The thread that owns the window (a number unique per thread), 0 for a dead handle.
DWORD GetWindowThreadProcessId(HWND hWnd, DWORD* processId = nullptr);
DWORD GetCurrentThreadId();
BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
SHORT GetKeyState(int nVirtKey);
// Virtual key and shift state (high byte: 1 Shift, 2 Ctrl) of a character on the display's keyboard,
// else on the US layout; -1 if none.
SHORT VkKeyScan(char ch);
// The key (low byte) and shift state (0x100 Shift) that type the character on the US layout,
// whatever the display's keyboard: key codes stored in settings keep one meaning. -1 for none.
SHORT VkKeyScanA(char ch);
// The US layout's scan codes (MAPVK_VK_TO_VSC), keys of scan codes (MAPVK_VSC_TO_VK, the key without
// the extended flag) and unshifted characters (MAPVK_VK_TO_CHAR); 0 for none.
constexpr UINT MAPVK_VK_TO_VSC = 0;
constexpr UINT MAPVK_VSC_TO_VK = 1;
constexpr UINT MAPVK_VK_TO_CHAR = 2;
UINT MapVirtualKey(UINT uCode, UINT uMapType);
// The name of the key in a key message's lParam (scan code in bits 16-23, extended flag bit 24; bit
// 25 set: left and right keys named alike), cut to cchSize - 1 characters; answers the length.
int GetKeyNameText(LONG lParam, LPSTR lpString, int cchSize);
// Mouse-leave notices: with TME_LEAVE the window gets one WM_MOUSELEAVE when the mouse next moves
// off it (at once when it is not over it); TME_CANCEL stops the notice.
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_CANCEL = 0x80000000;
struct TRACKMOUSEEVENT {
    DWORD cbSize = sizeof(TRACKMOUSEEVENT);
    DWORD dwFlags = 0;
    HWND hwndTrack = nullptr;
    DWORD dwHoverTime = 0;
};
BOOL TrackMouseEvent(TRACKMOUSEEVENT* lpEventTrack);
BOOL MessageBeep(UINT uType);
int GetSystemMetrics(int nIndex);
COLORREF GetSysColor(int nIndex);
UINT GetDoubleClickTime();
DWORD GetMessageTime();
DWORD GetTickCount();
BOOL GetCursorPos(LPPOINT lpPoint);
// Moves the mouse pointer (screen coordinates).
BOOL SetCursorPos(int x, int y);
void DragAcceptFiles(HWND hWnd, BOOL bAccept);

// Standard pointer shapes for LoadCursor(nullptr, ...).
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(32512);
inline const LPCSTR IDC_IBEAM = reinterpret_cast<LPCSTR>(32513);
inline const LPCSTR IDC_WAIT = reinterpret_cast<LPCSTR>(32514);
inline const LPCSTR IDC_CROSS = reinterpret_cast<LPCSTR>(32515);
inline const LPCSTR IDC_SIZEALL = reinterpret_cast<LPCSTR>(32646);
inline const LPCSTR IDC_SIZEWE = reinterpret_cast<LPCSTR>(32644);
inline const LPCSTR IDC_SIZENS = reinterpret_cast<LPCSTR>(32645);
inline const LPCSTR IDC_NO = reinterpret_cast<LPCSTR>(32648);
inline const LPCSTR IDC_HAND = reinterpret_cast<LPCSTR>(32649);
// A standard cursor (hInstance null); null for a name it does not know.
HCURSOR LoadCursor(void* hInstance, LPCSTR lpCursorName);
// Shows the shape over the window under the mouse; returns the previous one.
HCURSOR SetCursor(HCURSOR hCursor);
BOOL SystemParametersInfoWorkArea(LPRECT lpRect);

// Messages the thread's queue holds (the posted messages queue is bounded).
constexpr size_t kPostedMessageLimit = 10000;

// Dispatch helpers (the loop's pieces).
BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL TranslateMessage(const MSG* lpMsg);
LRESULT DispatchMessage(const MSG* lpMsg);
// Waits until the thread's queue has a message for it.
void WaitMessage();

// Beeps since the start or the last clear, for tests (the MessageBeep kinds).
std::vector<UINT> AfxGetBeeps();
void AfxClearBeeps();
