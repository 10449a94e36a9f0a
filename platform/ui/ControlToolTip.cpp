// The tooltip: a small pop-up that shows a tool's text when the mouse rests on the tool. Tools are
// windows (TTF_IDISHWND: uId is the window) or rectangles of a window's client area. The owner
// relays its mouse messages (TTM_RELAYEVENT); tools with TTF_SUBCLASS are found by the tooltip
// itself, which looks under the mouse pointer on a short timer. The tip shows after the initial
// delay, goes after the auto-pop delay, on a button press, and as soon as the mouse is off the tool
// (a relayed WM_MOUSELEAVE or the timer's look). Without TTS_ALWAYSTIP it shows only while the
// tool's top-level window is active. A tool whose window dies is dropped with it.
#include "platform/ui/CommonControlsInternal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

// Keeps a list of tools and one current tool, which goes from pending to shown to hidden as the
// mouse and the timers dictate. Relayed mouse moves and the periodic look both end in MouseAt,
// which picks the tool and starts the delay; the timer then calls Show, which settles the text,
// places the window and notifies the owner. Hide undoes either state and has to run before
// m_current changes, because it reports on m_current. The CToolTipCtrl methods pack a TOOLINFO and
// send it, so a tool is known by its owner window and id throughout.
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace ui::controls {
namespace {

constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
constexpr UINT_PTR kLookTimer = 3;
constexpr UINT kLookMs = 100;
constexpr int kCharWidth = 6;
constexpr int kTipHeight = 18;
constexpr int kBelowPointer = 20;

class ToolTipControl : public Control {
public:
    LRESULT Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) override
    {
        // Runs ahead of every message, so the handlers below start from a list without dead
        // windows.
        Purge(h);
        switch (m) {
        case TTM_ADDTOOL: {
            auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
            if (!ti || !IsWindow(ti->hwnd) || ((ti->uFlags & TTF_IDISHWND) && !IsWindow(reinterpret_cast<HWND>(ti->uId))))
                return FALSE;
            Tool t;
            t.flags = ti->uFlags;
            t.hwnd = ti->hwnd;
            t.id = ti->uId;
            t.rect = ti->rect;
            SetText(t, ti->lpszText);
            t.param = ti->lParam;
            // Adding the same window and id again replaces the entry, which keeps its place in the
            // list; FindTool relies on there being no duplicates.
            if (Tool* old = FindTool(ti->hwnd, ti->uId))
                *old = t;
            else
                m_tools.push_back(t);
            UpdateLook(h);
            return TRUE;
        }
        case TTM_DELTOOL: {
            auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
            if (ti)
                Remove(h, ti->hwnd, ti->uId);
            return 0;
        }
        case TTM_NEWTOOLRECT: {
            auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
            if (Tool* t = ti ? FindTool(ti->hwnd, ti->uId) : nullptr)
                t->rect = ti->rect;
            return 0;
        }
        case TTM_UPDATETIPTEXT: {
            auto* ti = reinterpret_cast<const TOOLINFO*>(lp);
            if (Tool* t = ti ? FindTool(ti->hwnd, ti->uId) : nullptr) {
                SetText(*t, ti->lpszText);
                if (m_shown && Same(*t, m_current))
                    Show(h);
            }
            return 0;
        }
        case TTM_GETTOOLINFO: {
            auto* ti = reinterpret_cast<TOOLINFO*>(lp);
            const Tool* t = ti ? FindTool(ti->hwnd, ti->uId) : nullptr;
            if (!t)
                return FALSE;
            Fill(*t, *ti);
            return TRUE;
        }
        case TTM_GETCURRENTTOOL: {
            if (!m_shown)
                return FALSE;
            // A null lp is allowed: the answer then just says whether a tip is up.
            if (auto* ti = reinterpret_cast<TOOLINFO*>(lp))
                Fill(m_current, *ti);
            return TRUE;
        }
        case TTM_GETTOOLCOUNT:
            return static_cast<LRESULT>(m_tools.size());
        case TTM_ACTIVATE:
            m_active = wp != 0;
            if (!m_active)
                Hide(h);
            return 0;
        case TTM_SETDELAYTIME: {
            int ms = static_cast<int>(lp);
            switch (wp) {
            case TTDT_AUTOMATIC: {
                // A negative time picks the default taken from the double-click time. A base of
                // 500 gives 500 to show, 5000 to pop and 100 between tips, the same as the fields
                // start with.
                int base = ms < 0 ? static_cast<int>(GetDoubleClickTime()) : ms;
                m_initial = base;
                m_autopop = base * 10;
                m_reshow = base / 5;
                break;
            }
            case TTDT_INITIAL: m_initial = ms < 0 ? static_cast<int>(GetDoubleClickTime()) : ms; break;
            case TTDT_AUTOPOP: m_autopop = ms < 0 ? static_cast<int>(GetDoubleClickTime()) * 10 : ms; break;
            case TTDT_RESHOW: m_reshow = ms < 0 ? static_cast<int>(GetDoubleClickTime()) / 5 : ms; break;
            default: break;
            }
            return 0;
        }
        case TTM_GETDELAYTIME:
            switch (wp) {
            case TTDT_INITIAL: case TTDT_AUTOMATIC: return m_initial;
            case TTDT_AUTOPOP: return m_autopop;
            case TTDT_RESHOW: return m_reshow;
            default: return 0;
            }
        case TTM_POP:
            Hide(h);
            return 0;
        case TTM_RELAYEVENT:
            if (auto* msg = reinterpret_cast<const MSG*>(lp))
                Relay(h, *msg);
            return 0;
        case WM_TIMER:
            OnTimer(h, static_cast<UINT_PTR>(wp));
            return 0;
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_ERASEBKGND:
            // WM_PAINT fills the whole client area, so erasing first would only add flicker.
            return 1;
        case WM_PAINT:
            PaintWith(h, [h](CDC* dc) {
                CRect r = ClientOf(h);
                dc->FillSolidRect(&r, GetSysColor(COLOR_INFOBK));
                dc->Draw3dRect(&r, GetSysColor(COLOR_INFOTEXT), GetSysColor(COLOR_INFOTEXT));
                dc->SetTextColor(GetSysColor(COLOR_INFOTEXT));
                dc->SetBkMode(TRANSPARENT);
                CRect text = r;
                text.DeflateRect(3, 1);
                // The text is the window text that Show stored; DT_NOPREFIX keeps an ampersand as
                // a plain character.
                dc->DrawText(TextOf(h), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            });
            return 0;
        default:
            return ::DefWindowProc(h, m, wp, lp);
        }
    }

private:
    struct Tool {
        UINT flags = 0;
        HWND hwnd = nullptr;
        UINT_PTR id = 0;
        // In client coordinates of hwnd; hit testing ignores it for TTF_IDISHWND tools.
        CRect rect;
        // True when the owner is asked for the text with TTN_NEEDTEXT at the time of showing; text
        // is then empty.
        bool callback = false;
        CString text;
        LPARAM param = 0;
    };

    // The 1x1 bitmap just gives the DC a surface to measure on; nothing is drawn.
    static CSize MeasureText(const CString& text)
    {
        CDC dc;
        CBitmap scratch;
        scratch.CreateBitmap(1, 1);
        dc.AttachSurface(&scratch);
        return dc.GetTextExtent(text);
    }
    // Window and id together identify a tool. A default Tool has a null window, which TTM_ADDTOOL
    // refuses, so it matches no listed tool and serves as "none".
    static bool Same(const Tool& a, const Tool& b) { return a.hwnd == b.hwnd && a.id == b.id; }
    // The window the mouse has to be over; hwnd stays the one that receives the notifications,
    // even when the two differ.
    static HWND ToolWindow(const Tool& t) { return (t.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(t.id) : t.hwnd; }
    static bool Alive(const Tool& t) { return IsWindow(t.hwnd) && IsWindow(ToolWindow(t)); }

    static void SetText(Tool& t, LPCSTR text)
    {
        // LPSTR_TEXTCALLBACK is a marker compared by address and must not be read as a string. A
        // null text becomes an empty one, for which Show puts up no tip.
        t.callback = text == LPSTR_TEXTCALLBACK;
        t.text = (t.callback || !text) ? "" : text;
    }
    static void Fill(const Tool& t, TOOLINFO& ti)
    {
        ti.uFlags = t.flags;
        ti.hwnd = t.hwnd;
        ti.uId = t.id;
        ti.rect = t.rect;
        ti.lParam = t.param;
        // The text stays the tooltip's: the caller gets only whether it is asked for.
        ti.lpszText = t.callback ? LPSTR_TEXTCALLBACK : nullptr;
    }

    // The result points into m_tools, so adding or erasing tools can leave it dangling.
    Tool* FindTool(HWND hwnd, UINT_PTR id)
    {
        for (Tool& t : m_tools)
            if (t.hwnd == hwnd && t.id == id)
                return &t;
        return nullptr;
    }

    void Remove(HWND h, HWND hwnd, UINT_PTR id)
    {
        // A pending tip has to be cancelled too: Show works from the copy in m_current and would
        // still display a tool that had left the list.
        if ((m_shown || m_pending) && m_current.hwnd == hwnd && m_current.id == id)
            Hide(h);
        std::erase_if(m_tools, [&](const Tool& t) { return t.hwnd == hwnd && t.id == id; });
        UpdateLook(h);
    }

    // Drops the tools whose windows died (the tip of one goes with it).
    void Purge(HWND h)
    {
        // The usual case, and also the one for an empty list.
        if (std::all_of(m_tools.begin(), m_tools.end(), &Alive))
            return;
        // A tool's window can die while its owner lives: Hide then still sends the owner TTN_POP.
        // NotifyTool skips an owner that is gone.
        if ((m_shown || m_pending) && !Alive(m_current))
            Hide(h);
        std::erase_if(m_tools, [](const Tool& t) { return !Alive(t); });
        UpdateLook(h);
    }

    // The tool under a point of a window's client area.
    const Tool* ToolAt(HWND window, CPoint client)
    {
        // The first match wins, so where tools overlap the one added earlier is found.
        for (const Tool& t : m_tools) {
            if (t.flags & TTF_IDISHWND) {
                if (IsDescendantOrSelf(ToolWindow(t), window))
                    return &t;
            } else if (t.hwnd == window && t.rect.PtInRect(client)) {
                // A rectangle counts only when the mouse is over its own window, not over a child
                // lying on top of it.
                return &t;
            }
        }
        return nullptr;
    }

    void Relay(HWND h, const MSG& msg)
    {
        switch (msg.message) {
        case WM_MOUSEMOVE:
            MouseAt(h, msg.hwnd, CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
            break;
        // The current tool must be noted before Hide clears the two flags. The release after a
        // press finds nothing shown or pending and so leaves m_suppressed as the press set it.
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_RBUTTONDOWN: case WM_RBUTTONUP:
        case WM_MBUTTONDOWN: case WM_MBUTTONUP:
            // A press pops the tip; it does not come back until the mouse goes to another tool.
            if (m_shown || m_pending)
                m_suppressed = m_current;
            Hide(h);
            break;
        case WM_MOUSELEAVE:
            Hide(h);
            // Leaving lifts the suppression, so coming back to the same tool can show its tip
            // again.
            m_suppressed = Tool();
            break;
        default:
            break;
        }
    }

    // Decides what a mouse position means: no tool hides the tip and lifts the suppression, a
    // suppressed or already current tool changes nothing, and another tool becomes current and
    // pending.
    void MouseAt(HWND h, HWND window, CPoint client)
    {
        const Tool* t = m_active ? ToolAt(window, client) : nullptr;
        if (!t) {
            Hide(h);
            m_suppressed = Tool();
            return;
        }
        if (Same(*t, m_suppressed))
            return;
        m_suppressed = Tool();
        // Further moves within the tool must not restart the timer, or a slowly moving mouse would
        // put the tip off again and again.
        if ((m_shown || m_pending) && Same(*t, m_current))
            return;
        // Read before Hide clears it: it chooses between m_reshow (100 by default) and m_initial
        // (500).
        bool wasShown = m_shown;
        Hide(h);
        // Assigned after Hide, whose TTN_POP has to go to the previous tool's owner.
        m_current = *t;
        m_pending = true;
        // Moving from one tip to the next shows the next sooner.
        ::SetTimer(h, kShowTimer, static_cast<UINT>(std::max(1, wasShown ? m_reshow : m_initial)), nullptr);
    }

    void OnTimer(HWND h, UINT_PTR id)
    {
        switch (id) {
        // A window timer repeats until killed; this one is meant to fire once per delay.
        case kShowTimer:
            ::KillTimer(h, kShowTimer);
            if (m_pending)
                Show(h);
            break;
        case kPopTimer:
            if (m_shown) {
                // Without this the next mouse move or look over the same tool would bring the tip
                // straight back.
                m_suppressed = m_current;
                Hide(h);
            }
            break;
        case kLookTimer:
            Look(h);
            break;
        default:
            break;
        }
    }

    // The tooltip's own look under the pointer: finds TTF_SUBCLASS tools and notices the mouse
    // leaving the tool being shown.
    void Look(HWND h)
    {
        CPoint screen;
        ::GetCursorPos(&screen);
        CWnd* under = CWnd::WindowFromPoint(screen);
        HWND window = under ? under->m_hWnd : nullptr;
        CPoint client = screen;
        if (window)
            under->ScreenToClient(&client);
        if (m_shown || m_pending) {
            const Tool* t = window ? ToolAt(window, client) : nullptr;
            if (!t || !Same(*t, m_current)) {
                // The mouse has left the current tool. A TTF_SUBCLASS tool now under it goes on to
                // MouseAt below; any other waits for its owner's next relayed message.
                Hide(h);
                if (!t || !(t->flags & TTF_SUBCLASS))
                    return;
            }
        }
        // Looked up afresh, since Hide may have run the owner's TTN_POP handler, which can change
        // the tools.
        const Tool* t = window ? ToolAt(window, client) : nullptr;
        if (t && (t->flags & TTF_SUBCLASS))
            MouseAt(h, window, client);
        else if (!t)
            m_suppressed = Tool();
    }

    // Asked when the delay is over, not when it starts, so a window activated in the meantime
    // counts. GetActiveWindow gives null when this thread has no active window, and the tip is
    // then withheld.
    bool Allowed(HWND h) const
    {
        if (!m_active)
            return false;
        if (StyleOf(h) & TTS_ALWAYSTIP)
            return true;
        HWND active = ::GetActiveWindow();
        return active && active == TopLevelOf(m_current.hwnd);
    }

    void Show(HWND h)
    {
        // Cleared first, so that an early return leaves no tip due and a later mouse move or look
        // can start a new delay.
        m_pending = false;
        if (!Alive(m_current) || !Allowed(h))
            return;
        CString text = m_current.text;
        if (Tool* t = FindTool(m_current.hwnd, m_current.id); t && t->callback) {
            NMTTDISPINFO info;
            info.hdr.hwndFrom = h;
            info.hdr.idFrom = m_current.id;
            info.hdr.code = TTN_NEEDTEXT;
            info.uFlags = m_current.flags;
            info.lParam = m_current.param;
            ::SendMessage(m_current.hwnd, WM_NOTIFY, static_cast<WPARAM>(m_current.id), reinterpret_cast<LPARAM>(&info));
            // The owner's handler has run inside SendMessage and may have destroyed the tooltip or
            // the tool. From here on m_current is used, not the list entry t.
            if (!IsWindow(h) || !Alive(m_current))
                return;
            // The owner may have filled the buffer to its last byte.
            info.szText[sizeof info.szText - 1] = '\0';
            // A string the owner pointed lpszText at wins over szText; null or the callback marker
            // means szText holds the answer.
            text = (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACK) ? CString(info.lpszText) : CString(info.szText);
        }
        if (text.IsEmpty())
            return;
        SetTextOf(h, text);
        CPoint at;
        ::GetCursorPos(&at);
        if (m_current.flags & TTF_CENTERTIP) {
            CRect r;
            CWnd* tool = CWnd::FromHandle(ToolWindow(m_current));
            if (tool) {
                tool->GetWindowRect(&r);
                // The offset is taken off because MoveWindow adds it again: for a tool ending at
                // 200 this gives 180, and the tip's top lands at 200.
                at = CPoint(r.CenterPoint().x, r.bottom - kBelowPointer);
            }
        }
        // Sized to the text as the tip paints it (the DC's default font), so nothing is cut off.
        const CSize extent = MeasureText(text);
        // Leaves room for the 3-pixel inset on both sides in WM_PAINT: text 50 wide gives 58. The
        // height has a floor, so text 13 high (17 with its margin) still gives 18.
        const int width = std::max(extent.cx + 8, text.GetLength() > 0 ? kCharWidth + 8 : 0);
        const int height = std::max(kTipHeight, static_cast<int>(extent.cy) + 4);
        ::MoveWindow(h, at.x, at.y + kBelowPointer, width, height, FALSE);
        ::ShowWindow(h, SW_SHOWNOACTIVATE);
        Redraw(h);
        // Set before TTN_SHOW goes out, so a handler that sends TTM_GETCURRENTTOOL gets this tool.
        m_shown = true;
        // With a delay of 0 the tip has no time limit. Showing again while it is up restarts the
        // timer, as the id is the same.
        if (m_autopop > 0)
            ::SetTimer(h, kPopTimer, static_cast<UINT>(m_autopop), nullptr);
        NMHDR shown;
        NotifyTool(h, shown, TTN_SHOW);
    }

    // Can be called in any state: it cancels a pending tip silently and sends TTN_POP only for one
    // that was up.
    void Hide(HWND h)
    {
        m_pending = false;
        ::KillTimer(h, kShowTimer);
        ::KillTimer(h, kPopTimer);
        if (!m_shown)
            return;
        // Cleared before the notification, so a handler that sends TTM_POP does not cause a second
        // TTN_POP.
        m_shown = false;
        ::ShowWindow(h, SW_HIDE);
        NMHDR popped;
        NotifyTool(h, popped, TTN_POP);
    }

    void NotifyTool(HWND h, NMHDR& hdr, UINT code)
    {
        if (!IsWindow(m_current.hwnd))
            return;
        hdr.hwndFrom = h;
        hdr.idFrom = m_current.id;
        hdr.code = code;
        ::SendMessage(m_current.hwnd, WM_NOTIFY, static_cast<WPARAM>(m_current.id), reinterpret_cast<LPARAM>(&hdr));
    }

    // The look timer runs while a tool wants it or a tip is shown or due.
    void UpdateLook(HWND h)
    {
        bool want = std::any_of(m_tools.begin(), m_tools.end(), [](const Tool& t) { return (t.flags & TTF_SUBCLASS) != 0; });
        if (want && !m_looking)
            ::SetTimer(h, kLookTimer, kLookMs, nullptr);
        else if (!want && m_looking)
            ::KillTimer(h, kLookTimer);
        // Mirrors whether the timer is set, so adding more tools does not restart its interval.
        m_looking = want;
    }

    // The order is the order of adding and decides between overlapping tools.
    std::vector<Tool> m_tools;
    Tool m_current;     // the tool shown or about to be
    Tool m_suppressed;  // popped by a press: not again until the mouse moves to another tool
    bool m_shown = false;
    bool m_pending = false;
    bool m_active = true;
    bool m_looking = false;
    int m_initial = 500;
    int m_autopop = 5000;
    int m_reshow = 100;
};

}  // namespace

std::shared_ptr<Control> MakeToolTip(HWND) { return std::make_shared<ToolTipControl>(); }

}  // namespace ui::controls

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    InitCommonControls();
    HWND owner = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    // WS_VISIBLE is masked out because the window has no size or text until Show gives it both.
    return CWnd::CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, TOOLTIPS_CLASS, "", WS_POPUP | (dwStyle & ~WS_VISIBLE), 0, 0,
                          0, 0, owner, nullptr);
}

