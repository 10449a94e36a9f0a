// Small image files for the image library's tests: BMPs written byte by byte, TIFFs written with
// libtiff (and recompressed or retagged with the libtiff tools by the tests).
#pragma once

#include "platform/core/Types.h"

#include <tiffio.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace image_fixtures {

struct Rgb {
    BYTE r, g, b;
};

// The bytes go out lowest first whatever the host's byte order, as BMP fields need: 11811 (0x2E23)
// becomes 23 2E 00 00.
inline void Le32(std::vector<BYTE>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(BYTE(v >> (8 * i)));
}
inline void Le16(std::vector<BYTE>& out, uint16_t v)
{
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
}

// A bottom-up BMP file at 11811 pixels per metre; `pixels` are the rows as stored.
inline std::vector<BYTE> BmpFile(int width, int height, int bits, const std::vector<Rgb>& palette,
                                 const std::vector<BYTE>& pixels)
{
    // The pixels start after the 14-byte file header, the 40-byte info header and four bytes for
    // each palette entry: 62 for two colours, 1078 for 256.
    const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
    std::vector<BYTE> f;
    f.push_back('B');
    f.push_back('M');
    Le32(f, offset + static_cast<uint32_t>(pixels.size()));
    Le32(f, 0);
    Le32(f, offset);
    Le32(f, 40);
    Le32(f, static_cast<uint32_t>(width));
    // A positive height is what marks the rows as bottom-up; a negative one would mean top-down.
    Le32(f, static_cast<uint32_t>(height));
    Le16(f, 1);
    Le16(f, static_cast<uint16_t>(bits));
    Le32(f, 0);
    Le32(f, static_cast<uint32_t>(pixels.size()));
    Le32(f, 11811);
    Le32(f, 11811);
    Le32(f, static_cast<uint32_t>(palette.size()));
    Le32(f, 0);
    // BMP palette entries are stored blue, green, red and a zero byte, the reverse of the order in
    // Rgb.
    for (const Rgb& c : palette) {
        f.push_back(c.b);
        f.push_back(c.g);
        f.push_back(c.r);
        f.push_back(0);
    }
    // The rows are copied as they come, so the caller must already have padded each to a multiple
    // of four bytes.
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

inline std::vector<Rgb> RampPalette(bool lightToDark)
{
    std::vector<Rgb> p;
    for (int i = 0; i < 256; ++i) {
        const BYTE v = BYTE(lightToDark ? 255 - i : i);
        p.push_back({v, v, v});
    }
    return p;
}

inline std::vector<Rgb> Grey4Palette()
{
    std::vector<Rgb> p;
    // A step of 17 spreads the 16 levels over the full range, since 15 * 17 = 255.
    for (int i = 0; i < 16; ++i) p.push_back({BYTE(17 * i), BYTE(17 * i), BYTE(17 * i)});
    return p;
}

// One page as WriteTiff expects it. Nothing ties `rows` to the other fields, so whoever changes
// the size, depth or planes must rebuild the rows to match.
struct TiffPage {
    uint32_t width = 0, height = 0;
    uint16_t bits = 1, samples = 1;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    uint16_t planar = PLANARCONFIG_CONTIG;
    float xRes = 0, yRes = 0;  // 0: tag left out
    uint16_t unit = 0;         // 0: tag left out
    std::vector<std::vector<BYTE>> rows;  // scanlines; with separate planes, every plane's rows in turn
};

// A 1-bit page of 3 x 2 pixel checks, pixel (x, y) set when x / 3 + y / 2 is odd.
inline TiffPage CheckerPage(uint32_t w, uint32_t h, float xRes = 0, float yRes = 0, uint16_t unit = 0)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.xRes = xRes;
    p.yRes = yRes;
    p.unit = unit;
    for (uint32_t y = 0; y < h; ++y) {
        // The width is rounded up to whole bytes, and the leftmost pixel is the top bit. With w =
        // 8, row 0 has pixels 3 to 5 set, which is 0x1C.
        std::vector<BYTE> row((w + 7) / 8, 0);
        for (uint32_t x = 0; x < w; ++x)
            if ((x / 3 + y / 2) & 1) row[x / 8] |= BYTE(0x80 >> (x % 8));
        p.rows.push_back(row);
    }
    return p;
}

