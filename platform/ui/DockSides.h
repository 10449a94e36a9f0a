// The four dock sides of a frame, always in this order: top, bottom, left, right.
#pragma once

#include "platform/ui/ControlBar.h"
#include "platform/ui/FrameIds.h"

namespace ui {

constexpr UINT kDockBarIds[4] = {AFX_IDW_DOCKBAR_TOP, AFX_IDW_DOCKBAR_BOTTOM, AFX_IDW_DOCKBAR_LEFT, AFX_IDW_DOCKBAR_RIGHT};
constexpr DWORD kDockBarStyles[4] = {CBRS_ALIGN_TOP, CBRS_ALIGN_BOTTOM, CBRS_ALIGN_LEFT, CBRS_ALIGN_RIGHT};

// The side of a dock bar id; -1 for any other id.
inline int DockSideOf(UINT dockBarId)
{
    for (int s = 0; s < 4; ++s)
        if (kDockBarIds[s] == dockBarId) return s;
    return -1;
}

}  // namespace ui
