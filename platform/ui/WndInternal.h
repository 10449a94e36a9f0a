// Helpers shared by the window functions (platform/ui/Wnd*.cpp). Not for system code.
#pragma once

#include "platform/ui/UiInternal.h"

namespace ui {

inline WindowData* Data(HWND hwnd) { return WindowTable::Instance().Find(hwnd); }

bool HasCaption(const WindowData& w);
// What the window manager should make of a top-level window, and its owner's display window.
display::WindowRole RoleOf(const WindowData& w);
display::WindowId OwnerDisplayWindow(const WindowData& w);
// The display window of the top-level window holding hwnd (0 for none).
display::WindowId DisplayWindowOf(HWND hwnd);
// Gives a top-level window's client rectangle to the display.
void SyncDisplay(WindowData& w);
// Marks the whole client area invalid (and the children's when asked).
void InvalidateAll(HWND hwnd, bool children);
// Invalidates the part of the parent a child covered (parent client coordinates).
void InvalidateParentArea(const WindowData& w);

}  // namespace ui