// An 8-bit page of `samples` samples, a ramp along each row.
inline TiffPage GreyPage(uint32_t w, uint32_t h, uint16_t samples)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.bits = 8;
    p.samples = samples;
    p.photometric = samples >= 3 && samples != 5 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    for (uint32_t y = 0; y < h; ++y) {
        std::vector<BYTE> row(static_cast<size_t>(w) * samples);
        // The ramp runs over the samples, not the pixels, and stops short of 255: four samples
        // give 0, 63, 127, 191.
        for (size_t i = 0; i < row.size(); ++i) row[i] = BYTE(i * 255 / row.size());
        p.rows.push_back(row);
    }
    return p;
}

inline TiffPage FourBitPage(uint32_t w, uint32_t h)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.bits = 4;
    p.photometric = PHOTOMETRIC_MINISBLACK;
    // Two pixels share a byte, the left one in the high half, so they alternate between 5 and 10.
    // An odd width rounds up: 5 pixels take 3 bytes.
    p.rows.assign(h, std::vector<BYTE>((w + 1) / 2, 0x5A));
    return p;
}

inline TiffPage SixteenBitPage(uint32_t w, uint32_t h)
{
    TiffPage p = FourBitPage(w, h);
    p.bits = 16;
    // Only the size and photometric survive from the 4-bit page. Both bytes of a sample are equal,
    // so it reads 0x3333 in either byte order.
    p.rows.assign(h, std::vector<BYTE>(2 * w, 0x33));
    return p;
}

// 1 bit a sample, several samples a pixel: a scanline longer than a 1-bit row.
inline TiffPage BilevelSamplesPage(uint32_t w, uint32_t h, uint16_t samples)
{
    TiffPage p;
    p.width = w;
    p.height = h;
    p.samples = samples;
    p.photometric = PHOTOMETRIC_RGB;
    // Ten pixels of three samples are 30 bits, so 4 bytes, where a plain 1-bit row takes 2.
    p.rows.assign(h, std::vector<BYTE>((w * samples + 7) / 8, 0xFF));
    return p;
}

inline TiffPage SeparatePlanesPage(uint32_t w, uint32_t h)
{
    TiffPage p = GreyPage(w, h, 3);
    p.planar = PLANARCONFIG_SEPARATE;
    // GreyPage supplies 8 bits and RGB; its interleaved rows of 3 * w bytes give way to h rows of
    // w bytes for each of the three planes.
    p.rows.assign(3 * h, std::vector<BYTE>(w, 0x80));
    return p;
}

// Writes the pages, uncompressed, one strip each.
inline bool WriteTiff(const std::string& path, const std::vector<TiffPage>& pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) return false;
    for (const TiffPage& p : pages) {
        // The layout tags must precede the first scanline, because libtiff works out the strips
        // and scanline size from them.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, p.width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, p.height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, p.samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, p.planar);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, p.height);
        if (p.samples == 2 || p.samples == 4 || p.samples == 5) {
            const uint16_t extra[4] = {EXTRASAMPLE_UNASSALPHA, 0, 0, 0};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(p.samples == 5 ? 2 : 1), extra);
        }
        if (p.xRes > 0) TIFFSetField(tiff, TIFFTAG_XRESOLUTION, p.xRes);
        if (p.yRes > 0) TIFFSetField(tiff, TIFFTAG_YRESOLUTION, p.yRes);
        if (p.unit) TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, p.unit);
        const uint32_t planes = p.planar == PLANARCONFIG_SEPARATE ? p.samples : 1;
        for (uint32_t s = 0; s < planes; ++s)
            for (uint32_t y = 0; y < p.height; ++y) {
                // Plane s starts at row s * height: with height 10, row 3 of plane 2 is rows[23].
                // The row is copied because TIFFWriteScanline takes a non-const buffer and may
                // alter it.
                std::vector<BYTE> row = p.rows[s * p.height + y];
                if (TIFFWriteScanline(tiff, row.data(), y, static_cast<uint16_t>(s)) < 0) {
                    TIFFClose(tiff);
                    return false;
                }
            }
        // Closes this page's directory, so that the tags set in the next round belong to a new
        // page.
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

// The command goes through the shell, so callers must quote paths that need it. Only an exit
// status of zero counts as success.
inline bool RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

inline bool HaveTiffTools() { return RunTool("command -v tiffcp && command -v tiffset && command -v tiffinfo"); }

inline void WriteBytes(const std::string& path, const std::vector<BYTE>& bytes)
{
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read straight after.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<BYTE> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take the bytes raw, without skipping whitespace. A file that can't
    // be opened gives an empty vector.
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::filesystem::path FreshFolder(const std::string& name)
{
    // The process id keeps test programs running side by side apart. Asking for the same name
    // again within one process wipes the earlier folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kantorel-image-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace image_fixtures
