/*
 * Plays the part of a window system in memory: windows are bitmaps in a list kept bottom to top,
 * and injected input becomes events in a queue. The mouse functions pick a target window, convert
 * the point to its client coordinates and hand the event to Push; PollEvent takes it out, or makes
 * up a key repeat when the queue is empty. Wait sleeps until an event, a wake, a timeout or a due
 * repeat. m_lock covers the queue, the wake flag and the repeat state but not the window list, so
 * window calls must not run on two threads at once.
 */
#include "platform/display/HeadlessDisplay.h"

#include "platform/gdi/CDC.h"

#include <algorithm>

namespace display {

namespace {
constexpr COLORREF kDesktop = RGB(0, 128, 128);
constexpr COLORREF kBorderColor = RGB(192, 192, 192);
constexpr COLORREF kFrameLine = RGB(64, 64, 64);
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);
constexpr COLORREF kInactiveCaption = RGB(128, 128, 128);
constexpr COLORREF kCaptionText = RGB(255, 255, 255);
}  // namespace

CHeadlessDisplay::CHeadlessDisplay() = default;
CHeadlessDisplay::~CHeadlessDisplay() = default;

CRect CHeadlessDisplay::GetScreenRect() const { return CRect(0, 0, kScreenWidth, kScreenHeight); }
CRect CHeadlessDisplay::GetWorkArea() const { return GetScreenRect(); }

FrameInsets CHeadlessDisplay::GetFrameInsets(bool caption) const
{
    if (!caption)
        return {};
    // Left, top, right, bottom: with the present constants 4, 23, 4 and 4, the caption counting
    // towards the top only.
    return {kBorder, kBorder + kCaption, kBorder, kBorder};
}

// The pointer stays good while the list is reordered, because each Window sits in its own
// allocation; it dies with DestroyWindow. Ids start at 1, so 0 finds nothing.
CHeadlessDisplay::Window* CHeadlessDisplay::Find(WindowId window)
{
    for (auto& w : m_windows)
        if (w->id == window)
            return w.get();
    return nullptr;
}

const CHeadlessDisplay::Window* CHeadlessDisplay::Find(WindowId window) const
{
    return const_cast<CHeadlessDisplay*>(this)->Find(window);
}

WindowId CHeadlessDisplay::CreateWindow(const CRect& clientRect, bool caption, const CString& title)
{
    auto w = std::make_unique<Window>();
    w->id = m_nextId++;
    w->client = clientRect;
    w->caption = caption;
    w->title = title;
    w->surface.CreateBitmap(std::max<LONG>(1, clientRect.Width()), std::max<LONG>(1, clientRect.Height()),
                            RGB(255, 255, 255));
    WindowId id = w->id;
    m_windows.push_back(std::move(w));
    return id;
}

void CHeadlessDisplay::SetCaption(WindowId window, bool caption)
{
    if (Window* w = Find(window))
        w->caption = caption;
}

void CHeadlessDisplay::DestroyWindow(WindowId window)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w->id == window; });
    if (it == m_windows.end())
        return;
    m_windows.erase(it);
    // Whatever still names the window is cleared: owners, the active window, the mouse grab and
    // the queued events. The button count goes with the grab, since a leftover count would keep
    // the next press from taking a new grab.
    for (auto& other : m_windows)
        if (other->owner == window)
            other->owner = 0;
    if (m_active == window)
        m_active = 0;
    if (m_mouseGrab == window) {
        m_mouseGrab = 0;
        m_buttonsDown = 0;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    std::erase_if(m_events, [&](const Event& e) { return e.window == window; });
}

void CHeadlessDisplay::SetClientRect(WindowId window, const CRect& clientRect)
{
    Window* w = Find(window);
    if (!w)
        return;
    if (w->client.Size() != clientRect.Size()) {
        // A new surface keeps the old pixels where they still fit.
        CBitmap surface;
        surface.CreateBitmap(std::max<LONG>(1, clientRect.Width()), std::max<LONG>(1, clientRect.Height()),
                             RGB(255, 255, 255));
        // The pixels travel through a temporary bitmap, so that w->surface stays the same object
        // and a pointer from GetBackBuffer keeps pointing to it. Both DCs let go before the old
        // bitmap is deleted.
        CDC to, from;
        to.AttachSurface(&surface);
        from.AttachSurface(&w->surface);
        to.BitBlt(0, 0, clientRect.Width(), clientRect.Height(), &from, 0, 0, SRCCOPY);
        to.DeleteDC();
        from.DeleteDC();
        w->surface.DeleteObject();
        w->surface.CreateBitmap(std::max<LONG>(1, clientRect.Width()), std::max<LONG>(1, clientRect.Height()));
        to.AttachSurface(&w->surface);
        from.AttachSurface(&surface);
        to.BitBlt(0, 0, clientRect.Width(), clientRect.Height(), &from, 0, 0, SRCCOPY);
    }
    w->client = clientRect;
}

