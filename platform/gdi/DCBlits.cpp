// CDC: blits and device-independent bitmaps. The source pixels are read here into a block; the
// back end puts the block on its target.
#include "platform/gdi/CDC.h"

#include "platform/gdi/DCImpl.h"

using namespace gdi;

namespace {

// The operation byte is a truth table whose index is pattern*4 + source*2 + surface. Shifting by 2
// lines up the entries that differ only in the source bit, and 0x33 keeps one of each pair.
// SRCCOPY has 0xCC, and (0x33 ^ 0xCC) & 0x33 is 0x33, so it reads the source; PATCOPY has 0xF0 and
// gives 0.
bool RopUsesSource(DWORD rop)
{
    const unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 2) ^ t) & 0x33;
}

// The same test on the pattern bit, whose entries lie 4 apart: PATCOPY (0xF0) gives 0x0F, SRCCOPY
// (0xCC) gives 0.
bool RopUsesPattern(DWORD rop)
{
    const unsigned t = (rop >> 16) & 0xFF;
    return ((t >> 4) ^ t) & 0x0F;
}

// Fills a block from a fetch function over rows and columns of the source rectangle: fetch(i, j, out)
// answers false for a pixel it does not have. [x0, x1) x [y0, y1) is the part worth fetching.
template <typename F>
SourceBlock MakeBlock(int width, int height, int x0, int y0, int x1, int y1, F&& fetch)
{
    SourceBlock b;
    b.width = width;
    b.height = height;
    // The window is cut to the block, so callers may pass bounds that are negative or too large.
    // For a 10-wide source rectangle starting at column -2 of a 5-wide image, x0 = 2 and x1 = 7,
    // which stores ox = 2 and iw = 5. Without an overlap iw or ih is 0 and the block is empty.
    b.ox = std::max(0, x0);
    b.oy = std::max(0, y0);
    b.iw = std::max(0, std::min(width, x1) - b.ox);
    b.ih = std::max(0, std::min(height, y1) - b.oy);
    b.px.assign(static_cast<size_t>(b.iw) * b.ih, 0);
    b.present.assign(b.px.size(), 0);
    for (int j = 0; j < b.ih; ++j)
        for (int i = 0; i < b.iw; ++i) {
            uint32_t v = 0;
            // A pixel that fetch refuses keeps present = 0, which the block reports as absent, not
            // as black.
            if (fetch(b.ox + i, b.oy + j, v)) {
                const size_t k = static_cast<size_t>(j) * b.iw + i;
                b.px[k] = v & 0xFFFFFFu;
                b.present[k] = 1;
            }
        }
    return b;
}

SourceBlock BlockFromSurface(const BitmapData& sb, CPoint s0, int width, int height, const uint32_t* transparent)
{
    // MakeBlock's result, read row by row: every pixel of the surface's part is present unless it
    // has the transparent colour.
    SourceBlock b;
    b.width = width;
    b.height = height;
    // s0 is the surface position of the block's top left and may lie off the surface. With s0.x =
    // -3, ox becomes 3 and reading starts at surface column s0.x + ox = 0.
    b.ox = std::max(0, -s0.x);
    b.oy = std::max(0, -s0.y);
    b.iw = std::max(0, std::min(width, sb.width - s0.x) - b.ox);
    b.ih = std::max(0, std::min(height, sb.height - s0.y) - b.oy);
    const size_t n = static_cast<size_t>(b.iw) * b.ih;
    b.px.resize(n);
    b.present.assign(n, 1);
    const unsigned char* bits = sb.Bits();
    const int stride = sb.Stride();
    for (int j = 0; j < b.ih; ++j) {
        const uint32_t* src = reinterpret_cast<const uint32_t*>(bits + static_cast<size_t>(s0.y + b.oy + j) * stride) + s0.x + b.ox;
        uint32_t* out = b.px.data() + static_cast<size_t>(j) * b.iw;
        // The top byte of a surface pixel is dropped, so the transparent key must have a zero top
        // byte too or it would never match below.
        for (int i = 0; i < b.iw; ++i) out[i] = src[i] & 0xFFFFFFu;
        if (transparent) {
            char* present = b.present.data() + static_cast<size_t>(j) * b.iw;
            for (int i = 0; i < b.iw; ++i)
                if (out[i] == *transparent) present[i] = 0, out[i] = 0;
        }
    }
    return b;
}

