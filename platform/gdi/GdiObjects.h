// The GDI objects that a device context selects: pens, brushes, fonts, bitmaps and rectangle
// regions. A pen or brush is a plain value; fonts, bitmaps and regions keep their data behind a
// shared pointer so that a device context can hold on to what it drew with.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace gdi {
struct FontData;
struct BitmapData;
struct RgnData;
}  // namespace gdi

class CDC;

// What a selected pen draws with. Width 0 is a one-pixel (cosmetic) pen.
struct GdiPen {
    int style = PS_SOLID;
    int width = 0;
    COLORREF color = 0;
    bool operator==(const GdiPen& o) const { return style == o.style && width == o.width && color == o.color; }
};

// What a selected brush fills with: solid colour or nothing (BS_NULL).
struct GdiBrush {
    UINT style = BS_SOLID;
    COLORREF color = 0xFFFFFF;
    bool operator==(const GdiBrush& o) const { return style == o.style && (style == BS_NULL || color == o.color); }
};

class CGdiObject {
public:
    enum class Kind { Pen, Brush, Font, Bitmap, Region };
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject() = default;

    virtual Kind GetKind() const = 0;
    // Releases the object's data; the object can be created again afterwards.
    virtual BOOL DeleteObject() = 0;
    // Non-null while the object holds created data.
    virtual HGDIOBJ GetSafeHandle() const = 0;
    operator HGDIOBJ() const { return GetSafeHandle(); }
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    Kind GetKind() const override { return Kind::Pen; }
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL DeleteObject() override;
    HGDIOBJ GetSafeHandle() const override;
    const GdiPen& Data() const { return m_pen; }

private:
    bool m_created = false;
    GdiPen m_pen;
};

class CBrush : public CGdiObject {
public:
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    Kind GetKind() const override { return Kind::Brush; }
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreateBrushIndirect(const LOGBRUSH* logBrush);
    int GetLogBrush(LOGBRUSH* logBrush) const;
    BOOL DeleteObject() override;
    HGDIOBJ GetSafeHandle() const override;
    const GdiBrush& Data() const { return m_brush; }

private:
    bool m_created = false;
    GdiBrush m_brush;
};

// A font described by a LOGFONT. Positive lfHeight is the cell height (ascent + descent) in pixels,
// negative lfHeight the em height; lfWidth, when set, is the average character width (a horizontally
// stretched face). The face is found through fontconfig when the font is first measured or drawn.
class CFont : public CGdiObject {
public:
    CFont() = default;
    ~CFont() override;
    Kind GetKind() const override { return Kind::Font; }
    BOOL CreateFontIndirect(const LOGFONT* logFont);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, LPCSTR faceName);
    // Size in tenths of a point at 96 pixels per inch.
    BOOL CreatePointFont(int pointSize10, LPCSTR faceName);
    int GetLogFont(LOGFONT* logFont) const;
    BOOL DeleteObject() override;
    HGDIOBJ GetSafeHandle() const override;
    const std::shared_ptr<gdi::FontData>& Data() const { return m_data; }

private:
    std::shared_ptr<gdi::FontData> m_data;
};

// A colour replaced by another when a bitmap is loaded mapped.
struct COLORMAP {
    COLORREF from = 0;
    COLORREF to = 0;
};
using LPCOLORMAP = COLORMAP*;
constexpr UINT CMB_MASKED = 0x02;

namespace gdi {
// Where bitmap resources are found (a PNG file's path, empty when there is none; by id, or by name
// when name is not null) and the system colours that the default mapping uses. The window layer sets
// them when it starts; without them loading a bitmap resource fails.
struct BitmapResourceHooks {
    std::string (*path)(UINT id, const char* name) = nullptr;
    COLORREF (*sysColor)(int index) = nullptr;
};
void SetBitmapResourceHooks(const BitmapResourceHooks& hooks);
}  // namespace gdi

// A 32-bit colour bitmap (cairo image surface). Selected into a memory DC it is that DC's surface.
class CBitmap : public CGdiObject {
public:
    CBitmap() = default;
    ~CBitmap() override;
    Kind GetKind() const override { return Kind::Bitmap; }
    // Black pixels of the given size (at least 1 x 1).
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateBitmap(int width, int height, COLORREF fill = 0);
    // Reads a PNG file; false when it cannot be read.
    BOOL LoadPng(const std::string& path);
    // A bitmap resource by id or name.
    BOOL LoadBitmap(UINT nIDResource);
    BOOL LoadBitmap(LPCSTR lpszResourceName);
    // A bitmap resource with colours replaced: by default black, dark grey, light grey and white
    // become the button text, shadow, face and highlight colours; otherwise the pairs of the map.
    BOOL LoadMappedBitmap(UINT nIDBitmap, UINT nFlags = 0, LPCOLORMAP lpColorMap = nullptr, int nMapSize = 0);
    // Replaces each pixel of a `from` colour by its `to` (the first pair that matches).
    void MapColors(const COLORMAP* map, int count);
    BOOL DeleteObject() override;
    HGDIOBJ GetSafeHandle() const override;
    int GetBitmap(BITMAP* out) const;
    CSize GetSize() const;

    COLORREF GetPixel(int x, int y) const;
    BOOL SaveAsPng(const std::string& path) const;
    // A copy of the pixel rows (4 bytes a pixel, GetStride() bytes a row).
    std::vector<BYTE> CopyBits() const;
    // The same into a buffer the caller keeps: no new memory once it is large enough.
    void CopyBits(std::vector<BYTE>& into) const;
    int GetStride() const;

    const std::shared_ptr<gdi::BitmapData>& Data() const { return m_data; }

private:
    std::shared_ptr<gdi::BitmapData> m_data;
};

// A region made of rectangles, in device coordinates.
class CRgn : public CGdiObject {
public:
    CRgn() = default;
    ~CRgn() override;
    Kind GetKind() const override { return Kind::Region; }
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(LPCRECT rect);
    void SetRectRgn(int left, int top, int right, int bottom);
    // this := a <mode> b (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY); answers the kind of the
    // result (NULLREGION, SIMPLEREGION, COMPLEXREGION) or RGN_ERROR.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* src);
    int GetRgnBox(LPRECT rect) const;
    BOOL RectInRegion(LPCRECT rect) const;
    BOOL DeleteObject() override;
    HGDIOBJ GetSafeHandle() const override;
    const std::shared_ptr<gdi::RgnData>& Data() const { return m_data; }

private:
    std::shared_ptr<gdi::RgnData> m_data;
};

// The stock objects (never deleted).
CGdiObject* GetStockGdiObject(int index);
