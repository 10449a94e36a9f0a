// Command targets and message maps. A class with a message map declares DECLARE_MESSAGE_MAP() and
// defines its entries between BEGIN_MESSAGE_MAP(Class, Base) and END_MESSAGE_MAP(); lookups walk
// from the class's map to its base's. Entries name the handler unqualified, as a member of the
// class: ON_COMMAND(ID_FILE_NEW, OnFileNew), ON_WM_PAINT() (calls OnPaint()).
//
// Commands (WM_COMMAND from menus, accelerators and bar buttons) are routed through OnCmdMsg: a
// window passes them on along the route the frame classes define (view, document, child frame,
// main frame, application). Update handlers (ON_UPDATE_COMMAND_UI) set the state of the item
// through a CCmdUI; an item with no handler anywhere on the route is disabled.
#pragma once

#include "platform/core/CString.h"
#include "platform/ui/Object.h"
#include "platform/ui/UiTypes.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CMenu;

// Command codes of OnCmdMsg.
constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

// One call through a map entry: the message with its arguments; the thunk stores the result and
// answers whether the message counts as handled.
struct AfxMsgCall {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    UINT nID = 0;       // commands: the command id
    int nCode = 0;      // commands: the notification code
    void* pExtra = nullptr;  // update handlers: the CCmdUI
    LRESULT result = 0;
};

using AfxMsgThunk = bool (*)(CCmdTarget* target, AfxMsgCall& call);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage = 0;  // 0 ends the map
    int nCode = 0;      // WM_COMMAND entries: CN_COMMAND, CN_UPDATE_COMMAND_UI or a control notification
    UINT nID = 0;
    UINT nLastID = 0;
    AfxMsgThunk pfn = nullptr;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)() = nullptr;
    const AFX_MSGMAP_ENTRY* lpEntries = nullptr;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget() = default;

    // Runs the command's handler (nCode CN_COMMAND), its update handler (CN_UPDATE_COMMAND_UI with
    // the CCmdUI in pExtra) or a control notification's handler; answers whether one ran. With
    // pHandlerInfo it only says whether a handler exists and which target has it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // Looks up the entry for a message in the map chain (WM_COMMAND and WM_NOTIFY: id in range and
    // code; other messages: the code, 0 unless reflected).
    static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP* map, UINT message, int code, UINT id);
};

// The state of one user-interface item (menu item, bar button, status pane) for its update handler.
class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCSTR text);
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Asks target's update handler; without one the item is disabled when nobody handles the command.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CMenu* m_pSubMenu = nullptr;
    CWnd* m_pOther = nullptr;
    BOOL m_bEnableChanged = FALSE;
    BOOL m_bContinueRouting = FALSE;
    UINT m_nIndexMax = 0;
    CMenu* m_pParentMenu = nullptr;

    // The state the handlers set (items that draw themselves read it).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    BOOL m_bTextChanged = FALSE;
    CString m_strText;
};

#define DECLARE_MESSAGE_MAP()                          \
public:                                                \
    static const AFX_MSGMAP* GetThisMessageMap();      \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                 \
    {                                                                               \
        using ThisClass = theClass;                                                 \
        using TheBaseClass = baseClass;                                             \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                            \
            {0, 0, 0, 0, nullptr}};                                                                  \
        static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
        return &messageMap;                                                                          \
    }

#define KANTOREL_MSG_ENTRY(msg, code, id, lastId, body) \
    {msg, code, static_cast<UINT>(id), static_cast<UINT>(lastId), [](CCmdTarget* t_, [[maybe_unused]] AfxMsgCall& c_) -> bool { \
         [[maybe_unused]] ThisClass* p_ = static_cast<ThisClass*>(t_); body }},

// Commands
#define ON_COMMAND(id, fn) KANTOREL_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, p_->fn(); return true;)
#define ON_COMMAND_EX(id, fn) KANTOREL_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, return p_->fn(c_.nID) != FALSE;)
#define ON_COMMAND_RANGE(id, idLast, fn) KANTOREL_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, idLast, p_->fn(c_.nID); return true;)
#define ON_UPDATE_COMMAND_UI(id, fn) \
    KANTOREL_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, p_->fn(static_cast<CCmdUI*>(c_.pExtra)); return true;)
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn) \
    KANTOREL_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, idLast, p_->fn(static_cast<CCmdUI*>(c_.pExtra)); return true;)
