/*
 * Takes in a page, works out where and how large it appears, and paints the part that the device
 * context's clip shows. m_page is the renderer's own copy, m_zoom and m_displayRect give its size
 * and place, and m_reduced is derived from these three. The zoom and rectangle therefore have to
 * be set before BuildReduced runs. Draw builds a missing reduced copy itself, and stretches the
 * full page where that copy does not serve. Methods that return a status also keep it in m_status.
 */
#include "image/gear/Gear.h"

#include "image/library/ImageLibrary.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/Wnd.h"

#include <algorithm>

namespace {

// Reduced copies are made with this grey threshold: a reduced pixel stays paper only where nearly
// all of its cell is paper, so thin ink survives the reduction.
constexpr int kReduceThreshold = 20;
// Depth of the black bands painted beyond the page's left and top edges.
constexpr int kBandDepth = 1000;

// Inside the renderer set bits are the paper: the library leaves them the ink, so the page is
// inverted and its palette swapped to keep its look.
void MakeSetBitsThePaper(ImageRecord* page)
{
    if (ImageGetBitCount(page) != 1) return;
    Invert(page);
    // Palette entries take four bytes each, so bytes 0 to 3 trade places with 4 to 7; without the
    // swap the inverted page would show as a negative.
    BYTE* palette = page->Palette();
    for (int i = 0; i < 4; ++i) std::swap(palette[i], palette[4 + i]);
}

} // namespace

CGear::CGear() = default;

// Defined here because unique_ptr needs the complete ImageRecord to delete it, and the header only
// declares that type.
CGear::~CGear() = default;

bool CGear::HasPixels() const { return m_page && ImageGetBits(m_page.get()); }

int CGear::LoadPage(const std::string& path, int page, bool interactive)
{
    // Without a path the present page stays, and only its reduced copy is refreshed.
    if (path.empty()) {
        m_status = -1;
        BuildReduced();
        return m_status;
    }
    // A file that does not open is "not loaded", as one that holds no page.
    if (!ImageFileOpensForReading(path)) return Fail(kNotLoaded);
    // From here on the old page is gone, so a later failure leaves no page at all, while the
    // returns above keep it.
    ReleaseImages();
    int loadStatus = 0;
    auto shell = ImageLoadPagesBilevel(path, interactive, &loadStatus);
    const int count = ImageShellCount(shell.get());
    if (count <= 0) return Fail(kNotLoaded);
    if (page < 1 || page > count) return Fail(kNoSuchPage);
    const ImageRecord* record = ImageShellGet(shell.get(), page - 1);
    int width = 0, height = 0;
    ImageGetSize(record, width, height);
    // A crop of the full size is a copy the renderer owns, so the loaded pages can be freed right
    // after.
    m_page = ImageCrop(record, 0, 0, width, height);
    ImageFreePages(shell);
    if (!m_page) return Fail(kNotLoaded);
    // Has to precede BuildReduced, which takes its size from the display rectangle set here.
    NormalizeAndUpdate();
    m_status = 0;
    BuildReduced();
    return m_status;
}

int CGear::SetImage(const ImageRecord* record)
{
    // The release comes before the check, so a refused record also costs the old page.
    if (HasPixels()) ReleaseImages();
    if (!record || !record->block) return Fail(-1);
    int width = 0, height = 0;
    ImageGetSize(record, width, height);
    m_page = ImageCrop(record, 0, 0, width, height);
    if (!m_page) return Fail(-1);
    ImageNormalizePolarity(m_page.get(), record);
    // The new page takes the current zoom. No reduced copy is made here; Draw builds it when first
    // needed.
    UpdateRects();
    return m_status = 0;
}

int CGear::CopyFrom(const CGear& other)
{
    SetImage(other.GetPage());
    // Has to follow SetImage, which computes the display rectangle from this renderer's former
    // zoom. The values are taken over even when SetImage failed.
    m_zoom = other.m_zoom;
    m_displayRect = other.m_displayRect;
    m_imageRect = other.m_imageRect;
    return m_status;
}

int CGear::ReleaseImages()
{
    // Zoom, rectangles and colours stay, so the next page comes up at the same zoom.
    m_page.reset();
    m_reduced.reset();
    return m_status = 0;
}

int CGear::SetWindow(HWND window)
{
    m_window = window;
    return m_status = 0;
}

int CGear::SetColors(int mode, COLORREF a, COLORREF b)
{
    if (!m_page) return Fail(-1);
    m_color1 = b == kNoColor ? 0 : b;
    m_color2 = a == kNoColor ? 0xFFFFFF : a;
    m_mode = mode;
    return m_status = 0;
}