// The device rectangle of width x height from the logical point (x, y).
CRect DeviceBox(const Impl& m, int x, int y, long long width, long long height)
{
    // Only the corner is mapped; the size is already in device pixels. The sums are made in 64
    // bits, so they cannot wrap before ClampCoord sees them. A clamped box can be smaller than the
    // size asked for.
    const CPoint d0 = Dev(m, x, y);
    return CRect(d0.x, d0.y, ClampCoord(d0.x + width), ClampCoord(d0.y + height));
}

// The pixels of a source DC, or null when it has none.
const BitmapData* PixelsOf(const CDC* src, const Impl* impl)
{
    // Null covers three cases: no source DC, a detached one, and a target that keeps no pixels to
    // read.
    if (!src || !impl || !impl->attached) return nullptr;
    return impl->Target().Pixels();
}

// The pixel (i, j) of a device-independent bitmap, rows counted from the top of the image.
// Only uncompressed 1, 4, 8, 24 and 32-bit images are read.
struct DibReader {
    // These pointers refer to the caller's memory, which must stay valid as long as Get is called.
    // Nothing is copied or freed here.
    const BITMAPINFOHEADER* h = nullptr;
    const BYTE* bits = nullptr;
    const RGBQUAD* palette = nullptr;
    int paletteSize = 0;
    int width = 0, height = 0, stride = 0, bpp = 0;
    bool bottomUp = true;
    int firstRow = 0, rowCount = 0;  // the stored rows, counted from the bottom (bottom-up images)

    // Must succeed before Get is used. It sets the stored rows to the whole image, so a caller
    // with only some of the rows narrows firstRow and rowCount afterwards.
    bool Init(const BITMAPINFO* info, const void* data, UINT usage)
    {
        if (!info || !data || usage != DIB_RGB_COLORS) return false;
        h = &info->bmiHeader;
        if (h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0 || h->biPlanes != 1 ||
            h->biCompression != BI_RGB)
            return false;
        bpp = h->biBitCount;
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
        width = h->biWidth;
        // A negative biHeight marks an image stored from the top row down; height itself is kept
        // positive.
        bottomUp = h->biHeight > 0;
        height = bottomUp ? h->biHeight : -h->biHeight;
        if (height <= 0) return false;
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) /
        // 32 = 4 words, so 16 bytes.
        stride = static_cast<int>(((static_cast<long long>(width) * bpp + 31) / 32) * 4);
        if (bpp <= 8) {
            const int max = 1 << bpp;
            // A count of 0, or one above what the depth can index, means the full table, such as
            // 16 entries at 4 bits.
            paletteSize = h->biClrUsed > 0 && h->biClrUsed <= static_cast<DWORD>(max) ? static_cast<int>(h->biClrUsed) : max;
            // The colour table follows the header at biSize, not at a fixed offset, because longer
            // headers are accepted as well.
            palette = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h->biSize);
        }
        bits = static_cast<const BYTE*>(data);
        firstRow = 0;
        rowCount = height;
        return true;
    }

    bool Get(int i, int j, uint32_t& out) const
    {
        if (i < 0 || j < 0 || i >= width || j >= height) return false;
        const BYTE* row = nullptr;
        if (bottomUp) {
            // Turns a row counted from the top into an index into the stored rows. With height 10,
            // firstRow 4 and rowCount 3, row 5 is stored row 0 and row 3 is stored row 2; row 2
            // would be 3 and is refused.
            const int stored = height - 1 - j - firstRow;
            if (stored < 0 || stored >= rowCount) return false;
            row = bits + static_cast<size_t>(stored) * stride;
        } else {
            row = bits + static_cast<size_t>(j) * stride;
        }
        switch (bpp) {
        // Bytes lie in the order blue, green, red and are packed as 0xRRGGBB: 10 20 30 (hex)
        // becomes 0x302010. The fourth byte of a 32-bit pixel is ignored.
        case 24: out = (static_cast<uint32_t>(row[i * 3 + 2]) << 16) | (row[i * 3 + 1] << 8) | row[i * 3]; return true;
        case 32: out = (static_cast<uint32_t>(row[i * 4 + 2]) << 16) | (row[i * 4 + 1] << 8) | row[i * 4]; return true;
        default: break;
        }
        int index = 0;
        // In packed rows the leftmost pixel sits in the highest bits: at 4 bits, byte 0x2A holds
        // index 2 and then 10.
        if (bpp == 8) index = row[i];
        else if (bpp == 4) index = (row[i / 2] >> ((i % 2) ? 0 : 4)) & 0xF;
        else index = (row[i / 8] >> (7 - i % 8)) & 1;
        // Keeps an index beyond a short table from reading past it: with 16 colours at 8 bits,
        // index 200 takes entry 15.
        if (index >= paletteSize) index = paletteSize - 1;
        const RGBQUAD& q = palette[index];
        out = (static_cast<uint32_t>(q.rgbRed) << 16) | (q.rgbGreen << 8) | q.rgbBlue;
        return true;
    }
};