// Control notifications through WM_COMMAND (code in the high word of wParam).
#define ON_CONTROL(code, id, fn) KANTOREL_MSG_ENTRY(WM_COMMAND, code, id, id, p_->fn(); return true;)
#define ON_CONTROL_RANGE(code, id, idLast, fn) KANTOREL_MSG_ENTRY(WM_COMMAND, code, id, idLast, p_->fn(c_.nID); return true;)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
// Any message: LRESULT fn(WPARAM, LPARAM).
#define ON_MESSAGE(msg, fn) KANTOREL_MSG_ENTRY(msg, 0, 0, 0, c_.result = p_->fn(c_.wParam, c_.lParam); return true;)
// A thread's posted messages: void fn(WPARAM, LPARAM).
#define ON_THREAD_MESSAGE(msg, fn) KANTOREL_MSG_ENTRY(msg, 0, 0, 0, p_->fn(c_.wParam, c_.lParam); return true;)

// Window messages with their familiar handler arguments.
#define KANTOREL_WM(msg, body) KANTOREL_MSG_ENTRY(msg, 0, 0, 0, body return true;)
#define KANTOREL_PT_ CPoint(GET_X_LPARAM(c_.lParam), GET_Y_LPARAM(c_.lParam))
#define ON_WM_CREATE() KANTOREL_WM(WM_CREATE, c_.result = p_->OnCreate(reinterpret_cast<LPCREATESTRUCT>(c_.lParam));)
#define ON_WM_DESTROY() KANTOREL_WM(WM_DESTROY, p_->OnDestroy();)
#define ON_WM_NCDESTROY() KANTOREL_WM(WM_NCDESTROY, p_->OnNcDestroy();)
#define ON_WM_CLOSE() KANTOREL_WM(WM_CLOSE, p_->OnClose();)
#define ON_WM_PAINT() KANTOREL_WM(WM_PAINT, p_->OnPaint();)
#define ON_WM_ERASEBKGND() \
    KANTOREL_WM(WM_ERASEBKGND, c_.result = p_->OnEraseBkgnd(CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)));)
#define ON_WM_TIMER() KANTOREL_WM(WM_TIMER, p_->OnTimer(static_cast<UINT_PTR>(c_.wParam));)
#define ON_WM_SIZE() \
    KANTOREL_WM(WM_SIZE, p_->OnSize(static_cast<UINT>(c_.wParam), LOWORD(static_cast<DWORD>(c_.lParam)), HIWORD(static_cast<DWORD>(c_.lParam)));)
#define ON_WM_MOVE() KANTOREL_WM(WM_MOVE, p_->OnMove(GET_X_LPARAM(c_.lParam), GET_Y_LPARAM(c_.lParam));)
#define ON_WM_SHOWWINDOW() KANTOREL_WM(WM_SHOWWINDOW, p_->OnShowWindow(static_cast<BOOL>(c_.wParam), static_cast<UINT>(c_.lParam));)
#define ON_WM_SETFOCUS() KANTOREL_WM(WM_SETFOCUS, p_->OnSetFocus(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)));)
#define ON_WM_KILLFOCUS() KANTOREL_WM(WM_KILLFOCUS, p_->OnKillFocus(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)));)
#define ON_WM_ACTIVATE()                                                                              \
    KANTOREL_WM(WM_ACTIVATE, p_->OnActivate(LOWORD(static_cast<DWORD>(c_.wParam)),                    \
                                            CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)),        \
                                            HIWORD(static_cast<DWORD>(c_.wParam)));)
#define ON_WM_MOUSEACTIVATE()                                                                          \
    KANTOREL_WM(WM_MOUSEACTIVATE, c_.result = p_->OnMouseActivate(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)), \
                                                                  LOWORD(static_cast<DWORD>(c_.lParam)), HIWORD(static_cast<DWORD>(c_.lParam)));)
#define ON_WM_SETCURSOR()                                                                              \
    KANTOREL_WM(WM_SETCURSOR, c_.result = p_->OnSetCursor(CWnd::FromHandle(reinterpret_cast<HWND>(c_.wParam)), \
                                                          LOWORD(static_cast<DWORD>(c_.lParam)), HIWORD(static_cast<DWORD>(c_.lParam)));)