int CGear::GetDisplayRect(RECT* out)
{
    if (!m_page || !out) return Fail(-1);
    *out = m_displayRect;
    return m_status = 0;
}

int CGear::SetViewRect(const RECT* rect, int dx, int dy)
{
    if (!rect || !m_page || rect->right - rect->left <= 0 || rect->bottom - rect->top <= 0) return Fail(-1);
    m_displayRect = *rect;
    m_displayRect.OffsetRect(dx, dy);
    const int width = m_page->Width();
    // Only the width counts: a 1700 pixel wide page in an 850 wide rectangle gives 50. The product
    // is formed in 64 bits so that it cannot overflow.
    if (width > 0) m_zoom = static_cast<int>(static_cast<long long>(m_displayRect.Width()) * 100 / width);
    return m_status = 0;
}

int CGear::SetZoom(int percent)
{
    if (!m_page) return Fail(-1);
    // At 100 percent or more there is no reduced copy, so the same percent again still recomputes
    // the rectangle.
    if (percent == m_zoom && m_reduced) return m_status = 0;
    m_zoom = percent;
    // The top left corner stays put: 1700 by 2200 pixels at 25 percent take 425 by 550.
    m_displayRect.right = m_displayRect.left + static_cast<int>(static_cast<long long>(m_page->Width()) * percent / 100);
    m_displayRect.bottom = m_displayRect.top + static_cast<int>(static_cast<long long>(m_page->Height()) * percent / 100);
    BuildReduced();
    return m_status = 0;
}

int CGear::FitToWindow(HWND window, RECT* outRect, int* outZoom)
{
    CWnd* wnd = window ? CWnd::FromHandle(window) : nullptr;
    if (!m_page || !wnd) return Fail(-1);
    CRect client;
    wnd->GetClientRect(&client);
    const double w = m_page->Width(), h = m_page->Height();
    const double cw = client.Width(), ch = client.Height();
    if (cw <= 0 || ch <= 0 || w <= 0 || h <= 0) return Fail(-1);
    // The tighter direction sets the scale and the other is centred. A 1700 by 2200 page in a 1000
    // by 1100 window is limited by height: the scale is 0.5 and the left margin (1000 - 850) / 2 =
    // 75.
    const bool taller = w / h < cw / ch;
    double m = 0, dx = 0, dy = 0;
    if (taller) {
        m = ch / h;
        dx = (cw - w * m) / 2;
    } else {
        m = cw / w;
        dy = (ch - h * m) / 2;
    }
    m_displayRect.SetRect(0, 0, static_cast<int>(w * m), static_cast<int>(h * m));
    m_displayRect.OffsetRect(static_cast<int>(dx), static_cast<int>(dy));
    if (outRect) *outRect = m_displayRect;
    m_zoom = taller ? m_displayRect.Height() * 100 / m_page->Height() : m_displayRect.Width() * 100 / m_page->Width();
    // The division above drops the fraction, so a tenths digit of 6 or more rounds up: 453 / 800
    // is 56.6 percent and becomes 57, while 56.5 stays 56.
    if (static_cast<long long>(m * 1000) % 10 > 5) ++m_zoom;
    if (outZoom) *outZoom = m_zoom;
    BuildReduced();
    return m_status = 0;
}

