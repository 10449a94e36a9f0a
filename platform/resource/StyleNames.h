// The symbolic names the resource files use for numbers: window, dialog and control style flags
// (WS_*, WS_EX_*, DS_*, BS_*, ES_*, CBS_*, LBS_*, SS_*, SBS_*) and virtual keys (VK_*), with their
// Windows values.
#pragma once

#include "platform/core/Types.h"

#include <optional>
#include <string_view>

std::optional<DWORD> FindStyleFlag(std::string_view name);
std::optional<WORD> FindVirtualKey(std::string_view name);
