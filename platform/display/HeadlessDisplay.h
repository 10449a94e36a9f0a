// The headless display: every top-level window is an off-screen surface on a virtual screen of
// 1280 x 1024 pixels. Tests inject mouse and key input in screen coordinates; the display sends it
// to the window under the mouse (or to the active window for keys), as a real display would.
// SaveScreenshot composes the visible windows, bottom first, with a plain caption and border.
#pragma once

#include "platform/display/Display.h"
#include "platform/gdi/GdiObjects.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace display {

class CHeadlessDisplay : public IDisplay {
public:
    static constexpr int kScreenWidth = 1280;
    static constexpr int kScreenHeight = 1024;
    static constexpr int kBorder = 4;
    static constexpr int kCaption = 19;
    // A held key repeats after this delay, then at this interval (the usual keyboard settings).
    static constexpr std::chrono::milliseconds kKeyRepeatDelay{500};
    static constexpr std::chrono::milliseconds kKeyRepeatInterval{33};

    CHeadlessDisplay();
    ~CHeadlessDisplay() override;

    CRect GetScreenRect() const override;
    CRect GetWorkArea() const override;
    FrameInsets GetFrameInsets(bool caption) const override;
    WindowId CreateWindow(const CRect& clientRect, bool caption, const CString& title) override;
    void DestroyWindow(WindowId window) override;
    void SetClientRect(WindowId window, const CRect& clientRect) override;
    void SetTitle(WindowId window, const CString& title) override;
    void Show(WindowId window, bool show) override;
    void Activate(WindowId window) override;
    // The owner is kept: an owned window stays above its owner, as a window manager keeps it.
    void SetRole(WindowId window, WindowRole role, WindowId owner) override;
    void SetCaption(WindowId window, bool caption) override;
    CBitmap* GetBackBuffer(WindowId window) override;
    void Damage(WindowId window, const CRect& rect) override;
    bool PollEvent(Event* event) override;
    void Wait(std::optional<std::chrono::milliseconds> timeout) override;
    void Wake() override;
    void SetKeyRepeatClock(RepeatClock clock) override;

    // Injected input, in screen coordinates. Mouse events go to the topmost visible window whose
    // frame holds the point (or none); a window holding the mouse buttons keeps getting the mouse
    // until they are released, as on a real display.
    void InjectMouseMove(CPoint screen);
    void InjectButton(CPoint screen, Button button, bool down);
    void InjectClick(CPoint screen, Button button = Button::Left);
    void InjectWheel(CPoint screen, int delta);
    // A key pressed and not let go repeats on the key-repeat clock, as the last key pressed does on
    // a real keyboard: once the events before are read, a KeyDown stands for the repeats now due.
    void InjectKey(UINT vk, bool down);
    // Events the outside sends: the user closes, moves or activates a window.
    void InjectClose(WindowId window);
    void InjectMove(WindowId window, const CRect& clientRect);
    // Time stamps of injected events (a clock tests may replace: milliseconds from the start).
    void SetEventTime(std::chrono::milliseconds time) { m_eventTime = time; }
    void AdvanceEventTime(std::chrono::milliseconds delta) { m_eventTime += delta; }

    // The screen with the visible windows, bottom first; false when the file cannot be written.
    bool SaveScreenshot(const std::string& path) const;
    // The composed screen, for pixel checks.
    void ComposeScreen(CBitmap* out) const;

    WindowId GetActiveWindow() const { return m_active; }
    bool IsVisible(WindowId window) const;
    CRect GetClientRectOnScreen(WindowId window) const;
    CString GetTitle(WindowId window) const;
    // Windows bottom to top.
    std::vector<WindowId> GetZOrder() const;
    size_t GetWindowCount() const { return m_windows.size(); }
    // Damage reported since the last call (for tests of invalidation).
    CRect TakeDamage(WindowId window);

private:
    struct Window {
        WindowId id = 0;
        CRect client;
        bool caption = true;
        bool visible = false;
        CString title;
        WindowId owner = 0;  // the window it belongs to, 0 for none
        CBitmap surface;
        CRect damage;
    };
    Window* Find(WindowId window);
    const Window* Find(WindowId window) const;
    CRect FrameOf(const Window& w) const;
    WindowId WindowAt(CPoint screen) const;
    // Moves the window to the top, then the windows it owns above it, theirs above them.
    void Raise(WindowId window, int depth = 0);
    void Push(Event event);
    // The repeat of the held key when it is due and nothing else waits (m_lock held).
    bool TakeRepeat(Event* event);
    std::optional<std::chrono::milliseconds> RepeatWait();

    std::vector<std::unique_ptr<Window>> m_windows;  // bottom to top
    WindowId m_nextId = 1;
    WindowId m_active = 0;
    WindowId m_mouseGrab = 0;
    int m_buttonsDown = 0;
    std::chrono::milliseconds m_eventTime{0};
    UINT m_modifiers = 0;  // keys and locks held, stamped on each event

    mutable std::mutex m_lock;  // guards the event queue and the wake flag
    std::condition_variable m_cv;
    std::deque<Event> m_events;
    bool m_woken = false;
    RepeatClock m_repeatClock;
    UINT m_repeatVk = 0;  // the key held down, 0 for none
    std::optional<std::chrono::milliseconds> m_repeatDue;  // unset until the clock is first read
};

}  // namespace display
