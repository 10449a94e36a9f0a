// Reads arbitrary bytes as a text style library file; styles read are written and read back equal,
// and writing them again gives the same bytes.
#include "library/data/TextStyles.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<tagETextStyle> styles;
    if (!CETextStyleLib::ParseLibrary(std::string(reinterpret_cast<const char*>(data), size), styles)) return 0;
    std::vector<tagETextStyle> back;
    bool exact = false;
    const std::string bytes = CETextStyleLib::FormatLibrary(styles);
    if (!CETextStyleLib::ParseLibrary(bytes, back, &exact) || !exact) std::abort();
    if (back.size() != styles.size()) std::abort();
    for (size_t i = 0; i < styles.size(); ++i) {
        if (!IsSameTextStyle(styles[i], back[i])) std::abort();
    }
    if (CETextStyleLib::FormatLibrary(back) != bytes) std::abort();
    return 0;
}