void CHeadlessDisplay::SetTitle(WindowId window, const CString& title)
{
    if (Window* w = Find(window))
        w->title = title;
}

void CHeadlessDisplay::Show(WindowId window, bool show)
{
    Window* w = Find(window);
    if (!w)
        return;
    w->visible = show;
    // An owned window that shows below its owner comes up above it.
    if (show && w->owner) {
        // The list runs bottom to top, so a smaller position is lower. With the order 2, 1 and
        // window 2 owned by 1, position 0 is below position 1 and Raise gives 1, 2.
        std::vector<WindowId> order = GetZOrder();
        if (std::find(order.begin(), order.end(), window) < std::find(order.begin(), order.end(), w->owner))
            Raise(window);
    }
}

void CHeadlessDisplay::SetRole(WindowId window, WindowRole, WindowId owner)
{
    // A window cannot own itself, and an unknown owner counts as none; the role has no effect
    // here.
    if (Window* w = Find(window))
        w->owner = owner != window && Find(owner) ? owner : 0;
}

void CHeadlessDisplay::Raise(WindowId window, int depth)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](const auto& w) { return w->id == window; });
    if (it == m_windows.end())
        return;
    std::unique_ptr<Window> w = std::move(*it);
    m_windows.erase(it);
    m_windows.push_back(std::move(w));
    if (depth >= 8)
        return;  // owners form no cycles, but a long chain is not followed further
    // The owned windows in their present order, bottom first, so that they keep it.
    std::vector<WindowId> owned;
    // The ids are collected first because each nested Raise reorders m_windows. In the order 1, 2,
    // 3 with 2 owned by 1, raising 1 gives 2, 3, 1 and then 3, 1, 2.
    for (const auto& other : m_windows)
        if (other->owner == window && other->id != window)
            owned.push_back(other->id);
    for (WindowId id : owned)
        Raise(id, depth + 1);
}

void CHeadlessDisplay::Activate(WindowId window)
{
    const Window* w = Find(window);
    if (!w)
        return;
    const bool visible = w->visible;
    Raise(window);
    // As on a real display, a window takes the keyboard only while it is shown: one activated
    // before it shows must be activated again once shown.
    if (visible)
        m_active = window;
}

CBitmap* CHeadlessDisplay::GetBackBuffer(WindowId window)
{
    Window* w = Find(window);
    return w ? &w->surface : nullptr;
}

void CHeadlessDisplay::Damage(WindowId window, const CRect& rect)
{
    Window* w = Find(window);
    if (!w || rect.IsRectEmpty())
        return;
    // Damage is kept as one bounding rectangle: (0, 0, 10, 10) and (20, 20, 30, 30) become (0, 0,
    // 30, 30).
    if (w->damage.IsRectEmpty())
        w->damage = rect;
    else
        w->damage.UnionRect(CRect(w->damage), rect);
}

CRect CHeadlessDisplay::TakeDamage(WindowId window)
{
    Window* w = Find(window);
    if (!w)
        return CRect();
    CRect d = w->damage;
    w->damage.SetRectEmpty();
    return d;
}

bool CHeadlessDisplay::PollEvent(Event* event)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_events.empty())
        return TakeRepeat(event);
    *event = m_events.front();
    m_events.pop_front();
    return true;
}

void CHeadlessDisplay::Wait(std::optional<std::chrono::milliseconds> timeout)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // A repeat counts only with an active window. Without one TakeRepeat delivers nothing, and an
    // overdue repeat would make each Wait return at once.
    if (std::optional<std::chrono::milliseconds> repeat = m_active ? RepeatWait() : std::nullopt) {
        if (repeat->count() <= 0) {
            m_woken = false;
            return;
        }
        timeout = timeout ? std::min(*timeout, *repeat) : *repeat;
    }
    // m_woken remembers a Wake that came before the wait began, so it is not lost; the predicate
    // also covers spurious wake-ups.
    auto ready = [&] { return m_woken || !m_events.empty(); };
    if (timeout)
        m_cv.wait_for(lock, *timeout, ready);
    else
        m_cv.wait(lock, ready);
    m_woken = false;
}

