// Fuzz target: a scanned page opened by the scan view window's PNG page renderer. Bad input must be
// refused with the renderer's error and no image; a page that opens must scale and draw.
#include "platform/gdi/CDC.h"
#include "view/PageImageRenderer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kantorel_fuzz_scan_" + std::to_string(getpid()) + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CPngPageRenderer gear;
    if (gear.Open(path, 2) == IPageImageRenderer::kOpened) std::abort();
    const int opened = gear.Open(path, 1);
    if (opened != IPageImageRenderer::kOpened) {
        if (opened != IPageImageRenderer::kCannotRead || gear.HasPixels()) std::abort();
    } else {
        if (!gear.HasPixels() || gear.GetImageRect().IsRectEmpty() || gear.GetBitsPerPixel() <= 0) std::abort();
        gear.SetScale(25);
        gear.SetPalette(RGB(0, 0, 0), RGB(255, 255, 192));
        gear.SetDestRect(gear.GetImageRect());
        CImageDC dc(16, 16);
        gear.Draw(dc);
    }
    std::remove(path.c_str());
    return 0;
}
