// The layer's own state behind the window functions: the window table, the thread queues and the
// clock. Not for system code.
#pragma once

#include "platform/display/Display.h"
#include "platform/ui/UiTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CWnd;
class CFont;

namespace ui {

class ThreadQueue;

struct WindowClass {
    CString name;
    WNDPROC proc = nullptr;
    UINT style = 0;
    COLORREF background = 0xFFFFFFFF;
    HCURSOR cursor = nullptr;
};

// A window's own scroll bar (WS_HSCROLL, WS_VSCROLL): range, page and position.
struct ScrollBarState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
};

// One window. Only the owning thread reads or changes it, except `queue` (read under the table lock).
struct WindowData {
    HWND hwnd = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    CWnd* object = nullptr;  // the permanent object, if any
    WNDPROC proc = nullptr;
    const WindowClass* cls = nullptr;
    HWND parent = nullptr;  // children: the parent
    HWND owner = nullptr;   // top-level windows: the owner
    std::vector<HWND> children;  // top of the z-order first
    DWORD style = 0;
    DWORD exStyle = 0;
    UINT id = 0;
    CRect rect;  // the window rectangle: parent client coordinates for children, else screen
    CString text;
    bool created = false;
    bool destroying = false;
    bool redraw = true;
    CRect update;   // invalid part of the client area (client coordinates)
    bool erase = false;
    display::WindowId displayWindow = 0;  // top-level windows
    HWND lastFocus = nullptr;  // top-level windows: the focus when last deactivated
    CFont* font = nullptr;     // WM_SETFONT: the font the window draws its text with
    ScrollBarState scroll[2];  // SB_HORZ, SB_VERT
    bool scrollDisabled[2] = {false, false};  // shown without a thumb (SIF_DISABLENOSCROLL)
    bool ncDirty = false;       // its own scroll bars need drawing
    // The own scroll bar the mouse is working: an arrow or page part held, or the thumb dragged.
    int trackBar = -1;          // SB_HORZ, SB_VERT, or -1
    bool trackThumb = false;
    int trackPart = 0;          // the ScrollPart held (arrows and page areas repeat)
    bool trackHadCapture = false;  // the window held the mouse before (a drop-down list): it keeps it
    int trackGrab = 0;          // pixels from the thumb's start to the mouse
    int trackPos = 0;           // the position the dragged thumb stands for
};

// The window table. A handle is (generation << 32) | (slot + 1); a slot's generation grows each
// time its window dies, so a dead handle never names a later window.
class WindowTable {
public:
    static WindowTable& Instance();
    HWND Add(std::unique_ptr<WindowData> data);
    // The window of a live handle (callers on the owning thread), or null.
    WindowData* Find(HWND hwnd);
    std::shared_ptr<ThreadQueue> QueueOf(HWND hwnd);
    void Remove(HWND hwnd);
    // Top-level windows of a queue (every window when queue is null), in creation order.
    std::vector<HWND> TopLevels(const ThreadQueue* queue);

private:
    struct Slot {
        uint32_t generation = 1;
        std::unique_ptr<WindowData> data;
    };
    std::mutex m_lock;
    std::vector<Slot> m_slots;
    std::vector<uint32_t> m_free;
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    uint64_t due = 0;
    TIMERPROC proc = nullptr;
};

// A message sent from another thread, or a function to run on this thread, waiting for its answer.
struct SentItem {
    MSG msg;
    std::function<void()> function;  // set: run it instead of the message
    std::shared_ptr<struct SendState> state;
};

struct SendState {
    std::atomic<bool> done{false};
    LRESULT result = 0;
    std::exception_ptr error;  // a function run on the thread threw
    std::shared_ptr<ThreadQueue> sender;
};

