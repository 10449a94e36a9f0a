// Saving a file whole or not at all: the bytes go to a temporary file in the target's folder,
// which is flushed and then renamed over the target. On any failure the old file stays and the
// temporary file is removed. A replaced file keeps its permissions; a new one gets newFileMode.
#pragma once

#include "platform/core/CString.h"

#include <string>
#include <sys/types.h>

bool WriteFileAtomically(const std::string& nativePath, const void* bytes, size_t count, mode_t newFileMode = 0644);
// The same for a path that may use '\' separators.
bool WriteFileAtomically(const CString& path, const void* bytes, size_t count);
