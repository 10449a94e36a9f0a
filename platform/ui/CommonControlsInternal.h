// The common controls' procedures, for the class registration. Not for system code.
#pragma once

#include "platform/ui/CommonControls.h"
#include "platform/ui/ControlsInternal.h"

namespace ui::controls {

std::shared_ptr<Control> MakeTrackbar(HWND h);
std::shared_ptr<Control> MakeUpDown(HWND h);
std::shared_ptr<Control> MakeProgress(HWND h);
std::shared_ptr<Control> MakeTab(HWND h);
std::shared_ptr<Control> MakeToolTip(HWND h);
// The list view's class (with double clicks).
void RegisterListView();

// WM_NOTIFY with the control's id and the code to its parent; answers the parent's result.
LRESULT NotifyParent(HWND h, NMHDR& hdr, UINT code);

}  // namespace ui::controls
