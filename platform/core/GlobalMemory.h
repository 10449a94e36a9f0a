// Movable memory blocks shared by handle (the printer settings of the application, say): a caller
// locks a block to read or change it and unlocks it after. A handle that was freed, or never made,
// locks to null; freeing a locked block is refused.
#pragma once

#include "platform/core/Types.h"

#include <cstddef>

struct GlobalBlockTag;
using HGLOBAL = GlobalBlockTag*;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// A new block of bytes (always zeroed); null for a size of 0 or above 256 MiB.
HGLOBAL GlobalAlloc(UINT uFlags, size_t dwBytes);
// The block's bytes, counting the lock; null for an unknown handle.
void* GlobalLock(HGLOBAL hMem);
// TRUE while other locks remain.
BOOL GlobalUnlock(HGLOBAL hMem);
size_t GlobalSize(HGLOBAL hMem);
// Null when freed; the handle itself when it is unknown or still locked.
HGLOBAL GlobalFree(HGLOBAL hMem);
