// Reads arbitrary bytes as a page layouts file; what was read writes and reads back equal.
#include "app/program/PagePresets.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<CPageFormat> layouts;
    if (!ParsePagePresets(std::vector<BYTE>(data, data + size), layouts)) return 0;
    if (layouts.size() > kMaxPagePresets) std::abort();
    std::vector<CPageFormat> back;
    if (!ParsePagePresets(FormatPagePresets(layouts), back) || back.size() != layouts.size()) std::abort();
    for (size_t i = 0; i < back.size(); ++i)
        if (!(back[i] == layouts[i])) std::abort();
    return 0;
}
