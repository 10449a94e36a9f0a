// CGear shows one scanned page in a window: it keeps a black-and-white copy of the page, the zoom,
// where the page lies in the window and, below 100 percent, a reduced copy at the display size, and
// draws the visible part into a device context. Inside the renderer set bits are the paper (the
// majority) and clear bits the ink; palette entry 0 colours the ink and entry 1 the paper, and a
// caller may replace both (the score view paints them black and pale yellow).
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/UiTypes.h"

#include <memory>
#include <string>

class CDC;
struct ImageRecord;

class CGear {
public:
    // Results besides 0 and -1.
    static constexpr int kNoSuchPage = -2006;
    static constexpr int kNotLoaded = -2010;
    // SetColors' "no colour given".
    static constexpr COLORREF kNoColor = 0xFFFFFFFF;

    CGear();
    virtual ~CGear();
    CGear(const CGear&) = delete;
    CGear& operator=(const CGear&) = delete;

    // Loads page `page` (from 1) of a BMP or TIFF file as black and white: 0, -1 without a path,
    // kNotLoaded when the file does not open or holds no page, kNoSuchPage for a page not in it.
    int LoadPage(const std::string& path, int page, bool interactive);
    // Takes a full copy of the record (with its palette entries 0 and 1): 0, or -1.
    int SetImage(const ImageRecord* record);
    // The other renderer's page, zoom, display rectangle and image rectangle.
    int CopyFrom(const CGear& other);
    int ReleaseImages();
    int SetWindow(HWND window);
    // Colour 1 := b (0 for kNoColor), colour 2 := a (white for kNoColor); kept, not drawn with.
    int SetColors(int mode, COLORREF a, COLORREF b);
    int GetDisplayRect(RECT* out);
    // Display rectangle := rect moved by (dx, dy); the zoom follows from its width.
    int SetViewRect(const RECT* rect, int dx, int dy);
    int SetZoom(int percent);
    // Fits the page into the window's client area, centred; the rectangle and zoom are also given
    // to the optional outputs.
    int FitToWindow(HWND window, RECT* outRect = nullptr, int* outZoom = nullptr);
    // Draws the part of the page the dc's clip shows, at `zoom` percent or (-1) at the display
    // rectangle's scale. With `clamp` the reduced copy's source offsets stay inside it.
    int Draw(CDC* dc, int zoom = -1, bool clamp = false);

    void UpdateRects();
    void NormalizeAndUpdate();
    void BuildReduced();

    // Of the page; null without one.
    BITMAPINFO* GetImageHeader() const;
    BYTE* GetImageBits() const;

    int GetStatus() const { return m_status; }
    int GetZoom() const { return m_zoom; }
    // The page handle for the image library's functions; null without a page.
    const ImageRecord* GetPage() const { return m_page.get(); }
    const ImageRecord* GetReduced() const { return m_reduced.get(); }
    bool HasPixels() const;
    CRect GetImageRect() const { return m_imageRect; }
    HWND GetWindow() const { return m_window; }
    COLORREF GetColor1() const { return m_color1; }
    COLORREF GetColor2() const { return m_color2; }
    int GetMode() const { return m_mode; }
    DWORD GetRasterOp() const { return m_rop; }
    void SetRasterOp(DWORD rop) { m_rop = rop; }

private:
    int Fail(int status) { return m_status = status; }

    int m_status = 0;
    int m_zoom = 100;
    std::unique_ptr<ImageRecord> m_page;
    std::unique_ptr<ImageRecord> m_reduced;
    COLORREF m_color1 = 0;
    COLORREF m_color2 = 0xFFFFFF;
    int m_mode = 0;
    CRect m_displayRect;
    CRect m_imageRect;
    HWND m_window = nullptr;
    DWORD m_rop = SRCCOPY;
};
