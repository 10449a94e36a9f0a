// What the X11 display's source files share: its atoms and the state of one top-level window.
#pragma once

#include "platform/display/X11Display.h"
#include "platform/gdi/CDC.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <chrono>

namespace display {

struct CX11Display::Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmName, utf8String, netWmWindowType, typeNormal, typeDialog, typeUtility,
        typePopupMenu, netWmState, stateModal, netWorkarea, netFrameExtents, clipboard, targets, transfer,
        xdndAware, xdndEnter, xdndPosition, xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection,
        xdndActionCopy, uriList, incr, stateMaxVert, stateMaxHorz, netActiveWindow, stateHidden, wmState;
};

struct CX11Display::Window {
    WindowId id = 0;
    ::Window xid = 0;
    CRect client;
    bool caption = true;
    bool visible = false;
    bool acceptFiles = false;
    bool modal = false;
    WindowId owner = 0;
    WindowRole role = WindowRole::Normal;
    ShowState state = ShowState::Normal;
    unsigned long configureSerial = 0;  // our last move or resize request
    CString title;
    CBitmap surface;
    cairo_surface_t* xsurface = nullptr;
};

}  // namespace display
