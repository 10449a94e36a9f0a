/*
 * Clips the source rectangle to the bitmap, selects the bitmap into a temporary DC and leaves the
 * colour test to TransparentBlt.
 */
#include "platform/gdi/TransparentBitmap.h"

#include <algorithm>

bool DrawTransparentBitmap(CDC* pDC, CBitmap* pBitmap, int x, int y, int width, int height, COLORREF transparent,
                           int xSrc, int ySrc)
{
    if (!pDC || !pBitmap || !pBitmap->GetSafeHandle() || width <= 0 || height <= 0)
        return false;
    // Only the part of the source rectangle that lies in the bitmap is drawn.
    const CSize size = pBitmap->GetSize();
    const int left = std::max(xSrc, 0);
    const int top = std::max(ySrc, 0);
    const int right = std::min(xSrc + width, static_cast<int>(size.cx));
    const int bottom = std::min(ySrc + height, static_cast<int>(size.cy));
    // Nothing of the bitmap lies in the rectangle, which counts as success.
    if (left >= right || top >= bottom)
        return true;
    CDC source;
    if (!source.CreateCompatibleDC(pDC))
        return false;
    CBitmap* old = source.SelectObject(pBitmap);
    // The destination moves by what was cut off at the left and top: xSrc -2 with x 10 draws
    // source column 0 at 12.
    const BOOL ok = pDC->TransparentBlt(x + (left - xSrc), y + (top - ySrc), right - left, bottom - top, &source, left,
                                        top, right - left, bottom - top, transparent);
    source.SelectObject(old);
    return ok != FALSE;
}
