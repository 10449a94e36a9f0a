/*
 * Loads a PNG file into a bitmap, keeps a second bitmap stretched to the current percentage and
 * copies that one to a device context. The bit depth comes from the header bytes and decides
 * whether the two-colour palette applies. Open starts from a closed state; SetScale makes the
 * stretched copy, and Draw asks for one at 100 percent when none is current. A scale of 0 marks
 * the copy as out of date.
 */
#include "view/PageImageRenderer.h"

#include "platform/core/ByteReader.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/PngBytes.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

int PngBitsPerPixel(const BYTE* data, size_t size)
{
    static constexpr std::array<unsigned char, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Byte 25, the colour type, is the last one read below, so 26 bytes are enough.
    if (!data || size < 26)
        return 0;
    for (size_t i = 0; i < kSignature.size(); ++i)
        if (data[i] != kSignature[i])
            return 0;
    if (data[12] != 'I' || data[13] != 'H' || data[14] != 'D' || data[15] != 'R')
        return 0;
    const int depth = data[24];
    int channels = 0;
    switch (data[25]) {
    case 0: channels = 1; break;  // grey
    case 2: channels = 3; break;  // RGB
    case 3: channels = 1; break;  // palette
    case 4: channels = 2; break;  // grey and alpha
    case 6: channels = 4; break;  // RGBA
    default: return 0;
    }
    // An 8-bit RGBA header gives 8 * 4 = 32; a one-bit grey or palette header gives 1.
    return depth * channels;
}

int ReadPngBitsPerPixel(const std::string& path)
{
    const std::optional<std::vector<BYTE>> bytes = ReadFileBytes(path, kMaxImageFileSize);
    return bytes ? PngBitsPerPixel(bytes->data(), bytes->size()) : 0;
}

int CPngPageRenderer::Open(const std::string& path, int pageInFile)
{
    Close();
    // Read once, through the bounded file layer: a pipe, a device or a folder named as the page
    // image fails at once instead of blocking, and a huge file is not read.
    const std::optional<std::vector<BYTE>> bytes = ReadFileBytes(path, kMaxImageFileSize);
    const int bits = bytes ? PngBitsPerPixel(bytes->data(), bytes->size()) : 0;
    // A failed read leaves bits at 0, so the test stops before the empty optional is dereferenced.
    if (bits == 0 || !LoadPngBytes(m_image, bytes->data(), bytes->size())) {
        m_image.DeleteObject();
        return kCannotRead;
    }
    // A PNG file holds one page.
    if (pageInFile != 1) {
        m_image.DeleteObject();
        return kNoSuchPage;
    }
    m_bitsPerPixel = bits;
    return kOpened;
}

void CPngPageRenderer::Close()
{
    m_image.DeleteObject();
    m_scaled.DeleteObject();
    m_bitsPerPixel = 0;
    m_scale = 0;
    m_dest.SetRectEmpty();
}

CRect CPngPageRenderer::GetImageRect() const
{
    if (!HasPixels())
        return CRect();
    const CSize size = m_image.GetSize();
    return CRect(0, 0, size.cx, size.cy);
}

void CPngPageRenderer::SetPalette(COLORREF zero, COLORREF one)
{
    if (!HasPixels() || m_bitsPerPixel != 1)
        return;
    // A one-bit page loads as black and white pixels.
    const COLORMAP map[2] = {{RGB(0, 0, 0), zero}, {RGB(255, 255, 255), one}};
    m_image.MapColors(map, 2);
    // The scaled copy is made again in the new colours.
    const int scale = m_scale;
    // SetScale returns early for an unchanged percentage, so the stored one is zeroed to force a
    // new copy.
    m_scale = 0;
    if (scale > 0)
        SetScale(scale);
}

void CPngPageRenderer::SetScale(int percent)
{
    if (!HasPixels() || percent <= 0 || percent == m_scale)
        return;
    const CSize size = m_image.GetSize();
    // A side of 3 pixels at 10 percent gives 30 / 100 = 0 in integers; the floor of 1 keeps the
    // bitmap from having no size.
    const int width = std::max(1, size.cx * percent / 100);
    const int height = std::max(1, size.cy * percent / 100);
    m_scaled.DeleteObject();
    m_scaled.CreateBitmap(width, height);
    CDC source;
    source.CreateCompatibleDC(nullptr);
    CBitmap* oldSource = source.SelectObject(&m_image);
    CDC target;
    target.CreateCompatibleDC(nullptr);
    CBitmap* oldTarget = target.SelectObject(&m_scaled);
    target.SetStretchBltMode(HALFTONE);
    target.StretchBlt(0, 0, width, height, &source, 0, 0, size.cx, size.cy, SRCCOPY);
    // GDI cannot delete a bitmap while a context holds it, so both are selected out before the
    // contexts go.
    target.SelectObject(oldTarget);
    source.SelectObject(oldSource);
    m_scale = percent;
    ++m_scaleCount;
}

void CPngPageRenderer::Draw(CDC& dc)
{
    if (!HasPixels())
        return;
    if (m_scale <= 0)
        SetScale(100);
    if (!m_scaled.GetSafeHandle())
        return;
    const CSize size = m_scaled.GetSize();
    CDC source;
    source.CreateCompatibleDC(&dc);
    CBitmap* old = source.SelectObject(&m_scaled);
    // The copy keeps its own size; of the destination rectangle just the top-left corner counts.
    dc.BitBlt(m_dest.left, m_dest.top, size.cx, size.cy, &source, 0, 0, SRCCOPY);
    source.SelectObject(old);
}
