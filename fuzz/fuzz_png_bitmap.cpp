// Fuzz target: a PNG file read into a bitmap (page images, pictures). Bad input must be refused
// without a crash and without decoding an image of unbounded size. A bitmap that loads is saved and
// loaded again with the same pixels, and saving it again gives the same bytes.
#include "platform/gdi/GdiObjects.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The colour bytes of every pixel (the unused fourth byte of each pixel left out).
std::vector<BYTE> Pixels(const CBitmap& bitmap)
{
    const std::vector<BYTE> bits = bitmap.CopyBits();
    const CSize size = bitmap.GetSize();
    const size_t stride = static_cast<size_t>(bitmap.GetStride());
    std::vector<BYTE> out;
    out.reserve(static_cast<size_t>(size.cx) * size.cy * 3);
    for (size_t y = 0; y < static_cast<size_t>(size.cy); ++y) {
        const BYTE* row = bits.data() + y * stride;
        for (size_t x = 0; x < static_cast<size_t>(size.cx); ++x) out.insert(out.end(), row + 4 * x, row + 4 * x + 3);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kantorel_fuzz_png_" + std::to_string(getpid()) + ".png";
    static const std::string saved = "/tmp/kantorel_fuzz_png_" + std::to_string(getpid()) + "_saved.png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CBitmap bitmap;
    if (bitmap.LoadPng(path)) {
        const CSize s = bitmap.GetSize();
        (void)bitmap.GetPixel(s.cx - 1, s.cy - 1);
        CBitmap back;
        if (!bitmap.SaveAsPng(saved) || !back.LoadPng(saved) || back.GetSize() != s || Pixels(back) != Pixels(bitmap))
            std::abort();
        const std::string first = ReadAll(saved);
        if (!back.SaveAsPng(saved) || ReadAll(saved) != first) std::abort();
        std::remove(saved.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
