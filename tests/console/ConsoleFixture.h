// The ground of the console control tests: the program's resources on a headless display with a
// virtual clock, a parent window that records the notifications and scroll messages it gets, and
// off-screen drawing for pixel checks.
#pragma once

#include "console/VZKit.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/resource/ResourceSet.h"
#include "tests/platform/resource/SourceResources.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WinThread.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace consoletest {

struct Note {
    UINT message;  // WM_COMMAND, WM_HSCROLL or WM_VSCROLL
    int id;        // the control's id (commands) or 0
    int code;
    int pos;       // scroll messages' position
    bool operator==(const Note&) const = default;
};

inline std::string ToString(const Note& n)
{
    return std::to_string(n.message) + "/" + std::to_string(n.id) + "/" + std::to_string(n.code) + "/" + std::to_string(n.pos);
}

// Records what its children send it; a hook may answer a notification on the spot.
class CParentWnd : public CWnd {
public:
    std::vector<Note> notes;
    std::function<void(const Note&)> onNote;

    std::vector<int> Codes(UINT message) const
    {
        std::vector<int> out;
        for (const Note& n : notes)
            if (n.message == message)
                out.push_back(n.code);
        return out;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (lParam)
            Record({WM_COMMAND, LOWORD(wParam), HIWORD(wParam), 0});
        return CWnd::OnCommand(wParam, lParam);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_HSCROLL || message == WM_VSCROLL) {
            Record({message, 0, LOWORD(wParam), static_cast<short>(HIWORD(wParam))});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }

private:
    void Record(const Note& n)
    {
        notes.push_back(n);
        if (onNote)
            onNote(n);
    }
};

class ConsoleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(UseSourceResources());
        AfxSetDisplay(&display);
        SetUiClock(&clock);
        AfxRegisterControlClasses();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, "Parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(100, 100, 600, 500),
                                    nullptr, 0));
        AfxPumpPending();
    }
    void TearDown() override
    {
        parent.DestroyWindow();
        AfxPumpPending();
        SetUiClock(nullptr);
        AfxSetDisplay(nullptr);
    }

    CPoint OnScreen(const CWnd& w, CPoint client) const
    {
        w.ClientToScreen(&client);
        return client;
    }
    void Move(const CWnd& w, CPoint client)
    {
        display.InjectMouseMove(OnScreen(w, client));
        AfxPumpPending();
    }
    void Button(const CWnd& w, CPoint client, bool down, display::Button which = display::Button::Left)
    {
        display.InjectButton(OnScreen(w, client), which, down);
        AfxPumpPending();
    }
    void Key(UINT vk)
    {
        display.InjectKey(vk, true);
        display.InjectKey(vk, false);
        AfxPumpPending();
    }
    // Moves the virtual clock on in steps, handling the timers due after each.
    void Advance(int ms, int step = 10)
    {
        for (int t = 0; t < ms; t += step) {
            clock.Advance(static_cast<uint64_t>(std::min(step, ms - t)));
            AfxPumpPending();
        }
    }

    display::CHeadlessDisplay display;
    CVirtualClock clock;
    CParentWnd parent;
};

// A bitmap of the given size filled with one colour, selected into a memory DC.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    Canvas(int width, int height, COLORREF ground)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(width, height, ground);
        old = dc.SelectObject(&bitmap);
    }
    ~Canvas() { dc.SelectObject(old); }
    COLORREF At(int x, int y) const { return bitmap.GetPixel(x, y); }
};

// Every pixel of a bitmap of the cache, or of a canvas.
inline std::vector<COLORREF> Pixels(const CBitmap& b)
{
    std::vector<COLORREF> out;
    const CSize size = b.GetSize();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            out.push_back(b.GetPixel(x, y) & 0xFFFFFF);
    return out;
}
inline std::vector<COLORREF> CachedPixels(UINT id)
{
    CBitmap* b = CVZResourceCache::Instance().GetBitmap(id);
    return b ? Pixels(*b) : std::vector<COLORREF>{};
}

}  // namespace consoletest
