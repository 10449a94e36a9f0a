/*
 * Turns a page into a small bitmap, kept in m_preview, and paints it centred in the control.
 * ShowFile loads a page into a temporary renderer and passes it to ShowGear; SetImage passes a
 * record to ShowImage. Renderer pages and 1-bit records go on to MakeDensityPreview, while deeper
 * records are shrunk by GDI; both ways take their size from ComputePreviewSize. Each new page
 * starts with Clear, so a failure leaves an empty control and not the previous page.
 */
#include "ui/imagedlg/PreviewWnd.h"

#include "ui/imagedlg/GearAccess.h"

#include "image/gear/Gear.h"
#include "image/library/ImageLibrary.h"
#include "platform/gdi/CDC.h"

#include <algorithm>
#include <cstring>
#include <vector>

IMPLEMENT_DYNAMIC(CPreviewWnd, CStatic)

BEGIN_MESSAGE_MAP(CPreviewWnd, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// An 8-bit top-down grey DIB: header, a 256-entry grey ramp, rows padded to 4 bytes.
struct GreyDib {
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    int stride = 0;

    GreyDib(int width, int height)
    {
        info.resize(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        BITMAPINFOHEADER header;
        header.biWidth = width;
        // The negative height makes the rows top-down, so row 0 of `bits` is the top line, as the
        // density loop writes it.
        header.biHeight = -height;
        header.biPlanes = 1;
        header.biBitCount = 8;
        header.biCompression = BI_RGB;
        header.biClrUsed = 256;
        std::memcpy(info.data(), &header, sizeof header);
        for (int i = 0; i < 256; ++i) {
            RGBQUAD q;
            q.rgbBlue = q.rgbGreen = q.rgbRed = BYTE(i);
            std::memcpy(info.data() + sizeof header + static_cast<size_t>(i) * sizeof q, &q, sizeof q);
        }
        // Rounds up to a multiple of 4: a width of 85 gives rows of 88 bytes.
        stride = (width + 3) & ~3;
        // All pixels start white, which is what a page without ink keeps.
        bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 255);
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

}  // namespace

CPreviewWnd::CPreviewWnd() = default;
CPreviewWnd::~CPreviewWnd() = default;

// Without a window the area is empty, and ComputePreviewSize then answers that there is no
// preview.
CRect CPreviewWnd::PreviewArea() const
{
    CRect client;
    if (m_hWnd)
        GetClientRect(&client);
    return client;
}

void CPreviewWnd::Repaint()
{
    if (m_hWnd)
        Invalidate();
}

void CPreviewWnd::Clear()
{
    m_preview.reset();
    m_previewSize = CSize();
    m_nFactor = 0;
}

// A page of 2480 x 3508 in 100 x 120 starts at k = max(24, 29) = 29 and gives 85 x 120. A very
// narrow page can reach a width of 0: 10 x 5000 in 100 x 100 needs k = 50, and 10 / 50 is 0, so
// the answer is false.
bool CPreviewWnd::ComputePreviewSize(int w, int h, int cx, int cy)
{
    m_pageSize = CSize(w, h);
    m_previewSize = CSize();
    m_nFactor = 0;
    // A hidden or collapsed control, or an empty page, has no preview.
    if (w <= 0 || h <= 0 || cx <= 0 || cy <= 0)
        return false;
    int k = std::max(std::max(w / cx, h / cy), 1);
    // The first k is rounded down and may be too small: 299 pixels in 100 start at k = 2, which
    // gives 149, and k = 3 gives 99.
    while (w / k > cx || h / k > cy)
        ++k;
    m_nFactor = k;
    m_previewSize = CSize(w / k, h / k);
    return m_previewSize.cx > 0 && m_previewSize.cy > 0;
}

bool CPreviewWnd::MakeDensityPreview(const BYTE* bits, int w, int h)
{
    Clear();
    const CRect area = PreviewArea();
    if (!bits || !ComputePreviewSize(w, h, area.Width(), area.Height()))
        return false;
    const int k = m_nFactor;
    const int pw = m_previewSize.cx, ph = m_previewSize.cy;
    // Rows are padded to whole 32-bit words: 2480 pixels take 310 bytes, stored as 312.
    const size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    // Ink (clear bits) per cell, scaled to 0 .. 255 of the cell's area.
    std::vector<int> density(static_cast<size_t>(pw) * static_cast<size_t>(ph), 0);
    int largest = 0;
    for (int py = 0; py < ph; ++py) {
        // Only whole cells are counted, as the preview size was rounded down. With k = 29 the 85
        // cells across cover 2465 of 2480 columns, and the 15 at the right edge are left out.
        const int top = py * k, bottom = std::min(top + k, h);
        for (int px = 0; px < pw; ++px) {
            const int left = px * k, right = std::min(left + k, w);
            int count = 0;
            for (int y = top; y < bottom; ++y) {
                // Rows are stored bottom-up.
                const BYTE* row = bits + stride * static_cast<size_t>(h - 1 - y);
                // The leftmost pixel is the highest bit of a byte: x = 10 tests mask 0x20 of byte
                // 1.
                for (int x = left; x < right; ++x)
                    if (!(row[x >> 3] & (0x80 >> (x & 7))))
                        ++count;
            }
            const int v = count * 255 / (k * k);
            density[static_cast<size_t>(py) * static_cast<size_t>(pw) + static_cast<size_t>(px)] = v;
            largest = std::max(largest, v);
        }
    }
    GreyDib dib(pw, ph);
    if (largest > 0) {
        for (int py = 0; py < ph; ++py)
            for (int px = 0; px < pw; ++px) {
                // Densities are taken relative to the darkest cell, so faint pages still reach
                // black, and the square darkens the middle values. The darkest cell gives x = 0
                // and grey 0; half its density gives x = 0.5, so 255 - 191 = 64; no ink gives 255.
                const double x = 1.0 - density[static_cast<size_t>(py) * static_cast<size_t>(pw) + static_cast<size_t>(px)] /
                                           static_cast<double>(largest);
                dib.bits[static_cast<size_t>(py) * static_cast<size_t>(dib.stride) + static_cast<size_t>(px)] =
                    BYTE(255 - static_cast<int>((1.0 - x * x) * 255));
            }
    }
    // The bitmap is made compatible with the screen, since one made for a new memory DC would be
    // monochrome and lose the greys.
    CClientDC screen(m_hWnd ? this : nullptr);
    auto preview = std::make_unique<CBitmap>();
    if (!preview->CreateCompatibleBitmap(&screen, pw, ph))
        return false;
    CDC memory;
    if (!memory.CreateCompatibleDC(&screen))
        return false;
    CBitmap* previous = memory.SelectObject(preview.get());
    const int rows = memory.SetDIBitsToDevice(0, 0, static_cast<DWORD>(pw), static_cast<DWORD>(ph), 0, 0, 0,
                                              static_cast<UINT>(ph), dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
    // The bitmap is taken out of the DC before it is kept or freed; Draw selects it into another
    // DC later, and a bitmap can be in only one at a time.
    memory.SelectObject(previous);
    if (rows == 0)
        return false;
    m_preview = std::move(preview);
    return true;
}

// Defined here because this file includes the full CGear; the information dialog needs only its
// forward declaration.
const BITMAPINFO* GearImageHeader(const CGear* gear) { return gear ? gear->GetImageHeader() : nullptr; }

bool CPreviewWnd::ShowFile(const std::string& path, int page)
{
    if (path.empty()) {
        ShowGear(nullptr, false);
        return false;
    }
    CGear gear;
    gear.LoadPage(path, page, false);
    gear.SetColors(0, CGear::kNoColor, CGear::kNoColor);
    // `gear` ends with this call, so it is shown without `fit` and only the bitmap made from it
    // stays.
    ShowGear(&gear, false);
    return m_preview != nullptr;
}

void CPreviewWnd::ShowGear(const CGear* gear, bool fit)
{
    Clear();
    m_bFitted = false;
    if (fit && gear && gear->GetPage()) {
        // The kept renderer is created at the first fitted call and reused by later ones; Clear
        // does not drop it.
        if (!m_gear)
            m_gear = std::make_unique<CGear>();
        m_gear->CopyFrom(*gear);
        if (m_hWnd)
            m_bFitted = m_gear->FitToWindow(m_hWnd) == 0;
    }
    if (gear && gear->HasPixels()) {
        // Inside the renderer the clear bits are the ink, as the density counts them.
        const BITMAPINFO* info = gear->GetImageHeader();
        MakeDensityPreview(gear->GetImageBits(), info->bmiHeader.biWidth, info->bmiHeader.biHeight);
    }
    Repaint();
}

bool CPreviewWnd::ShowImage(const ImageRecord* record)
{
    Clear();
    BITMAPINFO* info = ImageGetHeader(record);
    BYTE* bits = ImageGetBits(record);
    if (!info || !bits)
        return false;
    int w = 0, h = 0;
    ImageGetSize(record, w, h);
    if (ImageGetBitCount(record) == 1) {
        // The record's set bits are the ink; the density counts clear bits.
        ImageRecord* page = const_cast<ImageRecord*>(record);
        // The caller's record is inverted for the count and then inverted back. The result is held
        // in `made` so that the second Invert runs whether or not the preview was made.
        Invert(page);
        const bool made = MakeDensityPreview(bits, w, h);
        Invert(page);
        return made;
    }
    const CRect area = PreviewArea();
    if (!ComputePreviewSize(w, h, area.Width(), area.Height()))
        return false;
    CClientDC screen(m_hWnd ? this : nullptr);
    auto preview = std::make_unique<CBitmap>();
    if (!preview->CreateCompatibleBitmap(&screen, m_previewSize.cx, m_previewSize.cy))
        return false;
    CDC memory;
    if (!memory.CreateCompatibleDC(&screen))
        return false;
    CBitmap* previous = memory.SelectObject(preview.get());
    memory.SetStretchBltMode(HALFTONE);
    const int rows = memory.StretchDIBits(0, 0, m_previewSize.cx, m_previewSize.cy, 0, 0, w, h, bits, info,
                                          DIB_RGB_COLORS, SRCCOPY);
    memory.SelectObject(previous);
    if (rows == 0)
        return false;
    m_preview = std::move(preview);
    return true;
}

// ShowImage clears the old preview itself but does not repaint; a null record never reaches it, so
// Clear is called here.
bool CPreviewWnd::SetImage(const ImageRecord* record)
{
    const bool shown = record && ShowImage(record);
    if (!record)
        Clear();
    Repaint();
    return shown;
}

void CPreviewWnd::Draw(CDC& dc, const CRect& client) const
{
    dc.FillSolidRect(&client, ::GetSysColor(COLOR_BTNFACE));
    if (!m_preview)
        return;
    const int x = client.left + (client.Width() - m_previewSize.cx) / 2;
    const int y = client.top + (client.Height() - m_previewSize.cy) / 2;
    CDC memory;
    if (!memory.CreateCompatibleDC(&dc))
        return;
    CBitmap* previous = memory.SelectObject(const_cast<CBitmap*>(m_preview.get()));
    dc.BitBlt(x, y, m_previewSize.cx, m_previewSize.cy, &memory, 0, 0, SRCCOPY);
    memory.SelectObject(previous);
}

// Draw fills the whole client area, so erasing it first would only add flicker.
BOOL CPreviewWnd::OnEraseBkgnd(CDC*) { return TRUE; }

void CPreviewWnd::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    Draw(dc, client);
}