#define ON_WM_CANCELMODE() KANTOREL_WM(WM_CANCELMODE, p_->OnCancelMode();)
#define ON_WM_CAPTURECHANGED() KANTOREL_WM(WM_CAPTURECHANGED, p_->OnCaptureChanged(CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam)));)
#define ON_WM_MOUSEMOVE() KANTOREL_WM(WM_MOUSEMOVE, p_->OnMouseMove(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_LBUTTONDOWN() KANTOREL_WM(WM_LBUTTONDOWN, p_->OnLButtonDown(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_LBUTTONUP() KANTOREL_WM(WM_LBUTTONUP, p_->OnLButtonUp(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_LBUTTONDBLCLK() KANTOREL_WM(WM_LBUTTONDBLCLK, p_->OnLButtonDblClk(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_RBUTTONDOWN() KANTOREL_WM(WM_RBUTTONDOWN, p_->OnRButtonDown(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_RBUTTONUP() KANTOREL_WM(WM_RBUTTONUP, p_->OnRButtonUp(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_RBUTTONDBLCLK() KANTOREL_WM(WM_RBUTTONDBLCLK, p_->OnRButtonDblClk(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_MBUTTONDOWN() KANTOREL_WM(WM_MBUTTONDOWN, p_->OnMButtonDown(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_MBUTTONUP() KANTOREL_WM(WM_MBUTTONUP, p_->OnMButtonUp(static_cast<UINT>(c_.wParam), KANTOREL_PT_);)
#define ON_WM_MOUSEWHEEL()                                                                           \
    KANTOREL_WM(WM_MOUSEWHEEL, c_.result = p_->OnMouseWheel(LOWORD(static_cast<DWORD>(c_.wParam)),     \
                                                            GET_WHEEL_DELTA_WPARAM(c_.wParam), KANTOREL_PT_);)
#define ON_WM_MOUSELEAVE() KANTOREL_WM(WM_MOUSELEAVE, p_->OnMouseLeave();)
#define KANTOREL_KEY_ARGS_ static_cast<UINT>(c_.wParam), LOWORD(static_cast<DWORD>(c_.lParam)), HIWORD(static_cast<DWORD>(c_.lParam))
#define ON_WM_KEYDOWN() KANTOREL_WM(WM_KEYDOWN, p_->OnKeyDown(KANTOREL_KEY_ARGS_);)
#define ON_WM_KEYUP() KANTOREL_WM(WM_KEYUP, p_->OnKeyUp(KANTOREL_KEY_ARGS_);)
#define ON_WM_CHAR() KANTOREL_WM(WM_CHAR, p_->OnChar(KANTOREL_KEY_ARGS_);)
#define ON_WM_SYSKEYDOWN() KANTOREL_WM(WM_SYSKEYDOWN, p_->OnSysKeyDown(KANTOREL_KEY_ARGS_);)
#define ON_WM_SYSKEYUP() KANTOREL_WM(WM_SYSKEYUP, p_->OnSysKeyUp(KANTOREL_KEY_ARGS_);)
#define ON_WM_SYSCHAR() KANTOREL_WM(WM_SYSCHAR, p_->OnSysChar(KANTOREL_KEY_ARGS_);)
#define ON_WM_GETMINMAXINFO() KANTOREL_WM(WM_GETMINMAXINFO, p_->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(c_.lParam));)
#define ON_WM_ENABLE() KANTOREL_WM(WM_ENABLE, p_->OnEnable(static_cast<BOOL>(c_.wParam));)
// The sender is passed as the CScrollBar* of the handler's signature even when it is a trackbar or an
// up-down (no scroll bars): the pointer is only re-typed, and the handler casts it back to what it is.
#define ON_WM_HSCROLL()                                                                                 \
    KANTOREL_WM(WM_HSCROLL, p_->OnHScroll(LOWORD(static_cast<DWORD>(c_.wParam)), HIWORD(static_cast<DWORD>(c_.wParam)), \
                                          reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam))));)