void CHeadlessDisplay::SetKeyRepeatClock(RepeatClock clock)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_repeatClock = std::move(clock);
    // A time taken from the old clock means nothing on the new one. An empty clock turns repeats
    // off.
    m_repeatDue.reset();
}

// Gives the time left until the held key repeats, zero or less when it is due, and nothing without
// a held key or a clock reading. The first reading after a press sets the due time 500 ms ahead.
// The clock runs with m_lock held, so it must not call back into anything that takes that lock,
// such as Wake or Push.
std::optional<std::chrono::milliseconds> CHeadlessDisplay::RepeatWait()
{
    if (!m_repeatVk || !m_repeatClock)
        return std::nullopt;
    std::optional<std::chrono::milliseconds> now = m_repeatClock();
    if (!now)
        return std::nullopt;
    if (!m_repeatDue)
        m_repeatDue = *now + kKeyRepeatDelay;
    return *m_repeatDue - *now;
}

bool CHeadlessDisplay::TakeRepeat(Event* event)
{
    std::optional<std::chrono::milliseconds> left = RepeatWait();
    if (!left || left->count() > 0 || !m_active)
        return false;
    // Every repeat that came due since the last one read, in one event.
    auto late = -*left;
    // Due at 500 and read at 580, the repeat is 80 ms late: 1 + 80 / 33 gives 3 repeats, and the
    // next is due at 500 + 99 = 599. Stepping from the old due time keeps the rhythm however late
    // the queue is read.
    auto count = 1 + late / kKeyRepeatInterval;
    *m_repeatDue += count * kKeyRepeatInterval;
    *event = Event();
    event->kind = EventKind::KeyDown;
    event->window = m_active;
    event->vk = m_repeatVk;
    event->repeat = static_cast<int>(std::min<decltype(count)>(count, 0xFFFF));
    event->time = m_eventTime;
    event->modifiers = m_modifiers;
    return true;
}

void CHeadlessDisplay::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_woken = true;
    }
    m_cv.notify_all();
}

void CHeadlessDisplay::Push(Event event)
{
    event.time = m_eventTime;
    event.modifiers = m_modifiers;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(event);
    }
    m_cv.notify_all();
}

CRect CHeadlessDisplay::FrameOf(const Window& w) const
{
    FrameInsets in = GetFrameInsets(w.caption);
    return CRect(w.client.left - in.left, w.client.top - in.top, w.client.right + in.right,
                 w.client.bottom + in.bottom);
}

WindowId CHeadlessDisplay::WindowAt(CPoint screen) const
{
    // From the top down, so the first hit is the window seen at that point.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it)
        if ((*it)->visible && FrameOf(**it).PtInRect(screen))
            return (*it)->id;
    return 0;
}

void CHeadlessDisplay::InjectMouseMove(CPoint screen)
{
    WindowId id = m_mouseGrab ? m_mouseGrab : WindowAt(screen);
    const Window* w = Find(id);
    if (!w)
        return;
    Event e;
    e.kind = EventKind::MouseMove;
    e.window = id;
    // Relative to the client area, so the point is negative over the left border or the caption:
    // with the client's left at 100, screen x 98 gives -2. During a grab it may lie far outside.
    e.pt = CPoint(screen.x - w->client.left, screen.y - w->client.top);
    Push(e);
}

void CHeadlessDisplay::InjectButton(CPoint screen, Button button, bool down)
{
    WindowId id = m_mouseGrab ? m_mouseGrab : WindowAt(screen);
    const Window* w = Find(id);
    if (!w)
        return;
    // The first button pressed takes the grab and the last one released ends it. The id was read
    // before, so the final ButtonUp still goes to the grabbing window.
    if (down) {
        if (m_buttonsDown++ == 0)
            m_mouseGrab = id;
    } else if (m_buttonsDown > 0 && --m_buttonsDown == 0) {
        m_mouseGrab = 0;
    }
    Event e;
    e.kind = down ? EventKind::ButtonDown : EventKind::ButtonUp;
    e.window = id;
    e.button = button;
    e.pt = CPoint(screen.x - w->client.left, screen.y - w->client.top);
    Push(e);
}

