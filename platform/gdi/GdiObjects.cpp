/*
 * Creates, changes and releases the data behind pens, brushes, fonts, bitmaps and regions, and
 * hands out a fixed set of stock objects. Pens and brushes hold plain values and a created flag.
 * The other three hold a shared pointer: their create calls install a new data block, so a holder
 * of the old one keeps it unchanged, while drawing into a bitmap, recolouring it or recombining a
 * region edits the shared block in place. A bitmap resource passes from the path hook through the
 * file reader, a PNG header check and cairo's decoder into a new surface. The hooks must be set
 * before bitmap resources can load.
 */
#include "platform/gdi/GdiObjects.h"

#include "platform/core/ByteReader.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/PngBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace gdi {

// MakeBitmap can drop a block whose surface is in an error state; such a surface still has to be
// destroyed, which happens here.
BitmapData::~BitmapData()
{
    if (surface) cairo_surface_destroy(surface);
}

// The flush completes pending cairo drawing before the memory is touched directly. Code that
// writes through the pointer must call cairo_surface_mark_dirty afterwards, as MakeBitmap and
// MapColors do. The surface must not be null.
unsigned char* BitmapData::Bits() const
{
    cairo_surface_flush(surface);
    return cairo_image_surface_get_data(surface);
}

int BitmapData::Stride() const { return cairo_image_surface_get_stride(surface); }

// Sizes below 1 are raised to 1 here, whereas CBitmap::CreateBitmap refuses them before calling.
// The answer is null when cairo cannot make the surface.
std::shared_ptr<BitmapData> MakeBitmap(int width, int height, COLORREF fill)
{
    auto b = std::make_shared<BitmapData>();
    b->width = std::max(1, width);
    b->height = std::max(1, height);
    b->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, b->width, b->height);
    if (cairo_surface_status(b->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
    unsigned char* bits = b->Bits();
    const int stride = b->Stride();
    // A new image surface is all zero (black): other colours fill the first row, which is then
    // copied row by row (a pixel loop per row costs much more in unoptimised builds).
    const uint32_t px = ColorToPixel(fill);
    // The colour is converted first because COLORREF keeps red in the low byte and the surface
    // keeps it in the high one: RGB(255, 0, 0) is 0x0000FF as a COLORREF and 0xFF0000 as a pixel.
    if (px != 0) {
        auto* first = reinterpret_cast<uint32_t*>(bits);
        std::fill(first, first + b->width, px);
        // Rows start a stride apart, which may exceed width * 4, so only the pixels are copied.
        // The size_t cast keeps the offset from overflowing an int: at 32767 x 32767 it passes 4
        // billion.
        for (int y = 1; y < b->height; ++y)
            std::memcpy(bits + static_cast<size_t>(y) * stride, first, static_cast<size_t>(b->width) * sizeof(uint32_t));
    }
    cairo_surface_mark_dirty(b->surface);
    return b;
}

RgnData::RgnData() : region(cairo_region_create()) {}
// Makes an independent region, so later changes to the source do not show here.
RgnData::RgnData(const cairo_region_t* copyFrom) : region(cairo_region_copy(copyFrom)) {}
RgnData::~RgnData() { cairo_region_destroy(region); }

// Counts the rectangles cairo stores, so an L-shaped region, which needs two, is COMPLEXREGION.
int RegionKind(const cairo_region_t* region)
{
    const int n = cairo_region_num_rectangles(region);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

std::vector<CRect> RegionRects(const cairo_region_t* region)
{
    std::vector<CRect> out;
    const int n = cairo_region_num_rectangles(region);
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(region, i, &r);
        // cairo gives a position and a size, CRect wants edges: x 10 with width 5 becomes left 10,
        // right 15, the right edge being exclusive.
        out.emplace_back(r.x, r.y, r.x + r.width, r.y + r.height);
    }
    return out;
}

}  // namespace gdi

using namespace gdi;

// ---- CPen