// With a rectangle, the tool is that part of pWnd under nIDTool; without one it is all of pWnd,
// and nIDTool is ignored. The control copies the text, so the caller's string need not outlive the
// call.
BOOL CToolTipCtrl::AddTool(CWnd* pWnd, LPCSTR lpszText, LPCRECT lpRectTool, UINT_PTR nIDTool)
{
    if (!pWnd)
        return FALSE;
    TOOLINFO ti;
    ti.lpszText = const_cast<LPSTR>(lpszText);
    if (lpRectTool) {
        ti.hwnd = pWnd->m_hWnd;
        ti.uId = nIDTool;
        ti.rect = *lpRectTool;
    } else {
        // The whole window is the tool; its parent answers for its text.
        ti.uFlags = TTF_IDISHWND;
        CWnd* parent = pWnd->GetParent();
        ti.hwnd = parent ? parent->m_hWnd : pWnd->m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    }
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
}

namespace {
// Rebuilds the window and id that AddTool registered. An id of 0 means the whole window, so a
// rectangle tool needs a non-zero id to be found again, and a window given a new parent after
// AddTool no longer matches.
TOOLINFO ToolOf(CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti;
    if (pWnd && nIDTool == 0) {
        CWnd* parent = pWnd->GetParent();
        ti.hwnd = parent ? parent->m_hWnd : pWnd->m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(pWnd->m_hWnd);
    } else if (pWnd) {
        ti.hwnd = pWnd->m_hWnd;
        ti.uId = nIDTool;
    }
    return ti;
}
}  // namespace

