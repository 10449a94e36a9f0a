// Reads arbitrary bytes as a custom instrument names file; what was read is written and read back
// equal (but for line breaks inside a name, which the file holds as blanks), and writing it again
// gives the same text.
#include "library/data/InstrumentNames.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

CString OnOneLine(const CString& name)
{
    std::string s = name.str();
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return CString(s.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CCustomNamesFile file;
    if (!file.Parse(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    const std::string text = file.Format();
    CCustomNamesFile back;
    if (!back.Parse(text)) std::abort();
    for (int i = 0; i < CUSTOM_NAME_COUNT; ++i) {
        if (back.instruments[i] != OnOneLine(file.instruments[i])) std::abort();
        if (back.drums[i] != OnOneLine(file.drums[i])) std::abort();
    }
    if (back.Format() != text) std::abort();
    return 0;
}
