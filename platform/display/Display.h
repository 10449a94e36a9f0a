// The display: where top-level windows live. The window layer above talks to it only through
// IDisplay, so a headless display (tests, CI) and a real one are interchangeable.
//
// A top-level window on the display is a surface of its client size (the back buffer the window
// layer draws into) plus decorations the display owns (caption and border). The window layer
// reports what it drew (Damage) and reads events back (PollEvent); positions, sizes, activation
// and closing may also come from the display itself, late, as events.
//
// Threads: Wake may be called from any thread; every other call comes from the GUI thread.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CBitmap;

namespace display {

using WindowId = uint64_t;  // 0 names no window

enum class EventKind {
    MouseMove,
    ButtonDown,
    ButtonUp,
    Wheel,
    KeyDown,
    KeyUp,
    Close,      // the user asks to close the window
    Moved,      // the client area now sits at rect (screen coordinates)
    Activated,  // the window became the active one
    Deactivated,
    DropFiles,  // files were dropped on the window at pt; their paths are in files
    StateChanged,  // the window manager maximised, minimised or restored the window (state)
};

enum class Button { None = 0, Left = 1, Right = 2, Middle = 3 };

// How a top-level window asks to be shown; the window manager decides and answers with Moved events.
enum class ShowState { Normal, Maximized, Minimized };

struct Event {
    EventKind kind = EventKind::MouseMove;
    WindowId window = 0;
    CPoint pt;           // mouse events: relative to the window's client origin (may lie outside it)
    Button button = Button::None;
    int wheelDelta = 0;  // multiples of 120, positive away from the user
    UINT vk = 0;         // key events: the virtual key code
    UINT scanCode = 0;
    int ch = -1;         // KeyDown: the Windows-1252 character the key types, -1 for none
    int repeat = 1;      // KeyDown: presses it stands for (a held key repeated faster than read)
    UINT modifiers = 0;  // mouse and key events: Modifier bits held before the event (0 where unknown)
    CRect rect;          // Moved: the client area on the screen
    std::chrono::milliseconds time{0};  // when it happened (steady clock), for double clicks
    std::vector<CString> files;         // DropFiles: existing local paths, Windows-1252
    ShowState state = ShowState::Normal;  // StateChanged: the state the window now has
};

// A key of the keyboard as the display's keymap has it.
struct KeyInfo {
    UINT vk = 0;   // the virtual key its unshifted symbol gives (0: none)
    int ch = -1;   // the Windows-1252 character it types unshifted, -1 for none
};

// Keys and locks held at an input event (Event::modifiers), as the server reports them.
enum Modifier : UINT { ModShift = 1, ModControl = 2, ModAlt = 4, ModCapsLock = 8, ModNumLock = 16 };

// The shapes of the mouse pointer the display offers.
enum class PointerShape { Arrow, IBeam, Wait, Cross, SizeWE, SizeNS, SizeAll, Hand, No, SizeNWSE, SizeNESW };

// A pointer image the display made from a picture (0 names none).
using CursorId = uint64_t;

// What a top-level window is, for the window manager: pop-ups (menus, drop-down lists, tooltips)
// are placed by us and never decorated; a modal dialog blocks its owner while it is shown.
enum class WindowRole { Normal, Dialog, ModalDialog, Utility, Popup };

// Space the display adds around a window's client area for its caption and border.
struct FrameInsets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class IDisplay {
public:
    virtual ~IDisplay() = default;

    // The whole screen and the part of it that windows may use, in screen pixels.
    virtual CRect GetScreenRect() const = 0;
    virtual CRect GetWorkArea() const = 0;
    // Decorations of a top-level window with or without a caption.
    virtual FrameInsets GetFrameInsets(bool caption) const = 0;