// What a loop may take: every message, or (limited) painting and timers of any window and the
// messages of one window and its children.
struct MessageFilter {
    bool limited = false;
    HWND window = nullptr;
};

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    ThreadQueue();
    ~ThreadQueue();
    static std::shared_ptr<ThreadQueue> Current();
    DWORD ThreadId() const { return m_threadId; }
    static std::shared_ptr<ThreadQueue> FromThreadId(DWORD id);

    bool Post(const MSG& msg);
    void PostInput(const MSG& msg);
    // An input message that comes before every input already queued (the character of a key).
    void PostInputFirst(const MSG& msg);
    void PostQuit(int code);
    // Runs an item on this queue's thread (from another thread) and waits for it.
    LRESULT SendFrom(SentItem item);
    // Ends the queue: pending sends answer 0, later posts and sends fail.
    void Close();
    bool IsClosed();

    // Processes incoming sends; then takes the next message the filter allows (removes it with
    // remove). Answers false when there is none.
    bool Peek(MSG* out, const MessageFilter& filter, bool remove);
    // Waits until something the filter lets through arrives or the next timer is due (a message the
    // filter holds back does not end the wait: a limited modal loop would spin on it).
    void Wait(const MessageFilter& filter = MessageFilter());
    void Wake();
    bool ProcessSent();
    bool HasMessages(const MessageFilter& filter);

    // Timers.
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillTimers(HWND hwnd);
    const std::vector<Timer>& Timers() const { return m_timers; }

    // Per-thread window state.
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    // A top-level window dragged by a spot that answers HTCAPTION in its client area, and where the
    // pointer holds it (window coordinates).
    HWND captionDrag = nullptr;
    CPoint captionGrab;
    BYTE keyState[256] = {};
    bool keyHeld[256] = {};  // keys down as the display's events so far say (the previous-state bit)
    DWORD messageTime = 0;
    MSG lastMessage;
    // Double clicks: the last button press.
    HWND lastClickWindow = nullptr;
    UINT lastClickMessage = 0;
    int64_t lastClickTime = -1000000;
    CPoint lastClickPoint;
    CPoint cursor;  // screen coordinates
    HWND lastMouseWindow = nullptr;  // where the last mouse move went
    HWND trackLeave = nullptr;       // gets WM_MOUSELEAVE when the mouse moves off it
    bool bindDisplay = false;  // this thread reads the display's events
    // What the display's keyboard layout typed with each key press posted and not yet translated:
    // TranslateMessage gives that character, so every key the layout has types its own character.
    struct TypedKey {
        WPARAM vk;
        LPARAM lParam;
        DWORD time;
        int ch;  // Windows-1252, -1 for none
    };
    std::deque<TypedKey> typedKeys;

private:
    bool TakePaint(MSG* out, const MessageFilter& filter, bool remove);
    bool TakeTimer(MSG* out, const MessageFilter& filter, bool remove);
    bool Allows(const MessageFilter& filter, const MSG& msg);
    void PullDisplayEvents();
    // Drops the queued button presses of windows disabled since they were queued.
    void DropPressesOnDisabledWindows();

    DWORD m_threadId;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_woken = false;
    bool m_closed = false;
    std::deque<SentItem> m_sent;
    std::deque<MSG> m_posted;
    std::deque<MSG> m_input;
    bool m_quit = false;
    int m_quitCode = 0;
    std::vector<Timer> m_timers;  // owning thread only
};

// The clock of timers and message times (milliseconds); tests install a virtual one.
uint64_t NowMs();
bool HasTestClock();  // a clock tests advance by hand is installed
void WakeAllQueues();

// The display this process's windows live on (a headless one unless another was set).
display::IDisplay* Display();
// At program start: the display the environment asks for, unless one was set; ends the program
// with a message when it cannot be opened. True when it opened a display with real windows.
bool OpenProgramDisplay();
// Grabs the pointer for the top-level window of hwnd (null releases) without changing capture.
void GrabPointer(HWND hwnd);

// Turns a display event into input messages for the window's thread.
void TranslateDisplayEvent(const display::Event& event);
// Updates the thread's key state as an input message is taken.
void NoteInputMessage(ThreadQueue& queue, const MSG& msg);

bool IsDescendantOrSelf(HWND ancestor, HWND hwnd);
// The window's client origin in its top-level window's client coordinates, and the top-level.
HWND TopLevelOf(HWND hwnd);
CPoint ClientOriginInTop(HWND hwnd);
CRect ClientRectOf(const WindowData& w);  // client area in the window's own rectangle coordinates
// Inside the frame (a top-level window: what the display's surface shows), window coordinates.
CRect SurfaceRectOf(const WindowData& w);
bool IsVisibleOnScreen(HWND hwnd);
bool IsEnabledWithParents(HWND hwnd);
// Paints the window now if it has an invalid part (and its own scroll bars if they changed).
void PaintNow(HWND hwnd);
// A window's own scroll bars: their rectangle in window coordinates (empty when not shown), their
// drawing, and the mouse on them (DefWindowProc's part; true when the message was theirs).
CRect ScrollBarRectOf(const WindowData& w, int bar);
void PaintScrollBars(HWND hwnd);
bool ScrollBarMouse(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DeliverMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Tells whether CreateEx made a window for an object. After a failed creation the caller may delete
// a self-deleting object (a view, a frame) only when no window was made: once one was, its
// PostNcDestroy has decided the object's fate and the object may be gone.
class CreationWatch {
public:
    explicit CreationWatch(const CWnd* object);
    ~CreationWatch();
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;
    bool MadeWindow() const { return m_made; }
    // CreateEx: a handle was given to object.
    static void NoteWindow(const CWnd* object);

private:
    const CWnd* m_object;
    bool m_made = false;
    CreationWatch* m_outer;
};

}  // namespace ui
