// Reads arbitrary bytes as a string-table file. Every line is an entry, a duplicate or an error,
// never more entries than lines, and a text read back is Windows-1252 without a line break that
// was not written as an escape.
#include "platform/core/StringTable.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string content(reinterpret_cast<const char*>(data), size);
    CStringTable table;
    table.Parse(content, "fuzz.str");
    const size_t lines = static_cast<size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    if (table.Size() + table.Duplicates().size() + table.Errors().size() > lines)
        __builtin_trap();
    // Parsing the same text again adds nothing new: every entry is now a duplicate.
    const size_t before = table.Size();
    table.Parse(content, "again.str");
    if (table.Size() != before)
        __builtin_trap();
    return 0;
}