// A block combined by a ternary raster operation under the stretch mode of the state.
BlockMode RopMode(const Impl& m, DWORD rop)
{
    BlockMode mode;
    // Cleared even for SRCCOPY, so that the operation and the DC's stretch mode apply instead of
    // the plain copy that a default BlockMode stands for.
    mode.copy = false;
    mode.rop = rop;
    mode.brushColor = m.s.brush.color;
    mode.stretchMode = m.s.stretchMode;
    return mode;
}

}  // namespace

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "PatBlt", {x, y, width, height, static_cast<LONG>(rop)});
    // Both corners are mapped, with 64-bit sums, and then put in order. A negative size is
    // therefore valid here: x = 10 with width -4 covers columns 6 to 9.
    const CPoint a = Dev(*m, x, y), b = Dev(*m, static_cast<long long>(x) + width, static_cast<long long>(y) + height);
    CRect d(a, b);
    d.NormalizeRect();
    // A null brush has no colour to combine, so the call succeeds without drawing. Operations that
    // ignore the pattern, such as DSTINVERT, still run.
    if (RopUsesPattern(rop) && m->s.brush.style == BS_NULL) return TRUE;
    m->Target().PatBlt(d, rop, m->s.brush.color, Visible(*m));
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop)
{
    if (!IsAttached()) return FALSE;
    // Without a source term src is never looked at and may be null. The call is then logged as
    // PatBlt and follows its rules for negative sizes.
    if (!RopUsesSource(rop)) return PatBlt(x, y, width, height, rop);
    return Blit("BitBlt", x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD rop)
{
    if (!IsAttached()) return FALSE;
    if (!RopUsesSource(rop)) return PatBlt(x, y, width, height, rop);
    return Blit("StretchBlt", x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop);
}

BOOL CDC::Blit(const char* op, int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
               int srcHeight, DWORD rop)
{
    // The first letter of op picks the log layout: BitBlt's source size equals its destination
    // size and is left out.
    if (op[0] == 'B')
        Log(*m, op, {x, y, width, height, xSrc, ySrc, static_cast<LONG>(rop)});
    else
        Log(*m, op, {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(rop)});
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
    CDCBackEnd& target = m->Target();
    const Impl* si = src ? src->m.get() : nullptr;
    const BitmapData* sb = PixelsOf(src, si);
    // Missing source pixels are a failure only on a target that draws; a target that only logs
    // answers TRUE either way.
    if (!sb || !target.Draws()) return sb || !target.Draws();
    const CRect box = DeviceBox(*m, x, y, width, height);
    // A plain copy at its own size (a scroll, a canvas put on a window) goes straight across.
    if (rop == SRCCOPY && srcWidth == width && srcHeight == height && box.Width() == width && box.Height() == height &&
        target.CopyPixels(box, *sb, Dev(*si, xSrc, ySrc), Visible(*m)))
        return TRUE;
    // Copied first: source and destination may be the same surface.
    const SourceBlock block = BlockFromSurface(*sb, Dev(*si, xSrc, ySrc), srcWidth, srcHeight, nullptr);
    // Reached when the sizes or the operation rule out a direct copy, or when the back end
    // declined it.
    target.PutBlock(box, block, RopMode(*m, rop), Visible(*m));
    return TRUE;
}

BOOL CDC::TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                         int srcHeight, UINT transparentColor)
{
    if (!IsAttached()) return FALSE;
    Log(*m, "TransparentBlt", {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(transparentColor)});
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) return FALSE;
    CDCBackEnd& target = m->Target();
    const Impl* si = src ? src->m.get() : nullptr;
    const BitmapData* sb = PixelsOf(src, si);
    if (!sb || !target.Draws()) return sb || !target.Draws();
    const uint32_t key = ColorToPixel(transparentColor);
    const SourceBlock block = BlockFromSurface(*sb, Dev(*si, xSrc, ySrc), srcWidth, srcHeight, &key);
    // The default mode is a plain copy with COLORONCOLOR, so neither the brush nor the DC's
    // stretch mode has a say. Key-coloured pixels are absent from the block.
    target.PutBlock(DeviceBox(*m, x, y, width, height), block, BlockMode(), Visible(*m));
    return TRUE;
}

