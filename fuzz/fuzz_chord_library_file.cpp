// Reads arbitrary bytes as a chord library file; a file that reads writes back to bytes that read
// to the same records, and every model query stays within the library.
#include "library/data/GuitarChordLibrary.h"
#include "platform/core/MessageBox.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMessageBoxService::Instance().ClearShown();
    CGuchLibrary lib;
    const int n = lib.ReadBytes(data, size);
    if (n < -1 || (n >= 0 && n != lib.GetSize())) std::abort();
    if (n >= 0) {
        const std::vector<BYTE> bytes = lib.ToBytes();
        CGuchLibrary back;
        if (back.ReadBytes(bytes.data(), bytes.size()) != n || back.GetRecords() != lib.GetRecords()) std::abort();
    }
    for (int i = 0; i < lib.GetSize() && i < 64; ++i) {
        const auto count = lib.CountLabel(i);
        if (count.count < 1 || count.position < 0 || count.position >= count.count) std::abort();
        if (lib.FindChord(lib.GetAt(i)) > i) std::abort();
    }
    if (lib.GetSize() <= 256) lib.Sort();
    return 0;
}
