// Reads arbitrary bytes as the packed built-in chord table: the library is either left as it was
// or holds the count's records, every text terminated within its field.
#include "library/data/GuitarChordLibrary.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGuchLibrary lib;
    CGuitarChunkData marker;
    marker.root = 9;
    lib.Append(marker);
    const int n = lib.LoadPacked(data, size);
    if (n == 0) {
        if (lib.GetSize() != 1 || lib.GetAt(0).root != 9) std::abort();
        return 0;
    }
    if (n != lib.GetSize()) std::abort();
    for (const CGuitarChunkData& r : lib.GetRecords()) {
        if (!std::memchr(r.quality, 0, sizeof r.quality) || !std::memchr(r.extension1, 0, sizeof r.extension1) ||
            !std::memchr(r.extension2, 0, sizeof r.extension2))
            std::abort();
        for (int i = r.diagramSize >> 4; i < CGuitarChunkData::kMaxStrings; ++i)
            if (r.strings[i] != 0) std::abort();
    }
    return 0;
}
