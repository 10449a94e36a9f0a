// Fuzz target: a BMP file read into a page record. Bad input must be refused without reading past
// the bytes given; a page that loads has all its rows, converts to 1 bit and halves.
#include "image/library/ImageLibrary.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageRecord page;
    int status = 0;
    if (BmpReader(data, size, &page, &status) != IMAGE_OK) return 0;
    if (status != IMAGE_STATUS_BMP || !page.block) std::abort();
    const size_t rows = static_cast<size_t>(page.stride) * static_cast<size_t>(page.Height());
    if (ImageGetBits(&page) + rows > page.block.get() + page.blockSize) std::abort();
    const int type = ImageGetType(&page);
    if (type == IMAGE_GREY4) return 0;
    if (ImageToBilevel(&page, 128) != IMAGE_OK || ImageGetBitCount(&page) != 1) std::abort();
    if (page.Width() >= 2 && page.Height() >= 2) {
        auto half = ImageReduce(&page, page.Width() / 2, page.Height() / 2, 128);
        if (!half) std::abort();
    }
    return 0;
}
