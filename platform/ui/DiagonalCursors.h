// The two diagonal sizing pointers for LoadCursor(nullptr, ...), beside the standard shapes of Wnd.h:
// north-west/south-east and north-east/south-west double arrows.
#pragma once

#include "platform/ui/Wnd.h"

inline const LPCSTR IDC_SIZENWSE = reinterpret_cast<LPCSTR>(32642);
inline const LPCSTR IDC_SIZENESW = reinterpret_cast<LPCSTR>(32643);
