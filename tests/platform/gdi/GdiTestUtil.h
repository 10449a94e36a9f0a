// Helpers of the drawing-layer tests: fonts by face and the ink of a raster.
#pragma once

#include "platform/gdi/CDC.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

inline void PrintTo(const CRect& r, std::ostream* os) { *os << "[" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "]"; }
inline void PrintTo(const CPoint& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
inline void PrintTo(const CSize& s, std::ostream* os) { *os << "(" << s.cx << "x" << s.cy << ")"; }

inline LOGFONT MakeLogFont(const char* face, LONG height, LONG weight = 0, BYTE italic = 0, BYTE charSet = DEFAULT_CHARSET)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfCharSet = charSet;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// The bounding box of the pixels that differ from the background colour; empty when none.
inline CRect InkBox(const CDC& dc, int width, int height, COLORREF background = 0xFFFFFF)
{
    CRect box;
    bool any = false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (dc.GetPixel(x, y) == background) continue;
            if (!any) { box.SetRect(x, y, x + 1, y + 1); any = true; }
            box.UnionRect(box, CRect(x, y, x + 1, y + 1));
        }
    return box;
}

// The same over the raw pixels of an image DC (fast: no per-pixel calls).
inline CRect InkBoxOfBits(const CImageDC& dc, COLORREF background = 0xFFFFFF)
{
    const std::vector<BYTE> bits = dc.CopyBits();
    const int stride = dc.GetStride();
    const uint32_t bg = (static_cast<uint32_t>(GetRValue(background)) << 16) | (GetGValue(background) << 8) | GetBValue(background);
    CRect box;
    bool any = false;
    for (int y = 0; y < dc.Height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bits.data() + static_cast<size_t>(y) * stride);
        for (int x = 0; x < dc.Width(); ++x) {
            if ((row[x] & 0xFFFFFFu) == bg) continue;
            if (!any) { box.SetRect(x, y, x + 1, y + 1); any = true; }
            box.UnionRect(box, CRect(x, y, x + 1, y + 1));
        }
    }
    return box;
}

inline std::string TestOutputDir()
{
    const char* env = std::getenv("KANTOREL_TEST_OUTPUT_DIR");
    return env && *env ? env : KANTOREL_TEST_OUTPUT_DIR;
}

// What a shell command prints on its standard output (pdfinfo, pdffonts, pdftoppm).
inline std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}
