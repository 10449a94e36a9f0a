// Reads arbitrary bytes as the text/uri-list of a drop from another program, and as the escapes
// of one name. Only local paths that exist come out, each absolute and without NUL; a name decodes
// to no more bytes than it had.
#include "platform/display/X11Text.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view list(bytes);
    const auto files = display::x11text::DroppedFiles(list);
    if (files.size() > display::x11text::kMaxDroppedFiles)
        __builtin_trap();
    for (const CString& f : files)
        if (f.IsEmpty() || f[0] != '/' || f.Find('\0') >= 0)
            __builtin_trap();
    std::string decoded;
    if (display::x11text::PercentDecode(list, &decoded) &&
        (decoded.size() > list.size() || decoded.find('\0') != std::string::npos))
        __builtin_trap();
    return 0;
}