    // A top-level window whose client area sits at clientRect (screen coordinates); hidden at first.
    virtual WindowId CreateWindow(const CRect& clientRect, bool caption, const CString& title) = 0;
    virtual void DestroyWindow(WindowId window) = 0;
    virtual void SetClientRect(WindowId window, const CRect& clientRect) = 0;
    virtual void SetTitle(WindowId window, const CString& title) = 0;
    virtual void Show(WindowId window, bool show) = 0;
    // Raises the window above the others and makes it the one keys go to.
    virtual void Activate(WindowId window) = 0;
    // The client-size surface the window layer draws on; null for an unknown window.
    virtual CBitmap* GetBackBuffer(WindowId window) = 0;
    // Pixels of the back buffer changed and should reach the screen.
    virtual void Damage(WindowId window, const CRect& rect) = 0;

    // Takes the next event, if any.
    virtual bool PollEvent(Event* event) = 0;
    // Returns when woken, when an event is ready, or after the timeout (none: wait for the others).
    virtual void Wait(std::optional<std::chrono::milliseconds> timeout) = 0;
    // Ends a Wait on the GUI thread; callable from any thread.
    virtual void Wake() = 0;

    // Hooks a real display needs; the headless one keeps the defaults.
    // The window's role and the window it belongs to (0 for none); set before it is first shown.
    virtual void SetRole(WindowId /*window*/, WindowRole /*role*/, WindowId /*owner*/) {}
    // The window's caption and frame come or go (a window whose caption bits were cleared shows none).
    virtual void SetCaption(WindowId /*window*/, bool /*caption*/) {}
    // Mouse input goes to this window until released (0 releases).
    virtual void SetCapture(WindowId /*window*/) {}
    // The pointer's shape over the window.
    virtual void SetPointerShape(WindowId /*window*/, PointerShape /*shape*/) {}
    // Maximised, minimised or back to normal. Before the window is first shown it is how it appears.
    virtual void SetShowState(WindowId /*window*/, ShowState /*state*/) {}
    // A pointer from a PNG picture with its hot spot; 0 when the display has no pointer or cannot read it.
    virtual CursorId LoadImageCursor(const std::string& /*pngPath*/, CPoint /*hotSpot*/) { return 0; }
    // The pointer over the window becomes a picture LoadImageCursor made.
    virtual void SetPointerImage(WindowId /*window*/, CursorId /*cursor*/) {}
    // The key that types the Windows-1252 character on the keyboard: the virtual key, plus 0x100 when
    // it needs Shift; none when the keyboard has no such key or the display knows no keyboard.
    virtual std::optional<int> KeyForCharacter(unsigned char /*ch*/) { return std::nullopt; }
    // The key at a scan code (set 1, without the extended prefix) in the keyboard's current layout;
    // none when the display knows no keyboard.
    virtual std::optional<KeyInfo> KeyAtScanCode(UINT /*scanCode*/) { return std::nullopt; }
    // Moves the mouse pointer (screen coordinates).
    virtual void SetCursorPos(CPoint /*screen*/) {}
    // The text clipboard (Windows-1252). GetClipboardText is empty when nothing readable is there.
    virtual void SetClipboardText(const CString& /*text*/) {}
    virtual std::optional<CString> GetClipboardText() { return std::nullopt; }
    // True when the two above reach a clipboard shared with other programs.
    virtual bool HasClipboard() const { return false; }
    // The window takes dropped files (DropFiles events).
    virtual void AcceptFiles(WindowId /*window*/, bool /*accept*/) {}
    // The clock a display that repeats held keys itself reads (none: keys do not repeat); a
    // display whose server repeats keys ignores it.
    using RepeatClock = std::function<std::optional<std::chrono::milliseconds>()>;
    virtual void SetKeyRepeatClock(RepeatClock /*clock*/) {}
    // The window's handle on the display server (an X window id) for code that draws into it with
    // its own toolkit, such as a plug-in's editor; 0 for an unknown window or a display without one.
    virtual uint64_t GetNativeWindow(WindowId /*window*/) const { return 0; }
};

}  // namespace display
