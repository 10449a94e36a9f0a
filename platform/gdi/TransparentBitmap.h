// Draws a bitmap leaving the destination unchanged where the bitmap has one colour.
#pragma once

#include "platform/gdi/CDC.h"

// Draws the bitmap's rectangle at (xSrc, ySrc) of width x height at (x, y) of the DC; pixels of
// the transparent colour, and the part of the rectangle outside the bitmap, leave the destination
// unchanged. The bitmap is not changed. False when the DC or bitmap is missing.
bool DrawTransparentBitmap(CDC* pDC, CBitmap* pBitmap, int x, int y, int width, int height, COLORREF transparent,
                           int xSrc, int ySrc);
