// The display in use, key state, beeps, system metrics and colours.
#include "platform/ui/Wnd.h"

#include "platform/display/DisplayChoice.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WndInternal.h"

#include <cstdlib>
#include <iterator>
#include <mutex>
#include <vector>

using ui::Data;
using ui::WindowData;
using ui::WindowTable;
using ui::DisplayWindowOf;

namespace {

// Guards g_beeps, which keeps the beep types in call order until AfxClearBeeps.
std::mutex g_beepLock;
std::vector<UINT> g_beeps;

// The display in use, which may belong to the caller of AfxSetDisplay; g_ownDisplay holds only one
// created here.
display::IDisplay* g_display = nullptr;
std::unique_ptr<display::IDisplay> g_ownDisplay;

// Held keys repeat on the clock tests install (a display whose server repeats keys ignores it).
void UseDisplay(display::IDisplay* display)
{
    g_display = display;
    if (display)
        display->SetKeyRepeatClock([]() -> std::optional<std::chrono::milliseconds> {
            // Asked at each call, so a test may install its clock after the display has been
            // chosen.
            if (!ui::HasTestClock())
                return std::nullopt;
            return std::chrono::milliseconds(ui::NowMs());
        });
}

}  // namespace

namespace ui {

// True only when this call opened a display and the environment selects X11. A display already in
// use is kept and gives false.
bool OpenProgramDisplay()
{
    if (g_display)
        return false;
    g_ownDisplay = display::OpenDisplayOrExit();
    UseDisplay(g_ownDisplay.get());
    return display::ChooseDisplay(std::getenv("KANTOREL_DISPLAY"), std::getenv("DISPLAY")) == display::DisplayKind::X11;
}

void GrabPointer(HWND hwnd) { Display()->SetCapture(hwnd ? DisplayWindowOf(hwnd) : 0); }

// Never null: the first use without a display creates a headless one. OpenProgramDisplay must
// therefore run before anything that reaches this.
display::IDisplay* Display()
{
    if (!g_display) {
        g_ownDisplay = std::make_unique<display::CHeadlessDisplay>();
        UseDisplay(g_ownDisplay.get());
    }
    return g_display;
}

}  // namespace ui

SHORT GetKeyState(int nVirtKey)
{
    // Bit 0x80 of the stored byte becomes the sign bit and bit 1 stays low: 0x81 gives 0x8001,
    // which is negative as a SHORT.
    BYTE s = ui::ThreadQueue::Current()->keyState[nVirtKey & 0xFF];
    return static_cast<SHORT>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

// Makes no sound; the type is only recorded for AfxGetBeeps.
BOOL MessageBeep(UINT uType)
{
    std::lock_guard<std::mutex> lock(g_beepLock);
    g_beeps.push_back(uType);
    return TRUE;
}

// Returns a copy made under the lock, so later beeps do not disturb the caller's list.
std::vector<UINT> AfxGetBeeps()
{
    std::lock_guard<std::mutex> lock(g_beepLock);
    return g_beeps;
}

void AfxClearBeeps()
{
    std::lock_guard<std::mutex> lock(g_beepLock);
    g_beeps.clear();
}

int GetSystemMetrics(int nIndex)
{
    CRect screen = ui::Display()->GetScreenRect();
    CRect work = ui::Display()->GetWorkArea();
    switch (nIndex) {
    case SM_CXSCREEN: return screen.Width();
    case SM_CYSCREEN: return screen.Height();
    case SM_CXFULLSCREEN: return work.Width();
    // The work area less the 19-pixel caption reported by SM_CYCAPTION.
    case SM_CYFULLSCREEN: return work.Height() - 19;
    case SM_CXVSCROLL: case SM_CYHSCROLL: case SM_CYVSCROLL: case SM_CXHSCROLL:
    case SM_CYVTHUMB: case SM_CXHTHUMB: case SM_CXSMICON: case SM_CYSMICON: return 16;
    case SM_CYCAPTION: case SM_CYMENU: return 19;
    case SM_CXBORDER: case SM_CYBORDER: return 1;
    case SM_CXEDGE: case SM_CYEDGE: return 2;
    case SM_CXDLGFRAME: case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME: case SM_CYFRAME: return 4;
    case SM_CXDOUBLECLK: case SM_CYDOUBLECLK: return 4;
    case SM_CXICON: case SM_CYICON: case SM_CXCURSOR: case SM_CYCURSOR: return 32;
    case SM_CXSIZE: case SM_CYSIZE: return 18;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_CXMENUCHECK: case SM_CYMENUCHECK: return 13;
    // A maximized top-level window covers the work area and its frame.
    case SM_CXMAXIMIZED: return work.Width() + 2 * 4;
    // The frame is 4 pixels on each side, as SM_CYFRAME reports: a work area 1000 high gives 1008.
    case SM_CYMAXIMIZED: return work.Height() + 2 * 4;
    default: return 0;
    }
}

COLORREF GetSysColor(int nIndex)
{
    // Entries stand in COLOR_* order and are found by position, so none can be moved or dropped:
    // index 5, COLOR_WINDOW, is white.
    static const COLORREF colors[] = {
        RGB(212, 208, 200), RGB(0, 128, 128),   RGB(10, 36, 106),   RGB(128, 128, 128), RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(212, 208, 200), RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255),
        RGB(212, 208, 200), RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
        RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),       RGB(255, 255, 225),
        RGB(0, 0, 0),       RGB(0, 0, 128),     RGB(166, 202, 240), RGB(192, 192, 192), RGB(49, 106, 197),
        RGB(212, 208, 200)};
    // An unknown index gives 0, the same value as black.
    if (nIndex < 0 || nIndex >= static_cast<int>(std::size(colors)))
        return 0;
    return colors[nIndex];
}

UINT GetDoubleClickTime() { return 500; }
DWORD GetMessageTime() { return ui::ThreadQueue::Current()->messageTime; }
// The cast keeps 32 bits, so the count wraps after about 49.7 days; unsigned subtraction of two
// readings still gives the right interval.
DWORD GetTickCount() { return static_cast<DWORD>(ui::NowMs()); }

BOOL GetCursorPos(LPPOINT lpPoint)
{
    *lpPoint = ui::ThreadQueue::Current()->cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Updates the thread's own record at once, so GetCursorPos agrees without waiting for the
    // display to report a move.
    ui::ThreadQueue::Current()->cursor = CPoint(x, y);
    ui::Display()->SetCursorPos(CPoint(x, y));
    return TRUE;
}

BOOL SystemParametersInfoWorkArea(LPRECT lpRect)
{
    *lpRect = ui::Display()->GetWorkArea();
    return TRUE;
}

// The caller keeps ownership and must keep the display alive while it is in use. Null makes the
// next Display() call create a headless one.
void AfxSetDisplay(display::IDisplay* display)
{
    UseDisplay(display);
    // The own display is destroyed only after the switch, and is kept if it is the very one being
    // set.
    if (display != g_ownDisplay.get())
        g_ownDisplay.reset();
}

display::IDisplay* AfxGetDisplay() { return ui::Display(); }