BOOL CPen::CreatePen(int style, int width, COLORREF color)
{
    // An unknown style becomes solid instead of failing, and a negative width becomes 0, the
    // cosmetic pen. The top byte of the colour is dropped so that GdiPen's comparison sees equal
    // colours as equal.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
    m_pen = GdiPen{style, std::max(0, width), color & 0xFFFFFF};
    m_created = true;
    return TRUE;
}

BOOL CPen::DeleteObject()
{
    // Only the flag is cleared; Data() still answers the last values. A second call answers FALSE.
    const BOOL was = m_created;
    m_created = false;
    return was;
}

// The handle is the address of the CPen itself, so it stays the same when the pen is created again
// and ends with the object.
HGDIOBJ CPen::GetSafeHandle() const { return m_created ? reinterpret_cast<HGDIOBJ>(const_cast<CPen*>(this)) : nullptr; }

// ---- CBrush

BOOL CBrush::CreateSolidBrush(COLORREF color)
{
    m_brush = GdiBrush{BS_SOLID, color & 0xFFFFFF};
    m_created = true;
    return TRUE;
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* logBrush)
{
    if (!logBrush) return FALSE;
    // Styles other than BS_NULL, hatches included, become a solid brush of lbColor; this is why
    // GetLogBrush can report a hatch of 0.
    m_brush = GdiBrush{logBrush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID, logBrush->lbColor & 0xFFFFFF};
    m_created = true;
    return TRUE;
}

int CBrush::GetLogBrush(LOGBRUSH* logBrush) const
{
    if (!m_created || !logBrush) return 0;
    logBrush->lbStyle = m_brush.style;
    logBrush->lbColor = m_brush.color;
    logBrush->lbHatch = 0;
    return static_cast<int>(sizeof(LOGBRUSH));
}

BOOL CBrush::DeleteObject()
{
    const BOOL was = m_created;
    m_created = false;
    return was;
}

HGDIOBJ CBrush::GetSafeHandle() const { return m_created ? reinterpret_cast<HGDIOBJ>(const_cast<CBrush*>(this)) : nullptr; }

// ---- CFont

CFont::~CFont() = default;

