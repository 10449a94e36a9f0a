// Fuzz target: a TIFF file (through a temporary file) read page by page, raw and at 1 bit. Bad
// input must give no pages, never a crash or a read past a row; every page that loads is whole.
#include "image/library/ImageLibrary.h"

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
    static const std::string path = "/tmp/kantorel_fuzz_tiff_" + std::to_string(getpid()) + ".tif";
    SetImageMessageHandler(Quiet);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int status = 0;
    if (auto shell = ImageLoadPages(path, &status)) {
        for (int i = 0; i < ImageShellCount(shell.get()); ++i) {
            const ImageRecord* page = ImageShellGet(shell.get(), i);
            const size_t rows = static_cast<size_t>(page->stride) * static_cast<size_t>(page->Height());
            if (page->Width() <= 0 || ImageGetBits(page) + rows > page->block.get() + page->blockSize) std::abort();
        }
    }
    if (auto shell = ImageLoadPagesBilevel(path, false, &status)) {
        for (int i = 0; i < ImageShellCount(shell.get()); ++i)
            if (ImageGetBitCount(ImageShellGet(shell.get(), i)) != 1) std::abort();
    }
    std::remove(path.c_str());
    return 0;
}
