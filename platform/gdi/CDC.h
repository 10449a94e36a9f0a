// CDC: the device context that system code draws through, with GDI's rules: integer device pixels,
// y down, logical = device - viewport origin, lines leave out their last pixel, rectangles leave out
// their right and bottom edge, TextOut places text by the alignment flags, clip regions are in device
// coordinates, and the drawing mode (SetROP2) combines pens and brushes with the surface so that an
// exclusive-or drawn twice restores it.
//
// A CDC draws on one target through its back end (DCBackEnd.h): a raster surface (CImageDC, or a
// memory DC after CreateCompatibleDC and a selected CBitmap), a PDF document (CPdfDC) or a call log
// (CRecordingDC). A CDC with no target is detached: every call does nothing and measuring answers
// zero.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Geometry.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace gdi {
class CDCBackEnd;
}

// The font part of a device context's state, as a recording compares it.
struct GdiFontState {
    CString face;
    LONG height = 0;
    LONG width = 0;
    LONG weight = 0;
    BYTE italic = 0;
    BYTE underline = 0;
    BYTE charSet = 0;
    bool operator==(const GdiFontState& o) const;
};

// The state that a drawing call runs under.
struct GdiState {
    GdiPen pen;
    GdiBrush brush;
    GdiFontState font;
    COLORREF textColor = 0;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = TA_TOP | TA_LEFT;
    int rop2 = R2_COPYPEN;
    CPoint viewportOrg;
    CPoint windowOrg;
    bool clipped = false;        // a clip region is selected
    std::vector<CRect> clip;     // its rectangles (device coordinates)
    bool operator==(const GdiState& o) const;
    bool operator!=(const GdiState& o) const { return !(*this == o); }
    std::string ToString() const;
};

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // A memory DC: a 1 x 1 surface until a bitmap is selected. pDC may be null.
    BOOL CreateCompatibleDC(CDC* pDC);
    // A DC that draws on a bitmap the way a window's DC draws on its window (the display layer's
    // window surfaces): unlike a memory DC it cannot select another bitmap. The bitmap must outlive
    // the drawing or stay referenced by the DC (it is).
    BOOL AttachSurface(CBitmap* surface, int dpi = 96);
    // Drops the target and resets the state; the DC is detached afterwards.
    BOOL DeleteDC();
    HDC GetSafeHdc() const;
    // The DC of a handle from GetSafeHdc, or null.
    static CDC* FromHandle(HDC hdc);
    bool IsAttached() const;
    BOOL IsPrinting() const;
    int GetDeviceCaps(int index) const;

    // Objects. Each answers the object selected before (null on a detached DC).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CFont* GetCurrentFont() const;

    // Attributes. Setters answer the previous value.
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    UINT SetTextAlign(UINT flags);
    int SetROP2(int mode);
    int SetPolyFillMode(int mode);

    // Coordinates: device = logical - window origin + viewport origin.
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetViewportOrg() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const;
    void LPtoDP(LPPOINT points, int count = 1) const;
    void LPtoDP(LPRECT rect) const;
    void DPtoLP(LPPOINT points, int count = 1) const;
    void DPtoLP(LPRECT rect) const;

    // Saves the attributes, objects and clip; RestoreDC(-1) restores the last save.
    int SaveDC();
    BOOL RestoreDC(int saved);

    // Clipping (regions in device coordinates; a null region removes the clip).
    int SelectClipRgn(CRgn* region);
    int IntersectClipRect(int left, int top, int right, int bottom);  // logical
    int IntersectClipRect(LPCRECT rect);
    int ExcludeClipRect(int left, int top, int right, int bottom);    // logical
    // The bounding box of the visible area in logical coordinates; answers the region kind.
    int GetClipBox(LPRECT rect) const;
    // For a window's DC on its top-level surface: device coordinates start at origin on the
    // surface, and drawing stays inside visible (surface coordinates; null: the whole surface)
    // whatever clip is selected later. Sets the clip to visible.
    void SetWindowFrame(CPoint origin, CRgn* visible);
    BOOL PtVisible(int x, int y) const;

    // Lines and shapes.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const;
    BOOL Polyline(const POINT* points, int count);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(LPCRECT rect);
    BOOL Polygon(const POINT* points, int count);
    // 1 + 3n points: start, then control, control, end for each curve.
    BOOL PolyBezier(const POINT* points, int count);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void InvertRect(LPCRECT rect);
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    // Blits (ternary raster operations of the selected brush, the source and the surface).
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                    DWORD rop);
    // Copies the source leaving out the pixels of the transparent colour.
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
                        int srcHeight, UINT transparentColor);
    // How StretchBlt and StretchDIBits combine pixels when shrinking (BLACKONWHITE by default).
    int SetStretchBltMode(int mode);
    // Device-independent bitmaps (uncompressed 1, 4, 8, 24 or 32 bits a pixel). The source
    // rectangle's (xSrc, ySrc) is its lower-left corner in a bottom-up image. The caller vouches
    // that bits holds the rows the header describes. Answer the rows drawn, 0 on failure.
    int StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                      const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
    int SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                          UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage);

    // Text. Bytes are Windows-1252; a symbol font takes byte b as its character code b.
    BOOL TextOut(int x, int y, LPCSTR text, int count);
    BOOL TextOut(int x, int y, const CString& text);
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT count, const int* dx = nullptr);
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, const int* dx = nullptr);
    CSize GetTextExtent(LPCSTR text, int count) const;
    CSize GetTextExtent(const CString& text) const;
    CSize GetOutputTextExtent(const CString& text) const { return GetTextExtent(text); }
    BOOL GetTextExtentPoint32(LPCSTR text, int count, LPSIZE size) const;
    BOOL GetCharABCWidths(UINT first, UINT last, LPABC abc) const;
    BOOL GetTextMetrics(LPTEXTMETRIC metrics) const;
    // GGO_METRICS only: fills the glyph metrics and answers 0, or GDI_ERROR.
    DWORD GetGlyphOutline(UINT ch, UINT format, LPGLYPHMETRICS metrics, DWORD bufferSize, LPVOID buffer,
                          const MAT2* matrix) const;
    CString GetTextFace() const;
    // Text in a rectangle with the DT_ formats: alignment, single line or lines broken at blanks,
    // '&' prefixes underlined, tabs, an end ellipsis, DT_CALCRECT. Answers the text height.
    int DrawText(const CString& text, LPRECT rect, UINT format);

    // A frame of two colours (top and left, bottom and right), one pixel wide.
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    // A dotted frame inverted on the surface: drawing it twice removes it.
    void DrawFocusRect(LPCRECT rect);
    // Rectangles shaded from their upper-left vertex's colour to their lower-right vertex's colour,
    // horizontally or vertically (GRADIENT_FILL_RECT_H / _V; triangles are not supported).
    BOOL GradientFill(const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode);

    // Print jobs (a PDF or printer DC); answer a positive value, or 0 (or SP_ERROR, -1) on other DCs
    // and on failure. AbortDoc drops the job.
    int StartDoc(const DOCINFO* info);
    int StartDoc(LPCSTR docName);
    int StartPage();
    int EndPage();
    int EndDoc();
    int AbortDoc();

    // The state the next drawing call runs under.
    GdiState GetState() const;

    struct Impl;