void CHeadlessDisplay::InjectClick(CPoint screen, Button button)
{
    InjectMouseMove(screen);
    InjectButton(screen, button, true);
    InjectButton(screen, button, false);
}

void CHeadlessDisplay::InjectWheel(CPoint screen, int delta)
{
    // The wheel goes to the window under the pointer even while another holds the mouse.
    WindowId id = WindowAt(screen);
    const Window* w = Find(id);
    if (!w)
        return;
    Event e;
    e.kind = EventKind::Wheel;
    e.window = id;
    e.wheelDelta = delta;
    e.pt = CPoint(screen.x - w->client.left, screen.y - w->client.top);
    Push(e);
}

void CHeadlessDisplay::InjectKey(UINT vk, bool down)
{
    Event e;
    e.kind = down ? EventKind::KeyDown : EventKind::KeyUp;
    e.window = m_active;
    e.vk = vk;
    // Pushed before m_modifiers changes, so the KeyDown of Shift itself does not yet carry
    // ModShift. Push takes m_lock, so it has to run outside the locked block below.
    Push(e);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Pressing the held key again leaves its repeat running; only another key restarts the
        // delay.
        if (down && vk != m_repeatVk) {
            m_repeatVk = vk;
            m_repeatDue.reset();
            RepeatWait();  // the delay runs from now
        } else if (!down && vk == m_repeatVk) {
            m_repeatVk = 0;
        }
    }
    // The state after the key, as a server would report it with the next event.
    constexpr UINT kShift = 0x10, kControl = 0x11, kMenu = 0x12, kCapital = 0x14, kNumLock = 0x90;
    auto hold = [&](UINT key, UINT bit) {
        if (vk == key)
            m_modifiers = down ? (m_modifiers | bit) : (m_modifiers & ~bit);
    };
    hold(kShift, ModShift);
    hold(kControl, ModControl);
    hold(kMenu, ModAlt);
    if (down && vk == kCapital)
        m_modifiers ^= ModCapsLock;
    if (down && vk == kNumLock)
        m_modifiers ^= ModNumLock;
}

void CHeadlessDisplay::InjectClose(WindowId window)
{
    Event e;
    e.kind = EventKind::Close;
    e.window = window;
    Push(e);
}

// Only reports the move: the stored client rectangle changes when SetClientRect is called.
void CHeadlessDisplay::InjectMove(WindowId window, const CRect& clientRect)
{
    Event e;
    e.kind = EventKind::Moved;
    e.window = window;
    e.rect = clientRect;
    Push(e);
}

bool CHeadlessDisplay::IsVisible(WindowId window) const
{
    const Window* w = Find(window);
    return w && w->visible;
}

CRect CHeadlessDisplay::GetClientRectOnScreen(WindowId window) const
{
    const Window* w = Find(window);
    return w ? w->client : CRect();
}

CString CHeadlessDisplay::GetTitle(WindowId window) const
{
    const Window* w = Find(window);
    return w ? w->title : CString();
}

std::vector<WindowId> CHeadlessDisplay::GetZOrder() const
{
    std::vector<WindowId> ids;
    for (const auto& w : m_windows)
        ids.push_back(w->id);
    return ids;
}

void CHeadlessDisplay::ComposeScreen(CBitmap* out) const
{
    out->DeleteObject();
    out->CreateBitmap(kScreenWidth, kScreenHeight, kDesktop);
    CDC dc;
    dc.AttachSurface(out);
    for (const auto& w : m_windows) {
        if (!w->visible)
            continue;
        CRect frame = FrameOf(*w);
        if (w->caption) {
            dc.FillSolidRect(&frame, kBorderColor);
            dc.Draw3dRect(&frame, kBorderColor, kFrameLine);
            CRect caption(w->client.left, frame.top + kBorder, w->client.right, w->client.top);
            dc.FillSolidRect(&caption, w->id == m_active ? kActiveCaption : kInactiveCaption);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(kCaptionText);
            CRect text = caption;
            text.left += 4;
            dc.DrawText(w->title, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        }
        CDC src;
        src.AttachSurface(const_cast<CBitmap*>(&w->surface));
        dc.BitBlt(w->client.left, w->client.top, w->client.Width(), w->client.Height(), &src, 0, 0, SRCCOPY);
    }
}

bool CHeadlessDisplay::SaveScreenshot(const std::string& path) const
{
    CBitmap screen;
    ComposeScreen(&screen);
    return screen.SaveAsPng(path);
}

}  // namespace display