int CGear::Draw(CDC* dc, int zoom, bool clamp)
{
    if (!dc) return Fail(-1);
    double sx = 0, sy = 0;
    if (zoom == -1) {
        zoom = m_zoom;
        // Each axis gets its own scale, as SetViewRect accepts rectangles of other proportions
        // than the page's. Without a page the scale is 0, and the HasPixels check below reports
        // the failure.
        sx = m_page && m_page->Width() > 0 ? double(m_displayRect.Width()) / m_page->Width() : 0;
        sy = m_page && m_page->Height() > 0 ? double(m_displayRect.Height()) / m_page->Height() : 0;
    } else {
        sx = sy = zoom / 100.0;
    }
    CRect clip;
    dc->GetClipBox(&clip);
    if (HWND window = WindowFromDC(dc->GetSafeHdc())) {
        CRect client;
        CWnd::FromHandle(window)->GetClientRect(&client);
        // The clip box is in logical coordinates, so the client area is shifted by the viewport
        // origin before the two are intersected.
        const CPoint origin = dc->GetViewportOrg();
        client.OffsetRect(-origin.x, -origin.y);
        clip.IntersectRect(clip, client);
    } else {
        CRect scaled(static_cast<int>(m_imageRect.left * sx), static_cast<int>(m_imageRect.top * sy),
                     static_cast<int>(m_imageRect.right * sx), static_cast<int>(m_imageRect.bottom * sy));
        clip.IntersectRect(clip, scaled);
    }
    if (!HasPixels()) return Fail(-1);
    if (zoom < 100 && !m_reduced) BuildReduced();
    // Nothing visible counts as success. This also keeps zero scales away from the divisions
    // further down.
    if (clip.IsRectEmpty() || sx <= 0 || sy <= 0) return m_status = 0;

    // SetDIBitsToDevice takes no raster operation, so anything but SRCCOPY has to go through
    // StretchDIBits.
    const bool fromReduced = m_reduced && zoom < 100 && m_rop == SRCCOPY;
    if (fromReduced) {
        // The reduced copy shows in the page's colours.
        ImageNormalizePolarity(m_reduced.get(), m_page.get());
        const int width = m_reduced->Width(), height = m_reduced->Height();
        int xSrc = clip.left;
        // Source rows count from the bottom: with a copy 1100 high, a clip from 100 to 400 starts
        // at row 700.
        int ySrc = height - clip.bottom;
        if (clamp) {
            // Slides the source back to the last columns: 850 wide and a clip from 600 to 1000
            // give 450 instead of 600. A clip larger than the copy would turn the offset negative,
            // hence the limits at 0.
            if (width < clip.right) xSrc = width - clip.Width();
            if (height < height - clip.top) ySrc = height - clip.Height();
            xSrc = std::max(xSrc, 0);
            ySrc = std::max(ySrc, 0);
        }
        const int x = m_displayRect.left + clip.left, y = m_displayRect.top + clip.top;
        dc->SetDIBitsToDevice(x, y, static_cast<DWORD>(clip.Width()), static_cast<DWORD>(clip.Height()), xSrc, ySrc, 0,
                              static_cast<UINT>(height), ImageGetBits(m_reduced.get()),
                              ImageGetHeader(m_reduced.get()), DIB_RGB_COLORS);
        if (m_displayRect.left < 1 && m_displayRect.top < 1) {
            // What lies beyond the page's left and top edges.
            dc->FillSolidRect(x - kBandDepth, y - kBandDepth, kBandDepth, clip.Height() + kBandDepth, RGB(0, 0, 0));
            // The corner is already black, because the left band starts kBandDepth higher.
            dc->FillSolidRect(x, y - kBandDepth, clip.Width(), kBandDepth, RGB(0, 0, 0));
        }
    } else {
        const int height = m_page->Height();
        // Clip coordinates go back to page pixels: at scale 2 on a page 1000 high, a clip from 200
        // to 600 both ways reads 200 by 200 pixels from column 100 and row 700, counted from the
        // bottom.
        const int xSrc = static_cast<int>(clip.left / sx);
        const int ySrc = static_cast<int>(height - clip.bottom / sy);
        const int srcWidth = static_cast<int>(clip.Width() / sx);
        const int srcHeight = static_cast<int>(clip.Height() / sy);
        dc->StretchDIBits(m_displayRect.left + clip.left, m_displayRect.top + clip.top, clip.Width(), clip.Height(),
                          xSrc, ySrc, srcWidth, srcHeight, ImageGetBits(m_page.get()), ImageGetHeader(m_page.get()),
                          DIB_RGB_COLORS, m_rop);
    }
    return m_status = 0;
}

void CGear::UpdateRects()
{
    if (!m_page) return;
    const int width = m_page->Width(), height = m_page->Height();
    m_imageRect.right = m_imageRect.left + width;
    m_imageRect.bottom = m_imageRect.top + height;
    m_displayRect.right = m_displayRect.left + static_cast<int>(static_cast<long long>(width) * m_zoom / 100);
    m_displayRect.bottom = m_displayRect.top + static_cast<int>(static_cast<long long>(height) * m_zoom / 100);
}

void CGear::NormalizeAndUpdate()
{
    // The order matters: the inversion relies on the polarity that this call establishes.
    ImageNormalizePolarity(m_page.get());
    MakeSetBitsThePaper(m_page.get());
    UpdateRects();
}

void CGear::BuildReduced()
{
    // Dropped first, so that no outdated copy survives at 100 percent or more, or without a page.
    m_reduced.reset();
    if (m_zoom >= 100 || !m_page) return;
    m_reduced = ImageReduce(m_page.get(), m_displayRect.Width(), m_displayRect.Height(), kReduceThreshold);
}

BITMAPINFO* CGear::GetImageHeader() const { return m_page ? ImageGetHeader(m_page.get()) : nullptr; }

BYTE* CGear::GetImageBits() const { return m_page ? ImageGetBits(m_page.get()) : nullptr; }
