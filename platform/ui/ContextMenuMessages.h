// Messages of the right mouse button outside a window's client area, and the request for a
// window's context menu that a frame sends for them.
#pragma once

#include "platform/ui/UiTypes.h"

constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
// A window is asked for its context menu: wParam the window clicked, lParam the mouse on the screen.
constexpr UINT WM_CONTEXTMENU = 0x007B;