void CToolTipCtrl::DelTool(CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti = ToolOf(pWnd, nIDTool);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::UpdateTipText(LPCSTR lpszText, CWnd* pWnd, UINT_PTR nIDTool)
{
    TOOLINFO ti = ToolOf(pWnd, nIDTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
}

void CToolTipCtrl::SetToolRect(CWnd* pWnd, UINT_PTR nIDTool, LPCRECT lpRect)
{
    TOOLINFO ti = ToolOf(pWnd, nIDTool);
    if (lpRect)
        ti.rect = *lpRect;
    // Takes effect at the next hit test; a tip already up is not moved.
    SendMessage(TTM_NEWTOOLRECT, 0, reinterpret_cast<LPARAM>(&ti));
}

namespace {
// The tooltips of windows that enabled them, kept until the window turns them off or dies (the
// tooltip, owned by the window, dies with it; its object goes at the next call).
std::map<HWND, std::unique_ptr<CToolTipCtrl>>& EnabledTips()
{
    // One map per thread, in keeping with windows belonging to the thread that created them.
    thread_local std::map<HWND, std::unique_ptr<CToolTipCtrl>> tips;
    return tips;
}
}  // namespace

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    auto& tips = EnabledTips();
    // Has to come before the lookup: the system can reuse the handle of a dead window, and the
    // stale entry would be taken for the new one.
    std::erase_if(tips, [](const auto& entry) { return !IsWindow(entry.first) || !entry.second->m_hWnd; });
    auto it = tips.find(m_hWnd);
    if (!bEnable) {
        if (it != tips.end()) {
            it->second->DestroyWindow();
            tips.erase(it);
        }
        return TRUE;
    }
    if (!m_hWnd)
        return FALSE;
    if (it == tips.end()) {
        auto tip = std::make_unique<CToolTipCtrl>();
        if (!tip->Create(this))
            return FALSE;
        it = tips.emplace(m_hWnd, std::move(tip)).first;
    }
    // Covers the direct children present now. Calling again picks up later ones, and those already
    // listed are replaced, not doubled.
    for (CWnd* child = GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
        TOOLINFO ti;
        ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        ti.hwnd = m_hWnd;
        ti.uId = reinterpret_cast<UINT_PTR>(child->m_hWnd);
        // This window is asked for each child's text through TTN_NEEDTEXT when the tip is due.
        ti.lpszText = LPSTR_TEXTCALLBACK;
        it->second->SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    }
    return TRUE;
}
