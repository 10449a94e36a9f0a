// Ids of the framework's windows and commands that have no text of their own. Command ids with a
// status-bar prompt (ID_FILE_NEW, ID_WINDOW_CASCADE, ...) come from the string table
// (res/strings/framework.str), whose entry ids are the command ids.
#pragma once

#include "platform/core/Types.h"
#include "res/strings/StringIds.h"

constexpr UINT ID_SEPARATOR = 0;
// The panes of a splitter: the focus to the next (previous) pane.
constexpr UINT ID_NEXT_PANE = 0xE150;
constexpr UINT ID_PREV_PANE = 0xE151;
// Recent files: ID_FILE_MRU_FIRST + 0 .. + 15.
constexpr UINT ID_FILE_MRU_FIRST = ID_FILE_MRU_FILE1;
constexpr UINT ID_FILE_MRU_LAST = ID_FILE_MRU_FILE1 + 15;
// Child windows of a frame.
constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;  // the view
constexpr UINT AFX_IDW_TOOLBAR = 0xE800;
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_MENUBAR = 0xE80F;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;
constexpr UINT AFX_IDW_CONTROLBAR_LAST = 0xE8FF;
constexpr UINT AFX_IDW_DOCKBAR_TOP = 0xE81B;
constexpr UINT AFX_IDW_DOCKBAR_LEFT = 0xE81C;
constexpr UINT AFX_IDW_DOCKBAR_RIGHT = 0xE81D;
constexpr UINT AFX_IDW_DOCKBAR_BOTTOM = 0xE81E;
constexpr UINT AFX_IDM_FIRST_MDICHILD = 0xFF00;
constexpr UINT AFX_IDM_LAST_MDICHILD = AFX_IDM_FIRST_MDICHILD + 0xFF;