protected:
    // Makes the DC draw on a back end (the DC classes of each target use it). The state is kept:
    // DeleteDC first for a fresh DC.
    void AttachBackEnd(std::unique_ptr<gdi::CDCBackEnd> backEnd);
    // The back end; null after DeleteDC.
    gdi::CDCBackEnd* BackEnd() const;

    std::unique_ptr<Impl> m;

private:
    BOOL Blit(const char* op, int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth,
              int srcHeight, DWORD rop);
};

// The system library's form of CDC::GradientFill.
BOOL GradientFill(HDC hdc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount, ULONG mode);

// A raster DC that owns its surface: for drawing off screen, reading pixels and writing PNG files.
class CImageDC : public CDC {
public:
    CImageDC() = default;
    CImageDC(int width, int height, COLORREF fill = 0xFFFFFF) { Create(width, height, fill); }
    BOOL Create(int width, int height, COLORREF fill = 0xFFFFFF);
    int Width() const;
    int Height() const;
    BOOL SaveAsPng(const std::string& path) const;
    std::vector<BYTE> CopyBits() const;
    void CopyBits(std::vector<BYTE>& into) const;
    int GetStride() const;
    CBitmap& Bitmap() { return m_bitmap; }

private:
    CBitmap m_bitmap;
};

// A DC that draws a printed page scaled onto a bitmap (the print preview): it answers the page's
// size in device pixels and its resolution, like the printer's DC, and the bitmap shows the whole
// page. The bitmap must outlive the DC's drawing.
class CPageImageDC : public CDC {
public:
    BOOL Create(CBitmap* target, int widthPixels, int heightPixels, int dpi);
};

// A DC that prints into a PDF file: device pixels at the given resolution, one PDF page per
// StartPage/EndPage. The file is complete after EndDoc (or destruction).
class CPdfDC : public CDC {
public:
    CPdfDC() = default;
    ~CPdfDC() override;
    // Page size in device pixels at dpi pixels per inch. False when the file cannot be made.
    BOOL Create(const std::string& path, int widthPixels, int heightPixels, int dpi);
};
