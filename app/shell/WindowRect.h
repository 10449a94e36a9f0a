// Window rectangles kept in the application profile under a profile entry id (a string
// "section\nentry\ndefault", for example 63511 "Settings\nWindowRect\n0").
#pragma once

#include "platform/core/Types.h"

class CWnd;
class CFrameWnd;

// Moves the window, without repainting, to its stored rectangle cut to the desktop work area (a
// child window's rectangle is stored in screen coordinates and placed in its parent's client
// coordinates). False, the window untouched, when no rectangle is stored or none of it lies in
// the work area.
bool RestoreWindowRect(UINT stringId, CWnd* window);

// Stores the window's rectangle (screen coordinates); false, nothing written, when the window is
// maximised or minimised.
bool SaveWindowRect(UINT stringId, CWnd* window);

// A frame's control-bar arrangement kept under the profile name that is the whole text of the
// string.
void LoadBarStateById(UINT stringId, CFrameWnd* frame);
void SaveBarStateById(UINT stringId, CFrameWnd* frame);