BOOL CFont::CreateFontIndirect(const LOGFONT* logFont)
{
    if (!logFont) return FALSE;
    auto d = std::make_shared<FontData>();
    // Nothing is resolved yet: the face is looked up on first use and then cached in this block. A
    // fresh block for each creation keeps that cache in step with its LOGFONT.
    d->lf = *logFont;
    // Ends the face name even when the caller filled the whole array. CreateFont and
    // CreatePointFont copy at most LF_FACESIZE - 1 characters and rely on this terminator for
    // longer names.
    d->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    m_data = std::move(d);
    return TRUE;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                       BYTE pitchAndFamily, LPCSTR faceName)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize10, LPCSTR faceName)
{
    LOGFONT lf;
    // Tenths of a point become pixels at 96 per inch, since 720 tenths make an inch: 90 (9 pt)
    // gives 90 * 96 / 720 = 12. The minus sign asks for an em height instead of a cell height.
    lf.lfHeight = -MulDiv(pointSize10, 96, 720);
    lf.lfCharSet = DEFAULT_CHARSET;
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

int CFont::GetLogFont(LOGFONT* logFont) const
{
    if (!m_data || !logFont) return 0;
    *logFont = m_data->lf;
    return static_cast<int>(sizeof(LOGFONT));
}

BOOL CFont::DeleteObject()
{
    // Drops only this object's reference; the data lives on while someone else shares it.
    const BOOL was = m_data != nullptr;
    m_data.reset();
    return was;
}

HGDIOBJ CFont::GetSafeHandle() const { return reinterpret_cast<HGDIOBJ>(m_data.get()); }

// ---- CBitmap

CBitmap::~CBitmap() = default;

// The device context is ignored because bitmaps here have a single format, RGB24.
BOOL CBitmap::CreateCompatibleBitmap(CDC*, int width, int height) { return CreateBitmap(width, height, 0); }

BOOL CBitmap::CreateBitmap(int width, int height, COLORREF fill)
{
    // The limits are checked before anything is replaced, so a refused size or a failed allocation
    // leaves the current bitmap in place.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return FALSE;
    auto b = MakeBitmap(width, height, fill);
    if (!b) return FALSE;
    m_data = std::move(b);
    return TRUE;
}

namespace {

// Reads the size from a PNG header; false when the bytes do not start like a PNG.
bool ReadPngSize(const BYTE* h, size_t size, uint32_t& width, uint32_t& height)
{
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The first 24 bytes are the signature (8), the chunk length (4), "IHDR" (4), the width (4)
    // and the height (4). The size test must come before the comparisons, which read up to byte
    // 16.
    if (!h || size < 24 || std::memcmp(h, kSignature, 8) != 0 || std::memcmp(h + 12, "IHDR", 4) != 0) return false;
    // PNG stores numbers with the high byte first: 00 00 01 2C is 1 * 256 + 44 = 300.
    auto be32 = [&](int at) {
        return (static_cast<uint32_t>(h[at]) << 24) | (static_cast<uint32_t>(h[at + 1]) << 16) |
               (static_cast<uint32_t>(h[at + 2]) << 8) | h[at + 3];
    };
    width = be32(16);
    height = be32(20);
    return true;
}

// cairo's reader over bytes in memory: a read past the end is an error.
struct PngSource {
    const BYTE* data;
    size_t size;
    size_t position;
};

cairo_status_t ReadPngSource(void* closure, unsigned char* out, unsigned int length)
{
    auto* source = static_cast<PngSource*>(closure);
    // The position never passes the size, so the subtraction cannot wrap, whereas adding length to
    // the position could. With 100 bytes and position 90, a read of 10 succeeds and one of 11
    // fails without moving.
    if (length > source->size - source->position) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, source->data + source->position, length);
    source->position += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Zero width and height keep the file's own size.
BOOL LoadPngBytes(CBitmap& bitmap, const BYTE* data, size_t size) { return LoadPngBytesOver(bitmap, data, size, 0, 0, 0xFFFFFF); }

// A width or height of 0 or less takes that dimension from the file, each independently, so giving
// only one changes the proportions. Failures leave the bitmap as it was.
BOOL LoadPngBytesOver(CBitmap& bitmap, const BYTE* data, size_t size, int width, int height, COLORREF background)
{
    // The size is checked before decoding, so a small file cannot make us allocate gigabytes.
    constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
    uint32_t w0 = 0, h0 = 0;
    // The product is taken in 64 bits. 8192 x 8192 is exactly the limit and passes; 10000 x 8000
    // is refused although both sides are in range.
    if (!ReadPngSize(data, size, w0, h0) || w0 == 0 || h0 == 0 || w0 > 32767 || h0 > 32767 ||
        static_cast<uint64_t>(w0) * h0 > kMaxPixels)
        return FALSE;
    PngSource source{data, size, 0};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(&ReadPngSource, &source);
    // cairo reports failure through the status of a non-null surface, so even the failed one is
    // destroyed.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        return FALSE;
    }
    const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    const int outW = width > 0 ? width : w, outH = height > 0 ? height : h;
    // New pixels for the bitmap (a DC that holds the old ones keeps them).
    if (!bitmap.CreateBitmap(outW, outH, background)) {
        cairo_surface_destroy(png);
        return FALSE;
    }
    // Transparent parts of the file show the background (white: as on a paper background).
    cairo_t* cr = cairo_create(bitmap.Data()->surface);
    // The scale must be set before the source, because cairo fixes the source's placement by the
    // transformation in force at that moment. A 200-pixel file drawn 50 wide gets a factor of
    // 0.25.
    cairo_scale(cr, static_cast<double>(outW) / w, static_cast<double>(outH) / h);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    return TRUE;
}

BOOL CBitmap::LoadPng(const std::string& path)
{
    // Through the bounded file layer: a pipe or a device never blocks, a huge file is not read.
    const std::optional<std::vector<BYTE>> bytes = ReadFileBytes(path, kMaxImageFileSize);
    return bytes && LoadPngBytes(*this, bytes->data(), bytes->size());
}

BOOL CBitmap::DeleteObject()
{
    const BOOL was = m_data != nullptr;
    m_data.reset();
    return was;
}

HGDIOBJ CBitmap::GetSafeHandle() const { return reinterpret_cast<HGDIOBJ>(m_data.get()); }

int CBitmap::GetBitmap(BITMAP* out) const
{
    if (!m_data || !out) return 0;
    out->bmType = 0;
    out->bmWidth = m_data->width;
    out->bmHeight = m_data->height;
    out->bmWidthBytes = m_data->Stride();
    out->bmPlanes = 1;
    out->bmBitsPixel = 32;
    // This points at the live pixels, not a copy, and is valid only while the bitmap data exists.
    out->bmBits = m_data->Bits();
    return static_cast<int>(sizeof(BITMAP));
}

CSize CBitmap::GetSize() const { return m_data ? CSize(m_data->width, m_data->height) : CSize(0, 0); }

namespace {
gdi::BitmapResourceHooks g_bitmapHooks;
// Guards g_bitmapHooks, which is read and replaced only under this lock.
std::mutex g_bitmapHooksLock;

// Answers a copy so that the hooks are called after the lock is released; a hook may then replace
// the hooks without a deadlock.
gdi::BitmapResourceHooks BitmapHooks()
{
    std::lock_guard<std::mutex> lock(g_bitmapHooksLock);
    return g_bitmapHooks;
}
}  // namespace

void gdi::SetBitmapResourceHooks(const BitmapResourceHooks& hooks)
{
    std::lock_guard<std::mutex> lock(g_bitmapHooksLock);
    g_bitmapHooks = hooks;
}

BOOL CBitmap::LoadBitmap(UINT nIDResource)
{
    gdi::BitmapResourceHooks hooks = BitmapHooks();
    std::string path = hooks.path ? hooks.path(nIDResource, nullptr) : std::string();
    // An empty path means no such resource, or no hook; the current bitmap is then kept.
    return !path.empty() && LoadPng(path);
}

BOOL CBitmap::LoadBitmap(LPCSTR lpszResourceName)
{
    gdi::BitmapResourceHooks hooks = BitmapHooks();
    // A null name must not reach the hook, which would take it as a lookup by id 0.
    std::string path = hooks.path && lpszResourceName ? hooks.path(0, lpszResourceName) : std::string();
    return !path.empty() && LoadPng(path);
}

// The flags are ignored. A given map replaces the standard one entirely; it is not added to it.
BOOL CBitmap::LoadMappedBitmap(UINT nIDBitmap, UINT, LPCOLORMAP lpColorMap, int nMapSize)
{
    if (!LoadBitmap(nIDBitmap))
        return FALSE;
    if (lpColorMap && nMapSize > 0) {
        MapColors(lpColorMap, nMapSize);
        return TRUE;
    }
    gdi::BitmapResourceHooks hooks = BitmapHooks();
    // Without system colours the bitmap stays as loaded, and that still counts as success.
    if (!hooks.sysColor)
        return TRUE;
    // The system colour indices of button text, shadow, face and highlight.
    const COLORMAP standard[] = {{RGB(0, 0, 0), hooks.sysColor(18)},
                                 {RGB(128, 128, 128), hooks.sysColor(16)},
                                 {RGB(192, 192, 192), hooks.sysColor(15)},
                                 {RGB(255, 255, 255), hooks.sysColor(20)}};
    MapColors(standard, 4);
    return TRUE;
}

void CBitmap::MapColors(const COLORMAP* map, int count)
{
    if (!m_data || !map || count <= 0)
        return;
    cairo_surface_flush(m_data->surface);
    const int stride = m_data->Stride();
    for (int y = 0; y < m_data->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(m_data->Bits() + static_cast<size_t>(y) * stride);
        for (int x = 0; x < m_data->width; ++x) {
            // The colour is read once and the search stops at the first match, so replacements do
            // not chain: with black to grey and grey to white in one map, a black pixel ends up
            // grey. The colour has 24 bits, so a `from` with its top byte set matches nothing.
            COLORREF c = PixelToColor(row[x]);
            for (int k = 0; k < count; ++k) {
                if (map[k].from == c) {
                    row[x] = ColorToPixel(map[k].to);
                    break;
                }
            }
        }
    }
    // Tells cairo that the pixels changed behind its back; otherwise it could go on using cached
    // contents.
    cairo_surface_mark_dirty(m_data->surface);
}

COLORREF CBitmap::GetPixel(int x, int y) const
{
    // Points outside and a missing bitmap give CLR_INVALID, so the row arithmetic below stays
    // within the surface.
    if (!m_data || x < 0 || y < 0 || x >= m_data->width || y >= m_data->height) return CLR_INVALID;
    const auto* row = reinterpret_cast<const uint32_t*>(m_data->Bits() + static_cast<size_t>(y) * m_data->Stride());
    return PixelToColor(row[x]);
}

BOOL CBitmap::SaveAsPng(const std::string& path) const
{
    if (!m_data) return FALSE;
    cairo_surface_flush(m_data->surface);
    return cairo_surface_write_to_png(m_data->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

std::vector<BYTE> CBitmap::CopyBits() const
{
    if (!m_data) return {};
    std::vector<BYTE> out;
    CopyBits(out);
    return out;
}

void CBitmap::CopyBits(std::vector<BYTE>& into) const
{
    // Clearing keeps the vector's capacity, which lets repeated calls reuse its memory; it also
    // leaves the result empty when there is no bitmap.
    into.clear();
    if (!m_data) return;
    const unsigned char* bits = m_data->Bits();
    // memcpy rather than a range copy: sanitizer builds copy ranges byte by byte.
    into.resize(static_cast<size_t>(m_data->Stride()) * m_data->height);
    std::memcpy(into.data(), bits, into.size());
}

int CBitmap::GetStride() const { return m_data ? m_data->Stride() : 0; }

// ---- CRgn

CRgn::~CRgn() = default;

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom)
{
    // A new block is installed first, so whoever shares the old region keeps it; SetRectRgn alone
    // would change it for them too.
    m_data = std::make_shared<RgnData>();
    SetRectRgn(left, top, right, bottom);
    return TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(LPCRECT rect)
{
    if (!rect) return FALSE;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

void CRgn::SetRectRgn(int left, int top, int right, int bottom)
{
    if (!m_data) m_data = std::make_shared<RgnData>();
    CRect r(left, top, right, bottom);
    // Edges may come in either order: left 10, right 5 becomes 5 to 10, a width of 5. Equal edges
    // make an empty region rather than an error.
    r.NormalizeRect();
    cairo_region_destroy(m_data->region);
    if (r.IsRectEmpty()) {
        m_data->region = cairo_region_create();
    } else {
        const cairo_rectangle_int_t cr{r.left, r.top, r.Width(), r.Height()};
        m_data->region = cairo_region_create_rectangle(&cr);
    }
}

// The result is built apart and installed only on success, so this region may also be an operand,
// and an error leaves it unchanged. Existing data is updated in place, which sharers of it will
// see.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode)
{
    // RGN_COPY uses only the first operand, which is why CopyRgn can pass null for the second.
    if (!a || !a->m_data || (mode != RGN_COPY && (!b || !b->m_data))) return RGN_ERROR;
    cairo_region_t* result = cairo_region_copy(a->m_data->region);
    cairo_status_t st = CAIRO_STATUS_SUCCESS;
    switch (mode) {
    case RGN_AND: st = cairo_region_intersect(result, b->m_data->region); break;
    // RGN_DIFF below depends on operand order, as it takes b away from a; the other three
    // combining modes are symmetric.
    case RGN_OR: st = cairo_region_union(result, b->m_data->region); break;
    case RGN_XOR: st = cairo_region_xor(result, b->m_data->region); break;
    case RGN_DIFF: st = cairo_region_subtract(result, b->m_data->region); break;
    case RGN_COPY: break;
    default: cairo_region_destroy(result); return RGN_ERROR;
    }
    if (st != CAIRO_STATUS_SUCCESS) {
        cairo_region_destroy(result);
        return RGN_ERROR;
    }
    if (!m_data) m_data = std::make_shared<RgnData>();
    cairo_region_destroy(m_data->region);
    m_data->region = result;
    return RegionKind(result);
}

int CRgn::CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }

int CRgn::GetRgnBox(LPRECT rect) const
{
    if (!m_data || !rect) return RGN_ERROR;
    cairo_rectangle_int_t r;
    // The box encloses all rectangles, so for a COMPLEXREGION it can cover points outside the
    // region.
    cairo_region_get_extents(m_data->region, &r);
    *rect = CRect(r.x, r.y, r.x + r.width, r.y + r.height);
    return RegionKind(m_data->region);
}

BOOL CRgn::RectInRegion(LPCRECT rect) const
{
    if (!m_data || !rect) return FALSE;
    CRect r(*rect);
    r.NormalizeRect();
    if (r.IsRectEmpty()) return FALSE;
    const cairo_rectangle_int_t cr{r.left, r.top, r.Width(), r.Height()};
    // Partial overlap is enough. Edges are exclusive, so a rectangle that merely touches the
    // region does not count.
    return cairo_region_contains_rectangle(m_data->region, &cr) != CAIRO_REGION_OVERLAP_OUT;
}

BOOL CRgn::DeleteObject()
{
    const BOOL was = m_data != nullptr;
    m_data.reset();
    return was;
}

HGDIOBJ CRgn::GetSafeHandle() const { return reinterpret_cast<HGDIOBJ>(m_data.get()); }

// ---- stock objects

namespace {

struct StockObjects {
    // Indexed directly by the stock brush constants, which must therefore lie within 0 to 5. The
    // pens use their own order, which GetStockGdiObject translates.
    CBrush brushes[6];
    CPen pens[3];
    CFont systemFont;
    CFont guiFont;
    StockObjects()
    {
        brushes[WHITE_BRUSH].CreateSolidBrush(RGB(255, 255, 255));
        brushes[LTGRAY_BRUSH].CreateSolidBrush(RGB(192, 192, 192));
        brushes[GRAY_BRUSH].CreateSolidBrush(RGB(128, 128, 128));
        brushes[DKGRAY_BRUSH].CreateSolidBrush(RGB(64, 64, 64));
        brushes[BLACK_BRUSH].CreateSolidBrush(RGB(0, 0, 0));
        LOGBRUSH nullBrush;
        nullBrush.lbStyle = BS_NULL;
        brushes[NULL_BRUSH].CreateBrushIndirect(&nullBrush);
        pens[0].CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
        pens[1].CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
        pens[2].CreatePen(PS_NULL, 0, 0);
        // The positive 16 is a cell height, while the -11 of the next font is an em height, so the
        // two numbers are not comparable.
        systemFont.CreateFont(16, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        guiFont.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    }
};

StockObjects& Stock()
{
    // Built on the first request, once even if several threads ask together. It is never
    // destroyed, so the pointers stay valid during static destruction at exit.
    static StockObjects* s = new StockObjects();  // lives for the whole process
    return *s;
}

}  // namespace

// Callers share the same object, so calling DeleteObject or a create method on it would change it
// for everyone. An unknown index gives null.
CGdiObject* GetStockGdiObject(int index)
{
    StockObjects& s = Stock();
    switch (index) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH:
        return &s.brushes[index];
    case WHITE_PEN: return &s.pens[0];
    case BLACK_PEN: return &s.pens[1];
    case NULL_PEN: return &s.pens[2];
    case SYSTEM_FONT: return &s.systemFont;
    case ANSI_VAR_FONT: case DEFAULT_GUI_FONT: return &s.guiFont;
    default: return nullptr;
    }
}
