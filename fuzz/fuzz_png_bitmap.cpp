// Fuzz target: a PNG file read into a bitmap (page images, pictures). Bad input must be refused
// without a crash and without decoding an image of unbounded size.
#include "platform/gdi/GdiObjects.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kantorel_fuzz_png_" + std::to_string(getpid()) + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CBitmap bitmap;
    if (bitmap.LoadPng(path)) {
        const CSize s = bitmap.GetSize();
        (void)bitmap.GetPixel(s.cx - 1, s.cy - 1);
    }
    std::remove(path.c_str());
    return 0;
}
