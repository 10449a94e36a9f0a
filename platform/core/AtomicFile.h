// Saving a file whole or not at all: the bytes go to a temporary file in the target's folder,
// which is flushed and then renamed over the target. On any failure the old file stays and the
// temporary file is removed. A replaced file keeps its permissions; a new one gets newFileMode.
// Each save holds a lock on its temporary file until the rename and first removes the temporary
// files of saves that died in that folder (those no live save holds); after the rename the folder
// is synced so that the new name survives a power cut.
#pragma once

#include "platform/core/CString.h"

#include <string>
#include <sys/types.h>

bool WriteFileAtomically(const std::string& nativePath, const void* bytes, size_t count, mode_t newFileMode = 0644);
// The same for a path that may use '\' separators.
bool WriteFileAtomically(const CString& path, const void* bytes, size_t count);
