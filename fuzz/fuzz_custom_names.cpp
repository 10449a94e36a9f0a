// Reads arbitrary bytes as a custom instrument names file, then writes and reads the result again.
#include "library/data/InstrumentNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCustomNamesFile file;
    if (!file.Parse(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    CCustomNamesFile back;
    if (!back.Parse(file.Format())) std::abort();
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        // Names come back whole, but for line breaks turned into blanks and the ends trimmed.
        if (back.instruments[i].GetLength() > file.instruments[i].GetLength()) std::abort();
        if (back.drums[i].GetLength() > file.drums[i].GetLength()) std::abort();
    }
    return 0;
}
