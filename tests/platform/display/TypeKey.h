// Typing on the headless display in tests: a key pressed and let go with the modifiers held, then
// the messages it posted taken.
#pragma once

#include "platform/display/HeadlessDisplay.h"
#include "platform/ui/WinThread.h"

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
