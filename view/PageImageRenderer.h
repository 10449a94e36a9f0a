// The page renderer of the scan view window: it opens one page of a scanned image file, keeps a
// copy scaled for the window's zoom and draws it into a device context. The image library plugs in
// behind IPageImageRenderer; CPngPageRenderer reads PNG files (regular files only, bounded) and
// decodes them through the platform's bitmaps.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/gdi/GdiObjects.h"

#include <cstddef>
#include <string>

class CDC;

class IPageImageRenderer {
public:
    // Open's answers.
    static constexpr int kOpened = 0;
    static constexpr int kCannotRead = -2010;
    static constexpr int kNoSuchPage = -2006;

    virtual ~IPageImageRenderer() = default;
    // Opens the page (from 1) of the file: kOpened, kCannotRead or kNoSuchPage.
    virtual int Open(const std::string& path, int pageInFile) = 0;
    // Frees the opened image.
    virtual void Close() = 0;
    // An image with pixels is open.
    virtual bool HasPixels() const = 0;
    // The image rectangle in its own pixels (empty when none is open).
    virtual CRect GetImageRect() const = 0;
    // Bits per pixel of the file's image (0 when none is open).
    virtual int GetBitsPerPixel() const = 0;
    // The two colours a one-bit image shows for its 0 and 1 pixels.
    virtual void SetPalette(COLORREF zero, COLORREF one) = 0;
    virtual void SetOption(int value) = 0;
    // Prepares the copy drawn at the percentage (kept when the percentage is unchanged).
    virtual void SetScale(int percent) = 0;
    virtual int GetScale() const = 0;
    // Where the image's top-left corner goes (the rectangle's size is the unscaled image's).
    virtual void SetDestRect(const CRect& rect) = 0;
    // Draws the scaled image into the device context at the destination.
    virtual void Draw(CDC& dc) = 0;
};

class CPngPageRenderer : public IPageImageRenderer {
public:
    int Open(const std::string& path, int pageInFile) override;
    void Close() override;
    bool HasPixels() const override { return m_image.GetSafeHandle() != nullptr; }
    CRect GetImageRect() const override;
    int GetBitsPerPixel() const override { return m_bitsPerPixel; }
    void SetPalette(COLORREF zero, COLORREF one) override;
    void SetOption(int value) override { m_option = value; }
    void SetScale(int percent) override;
    int GetScale() const override { return m_scale; }
    void SetDestRect(const CRect& rect) override { m_dest = rect; }
    void Draw(CDC& dc) override;

    // How many scaled copies were made (a copy is made only for a new image or percentage).
    int GetScaleCount() const { return m_scaleCount; }

private:
    CBitmap m_image;
    CBitmap m_scaled;
    int m_bitsPerPixel = 0;
    int m_scale = 0;
    int m_option = 0;
    int m_scaleCount = 0;
    CRect m_dest;
};

// Bits per pixel that a PNG header states (depth times channels), 0 when the bytes are not a PNG
// header.
int PngBitsPerPixel(const BYTE* data, size_t size);
// The same for a file, read through the bounded file layer (0 for anything but a regular file).
int ReadPngBitsPerPixel(const std::string& path);
