// Reads arbitrary bytes as the page layout presets file. What was read writes, reads back equal,
// and writes again to the same bytes.
#include "score/model/PagePresets.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CPageFormat> layouts;
    const std::vector<BYTE> bytes(data, data + size);
    if (CPagePresets::ParseBytes(bytes, layouts) != CPagePresets::LoadResult::Read) {
        if (!layouts.empty()) std::abort();
        return 0;
    }
    if (layouts.size() > CPagePresets::kMaxLayouts) std::abort();
    const std::vector<BYTE> written = CPagePresets::ToBytes(layouts);
    if (written.empty()) std::abort();
    std::vector<CPageFormat> back;
    if (CPagePresets::ParseBytes(written, back) != CPagePresets::LoadResult::Read) std::abort();
    if (back.size() != layouts.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (!back[i].IsEqual(layouts[i]) || back[i].GetSlot() != layouts[i].GetSlot()) std::abort();
    if (CPagePresets::ToBytes(back) != written) std::abort();
    return 0;
}
