// The X11 display: each top-level window is an X window showing its back buffer through a
// cairo-xlib surface. Input, window-manager answers, the clipboard and dropped files come from the
// X connection, whose descriptor the single Wait watches beside the wake-up and the time-out.
// Nothing waits for the server or another program without a time-out: Xvfb runs without a window
// manager, and peers may never answer.
#pragma once

#include "platform/display/Display.h"
#include "platform/gdi/GdiObjects.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

typedef struct _XDisplay Display;
typedef struct _cairo_surface cairo_surface_t;
struct _XGC;
union _XEvent;
typedef union _XEvent XEvent;

namespace display {

class CX11Display : public IDisplay {
public:
    // Opens a connection (name null: $DISPLAY); null with a message when none can be opened.
    static std::unique_ptr<CX11Display> Open(const char* name, std::string* error);
    ~CX11Display() override;
    CX11Display(const CX11Display&) = delete;
    CX11Display& operator=(const CX11Display&) = delete;

    CRect GetScreenRect() const override;
    CRect GetWorkArea() const override;
    FrameInsets GetFrameInsets(bool caption) const override;
    WindowId CreateWindow(const CRect& clientRect, bool caption, const CString& title) override;
    void DestroyWindow(WindowId window) override;
    void SetClientRect(WindowId window, const CRect& clientRect) override;
    void SetTitle(WindowId window, const CString& title) override;
    void Show(WindowId window, bool show) override;
    void Activate(WindowId window) override;
    CBitmap* GetBackBuffer(WindowId window) override;
    void Damage(WindowId window, const CRect& rect) override;
    bool PollEvent(Event* event) override;
    void Wait(std::optional<std::chrono::milliseconds> timeout) override;
    void Wake() override;

    void SetRole(WindowId window, WindowRole role, WindowId owner) override;
    void SetCaption(WindowId window, bool caption) override;
    void SetCapture(WindowId window) override;
    void SetPointerShape(WindowId window, PointerShape shape) override;
    void SetShowState(WindowId window, ShowState state) override;
    CursorId LoadImageCursor(const std::string& pngPath, CPoint hotSpot) override;
    void SetPointerImage(WindowId window, CursorId cursor) override;
    std::optional<int> KeyForCharacter(unsigned char ch) override;
    std::optional<KeyInfo> KeyAtScanCode(UINT scanCode) override;
    void SetCursorPos(CPoint screen) override;
    void SetClipboardText(const CString& text) override;
    std::optional<CString> GetClipboardText() override;
    bool HasClipboard() const override { return true; }
    void AcceptFiles(WindowId window, bool accept) override;
    uint64_t GetNativeWindow(WindowId window) const override { return GetXWindow(window); }

    // The X window of a display window (0 when unknown), for tests and screenshots.
    unsigned long GetXWindow(WindowId window) const;
    Display* GetConnection() const { return m_dpy; }
    // Writes what the server shows of the window as PNG; false when it cannot.
    bool SaveWindowImage(WindowId window, const std::string& path) const;
    // X errors seen so far (each is logged).
    static int ErrorCount();

private:
    struct Window;
    struct Atoms;
    CX11Display(Display* dpy);
    Window* Find(WindowId window);
    Window* FindX(unsigned long xid);
    void Push(Event event);
    void Drain();
    void Translate(XEvent& xev);
    void TranslateKey(XEvent& xev);
    void Paint(Window& w, const CRect& rect);
    void SetTitleProperties(Window& w);
    void SetStateProperties(Window& w);
    std::optional<ShowState> ReadShowState(unsigned long xid);
    void RaiseWithOwned(Window& w, int depth = 0);
    void SendToManager(unsigned long xid, unsigned long type, long l0, long l1, long l2, long l3);
    void AnswerSelectionRequest(XEvent& xev);
    void HandleDnd(XEvent& xev);
    void FinishDrop(bool accepted);
    bool ReadProperty(unsigned long xid, unsigned long property, std::string* data, unsigned long* type);
    bool WaitForConnection(std::chrono::milliseconds timeout);
    std::chrono::milliseconds Now() const;

    Display* m_dpy = nullptr;
    std::unique_ptr<Atoms> m_atoms;
    unsigned long m_helper = 0;  // an unmapped window that owns our selections and takes transfers
    ::_XGC* m_gc = nullptr;
    bool m_directVisual = false;  // the default visual holds the back buffer's pixels unchanged
    int m_wakeFd = -1;
    std::map<WindowId, std::unique_ptr<Window>> m_windows;
    WindowId m_nextId = 1;
    std::deque<Event> m_events;
    FrameInsets m_frameInsets;
    std::string m_clipboard;  // Windows-1252, while we own the CLIPBOARD selection
    bool m_ownClipboard = false;
    // A drop in progress: the source, the target and the position of the last XdndPosition.
    unsigned long m_dndSource = 0;
    WindowId m_dndTarget = 0;
    CPoint m_dndPoint;
    std::optional<std::chrono::steady_clock::time_point> m_dropDeadline;
    std::map<PointerShape, unsigned long> m_cursors;  // made from the cursor font on first use
    std::map<CursorId, unsigned long> m_imageCursors;  // made from pictures (Xcursor)
    std::map<std::pair<std::string, std::pair<int, int>>, CursorId> m_imageCursorFiles;  // each file made once
    CursorId m_nextCursor = 1;
};

}  // namespace display
