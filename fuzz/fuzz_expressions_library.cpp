// Reads arbitrary bytes as an expressions library file and checks every entry: a language of the
// four, no line longer than the longest line read, and the lookups of each text find an entry.
#include "library/data/Expressions.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    CExpressionLibrary library;
    ReadExpressionLibrary(in, library);
    for (const tagExpressionEntry& entry : library) {
        if (entry.language < 0 || entry.language >= kExpressionLanguageCount) std::abort();
        if (static_cast<size_t>(entry.text.GetLength() + entry.description.GetLength()) > kMaxExpressionLine) std::abort();
        if (entry.text.Find('|') >= 0) std::abort();
        const int language = FindExpressionLanguage(library, entry.text);
        if (language < 0 || language >= kExpressionLanguageCount) std::abort();
        FindExpressionDescription(library, entry.text);
    }
    return 0;
}