int CDC::StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                       const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    if (!IsAttached()) return 0;
    Log(*m, "StretchDIBits", {x, y, width, height, xSrc, ySrc, srcWidth, srcHeight, static_cast<LONG>(rop)});
    DibReader dib;
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0 || !dib.Init(info, bits, usage)) return 0;
    if (!m->Target().Draws()) return height;
    // (xSrc, ySrc) is the lower-left corner of the source rectangle in a bottom-up image.
    const int top = dib.bottomUp ? dib.height - ySrc - srcHeight : ySrc;
    // The bounds are the image's edges seen from the source rectangle. In a bottom-up image of
    // height 10, ySrc = 2 and srcHeight = 3 give top = 5, so rows 5 to 7 from the top are read,
    // which are rows 2 to 4 from the bottom.
    const SourceBlock block = MakeBlock(srcWidth, srcHeight, -xSrc, -top, dib.width - xSrc, dib.height - top,
                                        [&](int i, int j, uint32_t& v) { return dib.Get(xSrc + i, top + j, v); });
    m->Target().PutBlock(DeviceBox(*m, x, y, width, height), block, RopMode(*m, rop), Visible(*m));
    return height;
}

int CDC::SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT scanLines,
                           const void* bits, const BITMAPINFO* info, UINT usage)
{
    if (!IsAttached()) return 0;
    Log(*m, "SetDIBitsToDevice", {x, y, static_cast<LONG>(width), static_cast<LONG>(height), xSrc, ySrc,
                                  static_cast<LONG>(startScan), static_cast<LONG>(scanLines)});
    DibReader dib;
    // The unsigned sizes must fit an int before they are cast below.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF || !dib.Init(info, bits, usage)) return 0;
    // The bits hold scanLines rows from row startScan (counted from the bottom of a bottom-up image).
    if (dib.bottomUp) {
        if (startScan >= static_cast<UINT>(dib.height)) return 0;
        dib.firstRow = static_cast<int>(startScan);
        // The count is cut to the rows left above startScan: height 10, startScan 8 and scanLines
        // 5 leave 2. This is also the answer to the caller.
        dib.rowCount = static_cast<int>(std::min<UINT>(scanLines, static_cast<UINT>(dib.height) - startScan));
    }
    if (!m->Target().Draws()) return dib.rowCount;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    const int top = dib.bottomUp ? dib.height - ySrc - h : ySrc;
    // The block spans the whole requested rectangle, but Get refuses rows of a bottom-up image
    // that are not in this band, so they stay absent.
    const SourceBlock block = MakeBlock(w, h, -xSrc, -top, dib.width - xSrc, dib.height - top,
                                        [&](int i, int j, uint32_t& v) { return dib.Get(xSrc + i, top + j, v); });
    m->Target().PutBlock(DeviceBox(*m, x, y, w, h), block, BlockMode(), Visible(*m));
    return dib.rowCount;
}
