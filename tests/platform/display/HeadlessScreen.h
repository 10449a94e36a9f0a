// Tests on the headless display: typing a key, and reading the colour the screen shows.
#pragma once

#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/WinThread.h"

// A key pressed and let go with the modifiers held, then the messages it posted taken.
inline void TypeKey(display::CHeadlessDisplay& display, UINT vk, bool shift = false, bool ctrl = false)
{
    if (shift) display.InjectKey(VK_SHIFT, true);
    if (ctrl) display.InjectKey(VK_CONTROL, true);
    display.InjectKey(vk, true);
    display.InjectKey(vk, false);
    if (ctrl) display.InjectKey(VK_CONTROL, false);
    if (shift) display.InjectKey(VK_SHIFT, false);
    AfxPumpPending();
}

// The colour the composed screen shows at a point of the window's client area.
inline COLORREF ScreenPixel(display::CHeadlessDisplay& display, CWnd& wnd, int x, int y)
{
    CBitmap screen;
    display.ComposeScreen(&screen);
    CPoint p(x, y);
    wnd.ClientToScreen(&p);
    return screen.GetPixel(p.x, p.y);
}
