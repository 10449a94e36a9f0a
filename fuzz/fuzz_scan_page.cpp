// Fuzz target: a scanned page (BMP or TIFF, through a temporary file) loaded by the page renderer of
// the scan view window. Bad input must be refused as "not loaded" with no page; a page that loads
// must reduce and draw at every zoom without reading past its rows.
#include "image/gear/Gear.h"
#include "image/library/ImageLibrary.h"
#include "platform/gdi/CDC.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
void Quiet(const char*, int, const char*, va_list) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/kantorel_fuzz_scan_" + std::to_string(getpid()) + ".tif";
    SetImageMessageHandler(Quiet);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CGear gear;
    const int opened = gear.LoadPage(path, 1, false);
    if (opened != 0) {
        if (opened != CGear::kNotLoaded || gear.HasPixels()) std::abort();
    } else {
        if (!gear.HasPixels() || gear.GetImageRect().IsRectEmpty()) std::abort();
        CImageDC dc(24, 24);
        for (int zoom : {25, 50, 100, 200}) {
            gear.SetZoom(zoom);
            if (zoom < 100 && gear.GetReduced() && gear.GetReduced()->Width() > gear.GetImageRect().Width())
                std::abort();
            if (gear.Draw(&dc, -1, zoom == 25) != 0) std::abort();
        }
    }
    std::remove(path.c_str());
    return 0;
}
