// PNG images held in memory: the bitmap loader that works on bytes already read (through the
// bounded file layer), so that a caller reads a file once and never opens it a second time.
#pragma once

#include "platform/core/Types.h"
#include "platform/gdi/GdiObjects.h"

#include <cstddef>

// Decodes the PNG bytes into the bitmap (transparent parts white); false, the bitmap unchanged,
// when the bytes are no PNG or its image is larger than a bitmap may be.
BOOL LoadPngBytes(CBitmap& bitmap, const BYTE* data, size_t size);
// The same scaled to width x height (0 keeps the image's own), transparent parts showing the
// background colour.
BOOL LoadPngBytesOver(CBitmap& bitmap, const BYTE* data, size_t size, int width, int height, COLORREF background);