#define ON_WM_VSCROLL()                                                                                 \
    KANTOREL_WM(WM_VSCROLL, p_->OnVScroll(LOWORD(static_cast<DWORD>(c_.wParam)), HIWORD(static_cast<DWORD>(c_.wParam)), \
                                          reinterpret_cast<CScrollBar*>(CWnd::FromHandle(reinterpret_cast<HWND>(c_.lParam))));)

// Notifications from controls through WM_NOTIFY (parent side): void fn(NMHDR*, LRESULT*);
// the _EX form BOOL fn(UINT id, NMHDR*, LRESULT*) answers FALSE to let a later entry have it.
#define ON_NOTIFY(code, id, fn) \
    KANTOREL_MSG_ENTRY(WM_NOTIFY, static_cast<int>(code), id, id, p_->fn(reinterpret_cast<NMHDR*>(c_.lParam), &c_.result); return true;)
#define ON_NOTIFY_RANGE(code, id, idLast, fn)                                                                    \
    KANTOREL_MSG_ENTRY(WM_NOTIFY, static_cast<int>(code), id, idLast,                                            \
                       p_->fn(c_.nID, reinterpret_cast<NMHDR*>(c_.lParam), &c_.result); return true;)
#define ON_NOTIFY_EX(code, id, fn)                                                                               \
    KANTOREL_MSG_ENTRY(WM_NOTIFY, static_cast<int>(code), id, id,                                                \
                       return p_->fn(c_.nID, reinterpret_cast<NMHDR*>(c_.lParam), &c_.result) != FALSE;)

// Reflected notifications: entries in the control's own map for what it told its parent.
// WM_COMMAND and WM_NOTIFY reach the control before the parent's entries: a plain entry keeps the
// notification from the parent, an _EX handler answering FALSE passes it on. WM_CTLCOLOR*,
// WM_DRAWITEM and WM_MEASUREITEM reach the control when the parent has no handler (or its handler
// calls the CWnd one); a CtlColor answering null leaves the default colours.
#define ON_CONTROL_REFLECT(code, fn) KANTOREL_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, p_->fn(); return true;)
#define ON_CONTROL_REFLECT_EX(code, fn) \
    KANTOREL_MSG_ENTRY(WM_REFLECT_BASE + WM_COMMAND, code, 0, 0, return p_->fn() != FALSE;)
#define ON_NOTIFY_REFLECT(code, fn)                                                  \
    KANTOREL_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<int>(code), 0, 0,     \
                       p_->fn(reinterpret_cast<NMHDR*>(c_.lParam), &c_.result); return true;)
#define ON_NOTIFY_REFLECT_EX(code, fn)                                               \
    KANTOREL_MSG_ENTRY(WM_REFLECT_BASE + WM_NOTIFY, static_cast<int>(code), 0, 0,     \
                       return p_->fn(reinterpret_cast<NMHDR*>(c_.lParam), &c_.result) != FALSE;)
// HBRUSH CtlColor(CDC* pDC, UINT nCtlColor)
#define ON_WM_CTLCOLOR_REFLECT()                                                                  \
    KANTOREL_MSG_ENTRY(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0, 0,                                    \
                       auto b_ = p_->CtlColor(CDC::FromHandle(reinterpret_cast<HDC>(c_.wParam)), c_.nID); \
                       c_.result = reinterpret_cast<LRESULT>(b_); return b_ != nullptr;)
#define ON_WM_DRAWITEM_REFLECT() \
    KANTOREL_MSG_ENTRY(WM_REFLECT_BASE + WM_DRAWITEM, 0, 0, 0, p_->DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(c_.lParam)); c_.result = TRUE; return true;)
#define ON_WM_MEASUREITEM_REFLECT() \
    KANTOREL_MSG_ENTRY(WM_REFLECT_BASE + WM_MEASUREITEM, 0, 0, 0, p_->MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(c_.lParam)); c_.result = TRUE; return true;)
// Parent side of owner drawing: void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT), void
// OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT).
#define ON_WM_DRAWITEM() \
    KANTOREL_WM(WM_DRAWITEM, p_->OnDrawItem(static_cast<int>(c_.wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(c_.lParam)); c_.result = TRUE;)
#define ON_WM_MEASUREITEM() \
    KANTOREL_WM(WM_MEASUREITEM, p_->OnMeasureItem(static_cast<int>(c_.wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(c_.lParam)); c_.result = TRUE;)
