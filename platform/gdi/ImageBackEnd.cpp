/*
 * Draws into a bitmap's pixels: the back end shares ownership of the bitmap and takes its size
 * from it, while CImageDC holds its own bitmap and reads size and pixels back from it.
 */
#include "platform/gdi/ImageBackEnd.h"

#include "platform/gdi/CDC.h"

namespace gdi {

ImageBackEnd::ImageBackEnd(std::shared_ptr<BitmapData> bitmap, int dpi) : m_bitmap(std::move(bitmap)), m_dpi(dpi) {}

CSize ImageBackEnd::Size() const { return CSize(m_bitmap->width, m_bitmap->height); }

}  // namespace gdi

// ---- CImageDC

BOOL CImageDC::Create(int width, int height, COLORREF fill)
{
    if (!m_bitmap.CreateBitmap(width, height, fill)) return FALSE;
    CreateCompatibleDC(nullptr);
    // Selecting the bitmap makes it the memory DC's drawing target, so later drawing shows up in
    // SaveAsPng and CopyBits.
    SelectObject(&m_bitmap);
    return TRUE;
}

int CImageDC::Width() const { return m_bitmap.GetSize().cx; }
int CImageDC::Height() const { return m_bitmap.GetSize().cy; }
BOOL CImageDC::SaveAsPng(const std::string& path) const { return m_bitmap.SaveAsPng(path); }
std::vector<BYTE> CImageDC::CopyBits() const { return m_bitmap.CopyBits(); }
void CImageDC::CopyBits(std::vector<BYTE>& into) const { m_bitmap.CopyBits(into); }
int CImageDC::GetStride() const { return m_bitmap.GetStride(); }
